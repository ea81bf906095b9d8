// The markers that keep lines as written and the notes of --annotate, end to end: kelpin,
// tansel's run with kelpin as its child, and the batch.

#include <filesystem>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

const std::string kRuleSteps = "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n";

class KeepTest : public TanselTest {
 protected:
  // Substring databases: without a marker, they would rewrite comments and literals too.
  void put_substring_databases() {
    put("database/remline.rq", "DECLARE\r\n");
    put("database/delete.rq", "BYVAL \r\n");
    put("database/replace.rq", "SHOWMESSAGE@@MsgBox\r\nSPLIT@@Z\r\r\n");
    put("database/editline.rq", kEditLine);
  }

  RunResult kelpin(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in_work(bin_ / kKelpinName, argv);
  }
};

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

}  // namespace
}  // namespace tansel_e2e
