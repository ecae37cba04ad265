/*
 * Checks the author keys and the list functions that rely on them. The key test runs a table of
 * names and e-mails against expected keys; the list tests compare whole lists, so order and
 * spelling matter as well as membership.
 */
#include "core/git/author_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace bb {
namespace {

using ::testing::ElementsAre;

TEST(AuthorKey, EmailWinsAndIsCaseFoldedNameIsTrimmedOnly) {
  struct Case {
    const char* name;
    const char* email;
    const char* key;
  };
  // The rows with letters outside ASCII need a Unicode locale on the machine. The ideographic
  // space is a separate literal because the A of Ann would otherwise be read as part of the hex
  // escape.
  const Case cases[] = {
      {"Ann", "Ann@Example.COM", "email:ann@example.com"},
      {"Someone Else", " ann@example.com\t", "email:ann@example.com"},
      {"Ann", "ÄNN@ÉXAMPLE.com", "email:änn@éxample.com"},
      {"", "ΣΩ@example.gr", "email:σω@example.gr"},
      {"", "İ@example.tr", "email:i\xCC\x87@example.tr"},
      {"  Ann Lee ", "", "name:Ann Lee"},
      {"\xE3\x80\x80" "Ann", "", "name:Ann"},
      {"ANN", "", "name:ANN"},
      {"", "", "name:"},
  };
  for (const Case& c : cases) EXPECT_EQ(author_key(c.name, c.email), c.key) << c.name << " / " << c.email;
}

TEST(AuthorLists, FirstOccurrenceWinsByKey) {
  // Commits 1 and 2 share an e-mail key, 3 and 4 trim to the same name, and 5 stays apart because
  // names keep their case.
  std::vector<CommitRecord> log = {
      {"1", "Ann", "ANN@example.com", "", "", 5},
      {"2", "Ann Lee", "ann@example.com", "", "", 4},
      {"3", " Bob", "", "", "", 3},
      {"4", "Bob ", "", "", "", 2},
      {"5", "bob", "", "", "", 1},
  };
  EXPECT_THAT(distinct_authors(log),
              ElementsAre(Author{"Ann", "ANN@example.com"}, Author{" Bob", ""}, Author{"bob", ""}));

  EXPECT_THAT(normalize_authors({{" Ann ", " ANN@Example.com "}, {"Other", "ann@example.com"}, {" Bob ", ""}}),
              ElementsAre(Author{"Ann", "ann@example.com"}, Author{"Bob", ""}));
}

TEST(AuthorLists, NewerCommitsPutTheirAuthorsInFrontInTheirSpelling) {
  // A@X and a@x share a key, so the known Ann is dropped and Bob comes last.
  std::vector<CommitRecord> newer = {{"1", "Cy", "c@x", "", "", 9}, {"2", "Ann B.", "A@X", "", "", 8}};
  EXPECT_THAT(with_newer_authors(newer, {{"Bob", ""}, {"Ann", "a@x"}}),
              ElementsAre(Author{"Cy", "c@x"}, Author{"Ann B.", "A@X"}, Author{"Bob", ""}));
}

}  // namespace
}  // namespace bb
