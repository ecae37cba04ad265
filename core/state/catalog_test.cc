/*
 * Checks the compiled-in catalog and the three functions that serve texts from it. The first test
 * parses the catalog document and walks each table in step with kMessageKeys, tying key order,
 * placeholders and the result of translate() together. The other tests run tables of cases through
 * resolve_language, translate and format_message. Only the language test depends on shared state,
 * the RecordingBridge singleton, so it alone has a fixture. Some expected texts are literals and
 * others are built with translate() itself, which makes those rows checks of how pieces are joined
 * rather than of their wording.
 */
#include "core/state/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/state/catalog_data.h"
#include "core/state/json_reader.h"
#include "core/state/message_keys.h"
#include "tests/support/recording_bridge.h"

namespace bb {
namespace {

using testing::RecordingBridge;

// The placeholder names of a text, found the way format_message finds them, sorted.
std::vector<std::string> placeholders(std::string_view text) {
  // Repeated names are kept, so a translation that uses a placeholder once where its key uses it
  // twice compares unequal.
  std::vector<std::string> names;
  size_t position = 0;
  while (true) {
    const size_t open = text.find('{', position);
    if (open == std::string_view::npos) break;
    // The first '}' ends the name, even past another '{': "{{count}}" gives the single name
    // "{count".
    const size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    names.emplace_back(text.substr(open + 1, close - open - 1));
    position = close + 1;
  }
  // Word order differs between languages, so only the names and how often each occurs may count in
  // a comparison.
  std::ranges::sort(names);
  return names;
}

TEST(CatalogTest, EveryTableTranslatesEveryKeyKeepingItsPlaceholders) {
  // The set drops duplicates, so equal sizes prove that no key is listed twice.
  const std::set<std::string_view> distinct_keys(kMessageKeys.begin(), kMessageKeys.end());
  ASSERT_EQ(distinct_keys.size(), kMessageKeys.size());
  for (std::string_view key : kMessageKeys) {
    for (const std::string& name : placeholders(key)) {
      // A misspelt name repeated in a key and its translations would pass the comparison further
      // down; this fixed list catches it.
      static const std::set<std::string> kNames{"repository", "branch", "count", "path",  "reason",
                                                "target",     "commit", "added", "skipped"};
      EXPECT_TRUE(kNames.contains(name)) << key;
    }
  }

  // The pointers used below are taken from this value, which has to outlive them.
  const auto document = parse_json(catalog_document());
  ASSERT_TRUE(document.has_value());
  const JsonObject* tables = document->as_object();
  ASSERT_NE(tables, nullptr);

  const std::vector<std::string> expected_languages{"en", "ko", "ja", "es", "pt", "fr", "de"};
  std::vector<std::string> languages;
  for (const auto& [language, table] : *tables) languages.push_back(language);
  // Comparing vectors checks the order of the languages as well as their presence.
  ASSERT_EQ(languages, expected_languages);

  for (const auto& [language, table] : *tables) {
    SCOPED_TRACE(language);
    const JsonObject* entries = table.as_object();
    ASSERT_NE(entries, nullptr);
    // Has to stop the test on a mismatch: the loop indexes the table by positions in kMessageKeys
    // and would run past the end of a shorter one.
    ASSERT_EQ(entries->size(), kMessageKeys.size());
    for (size_t i = 0; i < kMessageKeys.size(); ++i) {
      const auto& [key, value] = (*entries)[i];
      EXPECT_EQ(key, kMessageKeys[i]);
      const std::string* text = value.as_string();
      ASSERT_NE(text, nullptr) << key;
      EXPECT_FALSE(text->empty()) << key;
      // Catches a source text pasted into a table untranslated.
      EXPECT_NE(*text, key);
      EXPECT_EQ(placeholders(*text), placeholders(key)) << key << " -> " << *text;
      EXPECT_EQ(translate(language, key), *text);
    }
  }
}

// Resets the bridge on both sides of a test, so that neither an earlier test's settings nor the
// language reported here carries over.
class ResolveLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordingBridge::instance().reset(); }
  void TearDown() override { RecordingBridge::instance().reset(); }
};

TEST_F(ResolveLanguageTest, ChoosesAKnownConcreteLanguageOrEnglish) {
  struct Case {
    std::string stored;
    std::string system_reports;
    std::string expected;
  };
  // In the rows with a stored code other than "system" the front end reports "de", so consulting
  // it by mistake would show up as "de". Codes match exactly: "FR" is unknown, and "fr-CA" is not
  // shortened to "fr". A reported "system" is no concrete language and also ends in "en", as do
  // bytes that are not UTF-8.
  const std::vector<Case> cases{
      {"fr", "de", "fr"},
      {"zh", "de", "zh"},
      {"xx", "de", "en"},
      {"", "de", "en"},
      {"FR", "de", "en"},
      {"system", "fr", "fr"},
      {"system", "zh", "zh"},
      {"system", "it", "en"},
      {"system", "", "en"},
      {"system", "system", "en"},
      {"system", "fr-CA", "en"},
      {"system", "\xff\xfe", "en"},
  };
  for (const Case& c : cases) {
    RecordingBridge::instance().set_system_language(c.system_reports);
    EXPECT_EQ(resolve_language(c.stored), c.expected) << c.stored << " / " << c.system_reports;
  }
}

