#include "conversion/rule_tests.h"

#include <gtest/gtest.h>

namespace {

// "LINE:KIND" of each expected warning, separated by spaces.
std::string described(const std::vector<ExpectedWarning>& warnings) {
  std::string text;
  for (const ExpectedWarning& w : warnings) {
    text += (text.empty() ? "" : " ") + std::to_string(w.line) + ":" + w.kind;
  }
  return text;
}

ReviewWarning given(std::size_t line, WarningKind kind, const char* text = "") {
  return {line, kind, 4, "++", text};
}

TEST(ParseExpectedWarnings, ReadsLinesOfLineAndKind) {
  struct Case {
    const char* text;
    bool ok;
    const char* warnings;  // as read, when ok
    std::size_t bad_line;  // when not ok
    const char* what;
  };
  const Case cases[] = {
      {"", true, "", 0, ""},
      {"5: unconverted\r\n", true, "5:unconverted", 0, ""},
      {"5: unconverted\n12: once", true, "5:unconverted 12:once", 0, ""},  // LF, no last end
      {"3:once\r\n\r\n  \r\n3:\tonce  \r\n", true, "3:once 3:once", 0, ""},
      {"7: in-string\r\n1: sender-cut\r\n", true, "7:in-string 1:sender-cut", 0, ""},  // as given
      {"5: unconverted\r\nbogus\r\n", false, "", 2, "not \"LINE: KIND\""},
      {": once\r\n", false, "", 1, "not \"LINE: KIND\""},
      {"x5: once\r\n", false, "", 1, "not \"LINE: KIND\""},
      {" 5: once\r\n", false, "", 1, "not \"LINE: KIND\""},
      {"1234567890: once\r\n", false, "", 1, "not \"LINE: KIND\""},
      {"0: once\r\n", false, "", 1, "lines count from 1"},
      {"\r\n4: Once\r\n", false, "", 2, "\"Once\" is no warning kind"},
      {"4: once, twice\r\n", false, "", 1, "\"once, twice\" is no warning kind"},
      {"4:\r\n", false, "", 1, "\"\" is no warning kind"},
  };
  for (const Case& c : cases) {
    std::vector<ExpectedWarning> warnings;
    std::size_t bad_line = 0;
    TextStr what;
    const bool ok = parse_expected_warnings(c.text, warnings, bad_line, what);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_EQ(described(warnings), c.warnings) << c.text;
    } else {
      EXPECT_EQ(bad_line, c.bad_line) << c.text;
      EXPECT_EQ(what, c.what) << c.text;
    }
  }
}

TEST(ExpectedWarningsText, IsReadBackAsTheWarningsGiven) {
  const std::vector<ReviewWarning> warnings = {given(2, WarningKind::once),
                                               given(10, WarningKind::unconverted),
                                               given(10, WarningKind::unconverted)};
  EXPECT_EQ(expected_warnings_text(warnings, LineEnds::crlf),
            "2: once\r\n10: unconverted\r\n10: unconverted\r\n");
  const TextStr lf = expected_warnings_text(warnings, LineEnds::lf);
  EXPECT_EQ(lf, "2: once\n10: unconverted\n10: unconverted\n");
  std::vector<ExpectedWarning> read;
  std::size_t bad_line = 0;
  TextStr what;
  ASSERT_TRUE(parse_expected_warnings(lf, read, bad_line, what)) << what;
  EXPECT_TRUE(warning_differences(read, warnings).empty());
  EXPECT_EQ(expected_warnings_text({}, LineEnds::crlf), "");
}

TEST(WarningDifferences, GivesTheMissingAndTheUnexpectedByLine) {
  struct Case {
    std::vector<ExpectedWarning> expected;
    std::vector<ReviewWarning> given;
    const char* differences;  // "-LINE:KIND" missing, "+LINE:KIND:TEXT" unexpected
  };
  const Case cases[] = {
      {{}, {}, ""},
      {{{5, "unconverted"}}, {given(5, WarningKind::unconverted, "u")}, ""},
      {{{5, "unconverted"}}, {}, "-5:unconverted"},
      {{}, {given(5, WarningKind::once, "o")}, "+5:once:o"},
      // The same kind at another line is one missing and one unexpected.
      {{{4, "once"}}, {given(5, WarningKind::once, "o")}, "-4:once +5:once:o"},
      // Counted as often as they occur: one of two is missing, or one too many is given.
      {{{10, "unconverted"}, {10, "unconverted"}},
       {given(10, WarningKind::unconverted, "a")},
       "-10:unconverted"},
      {{{10, "unconverted"}},
       {given(10, WarningKind::unconverted, "a"), given(10, WarningKind::unconverted, "b")},
       "+10:unconverted:b"},
      // By line, then kind, whatever order the file lists them in; missing first on a key.
      {{{9, "once"}, {2, "sender-cut"}, {2, "in-string"}},
       {given(2, WarningKind::partial_word, "p"), given(9, WarningKind::once, "o"),
        given(1, WarningKind::once, "first")},
       "+1:once:first -2:in-string +2:partial-word:p -2:sender-cut"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const WarningDifference& d : warning_differences(c.expected, c.given)) {
      text += (text.empty() ? "" : " ") + std::string(d.given == nullptr ? "-" : "+") +
              std::to_string(d.line) + ":" + d.kind +
              (d.given != nullptr ? ":" + d.given->text : "");
    }
    EXPECT_EQ(text, c.differences);
  }
}

TEST(RuleTestNames, TakesEachSourceBesideItsExpectedResultInNameOrder) {
  const std::vector<FolderEntry> entries = {
      {"z.bas", EntryType::file},
      {"a.expected.bas", EntryType::file},
      {"a.bas", EntryType::file},
      {"a.warnings", EntryType::file},
      {"B.bas", EntryType::file},                // sorted by byte: upper case first
      {"m.n.bas", EntryType::file},              // NAME may hold a "."
      {"up.BAS", EntryType::file},               // ".bas" in lower case only
      {"notes.txt", EntryType::file},            // other files are passed over
      {".bas", EntryType::file},                 // no NAME
      {"lonely.expected.bas", EntryType::file},  // an expected result is never a case
      {"rq", EntryType::folder},                 // kelpin's cases are tansel's folder's folders
      {"dir.bas", EntryType::folder},
      {"link.bas", EntryType::other},
  };
  EXPECT_EQ(rule_test_names(entries), (std::vector<TextStr>{"B", "a", "m.n", "z"}));
}

TEST(RuleTestsFolder, IsTestsInTheDatabaseFolder) {
#ifdef _WIN32
  EXPECT_EQ(rule_tests_folder("database\\"), "database\\tests\\");
#else
  EXPECT_EQ(rule_tests_folder("database/"), "database/tests/");
  EXPECT_EQ(rule_tests_folder("/opt/rules/"), "/opt/rules/tests/");
#endif
}

}  // namespace
