// The platform services written once; the platform files hold only what differs.

#include "toolkit/environment.h"

#include <new>
#include <stdexcept>

#include "toolkit/environment_platform.h"

namespace {

// Keeps the caller's pointer, not a copy, so the name must outlive every later use.
const char* g_own_name = "";

// Must not return: operator new would retry the same allocation and call it again.
void out_of_memory_handler() {
  fail_out_of_memory();
}

}  // namespace

const char* own_program_name() {
  return g_own_name;
}

bool load_file(const TextStr& path, FileBytes& contents) {
  return usable_path(path) && read_regular_file(path, contents);
}

bool load_file(const TextStr& path, TextStr& contents) {
  // Loaded aside first, so a failed read leaves contents as it was.
  FileBytes bytes;
  if (!load_file(path, bytes)) {
    return false;
  }
  contents.assign(bytes.view());
  return true;
}

bool save_file(std::string_view contents, const TextStr& path) {
  // The sink may use these bytes in place, so they must stay unchanged until save_file_with
  // returns.
  return save_file_with(path, [contents](TextSink& sink) { sink.append_stable(contents); });
}

bool save_file_with(const TextStr& path, const Producer& produce) {
  return usable_path(path) && replace_file(path, produce);
}

bool create_temporary_beside(const TextStr& path, TextStr& temporary) {
  return usable_path(path) && make_temporary(path, temporary);
}

bool overwrite_unsynced(const TextStr& path, const Producer& produce) {
  return usable_path(path) && write_unsynced(path, produce);
}

bool publish_file(const TextStr& temporary, const TextStr& path) {
  if (!usable_path(path) || !usable_path(temporary)) {
    // The temporary file goes even when only path is refused; remove_file itself skips an unusable
    // name.
    remove_file(temporary);
    return false;
  }
  return publish_temporary(temporary, path);
}

void remove_file(const TextStr& path) {
  if (usable_path(path)) {
    delete_file(path);
  }
}

void console_newline() {
  console_write("\r\n");
}

void console_line(std::string_view text) {
  console_write(text);
  console_newline();
}

void error_line(std::string_view text) {
  error_write(text);
  error_write("\r\n");
}

int run_program(const char* own_name, int argc, char** argv, MainProcedure main_procedure) {
  g_own_name = own_name;
  if (!prepare_process()) {
    return 1;
  }
  std::set_new_handler(out_of_memory_handler);
  try {
    return main_procedure(process_arguments(argc, argv));
  } catch (const std::bad_alloc&) {
    fail_out_of_memory();
  } catch (const std::length_error&) {
    // A standard container asked to grow past its maximum size throws this before it allocates, so
    // the new handler never runs for it.
    fail_out_of_memory();
  }
}
