// Loads and saves, written once over the primitives of disk_posix.cc and disk_win32.cc. Every
// save has the same two halves: stage writes a new temporary file beside the target, entered for
// the cleanups of temporaries.h; commit renames it over the target, or removes it on failure.

#include "toolkit/disk.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"
#include "toolkit/process.h"
#include "toolkit/temporaries.h"

namespace {

// Sets *reason, when asked for, and returns false.
bool fail(TextStr* reason, SystemError error) {
  if (reason != nullptr) {
    *reason = error_text(error);
  }
  return false;
}

std::atomic<unsigned long> g_serial{0};

// Creates a new, empty temporary file beside path, entered for the cleanups, and leaves it open.
bool create_temporary(const TextStr& path, TextStr& name, TemporaryEntry*& entry, FileHandle& file,
                      SystemError& error) {
  // Another process's file can hold a name (one killed with the same process number).
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporary_name(path, own_program_name(), process_id(), g_serial++);
    const EndingSignalHold hold;
    entry = enter_temporary(name);
    const bool made = create_new_file(name.c_str(), file, error);
    settle_temporary(entry, made);
    if (made || error != error_exists()) {
      return made;
    }
  }
  return false;
}

// Removes a temporary file; best effort. entry may be null for a file that is not entered.
void discard(const TextStr& name, TemporaryEntry* entry) {
  const EndingSignalHold hold;
  SystemError ignored;
  if (entry == nullptr || take_temporary(entry)) {
    delete_file(name.c_str(), ignored);  // the save has failed either way
  }
  if (entry != nullptr) {
    leave_temporary(entry);
  }
}

// The commit half: renames the temporary file over path; on failure removes it, and path is as
// it was. From the rename on the file is the output, which no sweep may remove: the entry is
// taken first.
bool commit(const TextStr& name, TemporaryEntry* entry, const TextStr& path, SystemError& error) {
  const EndingSignalHold hold;
  const bool held = entry == nullptr || take_temporary(entry);
  if (!held) {
    error = error_gone();
  }
  const bool ok = held && usable_path(path) && rename_over(name.c_str(), path.c_str(), error);
  if (held && !usable_path(path)) {
    error = error_bad_name();
  }
  SystemError ignored;
  if (held && !ok) {
    delete_file(name.c_str(), ignored);
  }
  if (entry != nullptr) {
    leave_temporary(entry);
  }
  return ok;
}

// The rest of the stage half, for an open temporary file: write puts the bytes in, then the
// file gets mode, reaches the disk when sync is set, and is closed. On failure it is removed.
template <class Write>
bool finish_stage(const TextStr& name, TemporaryEntry* entry, FileHandle file, unsigned mode,
                  bool sync, Write&& write, SystemError& error) {
  bool ok =
      write(file, error) && apply_mode(file, mode, error) && (!sync || sync_file(file, error));
  SystemError close_error;
  if (!close_file(file, close_error) && ok) {
    ok = false;
    error = close_error;
  }
  if (!ok) {
    discard(name, entry);
  }
  return ok;
}

// Writes what produce puts into a sink to the open file; error is that of the failed write.
// When the file is to be synced, each written run starts on its way to the disk at once, while
// the rest is produced.
bool produce_into(FileHandle file, const Producer& produce, bool to_sync, SystemError& error) {
  unsigned long long written = 0;
  ChunkedFileSink sink([&](const Piece* pieces, std::size_t count) {
    if (!write_pieces(file, pieces, count)) {
      error = last_error();
      return false;
    }
    std::size_t size = 0;
    for (std::size_t k = 0; k < count; ++k) {
      size += pieces[k].size;
    }
    if (to_sync) {
      start_write_back(file, written, size);
    }
    written += size;
    return true;
  });
  produce(sink);
  return sink.finish();
}

// The stage half with the bytes that write puts in.
template <class Write>
bool stage(const TextStr& path, bool sync, Write&& write, TextStr& name, TemporaryEntry*& entry,
           SystemError& error) {
  if (!usable_path(path)) {
    error = error_bad_name();
    return false;
  }
  bool forget_first = false;
  const unsigned mode = saved_mode(path, &forget_first);
  FileHandle file;
  if (!create_temporary(path, name, entry, file, error)) {
    return false;
  }
  // A large file that the save replaces lets go of its cached pages while the new one is
  // written, rather than in the rename.
  std::thread forget;
  if (forget_first) {
    try {
      forget = std::thread([&path] { forget_cached_pages(path); });
    } catch (const std::system_error&) {
      // No thread to spare: the rename does that work, as it would anyway.
    }
  }
  const bool staged = finish_stage(name, entry, file, mode, sync, write, error);
  if (forget.joinable()) {
    forget.join();
  }
  return staged;
}

}  // namespace

