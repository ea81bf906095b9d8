// The programs' allocation functions on Linux with the GNU C library. They take the C
// library's heap as the default ones do, and spare a large run most of its page faults (each
// costs microseconds; 100,000 entries a database touch tens of thousands of pages):
// - blocks of up to 32 MiB come from the heap, and freed memory stays there to be reused,
//   instead of being mapped afresh for each large table;
// - the heap, from the first 2 MiB boundary past what the C library used before the first
//   allocation, is advised to take transparent huge pages as it grows, which the system
//   grants when its setting is "madvise" or "always": one fault then maps 2 MiB (measured
//   here: about 40 us, where the 512 faults of small pages take 0.6 ms); so is any block of
//   4 MiB or more elsewhere (in another thread's heap).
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

// The heap that may be advised starts at advised_from (set once, before any advice) and has
// been advised up to advised_end. It is the heap of the main thread, which grows upwards by
// brk; the other threads' heaps keep small pages.
std::uintptr_t advised_from = 0;
std::atomic<std::uintptr_t> advised_end{0};

// Fills the heap up to advised_from; never freed. Read through volatile, so that the
// allocation is not taken for one without effect.
void* volatile heap_filler = nullptr;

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

bool configure_heap() {
  // A setting that fails leaves the C library's default, which is only slower. The heap grows
  // 64 MiB at a time: at each growth, the C library writes past the new block before the
  // growth can be advised, and the 2 MiB it writes in keep small pages.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  // The heap's next blocks follow this one, too large for any block freed before the first
  // allocation. The huge page that holds its end already has small pages; a block that fills
  // the rest of it (but for room for the C library's own words) makes the next ones start in
  // the advised heap, advised before they are made. The probe, freed, serves smaller blocks.
  constexpr std::size_t kProbe = 64 << 10;
  constexpr std::uintptr_t kRoom = 128;
  void* const probe = std::malloc(kProbe);
  const std::uintptr_t at = probe != nullptr ? reinterpret_cast<std::uintptr_t>(probe) + kProbe
                                             : reinterpret_cast<std::uintptr_t>(sbrk(0));
  advised_from = (at + kHugePage - 1) & ~(kHugePage - 1);
  advised_end.store(advised_from);
  if (probe != nullptr && advised_from - at > 2 * kRoom) {
    heap_filler = std::malloc(advised_from - at - kRoom);
  }
  std::free(probe);
  advise_heap_growth();
  return true;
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
