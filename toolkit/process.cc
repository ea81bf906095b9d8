// Start-up, the child program and the end on memory exhaustion, written once; process_posix.cc
// and process_win32.cc hold only what differs.

#include "toolkit/process.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <thread>

#include "toolkit/environment.h"
#include "toolkit/path.h"
#include "toolkit/temporaries.h"

namespace {

const char* g_own_name = "";

void out_of_memory_handler() {
  fail_out_of_memory();
}

}  // namespace

const char* own_program_name() {
  return g_own_name;
}

void fail_out_of_memory() {
  // Held for good: no handler in this thread may wait for the sweep below.
  const EndingSignalHold hold;
  sweep_temporaries();
  end_out_of_memory();
}

unsigned processor_count() {
  static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

ChildRun::ChildRun(const TextStr& program_name, const std::vector<TextStr>& arguments)
    : child_(nullptr) {
  const TextStr program =
      find_program(program_name, own_folder(), search_path(), kNativePathStyle, is_program_file);
  if (!program.empty()) {
    child_ = start_child(program, program_name, arguments);
  }
}

ChildRun::~ChildRun() {
  wait();
}

bool ChildRun::ended_within(std::chrono::microseconds time) {
  return child_ == nullptr || child_ended_within(child_, time);
}

ChildStatus ChildRun::wait() {
  if (child_ != nullptr) {
    status_ = end_child(child_);
    child_ = nullptr;
  }
  return status_;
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
