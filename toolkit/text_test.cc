#include "text.h"

#include <gtest/gtest.h>

#include <random>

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
  std::vector<TextStr> lines;
  for (LineReader reader(contents); !reader.at_end();) {
    lines.emplace_back(reader.next());
  }
  EXPECT_EQ(split_lines(contents), lines);
  return lines;
}

TEST(LineReader, SplitsOnlyAtCrLf) {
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

TEST(LineAt, GivesTheLineAndWhereTheNextStarts) {
  struct Case {
    TextStr text;
    std::size_t start;
    TextStr line;
    std::size_t next;
  };
  const Case cases[] = {
      {"ab\r\ncd", 0, "ab", 4}, {"ab\r\ncd", 4, "cd", 6},
      {"ab\r\ncd", 1, "b", 4},  // from mid-line
      {"a\r\n", 0, "a", 3},     {"a\rb\r", 0, "a\rb\r", 4},
      {"\r\n\r\n", 2, "", 4},
  };
  for (const Case& c : cases) {
    const Line line = line_at(c.text, c.start);
    EXPECT_EQ(line.text, c.line) << ::testing::PrintToString(c.text) << " at " << c.start;
    EXPECT_EQ(line.next, c.next) << ::testing::PrintToString(c.text) << " at " << c.start;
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
    const TextStr result = run_line_pass(c.contents, [](std::string_view line, TextStr& out) {
      out = "<" + TextStr(line) + ">";
      return true;
    });
    EXPECT_EQ(result, c.expected) << c.contents;
  }
}

TEST(RunLinePass, EmptiedLineIsStillWritten) {
  const TextStr result = run_line_pass("a\r\nb", [](std::string_view, TextStr& out) {
    out.clear();
    return true;
  });
  EXPECT_EQ(result, "\r\n\r\n");
}

TEST(RunLinePass, UnchangedLinesAreCopied) {
  const TextStr result = run_line_pass("keep\r\nchange", [](std::string_view line, TextStr& out) {
    out = "new";
    return line == "change";
  });
  EXPECT_EQ(result, "keep\r\nnew\r\n");
}

TEST(SplitLines, EntriesInFileOrder) {
  EXPECT_EQ(split_lines("A\r\n\r\nB C \r\n"), (std::vector<TextStr>{"A", "", "B C "}));
}

}  // namespace

namespace {

TEST(LineCounter, NumbersLinesFromOne) {
  const TextStr text = "a\r\nb\rc\nd\r\n\r\ne";
  LineCounter counter(text);
  const std::pair<std::size_t, std::size_t> asked[] = {
      {0, 1}, {1, 1},  {2, 1},            // the CR LF belongs to the line it ends
      {3, 2}, {7, 2},                     // a lone CR or LF ends no line
      {9, 2}, {10, 3}, {12, 4}, {13, 4},  // the text's size: still the last line
  };
  for (const auto& [offset, line] : asked) {
    EXPECT_EQ(counter.line_of(offset), line) << "offset " << offset;
  }
  EXPECT_EQ(LineCounter(text).line_of(12), 4u) << "asked at once";
}

}  // namespace

namespace {

// Against a plain count, over random texts of CR, LF and other bytes, asked at random
// ascending offsets; the longer texts cross the blocks that the count goes by.
TEST(LineCounter, AgreesWithAPlainCount) {
  std::mt19937 random(17);
  const char bytes[] = {'\r', '\n', 'a', ' '};
  for (int round = 0; round < 2000; ++round) {
    TextStr text;
    for (std::size_t n = random() % (round < 1800 ? 80 : 1200); n > 0; --n) {
      text += bytes[random() % 4];
    }
    LineCounter counter(text);
    std::size_t offset = 0;
    while (offset <= text.size()) {
      std::size_t plain = 1;
      for (std::size_t i = 1; i < offset; ++i) {
        plain += text[i] == '\n' && text[i - 1] == '\r' ? 1 : 0;
      }
      ASSERT_EQ(counter.line_of(offset), plain)
          << ::testing::PrintToString(text) << " at " << offset;
      offset += 1 + random() % (round < 1800 ? 20 : 600);
    }
  }
}

}  // namespace
