/*
 * Sets and clears a stop flag under the mutex its waiters check it with, so no raise is lost
 * between check and sleep.
 */
#include "shopsim/StopSignal.h"

namespace veltrane {

void StopSignal::Raise() {
  {
    std::lock_guard lock(mutex_);
    raised_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
}

void StopSignal::Clear() {
  std::lock_guard lock(mutex_);
  raised_.store(false, std::memory_order_release);
}

bool StopSignal::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return Raised(); });
}

}  // namespace veltrane
