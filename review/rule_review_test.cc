/*
 * Runs small texts through RulePasses with a RuleReview as observer and checks which warnings it
 * gathers. Most tests go through review(), which joins the lines into one text, runs it with and
 * without the observer, and turns the warnings into short strings holding line, kind and step.
 * Where the entry or the full message matters, a test reads the observer's warnings directly. The
 * passes must stay alive as long as the observer, so they are held in a local or by the calling
 * expression.
 */
#include "review/rule_review.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/environment.h"

namespace {

// The starter databases as shipped before the forms: plain substrings.
std::vector<RulePass> shipped() {
  // In the replace pass an entry is its find text, "@@" and its replacement. A blank or "(" that
  // ends a find text must match too, so "BYREF " is not found in "BYREF)".
  return {
      {RuleKind::rem_line,
       {"$APPTYPE", "$TYPECHECK", "$OPTIMIZE", "$ESCAPECHARS", "DECLARE SUB", "DECLARE FUNCTION"}},
      {RuleKind::deletion, {"BYVAL ", "BYREF "}},
      {RuleKind::replace,
       {"SHOWMESSAGE(@@MsgBox(", "SHOWMESSAGE @@MsgBox ", "$INCLUDE@@#include"}}};
}

// The lines joined into one text, converted; every warning as "LINE: warning: KIND (step N)".
std::vector<std::string> review(const std::vector<RulePass>& passes,
                                const std::vector<TextStr>& lines) {
  TextStr text;
  for (const TextStr& line : lines) {
    append_line(text, line);
  }
  RuleReview observer(passes);
  // The second run, without an observer, gives the text to compare with. EXPECT is needed here:
  // the fatal ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(RulePasses(passes).run(text, &observer), RulePasses(passes).run(text))
      << "reviewing changes nothing";
  std::vector<std::string> seen;
  for (const ReviewWarning& w : observer.warnings()) {
    seen.push_back(std::to_string(w.line) + ": warning: " + warning_kind_name(w.kind) + " (step " +
                   std::to_string(w.step) + ")");
  }
  return seen;
}

TEST(RuleReview, WarnsOfEachKind) {
  struct Case {
    TextStr line;
    std::vector<std::string> kinds;  // "KIND (step N)", in order
  };
  // Each line is built to raise one kind. In "f(byval a, byref b)" the entries "BYVAL " and "BYREF
  // " both rewrite the line, so the second raises second-rewrite; in "CallShowMessage(" the find
  // text starts after "Call", inside the name.
  const Case cases[] = {
      {"PRINT \"DECLARE SUB is obsolete\" : x = 1", {"in-string (step 1)"}},
      {"PRINT \"Pass it BYVAL please\"", {"in-string (step 2)"}},
      {"x = 1 ' old DECLARE SUB form", {"in-comment (step 1)"}},
      {"x = 1 : REM pass BYVAL here", {"in-comment (step 2)"}},
      {"f(byval a, byref b)", {"second-rewrite (step 2)"}},
      {"CallShowMessage(\"hi\")", {"partial-word (step 3)"}},
      {"$INCLUDEDIR \"lib\"", {"partial-word (step 3)"}},
  };
  std::vector<TextStr> lines;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    for (const std::string& kind : c.kinds) {
      // Lines count from 1, so the size after push_back is the number of the line just added: the
      // third case expects "3: warning: in-comment (step 1)".
      expected.push_back(std::to_string(lines.size()) + ": warning: " + kind);
    }
  }
  EXPECT_EQ(review(shipped(), lines), expected);
}

TEST(RuleReview, OrdinaryLinesGetNoWarning) {
  const std::vector<TextStr> lines = {
      "$APPTYPE CONSOLE",
      "$INCLUDE \"app.inc\"",
      "SUB Greet (BYVAL who AS STRING)",
      "    ShowMessage(\"Hello, \" + who)",
      "ShowMessage \"hi\"",
      "ShowMessageBox(\"hi\")",  // the shipped entry wants "(" or " " after the name
      "REM uses BYVAL here",     // a comment that is the whole line
      // Commented out by step 1, then not reviewed: the two deletions are harmless.
      "DECLARE SUB g(byval a, byref b)",
  };
  EXPECT_EQ(review(shipped(), lines), std::vector<std::string>());
}

