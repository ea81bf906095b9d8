#include "rules/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "rules/plain_text.h"

namespace {

using namespace std::string_literals;
using Fold = EntryMatcher::Fold;

using Match = EntryMatcher::Match;
using Buckets = EntryMatcher::Buckets;

// The ways of telling entries with a shared start apart, besides the default: a state for
// every byte; every group at depth 3 looked up by hash; buckets of one or two entries, and
// groups of more than 3 looked up by hash.
const Buckets kEveryBuckets[] = {EntryMatcher::kNoBuckets, {0, 0}, {1, 3}, {2, 3}};

// The plain answer: every entry in the range tried with find_text.
std::optional<Match> plain_first_match(const std::vector<TextStr>& entries, const TextStr& text,
                                       Fold fold, std::size_t begin, std::size_t end) {
  const TextStr read = fold == Fold::upper ? upper_ascii(text) : text;
  for (std::size_t id = begin; id < end; ++id) {
    const TextPos p = find_text(read, entries[id], 1);
    if (p > 0) {
      return Match{id, static_cast<std::size_t>(p - 1)};
    }
  }
  return std::nullopt;
}

// Both say the same: found or not, and which entry where.
::testing::AssertionResult same(const std::optional<Match>& a, const std::optional<Match>& b) {
  if (a.has_value() != b.has_value()) {
    return ::testing::AssertionFailure()
           << (a ? "found" : "not found") << " against " << (b ? "found" : "not found");
  }
  if (a && (a->entry != b->entry || a->offset != b->offset)) {
    return ::testing::AssertionFailure() << "entry " << a->entry << " at " << a->offset
                                         << " against entry " << b->entry << " at " << b->offset;
  }
  return ::testing::AssertionSuccess();
}

TEST(EntryMatcher, Cases) {
  const std::vector<TextStr> entries = {"AB", "B", "", "ABC", "B", "bc", "\0\xFF"s};
  const EntryMatcher matcher(entries);
  struct Case {
    TextStr text;
    Fold fold;
    std::size_t begin, end;
    std::optional<Match> expected;
  };
  const Case cases[] = {
      {"xxabc", Fold::upper, 0, 7, Match{0, 2}},
      {"xxabc", Fold::none, 0, 7, Match{5, 3}},  // "bc" as written
      {"xxABC", Fold::none, 1, 7, Match{1, 3}},
      {"xxABC", Fold::none, 2, 7, Match{3, 2}},   // the range starts after entry 1
      {"xxABC", Fold::none, 4, 7, Match{4, 3}},   // entry 4 equals entry 1 and occurs too
      {"BAB", Fold::none, 1, 2, Match{1, 0}},     // the first occurrence of the entry
      {"xxABC", Fold::none, 0, 0, std::nullopt},  // an empty range
      {"xxABC", Fold::none, 2, 2, std::nullopt},
      {"", Fold::upper, 0, 7, std::nullopt},
      {"a\0\xFF"s, Fold::upper, 4, 7, Match{6, 1}},
      {"xbc", Fold::upper, 5, 7, std::nullopt},  // "bc" cannot occur in an upper-cased text
      {"xbc", Fold::none, 2, 5, std::nullopt},   // the empty entry 2 never occurs
  };
  for (const Case& c : cases) {
    const std::optional<Match> found = matcher.first_match(c.text, c.fold, c.begin, c.end);
    EXPECT_TRUE(same(found, c.expected))
        << ::testing::PrintToString(c.text) << " in [" << c.begin << ", " << c.end << ")";
    EXPECT_TRUE(same(found, plain_first_match(entries, c.text, c.fold, c.begin, c.end)))
        << ::testing::PrintToString(c.text);
  }
}

// Entries that use every byte value: 256 classes, each of them found.
TEST(EntryMatcher, EveryByteValue) {
  std::vector<TextStr> entries;
  TextStr text;
  for (int b = 0; b < 256; ++b) {
    entries.push_back(TextStr(1, static_cast<char>(b)) + "z");
    text += entries.back();
  }
  const EntryMatcher matcher(entries);
  std::vector<Match> found;
  matcher.all_matches(text, Fold::none, 0, entries.size(), found);
  ASSERT_EQ(found.size(), 256u + 1);  // each once, and "zz" again where "yz" meets it
  EXPECT_EQ(matcher.first_end(text, Fold::none), std::optional<std::size_t>(1));
  EXPECT_TRUE(same(matcher.first_match(text, Fold::none, 255, 256), Match{255, 510}));
}

TEST(EntryMatcher, NoEntries) {
  const EntryMatcher none({});
  const EntryMatcher empties({"", ""});
  EXPECT_FALSE(none.first_end("anything", Fold::upper));
  EXPECT_FALSE(empties.first_end("anything", Fold::none));
  EXPECT_FALSE(empties.first_match("anything", Fold::none, 0, 2));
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
    const std::size_t count = entries.size();
    const EntryMatcher full(entries);
    const EntryMatcher sparse(entries, 0);
    std::vector<std::unique_ptr<EntryMatcher>> bucketed;
    for (const Buckets buckets : kEveryBuckets) {
      bucketed.push_back(std::make_unique<EntryMatcher>(entries, std::size_t{1} << 20,
                                                        EntryMatcher::Skip::best, buckets));
    }
    std::vector<const EntryMatcher*> matchers = {&full, &sparse};
    for (const auto& matcher : bucketed) {
      matchers.push_back(matcher.get());
    }
    for (int t = 0; t < 8; ++t) {
      const TextStr text = pick(random() % 30);
      const Fold fold = random() % 2 ? Fold::upper : Fold::none;
      const std::size_t begin = random() % (count + 1);
      const std::size_t end = begin + random() % (count - begin + 1);
      const std::optional<Match> expected = plain_first_match(entries, text, fold, begin, end);
      const bool occurs = plain_first_match(entries, text, fold, 0, count).has_value();
      for (const EntryMatcher* matcher : matchers) {
        ASSERT_TRUE(same(matcher->first_match(text, fold, begin, end), expected))
            << ::testing::PrintToString(entries) << " in " << ::testing::PrintToString(text) << " ["
            << begin << ", " << end << ") fold " << (fold == Fold::upper);
        // The earliest end of any occurrence: each entry's earliest is at its first one.
        std::optional<std::size_t> earliest;
        const TextStr read = fold == Fold::upper ? upper_ascii(text) : text;
        for (const TextStr& entry : entries) {
          const TextPos p = find_text(read, entry, 1);
          if (p > 0) {
            const std::size_t last = static_cast<std::size_t>(p - 1) + entry.size() - 1;
            earliest = std::min(earliest.value_or(last), last);
          }
        }
        ASSERT_EQ(matcher->first_end(text, fold), earliest);
        ASSERT_EQ(earliest.has_value(), occurs);
        // Consecutive ranges, each starting at a random point of its own, in one scan.
        std::vector<EntryMatcher::Range> ranges;
        for (std::size_t from = 0; from < count;) {
          const std::size_t to = std::min(from + 1 + random() % 4, count);
          ranges.push_back({from + random() % (to - from + 1), to, std::nullopt});
          from = to;
        }
        matcher->first_matches(text, fold, ranges.data(), ranges.size());
        for (const EntryMatcher::Range& range : ranges) {
          ASSERT_TRUE(
              same(range.found, plain_first_match(entries, text, fold, range.begin, range.end)));
        }
      }
    }
  }
}

}  // namespace

