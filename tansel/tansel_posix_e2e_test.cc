// tansel end to end: the cases that need POSIX means (FIFOs, resource limits, closed
// standard output, a planted program, a pseudo-terminal).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Puts tansel into situations that need POSIX calls and checks its output, its exit status and the
// files it leaves. The TanselTest cases mostly compare the work folder with a snapshot or an exact
// list of files, so a stray temporary file fails them too. The terminal cases fork tansel onto the
// slave side of a pseudo-terminal and act as its user through the master side. There, start comes
// first, output gathers in output_, and wait_for_end records that the child was reaped so that
// TearDown does not kill it again.
TEST_F(TanselTest, KelpinInTheCurrentFolderNeverRuns) {
  TempDir alone;
  const std::string lone = copy_program(tansel_, alone.path());
  put("database/editline.rq", kEditLine);
  put("prog.bas", "x++");
  put("prog-kz.bas", "earlier output x--");
  // If this script ran, it would create pwned and the closing snapshot comparison would fail.
  write_file(work_ / "kelpin", "#!/bin/sh\ntouch pwned\n");
  ASSERT_EQ(chmod((work_ / "kelpin").c_str(), 0755), 0);
  // empty and relative entries mean the current folder
  const Files before = snapshot(work_.path());
  const RunResult result = run_in_work(lone, {"tansel", "prog.bas"}, kSystemPath + "::.");
  EXPECT_EQ(result.out, console(kKelpinNotFound + kPrompt));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(TanselTest, FailedKelpinLeavesAnEarlierOutputAlone) {
  put("database/editline.rq", kEditLine);
  // A plain blocking open of a FIFO that has no writer would hang, so this also checks that the
  // run ends.
  ASSERT_EQ(mkfifo((work_ / "pipe.bas").c_str(), 0666), 0);
  put("pipe-kz.bas", "earlier output x++");
  const Files before = snapshot(work_.path());
  const RunResult result = tansel({"pipe.bas"});
  EXPECT_EQ(result.out, console("KELPIN 1.0\r\npipe.bas cannot be read\r\n" + kPrompt));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}
TEST_F(TanselTest, UnreadableEditLineDatabaseSavesNothingMore) {
  ASSERT_EQ(mkdir((work_ / "database").c_str(), 0777), 0);
  // The FIFO stands where the rules are read, after kelpin has saved, which is why kelpin's result
  // is in place when the run fails.
  ASSERT_EQ(mkfifo((work_ / "database/editline.rq").c_str(), 0666), 0);
  put("prog.bas", "x++");
  const RunResult result = tansel({"prog.bas"});
  EXPECT_EQ(result.out, console("KELPIN 1.0\r\nKELPIN: prog-kz.bas saved\r\nSTEP 4: EDIT LINE\r\n"
                                "database/editline.rq cannot be read\r\n" +
                                kPrompt));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "x++");  // as kelpin left it
}
TEST_F(TanselTest, FailedSaveKeepsKelpinsOutput) {
  put("database/editline.rq", kEditLine);
  std::string source;
  for (int i = 0; i < 1000; ++i) {
    source += "x++\r\n";  // 5 bytes a line for kelpin, 7 after the edit-line pass
  }
  put("prog.bas", source);
  RunOptions options;
  // kelpin's 1000 lines take 5000 bytes and fit under the limit. The edited lines take 7000, so
  // only the second save fails.
  options.file_size_limit = 6000;
  const RunResult result = tansel({"prog.bas"}, options);
  EXPECT_EQ(result.out, console("KELPIN 1.0\r\nKELPIN: prog-kz.bas saved\r\nSTEP 4: EDIT LINE\r\n"
                                "prog-kz.bas not saved\r\n" +
                                kPrompt));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"database", "<dir>"},
                                           {"database/editline.rq", kEditLine},
                                           {"prog.bas", source},
                                           {"prog-kz.bas", source}}));
}
TEST_F(TanselTest, ClosedConsoleStillConverts) {
  put("database/editline.rq", kEditLine);
  put("prog.bas", "x++");
  for (const bool broken : {true, false}) {
    RunOptions options;
    options.broken_stdout = broken;
    options.closed_stdout = !broken;
    EXPECT_EQ(tansel({"prog.bas"}, options).exit_code, 0);
    // The source has no line end, yet its converted line is saved with CR LF.
    EXPECT_EQ(snapshot(work_.path()), (Files{{"database", "<dir>"},
                                             {"database/editline.rq", kEditLine},
                                             {"prog.bas", "x++"},
                                             {"prog-kz.bas", "INC x\r\n"}}));
  }
}
// tansel on a pseudo-terminal, with no path, so that it goes straight to its end.
class TanselTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Taken before any child starts, as the reference for expect_settings_restored.
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }

  // Starts tansel on the terminal, with --wait (the key wait) or without any argument.
  void start(bool wait) {
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      // The parent keeps its own slave_ open, so output stays readable and the settings can be
      // queried after the child has ended.
      close(master_);
      // TIOCSCTTY needs a session leader without a controlling terminal, so setsid goes first.
      // With the terminal as controlling terminal, a Ctrl-C byte written to the master reaches the
      // child as SIGINT.
      if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0 || dup2(slave_, 0) < 0 ||
          dup2(slave_, 1) < 0 || dup2(slave_, 2) < 0) {
        _exit(127);
      }
      if (wait) {
        execl(TANSEL_PROGRAM, "tansel", "--wait", static_cast<char*>(nullptr));
      } else {
        execl(TANSEL_PROGRAM, "tansel", static_cast<char*>(nullptr));
      }
      // _exit skips the exit handlers and stdio buffers copied from the test process. The tests
      // expect status 1, so 127 cannot pass for a real run.
      _exit(127);
    }
  }

  void TearDown() override {
    // Once reaped, the process number may belong to another process, so it must not be signalled.
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads the terminal's output until it holds text; false after ten seconds.
  bool read_until(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // output_ keeps what earlier calls read, so text that has already arrived is found without
    // reading again.
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      pollfd ready = {master_, POLLIN, 0};
      // The 100 ms limit brings the loop back to its deadline check when the terminal is silent.
      if (poll(&ready, 1, 100) > 0) {
        char chunk[256];
        const ssize_t got = read(master_, chunk, sizeof chunk);
        if (got > 0) {
          output_.append(chunk, static_cast<std::size_t>(got));
        }
      }
    }
    return true;
  }

  // Waits up to ten seconds for the child to end; its wait status, or -1.
  int wait_for_end() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  bool still_running() {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child exists and has not ended.
    return waitpid(child_, &status, WNOHANG) == 0;
  }

  void expect_settings_restored() {
    termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    // ICANON and ECHO live in c_lflag. VMIN and VTIME govern reads once ICANON is off.
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before_.c_cc[VTIME]);
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_;
  pid_t child_ = -1;
  bool ended_ = false;
  std::string output_;
};

