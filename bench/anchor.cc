// The benchmark's floor for a safe line-by-line rewrite: reads a file (into storage that is not
// cleared first), splits it at CR LF, writes every line back with CR LF through a reused 1 MiB
// buffer into a temporary file, fsyncs it and renames it over the output.
//
//     bench_anchor SOURCE OUTPUT
//     bench_anchor --chained SOURCE OUTPUT
//
// --chained is the floor of a run in two programs, as tansel's with its kelpin: the program
// starts itself as a child that rewrites the source into a file beside the output without an
// fsync, waits for it, then rewrites that file over the output as above and removes it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Rewrites source line by line into output: durably (a temporary file, fsync, rename) where
// durable, else straight into output.
bool rewrite(const char* source, const std::string& output, bool durable) {
  const int in = open(source, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) {
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::size_t filled = 0;
  for (ssize_t got; (got = read(in, text.get() + filled, size + 1 - filled)) > 0;) {
    filled += static_cast<std::size_t>(got);
  }
  close(in);
  const std::string temporary = durable ? output + ".anchor-tmp" : output;
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    return false;
  }
  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[kBuffer]);
  std::size_t used = 0;
  bool ok = true;
  auto put = [&](const char* data, std::size_t length) {
    if (length > kBuffer - used) {
      ok = ok && write_all(out, buffer.get(), used);
      used = 0;
      if (length > kBuffer) {
        ok = ok && write_all(out, data, length);
        return;
      }
    }
    std::memcpy(buffer.get() + used, data, length);
    used += length;
  };
  const char* at = text.get();
  const char* end = text.get() + filled;
  while (at < end) {
    const char* line_end = end;
    for (const char* scan = at; scan < end;) {
      const void* cr = std::memchr(scan, '\r', static_cast<std::size_t>(end - scan));
      if (cr == nullptr) {
        break;
      }
      const char* c = static_cast<const char*>(cr);
      if (c + 1 < end && c[1] == '\n') {
        line_end = c;
        break;
      }
      scan = c + 1;
    }
    put(at, static_cast<std::size_t>(line_end - at));
    put("\r\n", 2);
    at = line_end == end ? end : line_end + 2;
  }
  ok = ok && write_all(out, buffer.get(), used) && (!durable || fsync(out) == 0);
  ok = close(out) == 0 && ok;
  return ok && (!durable || rename(temporary.c_str(), output.c_str()) == 0);
}

// The run in two programs (see --chained above).
bool rewrite_through_child(const char* program, const char* source, const std::string& output) {
  const std::string handed = output + ".chained-tmp";
  char unsynced[] = "--unsynced";
  char* const child_argv[] = {const_cast<char*>(program), unsynced, const_cast<char*>(source),
                              const_cast<char*>(handed.c_str()), nullptr};
  pid_t child = 0;
  int status = 0;
  const bool started =
      posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, child_argv, environ) == 0;
  const bool child_ok = started && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
  const bool ok = child_ok && rewrite(handed.c_str(), output, true);
  unlink(handed.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    return rewrite(argv[1], argv[2], true) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--chained") == 0) {
    return rewrite_through_child(argv[0], argv[2], argv[3]) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--unsynced") == 0) {
    return rewrite(argv[2], argv[3], false) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: bench_anchor [--chained] SOURCE OUTPUT\n");
  return 2;
}
