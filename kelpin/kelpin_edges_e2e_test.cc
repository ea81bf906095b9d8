// kelpin end to end where a small slip would still pass the common cases: a lone CR at the
// very end under --lf, and the database check's findings that must come once or not at all.

#include "kelpin/e2e_fixture.h"

namespace kelpin_e2e {
namespace {

TEST_F(KelpinTest, LfKeepsALoneCrAsPartOfTheLine) {
  struct Case {
    std::string source;
    std::string output;
  };
  const Case cases[] = {
      {"ab\nShowMessage cd\r", "ab\nMsgBox cd\r\n"},  // the CR that ends the last line
      {"x\r", "x\r\n"},
      {"a\rb\nBYVAL c\r\r\n", "a\rb\nc\r\n"},  // CR LF is a line end, the CR before it is not
      {"BYVAL x\ny\r\n", "x\ny\n"},
  };
  put_databases();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.source));
    put("p.bas", c.source);
    const RunResult result = kelpin({"--lf", "p.bas", "rq"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(read_file(work_ / "p-kz.bas"), c.output);
  }
}

TEST_F(KelpinTest, CheckWarnsOnceAndOnlyWhereAnEntryIsWrong) {
  struct Case {
    std::string delete_rq;
    std::string replace_rq;
    std::string err;
    int exit_code;
  };
  const std::string none = "kelpin --check: 0 warnings, 0 notes\r\n";
  const Case cases[] = {
      {"BYVAL \r\n", "A@@@B\r\n", none, 0},  // "@@" and a replacement "@B"
      {"BYVAL \r\n", "A@@@@B\r\n",
       kDatabaseFolder + "replace.rq:1: warning: extra-field: the text after the second \"@@\" is "
                         "ignored\r\nkelpin --check: 1 warning, 0 notes\r\n",
       1},
      {"A\nB\r\nC\nD\r\nE\nF\r\n", "X@@Y\r\n",
       kDatabaseFolder +
           "delete.rq:1: warning: lf-line-ends: the database has LF line ends without CR, "
           "so the lines from here on are read as one entry (--lf reads them by LF line ends)\r\n"
           "kelpin --check: 1 warning, 0 notes\r\n",
       1},
  };
  put("database/remline.rq", "DECLARE\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.delete_rq + c.replace_rq));
    put("database/delete.rq", c.delete_rq);
    put("database/replace.rq", c.replace_rq);
    const RunResult result = kelpin({"--check", "rq"});
    EXPECT_EQ(result.out, console(""));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, c.exit_code);
  }
}

TEST_F(KelpinTest, HandoffReplacesTheWholeFileAndLeavesTheOutputAlone) {
  put_databases();
  put("p.bas", "BYVAL x\r\n");
  put("p-kz.bas", "an earlier output\r\n");
  put("handoff", std::string(200, 'o') + "\r\n");
  const RunResult result = kelpin({"--handoff=handoff", "p.bas", "rq"});
  EXPECT_EQ(result.out,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
                    "KELPIN: p-kz.bas saved\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "handoff"), "x\r\n");
  EXPECT_EQ(read_file(work_ / "p-kz.bas"), "an earlier output\r\n");
}

TEST_F(KelpinTest, PartialWordOnlyWhereALetterOrDigitOfTheEntryTouchesAName) {
  put("database/delete.rq", "OLD_\r\n");
  put("p.bas", "OLD_name = 1\r\nmyOLD_ = 2\r\n");
  const RunResult result = kelpin({"p.bas", "rq"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "p-kz.bas"), "name = 1\r\nmy = 2\r\n");
  EXPECT_EQ(
      result.err,
      console("p.bas:2: warning: partial-word: step 2 (DELETE): \"OLD_\" was found inside the "
              "longer name \"myOLD_\"\r\np.bas: 1 warning in steps 1-3\r\n"));
}

}  // namespace
}  // namespace kelpin_e2e
