// tansel --sarif end to end: one log for the whole run, with every file's warnings, whatever
// steps found them.

#include <filesystem>

#include "report/sarif.h"
#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Runs tansel with --sarif on three small sources and checks the log together with the messages,
// the exit code and the saved files. The expected log is put together from two helpers: log_head
// takes everything up to the results from the real sarif_log, and result spells out one warning by
// hand, so a change in a result's format shows up here. The tests append the closing brackets
// themselves. The log goes either to a file, where the folder snapshot covers it, or to standard
// output, where the messages have to make way for it.
const std::string kUsage = "Usage: tansel [OPTION]... PATH...\r\n";

// The log up to its results: the tool and its rules, which report/sarif_test.cc checks.
std::string log_head() {
  // An empty log is cut right after its opening bracket: 12 is the length of "results": [ with its
  // quotes, colon and space. The name and version passed here must be those that tansel passes, or
  // every comparison with the log fails.
  const std::string empty = sarif_log("tansel", "1.1", {});
  return empty.substr(0, empty.find("\"results\": [") + 12);
}

// The text goes in as it is, so callers must escape it for JSON: a quote in a message is written
// \\\" in their literals. index is the rule's position in the log's rule list, so a rule inserted
// before others shifts the numbers the tests pass. Lines and columns count from 1: in "PRINT 1 :
// i++" the "++" is at column 12.
std::string result(const std::string& kind, int index, const std::string& text,
                   const std::string& uri, int line, int column) {
  return "{\"ruleId\": \"" + kind + "\", \"ruleIndex\": " + std::to_string(index) +
         ", \"level\": \"warning\", \"message\": {\"text\": \"" + text +
         "\"}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": \"" + uri +
         "\"}, \"region\": {\"startLine\": " + std::to_string(line) +
         ", \"startColumn\": " + std::to_string(column) + "}}}]}";
}

class TanselSarifTest : public TanselTest {
 protected:
  // The sources cover the cases between them. a.bas gets a warning from step 2 and one from step
  // 4, src/c.bas one from step 3 and one from step 4, and b.bas gets none and is not changed by
  // any step.
  void SetUp() override {
    TanselTest::SetUp();
    put_databases();
    put("a.bas", "f(byval a, byval b)\r\nPRINT 1 : i++\r\n");
    put("b.bas", "x = 1\r\n");
    put("src/c.bas", "CallShowMessage(1)\r\nn -= a + b\r\n");
  }
};

