#include "toolkit/parts.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Looks at done() for a while, until it is true or the while is over: what it waits for is
// mostly a fraction of a millisecond away, and a thread that sleeps takes some 50 to 100
// microseconds to wake (on a virtual machine). True once done() is.
template <class Done>
bool soon(Done&& done) {
  constexpr auto kWhile = std::chrono::microseconds(500);
  const auto until = std::chrono::steady_clock::now() + kWhile;
  for (unsigned k = 1;; ++k) {
    if (done()) {
      return true;
    }
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
    if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) {
      return false;
    }
  }
}

// One run_parts_of: its parts still running (changed under the lock), and what they threw.
struct Call {
  std::mutex mutex;
  std::condition_variable ended;
  std::atomic<std::size_t> running{0};
  std::vector<std::exception_ptr> thrown;  // by part
};

struct Task {
  void (*part)(const void*, std::size_t);
  const void* context;
  std::size_t k;
  Call* call;
};

void run_task(const Task& task) {
  std::exception_ptr thrown;
  try {
    task.part(task.context, task.k);
  } catch (...) {
    thrown = std::current_exception();
  }
  Call& call = *task.call;
  std::lock_guard<std::mutex> lock(call.mutex);
  call.thrown[task.k] = thrown;
  if (call.running.fetch_sub(1) == 1) {
    call.ended.notify_one();  // under the lock: the call may end as soon as it is released
  }
}

// The threads that run the parts, each taking one task at a time from a queue.
class PartThreads {
 public:
  // Promises count tasks a thread each: threads that are free, then new ones. False, with
  // nothing promised, where a thread cannot be made.
  bool promise(std::size_t count) {
    std::size_t taken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken = std::min(free_, count);
      free_ -= taken;
      made_ += count - taken;
    }
    for (std::size_t k = taken; k < count; ++k) {
      if (!make([this] { serve(); })) {
        std::lock_guard<std::mutex> lock(mutex_);
        made_ -= count - k;
        free_ += k;  // the threads taken and those made go back
        return false;
      }
    }
    return true;
  }
  // Hands a task to one of the threads promised.
  void hand(const Task& task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(task);
    }
    has_task_.notify_one();
  }
  void ready(std::size_t count) {
    std::size_t more;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      more = count > made_ ? count - made_ : 0;
      made_ += more;
    }
    if (more == 0) {
      return;
    }
    // The first makes the others, then serves as they do; each counts itself free once made.
    if (!make([this, more] {
          std::size_t k = 1;
          while (k < more && make([this] { free_then_serve(); })) {
            ++k;
          }
          {
            std::lock_guard<std::mutex> lock(mutex_);
            made_ -= more - k;
          }
          free_then_serve();
        })) {
      std::lock_guard<std::mutex> lock(mutex_);
      made_ -= more;
    }
  }

 private:
  template <class Body>
  static bool make(Body&& body) {
    try {
      std::thread(std::forward<Body>(body)).detach();
      return true;
    } catch (const std::exception&) {  // std::system_error, or its storage's bad_alloc
      return false;
    }
  }
  // Runs the tasks handed to this thread, one after another; free between them.
  [[noreturn]] void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      has_task_.wait(lock, [this] { return !tasks_.empty(); });
      const Task task = tasks_.front();
      tasks_.pop_front();
      lock.unlock();
      run_task(task);
      lock.lock();
      ++free_;
    }
  }
  [[noreturn]] void free_then_serve() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++free_;
    }
    serve();
  }

  std::mutex mutex_;
  std::condition_variable has_task_;
  std::deque<Task> tasks_;  // never more than the threads promised them
  std::size_t free_ = 0;    // threads waiting for a task that no task is promised
  std::size_t made_ = 0;    // threads made or being made
};

// Never destroyed: its threads wait for tasks until the program ends.
PartThreads& part_threads() {
  static PartThreads* const threads = new PartThreads;
  return *threads;
}

}  // namespace

void run_parts_of(std::size_t parts, void (*part)(const void* context, std::size_t k),
                  const void* context) {
  if (parts == 0) {
    return;
  }
  Call call;
  call.thrown.resize(parts);
  call.running = parts - 1;
  if (parts > 1) {
    if (!part_threads().promise(parts - 1)) {
      throw std::bad_alloc();
    }
    for (std::size_t k = 1; k < parts; ++k) {
      part_threads().hand({part, context, k, &call});
    }
  }
  try {
    part(context, 0);
  } catch (...) {
    call.thrown[0] = std::current_exception();
  }
  {
    // Taken even where the parts have ended: the last may still hold it.
    const bool ended = soon([&] { return call.running.load() == 0; });
    std::unique_lock<std::mutex> lock(call.mutex);
    if (!ended) {
      call.ended.wait(lock, [&] { return call.running.load() == 0; });
    }
  }
  for (const std::exception_ptr& thrown : call.thrown) {
    if (thrown) {
      std::rethrow_exception(thrown);
    }
  }
}

bool Meeting::all_arrived(bool well) {
  if (!well) {
    all_well_.store(false);
  }
  if (waiting_.fetch_sub(1) == 1) {
    // Under the lock: a part that found others missing looks again under it before it sleeps.
    const std::lock_guard<std::mutex> lock(mutex_);
    arrived_.notify_all();
    return all_well_.load();
  }
  if (!soon([this] { return waiting_.load() == 0; })) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [this] { return waiting_.load() == 0; });
  }
  return all_well_.load();
}

void ready_part_threads(std::size_t count) {
  part_threads().ready(count);
}
