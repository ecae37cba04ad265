/*
 * Checks the form of a log line and when lines reach the disk. The first two tests call
 * diagnostic_line without a file; the last follows the path from the environment variable through
 * open_if_enabled and write to the file's bytes.
 */
#include "core/state/diagnostics_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/state/json_reader.h"
#include "tests/support/temp_dir.h"

namespace bb {
namespace {

TEST(DiagnosticsLog, RecordsAreSortedCompactLines) {
  // Members are out of order at both levels to show that sorting reaches nested objects. The line
  // feed inside the string must come out escaped, or the record would span two lines.
  JsonValue record(JsonObject{{"type", "check_complete"},
                              {"rewritten", false},
                              {"new", 0},
                              {"id", "m1"},
                              {"baseline", true},
                              {"extra", JsonObject{{"z", 1}, {"a", "é/\n"}}}});
  EXPECT_EQ(diagnostic_line(record),
            "{\"baseline\":true,\"extra\":{\"a\":\"é/\\n\",\"z\":1},\"id\":\"m1\",\"new\":0,"
            "\"rewritten\":false,\"type\":\"check_complete\"}\n");
}

TEST(DiagnosticsLog, PassedOnRecordsKeepTheirNumbersAndEveryLineIsAnObject) {
  // A double could not hold these digits, and "1.0" could shrink to "1"; the numbers have to come
  // through as written.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":1000000000.000000001,"a":12345678901234567890.5,"c":1.0,"d":123456789012345678901234567890})",
       R"({"a":12345678901234567890.5,"b":1000000000.000000001,"c":1.0,"d":123456789012345678901234567890})"},
      {"[]", R"({"payload":[],"type":"diagnostic"})"},
      {"1", R"({"payload":1,"type":"diagnostic"})"},
      {R"("text")", R"({"payload":"text","type":"diagnostic"})"},
  };
  for (const auto& [message, line] : cases) {
    auto parsed = parse_json(message);
    ASSERT_TRUE(parsed.has_value()) << message;
    EXPECT_EQ(diagnostic_line(*parsed), line + "\n");
  }
}

TEST(DiagnosticsLog, OnlyWritesWhenTheSwitchIsPresentEvenIfEmpty) {
  testing::TempDir dir;
  unsetenv("BBL_DIAGNOSTICS");
  EXPECT_FALSE(DiagnosticsLog::open_if_enabled(dir.path()).enabled());

  setenv("BBL_DIAGNOSTICS", "", 1);
  EXPECT_FALSE(DiagnosticsLog::open_if_enabled(std::nullopt).enabled());
  // Opening creates the file but not its directory, so logging stays off.
  EXPECT_FALSE(DiagnosticsLog::open_if_enabled(dir / "missing").enabled());
  {
    DiagnosticsLog log = DiagnosticsLog::open_if_enabled(dir.path());
    ASSERT_TRUE(log.enabled());
    log.write(JsonObject{{"type", "system_ready"}});
    log.write(JsonObject{{"type", "wake_catchup"}});
  }
  // The first log is closed by now; reopening must append after its two lines, not truncate them.
  DiagnosticsLog again = DiagnosticsLog::open_if_enabled(dir.path());
  again.write(JsonObject{{"b", 1}, {"a", 2}});
  unsetenv("BBL_DIAGNOSTICS");
  EXPECT_EQ(testing::read_file(dir / "diagnostics.ndjson"),
            "{\"type\":\"system_ready\"}\n{\"type\":\"wake_catchup\"}\n{\"a\":2,\"b\":1}\n");
}

}  // namespace
}  // namespace bb
