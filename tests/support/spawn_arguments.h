// Argument and environment vectors for posix_spawn, built over strings the caller keeps alive.
#pragma once

#include <string>
#include <vector>

namespace bb::testing {

// Pointers into `texts`, followed by the terminating null pointer.
inline std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace bb::testing
