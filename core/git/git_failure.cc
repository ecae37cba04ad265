#include "core/git/git_failure.h"

#include <initializer_list>

#include "core/git/git_messages.h"

namespace bb {
namespace {

struct FailureRow {
  std::initializer_list<std::string_view> phrases;
  const char* message;
};

// Tested in order; the first row with a phrase in the text wins. The authentication row comes
// before the object row so that an ssh key refusal is not read as a missing object.
const FailureRow kRows[] = {
    {{"couldn't find remote ref", "remote ref does not exist"}, kMsgRemoteRefGone},
    {{"host key verification failed", "remote host identification has changed"}, kMsgSshHostKeyFailed},
    {{"permission denied", "authentication failed", "could not read username",
      "terminal prompts disabled"},
     kMsgGitAuthFailed},
    {{"bad object", "missing", "invalid object", "not a valid"}, kMsgGitHistoryIncomplete},
};

// Only ASCII letters are folded. Bytes that are not UTF-8 can never be part of an ASCII phrase,
// so replacing them first would not change which row matches.
std::string ascii_lower(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string classify_git_failure(std::string_view stderr_bytes) {
  const std::string text = ascii_lower(stderr_bytes);
  for (const FailureRow& row : kRows) {
    for (std::string_view phrase : row.phrases) {
      if (text.find(phrase) != std::string::npos) return row.message;
    }
  }
  return kMsgGitRemoteUnreadable;
}

}  // namespace bb
