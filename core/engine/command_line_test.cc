// The help text, made from the manual page by the build, against the parser it describes.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine/command_line.h"

namespace bb::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Terminal columns of a UTF-8 line, counting every character as one.
size_t columns(const std::string& line) {
  size_t count = 0;
  for (unsigned char c : line) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(CommandLineHelp, EveryOptionItListsIsOneTheParserAccepts) {
  // "  --check-state FILE", "  -h, --help": the option lines, each option with its argument.
  const std::regex option_line(R"(^  (-.*)$)");
  const std::regex option(R"((-[-a-z]+)( [A-Z]+)?)");
  size_t found = 0;
  for (const std::string& line : lines_of(usage_text())) {
    std::smatch match;
    if (!std::regex_match(line, match, option_line)) continue;
    std::string terms = match[1];
    for (std::sregex_iterator it(terms.begin(), terms.end(), option), end; it != end; ++it) {
      std::vector<std::string> arguments{(*it)[1]};
      if ((*it)[2].matched) arguments.push_back("value");
      std::string error;
      EXPECT_TRUE(parse_command_line(arguments, error)) << line << ": " << error;
      ++found;
    }
  }
  EXPECT_GE(found, 5u) << usage_text();
}

TEST(CommandLineHelp, ReadsAsPlainTextOnAnEightyColumnTerminal) {
  const std::string help = usage_text();
  EXPECT_TRUE(help.starts_with("Usage: brookbell ")) << help;
  EXPECT_NE(help.find("\nOptions:\n  --console\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  --check-state FILE\n      Load FILE exactly as"), std::string::npos) << help;
  EXPECT_NE(help.find("Any other argument is refused with exit status 2"), std::string::npos);
  for (const std::string& line : lines_of(help)) {
    SCOPED_TRACE(line);
    EXPECT_LE(columns(line), 80u);
    // No markup of the manual's source is left: bold, underline, line breaks, indenting tabs.
    EXPECT_EQ(line.find_first_of("*\t\\"), std::string::npos);
    EXPECT_FALSE(std::regex_search(line, std::regex(R"((^|\W)_\w|\w_(\W|$)|\+\+$)")));
  }
}

}  // namespace
}  // namespace bb::testing
