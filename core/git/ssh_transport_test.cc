/*
 * Checks the choice of ssh command at three levels: the URL test alone, the sandbox command built
 * from folders on disk, and real fetches. The fetch tests run a git that logs its arguments and
 * GIT_SSH_COMMAND, then compare the log and the fetched ref with what the case expects.
 * RecordingBridge stands in for the front end that reports the SSH folder and is one shared
 * instance, so it is reset before a fixture test starts. The system git tests use a context
 * without bundle contents, the in-app ones a context with them.
 */
#include "core/git/ssh_transport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/git_messages.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"

namespace bb {
namespace {

using namespace std::chrono_literals;
using testing::RecordingBridge;
using testing::ScopedEnvironmentVariable;
using testing::TempDir;

// Repeats the options in ssh_transport.cc on purpose, so a change there fails here until both are
// updated.
constexpr char kSandboxTail[] =
    " -oStrictHostKeyChecking=yes -oUpdateHostKeys=no -oBatchMode=yes -oConnectTimeout=15";

TEST(SshTransport, RecognisesSshAddresses) {
  // The last two rows reach the host:path rule although they contain "::": one has spaces in the
  // name before it, the other has no name at all. The uppercase scheme is false because the
  // comparison is case-sensitive.
  const std::pair<const char*, bool> cases[] = {
      {"ssh://git@example.com/owner/repo.git", true},
      {"git+ssh://example.com/repo", true},
      {"ssh+git://example.com/repo", true},
      {"SSH://example.com/repo", false},
      {"https://example.com/owner/repo.git", false},
      {"git://example.com/repo", false},
      {"file:///srv/repo.git", false},
      {"git@github.com:owner/repo.git", true},
      {"example.com:repo", true},
      {"./checkouts/a:b", false},
      {"/srv/git/repo.git", false},
      {"relative-folder", false},
      {"persistent-https::example.com/repo", false},
      {"my.helper+v2::anything:else", false},
      {"not a transport::host:path", true},
      {"::host:path", true},
  };
  for (const auto& [url, ssh] : cases) EXPECT_EQ(url_uses_ssh(url), ssh) << url;
}

class SshTransportTest : public ::testing::Test {
 protected:
  // The bridge outlives a single test, so a folder or call recorded earlier would otherwise carry
  // over.
  void SetUp() override { RecordingBridge::instance().reset(); }