TEST(RuleReview, TheTextNamesStepEntryAndName) {
  // A named local, since RuleReview keeps a reference and its constructor for a temporary is
  // deleted.
  const std::vector<RulePass> passes = {{RuleKind::deletion, {"BYVAL ", "BYREF "}},
                                        {RuleKind::replace, {"SHOWMESSAGE@@MsgBox"}}};
  RuleReview observer(passes);
  RulePasses(passes).run("f(byval a, byref b)\r\nShowMessageBox(\"hi\")", &observer);
  const std::vector<ReviewWarning>& w = observer.warnings();
  // Fatal on failure, because the indexing below needs both warnings to exist.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].line, 1u);
  EXPECT_EQ(w[0].entry, "BYREF ");
  EXPECT_EQ(w[0].text, "step 2 (DELETE): \"BYREF \" rewrote the line again, after \"BYVAL \"");
  EXPECT_EQ(w[1].line, 2u);
  EXPECT_EQ(w[1].entry, "SHOWMESSAGE@@MsgBox");
  EXPECT_EQ(w[1].text,
            "step 3 (REPLACE): \"SHOWMESSAGE@@MsgBox\" was found inside the longer name "
            "\"ShowMessageBox\"");
}

TEST(RuleReview, FormsLeaveOutTheKindsTheyRuleOut) {
  struct Case {
    TextStr forms;  // the "#forms:" line of each database, or none
    TextStr line;
    std::vector<std::string> kinds;
  };
  // "once" is raised when an entry acted on one occurrence and the line still holds another that
  // the forms accept. Under "every" none is left over; under "code" an occurrence in a string
  // literal does not count, but one in code after that literal does.
  const Case cases[] = {
      {"", "f(byval a, byval b)", {"1: warning: once (step 2)"}},
      {"#forms: words", "f(byval a, byval b)", {"1: warning: once (step 2)"}},
      {"#forms: every", "f(byval a, byval b)", {}},
      {"#forms: code", "f(byval a) : PRINT \"byval \" : f(byval b)", {"1: warning: once (step 2)"}},
      {"#forms: code", "f(byval a) : PRINT \"byval \"", {}},  // what is left is in a string
      {"", "PRINT \"byval \"", {"1: warning: in-string (step 2)"}},
      {"#forms: code", "PRINT \"byval \"", {}},
      {"", "x(abyval b)", {"1: warning: partial-word (step 2)"}},
      {"#forms: words", "x(abyval b)", {}},
      {"#forms: words every code", "f(byval a, byval b) : PRINT \"byval \"", {}},
  };
  for (const Case& c : cases) {
    // The forms line goes ahead of the entry in the database text; without forms the database is
    // the entry alone.
    const TextStr head = c.forms.empty() ? "" : c.forms + "\r\n";
    const std::vector<RulePass> passes = {{RuleKind::deletion, split_lines(head + "BYVAL \r\n")}};
    EXPECT_EQ(review(passes, {c.line}), c.kinds) << c.forms << " " << c.line;
  }
  // The other occurrence is compared in any case, up to the line's last byte, and one cut
  // short by the line's end is none.
  const std::vector<RulePass> replace = {{RuleKind::replace, {"BYVAL@@v"}}};
  // In "bybyval byval" the first match is at offset 2 and the other ends on the last byte, so it
  // counts. In "byvalbyva" four bytes follow the match, one short of the five in "BYVAL".
  const struct {
    const char* line;
    bool once;
  } others[] = {
      {"byval a, ByVal", true}, {"byval a, BYVA", false}, {"BYVAL BYVALBYVAL", true},
      {"byval", false},         {"byvalbyva", false},     {"bybyval byval", true},
  };
  for (const auto& other : others) {
    const std::vector<std::string> expected =
        other.once ? std::vector<std::string>{"1: warning: once (step 3)"}
                   : std::vector<std::string>{};
    std::vector<std::string> found = review(replace, {other.line});
    // Some of these lines raise other kinds as well, such as partial-word for "bybyval", so
    // whatever is not "once" is dropped before comparing.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const std::string& w) { return w.find("once") == w.npos; }),
                found.end());
    EXPECT_EQ(found, expected) << other.line;
  }
  // What the replacement put there is not another occurrence.
  const std::vector<RulePass> doubling = {{RuleKind::replace, {"A@@AA"}}};
  EXPECT_EQ(review(doubling, {"a", "a a"}), std::vector<std::string>{"2: warning: once (step 3)"});
  const std::vector<RulePass> passes = {{RuleKind::deletion, {"BYVAL "}}};
  RuleReview observer(passes);
  RulePasses(passes).run("f(byval a, byval b)", &observer);
  ASSERT_EQ(observer.warnings().size(), 1u);
  EXPECT_EQ(observer.warnings()[0].text,
            "step 2 (DELETE): \"BYVAL \" acted on its first occurrence only: the line still holds "
            "it after the rewrite");
}

}  // namespace
