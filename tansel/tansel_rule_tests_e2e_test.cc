// tansel --test and --accept, --fail-on-warning, and the batch walk that leaves the database
// folder's tests out.

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Runs the tansel program on small sets of files in a work folder and checks its output, its exit
// code and the files it leaves. The table-driven tests lay out files, take a snapshot, run tansel
// and compare the folder with that snapshot plus whatever the run should have written. Their cases
// share one folder, so each loop has to clear what the case before it left. The constants serve
// both sides: kWarned is a source, while kWarnedResult and the two message strings are what tansel
// should make of it. Outside the POSIX-only test, expected messages are written with CR LF and
// passed through console(), but diffs and file contents are compared as they are.
const std::string kTitles =
    "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\nSTEP 4: EDIT LINE\r\n";
// A case that passes, and the source of one whose warnings are at lines 1 and 2.
const Files kPassing = {{"database/tests/a.bas", "x++\r\n"},
                        {"database/tests/a.expected.bas", "INC x\r\n"}};
const std::string kWarned = "PRINT \"BYVAL x\"\r\ny = x++\r\n";
// Both rewrites happen in spite of their warnings: "BYVAL " is gone from the string, and "y = x++"
// becomes "INC " followed by the whole operand "y = x".
const std::string kWarnedResult = "PRINT \"x\"\r\nINC y = x\r\n";
// This and kNotAName are the message without file, line and kind, because the prefix differs by
// mode: "w.bas:1: warning: in-string: " in a conversion, "n.bas:1: unexpected warning: in-string:
// " under --test.
const std::string kInString = "step 2 (DELETE): \"BYVAL \" was found inside a string literal";
const std::string kNotAName =
    "step 4 (EDIT LINE): \"++\" took \"y = x\" as its operand, which is not a variable";

// The databases are in place before a test body starts, so a test adds just its sources and cases.
// The test of --init uses TanselTest directly, since there the databases must come from tansel
// itself.
class RuleTestsTest : public TanselTest {
 protected:
  void SetUp() override {
    TanselTest::SetUp();
    put_databases();
  }

  // Removes nothing, so calls add up: kPassing followed by a case's own files leaves both in the
  // folder.
  void put_all(const Files& files) {
    for (const auto& [name, bytes] : files) {
      put(name, bytes);
    }
  }
};

