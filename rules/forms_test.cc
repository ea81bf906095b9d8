// The forms, case by case, in the fast passes and in their plain renderings alike.

#include <gtest/gtest.h>

#include "rules/edit_line.h"
#include "rules/passes.h"
#include "rules/plain_edit_line.h"
#include "rules/plain_passes.h"

namespace {

// The header counts only as the very first line, in lower case and with no blank before it;
// anything else is an ordinary entry. first_line is the number in the file, so that entries can be
// reported by the line they stand on: 2 after a header, even when no entry follows, and 1 without
// one.
TEST(Forms, TheFirstLineNamesThem) {
  struct Case {
    TextStr database;
    bool words, every, code;
    std::size_t first_line;  // of the first entry
    std::size_t entries;
  };
  // The values after the database are words, every, code, first_line and the number of entries.
  // Extra blanks between the words do not matter, as the third case shows.
  const Case cases[] = {
      {"#forms: words every code\r\nBYVAL \r\n", true, true, true, 2, 1},
      {"#forms: code\r\nA\r\nB\r\n", false, false, true, 2, 2},
      {"#forms:  every   words\r\n", true, true, false, 2, 0},
      {"#forms: wurds code\r\nA\r\n", false, false, true, 2, 1},  // an unknown word is skipped
      {"A\r\n#forms: words\r\n", false, false, false, 1, 2},      // not first: an entry
      {"#FORMS: words\r\nA\r\n", false, false, false, 1, 2},
      {" #forms: words\r\n", false, false, false, 1, 1},
  };
  for (const Case& c : cases) {
    // The kind is the same for all cases, as only the header and the counting are looked at here.
    const Database database = parse_database(RuleKind::deletion, split_lines(c.database));
    EXPECT_EQ(database.forms.words, c.words) << c.database;
    EXPECT_EQ(database.forms.every, c.every) << c.database;
    EXPECT_EQ(database.forms.code, c.code) << c.database;
    EXPECT_EQ(database.first_line, c.first_line) << c.database;
    EXPECT_EQ(database.rules.size(), c.entries) << c.database;
  }
  // The words come back in a fixed order, not in the order written: "code words" is given as
  // "words code".
  EXPECT_EQ(forms_text(parse_database(RuleKind::deletion, {"#forms: code words"}).forms),
            "words code");
}

// One database applied as a single pass of its kind to one line. Neither line nor expected has a
// line end; the test adds the CR LF that the passes write.
struct PassCase {
  RuleKind kind;
  TextStr database;  // its lines, CR LF ended
  TextStr line;
  TextStr expected;
};

// A deletion takes out just the entry's bytes: "BYVAL " takes its blank along, while "COUNT"
// leaves both blanks around it, as in "x =  + 1". In "XBYVAL BYVAL a" the occurrence at offset 1
// follows a letter, so under "words" the one at 7 goes. Under "every", "aaaaa" loses the pairs at
// 0 and 2 and keeps the last "a". In "A@@Z\r\r\n" only the last CR LF ends the database line, so
// the replacement is "Z\r", which forms a line end with the bare LF that follows "a".
const PassCase kPassCases[] = {
    // words
    {RuleKind::deletion, "#forms: words\r\nBYVAL \r\n", "f(XBYVAL a)", "f(XBYVAL a)"},
    {RuleKind::deletion, "#forms: words\r\nBYVAL \r\n", "f(byval a)", "f(a)"},
    {RuleKind::deletion, "#forms: words\r\nBYVAL \r\n", "f(_BYVAL a)", "f(_BYVAL a)"},
    {RuleKind::rem_line, "#forms: words\r\nDECLARE SUB\r\n", "MYDECLARE SUB x", "MYDECLARE SUB x"},
    {RuleKind::rem_line, "#forms: words\r\nDECLARE SUB\r\n", "DECLARE SUB x", "REM DECLARE SUB x"},
    {RuleKind::rem_line, "#forms: words\r\nDECLARE SUB\r\n", "DECLARE SUBX", "DECLARE SUBX"},
    {RuleKind::deletion, "#forms: words\r\nCOUNT\r\n", "count$ = 1", "count$ = 1"},
    {RuleKind::deletion, "#forms: words\r\nCOUNT\r\n", "count% = count& + count!",
     "count% = count& + count!"},
    {RuleKind::deletion, "#forms: words\r\nCOUNT\r\n", "count# = countx + count_",
     "count# = countx + count_"},
    {RuleKind::deletion, "#forms: words\r\nCOUNT\r\n", "x = count + 1", "x =  + 1"},
    {RuleKind::replace, "#forms: words\r\nSHOWMESSAGE@@MsgBox\r\n", "CallShowMessage(1)",
     "CallShowMessage(1)"},
    {RuleKind::replace, "#forms: words\r\nSHOWMESSAGE@@MsgBox\r\n", "ShowMessageBox(1)",
     "ShowMessageBox(1)"},
    {RuleKind::replace, "#forms: words\r\nSHOWMESSAGE@@MsgBox\r\n", "ShowMessage(1)", "MsgBox(1)"},
    // the first occurrence that the form accepts, not the first occurrence
    {RuleKind::deletion, "#forms: words\r\nBYVAL \r\n", "XBYVAL BYVAL a", "XBYVAL a"},
    // every
    {RuleKind::deletion, "#forms: every\r\nBYVAL \r\n",
     "FUNCTION Add(BYVAL a AS INTEGER, BYVAL b AS INTEGER)",
     "FUNCTION Add(a AS INTEGER, b AS INTEGER)"},
    {RuleKind::replace, "#forms: every\r\nA@@AA\r\n", "a a", "AA AA"},  // not searched again
    {RuleKind::deletion, "#forms: every\r\nAA\r\n", "aaaaa", "a"},      // no overlaps
    {RuleKind::deletion, "#forms: every\r\nAB\r\n", "aabb", "ab"},      // nor a joined one
    {RuleKind::deletion, "#forms: every words\r\nBYVAL \r\n", "BYVAL XBYVAL BYVAL a", "XBYVAL a"},
    // code
    {RuleKind::rem_line, "#forms: code\r\n$APPTYPE\r\n", "$APPTYPE CONSOLE",
     "REM $APPTYPE CONSOLE"},
    {RuleKind::rem_line, "#forms: code\r\n$APPTYPE\r\n", "REM $APPTYPE CONSOLE",
     "REM $APPTYPE CONSOLE"},
    {RuleKind::rem_line, "#forms: code\r\n$APPTYPE\r\n", "  rem $APPTYPE", "  rem $APPTYPE"},
    {RuleKind::rem_line, "#forms: code\r\n$APPTYPE\r\n", "10 REM $APPTYPE", "10 REM $APPTYPE"},
    {RuleKind::rem_line, "#forms: code\r\nDECLARE SUB\r\n", "PRINT \"DECLARE SUB is old\" : x = 1",
     "PRINT \"DECLARE SUB is old\" : x = 1"},
    {RuleKind::rem_line, "#forms: code\r\nDECLARE SUB\r\n", "x = 1 ' DECLARE SUB",
     "x = 1 ' DECLARE SUB"},
    {RuleKind::deletion, "#forms: code\r\nBYVAL \r\n", "PRINT \"Pass it BYVAL please\"",
     "PRINT \"Pass it BYVAL please\""},
    {RuleKind::deletion, "#forms: code\r\nBYVAL \r\n", "PRINT \"a\"\"BYVAL x\" : f(BYVAL y)",
     "PRINT \"a\"\"BYVAL x\" : f(y)"},
    {RuleKind::deletion, "#forms: code\r\nBYVAL \r\n", "x = 1 : REM BYVAL here",
     "x = 1 : REM BYVAL here"},
    {RuleKind::deletion, "#forms: code\r\nBYVAL \r\n", "IF a THEN REM BYVAL x",
     "IF a THEN REM BYVAL x"},
    {RuleKind::deletion, "#forms: code\r\nBYVAL \r\n", "lorem = 1 : f(BYVAL y)",
     "lorem = 1 : f(y)"},
    {RuleKind::deletion, "#forms: code\r\nX\"\r\n", "PRINT x\"",
     "PRINT x\""},  // a quote is no code
    {RuleKind::replace, "#forms: code every\r\nA@@B\r\n", "a \"a\" a ' a", "B \"a\" B ' a"},
    // a replacement that splits the line, in the last pass
    {RuleKind::replace, "#forms: code\r\nA@@Z\r\r\n", "a\nb", "Z\r\nb"},
    // no forms: the plain substring reading, the first occurrence
    {RuleKind::deletion, "BYVAL \r\n", "f(BYVAL a, BYVAL b)", "f(a, BYVAL b)"},
    {RuleKind::rem_line, "$APPTYPE\r\n", "REM $APPTYPE", "REM REM $APPTYPE"},
};

// The expected texts are written by hand, so a misreading shared by the fast and the plain passes
// shows here, where comparing the two with each other would not find it.
TEST(Forms, RulePassesReadThem) {
  for (const PassCase& c : kPassCases) {
    // A list of one pass, so that no other kind touches the line before or after it.
    const std::vector<RulePass> passes = {{c.kind, split_lines(c.database)}};
    // EXPECT_EQ goes on after a failure, so one run lists all the cases that fail.
    EXPECT_EQ(RulePasses(passes).run(c.line), c.expected + "\r\n") << c.database << c.line;
    EXPECT_EQ(plain_rule_passes(c.line, passes), c.expected + "\r\n") << c.database << c.line;
  }
}

// All three forms with the five entries that rewrite, and none that only narrows. Cases about
// narrowing, or about a single form, bring a database of their own.
const TextStr kCodeForms = "#forms: words every code\r\n++\r\n--\r\n-=\r\n+=\r\nSENDER AS\r\n";

// As PassCase, but without a kind, since there is only the edit-line pass to run.
struct EditCase {
  TextStr database;
  TextStr line;
  TextStr expected;
};

// Parentheses are added only where a "+" or "-" joins terms at the outer level of the operand: "a
// + b" gets them, while "-1", "1E-5" and "(a + b)" do not. For narrowing, take "a++ : b++" with
// ":" as the first entry: it is found at offset 4, the first statement ends before it and is
// rewritten, the second ends at 9 and is left. In the line with a quoted "THEN", the one at 10 is
// the first in code and stops "b++" after it. Without forms, all the text before "+=" is repeated,
// its four blanks included.
const EditCase kEditCases[] = {
    {kCodeForms, "IF seed%<0 THEN seed%+=&80000000", "IF seed%<0 THEN seed% = seed% + &80000000"},
    {kCodeForms, "x = 1 : count++", "x = 1 : INC count"},
    {kCodeForms, "count++", "INC count"},
    {kCodeForms, "   i--", "   DEC i"},
    {kCodeForms, "    a += 1", "    a = a + 1"},
    {kCodeForms, "n -= 1", "n = n - 1"},
    {kCodeForms, "n -= a + b", "n = n - (a + b)"},
    {kCodeForms, "n -= -1", "n = n - -1"},
    {kCodeForms, "n -= 1E-5", "n = n - 1E-5"},
    {kCodeForms, "n -= (a + b)", "n = n - (a + b)"},
    {kCodeForms, "total += a + b", "total = total + a + b"},
    {kCodeForms, "count++ : x = 1", "INC count : x = 1"},
    {kCodeForms, "IF a THEN b++ ELSE c--", "IF a THEN INC b ELSE DEC c"},
    {kCodeForms, "if a then b++ else c--", "if a then INC b else DEC c"},
    {kCodeForms, "10 n+=1", "10 n = n + 1"},
    {kCodeForms, "x++ ' note", "INC x ' note"},
    {kCodeForms, "x = 1 : y += 2 : z++", "x = 1 : y = y + 2 : INC z"},
    {kCodeForms, "a(i + 1)++", "INC a(i + 1)"},
    {kCodeForms, "form.total -= 3", "form.total = form.total - 3"},
    {kCodeForms, "name$ += \"x\"", "name$ = name$ + \"x\""},
    {kCodeForms, "PRINT \"a\" : q++", "PRINT \"a\" : INC q"},
    // left as written
    {kCodeForms, "y = x++", "y = x++"},
    {kCodeForms, "PRINT x++", "PRINT x++"},
    {kCodeForms, "a = b-- + 1", "a = b-- + 1"},
    {kCodeForms, "3++", "3++"},
    {kCodeForms, "++", "++"},
    {kCodeForms, "x +=", "x +="},
    {kCodeForms, "------", "------"},
    {kCodeForms, "x+++", "x+++"},
    {kCodeForms, "x----=1", "x----=1"},
    {kCodeForms, "PRINT \"C++ rocks\"", "PRINT \"C++ rocks\""},
    {kCodeForms, "x = 1 ' i++ later", "x = 1 ' i++ later"},
    {kCodeForms, "REM ----", "REM ----"},
    {kCodeForms, "REM x++", "REM x++"},
    {kCodeForms, "' x++", "' x++"},
    {kCodeForms, "x = 1 : REM y++", "x = 1 : REM y++"},
    // SENDER AS
    {kCodeForms, "SUB Button1Click(Sender AS Object)", "SUB Button1Click"},
    {kCodeForms, "sub g (sender as x)", "sub g"},
    {kCodeForms, "SUB f(Sender AS X) : x++", "SUB f : INC x"},
    {kCodeForms, "SUB f(Sender AS X) ' handler", "SUB f ' handler"},
    {kCodeForms, "SUB H(Sender AS PushKey, Key AS BYTE, Shift AS INTEGER)",
     "SUB H(Sender AS PushKey, Key AS BYTE, Shift AS INTEGER)"},
    {kCodeForms, "MsgBox(\"Sender AS x\")", "MsgBox(\"Sender AS x\")"},
    {kCodeForms, "Sender AS Object", "Sender AS Object"},
    {kCodeForms, "SUB f(MySender AS X)", "SUB f(MySender AS X)"},  // words
    // the database decides which operators, and entries that rewrite nothing still narrow
    {"#forms: code\r\n++\r\n", "i-- : j++", "i-- : INC j"},
    {"#forms: code\r\n:\r\n++\r\n", "a++ : b++", "INC a : b++"},
    {"#forms: code\r\nTHEN\r\n++\r\n", "IF a THEN b++", "IF a THEN b++"},
    {"#forms: code\r\nTHEN\r\n++\r\n", "IF \"THEN\" THEN b++", "IF \"THEN\" THEN b++"},
    {"#forms: code\r\nX\r\n++\r\n", "a++ : PRINT \"x\"", "INC a : PRINT \"x\""},  // not in code
    // words without code: the substring rewrites, found only as words
    {"#forms: words\r\nTHEN\r\n++\r\n", "ATHEN b++", "INC ATHEN b"},
    {"#forms: words\r\nTHEN\r\n++\r\n", "IF a THEN b++", "IF a THEN b++"},
    // no forms: as before
    {"++\r\n--\r\n-=\r\n+=\r\n", "    a += 1", "    a =    a + 1"},
    {"++\r\n--\r\n-=\r\n+=\r\n", "   i--", "DEC    i"},
};

// Both renderings must give the hand-written result, including the many lines that have to come
// out unchanged because the operator stands inside an expression, a string or a comment.
TEST(Forms, EditLineReadsThem) {
  for (const EditCase& c : kEditCases) {
    // The header is still the first of these lines. Both sides get it unparsed and must read the
    // forms from it themselves.
    const std::vector<TextStr> entries = split_lines(c.database);
    EXPECT_EQ(EditLineRules(entries).run(c.line), c.expected + "\r\n") << c.database << c.line;
    EXPECT_EQ(plain_edit_line_pass(c.line, entries), c.expected + "\r\n") << c.database << c.line;
  }
}

}  // namespace
