// The fast passes against the plain rendering of the same rules, byte for byte, on many
// generated texts and databases.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "rules/passes.h"
#include "rules/plain_kept.h"
#include "rules/plain_passes.h"
#include "rules/plain_text.h"

namespace {

using namespace std::string_literals;

// Pieces that the rules care about: words in both cases, the "@@" delimiter, the apostrophe,
// lone CR and LF bytes (which a deletion can join into a line end), spaces, NUL and high bytes.
const std::vector<TextStr> kPieces = {
    "dim",         "DIM",    "Sub", "byval ", "ByRef ", "x",  "count", "REM ", "'",
    "@@",          "+",      "(",   ")",      ":",      "\r", "\n",    " ",    "  ",
    "showmessage", "MsgBox", "\0"s, "\xE9",   "ab",     "AB", "a",
};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

  TextStr line() {
    TextStr s;
    if (below(8) == 0) {
      return s;
    }
    if (below(8) == 0) {
      s = "'";
    }
    for (std::size_t n = below(8); n > 0; --n) {
      s += kPieces[below(kPieces.size())];
    }
    return s;
  }

  TextStr text() {
    TextStr s;
    for (std::size_t n = below(12); n > 0; --n) {
      s += line() + "\r\n";
    }
    if (below(2) == 0) {
      s += line();  // a last line without its line end
    }
    return s;
  }

  // An entry drawn from the text's own pieces, mostly upper case as entries must be.
  TextStr entry() {
    TextStr s;
    for (std::size_t n = below(3); n > 0; --n) {
      s += kPieces[below(kPieces.size())];
    }
    return below(4) == 0 ? s : upper_ascii(s);
  }

  TextStr database(bool pairs) {
    TextStr s;
    for (std::size_t n = below(8); n > 0; --n) {
      TextStr e = entry();
      if (pairs) {
        switch (below(6)) {
          case 0:
            break;  // no "@@": the find is removed
          case 1:
            e = "@@" + e;
            break;  // an empty find
          case 2:
            e += "@@" + entry() + "@@" + entry();
            break;  // text after a second "@@"
          case 3:
            e += "@@@" + entry();
            break;
          default:
            e += "@@" + entry();
            break;
        }
      }
      s += e + "\r\n";
    }
    return s;
  }

 private:
  std::mt19937 random_;
};

TEST(RulePassesDifferential, AgreeWithThePlainPasses) {
  Generator generate(7);
  const RuleKind kinds[] = {RuleKind::rem_line, RuleKind::deletion, RuleKind::replace};
  for (int round = 0; round < 20000; ++round) {
    const TextStr source = generate.text();
    // The three passes in their order, or a random run of passes of any kinds.
    std::vector<RuleKind> order(kinds, kinds + 3);
    if (round % 2 == 1) {
      order.resize(generate.below(4));
      for (RuleKind& kind : order) {
        kind = kinds[generate.below(3)];
      }
    }
    std::vector<RulePass> passes;
    TextStr described;
    for (const RuleKind kind : order) {
      const TextStr database = generate.database(kind == RuleKind::replace);
      described += ::testing::PrintToString(database) + " ";
      passes.push_back({kind, split_lines(database)});
    }
    ASSERT_EQ(RulePasses(passes).run(source), plain_rule_passes(source, passes))
        << "text " << ::testing::PrintToString(source) << " databases " << described;
  }
}

// The same with forms: each database gets a "#forms:" line of some forms, and the texts hold
// what the forms read (quotes, comments, statements, names joined to the entries).
TEST(RulePassesDifferential, AgreeWithThePlainPassesUnderForms) {
  const std::vector<TextStr> pieces = {
      "byval ", "BYVAL", "x",    "_",   "$", "%",  "\"", "'",  "REM ", "rem", ":",
      " ",      "THEN ", "else", "10 ", "a", "AB", "@@", "\r", "\n",   "(",   "sub",
  };
  std::mt19937 random(17);
  std::mt19937 keep_random(5);  // apart, so that the texts drawn stay the same
  auto below = [&](std::size_t n) { return random() % n; };
  auto some = [&](std::size_t most) {
    TextStr s;
    for (std::size_t n = below(most); n > 0; --n) {
      s += pieces[below(pieces.size())];
    }
    return s;
  };
  const char* const words[] = {"words", "every", "code", "wurds"};
  const RuleKind kinds[] = {RuleKind::rem_line, RuleKind::deletion, RuleKind::replace};
  for (int round = 0; round < 20000; ++round) {
    TextStr source;
    for (std::size_t n = below(6); n > 0; --n) {
      source += some(8) + "\r\n";
    }
    std::vector<RulePass> passes;
    TextStr described;
    for (const RuleKind kind : kinds) {
      TextStr database = "#forms:";
      for (const char* word : words) {
        database += below(2) == 0 ? " " + TextStr(word) : "";
      }
      database += "\r\n";
      for (std::size_t n = below(4); n > 0; --n) {
        TextStr entry = upper_ascii(some(3));
        if (kind == RuleKind::replace) {
          entry += "@@" + some(2);
        }
        database += entry + "\r\n";
      }
      described += ::testing::PrintToString(database) + " ";
      passes.push_back({kind, split_lines(database)});
    }
    ASSERT_EQ(RulePasses(passes).run(source), plain_rule_passes(source, passes))
        << "text " << ::testing::PrintToString(source) << " databases " << described;
    // Lines kept as written, the others converted as before (a split one among them).
    const std::vector<std::size_t> kept = some_lines(6, keep_random);
    ASSERT_EQ(RulePasses(passes).run(source, nullptr, nullptr, &kept),
              plain_with_kept(source, kept,
                              [&](const TextStr& line) { return plain_rule_passes(line, passes); }))
        << "text " << ::testing::PrintToString(source) << " databases " << described << " kept "
        << ::testing::PrintToString(kept);
  }
}