TEST(TranslateTest, LooksUpKeysAndJoinsTheTwoCompositeMessages) {
  const std::string progress_en = "Could not save monitoring progress; no alert was sent. ";
  const std::string rewritten_en =
      "Remote branch history was rewritten. A new monitoring baseline has been established.";
  const std::string shallow_en =
      " The shallow repository history is incomplete, so the previous ancestry cannot be verified.";
  const std::string save_failure = std::string(kProgressSaveFailed) + std::string(kStateSaveFailed);
  const std::string shallow_rewrite =
      std::string(kRemoteHistoryRewritten) + std::string(kShallowAncestryUnverifiable);

  struct Case {
    std::string language;
    std::string text;
    std::string expected;
  };
  // translate() does not resolve "system": it has no table of that name and returns the text as it
  // came, so callers need resolve_language first. After the progress prefix the remainder is
  // translated when it is a key and kept otherwise, which leaves "磁盘已满" behind an English first
  // half.
  const std::vector<Case> cases{
      {"en", std::string(kTestNotificationTitle), "Brookbell · Test notification"},
      {"zh", std::string(kTestNotificationTitle), std::string(kTestNotificationTitle)},
      {"system", std::string(kTestNotificationTitle), std::string(kTestNotificationTitle)},
      {"en", "没有这条消息", "没有这条消息"},
      {"en", std::string(kProgressSaveFailed), progress_en},
      {"en", save_failure, progress_en + translate("en", kStateSaveFailed)},
      {"fr", save_failure, translate("fr", kProgressSaveFailed) + translate("fr", kStateSaveFailed)},
      {"en", std::string(kProgressSaveFailed) + "磁盘已满", progress_en + "磁盘已满"},
      {"zh", save_failure, save_failure},
      {"en", shallow_rewrite, rewritten_en + shallow_en},
      {"de", shallow_rewrite,
       translate("de", kRemoteHistoryRewritten) + translate("de", kShallowAncestryUnverifiable)},
      // Only that exact pair is joined, not either piece with anything else.
      {"en", shallow_rewrite + "。", shallow_rewrite + "。"},
      {"en", std::string(kShallowAncestryUnverifiable) + std::string(kRemoteHistoryRewritten),
       std::string(kShallowAncestryUnverifiable) + std::string(kRemoteHistoryRewritten)},
      {"en", std::string(kRemoteHistoryRewritten) + std::string(kStateSaveFailed),
       std::string(kRemoteHistoryRewritten) + std::string(kStateSaveFailed)},
  };
  // Without this, the English save_failure row would still pass if the second piece came back
  // untranslated, since its expected text calls translate() too.
  EXPECT_NE(translate("en", kStateSaveFailed), kStateSaveFailed);
  for (const Case& c : cases) {
    EXPECT_EQ(translate(c.language, c.text), c.expected) << c.language << ": " << c.text;
  }
}

TEST(FormatMessageTest, TranslatesThenReplacesNamedPlaceholders) {
  const MessagePairs all{{"repository", "app"}, {"branch", "origin/main"}, {"count", "3"}};
  struct Case {
    std::string language;
    std::string template_text;
    MessagePairs pairs;
    std::string expected;
  };
  // For "zh" the template stays as it is, but placeholders are still filled. In "{{count}}" the
  // name runs from the first '{' to the first '}', so the pair "{count" matches, its value "x"
  // goes in and the last '}' remains. An unclosed '{' is copied through without undoing
  // replacements made before it.
  const std::vector<Case> cases{
      {"en", std::string(kNewCommitsTitle), all, "3 new commits in app / origin/main"},
      {"zh", std::string(kNewCommitsTitle), all, "app / origin/main 有 3 条新提交"},
      {"en", std::string(kNewCommitsTitle), {{"repository", "app"}, {"branch", "origin/main"}},
       "{count} new commits in app / origin/main"},
      {"en", std::string(kMoreCommitsBody), {{"count", "7"}}, "Open to view 7 more"},
      // Values go in verbatim: neither translated nor scanned for placeholders.
      {"en", std::string(kNewCommitTitle), {{"repository", "{branch}"}, {"branch", std::string(kStateCorrupt)}},
       "New commit in {branch} / " + std::string(kStateCorrupt)},
      {"en", "{count} left {", {{"count", "1"}}, "1 left {"},
      {"en", "a {count", {{"count", "1"}}, "a {count"},
      {"en", "{other} and {count}", {{"count", "2"}}, "{other} and 2"},
      {"en", "{{count}}", {{"{count", "x"}}, "x}"},
      {"en", "", all, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_message(c.language, c.template_text, c.pairs), c.expected)
        << c.language << ": " << c.template_text;
  }
}

TEST(FormatMessageTest, CountedTextsReadRightForOne) {
  // The body of a notification about two commits names one more; the title of one commit has a
  // text of its own, so only this text meets the value 1.
  const std::pair<std::string, std::string> cases[] = {
      {"zh", "其余 1 条，打开查看"},
      {"en", "Open to view 1 more"},
      {"ko", "열어서 나머지 1개 보기"},
      {"ja", "開いて残りの 1 件を表示"},
      {"es", "Abre para ver 1 más"},
      {"pt", "Abra para ver mais 1"},
      {"fr", "Ouvrez pour en voir 1 de plus"},
      {"de", "Öffnen, um mehr anzuzeigen (noch 1)"},
  };
  // One template serves every count, so each wording has to read right with 1 as well as with the
  // 7 tested above.
  for (const auto& [language, expected] : cases) {
    EXPECT_EQ(format_message(language, kMoreCommitsBody, {{"count", "1"}}), expected) << language;
  }
}

}  // namespace
}  // namespace bb
