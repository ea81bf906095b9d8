#include "text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(FindText, Cases) {
  struct Case {
    TextStr haystack, needle;
    TextPos start, expected;
  };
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
  const Case cases[] = {
      {"abcdef", 2, 3, "aef"},    {"abcdef", 1, 6, ""},       {"abcdef", 4, 99, "abc"},
      {"abcdef", 7, 2, "abcdef"}, {"abcdef", 3, 0, "abcdef"}, {"", 1, 1, ""},
      {"abcdef", 6, 1, "abcde"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delete_text(c.s, c.p, c.n), c.expected) << c.s << " " << c.p << " " << c.n;
  }
}

TEST(UpperAscii, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(upper_ascii("d\xC3\xA9j\xC3\xA0 vu"), "D\xC3\xA9J\xC3\xA0 VU");
  EXPECT_EQ(upper_ascii("az AZ `{@[ 09\x7F\xFF\0q"s), "AZ AZ `{@[ 09\x7F\xFF\0Q"s);
  EXPECT_EQ(upper_ascii(""), "");
}

TEST(CompareText, Cases) {
  EXPECT_EQ(compare_text("", ""), 0);
  EXPECT_EQ(compare_text("a", "ab"), -1);
  EXPECT_EQ(compare_text("b", "ab"), 1);
  EXPECT_EQ(compare_text("ab", "ab"), 0);
  EXPECT_EQ(compare_text("\xFF", "a"), 1);  // bytes compare as unsigned values
  EXPECT_EQ(compare_text("", "a"), -1);
}

TEST(FieldText, Cases) {
  struct Case {
    TextStr s, delim;
    TextPos n;
    TextStr expected;
  };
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

TEST(IsRuleTarget, Cases) {
  EXPECT_FALSE(is_rule_target(""));
  EXPECT_FALSE(is_rule_target("' comment"));
  EXPECT_TRUE(is_rule_target("   "));
  EXPECT_TRUE(is_rule_target("  ' indented comment"));
  EXPECT_TRUE(is_rule_target("x"));
}

std::vector<TextStr> lines_of(const TextStr& contents) {
  LineBuffer buffer{contents, 0};
  std::vector<TextStr> lines;
  while (!at_end(buffer)) {
    lines.push_back(read_line(buffer));
  }
  EXPECT_EQ(buffer.cursor, buffer.size());
  return lines;
}

TEST(ReadLine, SplitsOnlyAtCrLf) {
  using Lines = std::vector<TextStr>;
  EXPECT_EQ(lines_of("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(lines_of("a\rb\nx"), (Lines{"a\rb\nx"}));
  EXPECT_EQ(lines_of("a\r\n"), (Lines{"a"}));  // no empty line after the last CR LF
  EXPECT_EQ(lines_of("\r\n"), (Lines{""}));
  EXPECT_EQ(lines_of(""), (Lines{}));
  EXPECT_EQ(lines_of("a\r\r\nb\n\r\n"), (Lines{"a\r", "b\n"}));
  EXPECT_EQ(lines_of("a\r"), (Lines{"a\r"}));  // a CR at the very end is content
  EXPECT_EQ(lines_of("\0\r\n\0"s), (Lines{"\0"s, "\0"s}));
}

TEST(ReadLine, AtEndGivesEmptyAndKeepsCursor) {
  LineBuffer buffer{"x", 0};
  EXPECT_EQ(read_line(buffer), "x");
  EXPECT_EQ(read_line(buffer), "");
  EXPECT_EQ(buffer.cursor, 1);
  rewind(buffer);
  EXPECT_EQ(read_line(buffer), "x");
}

TEST(ReplaceContents, LeavesCursorAtEnd) {
  LineBuffer buffer{"old", 0};
  replace_contents(buffer, "new\r\n");
  EXPECT_EQ(buffer.size(), 5);
  EXPECT_TRUE(at_end(buffer));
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
    LineBuffer buffer{c.contents, 0};
    run_line_pass(buffer, [](std::string_view line, TextStr& out) {
      out = "<" + TextStr(line) + ">";
      return true;
    });
    EXPECT_EQ(buffer.contents, c.expected) << c.contents;
    EXPECT_TRUE(at_end(buffer));
  }
}

TEST(RunLinePass, EmptiedLineIsStillWritten) {
  LineBuffer buffer{"a\r\nb", 0};
  run_line_pass(buffer, [](std::string_view, TextStr& out) {
    out.clear();
    return true;
  });
  EXPECT_EQ(buffer.contents, "\r\n\r\n");
}

TEST(RunLinePass, UnchangedLinesAreCopied) {
  LineBuffer buffer{"keep\r\nchange", 0};
  run_line_pass(buffer, [](std::string_view line, TextStr& out) {
    out = "new";
    return line == "change";
  });
  EXPECT_EQ(buffer.contents, "keep\r\nnew\r\n");
}

TEST(ReadAllLines, EntriesInFileOrder) {
  LineBuffer buffer{"A\r\n\r\nB C \r\n", 2};
  EXPECT_EQ(read_all_lines(buffer), (std::vector<TextStr>{"A", "", "B C "}));
}

}  // namespace
