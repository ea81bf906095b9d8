#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "toolkit/environment_platform.h"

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
