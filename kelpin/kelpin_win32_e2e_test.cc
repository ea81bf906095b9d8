// kelpin end to end on Windows: command lines exactly as typed, split by the program's own
// quoting rules, and the attribute rule of the existence test.

#include <windows.h>

#include "kelpin/e2e_fixture.h"

namespace kelpin_e2e {
namespace {

class KelpinCommandLineTest : public KelpinTest {
 protected:
  RunResult kelpin_line(const std::string& arguments) {
    RunOptions options;
    options.cwd = work_.path();
    return run_command_line(program_, "kelpin " + arguments, options);
  }
};

TEST_F(KelpinCommandLineTest, QuotingRules) {
  put("my prog.bas", "x");
  struct Case {
    std::string arguments;
    std::string console;
    int exit_code;
  };
  const Case cases[] = {
      {"\"my prog.bas\" rq", "KELPIN: my prog-kz.bas saved\r\n", 0},
      {"\"my \"prog.bas rq", "KELPIN: my prog-kz.bas saved\r\n", 0},  // closed in mid-token
      {"\"C:\\dir\\\" rq", "C:\\dir\\ invalid pathname\r\n", 1},      // "\" escapes nothing
      {"\"\" rq", "Usage: kelpin <pathname> <lang>\r\n", 1},          // an empty first argument
      {"my.bas\trq", "missing <lang> arg\r\n", 1},                    // a tab does not separate
      {"  \"my prog.bas\"   rq  extra", "KELPIN: my prog-kz.bas saved\r\n", 0},
  };
  for (const Case& c : cases) {
    const RunResult result = kelpin_line(c.arguments);
    EXPECT_EQ(result.out, console("KELPIN 1.0\r\n" + c.console)) << c.arguments;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments;
  }
}

TEST_F(KelpinCommandLineTest, ExistenceFollowsTheAttributes) {
  put("file.bas", "x");
  make_dirs(work_ / "folder.bas");
  make_dirs(work_ / "hidden.bas");
  ASSERT_TRUE(SetFileAttributesA((work_ / "hidden.bas").c_str(),
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  struct Case {
    std::string path;
    std::string console;
  };
  const Case cases[] = {
      {"file.bas", "KELPIN: file-kz.bas saved\r\n"},
      {"missing.bas", "missing.bas not found\r\n"},
      {"folder.bas", "folder.bas not found\r\n"},  // a plain folder counts as absent
      // A folder with another attribute counts as present, and then cannot be read.
      {"hidden.bas", "hidden.bas cannot be read\r\n"},
      {"*.bas", "*.bas not found\r\n"},  // no wildcards
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kelpin_line(c.path + " rq").out, "KELPIN 1.0\r\n" + c.console) << c.path;
  }
}

}  // namespace
}  // namespace kelpin_e2e
