// kelpin --sarif end to end: the log beside the usual console and files, or on standard output
// with the messages on standard error.

#include "kelpin/e2e_fixture.h"
#include "report/sarif.h"

namespace kelpin_e2e {
namespace {

const std::string kUsage = "Usage: kelpin [OPTION]... <pathname> <lang>\r\n";
const std::string kSource = "f(byval x, byval y)\r\nPRINT \"byval \"\r\n";
const std::string kConverted = "f(x, byval y)\r\nPRINT \"\"\r\n";
const std::string kSteps =
    "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n";
const std::string kSaved = "KELPIN: prog-kz.bas saved\r\n";
const std::string kMessages = kSteps + kSaved;
const std::string kWarnings =
    "prog.bas:1: warning: once: step 2 (DELETE): \"BYVAL \" acted on its first occurrence only: "
    "the line still holds it after the rewrite\r\n"
    "prog.bas:2: warning: in-string: step 2 (DELETE): \"BYVAL \" was found inside a string "
    "literal\r\n"
    "prog.bas: 2 warnings in steps 1-3\r\n";

// The log up to its results: the tool and its rules, which report/sarif_test.cc checks.
std::string log_head() {
  const std::string empty = sarif_log("kelpin", "1.0", {});
  return empty.substr(0, empty.find("\"results\": [") + 12);
}

const std::string kResults =
    "\n    {\"ruleId\": \"once\", \"ruleIndex\": 11, \"level\": \"warning\", \"message\": "
    "{\"text\": "
    "\"step 2 (DELETE): \\\"BYVAL \\\" acted on its first occurrence only: the line still holds "
    "it after the rewrite\"}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": "
    "{\"uri\": \"prog.bas\"}, \"region\": {\"startLine\": 1, \"startColumn\": 3}}}]},\n"
    "    {\"ruleId\": \"in-string\", \"ruleIndex\": 0, \"level\": \"warning\", \"message\": "
    "{\"text\": \"step 2 (DELETE): \\\"BYVAL \\\" was found inside a string literal\"}, "
    "\"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": \"prog.bas\"}, "
    "\"region\": {\"startLine\": 2, \"startColumn\": 8}}}]}]}\n]}\n";

TEST_F(KelpinTest, SarifLogBesideTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    Files written;  // besides the sources and the databases
  };
  const std::string log = log_head() + kResults;
  const Case cases[] = {
      {{"--sarif", "out.sarif", "prog.bas", "rq"},
       kMessages,
       kWarnings,
       {{"prog-kz.bas", kConverted}, {"out.sarif", log}}},
      // -q prints no warning; the log keeps them.
      {{"-q", "--sarif=out.sarif", "prog.bas", "rq"},
       kMessages,
       "",
       {{"prog-kz.bas", kConverted}, {"out.sarif", log}}},
      // The log is UTF-8 text with LF line ends on every platform, like the report. The
      // warnings come once the steps have run, before the save.
      {{"--sarif", "-", "prog.bas", "rq"},
       log,
       kSteps + kWarnings + kSaved,
       {{"prog-kz.bas", kConverted}}},
      // No warning: a log without results.
      {{"--sarif", "out.sarif", "clean.bas", "rq"},
       kSteps + "KELPIN: clean-kz.bas saved\r\n",
       "",
       {{"clean-kz.bas", "x = 1\r\n"}, {"out.sarif", log_head() + "]}\n]}\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir work;
    put_file(work.path(), "database/remline.rq", kRemLine);
    put_file(work.path(), "database/delete.rq", kDelete);
    put_file(work.path(), "database/replace.rq", kReplace);
    put_file(work.path(), "prog.bas", kSource);
    put_file(work.path(), "clean.bas", "x = 1\r\n");
    Files expected = snapshot(work.path());
    expected.insert(c.written.begin(), c.written.end());
    RunOptions options;
    options.cwd = work.path();
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = run(program_, argv, options);
    EXPECT_EQ(result.out, c.out == log ? log : console(c.out));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(snapshot(work.path()), expected);
  }
}

// An absolute path is a "file" URI: on Windows with "/" for "\" and a "/" before the drive.
TEST_F(KelpinTest, SarifUriOfAnAbsolutePath) {
  put_databases();
  put("prog.bas", kSource);
  const std::string path = work_.path() + kSeparatorText + "prog.bas";
  // Bytes that the URI keeps as they are, so that it is the path with its separators turned.
  ASSERT_EQ(path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789-._~/\\:"),
            std::string::npos)
      << path;
  std::string uri = path;
  for (char& c : uri) {
    c = c == '\\' ? '/' : c;
  }
  uri = (uri[0] == '/' ? "file://" : "file:///") + uri;
  std::string results = kResults;
  for (std::size_t at; (at = results.find("\"uri\": \"prog.bas\"")) != std::string::npos;) {
    results.replace(at, 17, "\"uri\": \"" + uri + "\"");
  }
  Files expected = snapshot(work_.path());
  const RunResult result = kelpin({"-q", "--sarif", "out.sarif", path, "rq"});
  EXPECT_EQ(result.out,
            console(kSteps + "KELPIN: " + work_.path() + kSeparatorText + "prog-kz.bas saved\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  expected["prog-kz.bas"] = kConverted;
  expected["out.sarif"] = log_head() + results;
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// "--sarif -" cannot share standard output; a log that cannot be saved fails the run after
// the result is saved, as a report does.
TEST_F(KelpinTest, SarifConflictsAndAnUnwritableLog) {
  put_databases();
  put("prog.bas", kSource);
  const Files before = snapshot(work_.path());
  for (const auto& [args, other] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--sarif", "-", "--diff", "prog.bas", "rq"}, "--diff"},
           {{"--report=-", "--sarif=-", "prog.bas", "rq"}, "--report -"},
           {{"prog.bas", "--sarif", "-", "rq", "--html", "-"}, "--html -"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult result = kelpin(args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console("kelpin: options '" + other +
                                  "' and '--sarif -' both write to standard output\r\n" + kUsage));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(snapshot(work_.path()), before);
  }
  const RunResult result = kelpin({"-q", "--sarif", "no/out.sarif", "prog.bas", "rq"});
  EXPECT_EQ(result.out, console(kMessages));
  EXPECT_EQ(result.err.rfind(console("no/out.sarif: error: the report cannot be written\r\n"), 0),
            0u)
      << result.err;
  EXPECT_EQ(result.exit_code, 1);
  Files expected = before;
  expected["prog-kz.bas"] = kConverted;
  EXPECT_EQ(snapshot(work_.path()), expected);
}

}  // namespace
}  // namespace kelpin_e2e
