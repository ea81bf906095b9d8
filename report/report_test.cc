/*
 * Checks the report texts byte for byte: JSON strings, the hit counts with the table made from
 * them, and a whole JSON report of one file. Figures are built by hand, and the counter is fed
 * directly, without running a pass.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include "toolkit/test_support.h"

namespace {

using namespace std::string_literals;

TEST(JsonString, EachByteIsTheCodePointOfItsValue) {
  EXPECT_EQ(json_string("plain"), "\"plain\"");
  EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The "s" suffix keeps the NUL and the byte after it; a plain literal would end there.
  EXPECT_EQ(json_string("\r\n\t\0\x7F"s), "\"\\u000d\\u000a\\u0009\\u0000\\u007f\"");
  EXPECT_EQ(json_string("\x80\xE9\xFF"), "\"\xC2\x80\xC3\xA9\xC3\xBF\"");  // U+0080 U+00E9 U+00FF
}

// Passes 0 and 1 are steps[0] and steps[1], since first is 0. Entry "A" is never applied and keeps
// the 0 that the table marks.
TEST(HitCounter, CountsLinesNotOccurrences) {
  std::vector<StepFigures> steps = {{1, "STEP 1: REM LINE", "db1", {"A", "B"}, {0, 0}},
                                    {2, "STEP 2: DELETE", "db2", {"C"}, {0}}};
  HitCounter counter(steps, 0);
  // Each triple is pass, entry and line start. "C" comes twice at start 1 and once at 4, "B" at 1
  // and 2, so both end at 2, though the passes take turns.
  for (const auto& [pass, entry, line] : std::vector<std::array<std::size_t, 3>>{
           {0, 1, 1}, {1, 0, 1}, {1, 0, 1}, {0, 1, 2}, {1, 0, 4}}) {
    // HitCounter reads only the first three fields; the others are there to fill the struct.
    counter.applied({pass, entry, line, "x", "x", 0, "y", nullptr});
  }
  EXPECT_EQ(steps[0].hits, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(steps[1].hits, (std::vector<std::size_t>{2}));
  EXPECT_EQ(stats_text(steps), test_support::console("STEP 1: REM LINE: db1\r\n"
                                                     "       0  \"A\"  never found\r\n"
                                                     "       2  \"B\"\r\n"
                                                     "STEP 2: DELETE: db2\r\n"
                                                     "       2  \"C\"\r\n"));
}

TEST(ReportJson, Layout) {
  const FileFigures file{"p.bas",
                         "p-kz.bas",
                         FileStatus::saved,
                         3,
                         {{1, "STEP 1: REM LINE", "database/remline.rq", {"X"}, {2}}},
                         {{4, WarningKind::unconverted, 4, "++", "left \"as\" written", 7, 2}}};
  EXPECT_EQ(report_json("kelpin", {file}),
            "{\"program\": \"kelpin\", \"files\": [\n"
            "  {\"source\": \"p.bas\", \"output\": \"p-kz.bas\", \"status\": \"saved\", "
            "\"lines\": 3, \"steps\": [\n"
            "    {\"step\": 1, \"title\": \"STEP 1: REM LINE\", \"database\": "
            "\"database/remline.rq\", \"entries\": [\n"
            "      {\"line\": 1, \"entry\": \"X\", \"hits\": 2}]}], \"warnings\": [\n"
            "    {\"line\": 4, \"kind\": \"unconverted\", \"step\": 4, \"entry\": \"++\", "
            "\"message\": \"left \\\"as\\\" written\", \"column\": 7, \"entry_line\": 2}]}\n"
            "]}\n");
  EXPECT_EQ(warnings_summary(file.warnings),
            test_support::console("review warnings: 1 unconverted\r\n"));
  EXPECT_EQ(warnings_summary({}), test_support::console(""));
}

}  // namespace
