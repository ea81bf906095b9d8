#ifndef KELPIN_TOOLKIT_PARTS_H_
#define KELPIN_TOOLKIT_PARTS_H_

#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <vector>

// Calls work(part) for each part 0 .. parts - 1, the first in this thread and each other in a
// thread of its own; once all have ended, passes on the first exception that one threw (a
// bad_alloc, say).
template <class Work>
void run_parts(std::size_t parts, const Work& work) {
  std::vector<std::future<void>> others;
  others.reserve(parts);
  for (std::size_t part = 1; part < parts; ++part) {
    others.push_back(std::async(std::launch::async, [&work, part] { work(part); }));
  }
  work(0);
  for (std::future<void>& other : others) {
    other.get();
  }
}

// Where the parts of one run_parts wait for one another, as each runs in a thread of its own.
class Meeting {
 public:
  explicit Meeting(std::size_t parts) : waiting_(parts) {}
  // Arrives, well or not (an exception that the part passes on), and waits until every part
  // has arrived: true when all arrived well. A part that arrives must not arrive again.
  bool all_arrived(bool well) {
    std::unique_lock<std::mutex> lock(mutex_);
    all_well_ = all_well_ && well;
    if (--waiting_ == 0) {
      arrived_.notify_all();
    } else {
      arrived_.wait(lock, [this] { return waiting_ == 0; });
    }
    return all_well_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t waiting_;
  bool all_well_ = true;
};

#endif  // KELPIN_TOOLKIT_PARTS_H_