namespace {

// run_matching_lines against run_line_pass, with a rewrite that changes exactly the lines
// that hold an entry: entries and texts with lone CR and LF bytes, which a scan of the whole
// text sees across line ends; for each way of skipping, on texts of one block and of several.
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
    using Skip = EntryMatcher::Skip;
    const EntryMatcher by_bytes(entries, std::size_t{1} << 20, Skip::bytes);
    const EntryMatcher by_16(entries, std::size_t{1} << 20, Skip::block16);
    const EntryMatcher by_32(entries, std::size_t{1} << 20, Skip::block32);
    auto holds_entry = [&](std::string_view line) {
      for (const TextStr& entry : entries) {
        if (find_text(upper_ascii(TextStr(line)), entry, 1) > 0) {
          return true;
        }
      }
      return false;
    };
    const TextStr text = pick(random() % (round % 2 == 0 ? 40 : 120));
    const TextStr plain = run_line_pass(text, [&](std::string_view line, TextStr& out) {
      out = "<" + TextStr(line) + ">";
      return holds_entry(line);
    });
    for (const EntryMatcher* matcher : {&by_bytes, &by_16, &by_32}) {
      const TextStr fast = run_matching_lines(
          text, *matcher, Fold::upper,
          [&](std::string_view line, std::size_t start, TextSink& sink) {
            EXPECT_EQ(text.substr(start, line.size()), line);
            sink.append_line(is_rule_target(line) && holds_entry(line) ? "<" + TextStr(line) + ">"
                                                                       : TextStr(line));
          });
      ASSERT_EQ(fast, plain) << ::testing::PrintToString(text) << " with "
                             << ::testing::PrintToString(entries) << " skipping "
                             << static_cast<int>(matcher->skip());
    }
  }
}

}  // namespace

