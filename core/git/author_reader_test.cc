// The authors of a log collected as git prints it: a table of logs fed whole and cut into pieces
// of every size, and a real repository whose log gives the authors newest first.
#include "core/git/author_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/git/history_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_repository.h"

namespace bb {
namespace {

using ::testing::ElementsAre;

// Feeds the log in consecutive pieces of `piece` bytes; substr clips the last one when the length
// is no multiple. `piece` must not be zero, or the loop would never advance. An empty log feeds
// nothing, so finish() is then the only call.
Result<std::vector<Author>> collect(std::string_view log, size_t piece) {
  AuthorCollector collector;
  for (size_t at = 0; at < log.size(); at += piece) collector.feed(log.substr(at, piece));
  return collector.finish();
}

std::string record(std::string_view name, std::string_view email) {
  // Each field is closed by its own NUL, so an empty e-mail still leaves two: ("Bob", "") becomes
  // "Bob\0\0". The NUL is appended as a char because the string literal "\0" would append nothing.
  return std::string(name) + '\0' + std::string(email) + '\0';
}

TEST(AuthorCollector, KeepsTheFirstSpellingOfEachKeyInLogOrderWhateverThePieces) {
  // These two names straddle the limit by one byte: 320 must be kept and 321 dropped.
  const std::string limit_name(320, 'n');
  const std::string long_name(321, 'n');
  struct Case {
    const char* name;
    std::string log;
    std::vector<Author> authors;
  };
  const Case cases[] = {
      {"nothing", "", {}},
      {"one key, first spelling",
       record("Ann Lee", "ANN@x") + record("Bob", "b@x") + record("Ann", " ann@x"),
       {{"Ann Lee", "ANN@x"}, {"Bob", "b@x"}}},
      {"names without e-mail, trimmed", record(" Bob", "") + record("Bob ", "") + record("bob", ""),
       {{" Bob", ""}, {"bob", ""}}},
      {"fields at the limit are offered, longer ones are not, nor blank ones",
       record(long_name, "long@x") + record(limit_name, "long@x") + record("", "") + record("Cy", long_name),
       {{limit_name, "long@x"}}},
      {"a control character makes no rule", record("Tab\tby", "t@x") + record("Tab", "t@x"), {{"Tab", "t@x"}}},
  };
  for (const Case& c : cases) {
    // The first size passes the log whole and stays above zero for the empty one. Size 7 ends the
    // first piece of "Ann Lee\0ANN@x\0" just before its NUL, and 320 cuts the 321-byte name one
    // byte short of its end.
    for (size_t piece : {c.log.size() + 1, size_t{1}, size_t{7}, size_t{320}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Result<std::vector<Author>> authors = collect(c.log, piece);
      ASSERT_TRUE(authors) << authors.error();
      EXPECT_EQ(*authors, c.authors);
    }
  }
}

TEST(AuthorCollector, AnOutputThatEndsInsideARecordIsIncomplete) {
  // The explicit lengths keep the embedded NULs, at which a string_view made from a plain literal
  // would stop. In the last log the name is complete and the e-mail has not begun.
  for (std::string_view log : {std::string_view("Ann"), std::string_view("Ann\0a@x", 7), std::string_view("Ann\0", 4)}) {
    EXPECT_EQ(collect(log, 3), fail(kMsgCommitRecordIncomplete)) << log;
  }
}

TEST(ReadAuthors, NewestFirstInTheSpellingOfTheNewestCommit) {
  testing::WatchedRepository watched(0);
  watched.commit("one", {"Old Name", "pat@example.com"});
  watched.commit("two", {"Ann", "ann@example.com"});
  // At 400 bytes this name is over the 320-byte limit, so its author is absent from the expected
  // list.
  watched.commit("three", {std::string(400, 'x'), "long@example.com"});
  // This e-mail differs from that of the first commit only in case, so both share a key. The log
  // gives this commit earlier, and "Old Name" is dropped.
  watched.commit("four", {"New Name", "PAT@example.com"});
  watched.commit("five", {"Bob", "bob@example.com"});
  GitContext git = make_git_context(testing::kSystemGit);
  Result<std::vector<Author>> authors = read_authors(git, watched.author().string(), "HEAD");
  ASSERT_TRUE(authors) << authors.error();
  EXPECT_THAT(*authors, ElementsAre(Author{"Bob", "bob@example.com"}, Author{"New Name", "PAT@example.com"},
                                    Author{"Ann", "ann@example.com"}));

  // A revision git cannot read is git's error, not an empty list.
  EXPECT_FALSE(read_authors(git, watched.author().string(), std::string(40, 'f')));
}

}  // namespace
}  // namespace bb
