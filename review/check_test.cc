/*
 * Runs small databases, written as string literals, through check_database and compares the
 * findings. Most cases sit in one table and go through findings_of, which cuts each finding down
 * to its line, severity and kind, so rewording an explanation does not break them. Separate tests
 * cover LF line ends and the full wording of one finding.
 */
#include "review/check.h"

#include <gtest/gtest.h>

namespace {

// The findings' texts with the path "db" left out.
std::vector<std::string> findings_of(const TextStr& contents, RuleKind kind,
                                     LineEnds mode = LineEnds::crlf) {
  std::vector<std::string> texts;
  for (const Finding& finding : check_database("db", contents, kind, mode)) {
    // Checks on every finding that the flag and the word in the text agree, since the flag alone
    // decides the exit code.
    EXPECT_EQ(finding.warning, finding.text.find(": warning: ") != TextStr::npos);
    // Drops the three characters "db:", so the path passed above must keep that length.
    const TextStr text = finding.text.substr(3);
    // Finds where the kind's name starts, by skipping two ": " marks. In "2: warning: lowercase:
    // the entry" they stand at 1 and 10, so the name starts at 12; the next mark, at 21, ends the
    // part that is kept.
    const std::size_t kind = text.find(": ", text.find(": ") + 2) + 2;
    texts.push_back(text.substr(0, text.find(": ", kind)));
  }
  return texts;
}

TEST(CheckDatabase, OneFindingPerKind) {
  using K = RuleKind;
  struct Case {
    TextStr contents;
    RuleKind kind;
    std::vector<std::string> findings;  // "LINE: warning: KIND" or "LINE: note: KIND"
  };
  const Case cases[] = {
      {"DECLARE\r\nSUB\r\n", K::rem_line, {}},
      {"declare\r\n", K::rem_line, {"1: warning: lowercase"}},
      {"SHOWMESSAGE@@MsgBox\r\n", K::replace, {}},  // a replacement may hold any case
      {"ShowMessage@@MsgBox\r\n", K::replace, {"1: warning: lowercase"}},
      {"A\r\n\r\nB\r\n", K::deletion, {"2: warning: empty"}},
      {"@@X\r\n", K::replace, {"1: warning: empty"}},
      {"A\nB\nC\r\nD\r\n", K::rem_line, {"1: warning: lf-line-ends"}},
      {"A\rB\r\n", K::deletion, {"1: warning: cr"}},
      {"X\r\nY\r\nX\r\n", K::rem_line, {"3: warning: duplicate"}},
      {"X\r\nX\r\n", K::deletion, {}},  // a second deletion acts on a second occurrence
      {"$INCLUDE\r\n", K::replace, {"1: warning: no-at"}},
      {"A@@B@@C\r\n", K::replace, {"1: warning: extra-field"}},
      {"A@@@@B\r\n", K::replace, {"1: warning: extra-field"}},
      {"++\r\n:\r\nSENDER AS\r\n", K::edit_line, {"2: note: no-rewrite"}},
      {"sender as\r\n", K::edit_line, {"1: note: lowercase", "1: note: no-rewrite"}},
      {"then \r\n++\r\n", K::edit_line, {"1: note: lowercase", "1: note: no-rewrite"}},
      // the "#forms:" line
      {"#forms: words every code\r\nBYVAL \r\n", K::deletion, {}},
      {"#forms: words cod\r\nA\r\n", K::deletion, {"1: warning: unknown-form"}},
      {"#forms:\r\nA\r\n", K::deletion, {"1: warning: no-form"}},
      {"A\r\n#forms: words\r\n", K::deletion, {"2: warning: forms-line"}},
      {"#forms: words every code\r\nA\r\n", K::rem_line, {}},
      {"#forms: words every code\r\n++\r\n", K::edit_line, {}},
      {"#forms: code\r\nPRINT \"\r\n", K::rem_line, {"2: warning: code-form"}},
      {"#forms: code\r\nX'@@Y\r\nY@@'\r\n", K::replace, {"2: warning: code-form"}},
      {"PRINT \"\r\n", K::rem_line, {}},  // without code a quote may match
      // under code the edit-line search is never narrowed into the line's own case
      {"#forms: code\r\nsender as\r\n",
       K::edit_line,
       {"2: warning: lowercase", "2: note: no-rewrite"}},
      {"#forms: words\r\nsender as\r\n",
       K::edit_line,
       {"2: note: lowercase", "2: note: no-rewrite"}},
  };
  for (const Case& c : cases) {
    // The contents are printed on failure because all rows share this one expectation; the loop
    // then goes on to the next row.
    EXPECT_EQ(findings_of(c.contents, c.kind), c.findings) << ::testing::PrintToString(c.contents);
  }
}

// The same text read in CRLF mode would be one entry holding LF bytes and would give lf-line-ends.
TEST(CheckDatabase, LfModeReadsLfLines) {
  EXPECT_EQ(findings_of("A\nB\n", RuleKind::rem_line, LineEnds::lf), std::vector<std::string>{});
}

TEST(CheckDatabase, TextOfAFinding) {
  const std::vector<Finding> findings = check_database("database/delete.rq", "BYVAL \r\nbyref \r\n",
                                                       RuleKind::deletion, LineEnds::crlf);
  // Stops the test here on a wrong count, since findings[0] below needs an element to read.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].text,
            "database/delete.rq:2: warning: lowercase: the entry holds a lower-case letter, so "
            "it can never match: lines are searched upper-cased");
  EXPECT_EQ(findings_summary(findings), "1 warning, 0 notes");
}

}  // namespace
