// The markers that keep lines as written and the notes of --annotate, end to end: kelpin,
// tansel's run with kelpin as its child, and the batch.

#include <filesystem>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Runs kelpin and tansel on small sources in a work folder and compares what they print, the exit
// code and the files with what is expected. KeepTest uses databases that match anywhere in a line,
// to show which lines the markers protect; AnnotateTest builds on it with databases that carry a
// #forms line, to check the notes. The loops remove the old result, take a snapshot, add the
// expected result and then run, so a run that touches another file fails too.
const std::string kRuleSteps = "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n";

class KeepTest : public TanselTest {
 protected:
  // Substring databases: without a marker, they would rewrite comments and literals too.
  void put_substring_databases() {
    put("database/remline.rq", "DECLARE\r\n");
    put("database/delete.rq", "BYVAL \r\n");
    // The SPLIT entry's replacement is Z and a CR, as only the last CR LF ends the database line.
    // In front of a lone LF in the source, that CR makes a new line end.
    put("database/replace.rq", "SHOWMESSAGE@@MsgBox\r\nSPLIT@@Z\r\r\n");
    put("database/editline.rq", kEditLine);
  }

  RunResult kelpin(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in_work(bin_ / kKelpinName, argv);
  }
};

// Every source also has text that the databases do rewrite, which proves that they were at work
// while the marked lines came through with their bytes unchanged.
TEST_F(KeepTest, MarkedLinesAreLeftAsWrittenInEveryWayOfRunning) {
  struct Case {
    const char* name;
    std::string source;
    std::string kelpin_output;  // after steps 1 to 3
    std::string output;         // after step 4
    std::string err = "";       // the kept lines are not warned
  };
  const Case cases[] = {
      {"keep",
       "DECLARE SUB f(BYVAL a) : x++ ' kelpin: keep\r\nPRINT \"C++\" ' kelpin: keep\r\n"
       "ShowMessage \"hi\"\r\ncount++\r\n",
       "DECLARE SUB f(BYVAL a) : x++ ' kelpin: keep\r\nPRINT \"C++\" ' kelpin: keep\r\n"
       "MsgBox \"hi\"\r\ncount++\r\n",
       "DECLARE SUB f(BYVAL a) : x++ ' kelpin: keep\r\nPRINT \"C++\" ' kelpin: keep\r\n"
       "MsgBox \"hi\"\r\nINC count\r\n"},
      {"upper case, in a REM statement", "f(BYVAL i) : i++ : REM KELPIN: KEEP\r\nj++\r\n",
       "f(BYVAL i) : i++ : REM KELPIN: KEEP\r\nj++\r\n",
       "f(BYVAL i) : i++ : REM KELPIN: KEEP\r\nINC j\r\n"},
      {"off to on", "' kelpin: off\r\nDECLARE x\r\ni++\r\nx = 1 ' kelpin: on\r\nj++\r\n",
       "' kelpin: off\r\nDECLARE x\r\ni++\r\nx = 1 ' kelpin: on\r\nj++\r\n",
       "' kelpin: off\r\nDECLARE x\r\ni++\r\nx = 1 ' kelpin: on\r\nINC j\r\n"},
      // Step 4 reads the kept lines one line further down than the source has them.
      {"off without on, after a split line", "split\nk++\r\nn++ ' kelpin: off\r\nDECLARE y\r\nm--",
       "Z\r\nk++\r\nn++ ' kelpin: off\r\nDECLARE y\r\nm--\r\n",
       "Z\r\nINC k\r\nn++ ' kelpin: off\r\nDECLARE y\r\nm--\r\n"},
      {"in a string literal: no marker", "ShowMessage \"kelpin: keep\"\r\nDECLARE z\r\n",
       "MsgBox \"kelpin: keep\"\r\nREM DECLARE z\r\n",
       "MsgBox \"kelpin: keep\"\r\nREM DECLARE z\r\n"},
      {"LF line ends: kept lines end with LF too", "a++\nb++ ' kelpin: keep\n",
       "a++\nb++ ' kelpin: keep\n", "INC a\nb++ ' kelpin: keep\n",
       "p.bas: note: lf-line-ends: the file has LF line ends and no CR LF, so its lines end at LF "
       "and are written back with LF\r\n"},
      {"in code: no marker", "kelpin: keep : ShowMessage x\r\n", "kelpin: keep : MsgBox x\r\n",
       "kelpin: keep : MsgBox x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Way {
      bool kelpin;
      std::vector<std::string> args;
      std::string out;
      std::string output;
    };
    // kelpin alone stops after step 3, so its file still has count++ where the other two have INC
    // count. tansel without options prints kelpin's banner and ends with the prompt; with --batch
    // it prints neither.
    const Way ways[] = {
        {true,
         {"p.bas", "rq"},
         "KELPIN 1.0\r\n" + kRuleSteps + "KELPIN: p-kz.bas saved\r\n",
         c.kelpin_output},
        {false,
         {"p.bas"},
         "KELPIN 1.0\r\n" + kRuleSteps +
             "KELPIN: p-kz.bas saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" + kPrompt,
         c.output},
        {false,
         {"--batch", "p.bas"},
         kRuleSteps + "STEP 4: EDIT LINE\r\np-kz.bas saved\r\n1 converted, 0 failed\r\n",
         c.output},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(::testing::PrintToString(way.args));
      // The two tansel ways expect the same file, so a result left from the way before would hide
      // a run that saved nothing.
      std::filesystem::remove(work_ / "p-kz.bas");
      put_substring_databases();
      put("p.bas", c.source);
      Files expected = snapshot(work_.path());
      expected["p-kz.bas"] = way.output;
      const RunResult result = way.kelpin ? kelpin(way.args) : tansel(way.args);
      EXPECT_EQ(result.out, console(way.out));
      EXPECT_EQ(result.err, console(c.err));
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(snapshot(work_.path()), expected);
    }
  }
}

