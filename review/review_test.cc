#include "review/review.h"

#include <gtest/gtest.h>

#include "toolkit/test_support.h"

namespace {

TEST(Review, QuotedTextIsEscapedAndCut) {
  EXPECT_EQ(in_quotes("SENDER AS"), "\"SENDER AS\"");
  EXPECT_EQ(in_quotes("\"a\\b\""), "\"\\\"a\\\\b\\\"\"");
  EXPECT_EQ(in_quotes(std::string("a\r\x1b\x7f", 4)), "\"a\\x0D\\x1B\\x7F\"");
  EXPECT_EQ(in_quotes(std::string(61, 'x')), "\"" + std::string(60, 'x') + "...\"");
  EXPECT_EQ(in_quotes(std::string(60, 'x')), "\"" + std::string(60, 'x') + "\"");
}

TEST(Review, EachWarningThenTheCount) {
  const ReviewWarning a{3, WarningKind::in_string, 2, "BYVAL ", "step 2 (DELETE): a"};
  const ReviewWarning b{7, WarningKind::unconverted, 4, "++", "step 4 (EDIT LINE): b"};
  EXPECT_EQ(review_text("src/p.bas", {}, "step 4"), test_support::console(""));
  EXPECT_EQ(review_text("src/p.bas", {a}, "steps 1-3"),
            test_support::console("src/p.bas:3: warning: in-string: step 2 (DELETE): a\r\n"
                                  "src/p.bas: 1 warning in steps 1-3\r\n"));
  EXPECT_EQ(review_text("p.bas", {a, b}, "step 4"),
            test_support::console("p.bas:3: warning: in-string: step 2 (DELETE): a\r\n"
                                  "p.bas:7: warning: unconverted: step 4 (EDIT LINE): b\r\n"
                                  "p.bas: 2 warnings in step 4\r\n"));
}

// Where an offset lies, with and without the marks (quote, apostrophe, ":") and the R that the
// quick reading of the text before it looks for.
TEST(Review, PlaceOfAnOffset) {
  struct Case {
    std::string_view line;
    std::size_t offset;
    Place place;
  };
  const Case cases[] = {
      {"x = 1 BYVAL", 6, Place::code},
      {"PRINT x BYVAL", 8, Place::code},           // an R, but no REM
      {"   rem x BYVAL", 9, Place::line_comment},  // lower case, after blanks
      {"10 REM x BYVAL", 9, Place::line_comment},  // after a line number
      {"REMARK x BYVAL", 9, Place::code},          // REM inside a longer name
      {"REM", 1, Place::line_comment},             // the offset inside the REM
      {"x: REM BYVAL", 7, Place::comment},         // after a ":"
      {"PRINT \"BYVAL\"", 7, Place::string},
      {"x = 1 ' BYVAL", 8, Place::comment},
      {"' BYVAL", 2, Place::line_comment},
      {"PRINT \"a\" BYVAL", 10, Place::code},  // after the literal's end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_at(c.line, c.offset), c.place) << c.line << " at " << c.offset;
  }
}

}  // namespace
