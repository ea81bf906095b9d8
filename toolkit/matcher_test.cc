#include "matcher.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;
using Fold = EntryMatcher::Fold;

// The plain answer: every entry in the range tried with find_text.
bool plain_first_match(const std::vector<TextStr>& entries, const TextStr& text, Fold fold,
                       std::ptrdiff_t after, std::ptrdiff_t end, EntryMatcher::Match& match) {
  const TextStr read = fold == Fold::upper ? upper_ascii(text) : text;
  for (std::ptrdiff_t id = after + 1; id < end; ++id) {
    const TextPos p = find_text(read, entries[static_cast<std::size_t>(id)], 1);
    if (p > 0) {
      match = {id, p};
      return true;
    }
  }
  return false;
}

TEST(EntryMatcher, Cases) {
  const std::vector<TextStr> entries = {"AB", "B", "", "ABC", "B", "bc", "\0\xFF"s};
  const EntryMatcher matcher(entries);
  struct Case {
    TextStr text;
    Fold fold;
    std::ptrdiff_t after, end;
    bool found;
    std::ptrdiff_t entry;
    TextPos position;
  };
  const Case cases[] = {
      {"xxabc", Fold::upper, -1, 7, true, 0, 3},
      {"xxabc", Fold::none, -1, 7, true, 5, 4},  // "bc" as written
      {"xxABC", Fold::none, 0, 7, true, 1, 4},
      {"xxABC", Fold::none, 1, 7, true, 3, 3},    // the range starts after entry 1
      {"xxABC", Fold::none, 3, 7, false, 0, 0},   // entry 4 "B" equals entry 1, but... it occurs
      {"BAB", Fold::none, 0, 2, true, 1, 1},      // the first occurrence of the entry
      {"xxABC", Fold::none, -1, 0, false, 0, 0},  // an empty range
      {"", Fold::upper, -1, 7, false, 0, 0},
      {"a\0\xFF"s, Fold::upper, 3, 7, true, 6, 2},
      {"xbc", Fold::upper, 4, 7, false, 0, 0},  // "bc" cannot occur in an upper-cased text
  };
  for (const Case& c : cases) {
    EntryMatcher::Match match{-1, -1};
    EntryMatcher::Match plain{-1, -1};
    const bool found = matcher.first_match(c.text, c.fold, c.after, c.end, match);
    EXPECT_EQ(found, plain_first_match(entries, c.text, c.fold, c.after, c.end, plain));
    if (found) {
      EXPECT_EQ(match.entry, plain.entry) << c.text;
      EXPECT_EQ(match.position, plain.position) << c.text;
    }
  }
}

TEST(EntryMatcher, NoEntries) {
  const EntryMatcher none({});
  const EntryMatcher empties({"", ""});
  EntryMatcher::Match match;
  EXPECT_EQ(none.first_end("anything", Fold::upper), std::string_view::npos);
  EXPECT_EQ(empties.first_end("anything", Fold::none), std::string_view::npos);
  EXPECT_FALSE(empties.first_match("anything", Fold::none, -1, 2, match));
}

