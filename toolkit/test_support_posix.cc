/*
 * Runs a program in a forked child and collects its exit status and output. The output goes to
 * files in a TempDir, so the parent can wait first and read afterwards, with no pipe that could
 * fill up and stall the child. Streams, signals, limits and user are set between fork and execv,
 * which leaves the test process's own untouched. capture_stdout redirects inside the test process
 * instead, and so has to put the old output back.
 */
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "toolkit/test_support.h"

namespace test_support {

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

bool set_limit(int resource, long long bytes) {
  // Soft and hard limit are set together, so an unprivileged child cannot raise the limit again.
  const rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return setrlimit(resource, &limit) == 0;
}

}  // namespace

bool can_drop_privileges() {
  if (geteuid() != 0) {
    return true;
  }
  // Tried in a child, because a process that has given up root this way cannot take it back. _exit
  // keeps the child from flushing buffers and running exit handlers copied from the test process.
  const pid_t child = fork();
  if (child == 0) {
    _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && geteuid() == kNobody ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

RunResult run(const std::string& program, const std::vector<std::string>& argv,
              const RunOptions& options) {
  TempDir capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  const std::string in_path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  int broken[2] = {-1, -1};  // [1] is standard output when options.broken_stdout
  if (options.broken_stdout) {
    if (pipe(broken) != 0) {
      fail("pipe");
    }
    close(broken[0]);  // no reader from the start: every write meets a broken pipe
  }
  const pid_t child = fork();
  if (child < 0) {
    fail("fork");
  }
  if (child == 0) {
    // Any failure to set the child up ends it with 127.
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out =
        options.broken_stdout ? broken[1] : open(out_path.c_str(), O_WRONLY | O_CREAT, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(127);
    }
    if (options.closed_stdout) {
      close(1);
    }
    // Ignored signals stay ignored across execv, so the defaults are set explicitly. A write to
    // the broken pipe then ends a program that keeps the default by SIGPIPE, number 13, reported
    // as 128 + 13 = 141.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if ((!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ||
        (options.file_size_limit > 0 && !set_limit(RLIMIT_FSIZE, options.file_size_limit)) ||
        (options.memory_limit > 0 && !set_limit(RLIMIT_AS, options.memory_limit)) ||
        (options.set_path && setenv("PATH", options.path_variable.c_str(), 1) != 0)) {
      _exit(127);
    }
    // The user changes last, since after setuid the child may no longer change its groups. The
    // capture files are already open, so the new user needs no access to their folder.
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(127);
    }
    execv(program.c_str(), args.data());
    _exit(127);
  }
  if (options.broken_stdout) {
    close(broken[1]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      fail("waitpid");
    }
  }
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!options.broken_stdout && !options.closed_stdout) {
    result.out = read_file(out_path);
  }
  result.err = read_file(err_path);
  return result;
}

std::string capture_stdout(const std::function<void()>& body) {
  TempDir capture;
  const std::string path = capture / "stdout";
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // Keeps the real standard output open under a second descriptor, from which it is restored after
  // body.
  const int saved = dup(STDOUT_FILENO);
  if (file < 0 || saved < 0 || dup2(file, STDOUT_FILENO) < 0) {
    fail("redirect standard output");
  }
  close(file);
  body();
  if (dup2(saved, STDOUT_FILENO) < 0) {
    fail("restore standard output");
  }
  close(saved);
  return read_file(path);
}

}  // namespace test_support