// A batch of files and a folder, one of them without warnings and one missing: the log holds
// the warnings of each file in run order, steps 1 to 3 and step 4 together by line, the folder's
// file by its URI (with "/" on every platform).
TEST_F(TanselSarifTest, OneLogForTheBatch) {
  // Taken before the run; the three outputs and the log are added below, so a leftover temporary
  // file or a touched source would fail the comparison.
  Files expected = snapshot(work_.path());
  const RunResult run = tansel({"--sarif", "out.sarif", "a.bas", "b.bas", "src", "missing.bas"});
  const std::string c = "src" + kSeparator + "c.bas";
  // b.bas counts twice in the summary, as converted and as unchanged. The missing file is the one
  // failure, and it does not keep the others from being saved.
  EXPECT_EQ(run.out, console("STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                             "STEP 4: EDIT LINE\r\na-kz.bas saved\r\nb-kz.bas saved\r\n"
                             "src" +
                             kSeparator +
                             "c-kz.bas saved\r\nmissing.bas not found\r\n"
                             "3 converted, 1 failed, 1 unchanged\r\n"));
  // Printed paths use the platform's separator, as c does, while the log has "src/c.bas"
  // everywhere. The texts are the same as in the log, there with escaped quotes.
  EXPECT_EQ(run.err,
            console("a.bas:1: warning: once: step 2 (DELETE): \"BYVAL \" acted on its first "
                    "occurrence only: the line still holds it after the rewrite\r\n"
                    "a.bas: 1 warning in steps 1-3\r\n"
                    "a.bas:2: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"PRINT "
                    "1 : i\" as its operand, which holds another statement\r\n"
                    "a.bas: 1 warning in step 4\r\n" +
                    c +
                    ":1: warning: partial-word: step 3 (REPLACE): \"SHOWMESSAGE@@MsgBox\" was "
                    "found inside the longer name \"CallShowMessage\"\r\n" +
                    c + ": 1 warning in steps 1-3\r\n" + c +
                    ":2: warning: precedence: step 4 (EDIT LINE): \"-=\" subtracts only the first "
                    "term of \"a + b\": put it in parentheses\r\n" +
                    c + ": 1 warning in step 4\r\n"));
  // Owed to missing.bas and not to the warnings: the runs below have warnings as well and exit
  // with 0.
  EXPECT_EQ(run.exit_code, 1);
  // Just the first "byval " is deleted, which is what the "once" warning is about, and "INC" lands
  // before the whole of "PRINT 1 : i".
  expected["a-kz.bas"] = "f(a, byval b)\r\nINC PRINT 1 : i\r\n";
  expected["b-kz.bas"] = "x = 1\r\n";
  expected["src/c-kz.bas"] = "CallMsgBox(1)\r\nn =n - a + b\r\n";
  // Four results in the order a.bas, then src/c.bas; b.bas and missing.bas add nothing. Line ends
  // are a bare LF on every platform, so console() is not used. Columns refer to the source, not
  // the output: "ShowMessage" starts at column 5 of "CallShowMessage(1)".
  expected["out.sarif"] =
      log_head() + "\n    " +
      result("once", 11,
             "step 2 (DELETE): \\\"BYVAL \\\" acted on its first occurrence only: the line still "
             "holds it after the rewrite",
             "a.bas", 1, 3) +
      ",\n    " +
      result("multi-statement", 2,
             "step 4 (EDIT LINE): \\\"++\\\" took \\\"PRINT 1 : i\\\" as its operand, which holds "
             "another statement",
             "a.bas", 2, 12) +
      ",\n    " +
      result("partial-word", 9,
             "step 3 (REPLACE): \\\"SHOWMESSAGE@@MsgBox\\\" was found inside the longer name "
             "\\\"CallShowMessage\\\"",
             "src/c.bas", 1, 5) +
      ",\n    " +
      result(
          "precedence", 7,
          "step 4 (EDIT LINE): \\\"-=\\\" subtracts only the first term of \\\"a + b\\\": put it "
          "in parentheses",
          "src/c.bas", 2, 3) +
      "]}\n]}\n";
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// "-" puts the log on standard output and the messages on standard error; -q prints no
// warning but the log keeps them, and a run without any writes a log without results.
TEST_F(TanselSarifTest, ToStandardOutput) {
  // The leading line break and indent belong to the results: without any, the closing bracket
  // follows the opening one directly, so b.bas has an empty string here.
  const std::string a_results =
      "\n    " +
      result("once", 11,
             "step 2 (DELETE): \\\"BYVAL \\\" acted on its first occurrence only: the line still "
             "holds it after the rewrite",
             "a.bas", 1, 3) +
      ",\n    " +
      result("multi-statement", 2,
             "step 4 (EDIT LINE): \\\"++\\\" took \\\"PRINT 1 : i\\\" as its operand, which holds "
             "another statement",
             "a.bas", 2, 12);
  struct Case {
    std::string source;
    std::string results;
    std::string unchanged;  // the summary's end
    Files written;
  };
  const Case cases[] = {
      {"a.bas", a_results, "", {{"a-kz.bas", "f(a, byval b)\r\nINC PRINT 1 : i\r\n"}}},
      {"b.bas", "", ", 1 unchanged", {{"b-kz.bas", "x = 1\r\n"}}},
  };
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const RunResult run = tansel({"-q", "--sarif=-", c.source});
    // Standard output must hold the log and nothing else, or a program reading it could not parse
    // it. The titles and the summary are therefore expected on standard error.
    EXPECT_EQ(run.out, log_head() + c.results + "]}\n]}\n");
    // The first letter of the source gives the output's name: "a.bas" becomes "a-kz.bas". No
    // warning appears here for a.bas, though its log has two.
    EXPECT_EQ(run.err, console("STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                               "STEP 4: EDIT LINE\r\n" +
                               c.source.substr(0, 1) + "-kz.bas saved\r\n1 converted, 0 failed" +
                               c.unchanged + "\r\n"));
    EXPECT_EQ(run.exit_code, 0);
    Files expected = before;
    for (const auto& [name, bytes] : c.written) {
      expected[name] = bytes;
    }
    // Also shows that "-" was not taken as a file name, since no such file turns up in the folder.
    EXPECT_EQ(snapshot(work_.path()), expected);
    for (const auto& [name, bytes] : c.written) {
      std::filesystem::remove(work_ / name);  // for the next case
    }
  }
}

TEST_F(TanselSarifTest, StandardOutputTakenTwiceIsAUsageError) {
  const Files before = snapshot(work_.path());
  // The rows vary the order of the options and the spelling, "--sarif -" or "--sarif=-"; the
  // message uses one form for both and names --sarif second. --diff stands without a "-" because
  // it writes to standard output by itself.
  for (const auto& [args, other] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--diff", "--sarif", "-", "a.bas"}, "--diff"},
           {{"--sarif=-", "a.bas", "--report=-"}, "--report -"},
           {{"--html", "-", "src", "--sarif", "-"}, "--html -"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult run = tansel(args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, console("tansel: options '" + other +
                               "' and '--sarif -' both write to standard output\r\n" + kUsage));
    // A usage error has its own code, 2, apart from the 1 of a run in which a file failed.
    EXPECT_EQ(run.exit_code, 2);
    // The clash is found before any work is done: a.bas is not converted and no log or report is
    // started.
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

}  // namespace
}  // namespace tansel_e2e