namespace {

// Every occurrence of every entry, found plainly, as (last byte, entry) pairs in order.
std::vector<std::pair<std::size_t, std::size_t>> plain_all(const std::vector<TextStr>& entries,
                                                           const TextStr& text, Fold fold) {
  const TextStr read = fold == Fold::upper ? upper_ascii(text) : text;
  std::vector<std::pair<std::size_t, std::size_t>> all;
  for (std::size_t id = 0; id < entries.size(); ++id) {
    for (std::size_t at = 0; !entries[id].empty() && at + entries[id].size() <= read.size(); ++at) {
      if (read.compare(at, entries[id].size(), entries[id]) == 0) {
        all.emplace_back(at + entries[id].size() - 1, id);
      }
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

// Each way of skipping finds what the plain search finds, in the same order, on texts that
// run over several blocks and end inside one: a hit at every offset of a block, entries of
// one and two bytes, high bytes, CR and LF.
TEST(EntryMatcher, EachWayOfSkippingAgreesWithThePlainSearch) {
  using Skip = EntryMatcher::Skip;
  const Skip skips[] = {Skip::bytes, Skip::block16, Skip::block32};
  std::mt19937 random(20261224);
  const std::string alphabet = "ABCab \r\n\x80\xE9\xFF\0"s;
  auto pick = [&](std::size_t length) {
    TextStr s;
    for (std::size_t i = 0; i < length; ++i) {
      s += alphabet[random() % alphabet.size()];
    }
    return s;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<TextStr> entries(1 + random() % 14);
    for (TextStr& entry : entries) {
      entry = pick(1 + random() % (round % 3 == 0 ? 2 : 5));
    }
    // Filler that starts no entry, with one entry put at each offset in turn; or random text.
    const std::size_t size = random() % 100;
    std::vector<TextStr> texts;
    if (round % 2 == 0) {
      const TextStr& entry = entries[random() % entries.size()];
      for (std::size_t at = 0; at + entry.size() <= size; ++at) {
        texts.push_back(TextStr(size, 'q').replace(at, entry.size(), entry));
      }
    } else {
      texts.push_back(pick(size));
    }
    std::vector<std::unique_ptr<EntryMatcher>> matchers;
    for (const Skip skip : skips) {
      matchers.push_back(std::make_unique<EntryMatcher>(entries, std::size_t{1} << 20, skip));
      EXPECT_NE(matchers.back()->skip(), Skip::best);
    }
    for (const TextStr& text : texts) {
      for (const Fold fold : {Fold::upper, Fold::none}) {
        const auto expected = plain_all(entries, text, fold);
        std::vector<Match> bytewise;  // what the first way, byte by byte, gives, in its order
        for (const auto& matcher : matchers) {
          std::vector<Match> found;
          matcher->all_matches(text, fold, 0, entries.size(), found);
          if (matcher == matchers.front()) {
            bytewise = found;
          }
          ASSERT_EQ(found.size(), bytewise.size());
          for (std::size_t k = 0; k < found.size(); ++k) {
            ASSERT_TRUE(same(found[k], bytewise[k])) << ::testing::PrintToString(text);
          }
          std::vector<std::pair<std::size_t, std::size_t>> got;
          for (const Match& m : found) {
            got.emplace_back(m.offset + entries[m.entry].size() - 1, m.entry);
          }
          ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), [](const auto& a, const auto& b) {
            return a.first < b.first;
          })) << ::testing::PrintToString(text);
          std::sort(got.begin(), got.end());
          ASSERT_EQ(got, expected)
              << ::testing::PrintToString(entries) << " in " << ::testing::PrintToString(text)
              << " skipping " << static_cast<int>(matcher->skip()) << " fold "
              << (fold == Fold::upper);
          const std::optional<std::size_t> end =
              expected.empty() ? std::nullopt : std::optional<std::size_t>(expected[0].first);
          ASSERT_EQ(matcher->first_end(text, fold), end) << ::testing::PrintToString(text);
          ASSERT_TRUE(same(matcher->first_match(text, fold, 0, entries.size()),
                           plain_first_match(entries, text, fold, 0, entries.size())))
              << ::testing::PrintToString(text);
        }
      }
    }
  }
}

// Many entries that share their starts, entries of one byte, and all 256 byte values, with
// the dense rows cut at several budgets: none past the root's, a few, about half of the
// states, and all. Every budget gives the plain search's occurrences, and all give them in
// the same order; the failure links of the states past the rows come from the rows.
TEST(EntryMatcher, EveryBudgetOfDenseRowsAgreesWithThePlainSearch) {
  std::mt19937 random(20261225);
  const std::string alphabet = "ABCDab"s;
  auto pick = [&](std::size_t length) {
    TextStr s;
    for (std::size_t i = 0; i < length; ++i) {
      // Now and then any byte value, so that every class occurs.
      s += random() % 16 == 0 ? static_cast<char>(random() % 256)
                              : alphabet[random() % alphabet.size()];
    }
    return s;
  };
  for (int round = 0; round < 4; ++round) {
    std::vector<TextStr> entries;
    for (int b = 0; b < 256; ++b) {
      entries.push_back(TextStr(1, static_cast<char>(b)) + pick(round));  // 1 byte in round 0
    }
    for (int k = 0; k < 1500; ++k) {
      // A shared start ("ABAB", then a random tail), a short entry, or a repeated one.
      const std::size_t kind = random() % 4;
      entries.push_back(kind == 0   ? "ABAB" + pick(random() % 5)
                        : kind == 1 ? pick(1 + random() % 2)
                        : kind == 2 ? entries[random() % entries.size()]
                                    : pick(1 + random() % 7));
    }
    const TextStr text = pick(3000) + TextStr(entries[256]) + pick(50);
    std::vector<std::unique_ptr<EntryMatcher>> matchers;
    for (const std::size_t budget :
         {std::size_t{0}, std::size_t{4} << 10, std::size_t{96} << 10, std::size_t{64} << 20}) {
      matchers.push_back(std::make_unique<EntryMatcher>(entries, budget));
    }
    // The ways of telling apart, with and without dense rows: the same occurrences, in the
    // same order (buckets find some later than their ends).
    for (const Buckets buckets : kEveryBuckets) {
      for (const std::size_t budget : {std::size_t{0}, std::size_t{64} << 20}) {
        matchers.push_back(
            std::make_unique<EntryMatcher>(entries, budget, EntryMatcher::Skip::best, buckets));
      }
    }
    for (const Fold fold : {Fold::none, Fold::upper}) {
      const auto expected = plain_all(entries, text, fold);
      ASSERT_GT(expected.size(), 3000u);  // the text is full of occurrences
      std::vector<Match> first;           // what the matcher without dense rows gives, in its order
      for (const auto& matcher : matchers) {
        std::vector<Match> found;
        matcher->all_matches(text, fold, 0, entries.size(), found);
        if (matcher == matchers.front()) {
          first = found;
        }
        ASSERT_EQ(found.size(), first.size());
        for (std::size_t k = 0; k < found.size(); ++k) {
          ASSERT_TRUE(same(found[k], first[k])) << "occurrence " << k;
        }
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const Match& m : found) {
          got.emplace_back(m.offset + entries[m.entry].size() - 1, m.entry);
        }
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << "round " << round << " fold " << (fold == Fold::upper);
        ASSERT_TRUE(same(matcher->first_match(text, fold, 300, entries.size()),
                         plain_first_match(entries, text, fold, 300, entries.size())));
      }
    }
  }
}

}  // namespace

