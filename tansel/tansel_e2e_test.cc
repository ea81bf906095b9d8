// tansel end to end, on every platform.

#include <filesystem>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Drives tansel mostly through its plain run and compares console text, standard error, exit code
// and files. Such a run checks its argument, starts kelpin for steps 1 to 3, applies step 4 to
// kelpin's result and ends at the key prompt; the tests follow that path whole and also break it
// with a bad argument, a missing step 4 database or a missing kelpin. Others settle where tansel
// finds its database and kelpin, that a file name is not run as a command, and that LF sources
// keep their line ends. Files must be in place before the run, and snapshots taken then serve as
// the baseline.
TEST_F(TanselTest, ChecksBeforeTheChildEndInTheKeyWait) {
  struct Case {
    std::vector<std::string> args;
    std::string console;
    std::string err;
  };
  // An empty argument counts as none. The extension is checked before the file is looked for:
  // "prog" is absent and "src.old/prog" exists, yet both are invalid pathnames, and the dot in the
  // folder's name does not pass for an extension.
  const Case cases[] = {
      {{}, kPrompt, "Usage: tansel [OPTION]... PATH...\r\n"},
      {{""}, kPrompt, "Usage: tansel [OPTION]... PATH...\r\n"},
      {{"prog"}, "prog invalid pathname\r\n" + kPrompt, ""},
      {{"src.old/prog"}, "src.old/prog invalid pathname\r\n" + kPrompt, ""},
      {{"missing.bas"}, "missing.bas not found\r\n" + kPrompt, ""},
      // A folder is a batch, which here finds nothing to convert.
      {{"folder.bas"}, "", "tansel: no file to convert\r\n"},
  };
  put("folder.bas/keep", "k");
  put("src.old/prog", "x");
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    const RunResult result = tansel(c.args);
    EXPECT_EQ(result.out, console(c.console));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 1);
    // An unchanged folder, together with a console text that lacks kelpin's banner, shows that the
    // run ended before any conversion.
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

TEST_F(TanselTest, FullRunWithAllFourDatabases) {
  put_databases();
  // The last line has no line end; the output below gains one.
  const std::string source =
      "declare sub Button1Click(Sender AS PushKey)\r\n"
      "sub f(byval n)\r\n"
      "  showmessage(n)\r\n"
      "  count++ : x = 1\r\n"
      "  i-- ' note\r\n"
      "  total += price\r\n"
      "  ' n -= 1\r\n"
      "end sub";
  put("prog.bas", source);
  const Files databases = snapshot(work_.path());
  const RunResult result = tansel({"prog.bas"});
  EXPECT_EQ(result.out,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                    "KELPIN: prog-kz.bas saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" +
                    kPrompt));
  EXPECT_EQ(result.exit_code, 0);
  Files expected = databases;
  // The operand is all the text before the operator, indentation included. So "  count++" gives
  // "INC", a blank and "  count", and in "  total += price" the text "  total " is written again
  // after the "=", which makes "  total =  total + price".
  expected["prog-kz.bas"] =
      "REM declare sub Button1Click\r\n"
      "sub f(n)\r\n"
      "  MsgBox(n)\r\n"
      "INC   count : x = 1\r\n"
      "DEC   i ' note\r\n"
      "  total =  total + price\r\n"
      "  ' n =  ' n - 1\r\n"  // an indented comment is a rule target
      "end sub\r\n";
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(TanselTest, WarningsGoToStandardErrorOnly) {
  put_databases();
  const std::string source =
      "declare f(x) : y++\r\n"  // commented out by step 1: not reviewed further
      "REM ----\r\n"
      "PRINT \"Pass it BYVAL please\"\r\n"
      "x = 1 : count++\r\n"
      "count++\r\n";
  put("prog.bas", source);
  // Taken after the source is put and before the run, so only the output has to be added to it.
  Files expected = snapshot(work_.path());
  const RunResult result = tansel({"prog.bas"});
  // The same console text as a run without warnings, which is what keeps the two streams apart.
  EXPECT_EQ(result.out,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                    "KELPIN: prog-kz.bas saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" +
                    kPrompt));
  EXPECT_EQ(
      result.err,
      console("prog.bas:3: warning: in-string: step 2 (DELETE): \"BYVAL \" was found inside a "
              "string literal\r\n"
              "prog.bas: 1 warning in steps 1-3\r\n"
              "prog.bas:2: warning: not-a-name: step 4 (EDIT LINE): \"--\" took \"REM \" as its "
              "operand, which is not a variable\r\n"
              "prog.bas:2: warning: unconverted: step 4 (EDIT LINE): \"--\" was left as written: "
              "after \"--\" rewrote the line, only the text before it was searched\r\n"
              "prog.bas:4: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"x = 1 : "
              "count\" as its operand, which holds another statement\r\n"
              "prog.bas: 3 warnings in step 4\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  expected["prog-kz.bas"] =
      "INC REM declare f(x) : y\r\n"
      "DEC REM --\r\n"
      "PRINT \"Pass it please\"\r\n"
      "INC x = 1 : count\r\n"
      "INC count\r\n";
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// With no database at all the steps are skipped and the source is saved byte for byte, without the
// CR LF that step 4 adds to a last line, and the run still succeeds.
TEST_F(TanselTest, MissingEditLineDatabaseSavesKelpinsOutput) {
  put("prog.bas", "x++");
  const RunResult result = tansel({"prog.bas"});
  EXPECT_EQ(result.out, console("KELPIN 1.0\r\nKELPIN: prog-kz.bas saved\r\ndatabase" + kSeparator +
                                "editline.rq not found\r\nTANSEL edit complete\r\n" + kPrompt));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"prog.bas", "x++"}, {"prog-kz.bas", "x++"}}));
}