// Long lines for the matcher's block filter: filler that starts no entry, with entries of one to
// three bytes (letters in both cases, high bytes, lone CR and LF) put at every offset of the
// first blocks in turn, so that hits fall on each byte of a block, across the block ends and in
// the short rest of a text.
TEST(RulePassesDifferential, AgreeWithThePlainPassesOnLongLines) {
  const std::vector<TextStr> pieces = {"A", "b", "\xE9", "\x80", "\r", "\n", "BY", "v@", "'", " "};
  std::mt19937 random(29);
  auto below = [&](std::size_t n) { return random() % n; };
  auto some = [&](std::size_t most) {
    TextStr s;
    for (std::size_t n = 1 + below(most); n > 0; --n) {
      s += pieces[below(pieces.size())];
    }
    return s;
  };
  const RuleKind kinds[] = {RuleKind::rem_line, RuleKind::deletion, RuleKind::replace};
  for (int round = 0; round < 300; ++round) {
    std::vector<RulePass> passes;
    TextStr described;
    std::vector<TextStr> finds;
    for (const RuleKind kind : kinds) {
      TextStr database;
      for (std::size_t n = below(4); n > 0; --n) {
        const TextStr find = upper_ascii(some(2)).substr(0, 1 + below(3));
        finds.push_back(find);
        database += find + (kind == RuleKind::replace ? "@@" + some(2) : "") + "\r\n";
      }
      described += ::testing::PrintToString(database) + " ";
      passes.push_back({kind, split_lines(database)});
    }
    if (finds.empty()) {
      continue;
    }
    const TextStr& find = finds[below(finds.size())];
    // The entry as written, or lower-cased: the passes read the line upper-cased.
    TextStr hit = find;
    if (below(2) == 0) {
      std::transform(hit.begin(), hit.end(), hit.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    }
    TextStr source;
    const std::size_t width = 1 + below(80);
    for (std::size_t at = 0; at + hit.size() <= width; ++at) {
      source += TextStr(width, 'q').replace(at, hit.size(), hit) + "\r\n";
    }
    source += TextStr(below(70), 'q') + some(3);
    ASSERT_EQ(RulePasses(passes).run(source), plain_rule_passes(source, passes))
        << "text " << ::testing::PrintToString(source) << " databases " << described;
  }
}

}  // namespace

