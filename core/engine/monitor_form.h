// The two exchanges of the monitor form: listing a folder's remote branches, and saving the
// monitors of one repository from the branches the user ticked.
#pragma once

#include <string>

#include "core/engine/engine_state.h"
#include "core/state/command.h"
#include "core/state/result.h"

namespace bb {

void list_branches(EngineState& state, const command::ListBranches& command);
void handle_branches_loaded(EngineState& state, BranchesLoaded loaded);

// Validates, rebuilds and saves the repository's monitors, then answers the form.
void save_monitor(EngineState& state, const command::SaveMonitor& command);

// The form's answer: {"token":...,"error":...}, the error empty on success.
std::string form_result_json(const std::string& token, const std::string& error);

}  // namespace bb
