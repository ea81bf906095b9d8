// tansel over many files and folders, end to end, on every platform.

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// The step headings come once per run, before the results, however many files are converted.
const std::string kSteps =
    "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\nSTEP 4: EDIT LINE\r\n";

// A source in which every step has something to do.
std::string source(int n) {
  // The number in the first line makes each source's bytes differ, so a result saved under another
  // file's name would be noticed.
  return "declare sub f" + std::to_string(n) +
         "\r\nsub g(byval a)\r\n  a++\r\n  showmessage(a)\r\n";
}

// Expected contents come from running the same program on one file without options, so these tests
// check that a batch agrees with single runs rather than repeating the conversion rules.
class TanselBatchTest : public TanselTest {
 protected:
  // What a run without options (kelpin as a child, then step 4) saves for the source.
  std::string single_run_result(const std::string& bytes) {
    // A folder of its own keeps this run's output out of work_, whose snapshots are compared. The
    // databases are copied from work_, so put_databases must have been called first.
    TempDir twin;
    for (const char* name : {"remline.rq", "delete.rq", "replace.rq", "editline.rq"}) {
      put_file(twin.path(), std::string("database/") + name,
               read_file(work_ / (std::string("database/") + name)));
    }
    write_file(twin / "one.bas", bytes);
    RunOptions options;
    options.cwd = twin.path();
    options.set_path = true;
    options.path_variable = kSystemPath;
    EXPECT_EQ(run(tansel_, {"tansel", "one.bas"}, options).exit_code, 0);
    return read_file(twin / "one-kz.bas");
  }

  // Turns "/" into the platform's separator for paths expected on the console; snapshot keys keep
  // "/".
  std::string path(const std::string& relative) {
    std::string native = relative;
    for (char& c : native) {
      c = c == '/' ? kSeparator[0] : c;
    }
    return native;
  }
};

