#ifndef KELPIN_TOOLKIT_PARTS_H_
#define KELPIN_TOOLKIT_PARTS_H_

#include <cstddef>
#include <future>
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

#endif  // KELPIN_TOOLKIT_PARTS_H_
