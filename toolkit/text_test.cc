#include "toolkit/text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;

TEST(UpperAscii, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(upper_ascii("d\xC3\xA9j\xC3\xA0 vu"), "D\xC3\xA9J\xC3\xA0 VU");
  EXPECT_EQ(upper_ascii("az AZ `{@[ 09\x7F\xFF\0q"s), "AZ AZ `{@[ 09\x7F\xFF\0Q"s);
  EXPECT_EQ(upper_ascii(""), "");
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

// Texts of CR, LF and another byte, across the blocks that the reader marks at once: its lines
// are those that line_at gives one after another.
TEST(LineReader, ReadsAsLineAtDoesAcrossBlocks) {
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    TextStr text(random() % 300, 'x');
    for (char& c : text) {
      const unsigned pick = random() % 8;
      c = pick == 0 ? '\r' : pick == 1 ? '\n' : pick == 2 && round % 2 == 0 ? '\0' : 'x';
    }
    if (round % 3 == 0 && text.size() >= 2) {
      text.replace(text.size() - 2, 2, "\r\n");
    }
    std::vector<std::string_view> expected;
    for (std::size_t at = 0; at < text.size();) {
      const Line line = line_at(text, at);
      expected.push_back(line.text);
      at = line.next;
    }
    std::vector<std::string_view> read;
    for (LineReader reader(text); !reader.at_end();) {
      read.push_back(reader.next());
    }
    ASSERT_EQ(read.size(), expected.size()) << round;
    for (std::size_t k = 0; k < read.size(); ++k) {
      // The same bytes of the text: the same place and size.
      EXPECT_EQ(read[k].data(), expected[k].data()) << round << " line " << k;
      EXPECT_EQ(read[k].size(), expected[k].size()) << round << " line " << k;
    }
  }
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
