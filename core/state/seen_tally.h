// Counts the distinct commit ids of a `seen` list as they are read, without keeping them. The
// program writes each list in ascending order, so an id that is not greater than the last one
// of its length is the only way a duplicate can hide; a list out of order (edited by hand) is
// reported instead of counted, and its reader must fall back to a full set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bb {

class SeenTally {
 public:
  // Counts `id` when it is a commit id (40 or 64 hex digits) and answers whether it was; other
  // text is the caller's to reject.
  bool add(std::string_view id);
  size_t count() const { return count_; }
  // False once an id came that was not greater than the last id of its length.
  bool ascending() const { return ascending_; }

 private:
  // The last id of one length in lower case, whose text sorts like the bytes it encodes, and a
  // spare buffer for the next one.
  struct LastIds {
    std::array<std::array<char, 64>, 2> digits{};
    int current = 0;
    bool present = false;
  };
  LastIds last_sha1_;
  LastIds last_sha256_;
  size_t count_ = 0;
  bool ascending_ = true;
};

}  // namespace bb
