/*
 * Finds a repository's ignore rules by its exact path and tests authors against them; a path
 * without rules ignores nobody.
 */
#include "core/engine/ignored_authors.h"

#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

const std::vector<Author>& ignored_authors_of(const Config& config, const std::string& path) {
  // Static, so the returned reference stays valid when there are no rules; otherwise it refers
  // into config.
  static const std::vector<Author> kNone;
  auto found = config.ignored_authors.find(path);
  return found == config.ignored_authors.end() ? kNone : found->second;
}

bool is_ignored_author(const Config& config, const std::string& path, std::string_view name,
                       std::string_view email) {
  for (const Author& rule : ignored_authors_of(config, path)) {
    if (author_matches(rule, name, email)) return true;
  }
  return false;
}

bool is_ignored_update_author(const Config& config, const std::string& path, const LatestUpdate& update) {
  if (is_ignored_author(config, path, update.author, update.email)) return true;
  // The name alone decides only when the e-mail is missing: a rule for "Ann" with some e-mail then
  // also covers " Ann ".
  if (!update.email.empty()) return false;
  std::string_view author = trim_unicode_whitespace(update.author);
  for (const Author& rule : ignored_authors_of(config, path)) {
    if (trim_unicode_whitespace(rule.name) == author) return true;
  }
  return false;
}

}  // namespace bb