  TempDir temp_;
  // The test must not depend on how the machine running it is set up for ssh.
  ScopedEnvironmentVariable no_command_{"GIT_SSH_COMMAND", std::nullopt};
  ScopedEnvironmentVariable no_ssh_{"GIT_SSH", std::nullopt};
  ScopedEnvironmentVariable no_variant_{"GIT_SSH_VARIANT", std::nullopt};
};

// Quotes for the shell independently of the code under test, so an error in its shell_quote cannot
// hide in the expected value as well.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

TEST_F(SshTransportTest, BuildsTheSandboxCommandFromTheAuthorisedFolder) {
  const std::string root = temp_.path().string();
  auto folder = [&](const std::string& name, bool config, std::string known_hosts = "host key\n") {
    std::filesystem::path path = temp_ / name;
    std::filesystem::create_directories(path);
    if (config) testing::write_file(path / "config", "Host *\n");
    if (!known_hosts.empty()) testing::write_file(path / "known_hosts", known_hosts);
    return path.string();
  };
  const std::string plain = folder("plain", true);
  const std::string without_config = folder("no config", false);
  // This name holds the four characters that need escaping: a single quote, a percent sign, a
  // double quote and a backslash.
  const std::string awkward = folder("it's 100% \"odd\\", true);
  const std::string empty_known_hosts = folder("empty", true, "");
  const std::string no_known_hosts = folder("none", true, "");
  std::filesystem::remove(no_known_hosts + "/known_hosts");
  const std::string known_hosts_folder = folder("kh-folder", true, "");
  // A directory takes the place of the file, so the path exists but fails the regular-file check.
  std::filesystem::create_directories(known_hosts_folder + "/known_hosts");
  const std::string config_folder = folder("config-folder", false);
  std::filesystem::create_directories(config_folder + "/config");
  const std::string linked_inside = folder("linked-inside", false);
  testing::write_file(linked_inside + "/real-config", "Host *\n");
  // The relative target is resolved against the link's own folder, so the command must name
  // real-config and not config.
  std::filesystem::create_symlink("real-config", linked_inside + "/config");
  const std::string linked_outside = folder("linked-outside", false);
  // The target is an existing regular file, so what refuses it is its place outside the folder.
  std::filesystem::create_symlink(plain + "/config", linked_outside + "/config");
  const std::string dangling = folder("dangling", false);
  std::filesystem::create_symlink(root + "/nowhere", dangling + "/config");

  // Expects both arguments already quoted for the shell.
  auto command = [](const std::string& config, const std::string& known_hosts_option) {
    return "/usr/bin/ssh -F " + config + " -o " + known_hosts_option + kSandboxTail;
  };
  // The code is what the bridge returns for the folder request and path is the folder it reports;
  // only code 1 counts as success.
  struct Case {
    const char* name;
    int32_t code;
    std::string path;
    Result<std::string> expected;
  };
  // The variable case needs no folder on disk, because the text of the path is checked before its
  // files. Codes 2 and 3 come with the usable plain folder, so the code alone must cause the
  // refusal.
  const Case cases[] = {
      {"config and known_hosts", 1, plain,
       command("'" + plain + "/config'", "'UserKnownHostsFile=\"" + plain + "/known_hosts\"'")},
      {"trailing slash", 1, plain + "/",
       command("'" + plain + "/config'", "'UserKnownHostsFile=\"" + plain + "/known_hosts\"'")},
      {"no config uses /dev/null", 1, without_config,
       command("'/dev/null'", "'UserKnownHostsFile=\"" + without_config + "/known_hosts\"'")},
      {"dangling config link counts as no config", 1, dangling,
       command("'/dev/null'", "'UserKnownHostsFile=\"" + dangling + "/known_hosts\"'")},
      {"quote, percent, double quote and backslash", 1, awkward,
       command(quoted(awkward + "/config"),
               quoted("UserKnownHostsFile=\"" + root + "/it's 100%% \\\"odd\\\\/known_hosts\""))},
      {"config linked inside the folder is resolved", 1, linked_inside,
       command("'" + linked_inside + "/real-config'",
               "'UserKnownHostsFile=\"" + linked_inside + "/known_hosts\"'")},
      {"config linked outside the folder", 1, linked_outside, fail(kMsgSshDirectoryUnauthorized)},
      {"config is a folder", 1, config_folder, fail(kMsgSshDirectoryUnauthorized)},
      {"empty known_hosts", 1, empty_known_hosts, fail(kMsgSshDirectoryUnauthorized)},
      {"missing known_hosts", 1, no_known_hosts, fail(kMsgSshDirectoryUnauthorized)},
      {"known_hosts is a folder", 1, known_hosts_folder, fail(kMsgSshDirectoryUnauthorized)},
      {"variable expression", 1, root + "/${HOME}", fail(kMsgSshDirectoryHasVariable)},
      {"line feed", 1, plain + "\n", fail(kMsgSshDirectoryUnauthorized)},
      {"carriage return", 1, plain + "\r", fail(kMsgSshDirectoryUnauthorized)},
      {"relative path", 1, "relative/ssh", fail(kMsgSshDirectoryUnauthorized)},
      {"not UTF-8", 1, root + "/\xff", fail(kMsgSshDirectoryUnauthorized)},
      {"no folder chosen", 0, "", fail(kMsgSshDirectoryUnauthorized)},
      {"folder unusable", 2, plain, fail(kMsgSshDirectoryUnauthorized)},
      {"buffer too small", 3, plain, fail(kMsgSshDirectoryUnauthorized)},
  };
  for (const Case& c : cases) {
    RecordingBridge::instance().set_ssh_directory(c.code, c.path);
    // Results are compared whole, so a failing case must give the expected message and not just
    // any error.
    EXPECT_EQ(build_sandbox_ssh_command(), c.expected) << c.name;
  }
}

// A repository whose "origin" is a local bare repository holding one commit on main.
struct RepositoryWithOrigin {
  // The commit is made in a separate work repository and pushed to origin. The watching repository
  // gets the remote but not the commit, so finding tip there later proves that a fetch took place.
  explicit RepositoryWithOrigin(const std::filesystem::path& root)
      : path(root / "watcher"), origin(root / "origin.git") {
    const std::filesystem::path work = root / "work";
    testing::make_repository(work);
    tip = testing::commit_file(work, "a.txt", "a\n", "first");
    testing::make_bare_repository(origin);
    testing::must_run({testing::kSystemGit, "-C", work.string(), "push", "-q", origin.string(), "main"});
    testing::make_repository(path);
    git({"remote", "add", "origin", origin.string()});
  }
  // Uses the system git and not the logging one, so setup commands do not show up among the logged
  // calls.
  void git(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {testing::kSystemGit, "-C", path.string()});
    testing::must_run(arguments);
  }
  std::filesystem::path path;
  std::filesystem::path origin;
  std::string tip;
};

// The remote name directly follows "--", as run_git_remote requires for the in-app git. The
// leading "+" lets the fetch overwrite the watched ref even when the update is not a fast-forward.
const std::vector<std::string> kFetch = {"fetch", "--quiet", "--no-tags", "--", "origin",
                                         "+refs/heads/main:refs/brookbell/watched"};

// Fetches from a local origin, so the fetch succeeds whatever ssh command is set and the log alone
// shows which one was chosen.
TEST_F(SshTransportTest, SystemGitGetsTheDefaultCommandUnlessTheUserConfiguredSsh) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> repository_config;
    std::vector<std::pair<const char*, const char*>> environment;
    // False when GIT_SSH_VARIANT already answers the question and git is not asked for
    // ssh.variant.
    bool variant_queried;
    // No value means the variable is absent in the child, which differs from an empty string.
    std::optional<std::string> ssh_command;
  };
  // A configured command or GIT_SSH still leads to the variant query, because the code gathers
  // both answers before it decides. In the last row no command is set for the child, so it
  // inherits the empty value.
  const Case cases[] = {
      {"nothing configured", {}, {}, true, kDefaultSshCommand},
      {"core.sshCommand in the repository", {{"core.sshCommand", "ssh -v"}}, {}, true, std::nullopt},
      {"variant plink", {{"ssh.variant", "plink"}}, {}, true, std::nullopt},
      {"variant ssh", {{"ssh.variant", "ssh"}}, {}, true, kDefaultSshCommand},
      {"variant auto", {{"ssh.variant", "auto"}}, {}, true, kDefaultSshCommand},
      {"variant from the environment wins", {{"ssh.variant", "plink"}}, {{"GIT_SSH_VARIANT", "ssh"}}, false,
       kDefaultSshCommand},
      {"other variant from the environment", {}, {{"GIT_SSH_VARIANT", "putty"}}, false, std::nullopt},
      {"GIT_SSH set", {}, {{"GIT_SSH", "/usr/bin/ssh"}}, true, std::nullopt},
      {"inherited empty GIT_SSH_COMMAND passes through", {}, {{"GIT_SSH_COMMAND", ""}}, true, ""},
  };
  TempDir root;
  RepositoryWithOrigin repository(root.path());
  const std::filesystem::path log = root / "calls.log";
  testing::write_logging_git(root / "git", log, {"GIT_SSH_COMMAND"});
  for (const Case& c : cases) {
    // Removes the ref left by the case before, so the check after the fetch cannot pass on an old
    // result.
    testing::run_command({testing::kSystemGit, "-C", repository.path.string(), "update-ref", "-d",
                          "refs/brookbell/watched"});
    // The log must hold this case's calls alone, since their number and order are compared below.
    std::filesystem::remove(log);
    for (const auto& [key, value] : c.repository_config) repository.git({"config", key, value});
    // The variables are held until the end of this iteration, so they cover the fetch and are gone
    // before the next case.
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> environment;
    for (const auto& [name, value] : c.environment) {
      environment.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value));
    }

    auto fetched = run_git_remote(make_git_context(root / "git"), repository.path.string(), kFetch);
    // The message after the assertion is evaluated only when it fails, so error() is not called on
    // a successful result.
    ASSERT_TRUE(fetched.has_value()) << c.name << ": " << fetched.error();
    EXPECT_EQ(testing::rev_parse(repository.path, "refs/brookbell/watched"), repository.tip) << c.name;

    // The expected calls are in the order run_git_remote makes them: the command query, the
    // variant query if needed, then the fetch.
    std::vector<std::vector<std::string>> expected_calls = {{"config", "--get", "core.sshCommand"}};
    if (c.variant_queried) expected_calls.push_back({"config", "--get", "ssh.variant"});
    expected_calls.push_back(kFetch);
    std::vector<testing::LoggedGitCall> calls = testing::read_git_log(log);
    ASSERT_EQ(calls.size(), expected_calls.size()) << c.name;
    for (size_t i = 0; i < calls.size(); ++i) {
      // Ten arguments come before the caller's own in a logged call. If their number changes, this
      // offset must change with it.
      std::vector<std::string> caller_arguments(calls[i].arguments.begin() + 10, calls[i].arguments.end());
      EXPECT_EQ(caller_arguments, expected_calls[i]) << c.name;
    }
    // The last call is the fetch, the one whose ssh command matters.
    EXPECT_EQ(calls.back().environment.at("GIT_SSH_COMMAND"), c.ssh_command) << c.name;
    // Without bundle contents the front end must not be asked for the SSH folder.
    EXPECT_TRUE(RecordingBridge::instance().calls_to("bbl_ssh_directory").empty()) << c.name;
    // The repository is shared by the cases, so a setting left behind would affect the next one.
    for (const auto& [key, value] : c.repository_config) repository.git({"config", "--unset", key});
  }
}

