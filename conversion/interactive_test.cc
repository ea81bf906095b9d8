/*
 * Checks the text that decided_text puts together from source, result and decisions, and the
 * wording of counts_text. No console is involved: the decisions are given as ready-made lists.
 */
#include "conversion/interactive.h"

#include <gtest/gtest.h>

namespace {

TEST(DecidedText, EachChangedLineAsDecidedTheRestAsTheSource) {
  // Line 2 was split in two by a step, lines 4 and 5 changed.
  const std::string source = "a\r\nb\r\nc\r\nd\r\ne";
  // The source's last line has no line end, but each expected text ends with one, since every line
  // is written with it.
  const std::string result = "a\r\nB1\r\nB2\r\nc\r\nD\r\nE\r\n";
  const std::vector<SplitLine> splits = {{2, 2}};
  const struct {
    std::vector<Decided> decided;
    std::string text;
  } cases[] = {
      {{{2, Decision::take, ""}, {4, Decision::take, ""}, {5, Decision::take, ""}}, result},
      {{{2, Decision::keep, ""}, {4, Decision::keep, ""}, {5, Decision::keep, ""}},
       "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {{}, "a\r\nb\r\nc\r\nd\r\ne\r\n"},  // undecided lines keep their source
      {{{2, Decision::take, ""}, {4, Decision::edit, "dd"}}, "a\r\nB1\r\nB2\r\nc\r\ndd\r\ne\r\n"},
      {{{4, Decision::take, ""}}, "a\r\nb\r\nc\r\nD\r\ne\r\n"},
      {{{5, Decision::edit, ""}}, "a\r\nb\r\nc\r\nd\r\n\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decided_text(source, result, LineEnds::crlf, splits, c.decided), c.text);
  }
}

// The first source line ends with CR LF, yet comes out with the mode's LF.
TEST(DecidedText, LfLinesAreWrittenWithLf) {
  EXPECT_EQ(decided_text("a\r\nb\nc\n", "a\nB\nC\n", LineEnds::lf, {},
                         {{2, Decision::take, ""}, {3, Decision::keep, ""}}),
            "a\nB\nc\n");
}

TEST(CountsText, NamesEachCount) {
  EXPECT_EQ(counts_text({3, 1, 2}), "changes: 3 taken, 1 kept, 2 edited");
}

}  // namespace