const std::string kForms = "#forms: words every code\r\n";

// What --annotate leaves, and what converting its result again leaves.
class AnnotateTest : public KeepTest {
 protected:
  // googletest calls only the most derived SetUp, so the base one has to be called here, before
  // files are put. No replace.rq is written, which is why no STEP 3 line is expected in these
  // tests.
  void SetUp() override {
    KeepTest::SetUp();
    put("database/remline.rq", kForms + "DECLARE SUB\r\n");
    put("database/delete.rq", kForms + "BYVAL \r\nBYREF \r\n");
    put("database/editline.rq", kForms + "++\r\n--\r\nSENDER AS\r\n");
  }
};

// The messages built from this are expected in three places: after "warning: " on standard error,
// inside the notes, and after the line number in the list that --stats prints.
const std::string kLeft = " was left as written: it is not a statement of its own";
const std::string kMinus = "unconverted: step 4 (EDIT LINE): \"--\"" + kLeft;
const std::string kPlus = "unconverted: step 4 (EDIT LINE): \"++\"" + kLeft;
const std::string kSender =
    "sender-cut: step 4 (EDIT LINE): \"SENDER AS\" left \"(Sender AS PushKey, Key AS BYTE)\" as "
    "written: it holds other parameters too";
// In f(byval a, byref b) the first entry leaves f(a, byref b) and the second f(a, b), so the
// second one rewrites a line already rewritten.
const std::string kSecond =
    "second-rewrite: step 2 (DELETE): \"BYREF \" rewrote the line again, after \"BYVAL \"";

// Lines whose warnings come again when the result is converted again: two on a line after a
// comment, one on a line that ends inside a literal, a stale note, a kept line.
const std::string kSteady =
    "x = a-- + b++ ' own\r\n"
    "y = x++ : PRINT \"open\r\n"
    "SUB H(Sender AS PushKey, Key AS BYTE)\r\n"
    "count++ ' kelpin: unconverted: stale\r\n"
    "z++ ' kelpin: keep\r\n";
const std::string kSteadyNoted = "x = a-- + b++ ' own ' kelpin: " + kMinus + " ' kelpin: " + kPlus +
                                 "\r\n" + "y = x++ : PRINT \"open\"' kelpin: " + kPlus + "\r\n" +
                                 "SUB H(Sender AS PushKey, Key AS BYTE) ' kelpin: " + kSender +
                                 "\r\n" +
                                 "INC count\r\n"
                                 "z++ ' kelpin: keep\r\n";

