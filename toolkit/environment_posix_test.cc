#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "toolkit/batch_io.h"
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

}  // namespace
