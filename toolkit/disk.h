#ifndef KELPIN_TOOLKIT_DISK_H_
#define KELPIN_TOOLKIT_DISK_H_

// The disk functions of environment.h and batch_io.h that can fail, in forms that also say why:
// each behaves as its namesake there and, on a failure, sets *reason (unless reason is null) to
// the system's text for it (POSIX: strerror's, such as "No space left on device"; Windows:
// FormatMessage's, without its line end). On success *reason is left as it was.

#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/environment.h"
#include "toolkit/text.h"

bool load_file(const TextStr& path, FileBytes& contents, TextStr* reason);
bool load_file(const TextStr& path, TextStr& contents, TextStr* reason);
bool make_folder(const TextStr& path, TextStr* reason);
bool save_file(std::string_view contents, const TextStr& path, TextStr* reason);
bool save_file_with(const TextStr& path, const Producer& produce, TextStr* reason);
bool create_temporary_beside(const TextStr& path, TextStr& temporary, TextStr* reason);
bool overwrite_unsynced(const TextStr& path, const Producer& produce, TextStr* reason);
bool publish_file(const TextStr& temporary, const TextStr& path, TextStr* reason);
bool stage_save(std::string_view contents, const TextStr& path, TextStr& temporary,
                TextStr* reason);
bool stage_save_with(const TextStr& path, const Producer& produce, TextStr& temporary,
                     TextStr* reason);
bool flush_staged(const std::vector<TextStr>& temporaries, TextStr* reason);
bool commit_staged(const TextStr& temporary, const TextStr& path, TextStr* reason);

// The file at path, held open while a save replaces it, so that its storage is freed once this
// lets it go rather than in the save's rename (on ext4 mounted with discard, about 2 ms for a
// file of 26 MB): a caller with other slow work after the save, such as removing another large
// file, lets it go aside and does both at once. Holds nothing where path is no regular file
// of 4 MiB or more that can be read, nor on Windows, where an open file could not be replaced.
class ReplacedFile {
 public:
  explicit ReplacedFile(const TextStr& path);
  ~ReplacedFile();  // lets it go, unless let_go_aside did, and waits until it is let go
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Lets it go in a thread of its own, started with this, while the caller goes on (in the
  // destructor, where none could start).
  void let_go_aside();

 private:
  struct Held;
  std::unique_ptr<Held> held_;  // null when nothing is held
};

#endif  // KELPIN_TOOLKIT_DISK_H_
