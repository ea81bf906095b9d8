#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string temp_root() {
  const char* root = getenv("TMPDIR");
  return root != nullptr && *root != '\0' ? root : "/tmp";
}

void remove_tree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
          remove_tree(path + "/" + name);
        }
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void snapshot_into(const std::string& root, const std::string& relative,
                   std::map<std::string, std::string>& entries) {
  const std::string folder = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    fail("opendir " + folder);
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string key = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    if (lstat((root + "/" + key).c_str(), &info) != 0) {
      fail("lstat " + key);
    }
    if (S_ISDIR(info.st_mode)) {
      entries[key] = "<dir>";
      snapshot_into(root, key, entries);
    } else if (S_ISREG(info.st_mode)) {
      entries[key] = read_file(root + "/" + key);
    } else {
      entries[key] = "<other>";
    }
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = temp_root() + "/kelpin-test-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    fail("mkdtemp");
  }
  path_ = pattern;
  // Reachable by an unprivileged user, for the tests that drop to one.
  if (chmod(path_.c_str(), 0777) != 0) {
    fail("chmod " + path_);
  }
}

TempDir::~TempDir() {
  remove_tree(path_);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    fail("write " + path);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    fail("open " + path);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void make_dirs(const std::string& path) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    const std::string prefix = path.substr(0, at);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      fail("mkdir " + prefix);
    }
  }
}

std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  snapshot_into(folder, "", entries);
  return entries;
}

std::string copy_program(const std::string& program, const std::string& folder) {
  const std::string name = program.substr(program.rfind('/') + 1);
  const std::string copy = folder + "/" + name;
  write_file(copy, read_file(program));
  if (chmod(copy.c_str(), 0755) != 0) {
    fail("chmod " + copy);
  }
  return copy;
}

bool can_drop_privileges() {
  if (geteuid() != 0) {
    return true;
  }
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
    // Only async-signal-safe calls from here to exec; any failure ends the child with 127.
    const int in = open(options.stdin_path.c_str(), O_RDONLY);
    const int out =
        options.broken_stdout ? broken[1] : open(out_path.c_str(), O_WRONLY | O_CREAT, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(127);
    }
    if (options.closed_stdout) {
      close(1);
    }
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      _exit(127);
    }
    if (options.file_size_limit > 0) {
      const rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                            static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(127);
      }
    }
    if (options.memory_limit > 0) {
      const rlimit limit = {static_cast<rlim_t>(options.memory_limit),
                            static_cast<rlim_t>(options.memory_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) {
        _exit(127);
      }
    }
    if (options.set_path && setenv("PATH", options.path_variable.c_str(), 1) != 0) {
      _exit(127);
    }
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

}  // namespace test_support
