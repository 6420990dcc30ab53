#include "playlist/StepsInFlight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace rivulist {
namespace {

// Holds steps until the test lets them go, so what ends first is the
// test's choice, not the scheduler's.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(StepsInFlight, GivesStepsBackInTheOrderStartedOnlyOnceEachHasEnded) {
  for (const unsigned threads : {0u, 1u, 4u}) {
    StepsInFlight steps(threads);
    EXPECT_EQ(steps.Threads(), threads);
    EXPECT_EQ(steps.StartFailure(), "");
    constexpr int kSteps = 40;
    std::vector<std::atomic<bool>> ended(kSteps);
    Gate first;
    for (int i = 0; i < kSteps; ++i) {
      steps.Start([&, i] {
        // Without threads a step runs as it is started: nothing may hold it.
        if (i == 0 && threads > 0) first.Wait();
        ended[i] = true;
      });
    }
    if (threads > 0) {
      // The others may have ended; the oldest has not, so none comes back.
      EXPECT_FALSE(steps.TakeOldest(false)) << threads << " threads";
      first.Open();
    }
    for (int i = 0; i < kSteps; ++i) {
      ASSERT_FALSE(steps.Empty());
      EXPECT_TRUE(steps.TakeOldest(true));
      EXPECT_TRUE(ended[i]) << "step " << i << " came back before it ended, " << threads << " threads";
    }
    EXPECT_TRUE(steps.Empty());
  }
}

TEST(StepsInFlight, WhatAStepThrowsComesBackWithItAndTheOthersGoOn) {
  for (const unsigned threads : {0u, 3u}) {
    StepsInFlight steps(threads);
    std::atomic<int> ran = 0;
    steps.Start([&] { ++ran; });
    steps.Start([] { throw std::runtime_error("disk gone"); });
    steps.Start([&] { ++ran; });
    EXPECT_TRUE(steps.TakeOldest(true));
    EXPECT_THROW(
        {
          try {
            steps.TakeOldest(true);
          } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "disk gone");
            throw;
          }
        },
        std::runtime_error);
    EXPECT_TRUE(steps.TakeOldest(true));
    EXPECT_EQ(ran, 2) << threads << " threads";
  }
}

// An error or a stop ends the caller's walk with steps still waiting: the
// one begun ends, the others never begin, and what they hold is released.
TEST(StepsInFlight, GoingAwayDropsWhatHasNotBegunAndWaitsForWhatHas) {
  Gate begun, release;
  std::atomic<bool> firstEnded = false, laterRan = false;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  std::thread goingAway;
  {
    auto steps = std::make_unique<StepsInFlight>(1);
    steps->Start([&] {
      begun.Open();
      release.Wait();
      firstEnded = true;
    });
    for (int i = 0; i < 3; ++i) steps->Start([&, held] { laterRan = true; });
    held.reset();
    begun.Wait();
    goingAway = std::thread([&steps] { steps.reset(); });
    // The dropped steps let go of what they held before the one begun ends.
    while (!watch.expired()) std::this_thread::yield();
    EXPECT_FALSE(firstEnded);
    release.Open();
    goingAway.join();
  }
  EXPECT_TRUE(firstEnded);
  EXPECT_FALSE(laterRan);
}

TEST(StepsInFlight, ThreadsThatCannotStartLeaveTheStepsToTheCallerAndSayWhy) {
  const std::system_error outOfThreads(std::make_error_code(std::errc::resource_unavailable_try_again));
  for (const unsigned startable : {0u, 2u}) {
    unsigned started = 0;
    StepsInFlight steps(5, [&](std::function<void()> serve) {
      if (started == startable) throw outOfThreads;
      ++started;
      return std::thread(std::move(serve));
    });
    EXPECT_EQ(steps.Threads(), startable);
    EXPECT_EQ(steps.WantedThreads(), 5u);
    EXPECT_EQ(steps.StartFailure(), outOfThreads.what());
    std::atomic<int> ran = 0;
    for (int i = 0; i < 10; ++i) steps.Start([&] { ++ran; });
    while (!steps.Empty()) EXPECT_TRUE(steps.TakeOldest(true));
    EXPECT_EQ(ran, 10);
  }
}

// A take with nothing started is a fault of the caller, which a build with
// asserts stops at; without asserts there is nothing to wait for.
TEST(StepsInFlightDeathTest, NothingIsTakenBackWhenNothingIsStarted) {
  StepsInFlight steps(0);
  EXPECT_DEBUG_DEATH(EXPECT_TRUE(steps.TakeOldest(true)), "some step is to be taken back");
  steps.Start([] {});
  EXPECT_TRUE(steps.TakeOldest(false));
  EXPECT_DEBUG_DEATH(EXPECT_TRUE(steps.TakeOldest(false)), "some step is to be taken back");
}

}  // namespace
}  // namespace rivulist
