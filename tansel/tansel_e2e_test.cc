// Runs the built tansel (with the built kelpin beside it) in a scratch folder and checks the
// whole console, the exit code and every file left behind, byte for byte.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/test_support.h"

namespace {

using namespace test_support;
using Files = std::map<std::string, std::string>;

#ifdef _WIN32
const std::string kSeparator = "\\";
const std::string kKelpinNotFound = "kelpin.exe not found\r\n";
const std::string kSystemPath = "C:\\windows\\system32;C:\\windows";
const std::string kPathListSeparator = ";";
#else
const std::string kSeparator = "/";
const std::string kKelpinNotFound = "kelpin not found\r\n";
const std::string kSystemPath = "/usr/bin:/bin";
const std::string kPathListSeparator = ":";
#endif

const std::string kPrompt = "Press a key to continue...\r\n";
const std::string kEditLine = "++\r\n--\r\n-=\r\n+=\r\nSENDER AS\r\n";

class TanselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tansel_ = copy_program(native_path(TANSEL_PROGRAM), bin_.path());
    copy_program(native_path(KELPIN_PROGRAM), bin_.path());
  }

  void put(const std::string& name, const std::string& bytes) {
    put_file(work_.path(), name, bytes);
  }

  void put_databases() {
    put("database/remline.rq", "DECLARE\r\n");
    put("database/delete.rq", "BYVAL \r\n");
    put("database/replace.rq", "SHOWMESSAGE@@MsgBox\r\n");
    put("database/editline.rq", kEditLine);
  }

  // Runs "tansel ARGS" in the scratch folder with standard input not a terminal and a search
  // path that holds no kelpin.
  RunResult tansel(const std::vector<std::string>& args, RunOptions options = {}) {
    std::vector<std::string> argv{"tansel"};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = work_.path();
    if (!options.set_path) {
      options.set_path = true;
      options.path_variable = kSystemPath;
    }
    return run(tansel_, argv, options);
  }

  TempDir bin_;
  TempDir work_;
  std::string tansel_;
};

TEST_F(TanselTest, ChecksBeforeTheChildEndInTheKeyWait) {
  struct Case {
    std::vector<std::string> args;
    std::string console;
  };
  const Case cases[] = {
      {{}, kPrompt},
      {{""}, kPrompt},
      {{"prog"}, "prog invalid pathname\r\n" + kPrompt},
      {{"src.old/prog"}, "src.old/prog invalid pathname\r\n" + kPrompt},
      {{"missing.bas"}, "missing.bas not found\r\n" + kPrompt},
      {{"folder.bas"}, "folder.bas not found\r\n" + kPrompt},
  };
  put("folder.bas/keep", "k");
  put("src.old/prog", "x");
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    const RunResult result = tansel(c.args);
    EXPECT_EQ(result.out, c.console);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

TEST_F(TanselTest, FullRunWithAllFourDatabases) {
  put_databases();
  const std::string source =
      "declare sub Button1Click(Sender AS PushKey)\r\n"
      "sub f(byval n)\r\n"
      "  showmessage(n)\r\n"
      "  count++ : x = 1\r\n"
      "  i-- ' note\r\n"
      "  total += price\r\n"
      "  ' n -= 1\r\n"
      "end sub";
  put("prog.bas", source);
  const Files databases = snapshot(work_.path());
  const RunResult result = tansel({"prog.bas", "ignored"});
  EXPECT_EQ(result.out,
            "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
            "KELPIN: prog-kz.bas saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" +
                kPrompt);
  EXPECT_EQ(result.exit_code, 0);
  Files expected = databases;
  expected["prog-kz.bas"] =
      "REM declare sub Button1Click\r\n"
      "sub f(n)\r\n"
      "  MsgBox(n)\r\n"
      "INC   count : x = 1\r\n"
      "DEC   i ' note\r\n"
      "  total =  total + price\r\n"
      "  ' n =  ' n - 1\r\n"  // an indented comment is a rule target
      "end sub\r\n";
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(TanselTest, MissingEditLineDatabaseSavesKelpinsOutput) {
  put("prog.bas", "x++");
  const RunResult result = tansel({"prog.bas"});
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nKELPIN: prog-kz.bas saved\r\ndatabase" + kSeparator +
                            "editline.rq not found\r\nTANSEL edit complete\r\n" + kPrompt);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"prog.bas", "x++"}, {"prog-kz.bas", "x++"}}));
}

