#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veltrane {

// A one-way flag that the simulator raises on Stop, so that every wait inside
// a connection (latency, hang, keep-alive, slow writes) ends at once. Any
// thread may call any member.
class StopSignal {
 public:
  void Raise();
  void Clear();  // before a new start; no waiter may be left
  [[nodiscard]] bool Raised() const { return raised_.load(std::memory_order_acquire); }
  // Waits up to `limit`; true when the signal was raised meanwhile.
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds limit);

 private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace veltrane
