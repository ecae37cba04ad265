/*
 * Checks both lookups with known keys and near misses: an unknown language must give null, while
 * an unknown sound must give the default entry. The table sizes are checked too, so adding an
 * entry means changing the counts here.
 */
#include "core/state/vocabularies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bb {
namespace {

TEST(VocabulariesTest, LanguageLookupIsExactAndCaseSensitive) {
  struct Case {
    std::string code;
    const char* display_name;  // null: not a known language
  };
  const std::vector<Case> cases{
      {"system", "跟随系统"}, {"zh", "简体中文"}, {"de", "Deutsch"}, {"ko", "한국어"},
      {"DE", nullptr},        {"de ", nullptr},   {"", nullptr},       {"zh-Hans", nullptr},
  };
  for (const Case& c : cases) {
    const Language* found = find_language(c.code);
    if (c.display_name == nullptr) {
      EXPECT_EQ(found, nullptr) << c.code;
    } else {
      // ASSERT ends the test here on null, before the next line would dereference it.
      ASSERT_NE(found, nullptr) << c.code;
      EXPECT_EQ(found->display_name, c.display_name);
    }
  }
  EXPECT_EQ(languages().size(), 9u);
  EXPECT_EQ(languages().front().code, kSystemLanguage);
}

TEST(VocabulariesTest, UnknownSoundPresetFallsBackToGlass) {
  struct Case {
    std::string id;
    std::string expected_id;
    std::string expected_name;
  };
  const std::vector<Case> cases{
      {"system_tink", "system_tink", "Tink"},
      {"system_basso", "system_basso", "Basso"},
      {"glass", "glass", "Glass（默认）"},
      {"System_Tink", "glass", "Glass（默认）"},
      {"tink", "glass", "Glass（默认）"},
      {"", "glass", "Glass（默认）"},
  };
  for (const Case& c : cases) {
    const SoundPreset& preset = sound_preset_or_default(c.id);
    EXPECT_EQ(preset.id, c.expected_id) << c.id;
    EXPECT_EQ(preset.display_name, c.expected_name) << c.id;
  }
  EXPECT_EQ(sound_presets().size(), 14u);
}

}  // namespace
}  // namespace bb
