/*
 * Checks the 1-based text primitives against tables of cases, then the line frame run_line_pass
 * with small rewrites. The tables lean on the edges: positions before, at and past the ends, empty
 * texts, and delimiters that touch or overlap. The frame tests compare whole outputs, so a lost
 * line or a wrong line end shows as well as a wrong rewrite.
 */
#include "rules/plain_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;

TEST(FindText, Cases) {
  struct Case {
    TextStr haystack, needle;
    TextPos start, expected;
  };
  // The s suffix keeps the full length of a literal; without it the string would end at its first
  // NUL.
  const Case cases[] = {
      {"", "", 1, 0},           // empty needle, empty haystack
      {"abc", "", 1, 0},        // an empty needle never matches
      {"ABAB", "AB", 1, 1},     //
      {"ABAB", "AB", 2, 3},     // the first match at or after start
      {"ABAB", "AB", 3, 3},     //
      {"ABAB", "AB", 4, 0},     // the rest is shorter than the needle
      {"ABAB", "AB", 5, 0},     // start past the end
      {"ABAB", "AB", 0, 0},     // start before the first position
      {"ABAB", "AB", -7, 0},    //
      {"AB", "ABC", 1, 0},      // needle longer than the haystack
      {"abAB", "AB", 1, 3},     // case-sensitive
      {"x\0y"s, "\0y"s, 1, 2},  // NUL is an ordinary byte
      {"\xE9t\xE9", "\xE9", 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_text(c.haystack, c.needle, c.start), c.expected)
        << "'" << c.needle << "' in '" << c.haystack << "' from " << c.start;
  }
}

TEST(LeftMidText, Cases) {
  EXPECT_EQ(left_text("hello", 2), "he");
  EXPECT_EQ(left_text("hello", 9), "hello");
  EXPECT_EQ(left_text("hello", 0), "");
  EXPECT_EQ(left_text("hello", -3), "");
  EXPECT_EQ(mid_text("hello", 1), "hello");
  // Position 5 is the last byte of "hello"; 6, one past it, already gives nothing.
  EXPECT_EQ(mid_text("hello", 5), "o");
  EXPECT_EQ(mid_text("hello", 6), "");
  EXPECT_EQ(mid_text("hello", 0), "");
  EXPECT_EQ(mid_text("a\0b"s, 2), "\0b"s);
}

TEST(DeleteText, Cases) {
  struct Case {
    TextStr s;
    TextPos p, n;
    TextStr expected;
  };
  // In the first case left_text keeps 1 byte and mid_text resumes at 2 + 3 = 5, which leaves "a"
  // and "ef".
  const Case cases[] = {
      {"abcdef", 2, 3, "aef"},    {"abcdef", 1, 6, ""},       {"abcdef", 4, 99, "abc"},
      {"abcdef", 7, 2, "abcdef"}, {"abcdef", 3, 0, "abcdef"}, {"", 1, 1, ""},
      {"abcdef", 6, 1, "abcde"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delete_text(c.s, c.p, c.n), c.expected) << c.s << " " << c.p << " " << c.n;
  }
}

TEST(FieldText, Cases) {
  struct Case {
    TextStr s, delim;
    TextPos n;
    TextStr expected;
  };
  // Delimiters are taken from the left without overlapping. In "A@@@B" the one at 2 is taken and
  // field 2 starts at 4, so the third "@" belongs to it; "A@@@@B" has delimiters at 2 and 4 with
  // an empty field between them.
  const Case cases[] = {
      {"A@@B@@C", "@@", 2, "B"},
      {"A@@B@@C", "@@", 3, "C"},
      {"A@@B@@C", "@@", 4, ""},
      {"A", "@@", 1, "A"},
      {"A", "@@", 2, ""},
      {"@@B", "@@", 1, ""},
      {"@@B", "@@", 2, "B"},
      {"A@@", "@@", 2, ""},
      {"A@@B", "@@", 3, ""},
      {"A@@@B", "@@", 2, "@B"},
      {"A@@@@B", "@@", 2, ""},
      {"", "@@", 1, ""},
      {"x\r\ny\r\n", "\r\n", 2, "y"},
      {"x\r\ny\r\n", "\r\n", 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_text(c.s, c.delim, c.n), c.expected) << c.s << " field " << c.n;
  }
}

TEST(RunLinePass, FrameOfEveryPass) {
  struct Case {
    TextStr contents, expected;
  };
  const Case cases[] = {
      {"x", "<x>\r\n"},  // the last line gains CR LF
      {"", ""},          // empty stays empty
      {"'x", "'x\r\n"},  // comments are not rewritten
      {"a\r\n\r\n'b\r\nc\r\n", "<a>\r\n\r\n'b\r\n<c>\r\n"},
      {"a\nb", "<a\nb>\r\n"},  // LF alone does not end a line
      {" ", "< >\r\n"},
  };
  for (const Case& c : cases) {
    // The angle brackets show which lines reached the rewrite: in the mixed case the empty line
    // and the comment come out without them, and the final CR LF brings no further line.
    const TextStr result = run_line_pass(c.contents, [](std::string_view line, TextStr& out) {
      out = "<" + TextStr(line) + ">";
      return true;
    });
    EXPECT_EQ(result, c.expected) << c.contents;
  }
}

// A rewrite that clears the line and returns true empties it but does not drop it, so the number
// of lines stays the same.
TEST(RunLinePass, EmptiedLineIsStillWritten) {
  const TextStr result = run_line_pass("a\r\nb", [](std::string_view, TextStr& out) {
    out.clear();
    return true;
  });
  EXPECT_EQ(result, "\r\n\r\n");
}

TEST(RunLinePass, UnchangedLinesAreCopied) {
  const TextStr result = run_line_pass("keep\r\nchange", [](std::string_view line, TextStr& out) {
    // Set even for the line that is refused, so the test also shows that the frame ignores out
    // when the rewrite returns false.
    out = "new";
    return line == "change";
  });
  EXPECT_EQ(result, "keep\r\nnew\r\n");
}

}  // namespace
