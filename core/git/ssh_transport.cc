/*
 * Chooses the ssh command for a git run that talks to a remote, then makes that run.
 * run_git_remote first takes a base command, which is empty when the user has an ssh setup of
 * their own. For a context with bundle_contents it then looks up the remote's URL and, if that
 * goes through ssh, swaps in a command tied to the reported SSH folder. Nothing is cached:
 * configuration, environment and folder are read again when needed.
 */
#include "core/git/ssh_transport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/git/git_failure.h"
#include "core/git/git_messages.h"
#include "core/state/utf8.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

constexpr size_t kSshDirectoryBuffer = 4096;
constexpr std::string_view kSandboxSshOptions =
    " -oStrictHostKeyChecking=yes -oUpdateHostKeys=no -oBatchMode=yes -oConnectTimeout=15";

// One pass from left to right: inserted text is not searched again, so a replacement may contain
// `from`. `from` must not be empty, since the position would then stop advancing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (size_t at = 0;;) {
    size_t found = text.find(from, at);
    result.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return result;
    result.append(to);
    at = found + from.size();
  }
}

// A single quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
// added and the string reopened: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  return "'" + replace_all(text, "'", "'\\''") + "'";
}

std::string trimmed_text(std::string_view bytes) {
  return std::string(trim_unicode_whitespace(decode_utf8_lossy(bytes)));
}

// Path components without empty or "." parts, so "/a/b/" and "/a/./b" both give "/", "a", "b".
std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    if (!part.empty() && part != ".") parts.push_back(part.string());
  }
  return parts;
}

// Compares whole components, so /a/bc is not inside /a/b though the text begins alike; a directory
// counts as inside itself. Links and ".." are not resolved here, so `path` must come resolved.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& directory) {
  std::vector<std::string> inner = components(path);
  std::vector<std::string> outer = components(directory);
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

bool is_regular(const std::string& path, off_t* size = nullptr) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (size != nullptr) *size = info.st_size;
  return true;
}

// The -F argument: "/dev/null" when the folder holds no config, else the resolved config file,
// which must stay inside the folder.
Result<std::string> ssh_config_path(const std::filesystem::path& directory) {
  const std::string config = (directory / "config").string();
  struct stat info {};
  if (::stat(config.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string("/dev/null");
    return fail(kMsgSshDirectoryUnauthorized);
  }
  char resolved[PATH_MAX];
  // Links are resolved before the containment test, so a config that links out of the folder is
  // refused.
  if (::realpath(config.c_str(), resolved) == nullptr) return fail(kMsgSshDirectoryUnauthorized);
  std::string resolved_path = resolved;
  if (!lies_inside(resolved_path, directory) || !is_regular(resolved_path)) {
    return fail(kMsgSshDirectoryUnauthorized);
  }
  return resolved_path;
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The SSH command git gets before the in-app git's sandbox rules: none when the user set up
// their own ssh (a configured or inherited command, or a non-OpenSSH variant).
Result<std::optional<std::string>> base_ssh_command(const GitContext& context,
                                                    const std::string& working_directory,
                                                    std::chrono::milliseconds time_limit) {
  auto configured = run_git(context, working_directory, {"config", "--get", "core.sshCommand"},
                            std::nullopt, time_limit, GitReach::local);
  if (!configured) return fail(configured.error());
  const bool has_configured_command = configured->exited && configured->exit_code == 0;

  std::optional<std::string> variant = environment_value("GIT_SSH_VARIANT");
  if (variant && !is_valid_utf8(*variant)) variant.reset();
  if (!variant) {
    // Unlike the query above, a failure of this one is ignored and leaves the variant unknown,
    // which counts as OpenSSH.
    auto queried = run_git(context, working_directory, {"config", "--get", "ssh.variant"},
                           std::nullopt, time_limit, GitReach::local);
    if (queried && queried->exited && queried->exit_code == 0) {
      variant = trimmed_text(queried->stdout_bytes);
    }
  }

  const bool custom = has_configured_command || std::getenv("GIT_SSH_COMMAND") != nullptr ||
                      std::getenv("GIT_SSH") != nullptr;
  // An empty optional is a success: it says that the user's own setup stands.
  // GIT_SSH_VARIANT=plink gives it, while ssh, auto or no variant leads to the default command
  // unless a custom one is set.
  if (custom || (variant && *variant != "ssh" && *variant != "auto")) return std::nullopt;
  return std::optional<std::string>(kDefaultSshCommand);
}

Result<std::string> final_run(const GitContext& context, const std::string& working_directory,
                              const std::vector<std::string>& arguments,
                              const std::optional<std::string>& ssh_command,
                              std::chrono::milliseconds time_limit) {
  auto output = run_git(context, working_directory, arguments, ssh_command, time_limit, GitReach::remote);
  if (!output) return fail(output.error());
  if (output->exited && output->exit_code == 0) return std::move(output->stdout_bytes);
  return fail(classify_git_failure(output->stderr_bytes));
}

}  // namespace

bool url_uses_ssh(std::string_view url) {
  if (size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    std::string_view scheme = url.substr(0, scheme_end);
    return scheme == "ssh" || scheme == "git+ssh" || scheme == "ssh+git";
  }
  if (size_t transport_end = url.find("::"); transport_end != std::string_view::npos) {
    std::string_view transport = url.substr(0, transport_end);
    bool is_transport_name = !transport.empty() && std::ranges::all_of(transport, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '+' || c == '.' || c == '-';
    });
    if (is_transport_name) return false;
  }
  if (size_t colon = url.find(':'); colon != std::string_view::npos) {
    return url.substr(0, colon).find('/') == std::string_view::npos;
  }
  return false;
}