TEST_F(RuleTestsTest, RunsEachCaseAndSaysWhatDiffers) {
  // tansel prints paths with the platform's separator, so expected messages are built with
  // kSeparator, while the names in a Files table are written with "/".
  const std::string t = "database" + kSeparator + "tests" + kSeparator;
  struct Case {
    const char* what;
    Files cases;      // beside kPassing
    // Already passed through console() where needed, unlike err, which the loop converts.
    // Converting out as a whole would also touch the CR LF that a diff copies from the files.
    std::string out;  // after the titles; a diff holds the files' own line ends
    std::string err;
    int exit_code;
  };
  const Case cases[] = {
      {"passing", {}, console(t + "a.bas passed\r\n1 passed, 0 failed\r\n"), "", 0},
      {"warnings that match",
       {{"database/tests/w.bas", kWarned},
        {"database/tests/w.expected.bas", kWarnedResult},
        {"database/tests/w.warnings", "2: not-a-name\r\n1: in-string\r\n"}},
       console(t + "a.bas passed\r\n" + t + "w.bas passed\r\n2 passed, 0 failed\r\n"),
       "",
       0},
      {"a wrong result and warnings that differ",
       {{"database/tests/b.bas", kWarned},
        {"database/tests/b.expected.bas", "PRINT \"x\"\r\ny = x++\r\n"},
        {"database/tests/b.warnings", "1: in-string\r\n2: unconverted\r\n"}},
       console(t + "a.bas passed\r\n" + t + "b.bas failed\r\n") + "--- " + t +
           "b.expected.bas\n+++ " + t +
           "b.bas (converted)\n@@ -1,2 +1,2 @@\n PRINT \"x\"\r\n-y = x++\r\n+INC y = x\r\n" +
           console(t + "b.bas:2: unexpected warning: not-a-name: " + kNotAName + "\r\n" + t +
                   "b.bas:2: missing warning: unconverted\r\n1 passed, 1 failed\r\n"),
       "",
       1},
      {"the right result, warnings not expected",
       {{"database/tests/n.bas", kWarned}, {"database/tests/n.expected.bas", kWarnedResult}},
       console(t + "a.bas passed\r\n" + t + "n.bas failed\r\n" + t +
               "n.bas:1: unexpected warning: in-string: " + kInString + "\r\n" + t +
               "n.bas:2: unexpected warning: not-a-name: " + kNotAName +
               "\r\n1 passed, 1 failed\r\n"),
       "",
       1},
      {"no expected result",
       {{"database/tests/0.bas", "x\r\n"}},
       console(t + "0.expected.bas not found\r\n" + t +
               "a.bas passed\r\n1 passed, 0 failed, 1 not run\r\n"),
       "",
       1},
      {"a malformed warnings file",
       {{"database/tests/m.bas", "x\r\n"},
        {"database/tests/m.expected.bas", "x\r\n"},
        {"database/tests/m.warnings", "1: once\r\n2 once\r\n"}},
       console(t + "a.bas passed\r\n1 passed, 0 failed, 1 not run\r\n"),
       t + "m.warnings:2: error: not \"LINE: KIND\"\r\n",
       1},
      {"kelpin's cases and other files are not tansel's",
       {{"database/tests/rq/k.bas", "x\r\n"},
        {"database/tests/notes.txt", "x\r\n"},
        {"database/tests/z.expected.bas", "x\r\n"}},
       console(t + "a.bas passed\r\n1 passed, 0 failed\r\n"),
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a case such as b.bas would stay and be run and counted in the rows after it.
    std::filesystem::remove_all(work_ / "database/tests");
    put_all(kPassing);
    put_all(c.cases);
    const Files before = snapshot(work_.path());
    const RunResult result = tansel({"--test"});
    EXPECT_EQ(result.out, console(kTitles) + c.out);
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, c.exit_code);
    // A plain --test must leave the folder untouched, even when results differ; writing is left to
    // --accept.
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

TEST_F(RuleTestsTest, AcceptWritesTheActualResultsThenTheCasesPass) {
  const std::string t = "database" + kSeparator + "tests" + kSeparator;
  put_all(kPassing);
  // Each case needs a different repair: b has a wrong result and wrong warnings, l lacks a
  // warnings file, new lacks an expected result, and s expects a warning that does not come. The
  // case a from kPassing already passes and must not be rewritten.
  put_all({{"database/tests/b.bas", kWarned},
           {"database/tests/b.expected.bas", "PRINT \"x\"\r\ny = x++\r\n"},
           {"database/tests/b.warnings", "2: unconverted\r\n"},
           {"database/tests/l.bas", "PRINT \"BYVAL x\"\n"},
           {"database/tests/l.expected.bas", "PRINT \"x\"\n"},
           {"database/tests/new.bas", "x--\r\n"},
           {"database/tests/s.bas", "x\r\n"},
           {"database/tests/s.expected.bas", "x\r\n"},
           {"database/tests/s.warnings", "1: once\r\n"}});
  // Taken before the run and then edited by hand below, so that the comparison also catches a file
  // written or removed beyond the five changes listed.
  Files expected = snapshot(work_.path());
  const std::string note = t +
                           "l.bas: note: lf-line-ends: the file has LF line ends and no CR LF, so "
                           "its lines end at LF and are written back with LF\r\n";
  // Accepted cases are not failures, so the exit code is 0 and the summary counts 1 passed (a) and
  // 4 accepted (b, l, new, s).
  const RunResult accepted = tansel({"--test", "--accept"});
  EXPECT_EQ(accepted.out, console(kTitles + t + "a.bas passed\r\n" + t + "b.bas accepted\r\n" + t +
                                  "b.expected.bas written\r\n" + t + "b.warnings written\r\n" + t +
                                  "l.bas accepted\r\n" + t + "l.warnings written\r\n" + t +
                                  "new.bas accepted\r\n" + t + "new.expected.bas written\r\n" + t +
                                  "s.bas accepted\r\n" + t + "s.warnings removed\r\n" +
                                  "1 passed, 4 accepted\r\n"));
  EXPECT_EQ(accepted.err, console(note));
  EXPECT_EQ(accepted.exit_code, 0);
  expected["database/tests/b.expected.bas"] = kWarnedResult;
  // Written in line order, replacing the old "2: unconverted" entirely rather than adding to it.
  expected["database/tests/b.warnings"] = "1: in-string\r\n2: not-a-name\r\n";
  expected["database/tests/l.warnings"] = "1: in-string\n";  // as the case's lines end
  expected["database/tests/new.expected.bas"] = "DEC x\r\n";
  // A case without warnings has no warnings file: s.warnings is removed, not emptied, and new gets
  // none.
  expected.erase("database/tests/s.warnings");
  EXPECT_EQ(snapshot(work_.path()), expected);

  // The second run shows that what --accept wrote is what --test reads back: all five cases pass
  // and nothing changes. The note about l.bas comes again, yet does not count against the case.
  const RunResult again = tansel({"--test"});
  EXPECT_EQ(again.out, console(kTitles + t + "a.bas passed\r\n" + t + "b.bas passed\r\n" + t +
                               "l.bas passed\r\n" + t + "new.bas passed\r\n" + t +
                               "s.bas passed\r\n5 passed, 0 failed\r\n"));
  EXPECT_EQ(again.err, console(note));
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(RuleTestsTest, AFolderWithoutCasesFails) {
  const std::string t = "database" + kSeparator + "tests" + kSeparator;
  struct Case {
    const char* what;
    Files files;
    std::string err;
  };
  // The second row puts a plain file where the folder should be and gets the same message as no
  // folder. The third has a folder, but holds just a kelpin case under rq and an expected result
  // without its source, so its message differs.
  const Case cases[] = {
      {"no folder", {}, "tansel: no test cases: " + t + " is not a folder\r\n"},
      {"a file in its place",
       {{"database/tests", "x\r\n"}},
       "tansel: no test cases: " + t + " is not a folder\r\n"},
      {"no case in it",
       {{"database/tests/rq/k.bas", "x\r\n"}, {"database/tests/a.expected.bas", "x\r\n"}},
       "tansel: no test cases in " + t + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also deletes the plain file that the second case leaves at database/tests; the third case
    // could not create its folder there otherwise.
    std::filesystem::remove_all(work_ / "database/tests");
    put_all(c.files);
    const Files before = snapshot(work_.path());
    const RunResult result = tansel({"--test"});
    // Not even the step titles appear: the run ends before any step is announced, and the reason
    // goes to standard error.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

TEST_F(TanselTest, TheCaseThatInitWritesPassesWithTheStarterDatabases) {
  // An assertion rather than an expectation, because the databases and example.bas used below come
  // from this run.
  ASSERT_EQ(tansel({"--init"}).exit_code, 0);
  const Files before = snapshot(work_.path());
  const RunResult result = tansel({"--test"});
  EXPECT_EQ(result.out, console(kTitles + "database" + kSeparator + "tests" + kSeparator +
                                "example.bas passed\r\n1 passed, 0 failed\r\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), before);
  // It checks something: a broken database fails it.
  put("database/delete.rq", "#forms: words every code\r\n");
  // The exit code was 0 a moment ago with the same example.bas, so the changed delete.rq alone
  // accounts for the 1.
  EXPECT_EQ(tansel({"--test"}).exit_code, 1);
}

TEST_F(RuleTestsTest, FailOnWarningSavesAndExitsWithOne) {
  // Warnings come in two groups, each closed by its own count: those of steps 1-3 first, then
  // those of step 4.
  const std::string warnings =
      "w.bas:1: warning: in-string: " + kInString + "\r\nw.bas: 1 warning in steps 1-3\r\n" +
      "w.bas:2: warning: not-a-name: " + kNotAName + "\r\nw.bas: 1 warning in step 4\r\n";
  put("p.bas", "x++\r\n");
  put("w.bas", kWarned);
  // The same source as w.bas, here with its warnings expected. It is for the last row, where
  // --test meets --fail-on-warning.
  put_all({{"database/tests/w.bas", kWarned},
           {"database/tests/w.expected.bas", kWarnedResult},
           {"database/tests/w.warnings", "1: in-string\r\n2: not-a-name\r\n"}});
  const Files sources = snapshot(work_.path());
  struct Case {
    std::vector<std::string> args;
    std::string out;  // after the titles
    std::string err;
    int exit_code;
    Files saved;
  };
  // The option changes the exit code and nothing else: w.bas is still saved and counted as
  // converted. With -q the warnings are not printed but still give 1. With -j 2 the output must
  // keep the order of the arguments, p.bas before w.bas. The --diff row saves no file.
  const Case cases[] = {
      {{"--fail-on-warning", "p.bas"},
       "p-kz.bas saved\r\n1 converted, 0 failed\r\n",
       "",
       0,
       {{"p-kz.bas", "INC x\r\n"}}},
      {{"--fail-on-warning", "w.bas"},
       "w-kz.bas saved\r\n1 converted, 0 failed\r\n",
       warnings,
       1,
       {{"w-kz.bas", kWarnedResult}}},
      {{"w.bas"}, "", "", 0, {{"w-kz.bas", kWarnedResult}}},  // without it: a run as ever
      {{"-q", "--fail-on-warning", "w.bas"},
       "w-kz.bas saved\r\n1 converted, 0 failed\r\n",
       "",
       1,
       {{"w-kz.bas", kWarnedResult}}},
      {{"--fail-on-warning", "-j", "2", "p.bas", "w.bas"},
       "p-kz.bas saved\r\nw-kz.bas saved\r\n2 converted, 0 failed\r\n",
       warnings,
       1,
       {{"p-kz.bas", "INC x\r\n"}, {"w-kz.bas", kWarnedResult}}},
      {{"--fail-on-warning", "--diff", "p.bas"}, "1 converted, 0 failed\r\n", "", 0, {}},
      // A case's warnings are compared instead.
      {{"--test", "--fail-on-warning"},
       "database" + kSeparator + "tests" + kSeparator + "w.bas passed\r\n1 passed, 0 failed\r\n",
       "",
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult result = tansel(c.args);
    // The row with "w.bas" alone leaves out and err empty, because its output has another shape
    // and is spelled out here. Its warnings are printed as well, yet the exit code is 0. A new row
    // with a single argument would land in this branch too.
    if (c.args.size() == 1) {  // a run of one file without options: kelpin's lines too
      EXPECT_EQ(result.out, console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: "
                                    "REPLACE\r\nKELPIN: w-kz.bas saved\r\nSTEP 4: EDIT LINE\r\n"
                                    "TANSEL edit complete\r\n") +
                                kPrompt);
      EXPECT_EQ(result.err, console(warnings));
    } else if (c.args[1] == "--diff") {
      // The diff takes standard output, so the titles and the summary move to standard error. Its
      // headers end at LF and its body lines keep the CR LF of p.bas, hence no console() around
      // it.
      EXPECT_EQ(result.out, "--- p.bas\n+++ p-kz.bas\n@@ -1,1 +1,1 @@\n-x++\r\n+INC x\r\n");
      EXPECT_EQ(result.err, console(kTitles + c.out));
    } else {
      EXPECT_EQ(result.out, console(kTitles + c.out));
      EXPECT_EQ(result.err, console(c.err));
    }
    EXPECT_EQ(result.exit_code, c.exit_code);
    Files expected = sources;
    for (const auto& [name, bytes] : c.saved) {
      expected[name] = bytes;
    }
    EXPECT_EQ(snapshot(work_.path()), expected);
    // The next case compares with sources again, so an output left here would show up as an
    // unexpected file.
    for (const auto& [name, bytes] : c.saved) {
      std::filesystem::remove(work_ / name);
    }
  }
}

TEST_F(RuleTestsTest, TheBatchWalkLeavesTheDatabaseFoldersTestsOut) {
  const std::string s = kSeparator;
  // Three folders are called tests, but just one lies in the default database folder. The rules
  // folder has a remline.rq so that it can serve as the database folder in the last run.
  put_all({{"database/tests/a.bas", "x++\r\n"},
           {"database/tests/rq/k.bas", "x++\r\n"},
           {"database/more/m.bas", "x++\r\n"},
           {"rules/remline.rq", "NEVER\r\n"},
           {"rules/tests/r.bas", "x++\r\n"},
           {"src/tests/t.bas", "x++\r\n"}});
  const Files sources = snapshot(work_.path());
  struct Case {
    std::vector<std::string> args;
    std::string saved;  // the lines after the titles
    std::vector<std::string> outputs;
    int exit_code;
  };
  // The folder is recognized by what it is, not by its spelling: "src/../database/tests" is left
  // out although named as an argument. Its subfolder rq goes with it, so k.bas is converted in
  // none of these rows. Output paths keep an argument as typed and use the platform's separator
  // for what the walk adds, as in "src/tests" + s + "t-kz.bas".
  const Case cases[] = {
      // Only the run's database folder's tests, however the walk reaches it.
      {{"."},
       "." + s + "database" + s + "more" + s + "m-kz.bas saved\r\n." + s + "rules" + s + "tests" +
           s + "r-kz.bas saved\r\n." + s + "src" + s + "tests" + s +
           "t-kz.bas saved\r\n3 converted, 0 failed\r\n",
       {"database/more/m-kz.bas", "rules/tests/r-kz.bas", "src/tests/t-kz.bas"},
       0},
      {{"database"},
       "database" + s + "more" + s + "m-kz.bas saved\r\n1 converted, 0 failed\r\n",
       {"database/more/m-kz.bas"},
       0},
      {{"src/../database/tests", "src/tests"},
       "src/tests" + s + "t-kz.bas saved\r\n1 converted, 0 failed\r\n",  // as named
       {"src/tests/t-kz.bas"},
       0},
      // A file named is converted wherever it is.
      {{"--batch", "database/tests/a.bas"},
       "database/tests/a-kz.bas saved\r\n1 converted, 0 failed\r\n",
       {"database/tests/a-kz.bas"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult result = tansel(c.args);
    EXPECT_EQ(result.out, console(kTitles + c.saved));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, c.exit_code);
    Files expected = sources;
    for (const std::string& name : c.outputs) {
      // The sources that the rows convert all hold "x++", so one expected content serves every
      // output.
      expected[name] = "INC x\r\n";
    }
    EXPECT_EQ(snapshot(work_.path()), expected);
    for (const std::string& name : c.outputs) {
      std::filesystem::remove(work_ / name);
    }
  }
  // With --database, that folder's tests are left out, and database/tests is walked.
  const RunResult other = tansel({"--database", "rules", "rules", "database"});
  // The rules folder has no delete.rq, replace.rq or editline.rq: just step 1 has a title, and the
  // missing editline.rq is reported without failing the run.
  EXPECT_EQ(other.out, console("STEP 1: REM LINE\r\nrules" + s + "editline.rq not found\r\n" +
                               "database" + s + "more" + s + "m-kz.bas saved\r\ndatabase" + s +
                               "tests" + s + "a-kz.bas saved\r\ndatabase" + s + "tests" + s + "rq" +
                               s + "k-kz.bas saved\r\n3 converted, 0 failed, 3 unchanged\r\n"));
  EXPECT_EQ(other.exit_code, 0);
  Files expected = sources;
  for (const char* name :
       {"database/more/m-kz.bas", "database/tests/a-kz.bas", "database/tests/rq/k-kz.bas"}) {
    // Without step 4 the "x++" stays as it is, but a copy is still saved, which is why the summary
    // says 3 converted and 3 unchanged. There is no r-kz.bas, as rules/tests is now the folder
    // left out.
    expected[name] = "x++\r\n";
  }
  EXPECT_EQ(snapshot(work_.path()), expected);
}

#ifndef _WIN32
// A FIFO stands in for an unreadable file: the name exists, but there is no regular file to read,
// so tansel must report it instead of waiting for a writer. The case is POSIX-only, so paths and
// line ends are written out as "/" and LF.
TEST_F(RuleTestsTest, AnExpectedFileThatCannotBeReadIsNotRun) {
  put_all(kPassing);
  put("database/tests/b.bas", "x\r\n");
  put("database/tests/b.expected.bas", "x\r\n");
  ASSERT_EQ(mkfifo((work_ / "database/tests/a.warnings").c_str(), 0644), 0);
  // mkfifo fails on a name that is taken, so the FIFO is made under a spare name and moved into
  // place once the plain file is gone.
  ASSERT_EQ(mkfifo((work_ / "database/tests/b.expected.bas.fifo").c_str(), 0644), 0);
  std::filesystem::remove(work_ / "database/tests/b.expected.bas");
  std::filesystem::rename(work_ / "database/tests/b.expected.bas.fifo",
                          work_ / "database/tests/b.expected.bas");
  Files expected = snapshot(work_.path());
  const RunResult result = tansel({"--test"});
  // Neither case counts as failed, although a.bas would convert to its expected result: with a
  // file that cannot be read there is nothing to compare with.
  EXPECT_EQ(result.out, console(kTitles) +
                            "database/tests/a.warnings cannot be read\n"
                            "database/tests/b.expected.bas cannot be read\n"
                            "0 passed, 0 failed, 2 not run\n");
  EXPECT_EQ(result.err,
            "tansel: database/tests/a.warnings: Invalid argument\n"
            "tansel: database/tests/b.expected.bas: Invalid argument\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), expected);
  // --accept writes them anew.
  const RunResult accepted = tansel({"--test", "--accept"});
  // For a.bas there are no warnings, so its FIFO is removed rather than replaced. For b.bas a
  // regular file with the actual result takes the FIFO's place.
  EXPECT_EQ(accepted.out, console(kTitles) +
                              "database/tests/a.bas accepted\n"
                              "database/tests/a.warnings removed\n"
                              "database/tests/b.bas accepted\n"
                              "database/tests/b.expected.bas written\n"
                              "0 passed, 2 accepted\n");
  EXPECT_EQ(accepted.err, "");
  EXPECT_EQ(accepted.exit_code, 0);
  // Both entries are set to the final state whatever the snapshot holds for a FIFO: erase ignores
  // an absent name, and the assignment below replaces or adds one.
  expected.erase("database/tests/a.warnings");
  expected["database/tests/b.expected.bas"] = "x\r\n";
  EXPECT_EQ(snapshot(work_.path()), expected);
}
#endif

}  // namespace
}  // namespace tansel_e2e
