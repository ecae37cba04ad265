// User-facing texts of branch listing, change detection and history reading. Each is the
// Simplified Chinese source text that keys the message catalog, so it must stay byte-identical.
#pragma once

namespace bb {

inline constexpr char kMsgNotARepository[] = "该目录不是可读取的 Git 仓库，请重新选择";
inline constexpr char kMsgNoRemotes[] = "仓库没有远端，请先在 Git 工具中添加远端";
inline constexpr char kMsgNoRemoteBranches[] = "远端没有可选分支，请确认分支已推送";
inline constexpr char kMsgBranchNameInvalid[] = "分支名称无效，请重新选择";
inline constexpr char kMsgRemoteGone[] = "远端已不存在，请重新选择远端分支";
inline constexpr char kMsgRemoteTargetHasNoCommit[] = "远端目标没有有效提交，请重新选择分支";
inline constexpr char kMsgRevListIdInvalid[] = "Git 返回的提交身份无效";
inline constexpr char kMsgRequestedIdInvalid[] = "提交身份无效，无法读取历史";
inline constexpr char kMsgCommitRecordIncomplete[] = "Git 提交记录不完整，无法读取历史";
inline constexpr char kMsgPrintedIdInvalid[] = "Git 提交身份无效";
inline constexpr char kMsgHistoryRequestInvalid[] = "历史查询参数无效";

// Notes attached to a successful check.
inline constexpr char kNoteShallow[] = "仓库历史不完整；仅比较可验证的新增区间，历史列表可能不完整";
inline constexpr char kNoteRewritten[] = "远端分支历史已改写，已重新建立监控基线";
inline constexpr char kNoteRewrittenShallow[] =
    "远端分支历史已改写，已重新建立监控基线；浅仓库历史不完整，无法验证原有祖先关系";
inline constexpr char kNoteMissingObjects[] = "原观察提交或历史对象缺失，无法完整比较，已重新建立监控基线";

}  // namespace bb
