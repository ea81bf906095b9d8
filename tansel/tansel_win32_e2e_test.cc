// tansel end to end on Windows: how the child is found, and saves that the system refuses.

#include <windows.h>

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
    EXPECT_EQ(result.out, console(kKelpinNotFound + kPrompt)) << path;
    EXPECT_EQ(result.exit_code, 1) << path;
    EXPECT_EQ(snapshot(work_.path()), before) << path;
  }
}

TEST_F(TanselAloneTest, QuotedAbsoluteSearchFolderIsUsed) {
  const RunResult result = run_alone(".;\"" + bin_.path() + "\"");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "INC x\r\n");
}

// Every way of saving, where a folder stands in the way of the file it must write: each says
// so and why, exits 1, and leaves every other file as it was or saved whole.
TEST_F(TanselTest, AFolderInTheWayOfASaveIsReportedWithItsReason) {
  struct Case {
    const char* what;
    std::string program;  // "kelpin" or "tansel"
    std::vector<std::string> args;
    std::string in_the_way;  // made a folder
    std::string message;     // the line on standard output that says it failed
    std::string reason;      // the start of the line on standard error that says why
    bool others_saved;       // the files not in the way are saved
  };
  const Case cases[] = {
      {"kelpin's save",
       "kelpin",
       {"p.bas", "rq"},
       "p-kz.bas",
       "KELPIN: p-kz.bas not saved",
       "kelpin: p-kz.bas: ",
       false},
      {"tansel's save",
       "tansel",
       {"p.bas"},
       "p-kz.bas",
       "p-kz.bas not saved",
       "tansel: p-kz.bas: ",
       false},
      {"the batch",
       "tansel",
       {"--batch", "p.bas"},
       "p-kz.bas",
       "p-kz.bas not saved",
       "tansel: p-kz.bas: ",
       false},
      {"the report",
       "tansel",
       {"--report", "r.json", "p.bas"},
       "r.json",
       "",
       "tansel: r.json: ",
       true},
      {"--init",
       "tansel",
       {"--init"},
       "database\\editline.rq",
       "database\\editline.rq cannot be written",
       "tansel: database\\editline.rq: ",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    put_file(work.path(), "database/remline.rq", "DECLARE\r\n");
    if (c.args[0] != "--init") {
      put_file(work.path(), "database/editline.rq", kEditLine);
      put_file(work.path(), "p.bas", "x++\r\n");
    }
    const std::string target = work.path() + "\\" + c.in_the_way;
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr)) << target;
    Files expected = snapshot(work.path());
    if (c.others_saved && c.args[0] == "--init") {
      for (const char* name : {"delete.rq", "replace.rq"}) {
        expected[std::string("database/") + name] =
            read_file(native_path(SOURCE_DIR "/database/") + name);
      }
    } else if (c.others_saved) {
      expected["p-kz.bas"] = "INC x\r\n";
    }
    RunOptions options;
    options.cwd = work.path();
    options.set_path = true;
    options.path_variable = kSystemPath;
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result =
        run(c.program == "kelpin" ? bin_ / "kelpin.exe" : tansel_, argv, options);
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    if (!c.message.empty()) {
      EXPECT_NE(result.out.find(c.message + "\r\n"), std::string::npos) << result.out;
    }
    const std::size_t why = result.err.find(c.reason);
    ASSERT_NE(why, std::string::npos) << result.err;
    EXPECT_NE(result.err.compare(why + c.reason.size(), 2, "\r\n"), 0) << "no reason given";
    EXPECT_EQ(snapshot(work.path()), expected) << "a file changed, or a temporary file was left";
  }
}

}  // namespace
}  // namespace tansel_e2e