namespace {

// The lines of one source line that each entry was applied in, counted plainly: the passes
// in turn over the line, each entry tried against the line upper-cased afresh; a rewrite that
// brings a CR LF into the line gives the later passes each of its parts.
void plain_hits(const std::vector<RulePass>& passes, std::size_t first, const TextStr& line,
                std::vector<std::vector<bool>>& applied) {
  TextStr text = line;
  for (std::size_t n = first; n < passes.size(); ++n) {
    if (!is_rule_target(text)) {
      return;
    }
    const SharedRules& rules = passes[n].rules;
    for (std::size_t e = 0; e < rules.size(); ++e) {
      const TextStr written(rules[e].written());
      TextStr find = written;
      TextStr replacement;
      if (passes[n].kind == RuleKind::replace) {
        find = field_text(written, "@@", 1);
        replacement = field_text(written, "@@", 2);
      }
      const TextPos p = find_text(upper_ascii(text), find, 1);
      if (p == 0) {
        continue;
      }
      applied[n][e] = true;
      if (passes[n].kind == RuleKind::rem_line) {
        text = "REM " + text;
        break;
      }
      text = left_text(text, p - 1) + replacement + mid_text(text, p + text_length(find));
    }
    if (find_text(text, "\r\n", 1) > 0) {
      for (const TextStr& part : split_lines(text + "\r\n")) {
        plain_hits(passes, n + 1, part, applied);
      }
      return;
    }
  }
}

struct Counter : PassObserver {
  explicit Counter(const std::vector<RulePass>& passes) {
    for (const RulePass& pass : passes) {
      hits.emplace_back(pass.rules.size(), 0);
      last.emplace_back(pass.rules.size(), 0);
    }
  }
  void applied(const Application& a) override {
    if (last[a.pass][a.entry] != a.line_number()) {
      last[a.pass][a.entry] = a.line_number();
      ++hits[a.pass][a.entry];
    }
  }
  std::vector<std::vector<std::size_t>> hits;
  std::vector<std::vector<std::size_t>> last;
};

TEST(RulePassesDifferential, ObservedHitsAgreeWithAPlainCount) {
  Generator generate(13);
  const RuleKind kinds[] = {RuleKind::rem_line, RuleKind::deletion, RuleKind::replace};
  for (int round = 0; round < 5000; ++round) {
    const TextStr source = generate.text();
    std::vector<RulePass> passes;
    for (const RuleKind kind : kinds) {
      passes.push_back({kind, split_lines(generate.database(kind == RuleKind::replace))});
    }
    std::vector<std::vector<std::size_t>> expected;
    for (const RulePass& pass : passes) {
      expected.emplace_back(pass.rules.size(), 0);
    }
    for (const TextStr& line : split_lines(source)) {
      std::vector<std::vector<bool>> applied;
      for (const RulePass& pass : passes) {
        applied.emplace_back(pass.rules.size(), false);
      }
      plain_hits(passes, 0, line, applied);
      for (std::size_t n = 0; n < passes.size(); ++n) {
        for (std::size_t e = 0; e < passes[n].rules.size(); ++e) {
          expected[n][e] += applied[n][e] ? 1 : 0;
        }
      }
    }
    Counter counter(passes);
    RulePasses(passes).run(source, &counter);
    ASSERT_EQ(counter.hits, expected) << ::testing::PrintToString(source);
  }
}

}  // namespace

namespace {

// A rewrite changes a few bytes of its line, and the search after it reads again only those
// and the bytes around them that an entry reaches: the cases where what it finds lies across
// the changed span's edges, or where the span changes what the forms accept beyond it.
TEST(RulePassesDifferential, SearchesAfterARewriteFindWhatTheWholeLineHolds) {
  struct Case {
    const char* name;
    TextStr text;
    TextStr remline, deletion, replace;  // the databases of steps 1 to 3
    TextStr expected;
  };
  const Case cases[] = {
      {"a new match across the span's start", "aaxb", "", "", "XB@@A\r\nAAA@@Z", "Z\r\n"},
      {"a new match across the span's end", "qxbc", "", "", "QX@@AB\r\nBBC@@Y", "AY\r\n"},
      {"a deletion joins an entry longer than the span", "dimXsub", "", "X", "DIMSUB@@ok",
       "ok\r\n"},
      {"the replacement holds its own find text", "ab", "", "", "AB@@XABY\r\nXABY@@Q\r\nAB@@no",
       "Q\r\n"},
      {"a match across the inserted REM", "x", "X", "M X", "", "RE\r\n"},
      {"a deletion joins CR and LF: each part is a line", "b\rX\nb", "", "X", "B@@c\r\nB\rB@@no",
       "c\r\nc\r\n"},
      {"a replacement brings a CR before a LF", "q\nz", "", "", "Q@@\r\r\nZ@@w", "\r\nw\r\n"},
      {"words: a deletion parts a name", "xbyval", "", "X", "#forms: words\r\nBYVAL@@ok", "ok\r\n"},
      {"words: the rewrite joins a name", "a b", "", "", "#forms: words\r\n @@\r\nB@@c", "ab\r\n"},
      {"code: the rewrite opens a string", "a b", "", "", "#forms: code\r\nA@@\"\r\nB@@c",
       "\" b\r\n"},
      {"every: new matches across each span", "ab ab", "", "", "#forms: every\r\nAB@@ABAB\r\nBA@@-",
       "A-B A-B\r\n"},
      {"every: each deletion joins a CR and a LF", "\rq\nz\rq\nz", "", "#forms: every\r\nQ", "Z@@w",
       "\r\nw\r\nw\r\n"},
  };
  for (const Case& c : cases) {
    const std::vector<RulePass> passes = {{RuleKind::rem_line, split_lines(c.remline)},
                                          {RuleKind::deletion, split_lines(c.deletion)},
                                          {RuleKind::replace, split_lines(c.replace)}};
    Counter counter(passes);
    EXPECT_EQ(plain_rule_passes(c.text, passes), c.expected) << c.name;
    EXPECT_EQ(RulePasses(passes).run(c.text), c.expected) << c.name;
    EXPECT_EQ(RulePasses(passes).run(c.text, &counter), c.expected) << c.name;
  }
}

}  // namespace
