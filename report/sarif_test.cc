/*
 * Checks path_uri on paths of both styles and sarif_log on a run without files and on one with
 * three. The log tests share the work: the first fixes the head of the log and its rules, the
 * second the results, so a reworded description touches only the first. Texts are compared
 * exactly, with no JSON parser, so spaces and line breaks count as much as values.
 */
#include "report/sarif.h"

#include <gtest/gtest.h>

namespace {

// One path can give two URIs. "C:\src\a.bas" is a relative name in POSIX style, its colon and
// backslashes encoded as %3A and %5C, but a drive path in Windows style. The two cases that start
// with "\\?\" must give the same URIs as their paths without it.
TEST(PathUri, RelativeStaysRelativeAbsoluteIsAFileUri) {
  struct Case {
    // Given for each case instead of left to the default kNativePathStyle, so both sets of rules
    // are tested on whichever platform runs the test.
    PathStyle style;
    const char* path;
    const char* uri;
  };
  constexpr PathStyle P = PathStyle::posix;
  constexpr PathStyle W = PathStyle::windows;
  // In "C:prog.bas" no separator follows the colon, so the drive branch does not match: the path
  // stays relative and its colon is encoded. A "%" in a name becomes "%25", or a reader of the URI
  // would take it for the start of an escape. "#" and "?" are encoded too, since in a URI they
  // would end the path.
  const Case cases[] = {
      {P, "prog.bas", "prog.bas"},
      {P, "src/forms/main.bas", "src/forms/main.bas"},
      {P, "./a/../b_c-d~e.bas", "./a/../b_c-d~e.bas"},
      {P, "/home/dev/prog.bas", "file:///home/dev/prog.bas"},
      {P, "my prog #1?.bas", "my%20prog%20%231%3F.bas"},
      {P, "100%.bas", "100%25.bas"},
      {P, "a:b.bas", "a%3Ab.bas"},   // not taken for a scheme
      {P, "a\\b.bas", "a%5Cb.bas"},  // a backslash is part of a POSIX name
      {P, "C:\\src\\a.bas", "C%3A%5Csrc%5Ca.bas"},
      {P, "caf\xC3\xA9.bas", "caf%C3%A9.bas"},  // each byte
      {P, "x+y[1].bas", "x%2By%5B1%5D.bas"},
      {W, "src\\forms\\main.bas", "src/forms/main.bas"},
      {W, "src/forms\\main.bas", "src/forms/main.bas"},
      {W, "C:\\src\\prog.bas", "file:///C:/src/prog.bas"},
      {W, "c:/Users/dev/my prog.bas", "file:///c:/Users/dev/my%20prog.bas"},
      {W, "\\\\server\\share\\prog.bas", "file://server/share/prog.bas"},
      {W, "\\\\?\\C:\\src\\prog.bas", "file:///C:/src/prog.bas"},
      {W, "\\\\?\\UNC\\server\\share\\prog.bas", "file://server/share/prog.bas"},
      {W, "\\src\\prog.bas", "file:///src/prog.bas"},  // rooted on the current drive
      {W, "C:prog.bas", "C%3Aprog.bas"},               // relative to a drive's folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_uri(c.path, c.style), c.uri) << c.path;
  }
}

// No warning: a valid log, every rule, no result.
TEST(SarifLog, WithoutWarningsEveryRuleAndNoResult) {
  // The order of the rules matters as much as their text, because results refer to them by
  // position: "in-string" is 0, "unconverted" 10 and "once" 11. A kind added before the last one
  // moves the indexes after it, here and in the test below. The "precedence" description holds
  // quotes, so it also shows that descriptions are escaped. With no results their list closes on
  // the same line, as "[]".
  EXPECT_EQ(
      sarif_log("kelpin", "1.0", {}),
      "{\"$schema\": "
      "\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
      "sarif-schema-2.1.0.json\", \"version\": \"2.1.0\", \"runs\": [\n"
      "  {\"tool\": {\"driver\": {\"name\": \"kelpin\", \"version\": \"1.0\", \"rules\": [\n"
      "    {\"id\": \"in-string\", \"shortDescription\": {\"text\": \"An entry acted inside a "
      "string literal.\"}, \"fullDescription\": {\"text\": \"An entry acted inside a string "
      "literal.\"}, \"defaultConfiguration\": {\"level\": \"warning\"}},\n"
      "    {\"id\": \"in-comment\", \"shortDescription\": {\"text\": \"An entry acted inside a "
      "comment after code.\"}, \"fullDescription\": {\"text\": \"An entry acted inside a comment "
      "after code.\"}, \"defaultConfiguration\": {\"level\": \"warning\"}},\n"
      "    {\"id\": \"multi-statement\", \"shortDescription\": {\"text\": \"An operator rewrite "
      "took text holding another statement as its operand.\"}, \"fullDescription\": {\"text\": "
      "\"An operator rewrite took text holding another statement as its operand.\"}, "
      "\"defaultConfiguration\": {\"level\": \"warning\"}},\n"
      "    {\"id\": \"line-number\", \"shortDescription\": {\"text\": \"An operator rewrite took a "
      "line number into its operand.\"}, \"fullDescription\": {\"text\": \"An operator rewrite "
      "took a line number into its operand.\"}, \"defaultConfiguration\": {\"level\": "
      "\"warning\"}},\n"
      "    {\"id\": \"no-operand\", \"shortDescription\": {\"text\": \"An operator rewrite found "
      "no operand before it.\"}, \"fullDescription\": {\"text\": \"An operator rewrite found no "
      "operand before it.\"}, \"defaultConfiguration\": {\"level\": \"warning\"}},\n"
      "    {\"id\": \"not-a-name\", \"shortDescription\": {\"text\": \"An operator rewrite took an "
      "operand that is not a variable.\"}, \"fullDescription\": {\"text\": \"An operator rewrite "
      "took an operand that is not a variable.\"}, \"defaultConfiguration\": {\"level\": "
      "\"warning\"}},\n"
      "    {\"id\": \"second-rewrite\", \"shortDescription\": {\"text\": \"A second entry of the "
      "same step rewrote the line.\"}, \"fullDescription\": {\"text\": \"A second entry of the "
      "same step rewrote the line.\"}, \"defaultConfiguration\": {\"level\": \"warning\"}},\n"
      "    {\"id\": \"precedence\", \"shortDescription\": {\"text\": \"A \\\"-=\\\" rewrite "
      "subtracts only the first term of a sum.\"}, \"fullDescription\": {\"text\": \"A \\\"-=\\\" "
      "rewrite subtracts only the first term of a sum.\"}, \"defaultConfiguration\": {\"level\": "
      "\"warning\"}},\n"
      "    {\"id\": \"sender-cut\", \"shortDescription\": {\"text\": \"The sender-parameter "
      "rewrite dropped text of the declaration.\"}, \"fullDescription\": {\"text\": \"The "
      "sender-parameter rewrite dropped text of the declaration.\"}, \"defaultConfiguration\": "
      "{\"level\": \"warning\"}},\n"
      "    {\"id\": \"partial-word\", \"shortDescription\": {\"text\": \"A delete or replace entry "
      "acted inside a longer name.\"}, \"fullDescription\": {\"text\": \"A delete or replace "
      "entry acted inside a longer name.\"}, \"defaultConfiguration\": {\"level\": "
      "\"warning\"}},\n"
      "    {\"id\": \"unconverted\", \"shortDescription\": {\"text\": \"The edit-line step left an "
      "operator as written.\"}, \"fullDescription\": {\"text\": \"The edit-line step left an "
      "operator as written.\"}, \"defaultConfiguration\": {\"level\": \"warning\"}},\n"
      "    {\"id\": \"once\", \"shortDescription\": {\"text\": \"A delete or replace entry acted "
      "on its first occurrence in the line only.\"}, \"fullDescription\": {\"text\": \"A delete "
      "or replace entry acted on its first occurrence in the line only.\"}, "
      "\"defaultConfiguration\": {\"level\": \"warning\"}}]}}, \"columnKind\": "
      "\"unicodeCodePoints\", \"results\": []}\n"
      "]}\n");
}

// The results of every file, in file order: the rule by id and index, the text as printed, the
// file's URI, the line and column (none when unknown).
TEST(SarifLog, OneResultForEachWarningOfEachFile) {
  const FileFigures a{"src/a b.bas",
                      "src/a b-kz.bas",
                      FileStatus::saved,
                      9,
                      {},
                      {{3, WarningKind::once, 2, "X", "step 2 (DELETE): \"X\" once", 4, 1},
                       {8, WarningKind::in_string, 3, "\xE9@@e", "\xE9 in \"s\"", 0, 2}}};
  // Stands between two files with warnings to show that a file without any leaves no result and no
  // stray comma.
  const FileFigures none{"b.bas", "b-kz.bas", FileStatus::failed, 0, {}, {}};
  // Nothing was saved for a preview, yet its warning is reported like the others: sarif_log does
  // not look at the status. The absolute path must come out as a "file" URI, while the first
  // file's stays relative.
  const FileFigures c{"/abs/c.bas",
                      "/abs/c-kz.bas",
                      FileStatus::preview,
                      2,
                      {},
                      {{2, WarningKind::unconverted, 4, "++", "left", 5, 1}}};
  // sarif_log uses the platform's own path style. These paths have only forward slashes and no
  // drive, so both styles give the same URIs and the expected text holds everywhere.
  const TextStr log = sarif_log("tansel", "1.1", {a, none, c});
  const std::size_t results = log.find("\"results\": [");
  // Must stop the test on failure, since substr below throws when its position is past the end.
  ASSERT_NE(results, TextStr::npos);
  // Program and version stand in the part that the comparison below cuts off, so they are looked
  // for apart.
  EXPECT_NE(log.find("{\"name\": \"tansel\", \"version\": \"1.1\", "), TextStr::npos);
  // Compares from the results to the end of the log, so the closing brackets are checked and the
  // rules are not repeated. The step, the entry and its database line, though set in each warning,
  // have no field of their own here; a reader finds them only as far as the message names them.
  EXPECT_EQ(
      log.substr(results),
      "\"results\": [\n"
      "    {\"ruleId\": \"once\", \"ruleIndex\": 11, \"level\": \"warning\", \"message\": "
      "{\"text\": \"step 2 (DELETE): \\\"X\\\" once\"}, \"locations\": [{\"physicalLocation\": "
      "{\"artifactLocation\": {\"uri\": \"src/a%20b.bas\"}, \"region\": {\"startLine\": 3, "
      "\"startColumn\": 4}}}]},\n"
      "    {\"ruleId\": \"in-string\", \"ruleIndex\": 0, \"level\": \"warning\", \"message\": "
      "{\"text\": \"\xC3\xA9 in \\\"s\\\"\"}, \"locations\": [{\"physicalLocation\": "
      "{\"artifactLocation\": {\"uri\": \"src/a%20b.bas\"}, \"region\": {\"startLine\": "
      "8}}}]},\n"
      "    {\"ruleId\": \"unconverted\", \"ruleIndex\": 10, \"level\": \"warning\", "
      "\"message\": {\"text\": \"left\"}, \"locations\": [{\"physicalLocation\": "
      "{\"artifactLocation\": {\"uri\": \"file:///abs/c.bas\"}, \"region\": {\"startLine\": "
      "2, \"startColumn\": 5}}}]}]}\n"
      "]}\n");
}

}  // namespace
