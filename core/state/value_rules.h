// Small rules that several parts of the core apply to identifiers, names and paths.
#pragma once

#include <string>
#include <string_view>

#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

// 1 to 100 bytes, each an ASCII letter, digit, "-" or "_".
bool is_monitor_id(std::string_view id);

// Exactly 40 or 64 hexadecimal digits, either case.
bool is_commit_id(std::string_view id);

bool is_valid_remote_and_branch(std::string_view remote, std::string_view branch);

// The folder under which monitors count as belonging to the same repository: the canonical
// directory, or its nearest ancestor that holds a ".git" entry.
Result<std::string> repository_root_key(std::string_view path);

// The display name of a repository: the last component of its root path.
std::string repository_display_name(std::string_view path);

// The most bytes of UTF-8 an ignore rule's name or e-mail may hold.
inline constexpr size_t kAuthorFieldLimit = 320;

// Whether an ignore rule is acceptable: name or e-mail non-blank, each at most 320 bytes,
// no control characters.
bool is_valid_ignore_rule(const Author& rule);

// Whether an ignore rule matches a commit's author.
bool author_matches(const Author& rule, std::string_view commit_name, std::string_view commit_email);

}  // namespace bb
