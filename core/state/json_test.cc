/*
 * Checks the JSON reader and writer, alone and against each other. Reader tables give parse_json()
 * a text and expect either acceptance or one exact JsonError, and the writer tests compare output
 * byte for byte. Two tests also pass values through both parse_json() and to_json(), so they rest
 * on both sides keeping member order and number spelling.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/state/json_reader.h"
#include "core/state/json_writer.h"

namespace bb {
namespace {

// nested(2) is "[[]]". The root counts as a level, so nested(128) is the deepest text accepted.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct ReadCase {
  const char* name;
  std::string text;
  std::optional<JsonError> error;  // none: accepted
};

TEST(JsonReader, AcceptsValidAndRejectsEverythingElse) {
  // The scalar root takes the wrapping pass of parse_json(). The NUL row gives its length, 3,
  // because a plain literal would end at the NUL and leave a valid "{}".
  const ReadCase cases[] = {
      {"object", R"({"a":[1,-2,3.5,true,false,null,"x"],"b":{}})", std::nullopt},
      {"surrounding whitespace", " \t\r\n{} \n", std::nullopt},
      {"scalar root", "42", std::nullopt},
      {"128 levels", nested(128), std::nullopt},
      {"129 levels", nested(129), JsonError::too_deep},
      {"duplicate key", R"({"a":1,"a":2})", JsonError::duplicate_key},
      {"duplicate after escape", R"({"a":1,"\u0061":2})", JsonError::duplicate_key},
      {"nested duplicate", R"({"x":{"k":1,"k":1}})", JsonError::duplicate_key},
      {"duplicate among many keys", [] {
         // Forty different keys exceed the 16 that object() compares linearly, so the repeat is
         // found in its hash set. "k3" is among the first 16 and thus also checks that those were
         // carried over.
         std::string text = "{";
         for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":0,";
         return text + "\"k3\":1}";
       }(), JsonError::duplicate_key},
      {"trailing character", "{}x", JsonError::syntax},
      {"second document", "{} {}", JsonError::syntax},
      {"stray closer", R"({"a":1}})", JsonError::syntax},
      {"stray closer after an array", "[[1]]]", JsonError::syntax},
      {"comma after the root", "{} ,", JsonError::syntax},
      {"NUL after the root", std::string("{}\0", 3), JsonError::syntax},
      {"trailing after scalar", "1 2", JsonError::syntax},
      {"empty", "", JsonError::syntax},
      {"whitespace only", "  \n", JsonError::syntax},
      {"invalid UTF-8", "{\"a\":\"\xC3\x28\"}", JsonError::syntax},
      {"raw control character", "{\"a\":\"x\x01y\"}", JsonError::syntax},
      {"bad literal in ignored member", R"({"a":tru})", JsonError::syntax},
      {"leading zero", R"({"a":01})", JsonError::syntax},
      {"missing comma", R"({"a":1 "b":2})", JsonError::syntax},
      {"unterminated", R"({"a":[1,2})", JsonError::syntax},
      {"bad escape", R"({"a":"\q"})", JsonError::syntax},
  };
  for (const ReadCase& test : cases) {
    SCOPED_TRACE(test.name);
    auto result = parse_json(test.text);
    if (!test.error) {
      EXPECT_TRUE(result.has_value());
    } else {
      // error() may only be called when no value is held, so the test has to stop here otherwise.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *test.error);
    }
  }
}

TEST(JsonReader, KeepsValuesAndMemberOrder) {
  auto value = parse_json(R"({"z":"\u00e9\n","a":[18446744073709551615,-1,0.5],"m":null})");
  ASSERT_TRUE(value);
  const JsonObject& object = *value->as_object();
  ASSERT_EQ(object.size(), 3u);
  EXPECT_EQ(object[0].first, "z");
  EXPECT_EQ(*object[0].second.as_string(), "\xC3\xA9\n");
  const JsonArray& numbers = *object[1].second.as_array();
  EXPECT_EQ(numbers[0].as_unsigned(), UINT64_MAX);
  EXPECT_EQ(numbers[1], JsonValue(int64_t{-1}));
  EXPECT_FALSE(numbers[1].as_unsigned());
  EXPECT_EQ(numbers[2], JsonValue(JsonNumber{"0.5"}));
  EXPECT_TRUE(object[2].second.is_null());
}

TEST(JsonReader, NumbersAreWrittenBackExactlyAsTheyWereRead) {
  // Holds spellings that a conversion to double or int64 would change or lose: 1.0, 1E2, -0, 1e999
  // beyond the range of double, and integers past 64 bits.
  const std::string numbers[] = {"1000000000.000000001", "12345678901234567890.5", "1.0", "-0", "0",
                                 "1E2",  "2.5e-300", "1e999", "-9223372036854775808", "18446744073709551615",
                                 "18446744073709551616", "123456789012345678901234567890", "-123456789012345678901"};
  for (const std::string& number : numbers) {
    SCOPED_TRACE(number);
    // Puts the number before a comma and before a bracket, since the reader cuts the token out of
    // the raw text and must end it correctly at either.
    const std::string text = R"({"n":)" + number + R"(,"in":[)" + number + "," + number + R"(],"after":true})";
    auto value = parse_json(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(to_json(*value), text);
  }
  for (const char* broken : {"01", "1.", ".5", "-", "1e", "+1", "0x10", "1.e5", "--1"}) {
    EXPECT_FALSE(parse_json(std::string(R"({"n":)") + broken + "}").has_value()) << broken;
  }
}

TEST(JsonWriter, EscapesExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"quote \" backslash \\", R"("quote \" backslash \\")"},
      {"slash / stays", R"("slash / stays")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f\x0b", R"("\u0001\u001f\u000b")"},
      {"\x7f del stays", "\"\x7f del stays\""},
      {"中文 é 😀", "\"中文 é 😀\""},
      {"\u2028", "\"\u2028\""},
  };
  for (const auto& [input, expected] : cases) {
    std::string out;
    append_json_string(out, input);
    EXPECT_EQ(out, expected);
  }
}

TEST(JsonWriter, WritesCompactAndSortsOnRequest) {
  JsonValue value(JsonObject{{"b", JsonArray{1, "x", nullptr}},
                             {"a", JsonObject{{"z", true}, {"y", 2.5}}},
                             {"B", uint64_t{18446744073709551615ull}}});
  EXPECT_EQ(to_json(value), R"({"b":[1,"x",null],"a":{"z":true,"y":2.5},"B":18446744073709551615})");
  // Sorting goes by byte value, so "B" comes before "a". It reaches nested objects, while arrays
  // keep their order.
  EXPECT_EQ(to_sorted_json(value), R"({"B":18446744073709551615,"a":{"y":2.5,"z":true},"b":[1,"x",null]})");
  // What the writer produces, the reader reads back and writes again unchanged.
  EXPECT_EQ(to_json(parse_json(to_json(value)).value()), to_json(value));
}

}  // namespace
}  // namespace bb
