// A state file read in pieces, with the commit ids of its monitors' seen lists counted as they
// pass instead of kept: what stays is the document with each of those lists emptied, a small
// text however many commits the monitors remember. Parsing what stays tells as much as parsing
// the whole file: a list is only emptied when it is a plain list of commit ids (each one quoted
// without escapes, separated by commas), and swapping such a list for an empty one neither makes
// a document valid nor spoils a valid one.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace bb {

struct SkimmedStateFile {
  // The document without the counted ids, followed by simdjson's padding (zeros) past `size`.
  std::string padded_text;
  size_t size = 0;
  size_t ids = 0;
  // False when some list was not in ascending order (see SeenTally): its ids may repeat.
  bool ascending = true;
};

enum class SkimFailure {
  unreadable,  // refused as read_state_file_text refuses it, or a read failed
  irregular,   // a seen list that is not a plain list of commit ids: read the file whole instead
};

// Only the monitors' "seen" members (the key spelled without escapes) are counted.
std::expected<SkimmedStateFile, SkimFailure> skim_state_file(const std::string& path);

}  // namespace bb
