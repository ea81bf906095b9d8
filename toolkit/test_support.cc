/*
 * Gives the tests their scratch folders, whole-file reads and writes, and snapshots that turn a
 * folder tree into a map of strings. Failures to create, read or write are thrown as exceptions so
 * that a test stops at the failing step, while remove_tree, which runs from a destructor, drops
 * the error codes it gets. File contents pass through unchanged because both file helpers open in
 * binary mode, and put_file and copy_program build on them.
 */
#include "toolkit/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {

namespace {

[[noreturn]] void fail(const std::string& what, const std::error_code& error) {
  throw std::runtime_error(what + ": " + error.message());
}

// Removes a tree, first giving back the permissions a test took away.
void remove_tree(const fs::path& path) {
  std::error_code error;
  // Does not follow links: a link to a folder is removed as a link, and the folder it points to
  // keeps its contents.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) {
    return;
  }
  if (fs::is_directory(status)) {
    // Must come before the listing, since a folder without its owner bits can be neither read nor
    // emptied.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
      remove_tree(entry.path());
    }
  }
  fs::remove(path, error);
}

void snapshot_into(const fs::path& root, const fs::path& folder,
                   std::map<std::string, std::string>& entries) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    // Relative to root, not to folder, and with forward slashes on each platform: with root /t,
    // the file /t/a/b.txt gets the key a/b.txt.
    const std::string key = entry.path().lexically_relative(root).generic_string();
    const fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_directory(status)) {
      entries[key] = "<dir>";
      snapshot_into(root, entry.path(), entries);
    } else if (fs::is_regular_file(status)) {
      entries[key] = read_file(entry.path().string());
    } else {
      entries[key] = "<other>";
    }
  }
  if (error) {
    fail("list " + folder.string(), error);
  }
}

}  // namespace

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path root = fs::temp_directory_path();
  // create_directory returns false without an error when the folder exists, so a name clash just
  // draws another number. Other errors throw; retrying them could loop for ever.
  for (;;) {
    const fs::path candidate = root / ("kelpin-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      break;
    }
    if (error && error != std::errc::file_exists) {
      fail("create " + candidate.string(), error);
    }
  }
  // Reachable by an unprivileged user, for the tests that drop to one.
  fs::permissions(path_, fs::perms::all);
}

TempDir::~TempDir() {
  remove_tree(path_);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the state is tested afterwards to catch a write that fails only
  // then, as on a full disk.
  file.close();
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  std::ostringstream bytes;
  // An empty file sets failbit on bytes here, but str() still returns the empty string.
  bytes << file.rdbuf();
  return bytes.str();
}

void make_dirs(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) {
    fail("create " + path, error);
  }
}

void put_file(const std::string& folder, const std::string& name, const std::string& bytes) {
  const fs::path path = fs::path(folder) / name;
  make_dirs(path.parent_path().string());
  write_file(path.string(), bytes);
}

std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  snapshot_into(folder, folder, entries);
  return entries;
}

std::string copy_program(const std::string& program, const std::string& folder) {
  const std::string copy = (fs::path(folder) / fs::path(program).filename()).string();
  write_file(copy, read_file(program));
  // write_file creates a file without execute bits. Those for group and others let a child that
  // has dropped to another user run the copy.
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

std::string native_path(const std::string& path) {
#ifdef _WIN32
  // The build passes the host's paths; under Wine the host's root is the drive Z:.
  if (!path.empty() && path[0] == '/') {
    // For example, /home/a becomes Z:\home\a.
    std::string windows = "Z:" + path;
    for (char& c : windows) {
      c = c == '/' ? '\\' : c;
    }
    return windows;
  }
#endif
  return path;
}

}  // namespace test_support
