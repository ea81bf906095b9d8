// tansel over many files, end to end: the cases that need POSIX means (links, modes and times,
// permissions, signals).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Sets up links, modes, times and signals with POSIX calls and checks that tansel converts the
// right files and leaves no source or result half written. The last two tests fork and exec tansel
// themselves, as they need its process id to stop it in mid-run, and then search the folder for
// what it left. In this first test the link to a folder is skipped, while the link to a file is
// converted under the link's own name.
TEST_F(TanselTest, BatchDoesNotFollowALinkToAFolder) {
  put("database/editline.rq", kEditLine);
  put("elsewhere/e.bas", "e++\r\n");
  put("tree/a.bas", "a++\r\n");
  ASSERT_EQ(symlink((work_ / "elsewhere").c_str(), (work_ / "tree/link").c_str()), 0);
  ASSERT_EQ(symlink((work_ / "tree/a.bas").c_str(), (work_ / "tree/alias.bas").c_str()), 0);
  const RunResult result = tansel({"--batch", "tree"});
  EXPECT_EQ(
      result.out,
      console(
          "STEP 4: EDIT LINE\r\ntree/a-kz.bas saved\r\ntree/alias-kz.bas saved\r\n2 converted, 0 "
          "failed\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()).count("elsewhere/e-kz.bas"), 0u);
}

// A failed stat is reported but does not end the test; the caller then gets the zeros set here.
struct stat info_of(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

TEST_F(TanselTest, InPlaceKeepsModesAndLeavesAnUnchangedSourceAlone) {
  // The database goes beside the program and not into the work folder, where it would add to the
  // entries counted at the end.
  make_dirs(bin_ / "database");
  write_file(bin_ / "database/editline.rq", kEditLine);
  put("p.bas", "x++\r\n");
  put("same.bas", "y = 1\r\n");
  // The execute bits in 0751 are not what a newly created file normally gets, so the mode must be
  // carried over on purpose.
  ASSERT_EQ(chmod((work_ / "p.bas").c_str(), 0751), 0);
  // A time far in the past, which any write to the file would replace with the current one.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (work_ / "same.bas").c_str(), old_times, 0), 0);
  const RunResult result = run_in_work(tansel_, {tansel_, "--in-place", "p.bas", "same.bas"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(read_file(work_ / "p.bas"), "INC x\r\n");
  EXPECT_EQ(info_of(work_ / "p.bas").st_mode & 07777, 0751u);
  EXPECT_EQ(info_of(work_ / "same.bas").st_mtim.tv_sec, 1000000000)
      << "an unchanged source was written";
  EXPECT_EQ(read_file(work_ / "p.bas.bak"), "x++\r\n");
  // The three are p.bas, p.bas.bak and same.bas: the unchanged source gets no backup.
  EXPECT_EQ(snapshot(work_.path()).size(), 3u)
      << "no -kz file and no temporary file, the original kept";
}

TEST_F(TanselTest, InPlaceSaveThatFailsLeavesTheSource) {
  // Permission bits do not stop root, so the save can only be seen to fail under an unprivileged
  // user.
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("database/editline.rq", kEditLine);
  put("ro/p.bas", "x++\r\n");
  // No file can be created in a folder without write permission, so the backup fails, and without
  // a backup the source must not be replaced.
  ASSERT_EQ(chmod((work_ / "ro").c_str(), 0555), 0);
  RunOptions options;
  options.unprivileged = true;
  const Files before = snapshot(work_.path());
  const RunResult result = tansel({"--in-place", "ro/p.bas"}, options);
  EXPECT_EQ(result.out,
            console("STEP 4: EDIT LINE\r\nro/p.bas.bak cannot be written\r\nro/p.bas not saved\r\n"
                    "0 converted, 1 failed\r\n"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(TanselTest, InterruptedBatchLeavesNoTemporaryFile) {
  put("database/editline.rq", kEditLine);
  std::string big;
  for (int i = 0; i < 20000; ++i) {
    big += "count" + std::to_string(i) + "++\r\n";
  }
  for (int i = 0; i < 400; ++i) {
    put("tree/p" + std::to_string(1000 + i) + ".bas", big);
  }
  const std::string expected = [&] {
    std::string out;
    for (int i = 0; i < 20000; ++i) {
      out += "INC count" + std::to_string(i) + "\r\n";
    }
    return out;
  }();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(work_.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
        !freopen("/dev/null", "w", stderr)) {
      // _exit and not exit: the child is a copy of the test process and must not run its exit
      // handlers or flush its buffers.
      _exit(127);
    }
    execl(tansel_.c_str(), "tansel", "--jobs", "1", "tree", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Gives tansel time to start. An interrupt before it handles SIGINT would kill it, and WIFEXITED
  // below would be false.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 0) {
    GTEST_SKIP() << "the batch ended before the interrupt";
  }
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::size_t outputs = 0;
  for (const auto& [name, bytes] : snapshot(work_.path())) {
    EXPECT_EQ(name.find("/."), std::string::npos) << "left behind: " << name;
    if (name.find("-kz.bas") != std::string::npos) {
      ++outputs;
      EXPECT_EQ(bytes, expected) << name << " is not complete";
    }
  }
  EXPECT_LT(outputs, 400u) << "every file was converted after all";
}

// A batch killed with SIGKILL at any moment leaves every file whole: each source as it was or
// completely converted. A killed process cannot clean up, so its staged temporary files stay;
// they are named ".tansel-<process>-<serial>", which no later run takes for a source, and a
// second run converts every source in full, leaving them as they are.
TEST_F(TanselTest, BatchKilledAtAnyMomentLeavesEveryFileWhole) {
  put("database/editline.rq", kEditLine);
  constexpr int kFiles = 300;
  std::string original;
  std::string converted;
  for (int i = 0; i < 2000; ++i) {
    original += "count" + std::to_string(i) + "++\r\n";
    converted += "INC count" + std::to_string(i) + "\r\n";
  }
  // Looks at the last part of the path: the 8 characters of ".tansel-", then, from slash + 9,
  // nothing but digits and hyphens. Without a slash, rfind gives npos, and npos + 1 wraps round to
  // 0, so a bare name works too.
  const auto is_temporary = [](const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return name.compare(slash + 1, 8, ".tansel-") == 0 &&
           name.find_first_not_of("0123456789-", slash + 9) == std::string::npos;
  };
  for (const int delay_ms : {0, 15, 40, 80, 150}) {
    for (int i = 0; i < kFiles; ++i) {
      put("tree/d" + std::to_string(i % 7) + "/p" + std::to_string(i) + ".bas", original);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(work_.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
          !freopen("/dev/null", "w", stderr)) {
        _exit(127);
      }
      execl(tansel_.c_str(), "tansel", "--in-place", "--no-backup", "--jobs", "4", "tree",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    // A child that has ended stays until waitpid collects it, so kill succeeds even if the batch
    // was done before the delay was over.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::size_t whole = 0;
    for (const auto& [name, bytes] : snapshot(work_.path() + "/tree")) {
      if (bytes == "<dir>" || is_temporary(name)) {
        continue;
      }
      ++whole;
      EXPECT_TRUE(bytes == original || bytes == converted)
          << name << " is cut short after a kill at " << delay_ms << " ms";
    }
    EXPECT_EQ(whole, static_cast<std::size_t>(kFiles)) << "a source went missing";

    // Completes what the kill cut off: sources already converted stay as they are, and the rest
    // are converted now.
    const RunResult again = tansel({"--in-place", "--no-backup", "tree"});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    std::size_t done = 0;
    for (const auto& [name, bytes] : snapshot(work_.path() + "/tree")) {
      if (bytes == "<dir>" || is_temporary(name)) {
        continue;  // the killed run's, left alone
      }
      ++done;
      EXPECT_EQ(bytes, converted) << name << " after the second run";
    }
    EXPECT_EQ(done, static_cast<std::size_t>(kFiles)) << "a stray file after the second run";
  }
}

}  // namespace
}  // namespace tansel_e2e
