// The two fixed vocabularies the configuration refers to: interface languages and built-in alert
// sounds, each with its display name, in the order the settings page lists them.
#pragma once

#include <span>
#include <string_view>

namespace bb {

struct Language {
  std::string_view code;
  std::string_view display_name;
};

struct SoundPreset {
  std::string_view id;
  std::string_view display_name;
};

inline constexpr std::string_view kSystemLanguage = "system";
inline constexpr std::string_view kDefaultSoundPreset = "glass";
// Shown instead of a preset name while an imported sound is in use.
inline constexpr std::string_view kCustomSoundDisplayName = "自选音频";

// The nine interface languages, "system" (follow the system) first.
std::span<const Language> languages();
// The fourteen built-in sounds, the default "glass" first.
std::span<const SoundPreset> sound_presets();

// Exact, case-sensitive match on the code; null for an unknown code.
const Language* find_language(std::string_view code);
// Exact match on the identifier; an unknown identifier yields the default preset.
const SoundPreset& sound_preset_or_default(std::string_view id);

}  // namespace bb
