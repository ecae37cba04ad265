// The authors of a history, newest first, collected while git prints its log: the memory held
// grows with the number of distinct authors, however long the history is.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/git/git_runner.h"
#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

// Takes the output of `git log -z --format=%an%x00%ae` in pieces of any size and keeps the author
// of each record whose author key was not met before, name and e-mail as git printed them. A
// record that could not be saved as an ignore rule (a field longer than an ignore rule may be, or
// otherwise invalid) is not offered, and no more of an over-long field than that is held.
class AuthorCollector {
 public:
  void feed(std::string_view bytes);
  // The authors in log order; an error when the output ended inside a record.
  Result<std::vector<Author>> finish();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  void end_record();

  // The record being read: name, a NUL, e-mail, each cut one byte past the limit.
  std::string record_;
  size_t field_length_ = 0;
  bool reading_email_ = false;
  bool too_long_ = false;
  // Every spelling met (name, NUL, e-mail), so that a repeated one costs one lookup.
  std::unordered_set<std::string, Hash, std::equal_to<>> spellings_;
  std::unordered_set<std::string> keys_;
  std::vector<Author> authors_;
};

// Every distinct author of the history of `revision`, in git's log order (newest first), each in
// the spelling of its newest commit; only authors the form can offer.
Result<std::vector<Author>> read_authors(const GitContext& git, const std::string& path,
                                         const std::string& revision);

}  // namespace bb
