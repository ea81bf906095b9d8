// kelpin end to end: the cases that need POSIX means (permissions, FIFOs, resource limits,
// closed and broken standard output).

#include <sys/stat.h>
#include <unistd.h>

#include "e2e_fixture.h"

namespace kelpin_e2e {
namespace {

TEST_F(KelpinTest, AnEarlierOutputIsReplaced) {
  put("prog.bas", "new");
  put("prog-kz.bas", "old output");
  ASSERT_EQ(chmod((work_ / "prog-kz.bas").c_str(), 0640), 0);
  EXPECT_EQ(kelpin({"prog.bas", "rq"}).exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"prog.bas", "new"}, {"prog-kz.bas", "new"}}));
  struct stat info;
  ASSERT_EQ(stat((work_ / "prog-kz.bas").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the permission bits of the output are kept";
}

TEST_F(KelpinTest, AnOutputLinkedToTheSourceLeavesTheSourceAlone) {
  put("database/remline.rq", "X\r\n");
  put("prog.bas", "x");
  ASSERT_EQ(link((work_ / "prog.bas").c_str(), (work_ / "prog-kz.bas").c_str()), 0);
  EXPECT_EQ(kelpin({"prog.bas", "rq"}).exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"database", "<dir>"},
                                           {"database/remline.rq", "X\r\n"},
                                           {"prog.bas", "x"},
                                           {"prog-kz.bas", "REM x\r\n"}}));
}

TEST_F(KelpinTest, NewOutputGetsTheModeOfANewFile) {
  put("prog.bas", "x");
  EXPECT_EQ(kelpin({"prog.bas", "rq"}).exit_code, 0);
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((work_ / "prog-kz.bas").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

TEST_F(KelpinFailureTest, FifoSourceIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((work_ / "pipe.bas").c_str(), 0666), 0);
  expect_failure({"pipe.bas", "rq"}, "KELPIN 1.0\r\npipe.bas cannot be read\r\n");
}

TEST_F(KelpinFailureTest, UnreadableDatabaseSavesNothing) {
  put("database/remline.rq", kRemLine);
  ASSERT_EQ(mkfifo((work_ / "database/delete.rq").c_str(), 0666), 0);
  put("prog.bas", "declare x");
  put("prog-kz.bas", "earlier output");
  expect_failure({"prog.bas", "rq"},
                 "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\n"
                 "database/delete.rq cannot be read\r\n");
}

TEST_F(KelpinFailureTest, SourceWithoutReadPermission) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("prog.bas", "x");
  ASSERT_EQ(chmod((work_ / "prog.bas").c_str(), 0), 0);
  RunOptions options;
  options.unprivileged = true;
  expect_failure({"prog.bas", "rq"}, "KELPIN 1.0\r\nprog.bas cannot be read\r\n", options);
}

TEST_F(KelpinFailureTest, OutputFolderNotWritable) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("ro/prog.bas", "x");
  put("ro/prog-kz.bas", "earlier output");
  ASSERT_EQ(chmod((work_ / "ro").c_str(), 0555), 0);
  RunOptions options;
  options.unprivileged = true;
  expect_failure({"ro/prog.bas", "rq"}, "KELPIN 1.0\r\nKELPIN: ro/prog-kz.bas not saved\r\n",
                 options);
}

TEST_F(KelpinFailureTest, WriteThatFailsPartWay) {
  put("prog.bas", std::string(100000, 'x'));
  put("prog-kz.bas", "earlier output");
  RunOptions options;
  options.file_size_limit = 4096;  // the standard way to make a disk run full
  expect_failure({"prog.bas", "rq"}, "KELPIN 1.0\r\nKELPIN: prog-kz.bas not saved\r\n", options);
}

TEST_F(KelpinFailureTest, MemoryExhaustionEndsWithExitCodeThree) {
#ifdef KELPIN_SANITIZE
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  put("database/remline.rq", "X\r\n");
  put("prog.bas", std::string(48 << 20, 'x'));
  put("prog-kz.bas", "earlier output");
  const Files before = snapshot(work_.path());
  RunOptions options;
  options.memory_limit = 80 << 20;  // room to load the file, not to rewrite it
  const RunResult result = kelpin({"prog.bas", "rq"}, options);
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nSTEP 1: REM LINE\r\n");
  EXPECT_EQ(result.err, "Insufficient memory\r\n");
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(KelpinFailureTest, DatabaseWithoutReadPermission) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("database/replace.rq", "A@@B\r\n");
  ASSERT_EQ(chmod((work_ / "database/replace.rq").c_str(), 0), 0);
  put("prog.bas", "a");
  put("prog-kz.bas", "earlier output");
  RunOptions options;
  options.unprivileged = true;
  expect_failure({"prog.bas", "rq"},
                 "KELPIN 1.0\r\nSTEP 3: REPLACE\r\ndatabase/replace.rq cannot be read\r\n",
                 options);
}

TEST_F(KelpinFailureTest, NameLongerThanTheFileSystemAllows) {
  const std::string too_long = std::string(300, 'n') + ".bas";
  expect_failure({too_long, "rq"}, "KELPIN 1.0\r\n" + too_long + " not found\r\n");
  // The source's name fits, the output's, three bytes longer, does not.
  const std::string source = std::string(250, 's') + ".bas";
  const std::string out = std::string(250, 's') + "-kz.bas";
  put(source, "x");
  expect_failure({source, "rq"}, "KELPIN 1.0\r\nKELPIN: " + out + " not saved\r\n");
}

TEST_F(KelpinTest, ClosedStandardOutputStillSaves) {
  put_databases();
  put("prog.bas", "declare x");
  RunOptions options;
  options.closed_stdout = true;
  Files expected = snapshot(work_.path());
  expected["prog-kz.bas"] = "REM declare x\r\n";
  const RunResult result = kelpin({"prog.bas", "rq"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(KelpinTest, ClosedConsoleStillSaves) {
  put_databases();
  put("prog.bas", "declare x");
  RunOptions options;
  options.broken_stdout = true;
  const RunResult result = kelpin({"prog.bas", "rq"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM declare x\r\n");
}

}  // namespace
}  // namespace kelpin_e2e