TEST_F(TanselTest, StartedByItsPathFindsItsEditLineDatabaseBesideIt) {
  // tansel's own database is under its folder; kelpin, started as "kelpin", uses the current
  // folder's.
  make_dirs(bin_ / "database");
  write_file(bin_ / "database/editline.rq", "++\r\n");
  put("database/editline.rq", "--\r\n");
  put("database/remline.rq", "Y\r\n");
  put("prog.bas", "x++\r\ny--\r\n");
  RunOptions options;
  options.cwd = work_.path();
  options.set_path = true;
  options.path_variable = kSystemPath;
  const RunResult result = run(tansel_, {tansel_, "prog.bas"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "INC x\r\nREM y--\r\n");
}

TEST_F(TanselTest, SourcePathIsOneArgumentWhateverItHolds) {
  const std::vector<std::string> names = {
      "my prog.bas",       "a;touch pwned;b.bas",   "$(touch pwned).bas",
      "`touch pwned`.bas", "a & del pwned & b.bas",
#ifndef _WIN32  // no Windows file name holds a double quote or a "|"
      "q'\"x\".bas",       "a | touch pwned &.bas",
#endif
  };
  put("database/editline.rq", kEditLine);
  for (const std::string& name : names) {
    put(name, "n++");
    const std::string out = name.substr(0, name.find('.')) + "-kz" + name.substr(name.find('.'));
    const RunResult result = tansel({name});
    EXPECT_EQ(result.out, "KELPIN 1.0\r\nKELPIN: " + out +
                              " saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" + kPrompt);
    EXPECT_EQ(result.exit_code, 0) << name;
    EXPECT_EQ(read_file(work_ / out), "INC n\r\n") << name;
  }
  const Files left = snapshot(work_.path());
  EXPECT_EQ(left.count("pwned"), 0u) << "a command in a file name ran";
  EXPECT_EQ(left.size(), 2 * names.size() + 2);  // the sources, their outputs, the database
}

TEST_F(TanselTest, KelpinMissingLeavesAnEarlierOutputAlone) {
  TempDir alone;
  const std::string lone = copy_program(tansel_, alone.path());
  put("database/editline.rq", kEditLine);
  put("prog.bas", "x++");
  put("prog-kz.bas", "earlier output x--");
  RunOptions options;
  options.cwd = work_.path();
  options.set_path = true;
  options.path_variable = kSystemPath;
#ifndef _WIN32
  // A kelpin in the current folder is never the one started.
  write_file(work_ / "kelpin", "#!/bin/sh\ntouch pwned\n");
  ASSERT_EQ(chmod((work_ / "kelpin").c_str(), 0755), 0);
  options.path_variable += "::.";
#endif
  const Files before = snapshot(work_.path());
  const RunResult result = run(lone, {"tansel", "prog.bas"}, options);
  EXPECT_EQ(result.out, kKelpinNotFound + kPrompt);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(TanselTest, KelpinOnTheSearchPathIsUsedWhenNoneIsBeside) {
  TempDir alone;
  const std::string lone = copy_program(tansel_, alone.path());
  put("database/editline.rq", kEditLine);
  put("prog.bas", "x++");
  RunOptions options;
  options.cwd = work_.path();
  options.set_path = true;
  options.path_variable = "/nonexistent" + kPathListSeparator + bin_.path();
  const RunResult result = run(lone, {"tansel", "prog.bas"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "INC x\r\n");
}

#ifndef _WIN32  // FIFOs, resource limits, closed standard output
TEST_F(TanselTest, FailedKelpinLeavesAnEarlierOutputAlone) {
  put("database/editline.rq", kEditLine);
  ASSERT_EQ(mkfifo((work_ / "pipe.bas").c_str(), 0666), 0);
  put("pipe-kz.bas", "earlier output x++");
  const Files before = snapshot(work_.path());
  const RunResult result = tansel({"pipe.bas"});
  EXPECT_EQ(result.out, "KELPIN 1.0\r\npipe.bas cannot be read\r\n" + kPrompt);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}
#endif

#ifndef _WIN32  // FIFOs, resource limits, closed standard output
TEST_F(TanselTest, UnreadableEditLineDatabaseSavesNothingMore) {
  ASSERT_EQ(mkdir((work_ / "database").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo((work_ / "database/editline.rq").c_str(), 0666), 0);
  put("prog.bas", "x++");
  const RunResult result = tansel({"prog.bas"});
  EXPECT_EQ(result.out,
            "KELPIN 1.0\r\nKELPIN: prog-kz.bas saved\r\nSTEP 4: EDIT LINE\r\n"
            "database/editline.rq cannot be read\r\n" +
                kPrompt);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "x++");  // as kelpin left it
}
#endif

#ifndef _WIN32  // FIFOs, resource limits, closed standard output
TEST_F(TanselTest, FailedSaveKeepsKelpinsOutput) {
  put("database/editline.rq", kEditLine);
  std::string source;
  for (int i = 0; i < 1000; ++i) {
    source += "x++\r\n";  // 5 bytes a line for kelpin, 7 after the edit-line pass
  }
  put("prog.bas", source);
  RunOptions options;
  options.file_size_limit = 6000;
  const RunResult result = tansel({"prog.bas"}, options);
  EXPECT_EQ(result.out,
            "KELPIN 1.0\r\nKELPIN: prog-kz.bas saved\r\nSTEP 4: EDIT LINE\r\n"
            "prog-kz.bas not saved\r\n" +
                kPrompt);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"database", "<dir>"},
                                           {"database/editline.rq", kEditLine},
                                           {"prog.bas", source},
                                           {"prog-kz.bas", source}}));
}
#endif

