#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

// What follows "FIELD:" for the mapping in /proc/self/smaps that holds address; nothing when no
// mapping holds it.
std::optional<std::string> smaps_field_at(const void* address, const std::string& field) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind(field + ":", 0) == 0) {
      return line.substr(field.size() + 1);
    }
  }
  return std::nullopt;
}

// The "AnonHugePages" of the mapping that holds address, in KiB; -1 when no mapping holds it.
long huge_kib_at(const void* address) {
  const std::optional<std::string> kib = smaps_field_at(address, "AnonHugePages");
  return kib ? std::stol(*kib) : -1;
}

// Whether the mapping that holds address is advised to take huge pages.
bool advised_at(const void* address) {
  const std::optional<std::string> flags = smaps_field_at(address, "VmFlags");
  return flags && (*flags + " ").find(" hg ") != std::string::npos;
}

std::string huge_page_setting() {
  std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string setting;
  std::getline(file, setting);
  return setting;
}

TEST(ProgramMemory, LargeBlocksComeFromTheHeapInHugePages) {
  const std::string setting = huge_page_setting();
  if (setting.find("[never]") != std::string::npos || setting.empty()) {
    GTEST_SKIP() << "this system grants no transparent huge pages";
  }
  // Each block is above the C library's default threshold for a mapping of its own, below
  // the programs' one; together they take the heap past its ordinary first part.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int n = 0; n < 6; ++n) {
    blocks.emplace_back(new char[8 << 20]);
    for (std::size_t k = 0; k < (8 << 20); k += 4096) {
      blocks.back()[k] = 1;
    }
  }
  const void* top = sbrk(0);
  for (const std::unique_ptr<char[]>& block : blocks) {
    EXPECT_LT(static_cast<const void*>(block.get()), top) << "not in the heap";
  }
  EXPECT_GT(huge_kib_at(blocks.back().get() + (4 << 20)), 0);
}

TEST(ProgramMemory, TheFirstLargeBlockTakesHugePages) {
  const std::string setting = huge_page_setting();
  if (setting.find("[never]") != std::string::npos || setting.empty()) {
    GTEST_SKIP() << "this system grants no transparent huge pages";
  }
  // A block of the size a database is read into, below the size that is advised wherever it
  // lies, made while the heap is young (this test runs in a process of its own): the huge
  // page that holds its middle is advised before it is touched.
  constexpr std::size_t kSize = 3 << 20;
  std::unique_ptr<char[]> block(new char[kSize]);
  const char* middle = block.get() + kSize / 2;
  EXPECT_TRUE(advised_at(middle));
  for (std::size_t k = 0; k < kSize; k += 4096) {
    block[k] = 1;
  }
  EXPECT_GT(huge_kib_at(middle), 0);
}

TEST(ProgramMemory, ALargeBlockOfAnotherThreadTakesHugePages) {
  const std::string setting = huge_page_setting();
  if (setting.find("[never]") != std::string::npos || setting.empty()) {
    GTEST_SKIP() << "this system grants no transparent huge pages";
  }
  long huge_kib = -1;
  std::thread([&] {
    std::unique_ptr<char[]> block(new char[8 << 20]);
    for (std::size_t k = 0; k < (8 << 20); k += 4096) {
      block[k] = 1;
    }
    huge_kib = huge_kib_at(block.get() + (4 << 20));
  }).join();
  EXPECT_GT(huge_kib, 0);
}

int handler_calls = 0;
void* reserve = nullptr;

// Gives back the reserve on the first call; on the second, gives up.
void release_reserve() {
  ++handler_calls;
  if (reserve != nullptr) {
    ::operator delete(reserve);
    reserve = nullptr;
  } else {
    std::set_new_handler(nullptr);
  }
}

TEST(ProgramMemory, ExhaustionCallsTheNewHandlerThenThrows) {
  const std::size_t impossible = static_cast<std::size_t>(PTRDIFF_MAX);
  EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](impossible, std::nothrow), nullptr);

  reserve = ::operator new(1 << 20);
  handler_calls = 0;
  std::set_new_handler(release_reserve);
  EXPECT_THROW(static_cast<void>(::operator new(impossible)), std::bad_alloc);
  EXPECT_EQ(handler_calls, 2);
  EXPECT_EQ(reserve, nullptr);
  EXPECT_EQ(std::get_new_handler(), nullptr);

  void* zero = ::operator new(0);  // a block of its own, as any other
  EXPECT_NE(zero, nullptr);
  ::operator delete(zero);
}

}  // namespace
