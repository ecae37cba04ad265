// The check of one monitor: fetch its remote branch into a private ref, compare the fetched tip
// with the accepted one, and work out which commits are new.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/git/git_runner.h"
#include "core/git/worker_messages.h"
#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

// The ref each check writes, and the only ref it ever writes: "refs/brookbell/" + monitor id.
std::string private_ref(std::string_view monitor_id);

// The fetch of one branch into the private ref: no tags, no pruning, no FETCH_HEAD, no
// remote-tracking update, no maintenance.
std::vector<std::string> fetch_arguments(const std::string& remote, const std::string& branch,
                                         const std::string& ref);

// Runs the check. On error the monitor's baseline stays as it was.
Result<CheckReport> check_monitor(const GitContext& git, const Monitor& monitor);

// Worker body: checks, then sends one CheckFinished through the job's sender.
void run_check(CheckJob job);

}  // namespace bb
