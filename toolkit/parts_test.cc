#include "toolkit/parts.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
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

// A part that comes long after the others (they have stopped looking for it and sleep) is
// waited for, at the meeting and by the caller.
TEST(Meeting, APartThatComesLateIsWaitedFor) {
  constexpr std::size_t kParts = 3;
  std::vector<int> made(kParts, 0);
  std::vector<int> seen(kParts, 0);
  Meeting meeting(kParts);
  run_parts(kParts, [&](std::size_t part) {
    if (part == kParts - 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    made[part] = 1;
    if (meeting.all_arrived(true)) {
      for (const int m : made) {
        seen[part] += m;
      }
    }
    if (part == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen[part] += 10;  // after the caller's own part has long ended
    }
  });
  EXPECT_EQ(seen, (std::vector<int>{3, 13, 3}));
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

TEST(RunParts, PartsWithinPartsEachGetAThreadOfTheirOwn) {
  // Every part of every inner call must run while all the others of its call do: a thread
  // held by an outer part that were given an inner part would leave that call's meeting short.
  constexpr std::size_t kOuter = 3;
  constexpr std::size_t kInner = 4;
  std::atomic<int> met{0};
  run_parts(kOuter, [&](std::size_t) {
    Meeting meeting(kInner);
    run_parts(kInner, [&](std::size_t) {
      if (meeting.all_arrived(true)) {
        ++met;
      }
    });
  });
  EXPECT_EQ(met.load(), static_cast<int>(kOuter * kInner));
}

TEST(RunParts, PassesOnTheFirstPartsException) {
  struct Case {
    std::vector<std::size_t> failing;
    std::string thrown;  // the message of the exception passed on
  };
  const Case cases[] = {
      {{2, 1}, "part 1"},
      {{3, 0}, "part 0"},
      {{3}, "part 3"},
  };
  for (const Case& c : cases) {
    std::atomic<int> ended{0};
    try {
      run_parts(4, [&](std::size_t part) {
        ++ended;
        for (const std::size_t f : c.failing) {
          if (part == f) {
            throw std::runtime_error("part " + std::to_string(part));
          }
        }
      });
      ADD_FAILURE() << c.thrown << ": nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.thrown);
    }
    EXPECT_EQ(ended.load(), 4) << c.thrown;  // all parts ran before it was passed on
  }
}

TEST(RunParts, KeepsItsThreadsForLaterCalls) {
  // A thread's own count of the parts it ran starts at 0 in each new thread.
  thread_local int ran = 0;
  std::atomic<int> most{0};
  ready_part_threads(3);
  for (int call = 0; call < 5; ++call) {
    run_parts(4, [&](std::size_t part) {
      if (part != 0) {
        const int now = ++ran;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      }
    });
  }
  // 15 parts on 3 threads or a few more: some thread ran several.
  EXPECT_GE(most.load(), 2);
}

}  // namespace
