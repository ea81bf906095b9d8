// The conversion's error paths that need file permissions, end to end.

#include <sys/stat.h>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Denies tansel access through mode bits and checks how it reports each refusal. Each test
// prepares the work folder, locks one path with chmod, takes a snapshot, runs tansel without
// privileges and compares both output streams, exit code 1 and a second snapshot. The lock has to
// be in place before the first snapshot, so that the run is the only thing that can make the two
// differ.
class PermissionTest : public TanselTest {
 protected:
  void SetUp() override {
    // Root passes over mode bits, so the chmod calls below would deny nothing. The skip returns
    // before the base SetUp runs.
    if (!can_drop_privileges()) {
      GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
    }
    TanselTest::SetUp();
    put("database/remline.rq", "DECLARE\r\n");
    put("p.bas", "x = 1 : c++\r\ndeclare y\r\n");
  }

  RunResult unprivileged(const std::vector<std::string>& args) {
    RunOptions options;
    options.unprivileged = true;
    return tansel(args, options);
  }
};

// The operand is all the text before "++", so it reaches back over the colon. Only the unwritable
// batch folder's row expects this: the other rows fail before p.bas is edited.
const std::string kWarning =
    "multi-statement: step 4 (EDIT LINE): \"++\" took \"x = 1 : c\" as its operand, which holds "
    "another statement\r\n";

TEST_F(PermissionTest, FailuresWriteNothing) {
  struct Case {
    const char* name;
    std::string locked;  // made unreadable (a file) or unwritable (a folder)
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"editline.rq unreadable",
       "database/editline.rq",
       {"--batch", "p.bas"},
       "STEP 1: REM LINE\r\nSTEP 4: EDIT LINE\r\ndatabase/editline.rq cannot be read\r\n",
       "tansel: database/editline.rq: Permission denied\r\n"},
      {"source unreadable",
       "q.bas",
       {"--batch", "q.bas"},
       "STEP 1: REM LINE\r\nSTEP 4: EDIT LINE\r\nq.bas cannot be read\r\n0 converted, 1 failed\r\n",
       "tansel: q.bas: Permission denied\r\n"},
      {"batch output folder unwritable",
       "ro",
       {"--batch", "ro/p.bas"},
       "STEP 1: REM LINE\r\nSTEP 4: EDIT LINE\r\nro/p-kz.bas not saved\r\n0 converted, 1 "
       "failed\r\n",
       "ro/p.bas:1: warning: " + kWarning +
           "ro/p.bas: 1 warning in step 4\r\ntansel: ro/p-kz.bas: Permission denied\r\n"},
      {"no handoff file beside the output",
       "ro",
       {"ro/p.bas"},
       "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: ro/p-kz.bas not saved\r\n" + kPrompt,
       "kelpin: ro/p-kz.bas: Permission denied\r\n"},
  };
  put("database/editline.rq", "++\r\n");
  put("q.bas", "q++\r\n");
  put("ro/p.bas", "x = 1 : c++\r\ndeclare y\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string locked = work_ / c.locked;
    // Mode 0555 still lets ro be searched, so ro/p.bas can be read while no new entry can be made
    // beside it.
    const bool folder = c.locked == "ro";
    ASSERT_EQ(chmod(locked.c_str(), folder ? 0555 : 0), 0);
    const Files before = snapshot(work_.path());
    const RunResult result = unprivileged(c.args);
    EXPECT_EQ(result.out, console(c.out));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(snapshot(work_.path()), before) << "an output or a temporary file was left";
    // The rows share one work folder. A lock left on would make later rows fail for the wrong
    // reason.
    ASSERT_EQ(chmod(locked.c_str(), folder ? 0755 : 0644), 0);
  }
}

TEST_F(PermissionTest, InitSaysWhichDatabasesCannotBeWritten) {
  // With remline.rq from SetUp, two databases exist and two are missing, so one run shows both
  // answers.
  put("database/delete.rq", "mine\r\n");
  ASSERT_EQ(chmod((work_ / "database").c_str(), 0555), 0);
  const Files before = snapshot(work_.path());
  const RunResult result = unprivileged({"--init"});
  EXPECT_EQ(result.out, console("database/remline.rq kept: it exists\r\n"
                                "database/delete.rq kept: it exists\r\n"
                                "database/replace.rq cannot be written\r\n"
                                "database/editline.rq cannot be written\r\n"));
  EXPECT_EQ(result.err, console("tansel: database/replace.rq: Permission denied\r\n"
                                "tansel: database/editline.rq: Permission denied\r\n"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}

}  // namespace
}  // namespace tansel_e2e
