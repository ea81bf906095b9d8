#ifndef KELPIN_TOOLKIT_DISK_PLATFORM_H_
#define KELPIN_TOOLKIT_DISK_PLATFORM_H_

// What disk.cc needs from each platform's disk file, and what the platform files share. Not for
// the drivers: they use environment.h, batch_io.h and disk.h.

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/environment.h"
#include "toolkit/text.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

// A path the system can take: not empty, and no NUL byte inside, which would cut it short.
inline bool usable_path(const TextStr& path) {
  return !path.empty() && path.find('\0') == TextStr::npos;
}

#ifdef _WIN32
using FileHandle = void*;  // a HANDLE
#else
using FileHandle = int;  // a file descriptor

// The mode a new file gets from open(..., 0666) under the process's umask, read once: umask
// cannot be read without setting it, which other threads must not see half done.
mode_t new_file_mode();
#endif

// A system error code: errno on POSIX, GetLastError() on Windows.
using SystemError = unsigned long;

// The error code of the system call that has just failed.
SystemError last_error();

// The system's text for an error code, without a trailing line end.
TextStr error_text(SystemError error);

// Codes for failures that the toolkit finds itself, as the system would name them.
SystemError error_bad_name();  // the path is empty or holds a NUL byte
SystemError error_exists();    // create_new_file found the name taken
SystemError error_gone();      // a sweep removed the temporary file

// Per platform: writes every byte to the open file, again where the system wrote fewer or
// was interrupted; false on a failure.
bool write_all(FileHandle file, std::string_view bytes);

// Per platform: readies fresh storage of size bytes that a large read is about to fill (on
// Linux, asks for huge pages, so that the first touch of each 2 MiB costs one page fault, not
// 512); a hint whose failure changes nothing.
void ready_large_storage(char* data, std::size_t size);

// Reads a whole file into contents through read_some(where, room), which returns the number of
// bytes it read, 0 at the end of the file, or -1 on a failure. The size the file system reports
// is a hint only: a file that changes while it is read is read to its end. The storage is
// contents' own where it has room for the hint (see FileBytes::storage_for), else new; it is
// not cleared before the reads fill it, and the padding after them is written last.
template <class ReadSome>
bool read_to_end(std::size_t size_hint, ReadSome&& read_some, FileBytes& contents) {
  std::size_t capacity = FileBytes::storage_for(size_hint);  // sees the end without growing
  const std::size_t held = contents.capacity();
  std::unique_ptr<char[]> buffer = contents.take_storage();
  if (held >= capacity) {
    capacity = held;
  } else {
    buffer.reset(new char[capacity]);
    ready_large_storage(buffer.get(), capacity);
  }
  std::size_t filled = 0;
  for (;;) {
    if (capacity - filled == kTextPadding) {
      const std::size_t grown = capacity + capacity / 2 + 65536;
      std::unique_ptr<char[]> bigger(new char[grown]);
      ready_large_storage(bigger.get(), grown);
      std::memcpy(bigger.get(), buffer.get(), filled);
      buffer = std::move(bigger);
      capacity = grown;
    }
    const long long got = read_some(buffer.get() + filled, capacity - filled - kTextPadding);
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      std::memset(buffer.get() + filled, 0, kTextPadding);
      contents = FileBytes(std::move(buffer), filled, capacity, true);
      return true;
    }
    filled += static_cast<std::size_t>(got);
  }
}

// The sink of a file being saved: small pieces are gathered in a reused buffer of about 1 MiB,
// stable pieces are written from where they are; write_pieces(pieces, count) writes them in
// order and returns false on any failure. After a failure the rest is dropped.
struct Piece {
  const char* data;
  std::size_t size;
};

class ChunkedFileSink final : public TextSink {
 public:
  using WritePieces = std::function<bool(const Piece* pieces, std::size_t count)>;
  explicit ChunkedFileSink(WritePieces write_pieces)
      : write_pieces_(std::move(write_pieces)), buffer_(new char[kBufferSize]) {}

  void append(std::string_view bytes) override {
    if (bytes.size() > kBufferSize - used_) {
      flush();
      if (bytes.size() > kBufferSize) {
        add_piece(bytes.data(), bytes.size());
        flush();
        return;
      }
    }
    char* at = buffer_.get() + used_;
    std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
    if (count_ > 0 && pieces_[count_ - 1].data + pieces_[count_ - 1].size == at) {
      pieces_[count_ - 1].size += bytes.size();
    } else {
      add_piece(at, bytes.size());
    }
  }

