#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "core/git/git_messages.h"
#include "core/git/history_messages.h"
#include "core/state/message_keys.h"

namespace bb {
namespace {

// The git layer names its texts itself; each must still be a key of the message catalog, or it
// would reach users untranslated.
TEST(GitMessages, EveryTextIsACatalogKey) {
  const std::string_view texts[] = {
      kMsgInAppGitBroken, kMsgNoGitFound, kMsgGitStopped, kMsgRepositoryUnreadable, kMsgGitSpawnFailed,
      kMsgGitTimedOut, kMsgGitOutputTooLarge, kMsgGitWaitFailed, kMsgRemoteOrMonitorInvalid,
      kMsgSshDirectoryUnauthorized, kMsgSshDirectoryHasVariable, kMsgSshHostKeyFailed, kMsgRemoteRefGone,
      kMsgGitAuthFailed, kMsgGitHistoryIncomplete, kMsgGitRemoteUnreadable, kMsgNotARepository, kMsgNoRemotes,
      kMsgNoRemoteBranches, kMsgBranchNameInvalid, kMsgRemoteGone, kMsgRemoteTargetHasNoCommit,
      kMsgRevListIdInvalid, kMsgRequestedIdInvalid, kMsgCommitRecordIncomplete, kMsgPrintedIdInvalid,
      kMsgHistoryRequestInvalid, kNoteShallow, kNoteRewritten, kNoteMissingObjects};
  for (std::string_view text : texts) {
    EXPECT_NE(std::find(kMessageKeys.begin(), kMessageKeys.end(), text), kMessageKeys.end()) << text;
  }
}

}  // namespace
}  // namespace bb
