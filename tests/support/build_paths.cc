/*
 * Returns two directories that the build fixes through compile-time macros.
 */
#include "tests/support/build_paths.h"

namespace bb::testing {

std::filesystem::path source_dir() { return BROOKBELL_SOURCE_DIR; }
std::filesystem::path binary_dir() { return BROOKBELL_BINARY_DIR; }

}  // namespace bb::testing