  void append_stable(std::string_view bytes) override {
    if (bytes.size() < kCopyBelow) {
      append(bytes);  // cheaper to copy than to write as a piece of its own
      return;
    }
    add_piece(bytes.data(), bytes.size());
    pending_ += bytes.size();
    if (pending_ >= kBufferSize) {
      flush();
    }
  }

  // Writes what is gathered; true when every byte so far was written.
  bool finish() {
    flush();
    return ok_;
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  static constexpr std::size_t kPieces = 1024;  // IOV_MAX on Linux
  static constexpr std::size_t kCopyBelow = 512;

  void add_piece(const char* data, std::size_t size) {
    if (count_ == kPieces) {
      flush();
    }
    pieces_[count_++] = {data, size};
  }

  void flush() {
    if (count_ > 0 && ok_) {
      ok_ = write_pieces_(pieces_, count_);
    }
    count_ = 0;
    used_ = 0;
    pending_ = 0;
  }

  WritePieces write_pieces_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;     // bytes of buffer_ in pieces not yet written
  std::size_t pending_ = 0;  // bytes of stable pieces not yet written
  Piece pieces_[kPieces];
  std::size_t count_ = 0;
  bool ok_ = true;
};

// Writes the pieces in order; false on a failure.
bool write_pieces(FileHandle file, const Piece* pieces, std::size_t count);

// Per platform primitives of the save. Each returns false with error set on a failure.

// Creates name, which must not exist (error_exists() when it does), open for writing, with a
// new file's permissions; the file may be removed while it is open.
bool create_new_file(const char* name, FileHandle& file, SystemError& error);

// Opens an existing regular file, without waiting for a FIFO: truncated, for writing, when
// truncate is set; else only to give it its mode and wait for it to reach the disk.
bool open_existing_file(const char* name, bool truncate, FileHandle& file, SystemError& error);

// The permission bits a save gives its file: those of the regular file at path, else a new
// file's (0 on Windows, which keeps none). Where worth_forgetting is given, it tells from the
// same look whether that file, which the save is about to replace, is worth letting go of its
// cached pages first (on Linux, a regular file of 4 MiB or more: the rename that freed a file
// of 26 MB spent about 2 ms of its 3.6 on them); never on Windows.
unsigned saved_mode(const TextStr& path, bool* worth_forgetting = nullptr);

// Gives the open file the mode unless it has it already from its creation.
bool apply_mode(FileHandle file, unsigned mode, SystemError& error);

// Waits until the open file's data is on the disk.
bool sync_file(FileHandle file, SystemError& error);

// Per platform: starts writing the size bytes at offset of the open file to the disk without
// waiting (on Linux), so that a sync_file that follows has less left to wait for; a hint whose
// failure changes nothing, since that sync_file reports.
void start_write_back(FileHandle file, unsigned long long offset, std::size_t size);

// Per platform: asks the system to let go of the cached pages of the file at path; the data
// stays on the disk (pages not written yet are only started on their way). A hint whose
// failure changes nothing.
void forget_cached_pages(const TextStr& path);

bool close_file(FileHandle file, SystemError& error);

// Per platform: opens the regular file for ReplacedFile to hold, where it is large enough for
// its freeing to matter (4 MiB or more); false (nothing to close) where not or where it cannot,
// and always on Windows.
bool hold_replaced_file(const char* name, FileHandle& file);

// Renames from over to, replacing it.
bool rename_over(const char* from, const char* to, SystemError& error);

bool delete_file(const char* name, SystemError& error);

// Waits until the closed files have reached the disk, as few times as their file systems
// allow.
bool flush_files(const std::vector<TextStr>& names, SystemError& error);

// Opens a regular file for reading while another process may still be writing it.
bool open_growing_file(const char* name, FileHandle& file, SystemError& error);

// Reads up to room bytes at the open file's position: the count, 0 at its present end, or -1
// on a failure.
long long read_some(FileHandle file, char* where, std::size_t room);

// load_file for a usable path.
bool read_regular_file(const TextStr& path, FileBytes& contents, SystemError& error);

// make_folder for a usable path.
bool create_folder(const TextStr& path, SystemError& error);

#endif  // KELPIN_TOOLKIT_DISK_PLATFORM_H_
