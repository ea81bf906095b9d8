// The programs' allocation functions on Linux with the GNU C library. They take the C
// library's heap as the default ones do, and spare a large run most of its page faults (each
// costs microseconds; 100,000 entries a database touch tens of thousands of pages):
// - blocks of up to 32 MiB come from the heap, and freed memory stays there to be reused,
//   instead of being mapped afresh for each large table;
// - the heap, past its first 2 MiB (where a small run stays), is advised to take transparent
//   huge pages as it grows, which the system grants when its setting is "madvise" or
//   "always": one fault then maps 2 MiB; so is any block of 4 MiB or more elsewhere (in
//   another thread's heap).
// Linked into the programs only, and left out of the sanitizers' builds, which keep their own.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kOrdinaryBytes = std::uintptr_t{2} << 20;

// The heap that may be advised starts at advised_from (set once, before any advice) and has
// been advised up to advised_end. It is the heap of the main thread, which grows upwards by
// brk; the other threads' heaps keep small pages.
std::uintptr_t advised_from = 0;
std::atomic<std::uintptr_t> advised_end{0};

bool configure_heap() {
  // A setting that fails leaves the C library's default, which is only slower.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(sbrk(0));
  advised_from = (start + kOrdinaryBytes + kHugePage - 1) & ~(kHugePage - 1);
  advised_end.store(advised_from);
  return true;
}

// Advises the whole huge pages by which the heap has grown since the last advice. After the
// heap has shrunk (its top given back), the part that grows again is advised again.
void advise_heap_growth() {
  const std::uintptr_t end =
      std::max(reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1), advised_from);
  std::uintptr_t advised = advised_end.load(std::memory_order_relaxed);
  if (end == advised ||
      !advised_end.compare_exchange_strong(advised, end, std::memory_order_relaxed)) {
    return;
  }
  if (end > advised) {
    // Only advice: where it is refused, the pages stay small.
    (void)madvise(reinterpret_cast<void*>(advised), end - advised, MADV_HUGEPAGE);
  }
}

// Advises the whole huge pages within a large block that lies outside the advised heap: one
// of another thread's heap, or one mapped for it alone.
void advise_block(void* p, std::size_t size) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
  if (start >= advised_from && start < advised_end.load(std::memory_order_relaxed)) {
    return;
  }
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (first < last) {
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

// Null only when the memory is not there and no new-handler is installed.
void* allocate(std::size_t size) {
  static const bool configured = configure_heap();
  (void)configured;
  for (;;) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
      advise_heap_growth();
      if (size >= 2 * kHugePage) {
        advise_block(p, size);
      }
      return p;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      return nullptr;
    }
    handler();
  }
}

void* allocate_or_throw(std::size_t size) {
  if (void* p = allocate(size)) {
    return p;
  }
  throw std::bad_alloc();
}

void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (...) {  // a new-handler may throw
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
