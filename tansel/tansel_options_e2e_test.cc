// tansel's options end to end, on every platform: with an option, tansel runs the four steps
// itself, with the databases both programs would use, and waits for no key.

#include <filesystem>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Runs tansel with its options, and kelpin beside it for the exit codes, and compares the output,
// the exit code and the files left behind. The tests go from the command line itself to what
// single options do: the diff, the counts, the JSON report, quiet runs, the starter databases and
// the check. A step without a database prints no STEP line, so the databases that a test puts
// decide the text it expects.
const std::string kUsage = "Usage: tansel [OPTION]... PATH...\r\n";

// A malformed command line gives exit code 2, with a message and the usage line on standard error;
// options that parse but come without a path give the usage line alone and exit code 1. This test
// puts no e.bas, so the 2 also shows that the options are judged before the path is looked for.
TEST_F(TanselTest, VersionHelpAndMalformedOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_code;
  };
  const Case cases[] = {
      {{"--version"},
       "TANSEL 1.1\r\nCopyright (c) 2026 the kelpin developers\r\n"
       "MIT licence: you may use, change and hand on this program under its terms;\r\n"
       "it comes with no warranty (see the LICENSE file).\r\n",
       "",
       0},
      {{"--report"}, "", "tansel: option '--report' needs a value\r\n" + kUsage, 2},
      {{"--stats"}, "", kUsage, 1},  // an option, but no path
      {{"--bogus", "e.bas"}, "", "tansel: unknown option '--bogus'\r\n" + kUsage, 2},
      {{"e.bas", "--diff=yes"}, "", "tansel: option '--diff' takes no value\r\n" + kUsage, 2},
      {{"--diff", "--report=-", "e.bas"},
       "",
       "tansel: options '--diff' and '--report -' both write to standard output\r\n" + kUsage,
       2},
  };
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    const RunResult result = tansel(c.args);
    EXPECT_EQ(result.out, console(c.out)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.err, console(c.err)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << ::testing::PrintToString(c.args);
  }
  const RunResult help = tansel({"-h"});
  // With position 0, rfind can match only at the start, so this tests a prefix: the help opens
  // with the same line that the usage errors print.
  EXPECT_EQ(help.out.rfind(console(kUsage), 0), 0u);
  for (const char* option : {"--diff", "--stats", "--report FILE", "--check", "--lf", "--init"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(snapshot(work_.path()), before);
}

// Several files, a folder, or an option anywhere make the run a batch: every file is
// converted in this process, and there is no key wait.
TEST_F(TanselTest, SeveralPathsAFolderOrAnOptionAfterThePathRunTheBatch) {
  // Only step 4 has a database, and its line is printed once for the batch, not once for each
  // file.
  put("database/editline.rq", kEditLine);
  put("a.bas", "a++\r\n");
  put("b.bas", "b--\r\n");
  put("src/c.bas", "c++\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    bool diff;  // out is a diff
    Files written;
  };
  const std::string step = "STEP 4: EDIT LINE\r\n";
  // A folder's results are written beside their sources. The printed path has the platform's
  // separator, while the names in a snapshot have a slash.
  const Case cases[] = {
      {{"a.bas", "b.bas"},
       step + "a-kz.bas saved\r\nb-kz.bas saved\r\n2 converted, 0 failed\r\n",
       false,
       {{"a-kz.bas", "INC a\r\n"}, {"b-kz.bas", "DEC b\r\n"}}},
      {{"src"},
       step + "src" + kSeparator + "c-kz.bas saved\r\n1 converted, 0 failed\r\n",
       false,
       {{"src/c-kz.bas", "INC c\r\n"}}},
      {{"a.bas", "--diff"},
       "--- a.bas\n+++ a-kz.bas\n@@ -1,1 +1,1 @@\n-a++\r\n+INC a\r\n",
       true,
       {}},
  };
  // One snapshot serves all cases, which holds only because each case removes what it wrote.
  const Files sources = snapshot(work_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult result = tansel(c.args);
    EXPECT_EQ(result.out, c.diff ? c.out : console(c.out));  // a diff holds the files' bytes
    EXPECT_EQ(result.exit_code, 0);
    Files expected = sources;
    for (const auto& [name, bytes] : c.written) {
      expected[name] = bytes;
    }
    EXPECT_EQ(snapshot(work_.path()), expected);
    for (const auto& [name, bytes] : c.written) {
      std::filesystem::remove(work_ / name);  // for the next case
    }
  }
}

// The exit codes, one table for both programs (out of memory and Ctrl-C have tests of their
// own).
TEST_F(TanselTest, ExitCodes) {
  put("database/editline.rq", kEditLine);
  put("database/remline.rq", "lower\r\n");  // a fault for --check
  put("p.bas", "x++\r\n");
  put("empty/notes.txt", "not a source");
  struct Case {
    bool kelpin;
    std::vector<std::string> args;
    int exit_code;
  };
  // Code 1 is for a run that could not do its work, 2 for a wrong command line. The same
  // remline.rq gives 1 with --check and 0 in a conversion, so a fault in a database does not fail
  // a run. The p-kz.bas left by one case does not disturb the next, as only exit codes are
  // compared.
  const Case cases[] = {
      {false, {"p.bas"}, 0},                       // saved
      {false, {"--diff", "p.bas"}, 0},             // the preview shown
      {true, {"p.bas", "rq"}, 0},                  // saved
      {false, {"missing.bas"}, 1},                 // not found
      {true, {"missing.bas", "rq"}, 1},            // not found
      {false, {"--check"}, 1},                     // a fault
      {true, {"--check", "xx"}, 1},                // no database
      {false, {"empty"}, 1},                       // a batch with no file
      {false, {"--bogus"}, 2},                     // usage
      {true, {"--ext", "bas", "p.bas", "rq"}, 2},  // not kelpin's option
      {true, {"-j", "1", "p.bas", "rq"}, 0},       // saved, in one thread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> argv{c.kelpin ? "kelpin" : "tansel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = run_in_work(c.kelpin ? bin_ / kKelpinName : tansel_, argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  }
}

TEST_F(TanselTest, NoArgumentPrintsTheUsageLine) {
  // The usage line goes to standard error, but the prompt is still printed on standard output, as
  // after a run without options.
  const RunResult result = tansel({});
  EXPECT_EQ(result.out, console(kPrompt));
  EXPECT_EQ(result.err, console(kUsage));
  EXPECT_EQ(result.exit_code, 1);
}

// With --diff, standard output holds nothing but the diff, so it can be piped to another program;
// the step lines and the total go to standard error.
TEST_F(TanselTest, DiffWritesNoFileAtAll) {
  put_databases();
  put("prog.bas", "declare sub f\r\nsub g(byval n)\r\n  n++\r\n  showmessage(n)\r\n");
  const Files before = snapshot(work_.path());
  const RunResult result = tansel({"--diff", "prog.bas"});
  // The file's lines keep their CR LF inside the diff, while the diff's own header lines end with
  // LF. Without forms, step 4 takes all the text before ++ as the operand, blanks included: "
  // n++" becomes "INC " and "  n", with three blanks between.
  EXPECT_EQ(result.out,
            "--- prog.bas\n+++ prog-kz.bas\n@@ -1,4 +1,4 @@\n"
            "-declare sub f\r\n-sub g(byval n)\r\n-  n++\r\n-  showmessage(n)\r\n"
            "+REM declare sub f\r\n+sub g(n)\r\n+INC   n\r\n+  MsgBox(n)\r\n");
  EXPECT_EQ(result.err,
            console("STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\nSTEP 4: EDIT LINE\r\n"
                    "1 converted, 0 failed\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(TanselTest, StatsConvertInProcessAndSaveOnce) {
  put_databases();
  put("prog.bas", "a++\r\nb++\r\nc -= 1\r\n");
  // No kelpin is needed: a lone tansel runs kelpin's steps itself.
  TempDir alone;
  // The copy stands in a folder of its own, while the databases still come from the work folder,
  // where the run starts.
  const std::string lone = copy_program(tansel_, alone.path());
  const RunResult result = run_in_work(lone, {"tansel", "--stats", "prog.bas"});
  // The counts come after the saved line and before the total. Entries never found are listed too,
  // with 0; a++ and b++ give "++" its 2.
  EXPECT_EQ(result.out,
            console("STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\nSTEP 4: EDIT LINE\r\n"
                    "prog-kz.bas saved\r\n"
                    "STEP 1: REM LINE: database" +
                    kSeparator +
                    "remline.rq\r\n"
                    "       0  \"DECLARE\"  never found\r\n"
                    "STEP 2: DELETE: database" +
                    kSeparator +
                    "delete.rq\r\n"
                    "       0  \"BYVAL \"  never found\r\n"
                    "STEP 3: REPLACE: database" +
                    kSeparator +
                    "replace.rq\r\n"
                    "       0  \"SHOWMESSAGE@@MsgBox\"  never found\r\n"
                    "STEP 4: EDIT LINE: database" +
                    kSeparator +
                    "editline.rq\r\n"
                    "       2  \"++\"\r\n"
                    "       0  \"--\"  never found\r\n"
                    "       1  \"-=\"\r\n"
                    "       0  \"+=\"  never found\r\n"
                    "       0  \"SENDER AS\"  never found\r\n"
                    "1 converted, 0 failed\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  // The plain entry keeps the blank before -= and adds none after the equals sign. With the forms
  // of the next test, the same entry gives "n = n - (a + b)".
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "INC a\r\nINC b\r\nc =c - 1\r\n");
}

// Databases with forms: --stats names each step's forms, the report lists them and numbers
// each entry by its database line, and the review warns what the forms leave.
TEST_F(TanselTest, StatsAndReportNameTheForms) {
  const std::string forms = "#forms: words every code\r\n";
  put("database/remline.rq", forms + "DECLARE SUB\r\n");
  put("database/delete.rq", forms + "BYVAL \r\n");
  put("database/replace.rq", "SHOWMESSAGE@@MsgBox\r\n");  // no forms: as before
  put("database/editline.rq", forms + "++\r\n-=\r\n");
  put("prog.bas",
      "REM DECLARE SUB f\r\nf(BYVAL a, BYVAL b) : n -= a + b\r\nx = 1 : i++ : y = j++\r\n"
      "CallShowMessage(1)\r\n");
  Files expected = snapshot(work_.path());
  // The brackets keep the meaning of n -= a + b: with n = 10, a = 2 and b = 3, n - (a + b) is 5,
  // while n - a + b would be 11.
  expected["prog-kz.bas"] =
      "REM DECLARE SUB f\r\nf(a, b) : n = n - (a + b)\r\nx = 1 : INC i : y = j++\r\n"
      "CallMsgBox(1)\r\n";
  const RunResult result = tansel({"--stats", "--report", "r.json", "prog.bas"});
  const std::string db = "database" + kSeparator;
  EXPECT_EQ(result.out, "STEP 1: REM LINE" + kEol + "STEP 2: DELETE" + kEol + "STEP 3: REPLACE" +
                            kEol + "STEP 4: EDIT LINE" + kEol + "prog-kz.bas saved" + kEol +
                            "STEP 1: REM LINE: " + db + "remline.rq (forms: words every code)" +
                            kEol + "       0  \"DECLARE SUB\"  never found" + kEol +
                            "STEP 2: DELETE: " + db + "delete.rq (forms: words every code)" + kEol +
                            "       1  \"BYVAL \"" + kEol + "STEP 3: REPLACE: " + db +
                            "replace.rq" + kEol + "       1  \"SHOWMESSAGE@@MsgBox\"" + kEol +
                            "STEP 4: EDIT LINE: " + db + "editline.rq (forms: words every code)" +
                            kEol + "       1  \"++\"" + kEol + "       1  \"-=\"" + kEol +
                            "review warnings: 1 partial-word, 1 unconverted" + kEol +
                            "1 converted, 0 failed" + kEol);
  EXPECT_EQ(result.err,
            "prog.bas:4: warning: partial-word: step 3 (REPLACE): \"SHOWMESSAGE@@MsgBox\" was "
            "found inside the longer name \"CallShowMessage\"" +
                kEol + "prog.bas: 1 warning in steps 1-3" + kEol +
                "prog.bas:3: warning: unconverted: step 4 (EDIT LINE): \"++\" was left as written: "
                "it is not a statement of its own" +
                kEol + "prog.bas: 1 warning in step 4" + kEol);
  EXPECT_EQ(result.exit_code, 0);
  // JSON writes a backslash as two, so the report's paths hold it doubled, and the C++ literal
  // doubles each of them again.
  const std::string folder = kSeparator == "/" ? "database/" : "database\\\\";
  expected["r.json"] =
      "{\"program\": \"tansel\", \"files\": [\n"
      "  {\"source\": \"prog.bas\", \"output\": \"prog-kz.bas\", \"status\": \"saved\", "
      "\"lines\": 4, \"steps\": [\n"
      "    {\"step\": 1, \"title\": \"STEP 1: REM LINE\", \"database\": \"" +
      folder +
      "remline.rq\", \"forms\": [\"words\", \"every\", \"code\"], \"entries\": [\n"
      "      {\"line\": 2, \"entry\": \"DECLARE SUB\", \"hits\": 0}]},\n"
      "    {\"step\": 2, \"title\": \"STEP 2: DELETE\", \"database\": \"" +
      folder +
      "delete.rq\", \"forms\": [\"words\", \"every\", \"code\"], \"entries\": [\n"
      "      {\"line\": 2, \"entry\": \"BYVAL \", \"hits\": 1}]},\n"
      "    {\"step\": 3, \"title\": \"STEP 3: REPLACE\", \"database\": \"" +
      folder +
      "replace.rq\", \"entries\": [\n"
      "      {\"line\": 1, \"entry\": \"SHOWMESSAGE@@MsgBox\", \"hits\": 1}]},\n"
      "    {\"step\": 4, \"title\": \"STEP 4: EDIT LINE\", \"database\": \"" +
      folder +
      "editline.rq\", \"forms\": [\"words\", \"every\", \"code\"], \"entries\": [\n"
      "      {\"line\": 2, \"entry\": \"++\", \"hits\": 1},\n"
      "      {\"line\": 3, \"entry\": \"-=\", \"hits\": 1}]}], \"warnings\": [\n"
      "    {\"line\": 3, \"kind\": \"unconverted\", \"step\": 4, \"entry\": \"++\", "
      "\"message\": \"step 4 (EDIT LINE): \\\"++\\\" was left as written: it is not a statement "
      "of its own\", \"column\": 20, \"entry_line\": 2},\n"
      "    {\"line\": 4, \"kind\": \"partial-word\", \"step\": 3, \"entry\": "
      "\"SHOWMESSAGE@@MsgBox\", \"message\": \"step 3 (REPLACE): \\\"SHOWMESSAGE@@MsgBox\\\" was "
      "found inside the longer name \\\"CallShowMessage\\\"\", \"column\": 5, \"entry_line\": "
      "1}]}\n"
      "]}\n";
  // Compares the report byte for byte, and shows that apart from it and the converted file nothing
  // was written.
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// -q hides the review warnings and changes nothing else; the report keeps them.
TEST_F(TanselTest, QuietHidesTheWarningsNotTheReport) {
  put_databases();
  put("prog.bas", "x = 1 : count++\r\nPRINT \"a byval b\"\r\n");
  // Two blocks, kelpin's steps first, as a run without options prints them.
  const std::string warnings =
      "prog.bas:2: warning: in-string: step 2 (DELETE): \"BYVAL \" was found inside a string "
      "literal\r\n"
      "prog.bas: 1 warning in steps 1-3\r\n"
      "prog.bas:1: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"x = 1 : count\" "
      "as its operand, which holds another statement\r\n"
      "prog.bas: 1 warning in step 4\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool report_warns;  // r.json lists the warnings
  };
  // r.json is not removed between the cases, so the case that writes it has to stay last: a later
  // case that expects no report would find the old one.
  const Case cases[] = {
      {{"--batch", "prog.bas"}, warnings, false},
      {{"-q", "prog.bas"}, "", false},
      {{"--quiet", "--report", "r.json", "prog.bas"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> argv{"tansel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = run_in_work(tansel_, argv);
    EXPECT_EQ(
        result.out,
        console("STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\nSTEP 4: EDIT LINE\r\n"
                "prog-kz.bas saved\r\n1 converted, 0 failed\r\n"));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 0);
    Files files = snapshot(work_.path());
    // The result does not depend on the warnings being shown. Step 4 takes all of "x = 1 : count"
    // as the operand of INC, and step 2 deletes inside the literal, so "a byval b" becomes "a b".
    EXPECT_EQ(files["prog-kz.bas"], "INC x = 1 : count\r\nPRINT \"a b\"\r\n");
    // Where no report was written, operator[] adds an empty entry, so the searches find nothing
    // and the condition is false, as report_warns expects. This is also why files is not const.
    const std::string& report = files["r.json"];
    EXPECT_EQ(
        report.find("{\"line\": 1, \"kind\": \"multi-statement\", \"step\": 4") !=
                std::string::npos &&
            report.find("{\"line\": 2, \"kind\": \"in-string\", \"step\": 2") != std::string::npos,
        c.report_warns)
        << report;
  }
}

TEST_F(TanselTest, InitWritesTheStarterDatabasesOnce) {
  const std::string shipped = native_path(SOURCE_DIR "/database/");
  const RunResult first = tansel({"--init"});
  const std::string db = "database" + kSeparator;
  const std::string tests = db + "tests" + kSeparator;
  EXPECT_EQ(first.out,
            console(db + "remline.rq written\r\n" + db + "delete.rq written\r\n" + db +
                    "replace.rq written\r\n" + db + "editline.rq written\r\n" + tests +
                    "example.bas written\r\n" + tests + "example.expected.bas written\r\n" + tests +
                    "example.warnings written\r\n"));
  EXPECT_EQ(first.exit_code, 0);
  // A snapshot lists folders too, with <dir> in place of contents, so the two that --init creates
  // have to be expected as well.
  Files expected{{"database", "<dir>"}, {"database/tests", "<dir>"}};
  for (const char* name :
       {"remline.rq", "delete.rq", "replace.rq", "editline.rq", "tests/example.bas",
        "tests/example.expected.bas", "tests/example.warnings"}) {
    expected[std::string("database/") + name] = read_file(shipped + name);
  }
  EXPECT_EQ(snapshot(work_.path()), expected);
  // Two files now differ from the shipped ones. The second run must leave them so, and it reports
  // every file as kept, changed or not, with exit code 0.
  write_file(work_ / "database/delete.rq", "MINE\r\n");
  expected["database/delete.rq"] = "MINE\r\n";
  write_file(work_ / "database/tests/example.warnings", "1: once\r\n");
  expected["database/tests/example.warnings"] = "1: once\r\n";
  const RunResult second = tansel({"--init"});
  EXPECT_EQ(second.out,
            console(db + "remline.rq kept: it exists\r\n" + db + "delete.rq kept: it exists\r\n" +
                    db + "replace.rq kept: it exists\r\n" + db + "editline.rq kept: it exists\r\n" +
                    tests + "example.bas kept: it exists\r\n" + tests +
                    "example.expected.bas kept: it exists\r\n" + tests +
                    "example.warnings kept: it exists\r\n"));
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(TanselTest, CheckCoversAllFourDatabases) {
  put("database/remline.rq", "DECLARE\r\n");
  // The entry ":" rewrites nothing and earns a note. With one note for each of the two databases
  // that are not put here, that makes 3, and notes alone leave the exit code at 0.
  put("database/editline.rq", "++\r\n:\r\n");
  const RunResult result = tansel({"--check"});
  const std::string db = "database" + kSeparator;
  EXPECT_EQ(result.out, console(""));
  EXPECT_EQ(
      result.err,
      console(db + "delete.rq: note: absent: there is no such database, so step 2 is skipped\r\n" +
              db + "replace.rq: note: absent: there is no such database, so step 3 is skipped\r\n" +
              db +
              "editline.rq:2: note: no-rewrite: the entry rewrites nothing; where it is "
              "found, the entries after it are searched for only in the text before it\r\n"
              "tansel --check: 0 warnings, 3 notes\r\n"));
  EXPECT_EQ(result.exit_code, 0);
}

TEST(TanselShipped, TheShippedDatabasesPassTheCheck) {
  const std::string tansel = native_path(TANSEL_PROGRAM);
  RunOptions options;
  // Cuts the path at its last separator of either kind to get the program's folder. TANSEL_PROGRAM
  // must therefore contain one: without it, the whole text would become the cwd.
  options.cwd = tansel.substr(0, tansel.find_last_of("/\\"));
  const RunResult result = run(tansel, {tansel, "--check"}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The text searched for stops before the count of notes, so the shipped databases may cause
  // notes but no warnings.
  EXPECT_NE(result.err.find("tansel --check: 0 warnings"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tansel_e2e
