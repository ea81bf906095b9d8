// The platform services written once; the platform files hold only what differs.

#include "environment.h"

#include <new>
#include <stdexcept>

#include "environment_platform.h"

namespace {

const char* g_own_name = "";

void out_of_memory_handler() {
  fail_out_of_memory();
}

}  // namespace

const char* own_program_name() {
  return g_own_name;
}

bool load_file(const TextStr& path, TextStr& contents) {
  return usable_path(path) && read_regular_file(path, contents);
}

bool save_file(std::string_view contents, const TextStr& path) {
  return usable_path(path) && replace_file(contents, path);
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
    fail_out_of_memory();
  }
}
