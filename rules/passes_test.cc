/*
 * Runs short texts through RulePasses and compares the whole output, byte for byte. Each kind of
 * rule has a table of cases that goes through check and run_one, which build a one-pass RulePasses
 * from the database text. The remaining tests build RulePasses directly, to see how passes follow
 * one another, what happens with none, and what an observer is told.
 */
#include "rules/passes.h"

#include <gtest/gtest.h>

namespace {

// Lines joined with CR LF, each one ended by it.
TextStr crlf(std::initializer_list<TextStr> lines) {
  // An empty line still gets its CR LF, so crlf({""}) is one empty line, while "" is a text with
  // no line at all.
  TextStr text;
  for (const TextStr& line : lines) {
    append_line(text, line);
  }
  return text;
}

// The database is one text, cut into entries by split_lines, so a case can also test how entries
// are separated. The name appears only in the failure message.
struct Case {
  const char* name;
  TextStr database;
  TextStr text;
  TextStr expected;
};

// One pass of the kind, with the database's lines as its entries.
TextStr run_one(RuleKind kind, const TextStr& database, const TextStr& text) {
  return RulePasses({{kind, split_lines(database)}}).run(text);
}

// EXPECT_EQ lets the rest of the table run after a failure, so the name is needed to tell which
// case broke.
void check(RuleKind kind, const Case& c) {
  EXPECT_EQ(run_one(kind, c.database, c.text), c.expected) << c.name;
}

TEST(RemLinePass, Cases) {
  // Keywords are compared with the upper-cased line, so "DECLARE" finds "declare" but the keyword
  // "declare" finds nothing. Only CR LF ends a line: "a\nb\nc\n" is a single line, which gets one
  // REM in front and a CR LF after its last LF.
  const Case cases[] = {
      {"prefix goes before the indentation", crlf({"DECLARE"}), crlf({"   declare sub f"}),
       crlf({"REM    declare sub f"})},
      {"one REM per line", crlf({"DECLARE", "SUB"}), crlf({"declare sub f"}),
       crlf({"REM declare sub f"})},
      {"lower-case keyword never matches", crlf({"declare"}), crlf({"declare", "DECLARE"}),
       crlf({"declare", "DECLARE"})},
      {"comment and empty lines untouched", crlf({"X"}), crlf({"' x", "", "x"}),
       crlf({"' x", "", "REM x"})},
      {"empty keyword matches nothing", crlf({"", "Q"}), crlf({"x", "q"}), crlf({"x", "REM q"})},
      {"an apostrophe keyword is ordinary", crlf({"'"}), crlf({"a ' b"}), crlf({"REM a ' b"})},
      {"LF-only file is one line", crlf({"B"}), "a\nb\nc\n", "REM a\nb\nc\n\r\n"},
      {"spaces in a keyword must be present", crlf({"END SUB"}), crlf({"endsub", "end  sub"}),
       crlf({"endsub", "end  sub"})},
      {"empty database rewrites the frame only", "", "x\r\ny", "x\r\ny\r\n"},
  };
  for (const Case& c : cases) {
    check(RuleKind::rem_line, c);
  }
}

TEST(DeletePass, Cases) {
  // Entries work in turn on the line as the earlier ones left it: "aXb" loses its X, becomes "ab",
  // and then "AB" removes the rest. The emptied line keeps its CR LF, so the number of lines stays
  // the same.
  const Case cases[] = {
      {"first occurrence only", crlf({"BYVAL "}), crlf({"sub f(byval x, byval y)"}),
       crlf({"sub f(x, byval y)"})},
      {"later keyword sees the shortened line", crlf({"BYVAL ", "BYREF "}),
       crlf({"f(byval a, byref b)"}), crlf({"f(a, b)"})},
      {"a deletion can join text a later keyword matches", crlf({"X", "AB"}), crlf({"aXb"}),
       crlf({""})},
      {"whole line deleted leaves an empty line", crlf({"END"}), crlf({"end", "x"}),
       crlf({"", "x"})},
      {"REM keyword undoes the rem-line prefix", crlf({"REM "}), crlf({"REM declare x"}),
       crlf({"declare x"})},
      {"deleting keeps the line's own case", crlf({"B"}), crlf({"aBcbd"}), crlf({"acbd"})},
      {"a lone CR and LF joined by a deletion end a line for the next pass", crlf({"X"}),
       "a\rx\nb\r\n", "a\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    check(RuleKind::deletion, c);
  }
}

TEST(DeletePass, JoinedCrLfSplitsTheLineForTheNextPass) {
  // Removing the X brings the CR and LF together, so the first line "a\rX\nb" becomes two. The
  // second pass must see "b" as a line of its own; keeping the first pass's line division would
  // put the REM in front of "a".
  const TextStr source = "a\rX\nb\r\n";
  const TextStr expected = "a\r\nREM b\r\n";
  // One pass after the other, and both prepared together.
  EXPECT_EQ(run_one(RuleKind::rem_line, "B", run_one(RuleKind::deletion, "X", source)), expected);
  EXPECT_EQ(RulePasses({{RuleKind::deletion, {"X"}}, {RuleKind::rem_line, {"B"}}}).run(source),
            expected);
}

TEST(RulePasses, NoPassLeavesTheTextAsItIs) {
  // With no pass the text isn't rebuilt line by line, so no final CR LF is added. A pass with an
  // empty database does add it.
  EXPECT_EQ(RulePasses({}).run("a\nb"), "a\nb");
}

TEST(ReplacePass, Cases) {
  // The first @@ ends the find text and a second one ends the replacement. "A@@@B" therefore
  // splits into "A" and "@B", and "C@@@@D" into "C" and nothing, with the D ignored. Find texts
  // are compared in upper case, even with text an earlier pair put in: "a" becomes "b", which
  // "B@@c" then turns into "c".
  const Case cases[] = {
      {"indentation and rest kept", crlf({"SHOWMESSAGE@@MsgBox"}), crlf({"  showmessage(msg)"}),
       crlf({"  MsgBox(msg)"})},
      {"no @@ removes the find text", crlf({"$INCLUDE"}), crlf({"$include \"x\""}),
       crlf({" \"x\""})},
      {"text after a second @@ ignored", crlf({"A@@B@@C"}), crlf({"a"}), crlf({"B"})},
      {"a replacement feeds a later pair", crlf({"X@@Y", "Y@@Z"}), crlf({"x"}), crlf({"Z"})},
      {"blank line keeps pairs aligned", crlf({"A@@1", "", "B@@2"}), crlf({"a b"}), crlf({"1 2"})},
      {"first occurrence only", crlf({"A@@B"}), crlf({"aa", "aa"}), crlf({"Ba", "Ba"})},
      {"@@@ puts an @ in the replacement", crlf({"A@@@B"}), crlf({"a"}), crlf({"@B"})},
      {"empty replacement removes", crlf({"A@@", "C@@@@D"}), crlf({"abc"}), crlf({"b"})},
      {"empty find never matches", crlf({"@@X", ""}), crlf({"abc"}), crlf({"abc"})},
      {"spaces belong to both texts", crlf({"A @@ B"}), crlf({"xa y"}), crlf({"x By"})},
      {"comment lines kept", crlf({"A@@B"}), "'a\r\n'a", crlf({"'a", "'a"})},
      {"empty text stays empty", crlf({"A@@B"}), "", ""},
      {"LF-only database is one pair", "A@@B\nC@@D\n", crlf({"a", "c"}), crlf({"B\nC", "c"})},
      {"later pair matches replacement of any case", crlf({"A@@b", "B@@c"}), crlf({"a"}),
       crlf({"c"})},
  };
  for (const Case& c : cases) {
    check(RuleKind::replace, c);
  }
}

}  // namespace

namespace {

// Every application, written out as "pass.entry@line: before -> after (offset)".
class Recorder : public PassObserver {
 public:
  // Pass, entry and offset count from 0, the line number from 1. In "f(byval q)" the match at
  // offset 2 is the third byte.
  void applied(const Application& a) override {
    EXPECT_EQ(a.found_in, a.before) << "a rule pass searches the line itself";
    seen.push_back(std::to_string(a.pass) + "." + std::to_string(a.entry) + "@" +
                   std::to_string(a.line_number()) + ": " + TextStr(a.before) + " -> " +
                   TextStr(a.after) + " (" + std::to_string(a.offset) + ")");
  }
  std::vector<std::string> seen;
};

TEST(RulePasses, TellTheObserverEveryEntryApplied) {
  const RulePasses passes({{RuleKind::rem_line, {"X", "DECLARE"}},
                           {RuleKind::deletion, {"BYVAL ", "Q"}},
                           {RuleKind::replace, {"A@@b", "B@@c"}}});
  Recorder recorder;
  const TextStr source = "' declare\r\nf(byval q)\r\n\r\n  declare a\r\nnone";
  const TextStr result = passes.run(source, &recorder);
  EXPECT_EQ(result, passes.run(source)) << "observing changes nothing";
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{
                               "1.0@2: f(byval q) -> f(q) (2)",
                               "1.1@2: f(q) -> f() (2)",
                               "0.1@4:   declare a -> REM   declare a (2)",
                               "2.0@4: REM   declare a -> REM   declbre a (10)",
                               "2.1@4: REM   declbre a -> REM   declcre a (10)",
                           }));
}

}  // namespace
