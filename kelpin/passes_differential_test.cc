// The fast passes against the plain rendering of the same rules, byte for byte, on many
// generated texts and databases.

#include <gtest/gtest.h>

#include <random>

#include "passes.h"
#include "plain_passes.h"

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

}  // namespace