// In a folder, the extension matches in any case, while hidden folders, other extensions and names
// already marked "-kz" are passed over. A file named on the command line is taken whatever its
// extension, as extra/f.txt shows.
TEST_F(TanselBatchTest, TakesTheRightFilesAndConvertsEachAsASingleRun) {
  put_databases();
  // The order matters: it is also the order of the expected "saved" lines, with the files under
  // src first and the separately named file last.
  const char* taken[] = {"src/B.BAS", "src/a.bas", "src/sub/d.Bas", "extra/f.txt"};
  const char* left[] = {"src/c.txt", "src/.hidden/e.bas", "src/a-kz.bas", "src/sub/x-kz.old.bas",
                        "src/noext"};
  int n = 0;
  for (const char* name : taken) {
    put(name, source(n++));
  }
  for (const char* name : left) {
    put(name, source(n++));
  }
  // Taken before the run and extended only with the outputs, so the final comparison also proves
  // that sources and skipped files are untouched.
  Files expected = snapshot(work_.path());
  std::string saved;
  for (const char* name : taken) {
    const std::string file = name;
    // The mark goes before the first dot of the file name, not the last: "src/a.bas" becomes
    // "src/a-kz.bas". By the same rule "x-kz.old.bas" is the output name of "x.old.bas", which is
    // why it is among the files left out.
    const std::size_t dot = file.find('.', file.rfind('/'));
    const std::string out = file.substr(0, dot) + "-kz" + file.substr(dot);
    expected[out] = single_run_result(read_file(work_ / file));
    saved += path(out) + " saved\r\n";
  }
  const RunResult result = tansel({"--batch", "src", path("extra/f.txt")});
  EXPECT_EQ(result.out, console(kSteps + saved + "4 converted, 0 failed\r\n"));
  EXPECT_EQ(result.err, console(""));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// One failure makes the exit code 1, yet the files after it are still converted. Results appear in
// argument order even with two jobs.
TEST_F(TanselBatchTest, AFailingFileDoesNotStopTheOthers) {
  put_databases();
  put("a.bas", source(1));
  put("b.bas", source(2));
  // A folder already holding the output's name makes the save fail on every platform without
  // touching permissions.
  put("b-kz.bas/keep", "a folder where the output would go");
  put("c.bas", source(3));
  const RunResult result = tansel({"-j", "2", "a.bas", "b.bas", "c.bas", "missing.bas"});
  EXPECT_EQ(result.out,
            console(kSteps + "a-kz.bas saved\r\nb-kz.bas not saved\r\nc-kz.bas saved\r\n"
                             "missing.bas not found\r\n2 converted, 2 failed\r\n"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(read_file(work_ / "c-kz.bas"), single_run_result(source(3)));
}

TEST_F(TanselBatchTest, OneJobOrEightGiveTheSameRun) {
  put_databases();
  RunResult first;
  Files first_files;
  // The one-job run must come first, since it sets the console text and files that the eight-job
  // run is compared with. Each run has a fresh folder, so neither sees the other's outputs.
  for (const char* jobs : {"1", "8"}) {
    TempDir work;
    for (const char* name : {"remline.rq", "delete.rq", "replace.rq", "editline.rq"}) {
      put_file(work.path(), std::string("database/") + name,
               read_file(work_ / (std::string("database/") + name)));
    }
    for (int i = 0; i < 40; ++i) {
      // Spreads 40 sources over five folders, eight in each.
      put_file(work.path(), "tree/" + std::to_string(i % 5) + "/p" + std::to_string(i) + ".bas",
               source(i));
    }
    // A folder whose name ends in ".bas" must not be taken for a source; the count stays at 40 and
    // nothing fails.
    put_file(work.path(), "tree/bad.bas/keep.txt", "a folder named like a source");
    RunOptions options;
    options.cwd = work.path();
    const RunResult result = run(tansel_, {"tansel", "--jobs", jobs, "tree"}, options);
    EXPECT_EQ(result.exit_code, 0);
    if (std::string(jobs) == "1") {
      first = result;
      first_files = snapshot(work.path());
      EXPECT_NE(result.out.find(console("40 converted, 0 failed\r\n")), std::string::npos)
          << result.out;
    } else {
      EXPECT_EQ(result.out, first.out);
      EXPECT_EQ(result.err, first.err);
      EXPECT_EQ(snapshot(work.path()), first_files);
    }
  }
}

// An unchanged file gets no backup and is counted twice in the summary, as converted and as
// unchanged, hence 2 converted with 1 unchanged. No "-kz" files appear.
TEST_F(TanselBatchTest, InPlaceWritesOverTheSourcesOnly) {
  put_databases();
  put("p.bas", source(1));
  put("same.bas", "x = 1\r\n");  // nothing to convert
  Files expected = snapshot(work_.path());
  expected["p.bas"] = single_run_result(source(1));
  expected["p.bas.bak"] = source(1);  // the original of what changed
  const RunResult result = tansel({"--in-place", "p.bas", "same.bas"});
  EXPECT_EQ(result.out, console(kSteps + "p.bas saved\r\nsame.bas unchanged\r\n"
                                         "2 converted, 0 failed, 1 unchanged\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// With --diff nothing is saved and standard output holds only the diff; the statistics and the
// summary go to standard error. The count of 2 for "++" adds up one match from each file.
TEST_F(TanselBatchTest, DiffStatsAndReportCoverEveryFile) {
  put_databases();
  put("a.bas", "x++\r\n");
  put("b.bas", "y++\r\nkeep\r\n");
  const Files before = snapshot(work_.path());
  const RunResult result = tansel({"--diff", "--stats", "a.bas", "b.bas"});
  // The diff's own header lines end in "\n", while the source lines keep their "\r\n", so the text
  // is compared without console().
  EXPECT_EQ(result.out,
            "--- a.bas\n+++ a-kz.bas\n@@ -1,1 +1,1 @@\n-x++\r\n+INC x\r\n"
            "--- b.bas\n+++ b-kz.bas\n@@ -1,2 +1,2 @@\n-y++\r\n+INC y\r\n keep\r\n");
  EXPECT_NE(result.err.find(console("       2  \"++\"\r\n")), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(console("2 converted, 0 failed\r\n")), std::string::npos) << result.err;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), before);
  const RunResult report = tansel({"--report", "-", "a.bas", "b.bas"});
  EXPECT_NE(report.out.find("\"source\": \"a.bas\""), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("\"source\": \"b.bas\""), std::string::npos) << report.out;
}

// The --ext list replaces the default extension, so b.bas is left alone. Matching ignores case,
// and the output keeps the source's spelling: a.TXT gives a-kz.TXT.
TEST_F(TanselBatchTest, ExtensionsAndMalformedValues) {
  put_databases();
  put("t/a.TXT", "a++\r\n");
  put("t/b.bas", "b++\r\n");
  put("t/c.inc", "c++\r\n");
  const RunResult result = tansel({"--ext=txt,inc", "t"});
  EXPECT_EQ(result.out, console(kSteps + path("t/a-kz.TXT") + " saved\r\n" + path("t/c-kz.inc") +
                                " saved\r\n2 converted, 0 failed\r\n"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string usage = "Usage: tansel [OPTION]... PATH...\r\n";
  // A bad value ends the run with exit code 2 before anything is written. The message names the
  // long option even when "-j" was typed, and a trailing comma counts as malformed because it
  // leaves an empty extension.
  const Case cases[] = {
      {{"-j", "0", "t"},
       "tansel: option '--jobs' needs a whole number from 1 to 9999, not '0'\r\n"},
      {{"--jobs=x", "t"},
       "tansel: option '--jobs' needs a whole number from 1 to 9999, not 'x'\r\n"},
      {{"--ext", "bas,", "t"},
       "tansel: option '--ext' needs extensions separated by commas, not 'bas,'\r\n"},
  };
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    const RunResult bad = tansel(c.args);
    EXPECT_EQ(bad.out, console(""));
    EXPECT_EQ(bad.err, console(c.err + usage));
    EXPECT_EQ(bad.exit_code, 2);
  }
  EXPECT_EQ(snapshot(work_.path()), before);
}

}  // namespace
// --in-place keeps each original it changes, and never overwrites a backup: a second run
// keeps the first original and says so.
TEST_F(TanselBatchTest, InPlaceKeepsTheFirstOriginal) {
  put("database/editline.rq", kEditLine);
  struct Case {
    std::vector<std::string> options;
    std::string backup;  // the backup's name, or empty for none
  };
  const Case cases[] = {
      {{}, "p.bas.bak"}, {{"--backup=.orig"}, "p.bas.orig"}, {{"--no-backup"}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    TempDir work;
    // With just the edit-line database present, only the step 4 heading is printed.
    put_file(work.path(), "database/editline.rq", kEditLine);
    put_file(work.path(), "p.bas", "x++\r\n");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--in-place", "p.bas"});
    RunOptions options;
    options.cwd = work.path();
    options.set_path = true;
    options.path_variable = kSystemPath;
    std::vector<std::string> argv{"tansel"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult first = run(tansel_, argv, options);
    EXPECT_EQ(first.out, console("STEP 4: EDIT LINE\r\np.bas saved\r\n1 converted, 0 failed\r\n"));
    EXPECT_EQ(first.exit_code, 0);
    // Changed again by hand, then converted again: the backup is the first original still.
    write_file(work / "p.bas", "y++\r\nINC x\r\n");
    const RunResult second = run(tansel_, argv, options);
    // The notice comes before the "saved" line, and with --no-backup there is none.
    const std::string kept = c.backup.empty() ? "" : c.backup + " kept: it exists\r\n";
    EXPECT_EQ(second.out,
              console("STEP 4: EDIT LINE\r\n" + kept + "p.bas saved\r\n1 converted, 0 failed\r\n"));
    EXPECT_EQ(second.exit_code, 0);
    // Lists the whole folder, so a second backup or a stray file would fail the test. The second
    // run turns "y++" into "INC y" and leaves "INC x" as it is, while the backup still holds the
    // first run's "x++".
    Files expected = {{"database", "<dir>"},
                      {"database/editline.rq", kEditLine},
                      {"p.bas", "INC y\r\nINC x\r\n"}};
    if (!c.backup.empty()) {
      expected[c.backup] = "x++\r\n";
    }
    EXPECT_EQ(snapshot(work.path()), expected);
  }
}

}  // namespace tansel_e2e
