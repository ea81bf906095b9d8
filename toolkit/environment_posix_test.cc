#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "toolkit/batch_io.h"
#include "toolkit/environment.h"
#include "toolkit/process.h"

namespace {

// In a child with the given standard descriptors closed: after the process set-up, a file
// opened next gets none of 0-2, so console output can never land in it.
int exit_code_with_closed(std::initializer_list<int> closed) {
  const pid_t child = fork();
  if (child == 0) {
    for (const int fd : closed) {
      close(fd);
    }
    if (!prepare_process()) {
      _exit(2);
    }
    const int file = open("/dev/null", O_RDONLY);
    _exit(file > STDERR_FILENO ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrepareProcess, ClosedStandardDescriptorsAreFilled) {
  EXPECT_EQ(exit_code_with_closed({}), 0);
  EXPECT_EQ(exit_code_with_closed({STDOUT_FILENO}), 0);
  EXPECT_EQ(exit_code_with_closed({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), 0);
  EXPECT_EQ(exit_code_with_closed({STDERR_FILENO}), 0);
}

}  // namespace

namespace {

// A signal that ends the program while many staged files wait removes every one of them.
TEST(StagedSaves, EndingSignalRemovesEveryTemporaryFile) {
  char folder[] = "/tmp/staged-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < 300; ++i) {
      TextStr temporary;
      if (!stage_save("x", TextStr(folder) + "/f" + std::to_string(i) + ".bas", temporary)) {
        _exit(1);
      }
    }
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(rmdir(folder), 0) << "a temporary file was left in " << folder;
}

TextStr shell_quoted(const TextStr& path) {
  return "'" + path + "'";
}

// The child runs while the caller goes on: it waits for a file that the caller makes only once
// the child has been started (a start that waited for the child's end would never see it, and
// the child would give up). Meanwhile Ctrl-C and Ctrl-\ are the child's alone.
TEST(ChildRun, RunsWhileTheCallerGoesOn) {
  char folder[] = "/tmp/child-run-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const TextStr go = TextStr(folder) + "/go";
  const TextStr script = "n=0; while [ ! -e " + shell_quoted(go) +
                         " ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done; [ -e " +
                         shell_quoted(go) + " ]";
  struct sigaction before;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
  ChildRun child("sh", {"sh", "-c", script});
  struct sigaction during;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &during), 0);
  EXPECT_EQ(during.sa_handler, SIG_IGN);
  const int made = open(go.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(made, 0);
  close(made);
  EXPECT_EQ(child.wait(), ChildStatus::succeeded);
  EXPECT_EQ(child.wait(), ChildStatus::succeeded);  // the second call gives what the first did
  struct sigaction after;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  unlink(go.c_str());
  rmdir(folder);
}

TEST(ChildRun, TellsHowTheChildEnded) {
  struct Case {
    TextStr program;
    std::vector<TextStr> arguments;
    ChildStatus status;
  };
  const Case cases[] = {
      {"sh", {"sh", "-c", "exit 0"}, ChildStatus::succeeded},
      {"sh", {"sh", "-c", "exit 3"}, ChildStatus::failed},
      {"sh", {"sh", "-c", "kill -TERM $$"}, ChildStatus::failed},
      {"no-such-program-here", {"no-such-program-here"}, ChildStatus::not_started},
  };
  for (const Case& c : cases) {
    ChildRun child(c.program, c.arguments);
    EXPECT_EQ(child.wait(), c.status) << c.arguments.back();
    // Waited for at once, as a caller with nothing to do meanwhile does.
    EXPECT_EQ(ChildRun(c.program, c.arguments).wait(), c.status) << c.arguments.back();
    // Asked of its end until it has ended: how it ended is still there for wait.
    ChildRun asked(c.program, c.arguments);
    while (!asked.ended_within(std::chrono::seconds(1))) {
    }
    EXPECT_EQ(asked.wait(), c.status) << c.arguments.back();
    EXPECT_TRUE(asked.ended_within(std::chrono::microseconds(0))) << c.arguments.back();
  }
}

// Asked of its end, a run says no while the child runs, and yes as soon as it ends, without
// waiting out the time given.
TEST(ChildRun, TellsOfItsEndAsItComes) {
  char folder[] = "/tmp/child-run-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const TextStr go = TextStr(folder) + "/go";
  const TextStr script = "n=0; while [ ! -e " + shell_quoted(go) +
                         " ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done";
  ChildRun child("sh", {"sh", "-c", script});
  EXPECT_FALSE(child.ended_within(std::chrono::microseconds(0)));
  EXPECT_FALSE(child.ended_within(std::chrono::milliseconds(30)));
  const int made = open(go.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(made, 0);
  close(made);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(child.ended_within(std::chrono::seconds(60)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(child.wait(), ChildStatus::succeeded);
  unlink(go.c_str());
  rmdir(folder);
}

// A run that is not waited for is waited for as it goes: the child has ended by then.
TEST(ChildRun, EndsWithTheChild) {
  char folder[] = "/tmp/child-run-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const TextStr done = TextStr(folder) + "/done";
  { const ChildRun child("sh", {"sh", "-c", "sleep 0.2; : > " + shell_quoted(done)}); }
  EXPECT_EQ(access(done.c_str(), F_OK), 0);
  unlink(done.c_str());
  rmdir(folder);
}

}  // namespace
