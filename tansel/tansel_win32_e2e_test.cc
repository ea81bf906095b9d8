// tansel end to end on Windows: how the child is found.

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// tansel alone in a folder, kelpin not beside it.
class TanselAloneTest : public TanselTest {
 protected:
  void SetUp() override {
    TanselTest::SetUp();
    lone_ = copy_program(tansel_, alone_.path());
    put("database/editline.rq", kEditLine);
    put("prog.bas", "x++");
  }

  RunResult run_alone(const std::string& path_variable) {
    RunOptions options;
    options.cwd = work_.path();
    options.set_path = true;
    options.path_variable = path_variable;
    return run(lone_, {"tansel", "prog.bas"}, options);
  }

  TempDir alone_;
  std::string lone_;
};

TEST_F(TanselAloneTest, KelpinInTheCurrentFolderOrARelativeSearchFolderNeverRuns) {
  // Real kelpins: one that ran would replace the earlier output.
  copy_program(native_path(KELPIN_PROGRAM), work_.path());
  make_dirs(work_ / "sub");
  copy_program(native_path(KELPIN_PROGRAM), work_ / "sub");
  put("prog-kz.bas", "earlier output x--");
  const Files before = snapshot(work_.path());
  for (const std::string& path : {kSystemPath, kSystemPath + ";;.;sub;.\\sub;\\sub"}) {
    const RunResult result = run_alone(path);
    EXPECT_EQ(result.out, kKelpinNotFound + kPrompt) << path;
    EXPECT_EQ(result.exit_code, 1) << path;
    EXPECT_EQ(snapshot(work_.path()), before) << path;
  }
}

TEST_F(TanselAloneTest, QuotedAbsoluteSearchFolderIsUsed) {
  const RunResult result = run_alone(".;\"" + bin_.path() + "\"");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "INC x\r\n");
}

}  // namespace
}  // namespace tansel_e2e
