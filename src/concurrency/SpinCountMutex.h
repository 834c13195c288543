#pragma once

#include <atomic>
#include <cstdint>

namespace veltrane {

// A mutex that spins a short while before it sleeps, as a critical section
// with a spin count does. Locks held for a few dozen instructions (a queue's
// push or pop) are then mostly taken without entering the kernel: a waiter
// that finds the lock held usually sees it free again within the spin, and
// an unlock only calls the kernel when some thread sleeps.
//
// The word holds 0 (free), 1 (held, nobody sleeps) or 2 (held, sleepers may
// exist); sleepers wait on it with a futex. Not re-entrant; not fair.
// Any thread may lock and unlock; unlock belongs to the thread that locked.
// Not copyable or movable. Nothing throws.
class SpinCountMutex {
 public:
  // Tries before sleeping. A try that finds the lock held waits one
  // processor pause, so this is a few microseconds at most: long enough
  // for a holder running on another core, short enough that spinning
  // against a holder that lost its core costs little.
  static constexpr int kSpinCount = 200;

  SpinCountMutex() = default;
  SpinCountMutex(const SpinCountMutex&) = delete;
  SpinCountMutex& operator=(const SpinCountMutex&) = delete;

  void lock() {
    std::uint32_t expected = 0;
    if (word_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                      std::memory_order_relaxed))
      return;
    LockSlow();
  }
  void unlock() {
    if (word_.exchange(0, std::memory_order_release) == 2) WakeOne();
  }

 private:
  void LockSlow();
  void WakeOne();

  std::atomic<std::uint32_t> word_{0};
};

}  // namespace veltrane