// Random entries and texts over a small alphabet, so that entries overlap, nest and repeat;
// with the full table and with only the root's row dense (every other state steps through
// its failure links).
TEST(EntryMatcher, AgreesWithThePlainSearch) {
  std::mt19937 random(20261222);
  const std::string alphabet = "ABab \r\n\0\xFF"s;
  auto pick = [&](std::size_t length) {
    TextStr s;
    for (std::size_t i = 0; i < length; ++i) {
      s += alphabet[random() % alphabet.size()];
    }
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<TextStr> entries(random() % 12);
    for (TextStr& entry : entries) {
      entry = pick(random() % 5);
    }
    const auto count = static_cast<std::ptrdiff_t>(entries.size());
    const EntryMatcher full(entries);
    const EntryMatcher sparse(entries, 0);
    for (int t = 0; t < 8; ++t) {
      const TextStr text = pick(random() % 30);
      const Fold fold = random() % 2 ? Fold::upper : Fold::none;
      const std::ptrdiff_t after = static_cast<std::ptrdiff_t>(random() % (count + 1)) - 1;
      const std::ptrdiff_t end =
          after + 1 + static_cast<std::ptrdiff_t>(random() % (count - after));
      EntryMatcher::Match plain{-1, -1};
      const bool expected = plain_first_match(entries, text, fold, after, end, plain);
      EntryMatcher::Match any;
      const bool occurs = plain_first_match(entries, text, fold, -1, count, any);
      for (const EntryMatcher* matcher : {&full, &sparse}) {
        EntryMatcher::Match match{-1, -1};
        ASSERT_EQ(matcher->first_match(text, fold, after, end, match), expected);
        if (expected) {
          ASSERT_EQ(match.entry, plain.entry)
              << ::testing::PrintToString(entries) << " in " << ::testing::PrintToString(text)
              << " after " << after << " end " << end << " fold " << (fold == Fold::upper);
          ASSERT_EQ(match.position, plain.position);
        }
        // The earliest end of any occurrence: each entry's earliest is at its first one.
        std::size_t earliest = std::string_view::npos;
        const TextStr read = fold == Fold::upper ? upper_ascii(text) : text;
        for (const TextStr& entry : entries) {
          const TextPos p = find_text(read, entry, 1);
          if (p > 0) {
            earliest = std::min(earliest, static_cast<std::size_t>(p - 1) + entry.size() - 1);
          }
        }
        ASSERT_EQ(matcher->first_end(text, fold), earliest);
        ASSERT_EQ(earliest != std::string_view::npos, occurs);
        // Consecutive ranges, each starting at a random point of its own, in one scan.
        std::vector<EntryMatcher::Range> ranges;
        for (std::ptrdiff_t begin = 0; begin < count;) {
          const std::ptrdiff_t end = begin + 1 + static_cast<std::ptrdiff_t>(random() % 4);
          const std::ptrdiff_t after =
              begin - 1 +
              static_cast<std::ptrdiff_t>(random() % (std::min(end, count) - begin + 1));
          ranges.push_back({after, std::min(end, count), false, {}});
          begin = end;
        }
        matcher->first_matches(text, fold, ranges.data(), ranges.size());
        for (const EntryMatcher::Range& range : ranges) {
          EntryMatcher::Match one{-1, -1};
          ASSERT_EQ(range.found,
                    plain_first_match(entries, text, fold, range.after, range.end, one));
          if (range.found) {
            ASSERT_EQ(range.match.entry, one.entry);
            ASSERT_EQ(range.match.position, one.position);
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// run_matching_lines against run_line_pass, with a rewrite that changes exactly the lines
// that hold an entry: entries and texts with lone CR and LF bytes, which a scan of the whole
// text sees across line ends.
TEST(RunMatchingLines, AgreesWithTheLinePass) {
  std::mt19937 random(5);
  const std::string alphabet = "aAB\r\n'";
  auto pick = [&](std::size_t length) {
    TextStr s;
    for (std::size_t i = 0; i < length; ++i) {
      s += alphabet[random() % alphabet.size()];
    }
    return s;
  };
  for (int round = 0; round < 5000; ++round) {
    std::vector<TextStr> entries(1 + random() % 3);
    for (TextStr& entry : entries) {
      entry = pick(1 + random() % 3);
    }
    const EntryMatcher matcher(entries);
    auto holds_entry = [&](std::string_view line) {
      for (const TextStr& entry : entries) {
        if (find_text(upper_ascii(TextStr(line)), entry, 1) > 0) {
          return true;
        }
      }
      return false;
    };
    const TextStr text = pick(random() % 40);
    LineBuffer plain{text, 0};
    run_line_pass(plain, [&](std::string_view line, TextStr& out) {
      out = "<" + TextStr(line) + ">";
      return holds_entry(line);
    });
    LineBuffer fast{text, 0};
    run_matching_lines(fast, matcher, Fold::upper, [&](std::string_view line, TextStr& acc) {
      append_line(acc, is_rule_target(line) && holds_entry(line) ? "<" + TextStr(line) + ">"
                                                                 : TextStr(line));
    });
    ASSERT_EQ(fast.contents, plain.contents)
        << ::testing::PrintToString(text) << " with " << ::testing::PrintToString(entries);
  }
}

}  // namespace
