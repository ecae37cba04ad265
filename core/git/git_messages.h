// User-facing texts of the git integration. Each is the Simplified Chinese source text that keys
// the message catalog, so it must stay byte-identical.
#pragma once

namespace bb {

// Returned without trying PATH when the in-app layout is only partly there or its git fails the
// probe.
inline constexpr char kMsgInAppGitBroken[] = "应用内置 Git 不完整或无法运行，请重新安装应用";
inline constexpr char kMsgNoGitFound[] = "未找到可用的 Git。请先安装 Git（例如安装 Xcode Command Line Tools），再重新打开应用";
// Tested before the time-out, because the wait loop marks a stopped run as timed out too.
inline constexpr char kMsgGitStopped[] = "Git 检查已停止";
inline constexpr char kMsgRepositoryUnreadable[] = "无法读取仓库目录，请重新选择";
inline constexpr char kMsgGitSpawnFailed[] = "无法启动 Git，请检查本机 Git 安装";
inline constexpr char kMsgGitTimedOut[] = "Git 检查超时，请检查网络或访问权限；将自动重试";
// Output past the cap and a failed read set the same flag, so they share this text.
inline constexpr char kMsgGitOutputTooLarge[] = "Git 返回的数据过大或读取失败，无法安全完成本次检查";
inline constexpr char kMsgGitWaitFailed[] = "无法读取 Git 进程结果";
inline constexpr char kMsgRemoteOrMonitorInvalid[] = "远端分支或监控标识无效，请重新选择";
inline constexpr char kMsgSshDirectoryUnauthorized[] = "SSH 配置目录未授权或已失效，请在设置中重新选择";
inline constexpr char kMsgSshDirectoryHasVariable[] = "SSH 配置目录路径包含不支持的环境变量表达式，请选择其他目录";
// classify_git_failure picks this text and the four below from git's standard error.
inline constexpr char kMsgSshHostKeyFailed[] = "SSH 主机密钥验证失败，请检查已授权 SSH 目录中的 known_hosts";
inline constexpr char kMsgRemoteRefGone[] = "远端分支已不存在，请重新选择分支；将继续重试";
inline constexpr char kMsgGitAuthFailed[] = "Git 认证失败，请先在 Git 工具中配置访问权限；将自动重试";
inline constexpr char kMsgGitHistoryIncomplete[] = "Git 历史不完整或提交对象缺失，请检查仓库完整性";
// The fallback when no phrase matches, which includes empty standard error.
inline constexpr char kMsgGitRemoteUnreadable[] = "无法读取远端或 Git 历史，请检查网络及 Git 访问权限；将自动重试";

}  // namespace bb