bool load_file(const TextStr& path, FileBytes& contents, TextStr* reason) {
  SystemError error = error_bad_name();
  return (usable_path(path) && read_regular_file(path, contents, error)) || fail(reason, error);
}

bool load_file(const TextStr& path, TextStr& contents, TextStr* reason) {
  FileBytes bytes;
  if (!load_file(path, bytes, reason)) {
    return false;
  }
  contents.assign(bytes.view());
  return true;
}

bool make_folder(const TextStr& path, TextStr* reason) {
  SystemError error = error_bad_name();
  return (usable_path(path) && create_folder(path, error)) || fail(reason, error);
}

bool save_file(std::string_view contents, const TextStr& path, TextStr* reason) {
  return save_file_with(
      path, [contents](TextSink& sink) { sink.append_stable(contents); }, reason);
}

bool save_file_with(const TextStr& path, const Producer& produce, TextStr* reason) {
  TextStr name;
  TemporaryEntry* entry = nullptr;
  SystemError error;
  const auto write = [&produce](FileHandle file, SystemError& write_error) {
    return produce_into(file, produce, true, write_error);
  };
  return (stage(path, true, write, name, entry, error) && commit(name, entry, path, error)) ||
         fail(reason, error);
}

bool create_temporary_beside(const TextStr& path, TextStr& temporary, TextStr* reason) {
  TemporaryEntry* entry = nullptr;
  FileHandle file;
  SystemError error = error_bad_name();
  if (!usable_path(path) || !create_temporary(path, temporary, entry, file, error)) {
    return fail(reason, error);
  }
  if (!close_file(file, error)) {
    discard(temporary, entry);
    return fail(reason, error);
  }
  return true;
}

bool overwrite_unsynced(const TextStr& path, const Producer& produce, TextStr* reason) {
  FileHandle file;
  SystemError error = error_bad_name();
  if (!usable_path(path) || !open_existing_file(path.c_str(), true, file, error)) {
    return fail(reason, error);
  }
  bool ok = produce_into(file, produce, false, error);
  SystemError close_error;
  if (!close_file(file, close_error) && ok) {
    ok = false;
    error = close_error;
  }
  return ok || fail(reason, error);
}

bool publish_file(const TextStr& temporary, const TextStr& path, TextStr* reason) {
  TemporaryEntry* const entry = usable_path(temporary) ? find_temporary(temporary) : nullptr;
  SystemError error = error_bad_name();
  if (!usable_path(temporary) || !usable_path(path)) {
    if (usable_path(temporary)) {
      discard(temporary, entry);
    }
    return fail(reason, error);
  }
  const unsigned mode = saved_mode(path);
  FileHandle file;
  if (!open_existing_file(temporary.c_str(), false, file, error)) {
    discard(temporary, entry);
    return fail(reason, error);
  }
  const auto nothing = [](FileHandle, SystemError&) { return true; };
  return (finish_stage(temporary, entry, file, mode, true, nothing, error) &&
          commit(temporary, entry, path, error)) ||
         fail(reason, error);
}

bool stage_save(std::string_view contents, const TextStr& path, TextStr& temporary,
                TextStr* reason) {
  TemporaryEntry* entry = nullptr;
  SystemError error;
  const auto write = [contents](FileHandle file, SystemError& write_error) {
    if (!write_all(file, contents)) {
      write_error = last_error();
      return false;
    }
    start_write_back(file, 0, contents.size());  // a staged file is synced before its commit
    return true;
  };
  return stage(path, false, write, temporary, entry, error) || fail(reason, error);
}

bool stage_save_with(const TextStr& path, const Producer& produce, TextStr& temporary,
                     TextStr* reason) {
  TemporaryEntry* entry = nullptr;
  SystemError error;
  const auto write = [&produce](FileHandle file, SystemError& write_error) {
    return produce_into(file, produce, true, write_error);
  };
  return stage(path, false, write, temporary, entry, error) || fail(reason, error);
}