namespace {

// Sets of entries whose paths in the trie meet: prefixes of each other, one the tail of
// another, duplicates and empty entries among them, long shared starts that part late, and
// starts of one or two bytes at the ends of the byte range. Each way of skipping, with and
// without dense rows past the root's, finds every occurrence that the plain search finds, in
// texts made of the entries themselves.
TEST(EntryMatcher, EntriesThatShareTheirPathsAreEachFound) {
  using Skip = EntryMatcher::Skip;
  TextStr every_byte;
  for (int b = 0; b < 256; ++b) {
    every_byte += static_cast<char>(b);
  }
  const TextStr every_byte_back(every_byte.rbegin(), every_byte.rend());
  struct Case {
    const char* what;
    std::vector<TextStr> entries;
  };
  const Case cases[] = {
      {"prefixes, longest last", {"A", "AB", "ABC", "ABCD"}},
      {"prefixes, longest first", {"ABCD", "ABC", "AB", "A"}},
      {"tails of another", {"CALL OLDX", "OLDX", "LDX", "X", "CALL O"}},
      {"duplicates and empties", {"OLDA", "OLDA", "", "OLDA", "OLDAB", "", "OLD"}},
      {"a long shared start",
       {"CALL OLDAAAA", "CALL OLDAAAB", "CALL OLDB", "CALL ", "CALL OLDAAAA("}},
      {"one entry", {"OLDSZYCI("}},
      {"short starts at the byte range's ends", {"\0"s, "\0\0"s, "\xFF\0\xFF"s, "a", "ab", "\xFF"}},
      {"256 classes", {every_byte, every_byte_back, every_byte.substr(100, 3), "\0\xFF"s}},
      {"only empties", {"", ""}},
      {"more sizes past a shared start than a look takes",
       [] {
         std::vector<TextStr> entries;
         for (std::size_t k = 1; k <= 40; ++k) {
           entries.push_back("OLD" + TextStr(k, 'A'));
         }
         entries.push_back("OLDB" + TextStr(100, 'C'));
         entries.push_back("OLDB" + TextStr(99, 'C'));
         return entries;
       }()},
  };
  for (const Case& c : cases) {
    std::vector<TextStr> texts = {""};
    TextStr all;
    for (const TextStr& entry : c.entries) {
      texts.push_back(entry);
      texts.push_back("x" + entry + entry.substr(0, entry.size() / 2) + "y");
      all += entry;
    }
    texts.push_back(all);
    texts.push_back(TextStr(all.rbegin(), all.rend()));
    std::vector<std::unique_ptr<EntryMatcher>> matchers;
    for (const Skip skip : {Skip::bytes, Skip::block16, Skip::block32}) {
      for (const std::size_t budget : {std::size_t{0}, std::size_t{1} << 20}) {
        matchers.push_back(std::make_unique<EntryMatcher>(c.entries, budget, skip));
        for (const Buckets buckets : kEveryBuckets) {
          matchers.push_back(std::make_unique<EntryMatcher>(c.entries, budget, skip, buckets));
        }
      }
    }
    for (const TextStr& text : texts) {
      for (const Fold fold : {Fold::none, Fold::upper}) {
        const auto expected = plain_all(c.entries, text, fold);
        for (const auto& matcher : matchers) {
          std::vector<Match> found;
          matcher->all_matches(text, fold, 0, c.entries.size(), found);
          std::vector<std::pair<std::size_t, std::size_t>> got;
          for (const Match& m : found) {
            got.emplace_back(m.offset + c.entries[m.entry].size() - 1, m.entry);
          }
          ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), [](const auto& a, const auto& b) {
            return a.first < b.first;
          })) << c.what;
          std::sort(got.begin(), got.end());
          ASSERT_EQ(got, expected)
              << c.what << " in " << ::testing::PrintToString(text) << " skipping "
              << static_cast<int>(matcher->skip()) << " fold " << (fold == Fold::upper);
          ASSERT_TRUE(same(matcher->first_match(text, fold, 0, c.entries.size()),
                           plain_first_match(c.entries, text, fold, 0, c.entries.size())))
              << c.what << " in " << ::testing::PrintToString(text);
          ASSERT_EQ(matcher->first_possible(text, fold).has_value() || expected.empty(), true)
              << c.what << " in " << ::testing::PrintToString(text);
        }
      }
    }
  }
}

}  // namespace

