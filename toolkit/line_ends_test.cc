/*
 * Checks how text is split into lines and converted between line-end forms in two modes. With
 * LineEnds::lf a line ends at LF, alone or after a CR; with LineEnds::crlf only the CR LF pair
 * ends one. Converting, counting and splitting are run on the same texts, since they must agree on
 * where each line ends.
 */
#include "toolkit/line_ends.h"

#include <gtest/gtest.h>

namespace {

TEST(LineEnds, LfModeReadsLfAndCrLf) {
  struct Case {
    TextStr text;
    TextStr as_crlf;  // lines_to_crlf in LF mode
    std::size_t lines;
  };
  const Case cases[] = {
      {"a\nb\n", "a\r\nb\r\n", 2},
      {"a\r\nb", "a\r\nb\r\n", 2},  // CR LF ends a line too; the last gains its end
      {"a\rb\n", "a\rb\r\n", 1},    // a lone CR is content
      {"a\r\r\n", "a\r\r\n", 1},    // the CR before CR LF stays in the line
      {"\n\n", "\r\n\r\n", 2},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_to_crlf(c.text, LineEnds::lf), c.as_crlf) << ::testing::PrintToString(c.text);
    EXPECT_EQ(count_lines(c.text, LineEnds::lf), c.lines) << ::testing::PrintToString(c.text);
    EXPECT_EQ(line_views(c.text, LineEnds::lf).size(), c.lines);
  }
  // CR LF mode hands the text back untouched: the lone LF is content, and the unended last line
  // gains no end.
  EXPECT_EQ(lines_to_crlf("a\nb", LineEnds::crlf), "a\nb");
  EXPECT_EQ(count_lines("a\nb\r\nc", LineEnds::crlf), 2u);
}

TEST(LineEnds, WrittenBackAsTheModeWrites) {
  EXPECT_EQ(crlf_to_mode("a\r\n\r\nb\rc\r\n", LineEnds::lf), "a\n\nb\rc\n");
  EXPECT_EQ(crlf_to_mode("a\r\nb\r\n", LineEnds::crlf), "a\r\nb\r\n");
}

TEST(LineEnds, OnlyLfLineEnds) {
  EXPECT_TRUE(only_lf_line_ends("a\nb\n"));
  EXPECT_FALSE(only_lf_line_ends("a\r\nb\n"));  // one CR LF: read as it is meant
  // Without any line end the answer is false, not vacuously true.
  EXPECT_FALSE(only_lf_line_ends("a b"));
  EXPECT_FALSE(only_lf_line_ends(""));
}

TEST(LineEndsOf, AsAskedElseAsTheFileTells) {
  struct Case {
    std::string text;
    LineEndsAsked asked;
    LineEnds expected;
  };
  // With nothing asked, mixed line ends or none give crlf; a mode asked for wins even over
  // contrary text.
  const Case cases[] = {
      {"a\nb\n", std::nullopt, LineEnds::lf},     {"a\r\nb\n", std::nullopt, LineEnds::crlf},
      {"a", std::nullopt, LineEnds::crlf},        {"", std::nullopt, LineEnds::crlf},
      {"a\nb\n", LineEnds::crlf, LineEnds::crlf}, {"a\r\nb", LineEnds::lf, LineEnds::lf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_ends_of(c.text, c.asked), c.expected) << c.text;
  }
}

TEST(LfLinesToCrLf, EveryLfEndsALineAndACrBeforeItStays) {
  // Here the CR is content, so "Z\r\n" becomes "Z\r\r\n", whereas lines_to_crlf in LF mode keeps
  // "a\r\n" as it is.
  EXPECT_EQ(lf_lines_to_crlf("Z\r\nx\n"), "Z\r\r\nx\r\n");
  EXPECT_EQ(lf_lines_to_crlf("a\n\nb"), "a\r\n\r\nb\r\n");
  EXPECT_EQ(lf_lines_to_crlf(""), "");
  // What LineEnds::lf writes reads back as the same lines.
  EXPECT_EQ(crlf_to_mode(lf_lines_to_crlf("Z\r\nx\n"), LineEnds::lf), "Z\r\nx\n");
}

}  // namespace

TEST(LineEnds, LineViewsByMode) {
  using Views = std::vector<std::string_view>;
  const struct {
    std::string_view text;
    LineEnds mode;
    // Views exclude the line end, and a final end opens no further line: "\r\n" is one empty line.
    Views lines;
  } cases[] = {
      {"", LineEnds::crlf, {}},
      {"a\r\nb", LineEnds::crlf, {"a", "b"}},
      {"a\r\n\r\nb\nc\r\n", LineEnds::crlf, {"a", "", "b\nc"}},
      {"a\rb\r\n", LineEnds::crlf, {"a\rb"}},
      {"a\nb\r\n\n", LineEnds::lf, {"a", "b", ""}},
      {"\r\n", LineEnds::lf, {""}},
      {"A\r\nB\nC", LineEnds::lf, {"A", "B", "C"}},
      {"A\r\nB\nC", LineEnds::crlf, {"A", "B\nC"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_views(c.text, c.mode), c.lines) << ::testing::PrintToString(c.text);
  }
}
