// The fast edit-line pass against the plain rendering of its rules, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "rules/edit_line.h"
#include "rules/plain_edit_line.h"
#include "rules/plain_kept.h"

namespace {

// Several entries lie inside others: "+" in "++" and "+=", "=" in "-=", "S" in "SENDER AS". One
// place in a line can thus match more than one entry, and the order in the database decides which
// is applied first. The lower-case "sender as" is never found in an upper-cased line, and the
// empty entry never matches.
const std::vector<TextStr> kEntries = {"++", "--", "-=", "+=",        "SENDER AS", ":", "=",
                                       "(",  "X",  "",   "sender as", "+",         "-", "S"};
// Pieces are joined with nothing between them, so "+" before "+=" gives "++=", and "\r" before
// "\n" ends a line early.
const std::vector<TextStr> kPieces = {"x",         "X", "++", "--", "-=",    "+=", "+",
                                      "-",         "=", " ",  ":",  "(",     ")",  "Sender As",
                                      "sender as", "'", "\r", "\n", "total", "s"};

TEST(EditLineDifferential, AgreesWithThePlainPass) {
  std::mt19937 random(11);
  // n must not be 0. The plain remainder, unlike a standard distribution, gives the same numbers
  // with every library, so a failing round comes back on the next run.
  auto below = [&](std::size_t n) { return random() % n; };
  for (int round = 0; round < 20000; ++round) {
    TextStr database;
    for (std::size_t n = below(7); n > 0; --n) {
      // An empty entry drawn here becomes a blank line of the database, which still takes a number
      // in the file order.
      database += kEntries[below(kEntries.size())] + "\r\n";
    }
    TextStr source;
    for (std::size_t n = below(6); n > 0; --n) {
      for (std::size_t k = below(7); k > 0; --k) {
        source += kPieces[below(kPieces.size())];
      }
      source += "\r\n";
    }
    const std::vector<TextStr> entries = split_lines(database);
    // ASSERT_EQ leaves the test at the first round that differs, so the failure printed is that of
    // one small text and database.
    ASSERT_EQ(EditLineRules(entries).run(source), plain_edit_line_pass(source, entries))
        << ::testing::PrintToString(source) << " with " << ::testing::PrintToString(database);
  }
}

// The same with forms, on texts of statements, strings and comments.
TEST(EditLineDifferential, AgreesWithThePlainPassUnderForms) {
  const std::vector<TextStr> entries = {"++",   "--", "-=", "+=", "SENDER AS", ":",
                                        "THEN", "X",  "\"", "(",  "REM",       ""};
  // "1E-5" holds a minus sign that joins no terms, and "_" or "count$" after "x" makes a longer
  // name, which matters under "words".
  const std::vector<TextStr> pieces = {
      "x",    "a(i + 1)", "++", "--",     "-=",         "+=",   " ",   "  ",    ":",     "(",
      ")",    ",",        "\"", "'",      "Sender AS ", "REM ", "rem", "THEN ", "ELSE ", "10 ",
      "1E-5", "+",        "-",  "count$", ".total",     "=",    "3",   "\t",    "y",     "_",
  };
  std::mt19937 random(23);
  std::mt19937 keep_random(5);  // apart, so that the texts drawn stay the same
  auto below = [&](std::size_t n) { return random() % n; };
  const char* const words[] = {"words", "every", "code"};
  for (int round = 0; round < 20000; ++round) {
    TextStr database = "#forms:";
    for (const char* word : words) {
      // Each word is left out in one case of three, so all eight combinations occur, the bare
      // "#forms:" among them.
      database += below(3) != 0 ? " " + TextStr(word) : "";
    }
    database += "\r\n";
    for (std::size_t n = below(7); n > 0; --n) {
      database += entries[below(entries.size())] + "\r\n";
    }
    TextStr source;
    for (std::size_t n = below(6); n > 0; --n) {
      for (std::size_t k = below(9); k > 0; --k) {
        source += pieces[below(pieces.size())];
      }
      source += "\r\n";
    }
    const std::vector<TextStr> lines = split_lines(database);
    ASSERT_EQ(EditLineRules(lines).run(source), plain_edit_line_pass(source, lines))
        << ::testing::PrintToString(source) << " with " << ::testing::PrintToString(database);
    const std::vector<std::size_t> kept = some_lines(6, keep_random);
    // The fast pass takes the whole text and the list of kept lines at once, while the plain pass
    // is handed single lines and knows nothing of the list.
    ASSERT_EQ(
        EditLineRules(lines).run(source, nullptr, &kept),
        plain_with_kept(source, kept,
                        [&](const TextStr& line) { return plain_edit_line_pass(line, lines); }))
        << ::testing::PrintToString(source) << " with " << ::testing::PrintToString(database)
        << " kept " << ::testing::PrintToString(kept);
  }
}

// Long lines for the matcher's block filter: each entry put at every offset of the first blocks
// in turn, in filler that starts no entry, also lower-cased and with high bytes, CR and LF
// around it.
TEST(EditLineDifferential, AgreesWithThePlainPassOnLongLines) {
  const std::vector<TextStr> around = {"", "\r", "\n", "\xE9", "x", " "};
  std::mt19937 random(31);
  auto below = [&](std::size_t n) { return random() % n; };
  for (int round = 0; round < 300; ++round) {
    TextStr database;
    // At least one entry, since below(entries.size()) would otherwise divide by zero.
    for (std::size_t n = 1 + below(5); n > 0; --n) {
      database += kEntries[below(kEntries.size())] + "\r\n";
    }
    const std::vector<TextStr> entries = split_lines(database);
    TextStr piece = around[below(around.size())] + entries[below(entries.size())] +
                    around[below(around.size())];
    if (below(2) == 0) {
      std::transform(piece.begin(), piece.end(), piece.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    }
    // A "(" in the filler, where "SENDER AS" cuts the line.
    const std::size_t width = 1 + below(80);
    // EntryMatcher reads a block in place only when 18 or 34 bytes are left, and else from a
    // zero-padded copy; widths from 1 to 80 lie on both sides of these limits.
    TextStr filler(width, 'q');
    filler[below(width)] = '(';
    TextStr source;
    // A piece longer than the width gives no line at all; "++" in a width of 10 gives nine lines,
    // at offsets 0 to 8. The piece replaces as many bytes as it has, so the width stays, and it
    // may cover the "(".
    for (std::size_t at = 0; at + piece.size() <= width; ++at) {
      source += TextStr(filler).replace(at, piece.size(), piece) + "\r\n";
    }
    ASSERT_EQ(EditLineRules(entries).run(source), plain_edit_line_pass(source, entries))
        << ::testing::PrintToString(source) << " with " << ::testing::PrintToString(database);
  }
}

}  // namespace
