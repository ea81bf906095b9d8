// kelpin end to end: the cases that need POSIX means (permissions, FIFOs, resource limits,
// closed and broken standard output, signals).

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "kelpin/e2e_fixture.h"

namespace kelpin_e2e {
namespace {

// No database exists here, so no pass runs and the source comes out byte for byte: "new" does not
// even gain a CR LF. The explicit chmod gives the old output a mode unlike the usual one for a new
// file, so that a save which merely created a fresh file would be noticed.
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

// A hard link gives one file two names, so writing into the existing output in place would change
// prog.bas too. The database entry "X" matches the upper-cased "x" and makes the result "REM
// x\r\n"; were source and result equal, the test could not tell the two cases apart.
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
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the expected mode is 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((work_ / "prog-kz.bas").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

TEST_F(KelpinFailureTest, FifoSourceIsRefusedWithoutWaiting) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(mkfifo((work_ / "pipe.bas").c_str(), 0666), 0);
  expect_failure({"pipe.bas", "rq"}, "KELPIN 1.0\r\npipe.bas cannot be read\r\n");
}

// Small databases are read in turn, large ones at once, beside a source large enough to be
// read meanwhile or not: either way the titles come in step order up to the database that
// cannot be read, which ends the run, and the step after it is not named.
TEST_F(KelpinFailureTest, UnreadableDatabaseSavesNothing) {
  std::string large;
  for (int i = 0; large.size() < (300 << 10); ++i) {
    large += "CALL OLD" + std::to_string(i) + "\r\n";
  }
  put("database/remline.rq", kRemLine);
  // A FIFO in the database's place exists but is no readable file, and this holds for root as
  // well, which permission bits would not stop. It stays in place through all four rounds, while
  // the files around it are rewritten.
  ASSERT_EQ(mkfifo((work_ / "database/delete.rq").c_str(), 0666), 0);
  put("prog-kz.bas", "earlier output");
  for (const bool large_databases : {false, true}) {
    for (const std::size_t source : {std::size_t{9}, std::size_t{2} << 20}) {
      SCOPED_TRACE(std::string(large_databases ? "large" : "small") + " databases, source of " +
                   std::to_string(source) + " bytes");
      put("database/remline.rq", large_databases ? large : kRemLine);
      put("database/replace.rq", large_databases ? large : "X@@Y\r\n");
      put("prog.bas", std::string(source, 'x'));
      expect_failure({"prog.bas", "rq"},
                     "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\n"
                     "database/delete.rq cannot be read\r\n");
    }
  }
}

TEST_F(KelpinFailureTest, SourceWithoutReadPermission) {
  // Root reads files whatever their permission bits say, so the refusal can only be provoked from
  // an unprivileged process.
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put_databases();
  std::string deletes;
  for (int i = 0; deletes.size() < (300 << 10); ++i) {
    deletes += "CALL OLD" + std::to_string(i) + "\r\n";
  }
  put("database/delete.rq", deletes);
  // A small source, and one large enough to be read while the large databases are loaded: no
  // database's title then.
  for (const std::size_t size : {std::size_t{1}, std::size_t{2} << 20}) {
    SCOPED_TRACE(size);
    put("prog.bas", std::string(size, 'x'));
    ASSERT_EQ(chmod((work_ / "prog.bas").c_str(), 0), 0);
    RunOptions options;
    options.unprivileged = true;
    expect_failure({"prog.bas", "rq"}, "KELPIN 1.0\r\nprog.bas cannot be read\r\n", options);
    // A second run looks at standard error, where the system's own reason follows the name.
    EXPECT_EQ(kelpin({"prog.bas", "rq"}, options).err,
              console("kelpin: prog.bas: Permission denied\r\n"));
  }
}

TEST_F(KelpinFailureTest, OutputFolderNotWritable) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("ro/prog.bas", "x");
  put("ro/prog-kz.bas", "earlier output");
  // Mode 0555 still lets the source be found and read, but no name can be created, replaced or
  // removed in the folder, so the run gets as far as the save.
  ASSERT_EQ(chmod((work_ / "ro").c_str(), 0555), 0);
  RunOptions options;
  options.unprivileged = true;
  expect_failure({"ro/prog.bas", "rq"}, "KELPIN 1.0\r\nKELPIN: ro/prog-kz.bas not saved\r\n",
                 options);
}

TEST_F(KelpinFailureTest, WriteThatFailsPartWay) {
  // Without a database the result is as long as the source, 100000 bytes, so the write passes the
  // 4096-byte limit with part of the output already written.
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
  // The source is a single line of 48 MiB that the entry "X" matches, so step 1 must rewrite all
  // of it. One copy fits into 80 MiB, while two would take 96 MiB.
  put("prog.bas", std::string(48 << 20, 'x'));
  put("prog-kz.bas", "earlier output");
  const Files before = snapshot(work_.path());
  RunOptions options;
  options.memory_limit = 80 << 20;  // room to load the file, not to rewrite it
  const RunResult result = kelpin({"prog.bas", "rq"}, options);
  EXPECT_EQ(result.out, console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\n"));
  EXPECT_EQ(result.err, console("Insufficient memory\r\n"));
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(KelpinFailureTest, DatabaseWithoutReadPermission) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  // Only the third database exists, so the titles of steps 1 and 2 are not expected.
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
  // Common file systems allow 255 bytes for a name; this one has 304.
  const std::string too_long = std::string(300, 'n') + ".bas";
  expect_failure({too_long, "rq"}, "KELPIN 1.0\r\n" + too_long + " not found\r\n");
  // The source's name fits, the output's, three bytes longer, does not.
  const std::string source = std::string(250, 's') + ".bas";
  const std::string out = std::string(250, 's') + "-kz.bas";
  // The source's name has 254 bytes and the output's 257, so the limit of 255 falls between them
  // and only the save fails.
  put(source, "x");
  expect_failure({source, "rq"}, "KELPIN 1.0\r\nKELPIN: " + out + " not saved\r\n");
}

TEST_F(KelpinTest, ClosedStandardOutputStillSaves) {
  put_databases();
  put("prog.bas", "declare x");
  RunOptions options;
  options.closed_stdout = true;
  // Taken before the run and extended by the one new file, so that anything else left behind
  // shows. The exact contents matter too: with descriptor 1 free, a file the program opens may
  // receive that number, and console messages could then end up in it.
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

// The names in a folder, "." and ".." left out.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  DIR* listing = opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty set as an empty one.
  if (listing == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.insert(name);
    }
  }
  closedir(listing);
  return names;
}

bool has_temporary_file(const std::string& folder) {
  for (const std::string& name : names_in(folder)) {
    // Searching backwards from position 0 can match only at the start of the name, so ".kelpin-1"
    // counts and "a.kelpin-1" does not.
    if (name.rfind(".kelpin-", 0) == 0) {
      return true;
    }
  }
  return false;
}

// Waits up to a minute for the child to end, then kills it; its wait status, or -1.
int wait_bounded(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // With WNOHANG the call returns 0 as long as the child is still running.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // The killed child is still waited for, so that no zombie remains.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

TEST_F(KelpinTest, SignalDuringTheSaveRemovesTheTemporaryFile) {
  put("database/remline.rq", "DECLARE\r\n");
  std::string source;
  const std::string line = "declare sub Button1Click(Sender AS PushKey) ' a long line\r\n";
  while (source.size() < (std::size_t{256} << 20)) {  // a save that takes a while
    source += line;
  }
  put("prog.bas", source);
  // Clearing alone keeps the capacity; the 256 MiB should be given back before the forks.
  source.clear();
  source.shrink_to_fit();
  put("prog-kz.bas", "earlier output");
  // Names only: comparing contents would mean reading the huge source again for each signal.
  const std::set<std::string> before = names_in(work_.path());
  // The captured output lies outside the work folder, where it would otherwise appear among the
  // compared names.
  TempDir capture;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // The test forks by itself because it needs the process number while the program is still
    // running.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(work_.path().c_str()) != 0) {
        // Unlike exit, _exit runs no exit handlers and flushes no buffers inherited from the test
        // process.
        _exit(127);
      }
      execl(program_.c_str(), "kelpin", "prog.bas", "rq", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The signal goes as soon as the temporary file is seen.
    bool sent = false;
    bool ended = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sent && !ended && std::chrono::steady_clock::now() < deadline) {
      if (has_temporary_file(work_.path())) {
        sent = kill(child, signal_number) == 0;
      } else if (waitpid(child, &status, WNOHANG) == child) {
        // The child has now been reaped, so its number must be neither waited for nor signalled
        // again.
        ended = true;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
    if (!ended) {
      // The minute passed without a temporary file; the child is killed here and the round ends as
      // a skip.
      if (!sent) {
        kill(child, SIGKILL);
      }
      status = wait_bounded(child);
    }
    ASSERT_NE(status, -1) << "kelpin did not end within a minute of the signal";
    // A successful kill does not prove that the signal came in time: it also succeeds on a child
    // that has ended but is not yet reaped. Exit code 0 reveals that case.
    if (!sent || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      GTEST_SKIP() << "the save ended before the signal could be sent";
    }
    // The program must die of the signal itself; an ordinary exit with some failure code does not
    // count.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "signal " << signal_number << ", status " << status;
    EXPECT_EQ(names_in(work_.path()), before) << "signal " << signal_number;
    EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "earlier output");
    // The title was written before the signal arrived, and no message about a saved file follows
    // it.
    EXPECT_EQ(read_file(capture / "stdout"), console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\n"));
  }
}

}  // namespace
}  // namespace kelpin_e2e
