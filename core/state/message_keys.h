// Every message key the core uses, in catalog order. A message key is the Simplified Chinese text
// of a user-facing message; it is shown as written in Chinese and looked up in the compiled-in
// catalog for the other languages. Code may name a key through its constant or write the text.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace bb {

// The text itself is the key, so changing even its final full stop makes a different key, and the
// translations stored under the old text have to move with it.
inline constexpr std::string_view kConfigSaveFailed = "无法保存配置，请检查应用数据目录权限后重新打开应用。";
// Also tells the user that no alert was given yet, so it fits only a failure noticed before
// alerting.
inline constexpr std::string_view kProgressSaveFailed = "无法保存监控进度，暂未提醒。";
// Close to kRemoteHistoryRewritten in meaning, but a separate key: that one names the remote
// branch and has no final full stop.
inline constexpr std::string_view kBranchHistoryRewritten = "分支历史已改写，已重新建立监控基线。";
// Singular form. The names in braces are literal parts of the key, so a lookup needs the unfilled
// text, and translations need the same names.
inline constexpr std::string_view kNewCommitTitle = "{repository} / {branch} 有新提交";
// Plural form with an added {count}. Keeping it apart from the singular lets a translation word
// one and several commits differently.
inline constexpr std::string_view kNewCommitsTitle = "{repository} / {branch} 有 {count} 条新提交";
// Here {count} is the number left over, not the total: with 8 commits of which 3 are listed, the
// text calls for 5.
inline constexpr std::string_view kMoreCommitsBody = "其余 {count} 条，打开查看";
// Three keys report a missing Git: this one, kGitMissingInstall and kGitNotFound. Their wording
// differs, so each needs its own translation and one cannot stand in for another.
inline constexpr std::string_view kGitMissingInstallGit = "找不到可用的 Git，请安装 Git 后重新打开应用。";
inline constexpr std::string_view kTestNotificationTitle = "Brookbell · 测试通知";
inline constexpr std::string_view kTestNotificationBody = "通知与独立提示音能力检查。未监控真实仓库。";
inline constexpr std::string_view kInvalidMonitorConfig = "无效监控配置";
inline constexpr std::string_view kGitMissingInstall = "找不到可用 Git，请安装后重新打开应用。";
inline constexpr std::string_view kMonitorRemoved = "这个监控项已被移除，请重新添加。";
inline constexpr std::string_view kReloadBranchesFirst = "请先重新读取仓库的远端分支。";
inline constexpr std::string_view kChooseLoadedBranch = "请选择已读取的远端分支。";
// A bare noun phrase, "Git repository", to stand where a name is expected rather than a sentence.
inline constexpr std::string_view kDefaultRepositoryName = "Git 仓库";
// Says the previous language stays in use, so it is true only if the rejected choice leaves the
// setting unchanged. The sound messages with the same ending carry the same condition.
inline constexpr std::string_view kInvalidLanguage = "语言选项无效，仍使用原语言。";
inline constexpr std::string_view kInvalidSoundPreset = "提示音选项无效，仍使用原提示音。";
inline constexpr std::string_view kSoundFileUnreadable = "声音文件不可读，仍使用原提示音。";
inline constexpr std::string_view kInvalidSoundPath = "声音文件路径无效。";
// The three sound storage failures differ in advice: this one points to the data directory,
// kSoundCopyFailed to read permission and free space, and kSoundSaveFailed gives none.
inline constexpr std::string_view kSoundStoreFailed = "无法保存声音文件，请检查应用数据目录。";
inline constexpr std::string_view kSoundCopyFailed = "无法复制声音文件，请检查读取权限和存储空间。";
inline constexpr std::string_view kSoundSaveFailed = "无法保存声音文件。";
inline constexpr std::string_view kGitNotFound = "未找到可用的 Git。请先安装 Git（例如安装 Xcode Command Line Tools），再重新打开应用";
inline constexpr std::string_view kGitCheckStopped = "Git 检查已停止";
inline constexpr std::string_view kGitStartFailed = "无法启动 Git，请检查本机 Git 安装";
inline constexpr std::string_view kGitResultReadFailed = "读取 Git 结果失败";
// Promises an automatic retry, so it suits only checks that will run again. kRemoteBranchGone,
// kGitAuthenticationFailed and kRemoteUnreadable make a similar promise.
inline constexpr std::string_view kGitTimedOut = "Git 检查超时，请检查网络或访问权限；将自动重试";
inline constexpr std::string_view kGitOutputTooLarge = "Git 返回的数据过大或读取失败，无法安全完成本次检查";
inline constexpr std::string_view kGitProcessResultUnreadable = "无法读取 Git 进程结果";
inline constexpr std::string_view kNotReadableRepository = "该目录不是可读取的 Git 仓库，请重新选择";
inline constexpr std::string_view kInvalidBranchOrMonitorId = "远端分支或监控标识无效，请重新选择";
inline constexpr std::string_view kInvalidBranchName = "分支名称无效，请重新选择";
inline constexpr std::string_view kRemoteGone = "远端已不存在，请重新选择远端分支";
inline constexpr std::string_view kNoRemote = "仓库没有远端，请先在 Git 工具中添加远端";
inline constexpr std::string_view kNoRemoteBranches = "远端没有可选分支，请确认分支已推送";
// Invalid commit ids have separate keys by situation: reading history here, an id returned by Git
// next, comparing history in kInvalidCommitIdForCompare, and no stated situation in
// kInvalidGitCommitId.
inline constexpr std::string_view kInvalidCommitIdForHistory = "提交身份无效，无法读取历史";
inline constexpr std::string_view kGitReturnedInvalidCommitId = "Git 返回的提交身份无效";
inline constexpr std::string_view kRemoteTargetWithoutCommit = "远端目标没有有效提交，请重新选择分支";
inline constexpr std::string_view kInvalidCommitIdForCompare = "提交身份无效，无法比较历史";
inline constexpr std::string_view kIncompleteCommitRecords = "Git 提交记录不完整，无法读取历史";
inline constexpr std::string_view kInvalidGitCommitId = "Git 提交身份无效";
inline constexpr std::string_view kInvalidHistoryQuery = "历史查询参数无效";
inline constexpr std::string_view kRemoteBranchGone = "远端分支已不存在，请重新选择分支；将继续重试";
inline constexpr std::string_view kGitAuthenticationFailed = "Git 认证失败，请先在 Git 工具中配置访问权限；将自动重试";
inline constexpr std::string_view kGitHistoryIncomplete = "Git 历史不完整或提交对象缺失，请检查仓库完整性";
inline constexpr std::string_view kRemoteUnreadable = "无法读取远端或 Git 历史，请检查网络及 Git 访问权限；将自动重试";
inline constexpr std::string_view kRemoteHistoryRewritten = "远端分支历史已改写，已重新建立监控基线";
// Warns without reporting failure: new commits are still compared where the range can be verified,
// though the list may have gaps.
inline constexpr std::string_view kRepositoryHistoryIncomplete = "仓库历史不完整；仅比较可验证的新增区间，历史列表可能不完整";
inline constexpr std::string_view kObservedCommitMissing = "原观察提交或历史对象缺失，无法完整比较，已重新建立监控基线";
// Begins with a full-width semicolon because it is a clause to join onto another message, not one
// to show alone. Translations need a suitable joining mark as well.
inline constexpr std::string_view kShallowAncestryUnverifiable = "；浅仓库历史不完整，无法验证原有祖先关系";
inline constexpr std::string_view kDataDirectoryCreateFailed = "无法创建应用数据目录，请检查目录权限";
// Restoring the backup also means a new baseline, which the text explains as a way to avoid
// repeated alerts. Compare kStateAndBackupUnreadable, where nothing could be restored and the
// original files are kept.
inline constexpr std::string_view kStateRestoredFromBackup = "监控数据读取失败，已恢复上一份有效配置；为避免重复提醒，将重新建立监控基线";
inline constexpr std::string_view kStateAndBackupUnreadable = "监控数据及备份无法读取。原文件已保留，请先恢复记录，避免旧提交重复提醒";
inline constexpr std::string_view kStateEncodeFailed = "监控数据无法编码，未保存本次变化";
inline constexpr std::string_view kExistingStateUnreadable = "无法读取现有监控数据，未保存本次变化";
// Makes two promises: the old valid data survives the failed save, and this round raises no alert.
inline constexpr std::string_view kStateSaveFailed = "保存监控数据失败，已保留有效旧数据；本轮不会提醒，请检查磁盘空间及目录权限";
inline constexpr std::string_view kStateUnreadable = "无法读取监控数据";
inline constexpr std::string_view kStateCorrupt = "监控数据格式损坏";
// The limits 1 and 60 are written into the text, so a change to the accepted range needs a new key
// and new translations. kInvalidHistoryLimit (5 to 20) and kSoundTooLong (15 seconds) are tied to
// their limits likewise.
inline constexpr std::string_view kInvalidCheckInterval = "检查间隔须为 1–60 的整数分钟";
inline constexpr std::string_view kRepositoryFolderUnreadable = "无法读取仓库目录，请重新选择";
inline constexpr std::string_view kChooseRepositoryFolder = "请选择 Git 仓库目录";
inline constexpr std::string_view kInvalidOrDuplicateMonitorId = "监控项标识无效或重复";
inline constexpr std::string_view kInvalidRemoteOrBranch = "远端或分支无效，请重新选择";
// A duplicate means the same repository and the same remote branch; another branch of that
// repository is not covered by this wording.
inline constexpr std::string_view kDuplicateMonitor = "该仓库的远端分支已存在监控项，请编辑现有监控项";
inline constexpr std::string_view kCorruptMonitorRecord = "监控记录损坏，无法读取提交身份";
inline constexpr std::string_view kInvalidInterfaceCommand = "界面指令无效，请重新打开面板后重试。";
inline constexpr std::string_view kInvalidCommandEncoding = "界面指令编码无效。";
inline constexpr std::string_view kSoundTooLong = "声音时长不能超过 15 秒，仍使用原提示音。";
inline constexpr std::string_view kSoundUndecodable = "无法解码声音文件，请选择有效的 MP3、WAV 或 AIFF，仍使用原提示音。";
inline constexpr std::string_view kBundledGitBroken = "应用内置 Git 不完整或无法运行，请重新安装应用";
// Asks for the root that contains a .git directory, and says that separate worktrees are not
// supported.
inline constexpr std::string_view kRepositoryAuthorizationFailed = "无法授权仓库，请重新选择包含 .git 目录的仓库根目录；暂不支持独立工作树。";
inline constexpr std::string_view kSshDirectoryNotAuthorized = "SSH 配置目录未授权或已失效，请在设置中重新选择";
inline constexpr std::string_view kSshHostKeyVerificationFailed = "SSH 主机密钥验证失败，请检查已授权 SSH 目录中的 known_hosts";
inline constexpr std::string_view kSshDirectoryUnsupportedExpression = "SSH 配置目录路径包含不支持的环境变量表达式，请选择其他目录";
inline constexpr std::string_view kInvalidHistoryLimit = "历史显示条数须为 5–20 的整数";
inline constexpr std::string_view kInvalidAuthorRule = "提交人配置无效";
// Start of the command-line keys, at index 76 of the list. A key the panel needs must be listed
// before this one, or it lands in kCommandLineMessageKeys.
inline constexpr std::string_view kInstanceLockFailed = "无法锁定应用配置目录。";
inline constexpr std::string_view kControlSocketUnavailable = "无法使用控制套接字：运行时目录不可用。";
inline constexpr std::string_view kControlNotRunning = "Brookbell 没有运行。";
inline constexpr std::string_view kControlNoPanel = "正在运行的 Brookbell 是控制台模式，没有面板。";
// Refused, no timely answer (kControlNoAnswer) and busy (kControlBusy) are kept apart; only the
// busy text suggests trying again later.
inline constexpr std::string_view kControlRefused = "正在运行的 Brookbell 拒绝了这个连接。";
inline constexpr std::string_view kControlNoAnswer = "正在运行的 Brookbell 没有及时应答。";
inline constexpr std::string_view kControlBusy = "正在运行的 Brookbell 正忙，请稍后重试。";
inline constexpr std::string_view kControlInvalidRequest = "控制请求无效。";
inline constexpr std::string_view kAddedRepository = "已添加 {path}：{branch}";
// {reason} takes a whole explanation, such as the text of kAlreadyWatched with its own {branch}
// already filled in.
inline constexpr std::string_view kSkippedRepository = "已跳过 {path}：{reason}";
inline constexpr std::string_view kAlreadyWatched = "已在监控 {branch}";
inline constexpr std::string_view kBranchNotOnRemote = "远端没有分支 {branch}";
// Names the --branch option literally, so renaming that option changes this key.
inline constexpr std::string_view kNoBranchToWatch = "当前分支没有跟踪远端分支，也不知道远端的默认分支；请用 --branch 指定";
inline constexpr std::string_view kFolderUnreadable = "无法读取文件夹 {path}";
inline constexpr std::string_view kNoRepositoriesFound = "{path} 下没有找到 Git 仓库";
// The two counts are separate: 3 added and 2 skipped means 5 handled, a total the text does not
// state.
inline constexpr std::string_view kScanSummary = "已添加 {added} 个仓库，跳过 {skipped} 个";
inline constexpr std::string_view kPausedRepository = "已暂停 {path}";
inline constexpr std::string_view kResumedRepository = "已恢复 {path}";
inline constexpr std::string_view kRemovedRepository = "已移除 {path}";
// This and kNotPaused describe requests that would change nothing, unlike kPausedRepository and
// kResumedRepository, which report a change made.
inline constexpr std::string_view kAlreadyPaused = "{path} 已经暂停";
inline constexpr std::string_view kNotPaused = "{path} 没有暂停";
inline constexpr std::string_view kNoSuchMonitor = "没有与 {target} 对应的监控项";
inline constexpr std::string_view kChangeNotApplied = "更改没有生效";
inline constexpr std::string_view kCheckingMonitors = "正在检查 {count} 个监控项";
// A short status label, like kListChecking after it, so it has no final punctuation.
inline constexpr std::string_view kListPaused = "已暂停";
inline constexpr std::string_view kListChecking = "检查中";
inline constexpr std::string_view kListLatestCommit = "最新提交：{commit}";
inline constexpr std::string_view kListUnread = "未读提交：{count}";
// The last of 105 entries, at index 104. A new constant must also be added to the array and its
// size raised: too small a size fails to compile, while too large a one leaves empty keys at the
// end.
inline constexpr std::string_view kListEmpty = "没有监控项。";

