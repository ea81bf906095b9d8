/*
 * Runs the edit-line step with an EditLineReview attached and compares the warnings from finish()
 * with the expected kinds or texts. The first tests go through a helper that joins many lines into
 * a single text, so a case's place in its array is also its line number. The later ones run one
 * line at a time and check the exact wording. Wherever an observer is used, it is built from the
 * same rules as the converter, and finish() is read after run() has fed it.
 */
#include "review/edit_line_review.h"

#include <gtest/gtest.h>

#include "rules/edit_line.h"
#include "toolkit/environment.h"

namespace {

// Four operators and the sender entry, with no entry for a quote, a comment mark or ":". Nothing
// narrows the search here, so a line left alone under the shipped list can be rewritten under this
// one.
const std::vector<TextStr> kFive = {"++", "--", "-=", "+=", "SENDER AS"};

// The edit-line database as shipped before the forms: substring entries that narrow.
std::vector<TextStr> shipped() {
  return {"SENDER AS", "REM ",  "THEN ", "ELSE ", "'",   "\"", ":",  "Rem ", "rem ",
          "Then ",     "then ", "Else ", "else ", "---", "++", "--", "-=",   "+="};
}

// The lines joined into one text, converted under the entries; every warning as
// "LINE: warning: KIND".
std::vector<std::string> review(const std::vector<TextStr>& entries,
                                const std::vector<TextStr>& lines) {
  TextStr text;
  for (const TextStr& line : lines) {
    append_line(text, line);
  }
  const Database database = parse_database(RuleKind::edit_line, entries);
  const std::vector<Rule>& rules = database.rules;
  EditLineReview observer(rules);
  // The observer is passed to only one of the two runs, so no warning is counted twice; the other
  // run gives the plain result to compare with.
  EXPECT_EQ(EditLineRules(rules).run(text, &observer), EditLineRules(rules).run(text))
      << "reviewing changes nothing";
  std::vector<std::string> seen;
  for (const ReviewWarning& w : observer.finish()) {
    EXPECT_EQ(w.step, 4u);
    // Only the line and the kind are kept here; the wording is checked by the tests that build
    // their own observer.
    seen.push_back(std::to_string(w.line) + ": warning: " + warning_kind_name(w.kind));
  }
  return seen;
}

// An empty list means the line must give no warning under that database; a kind listed twice means
// two warnings on the same line.
struct Case {
  TextStr line;
  std::vector<std::string> with_shipped;  // the kinds, in order
  std::vector<std::string> with_five;
};

// In the first case the shipped ":" entry stops the search, so "++" stays and is unconverted; the
// five entries rewrite it with "x = 1 : count" before it, which holds two statements. "------"
// holds three "--": the shipped list leaves all three, while the five entries rewrite one with
// nothing before it and leave two.
const Case kWarned[] = {
    {"x = 1 : count++", {"unconverted"}, {"multi-statement"}},
    {"IF a THEN b++", {"unconverted"}, {"multi-statement"}},
    {"a++ : b++", {"unconverted"}, {"unconverted"}},
    {"10 n+=1", {"line-number"}, {"line-number"}},
    {"PRINT \"C++ rocks\"", {}, {"in-string"}},
    {"MsgBox(\"Sender AS x\")", {"in-string"}, {"in-string"}},
    {"x = 1 ' i++ later", {}, {"in-comment"}},
    {"REM ----", {}, {"not-a-name", "unconverted"}},
    {"------",
     {"unconverted", "unconverted", "unconverted"},
     {"no-operand", "unconverted", "unconverted"}},
    {"y = x++", {"not-a-name"}, {"not-a-name"}},
    {"PRINT a + ++b", {"not-a-name"}, {"not-a-name"}},
    {"n -= a + b", {"precedence"}, {"precedence"}},
    {"x = a-- + b++",
     {"not-a-name", "second-rewrite", "not-a-name", "unconverted"},
     {"not-a-name", "second-rewrite", "not-a-name", "unconverted"}},
    {"SUB f(Sender AS X) : x = 1", {"sender-cut"}, {"sender-cut"}},
    {"SUB g(Sender AS X) ' handler", {"sender-cut"}, {"sender-cut"}},
    // Every operator left is warned, not only the first.
    {"x = 1 : a++ : b--", {"unconverted", "unconverted"}, {"multi-statement", "unconverted"}},
    {"SUB H(Sender AS PushKey, Key AS BYTE)", {"sender-cut"}, {"sender-cut"}},
};

// Near misses of the warned lines: the operator stands before the ":" or the comment, the sum
// after "-=" is in parentheses, or the "-" is a sign or part of an exponent, as in "1E-5".
const TextStr kOrdinary[] = {
    "count++",
    "   i--",
    "n -= 1",
    "total += price",
    "SUB Button1Click(Sender AS Object)",
    "count++ : PRINT count",
    "count-- ' one step back",
    "i++ : PRINT \"a\"",
    "a(i + 1) += 2",
    "form.total -= 1",
    "name$ += \"x\"",
    "n -= -1",
    "n -= (a + b)",
    "n -= 1E-5",
    "x = y",
    "' count++",
};

TEST(EditLineReview, WarnsOfEachKind) {
  for (const bool five : {false, true}) {
    SCOPED_TRACE(five ? "the five entries" : "the shipped database");
    std::vector<TextStr> lines;
    std::vector<std::string> expected;
    for (const Case& c : kWarned) {
      lines.push_back(c.line);
      for (const std::string& kind : five ? c.with_five : c.with_shipped) {
        // The line is already pushed, so the size is its number counted from 1. "------" is the
        // ninth case, so under the shipped list it adds "9: warning: unconverted" three times.
        expected.push_back(std::to_string(lines.size()) + ": warning: " + kind);
      }
    }
    // The whole lists are compared, so an extra, missing or misplaced warning fails, as does state
    // carried over from one line to the next.
    EXPECT_EQ(review(five ? kFive : shipped(), lines), expected);
  }
}

TEST(EditLineReview, OrdinaryLinesGetNoWarning) {
  const std::vector<TextStr> lines(std::begin(kOrdinary), std::end(kOrdinary));
  EXPECT_EQ(review(shipped(), lines), std::vector<std::string>());
  EXPECT_EQ(review(kFive, lines), std::vector<std::string>());
}

TEST(EditLineReview, ShippedDatabaseLeavesMixedLinesAsWritten) {
  const EditLineRules rules(shipped());
  // Each of these has its operator behind a separator, a quote or a comment mark, or is a run of
  // signs, which the shipped entries keep from being rewritten.
  for (const TextStr line : {"x = 1 : count++", "IF a THEN b++", "If a Then b++ ' rem x",
                             "PRINT \"C++\"", "REM ----", "x = 1 ' i++ later", "------"}) {
    // The input has no line end but the output does, so "as written" means the line plus "\r\n".
    EXPECT_EQ(rules.run(line), line + "\r\n");
  }
}

TEST(EditLineReview, TheTextNamesStepEntryAndCause) {
  struct Text {
    TextStr line;
    TextStr entry;
    TextStr text;
  };
  // Each line must give exactly one warning. In "a -= 1 : b++" the "-=" stands before the ":" and
  // is converted without a warning, so only the "++" after it is reported.
  const Text texts[] = {
      {"x = 1 : count++", "++",
       "step 4 (EDIT LINE): \"++\" was left as written: the search stopped at \":\""},
      {"a -= 1 : b++", "++",
       "step 4 (EDIT LINE): \"++\" was left as written: the search stopped at \":\""},
      {"n -= a + b", "-=",
       "step 4 (EDIT LINE): \"-=\" subtracts only the first term of \"a + b\": put it in "
       "parentheses"},
      {"SUB f(Sender AS X) : x = 1", "SENDER AS",
       "step 4 (EDIT LINE): \"SENDER AS\" dropped \": x = 1\" after the parameter list"},
      {"SUB H(Sender AS PushKey, Key AS BYTE, Shift AS INTEGER)", "SENDER AS",
       "step 4 (EDIT LINE): \"SENDER AS\" dropped the other parameters \"Key AS BYTE, Shift AS "
       "INTEGER\""},
  };
  const Database database = parse_database(RuleKind::edit_line, shipped());
  const std::vector<Rule>& rules = database.rules;
  for (const Text& t : texts) {
    EditLineReview observer(rules);
    EditLineRules(rules).run(t.line, &observer);
    const std::vector<ReviewWarning> warnings = observer.finish();
    // An ASSERT, because the lines below read warnings[0], which an empty list does not have.
    ASSERT_EQ(warnings.size(), 1u) << t.line;
    EXPECT_EQ(warnings[0].entry, t.entry);
    EXPECT_EQ(warnings[0].text, t.text);
  }
  // This cause needs a list without ":". Under the shipped entries the same "a++ : b++" would be
  // put down to the search stopping at ":".
  const Database five_database = parse_database(RuleKind::edit_line, kFive);
  const std::vector<Rule>& five = five_database.rules;
  EditLineReview observer(five);
  EditLineRules(five).run("a++ : b++", &observer);
  const std::vector<ReviewWarning> warnings = observer.finish();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text,
            "step 4 (EDIT LINE): \"++\" was left as written: after \"++\" rewrote the line, "
            "only the text before it was searched");
}