namespace {

// An entry as a database's rule gives it.
struct DatabaseLine {
  std::string_view searched() const { return text; }
  std::string_view text;
};

}  // namespace

// Entries in a lasting text are read where they lie, so that a build copies nothing: a change
// to the text after the build is seen (which a caller that lends a lasting text never makes);
// entries of any other text are copied.
TEST(EntryMatcher, EntriesOfALastingTextAreReadWhereTheyLie) {
  for (const bool lasting : {false, true}) {
    SCOPED_TRACE(lasting ? "lasting" : "not lasting");
    TextStr database = "ABCDE\r\nABCDF\r\n" + TextStr(kTextPadding, '\0');
    const std::string_view text = std::string_view(database).substr(0, 14);
    const DatabaseLine lines[] = {{text.substr(0, 5)}, {text.substr(7, 5)}};
    const EntryMatcher matcher(
        EntryMatcher::Parts{{EntryMatcher::part_of(lines, 2, text, lasting)}});
    database[4] = 'X';
    std::vector<Match> found;
    matcher.all_matches("ABCDE ABCDX ABCDF", Fold::none, 0, 2, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].entry, 0u);
    EXPECT_EQ(found[0].offset, lasting ? 6u : 0u);
    EXPECT_EQ(found[1].entry, 1u);
    EXPECT_EQ(found[1].offset, 12u);
  }
}

