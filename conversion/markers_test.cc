/*
 * Runs kept_lines over a table of short texts and compares the whole list of line numbers, so a
 * missing, extra or misplaced number fails a case.
 */
#include "conversion/markers.h"

#include <gtest/gtest.h>

namespace {

struct MarkerCase {
  // Printed when the case fails, to tell which row it was.
  const char* name;
  const char* text;  // CR LF lines
  std::vector<std::size_t> kept;
};

TEST(Markers, DecideTheKeptLines) {
  const MarkerCase cases[] = {
      {"none", "x++\r\n' a comment\r\n", {}},
      {"keep after code", "x++\r\ny++ ' kelpin: keep\r\nz++\r\n", {2}},
      {"keep in a REM statement", "REM kelpin: keep\r\nx++ : REM kelpin: keep\r\n", {1, 2}},
      {"keep after THEN, a REM", "IF a THEN REM kelpin: keep\r\n", {1}},
      {"any case, no blank", "x++ ' KELPIN:Keep\r\n", {1}},
      {"blanks after the colon", "x++ ' kelpin: \t keep\r\n", {1}},
      {"in a string literal", "PRINT \"kelpin: keep\" : x++\r\n", {}},
      {"in code", "kelpin: keep\r\nx = kelpin: keep\r\n", {}},
      {"REM in mid-statement is code", "f(x) REM kelpin: keep\r\n", {}},
      {"after a literal that holds one", "PRINT \"kelpin: off\" ' kelpin: keep\r\n", {1}},
      {"part of a longer name", "x++ ' mykelpin: keep\r\n", {}},
      {"part of a longer word", "x++ ' kelpin: keeps\r\nx++ ' kelpin: once\r\n", {}},
      {"off to on", "a\r\n' kelpin: off\r\nb\r\nc\r\n' kelpin: on\r\nd\r\n", {2, 3, 4, 5}},
      {"off without on", "a\r\nb ' kelpin: off\r\nc\r\nd", {2, 3, 4}},
      {"off without on, last line ended", "' kelpin: off\r\nc\r\n", {1, 2}},
      {"two regions and a keep between",
       "' kelpin: off\r\n' kelpin: on\r\nx ' kelpin: keep\r\ny\r\n' KELPIN: OFF\r\nz\r\n"
       "' kelpin: on\r\n",
       {1, 2, 3, 5, 6, 7}},
      {"a keep inside a region",
       "' kelpin: off\r\nx ' kelpin: keep\r\n' kelpin: on\r\n",
       {1, 2, 3}},
      {"an on alone is kept", "x\r\ny ' kelpin: on\r\n", {2}},
      {"a second off inside a region",
       "' kelpin: off\r\n' kelpin: off\r\nx\r\n' kelpin: on\r\ny\r\n",
       {1, 2, 3, 4}},
      {"off and on on one line", "x ' kelpin: off kelpin: on\r\ny\r\n", {1}},
      {"lone CR and LF are inside a line", "x\ry\nz ' kelpin: keep\r\nw\r\n", {1}},
  };
  for (const MarkerCase& c : cases) {
    EXPECT_EQ(kept_lines(c.text), c.kept) << c.name;
  }
}

}  // namespace