// Fixture for a git inside an application bundle. Passing the bundle's contents folder to
// make_git_context is what sends run_git_remote on to the URL lookup.
class InAppGitTest : public SshTransportTest {
 protected:
  void SetUp() override {
    // This override replaces the base version, so the bridge is reset only if it is called here.
    SshTransportTest::SetUp();
    const std::filesystem::path contents = testing::make_in_app_bundle(temp_ / "Brookbell.app");
    testing::write_logging_git(contents / "MacOS" / "git", log_, {"GIT_SSH_COMMAND"});
    context_ = make_git_context(contents / "MacOS" / "git", contents);
  }

  std::optional<std::string> last_ssh_command() const {
    std::vector<testing::LoggedGitCall> calls = testing::read_git_log(log_);
    // The marker text keeps an empty log apart from a call without the variable, which gives no
    // value.
    return calls.empty() ? std::optional<std::string>("(no call)") : calls.back().environment.at("GIT_SSH_COMMAND");
  }

  // May use temp_ because base class members are constructed before those of the derived class.
  std::filesystem::path log_ = temp_ / "calls.log";
  GitContext context_;
};

TEST_F(InAppGitTest, NeedsTheRemoteAfterTheSeparator) {
  RepositoryWithOrigin repository(temp_.path());
  // The first list has no separator, the second has nothing after it; both must give the same
  // message.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"fetch", "origin"}, std::vector<std::string>{"fetch", "--"}}) {
    EXPECT_EQ(run_git_remote(context_, repository.path.string(), arguments),
              Result<std::string>(fail(kMsgRemoteOrMonitorInvalid)));
  }
}

