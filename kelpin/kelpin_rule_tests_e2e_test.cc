// kelpin --test TAG and --accept, and --fail-on-warning.

#include <cstdio>

#include "kelpin/e2e_fixture.h"

namespace kelpin_e2e {
namespace {

// Printed once per run, ahead of the first case or save message; a run refused for its arguments
// or a missing folder prints none of it.
const std::string kTitles = "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n";
const std::string kInString =
    "p.bas:1: warning: in-string: step 2 (DELETE): \"BYVAL \" was found inside a string "
    "literal\r\np.bas: 1 warning in steps 1-3\r\n";

// The three runs share one folder and build on each other: a failing test, the accept that
// rewrites its results, and a test that then passes.
TEST_F(KelpinTest, TestRunsTheTagsCasesWithKelpinsSteps) {
  const std::string t = kDatabaseFolder + "tests" + kSeparatorText + "rq" + kSeparatorText;
  put_databases();
  // Step 4 is not kelpin's: "x++" stays. tansel's cases are not kelpin's.
  put("database/tests/rq/a.bas", "DECLARE f\r\nx++\r\n");
  put("database/tests/rq/a.expected.bas", "REM DECLARE f\r\nx++\r\n");
  // DELETE takes "BYVAL " out of the literal, giving PRINT "x", while the expected file keeps it
  // and no b.warnings exists. The case differs in text and has an unexpected warning, yet counts
  // as one failure.
  put("database/tests/rq/b.bas", "PRINT \"BYVAL x\"\r\n");
  put("database/tests/rq/b.expected.bas", "PRINT \"BYVAL x\"\r\n");
  // Neither this nor xx/c.bas has an expected file, so a run that strayed outside tests/rq would
  // print further lines and change the totals.
  put("database/tests/t.bas", "x\r\n");
  put("database/tests/xx/c.bas", "x\r\n");
  Files expected = snapshot(work_.path());
  const std::string failed = t + "b.bas failed\r\n";
  const RunResult first = kelpin({"--test", "rq"});
  // The diff stands outside console(): its header lines end in a bare LF, while its content lines
  // keep the CR LF of the case files.
  EXPECT_EQ(first.out,
            console(kTitles + t + "a.bas passed\r\n" + failed) + "--- " + t +
                "b.expected.bas\n+++ " + t +
                "b.bas (converted)\n@@ -1,1 +1,1 @@\n-PRINT \"BYVAL x\"\r\n+PRINT "
                "\"x\"\r\n" +
                console(t + "b.bas:1: unexpected warning: in-string: step 2 (DELETE): "
                            "\"BYVAL \" was found inside a string literal\r\n1 passed, 1 "
                            "failed\r\n"));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), expected);

  const RunResult accepted = kelpin({"--accept", "rq", "--test"});
  EXPECT_EQ(accepted.out, console(kTitles + t + "a.bas passed\r\n" + t + "b.bas accepted\r\n" + t +
                                  "b.expected.bas written\r\n" + t +
                                  "b.warnings written\r\n1 passed, 1 accepted\r\n"));
  EXPECT_EQ(accepted.exit_code, 0);
  // Only b gets files: a already passed, so no a.warnings appears. A warnings line holds the line
  // number and rule name, not the message text.
  expected["database/tests/rq/b.expected.bas"] = "PRINT \"x\"\r\n";
  expected["database/tests/rq/b.warnings"] = "1: in-string\r\n";
  EXPECT_EQ(snapshot(work_.path()), expected);

