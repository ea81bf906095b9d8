#include "toolkit/parts.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(Meeting, EachPartSeesWhatAllDidBeforeIt) {
  constexpr std::size_t kParts = 5;
  std::vector<int> made(kParts, 0);
  std::vector<int> seen(kParts, 0);
  Meeting meeting(kParts);
  std::atomic<int> well{0};
  run_parts(kParts, [&](std::size_t part) {
    made[part] = static_cast<int>(part) + 1;
    if (meeting.all_arrived(true)) {
      ++well;
    }
    for (const int m : made) {
      seen[part] += m;
    }
  });
  EXPECT_EQ(well.load(), static_cast<int>(kParts));
  for (const int s : seen) {
    EXPECT_EQ(s, 1 + 2 + 3 + 4 + 5);
  }
}

TEST(Meeting, APartThatFailsReleasesTheOthers) {
  // Part 0 is the caller's, the others each a thread's: the exception comes from either.
  for (const std::size_t failing : {std::size_t{0}, std::size_t{3}}) {
    constexpr std::size_t kParts = 4;
    Meeting meeting(kParts);
    std::atomic<int> went_on{0};
    std::atomic<int> told{0};
    const auto run = [&] {
      run_parts(kParts, [&](std::size_t part) {
        if (part == failing) {
          meeting.all_arrived(false);
          throw std::runtime_error("failed");
        }
        if (meeting.all_arrived(true)) {
          ++went_on;
        } else {
          ++told;
        }
      });
    };
    EXPECT_THROW(run(), std::runtime_error) << failing;
    EXPECT_EQ(went_on.load(), 0) << failing;
    EXPECT_EQ(told.load(), static_cast<int>(kParts) - 1) << failing;
  }
}

}  // namespace
