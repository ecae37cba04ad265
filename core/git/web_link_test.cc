#include "core/git/web_link.h"

#include <gtest/gtest.h>

namespace bb {
namespace {

struct WebBaseCase {
  const char* url;
  std::optional<std::string> base;
};

// Names each case after its URL in test listings.
void PrintTo(const WebBaseCase& test, std::ostream* out) { *out << test.url; }

class DeriveWebBase : public ::testing::TestWithParam<WebBaseCase> {};

TEST_P(DeriveWebBase, MapsRemoteUrlToCommitPrefix) {
  EXPECT_EQ(derive_web_base(GetParam().url), GetParam().base) << GetParam().url;
}

const std::string kOwnerRepo = "https://github.com/owner/repo/commit/";

INSTANTIATE_TEST_SUITE_P(
    Hosts, DeriveWebBase,
    ::testing::Values(
        // The same GitHub repository in every accepted spelling.
        WebBaseCase{"git@github.com:owner/repo.git", kOwnerRepo},
        WebBaseCase{"https://github.com/owner/repo", kOwnerRepo},
        WebBaseCase{"https://github.com:443/owner/repo.git", kOwnerRepo},
        WebBaseCase{"https://user:token@github.com/owner/repo.git/", kOwnerRepo},
        WebBaseCase{"ssh://git@github.com/owner/repo.git", kOwnerRepo},
        WebBaseCase{"ssh://git@github.com:22/owner/repo.git", kOwnerRepo},
        WebBaseCase{"git@GitHub.COM:owner/repo.git", kOwnerRepo},
        WebBaseCase{"https://github.com/owner/repo?tab=readme#top", kOwnerRepo},
        // Ports other than the scheme's own, other schemes, wrong shapes.
        WebBaseCase{"https://github.com:8443/owner/repo.git", std::nullopt},
        WebBaseCase{"ssh://git@github.com:2222/owner/repo.git", std::nullopt},
        WebBaseCase{"https://github.com:22/owner/repo.git", std::nullopt},
        WebBaseCase{"http://github.com/owner/repo.git", std::nullopt},
        WebBaseCase{"git://github.com/owner/repo.git", std::nullopt},
        WebBaseCase{"HTTPS://github.com/owner/repo.git", std::nullopt},
        WebBaseCase{"https://github.com", std::nullopt},
        WebBaseCase{"/srv/git/repo.git", std::nullopt},
        WebBaseCase{"https://github.com/owner/group/repo.git", std::nullopt},
        WebBaseCase{"https://github.com/owner", std::nullopt},
        WebBaseCase{"https://example.com/owner/repo.git", std::nullopt},
        // The host ends at the first "/", "?" or "#": git would contact evil.com here.
        WebBaseCase{"https://evil.com#@github.com/owner/repo", std::nullopt},
        WebBaseCase{"https://evil.com?@github.com/owner/repo", std::nullopt},
        WebBaseCase{"ssh://evil.com#@github.com/owner/repo.git", std::nullopt},
        WebBaseCase{"https://github.com#/owner/repo", std::nullopt},
        // Percent-encoding: decoded, checked, re-encoded in one canonical form.
        WebBaseCase{"https://github.com/owner/my%20repo", "https://github.com/owner/my%20repo/commit/"},
        WebBaseCase{"https://github.com/owner/%7Erepo", "https://github.com/owner/~repo/commit/"},
        WebBaseCase{"https://github.com/owner/r%c3%a9po", "https://github.com/owner/r%C3%A9po/commit/"},
        WebBaseCase{"https://github.com/owner/a+b", "https://github.com/owner/a%2Bb/commit/"},
        WebBaseCase{"https://github.com/owner/a%2Fb", std::nullopt},
        WebBaseCase{"https://github.com/owner/a%5Cb", std::nullopt},
        WebBaseCase{"https://github.com/owner/a%0Ab", std::nullopt},
        WebBaseCase{"https://github.com/owner/a%C2%85b", std::nullopt},
        WebBaseCase{"https://github.com/owner/a%ffb", std::nullopt},
        WebBaseCase{"https://github.com/owner/a%2", std::nullopt},
        WebBaseCase{"https://github.com/owner/a%zzb", std::nullopt},
        WebBaseCase{"https://github.com/owner/..", std::nullopt},
        WebBaseCase{"https://github.com/owner/%2E", std::nullopt},
        WebBaseCase{"git@github.com:/owner/repo.git", std::nullopt},
        // Other hosts.
        WebBaseCase{"git@gitee.com:owner/repo.git", "https://gitee.com/owner/repo/commit/"},
        WebBaseCase{"git@gitlab.com:group/sub/repo.git", "https://gitlab.com/group/sub/repo/-/commit/"},
        WebBaseCase{"https://gitlab.com/group/repo", "https://gitlab.com/group/repo/-/commit/"},
        WebBaseCase{"https://gitlab.com/repo", std::nullopt},
        WebBaseCase{"git@bitbucket.org:team/repo.git", "https://bitbucket.org/team/repo/commits/"},
        WebBaseCase{"https://bitbucket.org/team/sub/repo", std::nullopt},
        WebBaseCase{"git@e.coding.net:team/project/repo.git",
                    "https://team.coding.net/p/project/d/repo/git/commit/"},
        WebBaseCase{"git@e.coding.net:-team/project/repo.git", std::nullopt},
        WebBaseCase{"https://team.coding.net/p/project/d/repo/git",
                    "https://team.coding.net/p/project/d/repo/git/commit/"},
        WebBaseCase{"https://Team.Coding.net/p/project/d/repo/git",
                    "https://team.coding.net/p/project/d/repo/git/commit/"},
        WebBaseCase{"https://team.coding.net/project/repo.git", std::nullopt},
        WebBaseCase{"https://a.b.coding.net/p/project/d/repo/git", std::nullopt},
        WebBaseCase{"https://org@dev.azure.com/org/project/_git/repo",
                    "https://dev.azure.com/org/project/_git/repo/commit/"},
        WebBaseCase{"https://dev.azure.com/org/_git/repo", "https://dev.azure.com/org/_git/repo/commit/"},
        WebBaseCase{"https://dev.azure.com/org/project/repo", std::nullopt},
        WebBaseCase{"git@ssh.dev.azure.com:v3/org/project/repo",
                    "https://dev.azure.com/org/project/_git/repo/commit/"},
        WebBaseCase{"ssh://git@ssh.dev.azure.com/v3/org/project/repo",
                    "https://dev.azure.com/org/project/_git/repo/commit/"},
        WebBaseCase{"org@vs-ssh.visualstudio.com:v3/org/project/repo",
                    "https://dev.azure.com/org/project/_git/repo/commit/"},
        WebBaseCase{"https://ssh.dev.azure.com/v3/org/project/repo", std::nullopt},
        WebBaseCase{"git@ssh.dev.azure.com:v2/org/project/repo", std::nullopt},
        WebBaseCase{"https://org.visualstudio.com/project/_git/repo",
                    "https://org.visualstudio.com/project/_git/repo/commit/"},
        WebBaseCase{"https://org.visualstudio.com/_git/repo", "https://org.visualstudio.com/_git/repo/commit/"},
        WebBaseCase{"https://org.visualstudio.com/project/repo", std::nullopt},
        WebBaseCase{"https://a.org.visualstudio.com/_git/repo", std::nullopt}));

TEST(CommitWebUrl, AppendsOnlyCommitIds) {
  const std::string id(40, 'a');
  EXPECT_EQ(commit_web_url(kOwnerRepo, id), kOwnerRepo + id);
  EXPECT_EQ(commit_web_url(kOwnerRepo, std::string(64, 'F')), kOwnerRepo + std::string(64, 'F'));
  EXPECT_EQ(commit_web_url(kOwnerRepo, "abc"), std::nullopt);
  EXPECT_EQ(commit_web_url(std::nullopt, id), std::nullopt);
}

}  // namespace
}  // namespace bb