  const RunResult again = kelpin({"--test", "rq"});
  EXPECT_EQ(again.out, console(kTitles + t + "a.bas passed\r\n" + t +
                               "b.bas passed\r\n2 passed, 0 failed\r\n"));
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(KelpinTest, TestNeedsATagAndItsCases) {
  put_databases();
  put("database/tests/rq/a.bas", "x\r\n");
  const Files before = snapshot(work_.path());
  const std::string tests = kDatabaseFolder + "tests" + kSeparatorText;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_code;
  };
  // Exit code 2 marks a wrong command line, 1 a run without a full pass. The tests folder is
  // sought inside the database folder, so --database database/tests leads to
  // database/tests/tests/rq, which does not exist.
  const Case cases[] = {
      {{"--test"},
       "",
       "kelpin: option '--test' needs the <lang> to test\r\nUsage: kelpin [OPTION]... <pathname> "
       "<lang>\r\n",
       2},
      {{"--test", "xx"},
       "",
       "kelpin: no test cases: " + tests + "xx" + kSeparatorText + " is not a folder\r\n",
       1},
      // A case without its expected result is not run, and no pass.
      {{"--test", "rq"},
       kTitles + tests + "rq" + kSeparatorText +
           "a.expected.bas not found\r\n0 passed, 0 failed, 1 not run\r\n",
       "",
       1},
      {{"--database", "database/tests", "--test", "rq"},
       "",
       "kelpin: no test cases: database/tests" + kSeparatorText + "tests" + kSeparatorText + "rq" +
           kSeparatorText + " is not a folder\r\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult result = kelpin(c.args);
    EXPECT_EQ(result.out, console(c.out));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

TEST_F(KelpinTest, FailOnWarningSavesAndExitsWithOne) {
  put_databases();
  struct Case {
    const char* source;
    std::vector<std::string> args;
    std::string err;
    int exit_code;
    const char* saved;  // nullptr: nothing saved
  };
  // The same warning gives exit code 1 with the option and 0 without, and the result is saved
  // either way. -q silences the text but not the code, and --diff fails too though it saves
  // nothing.
  const Case cases[] = {
      {"PRINT x\r\n", {"--fail-on-warning", "p.bas", "rq"}, "", 0, "PRINT x\r\n"},
      {"PRINT \"BYVAL x\"\r\n",
       {"--fail-on-warning", "p.bas", "rq"},
       kInString,
       1,
       "PRINT \"x\"\r\n"},
      {"PRINT \"BYVAL x\"\r\n", {"p.bas", "rq"}, kInString, 0, "PRINT \"x\"\r\n"},
      {"PRINT \"BYVAL x\"\r\n",
       {"p.bas", "-q", "rq", "--fail-on-warning"},
       "",
       1,
       "PRINT \"x\"\r\n"},
      {"PRINT \"BYVAL x\"\r\n",
       {"--fail-on-warning", "--diff", "p.bas", "rq"},
       kInString,
       1,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    put("p.bas", c.source);
    Files expected = snapshot(work_.path());
    const RunResult result = kelpin(c.args);
    const bool diff = c.saved == nullptr;
    // Converted by console() before its size is used below, so the cut in standard error falls at
    // the right byte. With --diff the titles go there, ahead of the warnings, because standard
    // output carries the diff.
    const std::string lines =
        console("KELPIN 1.0\r\n" + kTitles) + (diff ? "" : console("KELPIN: p-kz.bas saved\r\n"));
    EXPECT_EQ(diff ? result.err.substr(0, lines.size()) : result.out, lines);
    EXPECT_EQ(diff ? result.err.substr(lines.size()) : result.err, console(c.err));
    EXPECT_EQ(result.out, diff ? "--- p.bas\n+++ p-kz.bas\n@@ -1,1 +1,1 @@\n-PRINT \"BYVAL "
                                 "x\"\r\n+PRINT \"x\"\r\n"
                               : lines);
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (!diff) {
      expected["p-kz.bas"] = c.saved;
    }
    EXPECT_EQ(snapshot(work_.path()), expected);
    // A leftover would enter the next round's snapshot, and a --diff run that wrote the same bytes
    // again would go unnoticed.
    std::remove((work_ / "p-kz.bas").c_str());
  }
}

}  // namespace
}  // namespace kelpin_e2e
