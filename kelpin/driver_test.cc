// kelpin_main called in this process, as a batch calls it: several times, each with its own
// arguments, and its databases found beside the program named in token 0.

#include "kelpin/driver.h"

#include <gtest/gtest.h>

#include "toolkit/test_support.h"

namespace {

using namespace test_support;

// Each call has its own program folder, tag and step, so anything kept from the first call would
// show in the second one's titles or output.
TEST(KelpinMain, RunsInProcessWithItsOwnArguments) {
  TempDir tools_a;
  TempDir tools_b;
  TempDir work;
  put_file(tools_a.path(), "database/remline.rq", "DECLARE\r\n");
  put_file(tools_b.path(), "database/delete.zz", "BYVAL \r\n");
  write_file(work / "one.bas", "declare f(byval x)");
  write_file(work / "two.bas", "declare g(byval y)");
  int first = -1;
  int second = -1;
  const std::string printed = capture_stdout([&] {
    // No program file exists at this path; only its folder matters, for finding the databases.
    first = kelpin_main({tools_a / "kelpin", work / "one.bas", "rq"});
    second = kelpin_main({tools_b / "kelpin", work / "two.bas", "zz"});
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(printed, console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: " + (work / "one-kz.bas") +
                             " saved\r\nKELPIN 1.0\r\nSTEP 2: DELETE\r\nKELPIN: " +
                             (work / "two-kz.bas") + " saved\r\n"));
  // Letter case is ignored in matching, and "BYVAL " includes its space, so "g(byval y)" becomes
  // "g(y)". The last line gains the CR LF that its source lacks.
  EXPECT_EQ(snapshot(work.path()), (std::map<std::string, std::string>{
                                       {"one.bas", "declare f(byval x)"},
                                       {"one-kz.bas", "REM declare f(byval x)\r\n"},
                                       {"two.bas", "declare g(byval y)"},
                                       {"two-kz.bas", "declare g(y)\r\n"},
                                   }));
}

// Even token 0 is missing here, so the program's folder must be worked out from an empty text. The
// code is 1, not the 2 of a refused option.
TEST(KelpinMain, NoArgumentsAtAll) {
  int code = -1;
  const std::string printed = capture_stdout([&] { code = kelpin_main({}); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(printed, console("KELPIN 1.0\r\nUsage: kelpin <pathname> <lang>\r\n"));
}

}  // namespace
