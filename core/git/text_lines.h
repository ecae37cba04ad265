// Lines of git's text output. Kept apart from the repository checks, which run git, so that code
// that only parses git's output (the desktop's reading of a clone's tracking refs) can use them.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace bb {

// Calls `visit` with each line of `text`, in order; lines are cut as split_lines describes.
void for_each_line(std::string_view text, const std::function<void(std::string_view)>& visit);

// Splits text into lines: each ends at "\n" with one "\r" before it dropped; a final "\n" does
// not start an empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace bb