// All keys in catalog order; every table of the catalog holds exactly these.
inline constexpr std::array<std::string_view, 105> kMessageKeys = {
    kConfigSaveFailed,
    kProgressSaveFailed,
    kBranchHistoryRewritten,
    kNewCommitTitle,
    kNewCommitsTitle,
    kMoreCommitsBody,
    kGitMissingInstallGit,
    kTestNotificationTitle,
    kTestNotificationBody,
    kInvalidMonitorConfig,
    kGitMissingInstall,
    kMonitorRemoved,
    kReloadBranchesFirst,
    kChooseLoadedBranch,
    kDefaultRepositoryName,
    kInvalidLanguage,
    kInvalidSoundPreset,
    kSoundFileUnreadable,
    kInvalidSoundPath,
    kSoundStoreFailed,
    kSoundCopyFailed,
    kSoundSaveFailed,
    kGitNotFound,
    kGitCheckStopped,
    kGitStartFailed,
    kGitResultReadFailed,
    kGitTimedOut,
    kGitOutputTooLarge,
    kGitProcessResultUnreadable,
    kNotReadableRepository,
    kInvalidBranchOrMonitorId,
    kInvalidBranchName,
    kRemoteGone,
    kNoRemote,
    kNoRemoteBranches,
    kInvalidCommitIdForHistory,
    kGitReturnedInvalidCommitId,
    kRemoteTargetWithoutCommit,
    kInvalidCommitIdForCompare,
    kIncompleteCommitRecords,
    kInvalidGitCommitId,
    kInvalidHistoryQuery,
    kRemoteBranchGone,
    kGitAuthenticationFailed,
    kGitHistoryIncomplete,
    kRemoteUnreadable,
    kRemoteHistoryRewritten,
    kRepositoryHistoryIncomplete,
    kObservedCommitMissing,
    kShallowAncestryUnverifiable,
    kDataDirectoryCreateFailed,
    kStateRestoredFromBackup,
    kStateAndBackupUnreadable,
    kStateEncodeFailed,
    kExistingStateUnreadable,
    kStateSaveFailed,
    kStateUnreadable,
    kStateCorrupt,
    kInvalidCheckInterval,
    kRepositoryFolderUnreadable,
    kChooseRepositoryFolder,
    kInvalidOrDuplicateMonitorId,
    kInvalidRemoteOrBranch,
    kDuplicateMonitor,
    kCorruptMonitorRecord,
    kInvalidInterfaceCommand,
    kInvalidCommandEncoding,
    kSoundTooLong,
    kSoundUndecodable,
    kBundledGitBroken,
    kRepositoryAuthorizationFailed,
    kSshDirectoryNotAuthorized,
    kSshHostKeyVerificationFailed,
    kSshDirectoryUnsupportedExpression,
    kInvalidHistoryLimit,
    kInvalidAuthorRule,
    kInstanceLockFailed,
    kControlSocketUnavailable,
    kControlNotRunning,
    kControlNoPanel,
    kControlRefused,
    kControlNoAnswer,
    kControlBusy,
    kControlInvalidRequest,
    kAddedRepository,
    kSkippedRepository,
    kAlreadyWatched,
    kBranchNotOnRemote,
    kNoBranchToWatch,
    kFolderUnreadable,
    kNoRepositoriesFound,
    kScanSummary,
    kPausedRepository,
    kResumedRepository,
    kRemovedRepository,
    kAlreadyPaused,
    kNotPaused,
    kNoSuchMonitor,
    kChangeNotApplied,
    kCheckingMonitors,
    kListPaused,
    kListChecking,
    kListLatestCommit,
    kListUnread,
    kListEmpty,
};

// The keys that only the command line prints (the panel never receives them): the tail of the
// list above, from kInstanceLockFailed on.
constexpr size_t first_command_line_message_key() {
  // Searching by text keeps the boundary right when keys are added ahead of it. There is no bounds
  // check, but the span below forces evaluation at compile time, so a list without
  // kInstanceLockFailed would not build.
  size_t at = 0;
  while (kMessageKeys[at] != kInstanceLockFailed) ++at;
  return at;
}
// A view into kMessageKeys, not a copy: with the boundary at 76 it covers the last 29 of the 105
// keys. Keys appended to the list join it automatically.
inline constexpr std::span<const std::string_view> kCommandLineMessageKeys =
    std::span<const std::string_view>(kMessageKeys).subspan(first_command_line_message_key());

}  // namespace bb
