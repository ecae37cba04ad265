/*
 * Collects the distinct authors of a history while git is still printing it. NUL bytes end a name
 * and an e-mail in turn, and each e-mail closes a record. Pieces may break off anywhere, so the
 * unfinished field stays in the collector between calls. Finishing comes once, after the last
 * piece, because it moves the list out.
 */
#include "core/git/author_reader.h"

#include <algorithm>

#include "core/git/author_identity.h"
#include "core/git/history_messages.h"
#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

void AuthorCollector::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t nul = bytes.find('\0');
    const std::string_view part = bytes.substr(0, nul);
    // One byte past the limit is enough to know the field is too long to be offered.
    const size_t room = field_length_ <= kAuthorFieldLimit ? kAuthorFieldLimit + 1 - field_length_ : 0;
    record_.append(part.substr(0, std::min(room, part.size())));
    // Counts the bytes seen, not those kept, so it can run far past the limit; the room is then 0
    // instead of a wrapped subtraction.
    field_length_ += part.size();
    if (nul == std::string_view::npos) return;
    bytes.remove_prefix(nul + 1);

    // Stays set until the record ends, so an over-long name still rules it out after a short
    // e-mail.
    too_long_ = too_long_ || field_length_ > kAuthorFieldLimit;
    field_length_ = 0;
    if (!reading_email_) {
      record_.push_back('\0');
      reading_email_ = true;
    } else {
      end_record();
    }
  }
}

void AuthorCollector::end_record() {
  if (!too_long_ && !spellings_.contains(std::string_view(record_))) {
    const size_t separator = record_.find('\0');
    Author author{decode_utf8_lossy(std::string_view(record_).substr(0, separator)),
                  decode_utf8_lossy(std::string_view(record_).substr(separator + 1))};
    if (is_offered_author(author) && keys_.insert(author_key(author.name, author.email)).second) {
      authors_.push_back(std::move(author));
    }
    // Refused authors are remembered too, which spares decoding and testing them again.
    spellings_.insert(record_);
  }
  record_.clear();
  reading_email_ = false;
  too_long_ = false;
}

Result<std::vector<Author>> AuthorCollector::finish() {
  // Output that ends right after an e-mail's NUL passes, and so does empty output, which gives an
  // empty list.
  if (reading_email_ || !record_.empty() || field_length_ > 0) return fail(kMsgCommitRecordIncomplete);
  return std::move(authors_);
}

Result<std::vector<Author>> read_authors(const GitContext& git, const std::string& path,
                                         const std::string& revision) {
  AuthorCollector collector;
  Status read = run_git_streaming(git, path, {"log", "-z", "--no-show-signature", "--format=%an%x00%ae", revision, "--"},
                                  [&](std::string_view piece) { collector.feed(piece); });
  if (!read) return fail(read.error());
  return collector.finish();
}

}  // namespace bb
