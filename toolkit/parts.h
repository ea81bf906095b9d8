#ifndef KELPIN_TOOLKIT_PARTS_H_
#define KELPIN_TOOLKIT_PARTS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// Calls part(context, k) for each k of 0 .. parts - 1: k = 0 in this thread, each other in a
// thread of the program's own that no other part holds meanwhile, so that the parts run at the
// same time (one may wait for another). The threads are kept for later calls: a thread made
// costs some 40 microseconds and a heap of its own, a kept one is woken in less and its heap is
// warm. Returns once all have ended and passes on the first exception that one threw, in part
// order; throws std::bad_alloc, before any part runs, where a thread cannot be made.
void run_parts_of(std::size_t parts, void (*part)(const void* context, std::size_t k),
                  const void* context);

// Calls work(part) for each part 0 .. parts - 1, as run_parts_of does.
template <class Work>
void run_parts(std::size_t parts, const Work& work) {
  run_parts_of(
      parts, [](const void* context, std::size_t k) { (*static_cast<const Work*>(context))(k); },
      &work);
}

// Makes threads for run_parts ahead, until the program has count of them, in a thread of their
// own while the caller goes on: a large job can ask for them before the work that needs them.
// Where they cannot all be made, run_parts makes the rest when it needs them.
void ready_part_threads(std::size_t count);

// Where the parts of one run_parts wait for one another, as each runs in a thread of its own.
class Meeting {
 public:
  explicit Meeting(std::size_t parts) : waiting_(parts) {}
  // Arrives, well or not (an exception that the part passes on), and waits until every part
  // has arrived: true when all arrived well. A part that arrives must not arrive again.
  bool all_arrived(bool well);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::atomic<std::size_t> waiting_;
  std::atomic<bool> all_well_{true};
};

#endif  // KELPIN_TOOLKIT_PARTS_H_