// Under the form "code": only what is left as written is warned, each with its cause.
TEST(EditLineReview, UnderCodeWarnsWhatIsLeft) {
  struct Case {
    TextStr database;
    TextStr line;
    std::vector<std::string> texts;  // "KIND: TEXT" of each warning, in order
  };
  // The first line sets the forms and the rest are the entries, one on each line, so this is the
  // list of five with whole words, every occurrence and code only.
  const TextStr five = "#forms: words every code\r\n++\r\n--\r\n-=\r\n+=\r\nSENDER AS\r\n";
  // A ":" entry still narrows under the code form when "every" is not set: in "a++ : b++ : c--"
  // the first operator is converted and the two behind the ":" are warned.
  const Case cases[] = {
      {five,
       "y = x++",
       {"unconverted: \"++\" was left as written: it is not a statement of its own"}},
      {five,
       "a = b-- + 1 : c++",
       {"unconverted: \"--\" was left as written: it is not a statement of its own"}},
      {five,
       "x = a-- + b++",
       {"unconverted: \"--\" was left as written: it is not a statement of its own",
        "unconverted: \"++\" was left as written: it is not a statement of its own"}},
      {five,
       "3++",
       {"unconverted: \"++\" was left as written: its operand \"3\" is not a variable"}},
      {five, "++", {"unconverted: \"++\" was left as written: it has no operand"}},
      {five,
       "SUB H(Sender AS PushKey, Key AS BYTE)",
       {"sender-cut: \"SENDER AS\" left \"(Sender AS PushKey, Key AS BYTE)\" as written: it holds "
        "other parameters too"}},
      {"#forms: code\r\n:\r\n++\r\n--\r\n",
       "a++ : b++ : c--",
       {"unconverted: \"++\" was left as written: the search stopped at \":\"",
        "unconverted: \"--\" was left as written: the search stopped at \":\""}},
      // what the form converts, or never reads, is not warned
      {five, "x = 1 : a++ : b--", {}},
      {five, "IF a THEN b++ ELSE c--", {}},
      {five, "n -= a + b", {}},
      {five, "SUB f(Sender AS X) : x = 1", {}},
      {five, "PRINT \"C++\" ' i++", {}},
      {five, "REM ----", {}},
      {five, "------", {}},  // three or more of one sign are no operator
      {five, "x = y --- z", {}},
  };
  for (const Case& c : cases) {
    const Database database = parse_database(RuleKind::edit_line, split_lines(c.database));
    // The forms go to the observer as well as the rules, since the converter below takes them from
    // the same database and both must judge a line alike.
    EditLineReview observer(database.rules, database.forms);
    const EditLineRules rules(database);
    EXPECT_EQ(rules.run(c.line, &observer), rules.run(c.line)) << "reviewing changes nothing";
    std::vector<std::string> texts;
    for (const ReviewWarning& w : observer.finish()) {
      // Drops "step 4 (EDIT LINE): ", which is 20 characters long, so the cases hold only the kind
      // and the cause.
      texts.push_back(TextStr(warning_kind_name(w.kind)) + ": " + w.text.substr(20));
    }
    EXPECT_EQ(texts, c.texts) << c.line;
  }
}

}  // namespace
