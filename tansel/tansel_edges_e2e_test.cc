// tansel end to end where a small slip would still pass the common cases: the bound of
// --jobs, which extension a batch takes from a folder, and the review's reading of names that
// begin like a keyword or numbers with an exponent.

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Checks tansel at the limits of three decisions: which --jobs values it accepts, which files a
// batch picks from a folder, and when the review warns about an operand. The tests pair inputs
// that sit just on either side of a limit, so both a rule that is too strict and one that is too
// loose fail. The runs go through the batch path and are judged by console text, warnings, exit
// code and files.
TEST_F(TanselTest, JobsTakeAWholeNumberFromOneTo9999) {
  struct Case {
    std::string jobs;
    std::string out;
    std::string err;
    int exit_code;
  };
  const std::string saved =
      "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\nSTEP 4: EDIT LINE\r\np-kz.bas "
      "saved\r\n1 converted, 0 failed\r\n";
  // The refused value is quoted as it was given, and the usage line follows.
  auto refused = [](const std::string& jobs) {
    return "tansel: option '--jobs' needs a whole number from 1 to 9999, not '" + jobs +
           "'\r\nUsage: tansel [OPTION]... PATH...\r\n";
  };
  // Both limits and their nearest neighbours outside, plus a negative number, which must be read
  // as the option's value. A refusal exits with 2 and converts nothing.
  const Case cases[] = {
      {"9999", saved, "", 0},     {"1", saved, "", 0},          {"10000", "", refused("10000"), 2},
      {"0", "", refused("0"), 2}, {"-1", "", refused("-1"), 2},
  };
  put_databases();
  put("p.bas", "x++\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    // On the first pass there is no file to remove, and the result of the call is ignored.
    remove((work_ / "p-kz.bas").c_str());
    const RunResult result = tansel({"--jobs", c.jobs, "p.bas"});
    EXPECT_EQ(result.out, console(c.out));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(snapshot(work_.path()).count("p-kz.bas"), c.exit_code == 0 ? 1u : 0u);
  }
}

TEST_F(TanselTest, BatchTakesTheExtensionAfterTheLastDot) {
  put("database/editline.rq", kEditLine);
  put("tree/prog.v2.bas", "x++\r\n");
  put("tree/prog.BAS", "y++\r\n");
  put("tree/notes.bas.txt", "z++\r\n");
  // Its extension fits, but it is an earlier output: it is not converted into a "-kz-kz" file, and
  // the result of prog.v2.bas replaces it.
  put("tree/prog-kz.v2.bas", "an earlier output\r\n");
  const RunResult result = tansel({"--batch", "tree"});
  EXPECT_EQ(result.out, console("STEP 4: EDIT LINE\r\ntree" + kSeparator +
                                "prog-kz.BAS saved\r\ntree" + kSeparator +
                                "prog-kz.v2.bas saved\r\n"
                                "2 converted, 0 failed\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  const Files expected = {{"database", "<dir>"},
                          {"database/editline.rq", kEditLine},
                          {"tree", "<dir>"},
                          {"tree/notes.bas.txt", "z++\r\n"},
                          {"tree/prog-kz.BAS", "INC y\r\n"},
                          {"tree/prog-kz.v2.bas", "INC x\r\n"},
                          {"tree/prog.BAS", "y++\r\n"},
                          {"tree/prog.v2.bas", "x++\r\n"}};
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(TanselTest, ReviewTellsKeywordsFromNamesAndExponentsFromMinuses) {
  struct Case {
    std::string line;
    std::string output;
    std::string warning;  // after "p.bas:1: warning: ", or empty
  };
  // ELSEWHERE, THENCE and REMAINDER merely begin with ELSE, THEN and REM, while X(ELSE) holds the
  // keyword itself and is warned about. The minus in 1e-5 belongs to the number, but in be-5 it
  // subtracts: with n = 10 and be = 7 the output n - be-5 gives -2, where taking be-5 from n gives
  // 8.
  const Case cases[] = {
      {"X(ELSEWHERE)++", "INC X(ELSEWHERE)", ""},
      {"THENCE--", "DEC THENCE", ""},
      {"x(REMAINDER) += 2", "x(REMAINDER) =x(REMAINDER) + 2", ""},
      {"n -= 1e-5", "n =n - 1e-5", ""},
      {"n -= 2.5d+3", "n =n - 2.5d+3", ""},
      {"X(ELSE)++", "INC X(ELSE)",
       "multi-statement: step 4 (EDIT LINE): \"++\" took \"X(ELSE)\" as its operand, which "
       "holds another statement"},
      {"n -= be-5", "n =n - be-5",
       "precedence: step 4 (EDIT LINE): \"-=\" subtracts only the first term of \"be-5\": put "
       "it in parentheses"},
  };
  put_databases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    put("p.bas", c.line + "\r\n");
    const RunResult result = tansel({"--batch", "p.bas"});
    // A warning does not make the run fail.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(work_ / "p-kz.bas"), c.output + "\r\n");
    EXPECT_EQ(result.err, console(c.warning.empty() ? ""
                                                    : "p.bas:1: warning: " + c.warning +
                                                          "\r\np.bas: 1 warning in step 4\r\n"));
  }
}

}  // namespace
}  // namespace tansel_e2e
