/*
 * Tests unified_diff in two ways: against exact expected text, and by applying its output to the
 * old text and comparing the result with the new one. The first pins hunk headers, context and the
 * mark for a missing final LF. The second runs thousands of generated pairs through a small patch
 * reader, apply, which relies on lf_lines to cut both the old text and the diff. Because apply
 * also checks kept and removed lines against the old text, a wrong line number or context fails
 * even where the added lines are right.
 */
#include "report/diff.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;

TEST(UnifiedDiff, Format) {
  struct Case {
    const char* name;
    TextStr old_text, new_text, diff;
  };
  // Seven kept lines between changes split the hunk, since three trail one and three lead the
  // next; six still join. The last three cases differ in line count, so they take the aligning
  // path.
  const Case cases[] = {
      {"equal texts give nothing", "a\r\nb\r\n", "a\r\nb\r\n", ""},
      {"a changed line among kept ones", "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
       "1\n2\n3\n4\nX\n6\n7\n8\n9\n",
       "--- o\n+++ n\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+X\n 6\n 7\n 8\n"},
      {"changes far apart make two hunks", "a\n1\n2\n3\n4\n5\n6\n7\nb\n",
       "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
       "--- o\n+++ n\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
      {"changes six lines apart make one", "a\n1\n2\n3\n4\n5\n6\nb\n", "A\n1\n2\n3\n4\n5\n6\nB\n",
       "--- o\n+++ n\n@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
      {"a run of changed lines: old lines first", "a\nb\nc\n", "A\nB\nc\n",
       "--- o\n+++ n\n@@ -1,3 +1,3 @@\n-a\n-b\n+A\n+B\n c\n"},
      {"the result gains a final line end", "x", "x\r\n",
       "--- o\n+++ n\n@@ -1,1 +1,1 @@\n-x\n\\ No newline at end of file\n+x\r\n"},
      {"a CR is content", "a\rb\r\n", "REM a\rb\r\n",
       "--- o\n+++ n\n@@ -1,1 +1,1 @@\n-a\rb\r\n+REM a\rb\r\n"},
      {"from an empty text", "", "a\n", "--- o\n+++ n\n@@ -0,0 +1,1 @@\n+a\n"},
      {"a line more", "a\nc\n", "a\nb\nc\n", "--- o\n+++ n\n@@ -1,2 +1,3 @@\n a\n+b\n c\n"},
      {"a line fewer", "a\nb\nc\n", "a\nc\n", "--- o\n+++ n\n@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unified_diff(c.old_text, c.new_text, "o", "n"), c.diff) << c.name;
  }
}

// Lines ended by LF, the last perhaps without.
std::vector<TextStr> lf_lines(const TextStr& text) {
  std::vector<TextStr> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == TextStr::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Applies a unified diff as patch reads one; false when a hunk does not fit the old text.
bool apply(const TextStr& old_text, const TextStr& diff, TextStr& result) {
  const std::vector<TextStr> old_lines = lf_lines(old_text);
  const std::vector<TextStr> lines = lf_lines(diff);
  result.clear();
  std::size_t next_old = 0;  // the old lines before it are in result
  // Skips the two label lines. An empty diff never enters the loop, and the old text is copied
  // whole below.
  for (std::size_t i = 2; i < lines.size();) {
    if (lines[i].compare(0, 4, "@@ -") != 0) {
      return false;
    }
    const std::size_t start = std::stoul(lines[i].substr(4));
    const std::size_t count = std::stoul(lines[i].substr(lines[i].find(',') + 1));
    // "-2,7" copies one line before the hunk; a count of 0 names the line before the insertion, so
    // "-0,0" copies none.
    for (const std::size_t first = count > 0 ? start - 1 : start; next_old < first; ++next_old) {
      result += old_lines[next_old];
    }
    for (++i; i < lines.size() && lines[i].compare(0, 2, "@@") != 0; ++i) {
      const char tag = lines[i][0];
      TextStr content = lines[i].substr(1);
      // The LF before this marker belongs to the diff, not the content, so it is dropped: "-x"
      // becomes "x" without LF.
      if (i + 1 < lines.size() && lines[i + 1] == "\\ No newline at end of file\n") {
        content.pop_back();
        ++i;
      }
      // Kept and removed lines consume old lines; kept and added ones, below, make up the result.
      if (tag != '+') {
        if (next_old >= old_lines.size() || old_lines[next_old] != content) {
          return false;
        }
        ++next_old;
      }
      if (tag != '-') {
        result += content;
      }
    }
  }
  for (; next_old < old_lines.size(); ++next_old) {
    result += old_lines[next_old];
  }
  return true;
}

// Random texts of short lines over bytes that matter (LF, CR, high bytes), changed line by
// line or with lines added and removed: applying the diff gives the new text back.
TEST(UnifiedDiff, AppliesBackToTheNewText) {
  std::mt19937 random(31);
  // The s suffix keeps the NUL as a one-byte string; a plain literal would end there and be empty.
  const std::string pieces[] = {"a", "B", "\r", "\n", "\r\n", " ", "\xE9", "\0"s, "--", "+"};
  auto text = [&] {
    TextStr s;
    for (std::size_t n = random() % 40; n > 0; --n) {
      s += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    }
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const TextStr old_text = text();
    // Every third round pairs unrelated texts; the others apply up to three insertions, and none
    // leaves equal texts.
    TextStr new_text = round % 3 == 0 ? text() : old_text;
    for (std::size_t edits = random() % 4; edits > 0 && !new_text.empty(); --edits) {
      new_text.insert(random() % new_text.size(), pieces[random() % 10]);
    }
    const TextStr diff = unified_diff(old_text, new_text, "o", "n");
    TextStr result;
    ASSERT_TRUE(apply(old_text, diff, result)) << ::testing::PrintToString(diff);
    ASSERT_EQ(result, new_text) << ::testing::PrintToString(old_text) << " -> "
                                << ::testing::PrintToString(new_text) << " by "
                                << ::testing::PrintToString(diff);
  }
}

}  // namespace