TEST_F(InAppGitTest, RemotesWithoutSshKeepTheDefaultCommand) {
  RepositoryWithOrigin repository(temp_.path());
  // Local path: fetched through the in-app helpers.
  auto fetched = run_git_remote(context_, repository.path.string(), kFetch);
  ASSERT_TRUE(fetched.has_value()) << fetched.error();
  EXPECT_EQ(testing::rev_parse(repository.path, "refs/brookbell/watched"), repository.tip);
  // A local path contains no ssh scheme or host:path form, so the default command is kept.
  EXPECT_EQ(last_ssh_command(), kDefaultSshCommand);

  // HTTPS to a closed port: fails through git-remote-https, still without the SSH folder.
  repository.git({"remote", "set-url", "origin", "https://127.0.0.1:1/owner/repo.git"});
  // The error comes from the fetch itself, so the last logged call still shows the command the
  // fetch was given.
  EXPECT_EQ(run_git_remote(context_, repository.path.string(), kFetch),
            Result<std::string>(fail(kMsgGitRemoteUnreadable)));
  EXPECT_EQ(last_ssh_command(), kDefaultSshCommand);
  EXPECT_TRUE(RecordingBridge::instance().calls_to("bbl_ssh_directory").empty());
}

// Covers the in-app path from the reported folder to a real ssh connection. The cases differ in
// the URL form, in whether known_hosts trusts the host, and in whether a folder is reported.
TEST_F(InAppGitTest, FetchesOverSshOnlyFromAHostInTheAuthorisedKnownHosts) {
  RepositoryWithOrigin repository(temp_.path());
  testing::SshServer server(temp_ / "sshd");
  // A folder name that needs every kind of quoting on its way through the shell and ssh.
  const std::filesystem::path ssh_folder = temp_ / "user's ssh 100%";

  struct Case {
    const char* name;
    std::string url;
    std::optional<bool> trust_host;  // nothing: no folder authorised
    Result<std::string> expected;
  };
  // An empty string is the expected success value: the fetch is quiet and prints nothing to
  // stdout.
  const Case cases[] = {
      {"ssh:// with the host trusted", server.url(repository.origin), true, ""},
      {"host:path with the host trusted", "127.0.0.1:" + repository.origin.string(), true, ""},
      {"host key not in known_hosts", server.url(repository.origin), false, fail(kMsgSshHostKeyFailed)},
      {"no folder authorised", server.url(repository.origin), std::nullopt,
       fail(kMsgSshDirectoryUnauthorized)},
  };
  for (const Case& c : cases) {
    repository.git({"remote", "set-url", "origin", c.url});
    testing::run_command({testing::kSystemGit, "-C", repository.path.string(), "update-ref", "-d",
                          "refs/brookbell/watched"});
    // The folder is rebuilt for the case, so a host key trusted earlier cannot let the untrusted
    // case succeed.
    std::filesystem::remove_all(ssh_folder);
    std::filesystem::remove(log_);
    // Also forgets the folder set by the case before, which the last case depends on.
    RecordingBridge::instance().reset();
    if (c.trust_host) {
      server.write_client_directory(ssh_folder, *c.trust_host);
      RecordingBridge::instance().set_ssh_directory(1, ssh_folder.string());
    }
    // Built from the same folder and bridge state as the command inside run_git_remote, so the two
    // strings can be compared after the fetch.
    auto sandbox_command = build_sandbox_ssh_command();

    EXPECT_EQ(run_git_remote(context_, repository.path.string(), kFetch), c.expected) << c.name;
    if (c.expected) {
      EXPECT_EQ(testing::rev_parse(repository.path, "refs/brookbell/watched"), repository.tip) << c.name;
    }
    if (c.trust_host) {
      // This holds for the untrusted host too: the command can be built, and it is ssh that then
      // refuses the connection.
      ASSERT_TRUE(sandbox_command.has_value()) << c.name;
      EXPECT_EQ(last_ssh_command(), *sandbox_command) << c.name;
    } else {
      // The fetch itself never ran.
      EXPECT_EQ(testing::read_git_log(log_).back().arguments.back(), "origin") << c.name;
    }
  }
}

}  // namespace
}  // namespace bb
