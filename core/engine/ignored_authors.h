// Whether a commit author is ignored for a repository: the rules stored under the repository's
// path in the configuration.
#pragma once

#include <string_view>
#include <vector>

#include "core/state/config.h"

namespace bb {

// The ignore rules of a repository path; empty when it has none.
const std::vector<Author>& ignored_authors_of(const Config& config, const std::string& path);

// True when some rule of `path` matches the author.
bool is_ignored_author(const Config& config, const std::string& path, std::string_view name,
                       std::string_view email);

// The stricter test for a remembered latest update: besides the rules themselves, an update
// without an e-mail is also ignored when a rule names the same (trimmed) author, whatever the
// rule's e-mail.
bool is_ignored_update_author(const Config& config, const std::string& path, const LatestUpdate& update);

}  // namespace bb
