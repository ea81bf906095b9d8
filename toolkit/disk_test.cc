#include "toolkit/disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/path.h"
#include "toolkit/test_support.h"

namespace {

using test_support::read_file;
using test_support::snapshot;
using test_support::TempDir;
using test_support::write_file;

std::string native(const TempDir& folder, const std::string& name) {
  return folder.path() + kFolderSeparator + name;
}

TEST(DiskReason, FailuresSayTheSystemsReason) {
  TempDir work;
  write_file(work / "file", "bytes");
  // The folder "missing" is never made, so a save, a stage or a temporary aimed at this path has
  // nowhere to put its file.
  const std::string missing = native(work, "missing" + std::string(kFolderSeparator) + "x.bas");
  // The reason pointer is a parameter so that one entry can run both with a place for the text and
  // with null.
  struct Case {
    const char* what;
    std::function<bool(TextStr* reason)> call;
  };
  const Case cases[] = {
      {"load of a missing file",
       [&](TextStr* reason) {
         FileBytes bytes;
         return load_file(native(work, "none.bas"), bytes, reason);
       }},
      {"load of a folder",
       [&](TextStr* reason) {
         TextStr text;
         return load_file(work.path(), text, reason);
       }},
      {"load of an empty name",
       [&](TextStr* reason) {
         TextStr text;
         return load_file("", text, reason);
       }},
      {"save into a missing folder",
       [&](TextStr* reason) { return save_file("x", missing, reason); }},
      {"stage into a missing folder",
       [&](TextStr* reason) {
         TextStr temporary;
         return stage_save("x", missing, temporary, reason);
       }},
      {"temporary in a missing folder",
       [&](TextStr* reason) {
         TextStr temporary;
         return create_temporary_beside(missing, temporary, reason);
       }},
      {"folder over a file",
       [&](TextStr* reason) { return make_folder(native(work, "file"), reason); }},
      {"flush of a missing file",
       [&](TextStr* reason) { return flush_staged({native(work, "none")}, reason); }},
      {"commit of a missing file",
       [&](TextStr* reason) {
         return commit_staged(native(work, "none"), native(work, "o"), reason);
       }},
      {"publish of a missing file",
       [&](TextStr* reason) {
         return publish_file(native(work, "none"), native(work, "o"), reason);
       }},
  };
  // Each case runs twice, so a failing call must leave the folder as it was. The "unset" marker
  // tells a reason that was never written from one written empty.
  for (const Case& c : cases) {
    TextStr reason = "unset";
    EXPECT_FALSE(c.call(&reason)) << c.what;
    EXPECT_NE(reason, "unset") << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_EQ(reason.find_first_of("\r\n"), TextStr::npos) << c.what << ": " << reason;
    EXPECT_FALSE(c.call(nullptr)) << c.what << ", without a reason";
  }
  // Only "file", written at the start, may remain: a stray temporary or an "o" from the failed
  // commit or publish would raise the count.
  EXPECT_EQ(snapshot(work.path()).size(), 1u) << "a failure left a file behind";
}

#ifndef _WIN32
// The expected texts are those for ENOENT and EISDIR in the C locale. Opening a folder read-only
// succeeds on POSIX, so EISDIR has to come from a check of the file type after the open.
TEST(DiskReason, PosixTextsAreStrerrors) {
  TempDir work;
  TextStr reason;
  FileBytes bytes;
  EXPECT_FALSE(load_file(work / "none", bytes, &reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(load_file(work.path(), bytes, &reason));
  EXPECT_EQ(reason, "Is a directory");
}
#endif

// A reason is written on failure only, so callers may pass the same string through several calls
// and keep the first text.
TEST(DiskReason, SuccessLeavesTheReasonAlone) {
  TempDir work;
  TextStr reason = "earlier";
  const std::string out = native(work, "out.bas");
  EXPECT_TRUE(save_file("one", out, &reason));
  TextStr text;
  EXPECT_TRUE(load_file(out, text, &reason));
  EXPECT_EQ(text, "one");
  EXPECT_TRUE(make_folder(native(work, "sub"), &reason));
  EXPECT_EQ(reason, "earlier");
}

// Many staged files at once, each with its own temporary file: all reach their names, and
// none is left behind; one removed instead is gone too.
TEST(StagedSaves, ManyAtOnceAreCommittedOrRemoved) {
  TempDir work;
  constexpr int kFiles = 600;  // more than one block of the cleanup's entries
  std::vector<TextStr> temporaries;
  for (int i = 0; i < kFiles; ++i) {
    TextStr temporary;
    ASSERT_TRUE(stage_save("file " + std::to_string(i),
                           native(work, "f" + std::to_string(i) + ".bas"), temporary))
        << i;
    temporaries.push_back(temporary);
  }
  EXPECT_EQ(std::set<TextStr>(temporaries.begin(), temporaries.end()).size(),
            static_cast<std::size_t>(kFiles))
      << "two saves shared a temporary name";
  ASSERT_TRUE(flush_staged(temporaries));
  for (int i = 0; i < kFiles; ++i) {
    const TextStr target = native(work, "f" + std::to_string(i) + ".bas");
    if (i % 3 == 0) {
      remove_file(temporaries[static_cast<std::size_t>(i)]);
    } else {
      ASSERT_TRUE(commit_staged(temporaries[static_cast<std::size_t>(i)], target)) << i;
    }
  }
  const auto files = snapshot(work.path());
  EXPECT_EQ(files.size(), static_cast<std::size_t>(kFiles - (kFiles + 2) / 3));
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bas";
    if (i % 3 == 0) {
      EXPECT_EQ(files.count(name), 0u) << name;
    } else {
      EXPECT_EQ(read_file(work / name), "file " + std::to_string(i));
    }
  }
}

#ifndef _WIN32
// A save over a large file lets go of its cached pages on the way: the file it replaced keeps
// every byte under another name, and the output holds the new ones.
TEST(LargeSaves, TheReplacedFileKeepsItsBytesUnderAnotherName) {
  const TextStr old_bytes = TextStr(5 << 20, 'o') + "end of the old file";
  struct Case {
    const char* what;
    std::function<bool(const TextStr& bytes, const TextStr& path)> save;
  };
  const Case cases[] = {
      {"saved", [](const TextStr& bytes, const TextStr& path) { return save_file(bytes, path); }},
      {"staged, then published",
       [](const TextStr& bytes, const TextStr& path) {
         TextStr temporary;
         return stage_save_with(
                    path, [&](TextSink& sink) { sink.append_stable(bytes); }, temporary) &&
                publish_file(temporary, path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const std::string out = native(work, "out.bas");
    const std::string kept = native(work, "kept.bas");
    write_file(out, old_bytes);
    ASSERT_EQ(link(out.c_str(), kept.c_str()), 0);
    const TextStr new_bytes = TextStr(6 << 20, 'n');
    ASSERT_TRUE(c.save(new_bytes, out));
    EXPECT_TRUE(read_file(out) == new_bytes);
    EXPECT_TRUE(read_file(kept) == old_bytes);
    EXPECT_EQ(snapshot(work.path()).size(), 2u);  // no temporary left
  }
}
#endif

TEST(SameFolder, TellsOneFolderHoweverItIsWritten) {
  TempDir work;
  test_support::make_dirs(work / "a");
  // "b" must exist for the path through "b" and ".." to resolve on POSIX.
  test_support::make_dirs(work / "b");
  write_file(work / "f", "bytes");
  const std::string s = kFolderSeparator;
  struct Case {
    const char* first;
    std::string second;
    bool same;
  };
  // Equal text is not enough: "missing" and "f" are each compared with themselves and still give
  // false, since both sides must be existing folders.
  const Case cases[] = {
      {"a", "a", true},
      {"a", "a" + s, true},
      {"a", "b" + s + ".." + s + "a", true},
      {"a", "." + s + "a" + s, true},
      {"a", "b", false},
      {"a", "missing", false},
      {"missing", "missing", false},
      {"f", "f", false},  // a file is no folder
#ifdef _WIN32
      {"a", "A", true},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_folder(native(work, c.first), native(work, c.second)), c.same)
        << c.first << " " << c.second;
  }
#ifndef _WIN32
  // stat follows the link, so both paths report the same device and inode.
  ASSERT_EQ(symlink((work / "a").c_str(), (work / "link").c_str()), 0);
  EXPECT_TRUE(same_folder(work / "link", work / "a"));
#endif
}

TEST(RegularFileSize, GivesTheBytesOfAFileAndNothingElse) {
  TempDir work;
  write_file(work / "five", "bytes");
  write_file(work / "empty", "");
  test_support::make_dirs(work / "folder");
  struct Case {
    std::string name;
    std::size_t size;
  };
  const Case cases[] = {
      {"five", 5}, {"empty", 0}, {"folder", 0}, {"missing", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(regular_file_size(c.name.empty() ? std::string() : native(work, c.name)), c.size)
        << c.name;
  }
}

// A file is read into the storage it is given where that has room for it and a byte more (the
// end is seen without growing), else into storage of its own; its bytes are the file's either
// way, and a read that fails leaves no bytes.
TEST(LoadFile, ReadsIntoTheStorageGivenWhereItHasRoom) {
  TempDir work;
  const std::string bytes = "10 PRINT \"HI\"\r\n20 GOTO 10\r\n";
  write_file(work / "prog.bas", bytes);
  struct Case {
    std::size_t capacity;  // of the storage given; 0: none
    bool taken;            // the read fills it
  };
  const Case cases[] = {
      {FileBytes::storage_for(bytes.size()), true},
      {bytes.size() + 100, true},
      {FileBytes::storage_for(bytes.size()) - 1, false},
      {bytes.size(), false},
      {0, false},
  };
  for (const Case& c : cases) {
    FileBytes contents = c.capacity != 0 ? FileBytes::room(c.capacity) : FileBytes();
    const char* storage = contents.view().data();
    ASSERT_TRUE(load_file(native(work, "prog.bas"), contents)) << c.capacity;
    EXPECT_EQ(contents.view(), bytes) << c.capacity;
    EXPECT_EQ(contents.view().data() == storage, c.taken) << c.capacity;
    EXPECT_GE(contents.capacity(), bytes.size()) << c.capacity;
    // Padded after the file's bytes, so that a reader may take a word at a time.
    ASSERT_TRUE(contents.padded()) << c.capacity;
    EXPECT_EQ(std::string(contents.view().data() + bytes.size(), kTextPadding),
              std::string(kTextPadding, '\0'))
        << c.capacity;
  }
  FileBytes contents = FileBytes::room(64);
  EXPECT_FALSE(load_file(native(work, "missing.bas"), contents));
  EXPECT_EQ(contents.size(), 0u);
}

// The size the system gives is a hint: a file that is larger when read (it grows meanwhile)
// is read whole, one that is smaller is read as it is; either way its bytes are padded.
TEST(LoadFile, ReadsToTheEndWhateverSizeWasGiven) {
  struct Case {
    std::size_t hint;
    std::size_t size;
  };
  for (const Case c : {Case{0, 0}, Case{5, 5}, Case{3, 200000}, Case{1000, 10}}) {
    SCOPED_TRACE(std::to_string(c.hint) + " / " + std::to_string(c.size));
    std::string file;
    for (std::size_t k = 0; k < c.size; ++k) {
      file += static_cast<char>('a' + k % 26);
    }
    std::size_t at = 0;
    const auto read_some = [&](char* where, std::size_t room) -> long long {
      const std::size_t got = std::min<std::size_t>({room, 4096, file.size() - at});
      std::memcpy(where, file.data() + at, got);
      at += got;
      return static_cast<long long>(got);
    };
    FileBytes contents;
    ASSERT_TRUE(read_to_end(c.hint, read_some, contents));
    EXPECT_EQ(contents.view(), file);
    ASSERT_TRUE(contents.padded());
    ASSERT_GE(contents.capacity(), c.size + kTextPadding);
    EXPECT_EQ(std::string(contents.view().data() + c.size, kTextPadding),
              std::string(kTextPadding, '\0'));
  }
}

// A file held while a save replaces it is replaced all the same (on Windows nothing is held,
// where holding it would make the replacing fail), whether it is let go aside or at the end.
TEST(ReplacedFile, ASaveOverAHeldFileReplacesIt) {
  for (const bool aside : {true, false}) {
    SCOPED_TRACE(aside ? "let go aside" : "let go at the end");
    TempDir work;
    const std::string out = native(work, "out.bas");
    const TextStr old_bytes = TextStr(5 << 20, 'o');  // large enough to be held
    write_file(out, old_bytes);
    {
      ReplacedFile held(out);
      TextStr temporary;
      ASSERT_TRUE(stage_save("new bytes\r\n", out, temporary));
      ASSERT_TRUE(publish_file(temporary, out));
      if (aside) {
        held.let_go_aside();
      }
      EXPECT_EQ(read_file(out), "new bytes\r\n");
    }
    EXPECT_EQ(snapshot(work.path()),
              (std::map<std::string, std::string>{{"out.bas", "new bytes\r\n"}}));
  }
}

#ifndef _WIN32
// The descriptors of this process open on a file that is no longer in its folder.
int open_on_removed(const std::string& path) {
  int count = 0;
  for (const auto& [name, target] : snapshot("/proc/self/fd")) {
    (void)target;
    char link[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), link, sizeof link - 1);
    if (length > 0 && std::string(link, static_cast<std::size_t>(length)) == path + " (deleted)") {
      ++count;
    }
  }
  return count;
}

// The replaced file stays open, so that the system frees it only once it is let go; what is no
// large regular file that can be read is not held (a FIFO would keep an open waiting for a
// writer).
TEST(ReplacedFile, HoldsTheReplacedFileUntilItIsLetGo) {
  TempDir work;
  const std::string out = work / "out.bas";
  for (const bool aside : {true, false}) {
    SCOPED_TRACE(aside ? "let go aside" : "let go at the end");
    write_file(out, TextStr(5 << 20, 'o'));
    {
      ReplacedFile held(out);
      ASSERT_TRUE(save_file("new", out));
      EXPECT_EQ(open_on_removed(out), 1);
      if (aside) {
        held.let_go_aside();
      }
    }
    EXPECT_EQ(open_on_removed(out), 0);
  }

  const std::string fifo = work / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string unreadable = work / "unreadable";
  write_file(unreadable, TextStr(5 << 20, 'u'));
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  const std::string small = work / "small.bas";
  write_file(small, TextStr((4 << 20) - 1, 's'));  // freed as fast as it is closed
  const bool root = geteuid() == 0;                // reads any file
  for (const std::string& path : {fifo, work.path(), work / "missing", unreadable, small}) {
    const std::size_t before = snapshot("/proc/self/fd").size();
    const ReplacedFile held(path);
    EXPECT_EQ(snapshot("/proc/self/fd").size(), before + (root && path == unreadable ? 1 : 0))
        << path;
  }
}
#endif

}  // namespace