TEST_F(AnnotateTest, EachWarnedLineEndsWithItsNotes) {
  put("p.bas", kSteady + "f(byval a, byref b)\r\n");
  const std::string warnings1 =
      "p.bas:6: warning: " + kSecond + "\r\np.bas: 1 warning in steps 1-3\r\n";
  const std::string warnings4 = "p.bas:1: warning: " + kMinus + "\r\np.bas:1: warning: " + kPlus +
                                "\r\np.bas:2: warning: " + kPlus +
                                "\r\np.bas:3: warning: " + kSender +
                                "\r\np.bas: 4 warnings in step 4\r\n";
  const std::string noted1 = "f(a, b) ' kelpin: " + kSecond + "\r\n";
  const std::string kelpin_noted =
      "x = a-- + b++ ' own\r\ny = x++ : PRINT \"open\r\nSUB H(Sender AS PushKey, Key AS BYTE)\r\n"
      "count++\r\nz++ ' kelpin: keep\r\n" +
      noted1;
  const std::string steps = "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\n";
  const std::string stats = "STEP 1: REM LINE: database" + kSeparator +
                            "remline.rq (forms: words every code)\r\n"
                            "       0  \"DECLARE SUB\"  never found\r\n"
                            "STEP 2: DELETE: database" +
                            kSeparator +
                            "delete.rq (forms: words every code)\r\n"
                            "       1  \"BYVAL \"\r\n"
                            "       1  \"BYREF \"\r\n";
  struct Case {
    bool kelpin;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    std::string output;
  };
  const Case cases[] = {
      {true,
       {"--annotate", "p.bas", "rq"},
       "KELPIN 1.0\r\n" + steps + "KELPIN: p-kz.bas saved\r\n",
       warnings1,
       kelpin_noted},
      {true,
       {"p.bas", "--annotate", "-q", "--stats", "rq"},
       "KELPIN 1.0\r\n" + steps + "KELPIN: p-kz.bas saved\r\n" + stats +
           "review warnings: 1 second-rewrite\r\nlines kept as written: 1\r\nnotes added: 1\r\n"
           "p.bas:6: " +
           kSecond + "\r\n",
       "",
       kelpin_noted},
      {false,
       {"--annotate", "p.bas"},
       steps + "STEP 4: EDIT LINE\r\np-kz.bas saved\r\n1 converted, 0 failed\r\n",
       warnings1 + warnings4,
       kSteadyNoted + noted1},
      {false,
       {"--annotate", "--quiet", "--stats", "p.bas"},
       steps + "STEP 4: EDIT LINE\r\np-kz.bas saved\r\n" + stats + "STEP 4: EDIT LINE: database" +
           kSeparator +
           "editline.rq (forms: words every code)\r\n"
           "       1  \"++\"\r\n"
           "       0  \"--\"  never found\r\n"
           "       0  \"SENDER AS\"  never found\r\n"
           "review warnings: 1 second-rewrite, 1 sender-cut, 3 unconverted\r\n"
           "lines kept as written: 1\r\n"
           "notes added: 5\r\n"
           "p.bas:1: " +
           kMinus + "\r\np.bas:1: " + kPlus + "\r\np.bas:2: " + kPlus + "\r\np.bas:3: " + kSender +
           "\r\np.bas:6: " + kSecond +
           "\r\n"
           "1 converted, 0 failed\r\n",
       "",
       kSteadyNoted + noted1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::filesystem::remove(work_ / "p-kz.bas");
    Files expected = snapshot(work_.path());
    expected["p-kz.bas"] = c.output;
    const RunResult result = c.kelpin ? kelpin(c.args) : tansel(c.args);
    EXPECT_EQ(result.out, console(c.out));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(snapshot(work_.path()), expected);
  }
}

TEST_F(AnnotateTest, AnAnnotatedResultConvertedAgainIsTheSame) {
  put("p.bas", kSteady);
  ASSERT_EQ(tansel({"--annotate", "p.bas"}).exit_code, 0);
  ASSERT_EQ(read_file(work_ / "p-kz.bas"), kSteadyNoted);
  put("q.bas", kSteadyNoted);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--annotate", "q.bas"}, {"--annotate", "--batch", "q.bas"}}) {
    std::filesystem::remove(work_ / "q-kz.bas");
    Files expected = snapshot(work_.path());
    expected["q-kz.bas"] = kSteadyNoted;
    const RunResult again = tansel(args);
    // An output equal to its source is saved all the same, and counted both as converted and as
    // unchanged.
    EXPECT_EQ(again.out,
              console("STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 4: EDIT LINE\r\nq-kz.bas "
                      "saved\r\n1 converted, 0 failed, 1 unchanged\r\n"));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(snapshot(work_.path()), expected);
  }
  // Without --annotate, the notes are comments like any other: the run without options leaves
  // them as they are.
  std::filesystem::remove(work_ / "q-kz.bas");
  ASSERT_EQ(tansel({"q.bas"}).exit_code, 0);
  // The notes quote "++", "--" and "SENDER AS" themselves, so this also shows that step 4 rewrites
  // nothing inside them.
  EXPECT_EQ(read_file(work_ / "q-kz.bas"), kSteadyNoted);
}

TEST_F(AnnotateTest, ThePageShowsTheNotesBesideTheirLines) {
  put("p.bas", kSteady);
  ASSERT_EQ(tansel({"--annotate", "--html", "page.html", "p.bas"}).exit_code, 0);
  // The text searched for runs from the source cell into the result cell, so it is found only if
  // the two stand side by side. The note's quotes are escaped for HTML.
  const std::string page = read_file(work_ / "page.html");
  // The result's line 3, with its note, beside its source line.
  EXPECT_NE(page.find("<th>3<td>SUB H(Sender AS PushKey, Key AS BYTE)<th>3<td>SUB H(Sender AS "
                      "PushKey, Key AS BYTE) ' kelpin: sender-cut: step 4 (EDIT LINE): &quot;"
                      "SENDER AS&quot; left"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace tansel_e2e
