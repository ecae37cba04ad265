/*
 * Holds the languages and alert sounds as constant tables and finds entries by a linear search.
 * The spans, pointers and references handed out refer to these tables, which last as long as the
 * program, so callers neither copy nor free them.
 */
#include "core/state/vocabularies.h"

#include <algorithm>
#include <array>

namespace bb {
namespace {

// Keep the count in step with the rows: too many fail to compile, but too few leave blank entries
// at the end.
constexpr std::array<Language, 9> kLanguages{{
    {"system", "跟随系统"},
    {"zh", "简体中文"},
    {"en", "English"},
    {"ko", "한국어"},
    {"ja", "日本語"},
    {"es", "Español"},
    {"pt", "Português"},
    {"fr", "Français"},
    {"de", "Deutsch"},
}};

constexpr std::array<SoundPreset, 14> kSoundPresets{{
    {"glass", "Glass（默认）"},
    {"system_basso", "Basso"},
    {"system_blow", "Blow"},
    {"system_bottle", "Bottle"},
    {"system_frog", "Frog"},
    {"system_funk", "Funk"},
    {"system_hero", "Hero"},
    {"system_morse", "Morse"},
    {"system_ping", "Ping"},
    {"system_pop", "Pop"},
    {"system_purr", "Purr"},
    {"system_sosumi", "Sosumi"},
    {"system_submarine", "Submarine"},
    {"system_tink", "Tink"},
}};

// The order is relied on: sound_preset_or_default returns the front entry for an unknown id, so a
// reordered table must not build.
static_assert(kLanguages.front().code == kSystemLanguage);
static_assert(kSoundPresets.front().id == kDefaultSoundPreset);

}  // namespace

std::span<const Language> languages() { return kLanguages; }

std::span<const SoundPreset> sound_presets() { return kSoundPresets; }

const Language* find_language(std::string_view code) {
  const auto found = std::ranges::find(kLanguages, code, &Language::code);
  return found == kLanguages.end() ? nullptr : &*found;
}

const SoundPreset& sound_preset_or_default(std::string_view id) {
  const auto found = std::ranges::find(kSoundPresets, id, &SoundPreset::id);
  return found == kSoundPresets.end() ? kSoundPresets.front() : *found;
}

}  // namespace bb