// As a shell's tools do: no title, no key wait, the line ends LF (shown as CR LF by the
// terminal).
TEST_F(TanselTerminalTest, WithoutWaitItSetsNoTitleAndEndsAtOnce) {
  start(false);
  const int status = wait_for_end();
  ASSERT_NE(status, -1) << "it waited";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  ASSERT_TRUE(read_until("PATH...\r\n")) << output_;
  EXPECT_EQ(output_, "Usage: tansel [OPTION]... PATH...\r\n") << "no title, no prompt";
  expect_settings_restored();
}

TEST_F(TanselTerminalTest, WaitsForOneKeyAndRestoresTheTerminal) {
  start(true);
  ASSERT_TRUE(read_until("Press a key to continue...")) << output_;
  EXPECT_EQ(output_.find("\033]"), std::string::npos) << "no title is set";
  // Gives a program that does not wait the time to exit before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(still_running()) << "it did not wait for a key";
  termios waiting;
  ASSERT_EQ(tcgetattr(slave_, &waiting), 0);
  EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u) << "one key, without echo";
  // No newline follows: with ICANON off, a single byte is delivered at once.
  ASSERT_EQ(write(master_, "k", 1), 1);
  const int status = wait_for_end();
  ASSERT_NE(status, -1) << "one key did not end the wait";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  expect_settings_restored();
  ASSERT_TRUE(read_until("continue...\r")) << "the prompt's line is ended";
  // The search starts at "continue..." because the prompt itself has a k in "key".
  EXPECT_EQ(output_.find('k', output_.find("continue...")), std::string::npos)
      << "the key was echoed";
}

TEST_F(TanselTerminalTest, InterruptDuringTheWaitRestoresTheTerminal) {
  start(true);
  ASSERT_TRUE(read_until("Press a key to continue...")) << output_;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The terminal turns this byte into SIGINT only while ISIG is set, so the key wait must leave
  // that flag on.
  ASSERT_EQ(write(master_, "\x03", 1), 1);  // Ctrl-C
  const int status = wait_for_end();
  ASSERT_NE(status, -1);
  // The child has to die of SIGINT itself, and still put the settings back first.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  expect_settings_restored();
}

}  // namespace
}  // namespace tansel_e2e

namespace tansel_e2e {
namespace {

// Ctrl-C while kelpin runs reaches both, as a terminal sends it to the whole process group:
// kelpin ends, tansel cleans up after it and leaves every file as it was.
TEST_F(TanselTest, InterruptWhileKelpinRunsLeavesEverythingAsItWas) {
  put("database/remline.rq", "NEVER\r\n");
  put("database/editline.rq", kEditLine);
  // 200 << 20 is 209,715,200 bytes, enough work to keep kelpin busy until the signal arrives.
  put("prog.bas", std::string(200 << 20, 'x'));
  put("prog-kz.bas", "earlier output");
  const Files before = snapshot(work_.path());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Parent and child both set the group, so it exists whichever runs first. It also keeps the
    // SIGINT below away from the test process.
    setpgid(0, 0);
    if (chdir(work_.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
        !freopen("/dev/null", "r", stdin)) {
      _exit(127);
    }
    execl(tansel_.c_str(), "tansel", "prog.bas", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);
  // Once kelpin works, a temporary file is beside the output (tansel's, or kelpin's own).
  bool working = false;
  // 6000 tries with 10 ms pauses allow at least a minute for the file to appear.
  for (int tries = 0; tries < 6000 && !working; ++tries) {
    for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
      working = working || entry.path().filename().string()[0] == '.';
    }
    if (!working) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(working) << "kelpin was never seen at work";
  // If the file seen was tansel's own, this pause gives kelpin time to start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A negative number signals the whole group, so tansel and a kelpin in its group both get it.
  ASSERT_EQ(kill(-child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << "tansel should end on its own after kelpin, not by the signal";
  // EXPECT_EQ would print both snapshots on a failure, the huge source included.
  EXPECT_TRUE(snapshot(work_.path()) == before) << "a file was changed or left behind";
}

}  // namespace
}  // namespace tansel_e2e
