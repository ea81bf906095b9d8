// kelpin end to end, on every platform.

#include "kelpin/e2e_fixture.h"

namespace kelpin_e2e {
namespace {

// Each refused command line must print the banner and one message on standard output, exit with 1
// and leave the folder as it was.
TEST_F(KelpinTest, ArgumentChecksEndWithoutAFile) {
  struct Case {
    std::vector<std::string> args;
    std::string console;
  };
  // A file name without a dot is invalid before anyone looks for the file: "prog" does not exist
  // either, yet the message is about the pathname. "src.old/prog" shows that a dot in a folder
  // name does not count.
  const Case cases[] = {
      {{}, "Usage: kelpin <pathname> <lang>\r\n"},
      {{"prog.bas"}, "missing <lang> arg\r\n"},
      {{"prog"}, "missing <lang> arg\r\n"},  // the tag is checked before the name
      {{"", "rq"}, "Usage: kelpin <pathname> <lang>\r\n"},
      {{"prog", "rq"}, "prog invalid pathname\r\n"},
      {{"./prog", "rq"}, "./prog invalid pathname\r\n"},
      {{"src.old/prog", "rq"}, "src.old/prog invalid pathname\r\n"},
      {{"missing.bas", "rq"}, "missing.bas not found\r\n"},
      {{"folder.bas", "rq"}, "folder.bas not found\r\n"},        // a folder counts as absent
      {{"src.old/*.bas", "rq"}, "src.old/*.bas not found\r\n"},  // no wildcards
  };
  put("folder.bas/keep", "k");
  put("src.old/a.bas", "a");
  // One snapshot serves all cases, since none may change the folder; a file left by one case would
  // fail the later ones too.
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    const RunResult result = kelpin(c.args);
    EXPECT_EQ(result.out, console("KELPIN 1.0\r\n" + c.console));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, console(""));
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

// A source converted under the databases put beside it: the console, the exit code and
// every file left behind.
TEST_F(KelpinTest, Conversions) {
  struct Case {
    const char* name;
    Files databases;
    std::vector<std::string> args;
    std::string source;
    std::string console;  // after the banner, before the saved line
    std::string output;
    std::string err = "";
  };
  // Expected on standard error while the run still saves and exits with 0: having no databases is
  // a warning, not a failure.
  const std::string no_database = kDatabaseFolder +
                                  ": warning: no-database: none of remline.rq, delete.rq and "
                                  "replace.rq is in " +
                                  kDatabaseFolder +
                                  ", so the output is a copy of the source (is the folder or "
                                  "the tag \"rq\" mistyped?)\r\n";
  // The s suffix keeps the bytes after \0, which a plain literal would lose on conversion to a
  // string. The text mixes LF, CR LF and a last line without an end, so a copy that tidied line
  // ends would show.
  const std::string any_bytes = "a\nb\r\nno line end \x80\xFF\0 kept"s;
  const Case cases[] = {
      {"no database copies the source exactly",
       {},
       {"prog.bas", "rq", "ignored"},
       any_bytes,
       "",
       any_bytes,
       no_database},
      {"all three databases",
       {{"remline.rq", kRemLine}, {"delete.rq", kDelete}, {"replace.rq", kReplace}},
       {"prog.bas", "rq"},
       "' demo\r\n"
       "$APPTYPE CONSOLE\r\n"
       "$include \"app.inc\"\r\n"
       "   declare sub f(byval a, byref b)\r\n"
       "\r\n"
       "sub f(byval a, byref b)\r\n"
       "  showmessage(a)\r\n"
       "end sub",
       "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n",
       "' demo\r\n"
       "REM $APPTYPE CONSOLE\r\n"
       " \"app.inc\"\r\n"
       "REM    declare sub f(a, b)\r\n"
       "\r\n"
       "sub f(a, b)\r\n"
       "  MsgBox(a)\r\n"
       "end sub\r\n",
       "prog.bas:6: warning: second-rewrite: step 2 (DELETE): \"BYREF \" rewrote the line again, "
       "after \"BYVAL \"\r\n"
       "prog.bas: 1 warning in steps 1-3\r\n"},
      {"each step runs only when its database exists",
       {{"delete.rq", kDelete}},
       {"prog.bas", "rq"},
       "f(byval a)",
       "STEP 2: DELETE\r\n",
       "f(a)\r\n"},
      {"an empty database still runs its pass",
       {{"replace.rq", ""}},
       {"prog.bas", "rq"},
       "x",
       "STEP 3: REPLACE\r\n",
       "x\r\n"},
      {"the tag forms the database names",
       {{"remline.rq.old", "X\r\n"}, {"remline.rq", "Y\r\n"}},
       {"prog.bas", "rq.old"},
       "x\r\ny\r\n",
       "STEP 1: REM LINE\r\n",
       "REM x\r\ny\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    // Built by hand rather than from a snapshot, so the comparison covers the source and the
    // databases staying unchanged as well as the output, and fails on a stray temporary file.
    Files expected{{"prog.bas", c.source}, {"prog-kz.bas", c.output}};
    // The database folder is created only by putting a file into it, so a case without databases
    // must not expect one.
    if (!c.databases.empty()) {
      expected["database"] = "<dir>";
    }
    for (const auto& [name, bytes] : c.databases) {
      put_file(work.path(), "database/" + name, bytes);
      expected["database/" + name] = bytes;
    }
    write_file(work / "prog.bas", c.source);
    // The fixture's kelpin() runs in work_, which all calls share; here each case needs a fresh
    // folder, so the command is put together by hand.
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.cwd = work.path();
    const RunResult result = run(program_, argv, options);
    EXPECT_EQ(result.out, console("KELPIN 1.0\r\n" + c.console + "KELPIN: prog-kz.bas saved\r\n"));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(snapshot(work.path()), expected);
  }
}

// The suffix goes before the first dot of the file name, giving prog-kz.tar.gz and not
// prog.tar-kz.gz. The dots in "./src.old" are passed over, and the output lands beside the source,
// not in the current folder.
TEST_F(KelpinTest, OutputNameUsesTheFileNameOnly) {
  put("src.old/prog.tar.gz", "x");
  const RunResult result = kelpin({"./src.old/prog.tar.gz", "rq"});
  EXPECT_EQ(result.out, console("KELPIN 1.0\r\nKELPIN: ./src.old/prog-kz.tar.gz saved\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(
      snapshot(work_.path()),
      (Files{{"src.old", "<dir>"}, {"src.old/prog.tar.gz", "x"}, {"src.old/prog-kz.tar.gz", "x"}}));
}

// Token 0 is a full path here, so the folder of the program decides. The two databases mark
// different lines: "X" beside the program gives "REM x", while "Y" in the current folder would
// have given "REM y".
TEST_F(KelpinTest, StartedByItsPathFindsTheDatabasesBesideIt) {
  TempDir tools;
  make_dirs(tools / "database");
  write_file(tools / "database/remline.rq", "X\r\n");
  const std::string beside = copy_program(program_, tools.path());
  put("database/remline.rq", "Y\r\n");  // beside the source: not used
  put("prog.bas", "x\r\ny\r\n");
  RunOptions options;
  options.cwd = work_.path();
  const RunResult result = run(beside, {beside, "prog.bas", "rq"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM x\r\ny\r\n");
}

// Where the databases are found: the folder named by --database; else, for a program started
// by its path, database/ beside it when there is one; else database/ of the current folder.
TEST_F(KelpinTest, TheDatabaseFolderIsNamedOrFound) {
  TempDir lone;  // a folder with the program and no database/
  const std::string alone = copy_program(program_, lone.path());
  put("database/remline.rq", "X\r\n");
  put("rules/remline.rq", "Y\r\n");
  put("prog.bas", "x\r\ny\r\n");
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string output;
  };
  // The entry "X" is in database/ and "Y" in rules/, so the line that gets REM tells which folder
  // was used. The first case falls back to the current folder; the others show that --database
  // wins, before or after the paths, with or without a final separator.
  const Case cases[] = {
      {alone, {"prog.bas", "rq"}, "REM x\r\ny\r\n"},
      {program_, {"--database", "rules", "prog.bas", "rq"}, "x\r\nREM y\r\n"},
      {program_, {"prog.bas", "rq", "--database=rules" + kSeparatorText}, "x\r\nREM y\r\n"},
      {alone, {"--database", work_ / "rules", "prog.bas", "rq"}, "x\r\nREM y\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunOptions options;
    options.cwd = work_.path();
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = run(c.program, argv, options);
    // Checked along with the output because all cases write the same prog-kz.bas: the last three
    // expect equal bytes, so a run that saved nothing could otherwise pass on the file of the one
    // before.
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(read_file(work_ / "prog-kz.bas"), c.output);
  }
}

// A check of a tag that has no database at all checks nothing, and must not pass.
TEST_F(KelpinTest, CheckOfATagWithoutDatabasesFails) {
  // The databases present are for "rq", so the folder exists and only the tag "xx" is without any.
  put_databases();
  const RunResult result = kelpin({"--check", "xx"});
  EXPECT_EQ(result.out, console(""));
  const std::string folder = kDatabaseFolder;
  // Three notes, one for each absent database, and then the warning that nothing was checked,
  // which the last line counts as "1 warning, 3 notes". All of it goes to standard error.
  EXPECT_EQ(result.err, console(folder +
                                "remline.xx: note: absent: there is no such database, so step 1 "
                                "is skipped\r\n" +
                                folder +
                                "delete.xx: note: absent: there is no such database, so step "
                                "2 is skipped\r\n" +
                                folder +
                                "replace.xx: note: absent: there is no such database, so "
                                "step 3 is skipped\r\n" +
                                folder +
                                ": warning: no-database: none of remline.xx, delete.xx and "
                                "replace.xx is in " +
                                folder + ", so there is nothing to check\r\n" +
                                "kelpin --check: 1 warning, 3 notes\r\n"));
  EXPECT_EQ(result.exit_code, 1);
}

TEST_F(KelpinFailureTest, OutputPathIsAFolder) {
  put("prog.bas", "x");
  // A folder with a file in it stands where the output should go, so the save cannot put its file
  // there. The snapshot in expect_failure also checks that the inner file survives.
  put("prog-kz.bas/inside", "kept");
  expect_failure({"prog.bas", "rq"}, "KELPIN 1.0\r\nKELPIN: prog-kz.bas not saved\r\n");
}

// The whole source is a single line of 104857600 bytes, which shows that no step depends on lines
// being short.
TEST_F(KelpinTest, HundredMegabytesInOneLine) {
  put("database/remline.rq", "DECLARE\r\n");
  put("database/delete.rq", "ZZ\r\n");
  std::string source(100 << 20, 'z');
  // A space and seven letters replace the last eight bytes, so the size stays the same and step 1
  // finds its only match at the very end of the line.
  source.replace(source.size() - 8, 8, " declare");
  put("prog.bas", source);
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(
      result.out,
      console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nKELPIN: prog-kz.bas saved\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  // The first "zz" goes; the rest of the line is kept, with "REM " before it.
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM " + source.substr(2) + "\r\n");
  EXPECT_EQ(read_file(work_ / "prog.bas"), source);
}

// The run with one thread is the reference; runs with more threads must match it in console,
// warnings, statistics and output bytes.
TEST_F(KelpinTest, ALargeSourceGivesTheSameInAnyNumberOfThreads) {
  put("database/remline.rq", "DECLARE\r\n");
  // The second entry ends at CR LF, so its replacement is "Z" and a CR. In the source "split\nx"
  // is one line with a lone LF inside; replacing "split" puts that CR before the LF and makes a
  // new line end, so one line becomes two.
  put("database/replace.rq", "SHOWMESSAGE@@MsgBox\r\nSPLIT@@Z\r\r\n");
  std::string source;
  for (int i = 0; source.size() < (3 << 20); ++i) {  // runs of lines for several threads
    // The first test that holds decides: 35 gives a declare line although 5 divides it, 55 gives
    // showmessage and 11 gives split. The mix spreads remarked, replaced, split and untouched
    // lines over the whole source.
    source += i % 7 == 0    ? "declare f" + std::to_string(i) + "\r\n"
              : i % 5 == 0  ? "showmessage x : showmessage y\r\n"
              : i % 11 == 0 ? "split\nx\r\n"
                            : "PRINT " + std::to_string(i) + "\r\n";
  }
  put("prog.bas", source);
  const RunResult one = kelpin({"-j", "1", "--stats", "prog.bas", "rq"});
  const std::string converted = read_file(work_ / "prog-kz.bas");
  EXPECT_EQ(one.exit_code, 0);
  // Guards the reference itself: if the steps had done nothing, equal results below would prove
  // little.
  EXPECT_NE(converted, source);
  for (const char* threads : {"3", "16"}) {
    SCOPED_TRACE(threads);
    const RunResult several = kelpin({"-j", threads, "--stats", "prog.bas", "rq"});
    EXPECT_EQ(several.out, one.out);
    EXPECT_EQ(several.err, one.err);
    EXPECT_EQ(several.exit_code, 0);
    EXPECT_EQ(read_file(work_ / "prog-kz.bas"), converted);
  }
}

TEST_F(KelpinTest, ALargeSourceSaysItsLineEndsBeforeTheDatabasesSayTheirs) {
  // A large source is read while large databases are loaded: their messages must still come
  // after its own.
  put("database/remline.rq", "DECLARE\nSUB\n");  // LF only: a note of its own
  std::string deletes = "BYVAL \r\n";
  // Grows the database past 300 KB with entries that match nothing in the source, so that loading
  // it takes a while.
  for (int i = 0; deletes.size() < (300 << 10); ++i) {
    deletes += "CALL OLD" + std::to_string(i) + "\r\n";
  }
  put("database/delete.rq", deletes);
  std::string source;
  while (source.size() < (2 << 20)) {
    source += "PRINT byval x\n";  // LF only: a note, and the lines kept so
  }
  put("prog.bas", source);
  // With --diff, every message goes to standard error, in the order given.
  const RunResult one = kelpin({"-j", "1", "--diff", "prog.bas", "rq"});
  // Without -j the program picks the number of threads, so the source and the databases may be
  // read at the same time; the messages must still equal those of the run with one thread.
  const RunResult several = kelpin({"--diff", "prog.bas", "rq"});
  EXPECT_EQ(several.err, one.err);
  EXPECT_EQ(several.out, one.out);
  EXPECT_EQ(several.exit_code, one.exit_code);
  const std::size_t note = one.err.find("prog.bas: note: lf-line-ends");
  const std::size_t title = one.err.find("STEP 1: REM LINE");
  const std::size_t database_note =
      one.err.find(kDatabaseFolder + "remline.rq: note: lf-line-ends");
  // The expected order is the source's note, the title of step 1, then the note on that step's
  // database.
  EXPECT_LT(note, title) << one.err;
  EXPECT_LT(title, database_note) << one.err;
  // A text that is not found gives npos, the largest value. The two comparisons above fail if the
  // first or second text is missing, but they would pass if only this last one were, so it is
  // checked by itself.
  EXPECT_NE(database_note, std::string::npos) << one.err;
}

TEST_F(KelpinTest, HundredThousandEntries) {
  std::string deletes;
  std::string replaces;
  // The numbers rise, so a short entry such as WORD7 stands in the file before the longer ones
  // that begin with it.
  for (int i = 0; i < 100000; ++i) {
    deletes += "WORD" + std::to_string(i) + "\r\n";
    replaces += "NAME" + std::to_string(i) + "@@n" + std::to_string(i) + "\r\n";
  }
  put("database/delete.rq", deletes);
  put("database/replace.rq", replaces);
  put("prog.bas", "a word77777 b\r\nname99999 name12345\r\nx");
  // Taken before the run and then given the one new file, so a change to any input or a leftover
  // file fails the comparison.
  Files expected = snapshot(work_.path());
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.exit_code, 0);
  // Entries act in file order: "WORD7" takes "word7" out of "word77777" before "WORD77777"
  // is tried, and "NAME1" acts on "name12345" before "NAME9" acts on "name99999".
  expected["prog-kz.bas"] = "a 7777 b\r\nn99999 n12345\r\nx\r\n";
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(KelpinTest, EveryByteValueIsKept) {
  std::string all;
  // Counting upwards puts 10 before 11 and 13 before 14, so the bytes hold a lone LF and a lone CR
  // but no CR LF, and the whole run stays within one line.
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  // The first entry turns the bytes 00 FF into 80 00; the second has nothing after "@@" and so
  // removes its text. The s suffix is needed because the literal starts with \0.
  put("database/replace.rq", "\0\xFF@@\x80\0\r\n\xE9T\xE9@@\r\n"s);
  // The literal is broken before "b" because b is a hex digit and would be read as part of \xFF.
  put("prog.bas", "a\0\xFF"s + "b \xE9t\xE9 " + all + "\r\n");
  Files expected = snapshot(work_.path());
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.exit_code, 0);
  // Only the ASCII letters are folded to find an entry; "\xE9t\xE9" matches "\xE9T\xE9".
  expected["prog-kz.bas"] = "a\x80\0b  "s + all + "\r\n";
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(KelpinTest, EmptyAndBlankFiles) {
  put_databases();
  // A last line without an end gets CR LF in other tests, but an empty source has no line, so its
  // output must stay empty. Blank lines keep their number.
  for (const std::string& source : {""s, "\r\n\r\n\r\n"s, "\r\n"s}) {
    put("prog.bas", source);
    // From the second round on the snapshot holds the earlier prog-kz.bas, and the next line
    // replaces that entry with what this round must write.
    Files expected = snapshot(work_.path());
    expected["prog-kz.bas"] = source;
    const RunResult result = kelpin({"prog.bas", "rq"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(snapshot(work_.path()), expected);
  }
}

// Uses no fixture, because the fixture's copy of the program has no databases beside it.
TEST(KelpinShipped, ConvertsTheExampleWithTheShippedDatabases) {
  TempDir work;
  write_file(work / "hello.bas", read_file(native_path(SOURCE_DIR "/examples/hello.bas")));
  RunOptions options;
  options.cwd = work.path();
  // Started by its path in the build folder, so it uses the databases copied beside it.
  const std::string kelpin = native_path(KELPIN_PROGRAM);
  const RunResult result = run(kelpin, {kelpin, "hello.bas", "rq"}, options);
  EXPECT_EQ(result.out,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                    "KELPIN: hello-kz.bas saved\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  const std::string out = read_file(work / "hello-kz.bas");
  // Only three lines are looked for, one remarked, one with its call replaced and the SUB line, so
  // the rest of the example can change without breaking the test.
  EXPECT_NE(out.find("REM $APPTYPE CONSOLE\r\n"), std::string::npos);
  EXPECT_NE(out.find("    MsgBox(\"Hello, \" + who)\r\n"), std::string::npos);
  EXPECT_NE(out.find("SUB Greet (who AS STRING)\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kelpin_e2e
