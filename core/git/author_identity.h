// When two commit authors count as the same person.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/git/commit_record.h"
#include "core/state/config.h"

namespace bb {

// "email:" plus the e-mail trimmed and lower-cased, or "name:" plus the trimmed name when the
// e-mail is empty.
std::string author_key(std::string_view name, std::string_view email);

// Name trimmed, e-mail trimmed and lower-cased.
Author normalize_author(const Author& author);

// Normalized authors without repeats by author key; the first occurrence wins.
std::vector<Author> normalize_authors(const std::vector<Author>& authors);

// The author of each commit whose key was not met before, in the order given; name and e-mail
// as git printed them.
std::vector<Author> distinct_authors(const std::vector<CommitRecord>& commits);

// Whether the form may offer the author as one to ignore: only authors that make a valid ignore
// rule once normalized can be saved.
bool is_offered_author(const Author& author);

// The authors of a history that grew by `newer` (its new commits, newest first) on top of one
// whose authors were `known` (newest first): newer authors in front, each key once, in the
// spelling met first, and only offered authors.
std::vector<Author> with_newer_authors(const std::vector<CommitRecord>& newer, const std::vector<Author>& known);

// Full Unicode lower-casing of UTF-8 text; invalid sequences are kept as they are.
std::string to_lower_unicode(std::string_view text);

}  // namespace bb