Result<std::string> build_sandbox_ssh_command() {
  char buffer[kSshDirectoryBuffer] = {};
  if (bbl_ssh_directory(buffer, sizeof buffer) != 1) return fail(kMsgSshDirectoryUnauthorized);
  const void* terminator = std::memchr(buffer, '\0', sizeof buffer);
  if (terminator == nullptr) return fail(kMsgSshDirectoryUnauthorized);
  const std::string directory(buffer, static_cast<const char*>(terminator) - buffer);
  if (!is_valid_utf8(directory) || !directory.starts_with('/')) {
    return fail(kMsgSshDirectoryUnauthorized);
  }
  // ssh expands ${NAME} in UserKnownHostsFile, so such a path could name another file; it gets a
  // message of its own.
  if (directory.find("${") != std::string::npos) return fail(kMsgSshDirectoryHasVariable);
  if (directory.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
    return fail(kMsgSshDirectoryUnauthorized);
  }

  const std::string known_hosts = (std::filesystem::path(directory) / "known_hosts").string();
  off_t known_hosts_size = 0;
  // With strict checking an empty known_hosts would match no host, so it is refused here, before a
  // connection is tried.
  if (!is_regular(known_hosts, &known_hosts_size) || known_hosts_size <= 0) {
    return fail(kMsgSshDirectoryUnauthorized);
  }
  auto config = ssh_config_path(directory);
  if (!config) return fail(config.error());
  if (!is_valid_utf8(*config) || !is_valid_utf8(known_hosts)) {
    return fail(kMsgSshDirectoryUnauthorized);
  }

  // ssh reads % as the start of a token and a backslash as an escape within quotes. Backslashes
  // must be doubled before quotes are escaped: a"b becomes a\"b, whereas the other order would
  // double the new backslash and let the quote end the value.
  std::string escaped = replace_all(known_hosts, "%", "%%");
  escaped = replace_all(escaped, "\\", "\\\\");
  escaped = replace_all(escaped, "\"", "\\\"");
  const std::string option = "UserKnownHostsFile=\"" + escaped + "\"";
  return "/usr/bin/ssh -F " + shell_quote(*config) + " -o " + shell_quote(option) +
         std::string(kSandboxSshOptions);
}

Result<std::string> run_git_remote(const GitContext& context, const std::string& working_directory,
                                   const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds time_limit) {
  auto base = base_ssh_command(context, working_directory, time_limit);
  if (!base) return fail(base.error());
  // A user's own ssh setup is kept even with bundle_contents; the sandbox command replaces just
  // the default one.
  if (!context.bundle_contents || !*base) {
    return final_run(context, working_directory, arguments, *base, time_limit);
  }

  auto separator = std::ranges::find(arguments, "--");
  if (separator == arguments.end() || std::next(separator) == arguments.end()) {
    return fail(kMsgRemoteOrMonitorInvalid);
  }
  // get-url gives the address after the insteadOf rewriting of git's configuration, so the test
  // below sees the rewritten URL.
  auto url = run_git_stdout(context, working_directory, {"remote", "get-url", "--", *std::next(separator)},
                            time_limit);
  if (!url) return fail(url.error());
  // Such a remote needs no SSH folder, so a missing one does not stop an https fetch.
  if (!url_uses_ssh(trimmed_text(*url))) {
    return final_run(context, working_directory, arguments, *base, time_limit);
  }
  auto sandbox_command = build_sandbox_ssh_command();
  if (!sandbox_command) return fail(sandbox_command.error());
  return final_run(context, working_directory, arguments, *sandbox_command, time_limit);
}

}  // namespace bb
