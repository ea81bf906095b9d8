// The fast edit-line pass against the plain rendering of its rules, byte for byte.

#include <gtest/gtest.h>

#include <random>

#include "edit_line.h"
#include "plain_edit_line.h"

namespace {

// Entries with no rewrite still count, because any match narrows the search. Lower-case "sender
// as" can match only after that, when the line's own case is searched.
const std::vector<TextStr> kEntries = {"++", "--", "-=", "+=",        "SENDER AS", ":", "=",
                                       "(",  "X",  "",   "sender as", "+",         "-", "S"};
// Operators, mixed case and bare "\r" or "\n" combine into lines with several matches and with
// breaks in odd places.
const std::vector<TextStr> kPieces = {"x",         "X", "++", "--", "-=",    "+=", "+",
                                      "-",         "=", " ",  ":",  "(",     ")",  "Sender As",
                                      "sender as", "'", "\r", "\n", "total", "s"};

// The fixed seed makes a failing round repeat. Each round draws up to 6 entries and up to 5 lines
// of up to 6 pieces.
TEST(EditLineDifferential, AgreesWithThePlainPass) {
  std::mt19937 random(11);
  auto below = [&](std::size_t n) { return random() % n; };
  for (int round = 0; round < 20000; ++round) {
    TextStr database;
    for (std::size_t n = below(7); n > 0; --n) {
      database += kEntries[below(kEntries.size())] + "\r\n";
    }
    TextStr source;
    for (std::size_t n = below(6); n > 0; --n) {
      for (std::size_t k = below(7); k > 0; --k) {
        source += kPieces[below(kPieces.size())];
      }
      source += "\r\n";
    }
    // Both passes take their buffers by mutable reference, so each gets its own copies.
    LineBuffer fast{source, 0};
    LineBuffer plain{source, 0};
    LineBuffer fast_db{database, 0};
    LineBuffer plain_db{database, 0};
    edit_line_pass(fast, fast_db);
    plain_edit_line_pass(plain, plain_db);
    ASSERT_EQ(fast.contents, plain.contents)
        << ::testing::PrintToString(source) << " with " << ::testing::PrintToString(database);
  }
}

}  // namespace
