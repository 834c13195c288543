#pragma once

#include <atomic>
#include <cstdint>

#include "concurrency/Deadline.h"

namespace veltrane {

// A counting semaphore on a futex. Release and a successful TryAcquire are one
// atomic operation each and take no lock; a thread only enters the kernel to
// sleep when no permit is left, and Release only enters it when a sleeper may
// be waiting. Any thread may call any operation.
class Semaphore {
 public:
  Semaphore() = default;
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void Release();
  [[nodiscard]] bool TryAcquire();
  // Takes a permit, waiting until the deadline. False when none came in time.
  [[nodiscard]] bool Acquire(const Deadline& deadline);

 private:
  std::atomic<std::uint32_t> permits_{0};
  std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace veltrane
