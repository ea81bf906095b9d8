// kelpin's options end to end, on every platform.

#include <cstdio>

#include "kelpin/e2e_fixture.h"

namespace kelpin_e2e {
namespace {

// The text that follows the "KELPIN 1.0" line of --version. It is written with CR LF and compared
// through console(), like the other expected messages.
const std::string kLicence =
    "Copyright (c) 2026 the kelpin developers\r\n"
    "MIT licence: you may use, change and hand on this program under its terms;\r\n"
    "it comes with no warranty (see the LICENSE file).\r\n";
// Closes the standard error text of a refused command line (exit code 2), and opens the standard
// output of --help.
const std::string kUsage = "Usage: kelpin [OPTION]... <pathname> <lang>\r\n";

// Each case starts the program in a folder of its own through run(), because a file saved by one
// case would otherwise appear in the snapshot of the next. The whole folder is compared, so a
// refused command line must also leave no file behind.
TEST_F(KelpinTest, OptionConvention) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_code;
    Files written;  // besides the source and the databases
  };
  // The search ignores case but the line keeps its own: "declare x" matches DECLARE and only gains
  // "REM " in front. The source has no line end, and the output gets CR LF all the same.
  const std::string converted = "REM declare x\r\n";
  // --version wins over a path and a tag that follow it, so nothing is converted. "--stat" must be
  // refused although it is the beginning of --stats: names are not completed. The refused cases
  // expect exit code 2, with the usage line after the message.
  const Case cases[] = {
      {{"--version"}, "KELPIN 1.0\r\n" + kLicence, "", 0, {}},
      {{"--version", "p.bas", "rq"}, "KELPIN 1.0\r\n" + kLicence, "", 0, {}},
      {{"--report"}, "", "kelpin: option '--report' needs a value\r\n" + kUsage, 2, {}},
      {{"--report=", "p.bas", "rq"},
       "",
       "kelpin: option '--report' needs a value that is not empty\r\n" + kUsage,
       2,
       {}},
      {{"--check"}, "", "kelpin: option '--check' needs the <lang> to check\r\n" + kUsage, 2, {}},
      // A token that starts with "-" is a path when it names a file, or after "--".
      {{"-p.bas", "rq"},
       "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: -p-kz.bas saved\r\n",
       "",
       0,
       {{"-p-kz.bas", converted}}},
      {{"--", "--diff.bas", "rq"},
       "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: --diff-kz.bas saved\r\n",
       "",
       0,
       {{"--diff-kz.bas", converted}}},
      {{"--stat", "rq"}, "", "kelpin: unknown option '--stat'\r\n" + kUsage, 2, {}},
      {{"--diff=yes", "p.bas", "rq"},
       "",
       "kelpin: option '--diff' takes no value\r\n" + kUsage,
       2,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir work;
    put_file(work.path(), "database/remline.rq", "DECLARE\r\n");
    // All three sources exist in every case. "-p.bas" is taken as a path only because a file has
    // that name, while "--diff.bas" is passed after "--".
    for (const char* name : {"p.bas", "-p.bas", "--diff.bas"}) {
      put_file(work.path(), name, "declare x");
    }
    // Taken before the run and then extended by c.written, so an output that is missing, extra or
    // wrong makes the comparison fail, and so does a change to a source or a database.
    Files expected = snapshot(work.path());
    expected.insert(c.written.begin(), c.written.end());
    // c.args holds only what follows the program name, so argv[0] is put in front here.
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.cwd = work.path();
    const RunResult result = run(program_, argv, options);
    EXPECT_EQ(result.out, console(c.out));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(snapshot(work.path()), expected);
  }
}

// Options anywhere: after the path and the tag too.
TEST_F(KelpinTest, AnOptionAfterThePathCounts) {
  // With remline.rq as the only database, steps 2 and 3 have nothing to read and print no title.
  put("database/remline.rq", "DECLARE\r\n");
  put("p.bas", "declare x");
  const Files before = snapshot(work_.path());
  const RunResult result = kelpin({"p.bas", "rq", "--diff"});
  EXPECT_EQ(result.out,
            "--- p.bas\n+++ p-kz.bas\n@@ -1,1 +1,1 @@\n-declare x\n\\ No newline at end of file\n"
            "+REM declare x\r\n");
  // The diff takes standard output, so the progress messages move to standard error, and there is
  // no "saved" line as nothing is saved.
  EXPECT_EQ(result.err, console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(KelpinTest, HelpListsEveryOption) {
  const RunResult result = kelpin({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  // rfind with position 0 can match only at the start, so the usage line must be the first thing
  // printed. The options below may stand anywhere in the text.
  EXPECT_EQ(result.out.rfind(console(kUsage), 0), 0u) << result.out;
  for (const char* option : {"-h, --help", "--version", "--diff", "--stats", "--report FILE",
                             "--html FILE", "--check", "--lf"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  // Nothing was put into the work folder, so it must still be empty after the run.
  EXPECT_EQ(snapshot(work_.path()), Files{});
}

TEST_F(KelpinTest, DiffSavesNothingAndPrintsTheChange) {
  put_databases();
  // The second line is changed twice: step 1 makes it "REM declare f(byval a)" and step 2 "REM
  // declare f(a)". The diff must show only the final text. The first and third lines hold no entry
  // and appear as context.
  put("prog.bas", "' keep\r\ndeclare f(byval a)\r\nx = 1\r\nshowmessage(x)");
  const Files before = snapshot(work_.path());
  const RunResult result = kelpin({"--diff", "prog.bas", "rq"});
  EXPECT_EQ(result.out,
            "--- prog.bas\n+++ prog-kz.bas\n@@ -1,4 +1,4 @@\n"
            " ' keep\r\n"
            "-declare f(byval a)\r\n"
            "+REM declare f(a)\r\n"
            " x = 1\r\n"
            "-showmessage(x)\n\\ No newline at end of file\n"
            "+MsgBox(x)\r\n");
  // The titles of the three steps still appear, on standard error, as a preview runs the same
  // steps as a conversion.
  EXPECT_EQ(result.err,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(KelpinTest, DiffOfAFailingRunHasItsExitCode) {
  // A missing source gives exit code 1 and an empty standard output, without even the header of a
  // diff.
  const RunResult missing = kelpin({"--diff", "missing.bas", "rq"});
  EXPECT_EQ(missing.out, console(""));
  EXPECT_EQ(missing.err, console("KELPIN 1.0\r\nmissing.bas not found\r\n"));
  EXPECT_EQ(missing.exit_code, 1);
  // The source ends with CR LF on purpose. Without it the output would gain a line end and differ
  // from the source, so there would be a change to show.
  put("same.bas", "no change\r\n");
  // One database makes a step run, but "NO CHANGE" holds no X, so the step leaves the line as it
  // is.
  put("database/remline.rq", "X\r\n");
  const RunResult same = kelpin({"--diff", "same.bas", "rq"});
  EXPECT_EQ(same.out, console("")) << "no change: no diff";
  EXPECT_EQ(same.exit_code, 0);
}

TEST_F(KelpinTest, StatsAndReport) {
  put_databases();
  put("prog.bas", "declare a\r\nf(byval x, byval y)\r\n$include a\r\n' byval\r\nb(byval z)");
  Files expected = snapshot(work_.path());
  expected["prog-kz.bas"] = "REM declare a\r\nf(x, byval y)\r\n a\r\n' byval\r\nb(z)\r\n";
  const RunResult result = kelpin({"--stats", "--report", "r.json", "prog.bas", "rq"});
  EXPECT_EQ(result.out,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                    "KELPIN: prog-kz.bas saved\r\n"
                    "STEP 1: REM LINE: database" +
                    kDatabaseFolder.substr(8) +
                    "remline.rq\r\n"
                    "       1  \"DECLARE\"\r\n"
                    "       0  \"$APPTYPE\"  never found\r\n"
                    "STEP 2: DELETE: " +
                    kDatabaseFolder +
                    "delete.rq\r\n"
                    "       2  \"BYVAL \"\r\n"
                    "       0  \"BYREF \"  never found\r\n"
                    "STEP 3: REPLACE: " +
                    kDatabaseFolder +
                    "replace.rq\r\n"
                    "       0  \"SHOWMESSAGE@@MsgBox\"  never found\r\n"
                    "       1  \"$INCLUDE\"\r\n"
                    "review warnings: 1 once\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  // The report is JSON, where a backslash must be doubled. The C++ literal "database\\\\"
  // therefore stands for the two backslashes that the file holds after "database" when the
  // separator is not "/".
  const std::string folder = kDatabaseFolder == "database/" ? "database/" : "database\\\\";
  // The whole report is compared byte for byte, so a change of its layout must be made here too.
  // "column" counts from 1 in the source line: in "f(byval x, byval y)" the entry starts at column
  // 3. "line" is the source line, "entry_line" the line in delete.rq.
  expected["r.json"] =
      "{\"program\": \"kelpin\", \"files\": [\n"
      "  {\"source\": \"prog.bas\", \"output\": \"prog-kz.bas\", \"status\": \"saved\", "
      "\"lines\": 5, \"steps\": [\n"
      "    {\"step\": 1, \"title\": \"STEP 1: REM LINE\", \"database\": \"" +
      folder +
      "remline.rq\", \"entries\": [\n"
      "      {\"line\": 1, \"entry\": \"DECLARE\", \"hits\": 1},\n"
      "      {\"line\": 2, \"entry\": \"$APPTYPE\", \"hits\": 0}]},\n"
      "    {\"step\": 2, \"title\": \"STEP 2: DELETE\", \"database\": \"" +
      folder +
      "delete.rq\", \"entries\": [\n"
      "      {\"line\": 1, \"entry\": \"BYVAL \", \"hits\": 2},\n"
      "      {\"line\": 2, \"entry\": \"BYREF \", \"hits\": 0}]},\n"
      "    {\"step\": 3, \"title\": \"STEP 3: REPLACE\", \"database\": \"" +
      folder +
      "replace.rq\", \"entries\": [\n"
      "      {\"line\": 1, \"entry\": \"SHOWMESSAGE@@MsgBox\", \"hits\": 0},\n"
      "      {\"line\": 2, \"entry\": \"$INCLUDE\", \"hits\": 1}]}], \"warnings\": [\n"
      "    {\"line\": 2, \"kind\": \"once\", \"step\": 2, \"entry\": \"BYVAL \", "
      "\"message\": \"step 2 (DELETE): \\\"BYVAL \\\" acted on its first occurrence only: the "
      "line still holds it after the rewrite\", \"column\": 3, \"entry_line\": 1}]}\n"
      "]}\n";
  // Besides the files put in place before the run, only the output and the report may exist.
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(KelpinTest, ReportToStandardOutputMovesTheMessages) {
  put("database/remline.rq", "X\r\n");
  put("p.bas", "x");
  const RunResult result = kelpin({"--report", "-", "p.bas", "rq"});
  // "-" gives standard output to the report, so all messages, the "saved" line included, go to
  // standard error. Unlike with --diff, the output is still saved.
  EXPECT_EQ(result.err, console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: p-kz.bas saved\r\n"));
  // The report must start at the very first byte; a message printed before it would spoil the JSON
  // for a reader of standard output.
  EXPECT_EQ(result.out.rfind("{\"program\": \"kelpin\", \"files\": [", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("\"status\": \"saved\""), std::string::npos);
  EXPECT_EQ(read_file(work_ / "p-kz.bas"), "REM x\r\n");
}

// --html writes the page and changes neither the output nor the console; with --diff it is
// the preview's, and "-" puts it on standard output with the messages on standard error.
TEST_F(KelpinTest, HtmlPageOfTheRun) {
  put_databases();
  const std::string source =
      "DECLARE f(BYVAL a)\r\n\"><img src=x onerror=alert(1)>\r\n"
      "ShowMessage \xE9\r\nPRINT 4\r\nPRINT 5\r\nPRINT 6\r\n";
  put("p.bas", source);
  // A run without --html gives the output bytes and the messages that the runs below are held to.
  const RunResult plain = kelpin({"p.bas", "rq"});
  const std::string output = read_file(work_ / "p-kz.bas");
  // This local string hides the function console() for the rest of the test, so the line ends are
  // joined on with kEol instead.
  const std::string console = "KELPIN 1.0" + kEol + "STEP 1: REM LINE" + kEol + "STEP 2: DELETE" +
                              kEol + "STEP 3: REPLACE" + kEol + "KELPIN: p-kz.bas saved" + kEol;
  ASSERT_EQ(plain.out, console);
  const struct {
    std::vector<std::string> args;
    std::string page_file;  // empty: standard output
    bool saved;
  } cases[] = {
      {{"--html", "r.html", "p.bas", "rq"}, "r.html", true},
      {{"--html=r.html", "--diff", "p.bas", "rq"}, "r.html", false},
      {{"--html", "-", "p.bas", "rq"}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Takes away the output of the run before. A stale file would satisfy the check of a saving
    // run and break that of the --diff run, which must not create one.
    remove((work_ / "p-kz.bas").c_str());
    const RunResult result = kelpin(c.args);
    EXPECT_EQ(result.exit_code, 0);
    const std::string page = c.page_file.empty() ? result.out : read_file(work_ / c.page_file);
    // Only with "-" does the page take standard output; then the messages must arrive unchanged on
    // standard error.
    if (c.page_file.empty()) {
      EXPECT_EQ(result.err, console);
    }
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    for (const std::string& expected :
         {"<td id=files-converted>1\n"s, "<td id=changed-step-1>1\n"s, "<td id=changed-step-2>1\n"s,
          "<td id=changed-step-3>1\n"s,
          "<tr class=c><th>1<td>DECLARE f(BYVAL a)<th>1<td>REM DECLARE f(a)<td>1 2\n"s,
          "<td>&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"s,
          "<tr class=c><th>3<td>ShowMessage \xC3\xA9<th>3<td>MsgBox \xC3\xA9<td>3\n"s,
          "<li>line 2: <code>$APPTYPE</code>\n"s}) {
      EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(page.find("PRINT 6"), std::string::npos);  // past the context
    // The escaped form was found above; this makes sure the raw tag is not in the page a second
    // time.
    EXPECT_EQ(page.find("<img"), std::string::npos);
    if (c.saved) {
      EXPECT_EQ(read_file(work_ / "p-kz.bas"), output);
    } else {
      EXPECT_EQ(snapshot(work_.path()).count("p-kz.bas"), 0u);
    }
  }
}

// -q hides the review warnings and changes nothing else; the report keeps them.
TEST_F(KelpinTest, QuietHidesTheWarningsNotTheReport) {
  const std::string source = "PRINT \"pass it byval please\"\r\nf(byval x)";
  const std::string warning =
      "prog.bas:1: warning: in-string: step 2 (DELETE): \"BYVAL \" was found inside a string "
      "literal\r\n";
  const std::string converted = "PRINT \"pass it please\"\r\nf(x)\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool report_warns;  // r.json lists the warning
  };
  const Case cases[] = {
      {{"prog.bas", "rq"}, warning + "prog.bas: 1 warning in steps 1-3\r\n", false},
      {{"-q", "prog.bas", "rq"}, "", false},
      {{"--quiet", "--report", "r.json", "prog.bas", "rq"}, "", true},
  };
  // delete.rq is the only database, so step 2 is the only one announced. The text is the same in
  // all cases: -q leaves the progress messages alone.
  const std::string messages = "KELPIN 1.0\r\nSTEP 2: DELETE\r\nKELPIN: prog-kz.bas saved\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir work;
    put_file(work.path(), "database/delete.rq", kDelete);
    put_file(work.path(), "prog.bas", source);
    RunOptions options;
    options.cwd = work.path();
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = run(program_, argv, options);
    EXPECT_EQ(result.out, console(messages));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 0);
    // Not const, because operator[] is used below. In the two cases without --report there is no
    // "r.json", and the lookup yields an empty text in which the warning is not found, as
    // report_warns expects.
    Files files = snapshot(work.path());
    EXPECT_EQ(files["prog-kz.bas"], converted);
    EXPECT_EQ(files["r.json"].find("{\"line\": 1, \"kind\": \"in-string\", \"step\": 2") !=
                  std::string::npos,
              c.report_warns)
        << files["r.json"];
  }
}

TEST_F(KelpinTest, CheckReportsEachFinding) {
  put("database/remline.rq", "DECLARE\r\ndeclare\r\nDECLARE\r\n");
  // One finding for each line: no "@@", a second "@@", and an empty find text. delete.rq is not
  // created, which gives the note.
  put("database/replace.rq", "$INCLUDE\r\nA@@B@@C\r\n\r\n");
  const Files before = snapshot(work_.path());
  const RunResult result = kelpin({"--check", "rq"});
  const std::string db = kDatabaseFolder;
  EXPECT_EQ(result.out, console(""));
  EXPECT_EQ(
      result.err,
      console(db +
              "remline.rq:2: warning: lowercase: the entry holds a lower-case letter, so it "
              "can never match: lines are searched upper-cased\r\n" +
              db +
              "remline.rq:3: warning: duplicate: the entry repeats line 1, so it never "
              "comments out a line of its own\r\n" +
              db + "delete.rq: note: absent: there is no such database, so step 2 is skipped\r\n" +
              db +
              "replace.rq:1: warning: no-at: the pair has no \"@@\", so it deletes its find "
              "text\r\n" +
              db +
              "replace.rq:2: warning: extra-field: the text after the second \"@@\" is "
              "ignored\r\n" +
              db +
              "replace.rq:3: warning: empty: the find text is empty, so it matches "
              "nothing\r\n"
              "kelpin --check: 5 warnings, 1 note\r\n"));
  // The five warnings make the exit code 1. An entry that is wrong does not stop the check, which
  // goes on through all three databases.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST(KelpinShipped, TheShippedDatabasesPassTheCheck) {
  // Here argv[0] is the full path of the built program, not the bare "kelpin" of the other tests,
  // and no work folder is set up.
  const std::string kelpin = native_path(KELPIN_PROGRAM);
  const RunResult result = run(kelpin, {kelpin, "--check", "rq"}, RunOptions{});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The text stops before the count of notes, so notes are allowed and only warnings fail the
  // test.
  EXPECT_NE(result.err.find("kelpin --check: 0 warnings"), std::string::npos) << result.err;
}

TEST_F(KelpinTest, LfReadsLinesByLf) {
  put_databases();
  // Covers an empty line, a comment, an indented line and a last line without a line end.
  const std::string lf_source = "declare f\nsub g(byval a)\n\n' byval\n  showmessage(a)\nlast";
  std::string crlf_source;
  for (const char c : lf_source) {
    // Builds the same program with CR LF line ends, so that both runs see the same lines.
    crlf_source += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  put("lf.bas", lf_source);
  put("crlf.bas", crlf_source);
  const RunResult lf = kelpin({"--lf", "lf.bas", "rq"});
  EXPECT_EQ(lf.exit_code, 0);
  // With --lf the line ends are as asked for, so neither a note nor a warning is due.
  EXPECT_EQ(lf.err, console(""));
  EXPECT_EQ(kelpin({"crlf.bas", "rq"}).exit_code, 0);
  std::string expected;
  // The CR LF run, with its CRs taken out, is what the --lf run must give.
  for (const char c : read_file(work_ / "crlf-kz.bas")) {
    if (c != '\r') {
      expected += c;
    }
  }
  EXPECT_EQ(read_file(work_ / "lf-kz.bas"), expected);
  // Pins the text itself, as the comparison above would also pass if both runs went wrong in the
  // same way.
  EXPECT_EQ(expected, "REM declare f\nsub g(a)\n\n' byval\n  MsgBox(a)\nlast\n");
}

// A file with LF line ends and no CR LF is read by LF and written back so, with a note; --crlf
// reads it as one line, with a warning; a file with both line ends is read at CR LF.
TEST_F(KelpinTest, LfFilesAreReadByTheirOwnLineEnds) {
  const std::string note =
      ": note: lf-line-ends: the file has LF line ends and no CR LF, so its lines end at LF and "
      "are written back with LF\r\n";
  const std::string warning =
      ": warning: lf-line-ends: the file has LF line ends but no CR LF, so it is read as one "
      "line; --lf reads it by LF line ends\r\n";
  struct Case {
    std::vector<std::string> options;
    std::string source;
    std::string err;
    std::string output;
  };
  // With --crlf source and database are each one piece: the entry "X\nY\n" matches the one line
  // "x\ny\n", which gets a single REM and a CR LF after its last LF. In the last case the source
  // is split at CR LF into "x" and "y\nz", while the database is still read by LF, so only the
  // database has a note.
  const Case cases[] = {
      {{}, "x\ny\n", "prog.bas" + note + kDatabaseFolder + "remline.rq" + note, "REM x\nREM y\n"},
      {{"--crlf"},
       "x\ny\n",
       "prog.bas" + warning + kDatabaseFolder + "remline.rq" + warning,
       "REM x\ny\n\r\n"},
      {{"--lf"}, "x\ny\n", "", "REM x\nREM y\n"},
      {{}, "x\r\ny\nz", kDatabaseFolder + "remline.rq" + note, "REM x\r\nREM y\nz\r\n"},
  };
  // The database itself has LF line ends, so it draws its own message in every case but --lf.
  put("database/remline.rq", "X\nY\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + " " + c.source);
    put("prog.bas", c.source);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"prog.bas", "rq"});
    const RunResult result = kelpin(args);
    EXPECT_EQ(result.out,
              console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: prog-kz.bas saved\r\n"));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(read_file(work_ / "prog-kz.bas"), c.output);
  }
}

}  // namespace
}  // namespace kelpin_e2e
