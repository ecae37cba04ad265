/*
 * Picks a language code from environment variables, reached through a lookup function so that the
 * caller decides where the values come from.
 */
#include "frontend/console/system_language.h"

#include <string_view>

#include "core/state/vocabularies.h"

namespace bb::console {

std::string language_from_environment(const EnvironmentLookup& lookup) {
  std::string_view chosen;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(name);
    std::string_view text = value != nullptr ? value : "";
    // LANGUAGE is a priority list such as "fr:de".
    if (std::string_view(name) == "LANGUAGE") text = text.substr(0, text.find(':'));
    // A LANGUAGE of ":fr" has an empty first entry, so the search moves on to LC_ALL.
    if (!text.empty()) {
      chosen = text;
      break;
    }
  }
  // "fr_FR.UTF-8" is cut to "fr"; without a separator the whole value is kept.
  std::string code(chosen.substr(0, chosen.find_first_of("-_.")));
  for (char& c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (code == kSystemLanguage || find_language(code) == nullptr) return "en";
  return code;
}

}  // namespace bb::console
