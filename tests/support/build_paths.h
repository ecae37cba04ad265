// Where tests find the project's sources and the build's programs. Only the test support library
// is compiled with these paths, so test sources do not depend on where the checkout lies.
#pragma once

#include <filesystem>

namespace bb::testing {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();

}  // namespace bb::testing