#ifndef _WIN32  // FIFOs, resource limits, closed standard output
TEST_F(TanselTest, ClosedConsoleStillConverts) {
  put("database/editline.rq", kEditLine);
  put("prog.bas", "x++");
  for (const bool broken : {true, false}) {
    RunOptions options;
    options.broken_stdout = broken;
    options.closed_stdout = !broken;
    EXPECT_EQ(tansel({"prog.bas"}, options).exit_code, 0);
    EXPECT_EQ(snapshot(work_.path()), (Files{{"database", "<dir>"},
                                             {"database/editline.rq", kEditLine},
                                             {"prog.bas", "x++"},
                                             {"prog-kz.bas", "INC x\r\n"}}));
  }
}
#endif

TEST(TanselShipped, ConvertsTheExampleWithTheShippedDatabases) {
  TempDir work;
  write_file(work / "hello.bas", read_file(native_path(SOURCE_DIR "/examples/hello.bas")));
  RunOptions options;
  // kelpin looks in the current folder, so run from the build folder as the README does.
  const std::string tansel = native_path(TANSEL_PROGRAM);
  options.cwd = tansel.substr(0, tansel.find_last_of("/\\"));
  const RunResult result = run(tansel, {"tansel", work / "hello.bas"}, options);
  EXPECT_EQ(result.out,
            "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
            "KELPIN: " +
                (work / "hello-kz.bas") +
                " saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" + kPrompt);
  EXPECT_EQ(result.exit_code, 0);
  const std::string out = read_file(work / "hello-kz.bas");
  EXPECT_NE(out.find("\r\nINC count : PRINT count\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\ntotal =total - 1\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nDEC count ' one step back\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nSUB Button1Click \r\n"), std::string::npos) << out;
}

#ifndef _WIN32
// tansel on a pseudo-terminal, with no argument, so that it goes straight to the key wait.
class TanselTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      close(master_);
      if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0 || dup2(slave_, 0) < 0 ||
          dup2(slave_, 1) < 0 || dup2(slave_, 2) < 0) {
        _exit(127);
      }
      execl(TANSEL_PROGRAM, "tansel", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  void TearDown() override {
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
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      pollfd ready = {master_, POLLIN, 0};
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
    return waitpid(child_, &status, WNOHANG) == 0;
  }

  void expect_settings_restored() {
    termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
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

TEST_F(TanselTerminalTest, WaitsForOneKeyAndRestoresTheTerminal) {
  ASSERT_TRUE(read_until("Press a key to continue...")) << output_;
  EXPECT_EQ(output_.rfind("\033]0;TANSEL 1.1\007", 0), 0u) << "the title is set first";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(still_running()) << "it did not wait for a key";
  termios waiting;
  ASSERT_EQ(tcgetattr(slave_, &waiting), 0);
  EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u) << "one key, without echo";
  ASSERT_EQ(write(master_, "k", 1), 1);
  const int status = wait_for_end();
  ASSERT_NE(status, -1) << "one key did not end the wait";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  expect_settings_restored();
  ASSERT_TRUE(read_until("continue...\r")) << "the prompt's line is ended";
  EXPECT_EQ(output_.find('k', output_.find("continue...")), std::string::npos)
      << "the key was echoed";
}

TEST_F(TanselTerminalTest, InterruptDuringTheWaitRestoresTheTerminal) {
  ASSERT_TRUE(read_until("Press a key to continue...")) << output_;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(write(master_, "\x03", 1), 1);  // Ctrl-C
  const int status = wait_for_end();
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  expect_settings_restored();
}

#endif  // _WIN32

}  // namespace