bool flush_staged(const std::vector<TextStr>& temporaries, TextStr* reason) {
  SystemError error;
  return flush_files(temporaries, error) || fail(reason, error);
}

bool commit_staged(const TextStr& temporary, const TextStr& path, TextStr* reason) {
  TemporaryEntry* const entry = usable_path(temporary) ? find_temporary(temporary) : nullptr;
  SystemError error = error_bad_name();
  if (!usable_path(temporary)) {
    return fail(reason, error);
  }
  return commit(temporary, entry, path, error) || fail(reason, error);
}

GrowingFile::~GrowingFile() {
  SystemError ignored;
  if (open_) {
    close_file(file_, ignored);  // only read: nothing is lost
  }
}

bool GrowingFile::open(const TextStr& path) {
  if (open_) {
    return false;
  }
  SystemError ignored;
  open_ = usable_path(path) && open_growing_file(path.c_str(), file_, ignored);
  return open_;
}

long long GrowingFile::read(char* where, std::size_t room) {
  return open_ ? read_some(file_, where, room) : -1;
}

void remove_file(const TextStr& path) {
  if (usable_path(path)) {
    discard(path, find_temporary(path));
  }
}

// The forms without a reason, for the callers of environment.h and batch_io.h.

bool load_file(const TextStr& path, FileBytes& contents) {
  return load_file(path, contents, nullptr);
}

bool load_file(const TextStr& path, TextStr& contents) {
  return load_file(path, contents, nullptr);
}

bool make_folder(const TextStr& path) {
  return make_folder(path, nullptr);
}

bool save_file(std::string_view contents, const TextStr& path) {
  return save_file(contents, path, nullptr);
}

bool save_file_with(const TextStr& path, const Producer& produce) {
  return save_file_with(path, produce, nullptr);
}

bool create_temporary_beside(const TextStr& path, TextStr& temporary) {
  return create_temporary_beside(path, temporary, nullptr);
}

bool overwrite_unsynced(const TextStr& path, const Producer& produce) {
  return overwrite_unsynced(path, produce, nullptr);
}

bool publish_file(const TextStr& temporary, const TextStr& path) {
  return publish_file(temporary, path, nullptr);
}

struct ReplacedFile::Held {
  FileHandle file;
  std::mutex mutex;
  std::condition_variable let_go;
  bool go = false;
  std::thread closer;  // waits until go, then closes the file
};

ReplacedFile::ReplacedFile(const TextStr& path) {
  FileHandle file;
  if (!usable_path(path) || !hold_replaced_file(path.c_str(), file)) {
    return;
  }
  held_ = std::make_unique<Held>();
  held_->file = file;
  Held* const held = held_.get();
  try {
    // Started now, so that it runs by the time it is let go: a thread started then would wait
    // for a processor while the caller's thread goes on freeing another file.
    held->closer = std::thread([held] {
      std::unique_lock<std::mutex> lock(held->mutex);
      held->let_go.wait(lock, [held] { return held->go; });
      lock.unlock();
      SystemError ignored;  // only read: its closing cannot lose data
      close_file(held->file, ignored);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the destructor closes it.
  }
}

ReplacedFile::~ReplacedFile() {
  if (!held_) {
    return;
  }
  if (held_->closer.joinable()) {
    let_go_aside();
    held_->closer.join();
  } else {
    SystemError ignored;
    close_file(held_->file, ignored);
  }
}

void ReplacedFile::let_go_aside() {
  if (!held_ || !held_->closer.joinable()) {
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(held_->mutex);
    held_->go = true;
  }
  held_->let_go.notify_one();
}

bool stage_save(std::string_view contents, const TextStr& path, TextStr& temporary) {
  return stage_save(contents, path, temporary, nullptr);
}

bool stage_save_with(const TextStr& path, const Producer& produce, TextStr& temporary) {
  return stage_save_with(path, produce, temporary, nullptr);
}

bool flush_staged(const std::vector<TextStr>& temporaries) {
  return flush_staged(temporaries, nullptr);
}

bool commit_staged(const TextStr& temporary, const TextStr& path) {
  return commit_staged(temporary, path, nullptr);
}
