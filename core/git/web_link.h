// Links from a commit to its page on a well-known hosting service, derived from the URL of the
// remote a monitor watches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bb {

// Public host names of the hosting services whose commit pages we can address.
inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGiteeHost = "gitee.com";
inline constexpr std::string_view kGitLabHost = "gitlab.com";
inline constexpr std::string_view kBitbucketHost = "bitbucket.org";
inline constexpr std::string_view kCodingSharedHost = "e.coding.net";
inline constexpr std::string_view kCodingDomain = "coding.net";
inline constexpr std::string_view kAzureDevOpsWebHost = "dev.azure.com";
inline constexpr std::string_view kAzureDevOpsSshHost = "ssh.dev.azure.com";
inline constexpr std::string_view kVisualStudioSshHost = "vs-ssh.visualstudio.com";
inline constexpr std::string_view kVisualStudioDomain = "visualstudio.com";

// The https:// prefix to which a commit id is appended to address that commit's page, for a remote
// URL (https://, ssh:// or the short host:path form) of a known host; none for anything else.
// The URL is expected trimmed and free of control characters and backslashes.
std::optional<std::string> derive_web_base(std::string_view remote_url);

// The commit's page: the base followed by the id, when there is a base and the id is a commit id.
std::optional<std::string> commit_web_url(const std::optional<std::string>& web_base,
                                          std::string_view commit_id);

// 1 to 63 ASCII letters, digits or "-", neither starting nor ending with "-".
bool is_dns_label(std::string_view label);

}  // namespace bb
