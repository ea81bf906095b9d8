#ifndef KELPIN_TOOLKIT_BATCH_IO_H_
#define KELPIN_TOOLKIT_BATCH_IO_H_

// The platform services that a conversion of many files needs beyond environment.h: walking
// folders, saves that reach the disk together, and a Ctrl-C that stops the batch instead of
// the process. Safe to call from several threads at once, except watch_interrupts.

#include <string_view>
#include <vector>

#include "toolkit/environment.h"
#include "toolkit/text.h"

enum class EntryType {
  file,    // a regular file, or a symbolic link to one
  folder,  // a folder itself, not a link to one
  other,   // anything else: a link to a folder, a device, a FIFO
};

struct FolderEntry {
  TextStr name;
  EntryType type;
};

// The entries of a folder ("." and ".." left out), in no particular order. False when it
// cannot be read.
bool list_folder(const TextStr& path, std::vector<FolderEntry>& entries);

// True for an existing folder (a link to one included).
bool is_folder(const TextStr& path);

// True when both paths name one existing folder, however each is written (through a link,
// "..", another case on Windows). False when either is not there or cannot be looked at.
bool same_folder(const TextStr& a, const TextStr& b);

// True when standard error is a terminal (or a console), where a progress line can be drawn.
bool error_is_terminal();

// The first half of a save: contents written to a new temporary file beside path, with the
// permission bits that path has (or a new file's), and closed, but not waited for to reach
// the disk (its writing to the disk starts, where the system can be asked to, so that the
// flush that follows waits less). False on any failure, with nothing left behind.
bool stage_save(std::string_view contents, const TextStr& path, TextStr& temporary);

// The same with what produce puts into the sink, written as save_file_with writes it.
bool stage_save_with(const TextStr& path, const Producer& produce, TextStr& temporary);

// Waits until the staged files have reached the disk, as few times as their file systems
// allow. False when that cannot be told.
bool flush_staged(const std::vector<TextStr>& temporaries);

// The second half: renames a staged file over path. False (and the staged file removed) on
// failure; path is then as it was.
bool commit_staged(const TextStr& temporary, const TextStr& path);

// From now on, Ctrl-C (and on POSIX SIGTERM and SIGHUP; on Windows Ctrl-Break and closing the
// console) only sets a flag that interrupt_requested reads.
void watch_interrupts();
bool interrupt_requested();

#endif  // KELPIN_TOOLKIT_BATCH_IO_H_