TEST_F(TanselTest, StartedByItsPathFindsItsEditLineDatabaseBesideIt) {
  // tansel's own database is under its folder; kelpin, started as "kelpin", uses the current
  // folder's.
  make_dirs(bin_ / "database");
  write_file(bin_ / "database/editline.rq", "++\r\n");
  put("database/editline.rq", "--\r\n");
  // This rule comments out the line that holds a "y", so "REM y--" proves that kelpin read the
  // current folder's database.
  put("database/remline.rq", "Y\r\n");
  put("prog.bas", "x++\r\ny--\r\n");
  // The program's own path is passed as its name too, where other tests pass plain "tansel". "INC
  // x" shows that the "++" database beside the program was used; with the "--" one, x++ would have
  // stayed.
  const RunResult result = run_in_work(tansel_, {tansel_, "prog.bas"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "INC x\r\nREM y--\r\n");
}

TEST_F(TanselTest, SourcePathIsOneArgumentWhateverItHolds) {
  // Each name would make or delete a file called pwned, or be split into several words, if it were
  // pasted into a shell's command line. The forms cover both POSIX shells and the Windows command
  // prompt.
  const std::vector<std::string> names = {
      "my prog.bas",       "a;touch pwned;b.bas",   "$(touch pwned).bas",
      "`touch pwned`.bas", "a & del pwned & b.bas",
#ifndef _WIN32  // no Windows file name holds a double quote or a "|"
      "q'\"x\".bas",       "a | touch pwned &.bas",
#endif
  };
  put("database/editline.rq", kEditLine);
  for (const std::string& name : names) {
    put(name, "n++");
    // "-kz" goes before the first dot; each name here has just one.
    const std::string out = name.substr(0, name.find('.')) + "-kz" + name.substr(name.find('.'));
    const RunResult result = tansel({name});
    EXPECT_EQ(result.out,
              console("KELPIN 1.0\r\nKELPIN: " + out +
                      " saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" + kPrompt));
    EXPECT_EQ(result.exit_code, 0) << name;
    EXPECT_EQ(read_file(work_ / out), "INC n\r\n") << name;
  }
  const Files left = snapshot(work_.path());
  EXPECT_EQ(left.count("pwned"), 0u) << "a command in a file name ran";
  // The files of all passes stay in the folder, so the total also catches a stray file under
  // another name: 2 * 5 + 2 = 12 entries on Windows and 2 * 7 + 2 = 16 elsewhere. The database
  // makes two of them, the folder and the file in it.
  EXPECT_EQ(left.size(), 2 * names.size() + 2);  // the sources, their outputs, the database
}

TEST_F(TanselTest, KelpinMissingLeavesAnEarlierOutputAlone) {
  TempDir alone;
  // A copy of tansel in a folder of its own has no kelpin beside it.
  const std::string lone = copy_program(tansel_, alone.path());
  put("database/editline.rq", kEditLine);
  put("prog.bas", "x++");
  // The "--" in this text is bait: if step 4 ran on the old output although kelpin never started,
  // the rule would rewrite it and the snapshot would differ.
  put("prog-kz.bas", "earlier output x--");
  const Files before = snapshot(work_.path());
  const RunResult result = run_in_work(lone, {"tansel", "prog.bas"});
  EXPECT_EQ(result.out, console(kKelpinNotFound + kPrompt));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(TanselTest, KelpinOnTheSearchPathIsUsedWhenNoneIsBeside) {
  TempDir alone;
  const std::string lone = copy_program(tansel_, alone.path());
  put("database/editline.rq", kEditLine);
  put("prog.bas", "x++");
  // The first folder on the search path does not exist, so the search must go on past it to reach
  // bin_.
  const RunResult result =
      run_in_work(lone, {"tansel", "prog.bas"}, "/nonexistent" + kPathListSeparator + bin_.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "INC x\r\n");
}

TEST(TanselShipped, ConvertsTheExampleWithTheShippedDatabases) {
  TempDir work;
  write_file(work / "hello.bas", read_file(native_path(SOURCE_DIR "/examples/hello.bas")));
  RunOptions options;
  // kelpin looks in the current folder, so run from the build folder as the README does.
  const std::string tansel = native_path(TANSEL_PROGRAM);
  // Cuts the program's name off at the last separator of either kind, which leaves the folder it
  // is in.
  options.cwd = tansel.substr(0, tansel.find_last_of("/\\"));
  // The source is named by its full path while the current folder is another one, so the output
  // must land beside the source, and the console shows that same path.
  const RunResult result = run(tansel, {"tansel", work / "hello.bas"}, options);
  EXPECT_EQ(result.out,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                    "KELPIN: " +
                    (work / "hello-kz.bas") +
                    " saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" + kPrompt));
  EXPECT_EQ(result.exit_code, 0);
  // Unlike the test databases, the shipped ones put INC after the indentation. This text depends
  // on the example and on all four shipped databases, so a change to any of them may need a change
  // here.
  EXPECT_EQ(read_file(work / "hello-kz.bas"),
            "' hello.bas: a small rq program to try the converter on\r\n"
            "REM $APPTYPE CONSOLE\r\n"
            "REM $TYPECHECK ON\r\n"
            "#include \"app.inc\"\r\n"
            "\r\n"
            "REM DECLARE SUB Greet (BYVAL who AS STRING)\r\n"
            "REM DECLARE SUB Button1Click (Sender AS PushKey)\r\n"
            "\r\n"
            "DIM count AS INTEGER\r\n"
            "DIM total AS INTEGER\r\n"
            "\r\n"
            "SUB Greet (who AS STRING)\r\n"
            "    MsgBox(\"Hello, \" + who)\r\n"
            "END SUB\r\n"
            "\r\n"
            "SUB Button1Click\r\n"
            "    INC count\r\n"
            "    total = total + count\r\n"
            "END SUB\r\n"
            "\r\n"
            "count = 0\r\n"
            "total = 10\r\n"
            "INC count : PRINT count\r\n"
            "total = total - 1\r\n"
            "DEC count ' one step back\r\n"
            "Greet \"world\"\r\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
// A source with LF line ends is converted by LF lines, through kelpin and in-process alike,
// also where a rewrite leaves a CR before a line's end.
TEST_F(TanselTest, LfSourcesKeepTheirLineEndsBothWays) {
  put("database/replace.rq", "A@@Z\r\r\n");
  put("database/editline.rq", kEditLine);
  // Step 3 turns "a" into "Z" CR, so its result holds a CR LF that the source did not. The lines
  // must still be taken to end at LF; otherwise the last line would not come out as "INC x" with
  // its bare LF.
  put("p.bas", "a\nx++\n");
  // A note is not a warning: no line with a count follows it.
  const std::string note =
      "p.bas: note: lf-line-ends: the file has LF line ends and no CR LF, so its lines end at LF "
      "and are written back with LF\r\n";
  const RunResult child = tansel({"p.bas"});
  EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
  EXPECT_EQ(child.err, console(note));
  EXPECT_EQ(read_file(work_ / "p-kz.bas"), "Z\r\nINC x\n");
  // The batch run must write the file itself rather than pass on the one left by the run before.
  std::filesystem::remove(work_ / "p-kz.bas");
  const RunResult batch = tansel({"--batch", "p.bas"});
  EXPECT_EQ(batch.exit_code, 0) << batch.out << batch.err;
  EXPECT_EQ(batch.err, console(note));
  EXPECT_EQ(read_file(work_ / "p-kz.bas"), "Z\r\nINC x\n");
}

}  // namespace tansel_e2e
