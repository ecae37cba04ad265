/*
 * Feeds sample standard error texts to classify_git_failure and compares the chosen message. The
 * samples cover each row of its phrase table, the order of the rows, letter case, bytes that are
 * not UTF-8 and the fallback.
 */
#include "core/git/git_failure.h"

#include <gtest/gtest.h>

#include "core/git/git_messages.h"

namespace bb {
namespace {

// The input is a std::string because some samples hold bytes that are not valid text.
struct FailureCase {
  const char* name;
  std::string stderr_bytes;
  const char* message;
};

TEST(GitFailure, ChoosesTheFirstMatchingRow) {
  // Row order decides, not position in the text: "Permission denied" comes first in the third
  // sample, yet the remote ref row is tested earlier and wins. The literal before "BAD OBJECT" is
  // split because B, A and D are hex digits and would otherwise be read as part of the \xff
  // escape.
  const FailureCase cases[] = {
      {"missing remote ref", "fatal: couldn't find remote ref refs/heads/gone\n", kMsgRemoteRefGone},
      {"remote ref does not exist", "error: remote ref does not exist\n", kMsgRemoteRefGone},
      {"ref gone wins over permission", "Permission denied\nfatal: couldn't find remote ref x\n",
       kMsgRemoteRefGone},
      {"host key, capitalised", "Host key verification failed.\r\nfatal: Could not read from remote\n",
       kMsgSshHostKeyFailed},
      {"changed host identification", "@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @\n",
       kMsgSshHostKeyFailed},
      {"terminal prompts disabled",
       "fatal: could not read Username for 'https://example.com': terminal prompts disabled\n",
       kMsgGitAuthFailed},
      {"ssh key refused is not a missing object",
       "git@example.com: Permission denied (publickey).\nfatal: Could not read from remote repository.\n"
       "Please make sure you have the correct access rights\nand the repository exists; missing\n",
       kMsgGitAuthFailed},
      {"http authentication", "remote: HTTP Basic: Access denied\nfatal: Authentication failed for 'x'\n",
       kMsgGitAuthFailed},
      {"bad object", "fatal: bad object 0123456789abcdef0123456789abcdef01234567\n",
       kMsgGitHistoryIncomplete},
      {"missing anywhere", "warning: config file missing\n", kMsgGitHistoryIncomplete},
      {"not a valid object name", "fatal: Not a valid object name abc\n", kMsgGitHistoryIncomplete},
      {"invalid object", "error: Invalid object 1234 in tree\n", kMsgGitHistoryIncomplete},
      {"empty", "", kMsgGitRemoteUnreadable},
      {"not UTF-8 without a phrase", "\xff\xfe\x80 fatal: \xc3\x28 oops\n", kMsgGitRemoteUnreadable},
      {"not UTF-8 around a phrase", "\xff" "BAD OBJECT\xc3\n", kMsgGitHistoryIncomplete},
      {"repository does not exist", "ERROR: Repository not found.\nfatal: Could not read from remote "
       "repository.\n", kMsgGitRemoteUnreadable},
      {"non-ASCII letters are not folded", "\xc3\x89RROR: connection reset\n", kMsgGitRemoteUnreadable},
  };
  for (const FailureCase& c : cases) {
    // The function returns a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(classify_git_failure(c.stderr_bytes), c.message) << c.name;
  }
}

}  // namespace
}  // namespace bb
