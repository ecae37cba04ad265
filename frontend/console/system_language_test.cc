/*
 * Runs language_from_environment against small maps in place of the process environment, so the
 * results do not depend on the machine running the test.
 */
#include "frontend/console/system_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace bb::console {
namespace {

TEST(SystemLanguage, FromEnvironment) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // The cases cover the fallback, the cut at each separator, lower-casing and precedence. "system"
  // must give "en" rather than come back as a code.
  const Case cases[] = {
      {{}, "en"},
      {{{"LANG", "fr_FR.UTF-8"}}, "fr"},
      {{{"LANG", "zh_CN.UTF-8"}}, "zh"},
      {{{"LANG", "pt-BR"}}, "pt"},
      {{{"LANG", "DE"}}, "de"},
      {{{"LANG", "ko.UTF-8"}}, "ko"},
      {{{"LANG", "C.UTF-8"}}, "en"},
      {{{"LANG", "it_IT.UTF-8"}}, "en"},
      {{{"LANG", "system"}}, "en"},
      // The order of precedence, and empty variables being skipped.
      {{{"LANGUAGE", "ja:fr"}, {"LC_ALL", "de_DE"}, {"LANG", "es_ES"}}, "ja"},
      {{{"LANGUAGE", ""}, {"LC_ALL", "de_DE"}, {"LC_MESSAGES", "fr_FR"}}, "de"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "es_MX.UTF-8"}, {"LANG", "fr_FR"}}, "es"},
      {{{"LANGUAGE", ":fr"}, {"LANG", "ko_KR"}}, "ko"},
      // The first variable found decides, also when its language is not supported.
      {{{"LC_ALL", "it_IT"}, {"LANG", "fr_FR"}}, "en"},
  };
  for (const Case& c : cases) {
    // A variable missing from the map gives null and one set to "" gives an empty string, so both
    // forms of "not set" are exercised. The returned pointer stays valid because the map outlives
    // the call.
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    // Lists the variables of the case, so that a failure shows which environment caused it.
    std::string described;
    for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
    EXPECT_EQ(language_from_environment(lookup), c.expected) << described;
  }
}

}  // namespace
}  // namespace bb::console
