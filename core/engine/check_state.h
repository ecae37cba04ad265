// `brookbell --check-state FILE`: loads a state file exactly as startup loads state.json and
// reports the outcome, for users recovering damaged files.
#pragma once

#include <cstdio>
#include <string>

namespace bb {

// Prints one line with the number of monitors and remembered commits to `out` and returns 0
// when the file is valid; prints the message key and its English text to `err` and returns 1
// otherwise.
int check_state_file(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace bb
