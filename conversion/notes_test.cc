/*
 * Writes notes into a text and takes them out again, checking the two as a pair. Each text of the
 * first table goes through with_notes, and the noted text must come back unchanged from
 * without_notes under both line end modes. The second table gives without_notes hand-written
 * lines, among them look-alikes of a note that have to stay. The last test holds the form of a
 * note and the quick search for its mark.
 */
#include "conversion/notes.h"

#include <gtest/gtest.h>

namespace {

// The 4 and the "++" are the same in each warning: with_notes goes by the line, and note_text puts
// in only the kind and the text.
ReviewWarning warning(std::size_t line, WarningKind kind, const char* text) {
  return {line, kind, 4, "++", text};
}

TEST(Notes, GoToTheEndOfEachWarnedLine) {
  struct Case {
    const char* name;
    const char* text;  // CR LF lines
    // In source line order: with_notes walks the list once, so a warning listed behind one of a
    // later line would have to wait for that line.
    std::vector<ReviewWarning> warnings;
    std::vector<SplitLine> splits;
    const char* noted;
  };
  const Case cases[] = {
      {"code",
       "x = a++\r\ny\r\n",
       {warning(1, WarningKind::unconverted, "left")},
       {},
       "x = a++ ' kelpin: unconverted: left\r\ny\r\n"},
      {"after a comment",
       "x = a++ ' why\r\n",
       {warning(1, WarningKind::unconverted, "left")},
       {},
       "x = a++ ' why ' kelpin: unconverted: left\r\n"},
      {"after a REM",
       "x = 1 : REM a++\r\n",
       {warning(1, WarningKind::once, "m")},
       {},
       "x = 1 : REM a++ ' kelpin: once: m\r\n"},
      {"several, in order",
       "a\r\nx\r\n",
       {warning(2, WarningKind::unconverted, "one"), warning(2, WarningKind::once, "two")},
       {},
       "a\r\nx ' kelpin: unconverted: one ' kelpin: once: two\r\n"},
      {"inside an unterminated literal",
       "PRINT \"abc\r\n",
       {warning(1, WarningKind::once, "m")},
       {},
       "PRINT \"abc\"' kelpin: once: m\r\n"},
      {"a literal closed",
       "PRINT \"abc\"\r\n",
       {warning(1, WarningKind::once, "m")},
       {},
       "PRINT \"abc\" ' kelpin: once: m\r\n"},
      {"the last of a split line's lines",
       "a\r\nb1\r\nb2\r\nc\r\n",
       {warning(2, WarningKind::once, "m"), warning(3, WarningKind::once, "n")},
       {{2, 2}},
       "a\r\nb1\r\nb2 ' kelpin: once: m\r\nc ' kelpin: once: n\r\n"},
      {"a last line without its end",
       "a\r\nb",
       {warning(2, WarningKind::once, "m")},
       {},
       "a\r\nb ' kelpin: once: m"},
  };
  for (const Case& c : cases) {
    const TextStr noted = with_notes(c.text, c.warnings, c.splits);
    EXPECT_EQ(noted, c.noted) << c.name;
    // Taken away again, they leave the text as it was.
    EXPECT_EQ(without_notes(noted, LineEnds::crlf), c.text) << c.name;
    // Read by LF, the CR has to count as part of the line end; cut off with the note, it would be
    // missing from the text that comes back.
    EXPECT_EQ(without_notes(noted, LineEnds::lf), c.text) << c.name;
  }
}

TEST(Notes, OnlyNotesOfAKnownKindInACommentAreTakenAway) {
  const struct {
    const char* text;
    const char* unnoted;
  } cases[] = {
      {"x ' kelpin: once: m ' kelpin: in-string: n\r\n", "x\r\n"},
      {"x ' own ' kelpin: once: m\r\n", "x ' own\r\n"},
      {"x' kelpin: once: m\r\n", "x\r\n"},
      {"x ' kelpin: keep\r\n", "x ' kelpin: keep\r\n"},
      {"x ' kelpin: bogus: m\r\n", "x ' kelpin: bogus: m\r\n"},
      {"x ' kelpin: once:m\r\n", "x ' kelpin: once:m\r\n"},
      {"PRINT \"' kelpin: once: m\"\r\n", "PRINT \"' kelpin: once: m\"\r\n"},
      {"PRINT \"' kelpin: once: m\" ' kelpin: once: m\r\n", "PRINT \"' kelpin: once: m\"\r\n"},
      // Right before a note, a quote that closes a literal open until it is the note's.
      {"PRINT \"a\"' kelpin: once: m\r\n", "PRINT \"a\r\n"},
      {"PRINT \"a\" \"\"' kelpin: once: m\r\n", "PRINT \"a\" \"\r\n"},
      {"PRINT \"a\" \"' kelpin: once: m\r\n", "PRINT \"a\" \"' kelpin: once: m\r\n"},  // a literal
      // From the first note on, the line is notes: a note holds no line end of its own.
      {"a ' kelpin: once: m\nb ' kelpin: once: m\r\n", "a\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_notes(c.text, LineEnds::crlf), c.unnoted) << c.text;
  }
  // Read by LF, the lone LF ends a line too, and a line end is kept as it was.
  EXPECT_EQ(without_notes("a ' kelpin: once: m\nb ' kelpin: once: m\r\nc ' kelpin: once: m",
                          LineEnds::lf),
            "a\nb\r\nc");
}

TEST(Notes, SayTheKindAndTheMessage) {
  EXPECT_EQ(note_text(warning(3, WarningKind::sender_cut, "step 4 (EDIT LINE): \"SENDER AS\" x")),
            "' kelpin: sender-cut: step 4 (EDIT LINE): \"SENDER AS\" x");
  // Only the mark is searched for, with the blank after its colon. A text that passes need not
  // hold a note: "' kelpin: keep" would pass too.
  EXPECT_TRUE(may_hold_notes("a\r\nx ' kelpin: once: m"));
  EXPECT_FALSE(may_hold_notes("x ' kelpin:once"));
}

}  // namespace
