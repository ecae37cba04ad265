/*
 * Checks SeenTally through the answers of add() and the count and order reported afterwards. One
 * test sweeps byte values and lengths to pin down what is accepted; the other feeds short lists
 * from a table, each into a fresh tally.
 */
#include "core/state/seen_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bb {
namespace {

bool is_hex_digit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every byte value at the start, the middle and the end of an id of either length, so that each
// block the digits are checked in sees it.
TEST(SeenTally, CountsOnlyHexDigitsOfEitherLength) {
  for (size_t length : {size_t{40}, size_t{64}}) {
    // A 40-digit id is read as 0-15, 16-31 and 24-39: position 17 falls in the second block alone,
    // 30 in the overlap and 39 in the third alone.
    for (size_t position : {size_t{0}, size_t{17}, size_t{30}, length - 1}) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string id(length, '0');
        id[position] = static_cast<char>(byte);
        SeenTally tally;
        EXPECT_EQ(tally.add(id), is_hex_digit(byte)) << "length " << length << ", byte " << byte << " at " << position;
        EXPECT_EQ(tally.count(), is_hex_digit(byte) ? 1u : 0u);
      }
    }
  }
  // The refused lengths share one tally, so the zero below shows that none of them was counted.
  SeenTally tally;
  for (size_t length : {size_t{0}, size_t{39}, size_t{41}, size_t{63}, size_t{65}}) {
    EXPECT_FALSE(tally.add(std::string(length, 'a'))) << length;
  }
  EXPECT_EQ(tally.count(), 0u);
}

TEST(SeenTally, OrderIsByTheEncodedBytesForEachLengthApart) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    bool ascending;
  };
  // b is spelled in upper case: 'B' is 0x42 and 'a' is 0x61, so comparing the raw text would put b
  // before a.
  const std::string a(40, 'a'), upper_a(40, 'A'), b(40, 'B'), nine(40, '9'), long_zero(64, '0'), long_f(64, 'f');
  const Case cases[] = {
      {"digits before letters", {nine, a, b}, true},
      {"upper case after lower case", {a, b}, true},
      {"one id in two spellings", {a, upper_a}, false},
      {"repeated", {a, a}, false},
      {"descending", {b, a}, false},
      {"a long id after a greater short one", {b, long_zero}, true},
      {"short ids around long ones", {nine, long_f, a, long_zero}, false},
      {"the last digit decides", {std::string(39, 'f') + "0", std::string(39, 'f') + "1"}, true},
      {"the last digit decides, backwards", {std::string(63, 'f') + "1", std::string(63, 'f') + "0"}, false},
      {"the first digit decides over the rest", {"1" + std::string(39, 'f'), "2" + std::string(39, '0')}, true},
      {"a middle digit decides", {std::string(20, 'c') + "1" + std::string(19, 'f'), std::string(20, 'c') + "2" + std::string(19, '0')}, true},
      {"each id against the one just before it", {std::string(39, '0') + "1", std::string(39, '0') + "3", std::string(39, '0') + "2"}, false},
  };
  for (const Case& test : cases) {
    SeenTally tally;
    for (const std::string& id : test.ids) ASSERT_TRUE(tally.add(id)) << test.name;
    EXPECT_EQ(tally.ascending(), test.ascending) << test.name;
    // Repeats are counted too: {a, a} gives 2, so the count is one of distinct ids only while
    // ascending() holds.
    EXPECT_EQ(tally.count(), test.ids.size()) << test.name;
  }
}

}  // namespace
}  // namespace bb
