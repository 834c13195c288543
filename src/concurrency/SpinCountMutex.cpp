#include "concurrency/SpinCountMutex.h"

#include "concurrency/Deadline.h"
#include "concurrency/Futex.h"

namespace veltrane {

void SpinCountMutex::LockSlow() {
  for (int spin = 0; spin < kSpinCount; ++spin) {
    CpuRelax();
    std::uint32_t expected = 0;
    if (word_.load(std::memory_order_relaxed) == 0 &&
        word_.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                    std::memory_order_relaxed))
      return;
  }
  // From here the word says 2 while this thread holds or wants the lock, so
  // whoever unlocks after it slept knows to wake somebody.
  while (word_.exchange(2, std::memory_order_acquire) != 0) {
    FutexWait(word_, 2, Deadline::Never());
  }
}

void SpinCountMutex::WakeOne() { FutexWake(word_, 1); }

}  // namespace veltrane
