#include "concurrency/SpinCountMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

TEST(SpinCountMutex, KeepsOneHolderAtATime) {
  SpinCountMutex mutex;
  long counter = 0;  // plain: only the lock orders the increments
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50000; ++i) {
        std::lock_guard guard(mutex);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 200000);
}

// A waiter that outlasts its spin sleeps, and the unlock wakes it.
TEST(SpinCountMutex, WakesAWaiterThatWentToSleep) {
  SpinCountMutex mutex;
  std::atomic<bool> entered{false};
  mutex.lock();
  std::thread waiter([&] {
    std::lock_guard guard(mutex);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(entered);
  std::lock_guard again(mutex);
}

}  // namespace
}  // namespace veltrane
