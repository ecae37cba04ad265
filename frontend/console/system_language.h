// The interface language the user's environment asks for, as one of the codes the core knows.
#pragma once

#include <functional>
#include <string>

namespace bb::console {

using EnvironmentLookup = std::function<const char*(const char* name)>;

// The first non-empty of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, lower-cased
// and cut at the first "-", "_" or "."; "en" when that is not a language the core supports.
std::string language_from_environment(const EnvironmentLookup& lookup);

}  // namespace bb::console
