#include "toolkit/temporaries.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

enum EntryState : int {
  kFree,      // no file; in the free list
  kBusy,      // its owner creates, renames or removes the file
  kLive,      // the file exists, and a sweep removes it
  kSweeping,  // a sweep is removing it
  kSwept,     // a sweep has removed it; the owner has yet to leave it
};

}  // namespace

struct TemporaryEntry {
  std::atomic<int> state{kFree};
  std::atomic<const char*> name{nullptr};  // storage, for the sweeps
  // The rest only under g_lock.
  std::unique_ptr<char[]> storage;
  std::size_t capacity = 0;
  std::size_t length = 0;
  TemporaryEntry* next_free = nullptr;
};

namespace {

// Entries come in blocks that are never freed, so a sweep can walk them at any time.
constexpr std::size_t kBlockSize = 256;
struct Block {
  TemporaryEntry entries[kBlockSize];
  std::atomic<Block*> next{nullptr};
};

static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<Block*>::is_always_lock_free,
              "a sweep in a signal handler needs lock-free atomics");

std::atomic<Block*> g_first{nullptr};
std::mutex g_lock;  // over everything below, never taken by a sweep
Block* g_last = nullptr;
TemporaryEntry* g_free = nullptr;
bool g_installed = false;

// The entries by name, for the saves that are given only a name (commit_staged, remove_file).
std::unordered_map<std::string_view, TemporaryEntry*>& entries_by_name() {
  static auto* const names = new std::unordered_map<std::string_view, TemporaryEntry*>();
  return *names;  // never destroyed: a save may run while the process exits
}

// Under g_lock: puts a busy or swept entry back in the free list.
void free_entry(TemporaryEntry* entry) {
  entries_by_name().erase(std::string_view(entry->storage.get(), entry->length));
  entry->state.store(kFree, std::memory_order_release);
  entry->next_free = g_free;
  g_free = entry;
}

}  // namespace

TemporaryEntry* enter_temporary(const TextStr& name) {
  const std::lock_guard<std::mutex> hold(g_lock);
  if (!g_installed) {
    g_installed = true;
    install_sweep_handlers();
  }
  if (g_free == nullptr) {
    Block* const block = new Block;
    for (TemporaryEntry& entry : block->entries) {
      entry.next_free = g_free;
      g_free = &entry;
    }
    (g_last == nullptr ? g_first : g_last->next).store(block, std::memory_order_release);
    g_last = block;
  }
  TemporaryEntry* const entry = g_free;
  // Everything that may allocate comes before the entry is busy: memory exhaustion sweeps too,
  // and must not wait for an entry of its own thread.
  if (entry->capacity <= name.size()) {
    entry->storage.reset(new char[name.size() + 1]);
    entry->capacity = name.size() + 1;
  }
  std::memcpy(entry->storage.get(), name.c_str(), name.size() + 1);
  entry->length = name.size();
  entries_by_name()[std::string_view(entry->storage.get(), entry->length)] = entry;
  g_free = entry->next_free;
  entry->name.store(entry->storage.get(), std::memory_order_relaxed);
  entry->state.store(kBusy, std::memory_order_release);
  return entry;
}

void settle_temporary(TemporaryEntry* entry, bool made) {
  if (made) {
    entry->state.store(kLive, std::memory_order_release);
    return;
  }
  const std::lock_guard<std::mutex> hold(g_lock);
  free_entry(entry);
}

TemporaryEntry* find_temporary(const TextStr& name) {
  const std::lock_guard<std::mutex> hold(g_lock);
  const auto found = entries_by_name().find(name);
  return found == entries_by_name().end() ? nullptr : found->second;
}

bool take_temporary(TemporaryEntry* entry) {
  int live = kLive;
  if (entry->state.compare_exchange_strong(live, kBusy, std::memory_order_acq_rel)) {
    return true;
  }
  while (entry->state.load(std::memory_order_acquire) == kSweeping) {
  }
  return false;
}

void leave_temporary(TemporaryEntry* entry) {
  const std::lock_guard<std::mutex> hold(g_lock);
  free_entry(entry);
}

void sweep_temporaries() {
  for (Block* block = g_first.load(std::memory_order_acquire); block != nullptr;
       block = block->next.load(std::memory_order_acquire)) {
    for (TemporaryEntry& entry : block->entries) {
      for (;;) {
        int state = entry.state.load(std::memory_order_acquire);
        if (state == kBusy || state == kSweeping) {
          continue;  // one system call of its owner, or another sweep, is under way
        }
        if (state != kLive) {
          break;
        }
        if (entry.state.compare_exchange_weak(state, kSweeping, std::memory_order_acq_rel)) {
          erase_swept_file(entry.name.load(std::memory_order_relaxed));
          entry.state.store(kSwept, std::memory_order_release);
          break;
        }
      }
    }
  }
}
