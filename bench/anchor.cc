// The benchmark's floor for a safe line-by-line rewrite: reads a file (into storage that is not
// cleared first), splits it at CR LF, writes every line back with CR LF through a reused 1 MiB
// buffer into a temporary file, fsyncs it and renames it over the output.
//
//     bench_anchor SOURCE OUTPUT

#include <fcntl.h>
#include <sys/stat.h>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_anchor SOURCE OUTPUT\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) {
    return 1;
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::size_t filled = 0;
  for (ssize_t got; (got = read(in, text.get() + filled, size + 1 - filled)) > 0;) {
    filled += static_cast<std::size_t>(got);
  }
  close(in);
  const std::string temporary = std::string(argv[2]) + ".anchor-tmp";
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    return 1;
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
  ok = ok && write_all(out, buffer.get(), used) && fsync(out) == 0;
  ok = close(out) == 0 && ok;
  ok = ok && rename(temporary.c_str(), argv[2]) == 0;
  return ok ? 0 : 1;
}