// Enough entries that share a start for their hash table to be built in parts, in threads (with
// more than one thread, beside the trie's levels and of every entry, those outside the groups
// too; four parts for five threads, the table then filled in four regions, whose chains meet),
// given as a list and as parts that lie in texts (each part read in a thread of its own).
TEST(EntryMatcher, ManyEntriesLookedUpByHashAreFoundInAnyNumberOfThreads) {
  // "NAM", "NAP" or "NAQ" and 5 or 7 of the letters A..M: three groups, none of whose starts
  // occurs inside a name, and an entry of 8 bytes may be the start of one of 10. A few "NAO"
  // names lie between the groups.
  std::mt19937 random(7);
  const auto name = [&](std::size_t letters) {
    const std::size_t group = random() % 10;
    TextStr n = group < 4 ? "NAM" : group < 7 ? "NAP" : "NAQ";
    for (std::size_t k = 0; k < letters; ++k) {
      n += static_cast<char>('A' + random() % 13);
    }
    return n;
  };
  std::vector<TextStr> entries;
  for (std::size_t k = 0; k < 170000; ++k) {
    entries.push_back(name(k % 3 == 0 ? 5 : 7));
  }
  for (const char* few : {"NAOA", "NAOB", "NAOBC"}) {
    entries.push_back(few);  // a bucket between two groups, outside the hash table
  }
  entries.push_back(entries[10]);               // the same entry twice: both are found, in order
  entries.push_back(entries[20].substr(0, 8));  // the start of another
  entries.insert(entries.begin() + 30000, "");  // never found
  // The same entries in three parts, each the lines of a text of its own, some far apart
  // (after a long replacement), some empty, and now and then one that lies elsewhere.
  std::vector<TextStr> databases(3);
  std::vector<std::vector<std::size_t>> at(3);
  const auto part_at = [&](std::size_t id) { return id * 3 / entries.size(); };
  for (std::size_t id = 0; id < entries.size(); ++id) {
    TextStr& database = databases[part_at(id)];
    at[part_at(id)].push_back(database.size());
    database += entries[id] + (id % 1000 == 1 ? "@@" + TextStr(100, 'x') : "") + "\r\n";
  }
  // The parts as they come: copied; read where they lie, in texts that last and are padded;
  // and, as they would be, but for the entries that lie elsewhere: copied then.
  enum Way { listed, copied, in_place, elsewhere };
  std::vector<TextStr> padded;
  for (const TextStr& database : databases) {
    padded.push_back(database + TextStr(kTextPadding, '\0'));
  }
  std::vector<std::vector<DatabaseLine>> lines(3);
  std::vector<std::vector<DatabaseLine>> lasting_lines(3);
  std::vector<EntryMatcher::Part> parts[4];
  for (std::size_t p = 0; p < 3; ++p) {
    const std::string_view lasting = std::string_view(padded[p]).substr(0, databases[p].size());
    for (const std::size_t start : at[p]) {
      const std::size_t id = lines[0].size() + lines[1].size() + lines[2].size();
      const bool apart = id % 5000 == 7;
      lines[p].push_back({apart
                              ? std::string_view(entries[id])
                              : std::string_view(databases[p]).substr(start, entries[id].size())});
      lasting_lines[p].push_back(
          {apart ? std::string_view(entries[id]) : lasting.substr(start, entries[id].size())});
    }
    parts[copied].push_back(EntryMatcher::part_of(lines[p].data(), lines[p].size(), databases[p]));
    parts[elsewhere].push_back(
        EntryMatcher::part_of(lasting_lines[p].data(), lasting_lines[p].size(), lasting, true));
  }
  std::vector<std::vector<DatabaseLine>> inside(3);
  for (std::size_t p = 0; p < 3; ++p) {
    const std::string_view lasting = std::string_view(padded[p]).substr(0, databases[p].size());
    for (const std::size_t start : at[p]) {
      const std::size_t id = inside[0].size() + inside[1].size() + inside[2].size();
      inside[p].push_back({lasting.substr(start, entries[id].size())});
    }
    parts[in_place].push_back(
        EntryMatcher::part_of(inside[p].data(), inside[p].size(), lasting, true));
  }
  std::multimap<TextStr, std::size_t> ids;
  for (std::size_t id = 0; id < entries.size(); ++id) {
    ids.emplace(entries[id], id);
  }
  // Every entry and a name of its own after it, each followed by a space (read lower-cased
  // too, with fold).
  TextStr text;
  for (const TextStr& entry : entries) {
    text += entry + " " + name(entry.size() % 2 == 0 ? 5 : 7) + " ";
  }
  std::vector<std::pair<std::size_t, std::size_t>> expected;  // (last byte, entry)
  for (std::size_t at = 0; at < text.size(); at = text.find(' ', at) + 1) {
    const std::size_t size = text.find(' ', at) - at;
    for (const std::size_t length : {4, 5, 8, 10}) {
      const auto same = ids.equal_range(text.substr(at, std::min(size, length)));
      for (auto it = same.first; length <= size && it != same.second; ++it) {
        expected.emplace_back(at + length - 1, it->second);
      }
    }
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_GT(expected.size(), entries.size());
  for (const unsigned threads : {1u, 2u, 5u}) {
    for (const Way way : {listed, copied, in_place, elsewhere}) {
      const EntryMatcher matcher =
          way != listed ? EntryMatcher(EntryMatcher::Parts{parts[way]}, EntryMatcher::kDenseBytes,
                                       EntryMatcher::Skip::best, EntryMatcher::kBuckets, threads)
                        : EntryMatcher(entries, EntryMatcher::kDenseBytes, EntryMatcher::Skip::best,
                                       EntryMatcher::kBuckets, threads);
      EXPECT_EQ(matcher.longest(), 10u);
      for (const Fold fold : {Fold::none, Fold::upper}) {
        TextStr read = text;
        if (fold == Fold::upper) {
          std::transform(read.begin(), read.end(), read.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
          });
        }
        std::vector<Match> found;
        matcher.all_matches(read, fold, 0, entries.size(), found);
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const Match& m : found) {
          got.emplace_back(m.offset + entries[m.entry].size() - 1, m.entry);
        }
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << threads << " threads";
        EXPECT_EQ(got, expected) << threads << " threads, fold " << (fold == Fold::upper)
                                 << ", way " << way;
      }
    }
  }
}
