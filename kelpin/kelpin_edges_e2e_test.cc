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
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.exit_code);
  }
}

}  // namespace
}  // namespace kelpin_e2e
