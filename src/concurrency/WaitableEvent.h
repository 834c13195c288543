#pragma once

#include <atomic>
#include <cstdint>

#include "concurrency/Deadline.h"

namespace veltrane {

// A small event object: auto-reset (a wait takes the signal, waking one
// waiter) or manual-reset (stays signalled until Reset, waking all). It can be
// closed, which releases every waiter with kClosed and makes later waits fail
// at once until it is opened again; this stands in for a handle that the pool
// closes at teardown and makes anew at the next start. A waiter that began
// before a Close never sees the reopened event: it answers kClosed.
//
// Thread safety: every operation may be called from any thread at any time.
// Set on an already signalled event is a single load, so setting after every
// task costs nothing while nobody takes the signal.
class WaitableEvent {
 public:
  enum class Mode { kAutoReset, kManualReset };
  enum class WaitResult { kSignaled, kTimedOut, kClosed };

  // Made closed; Open gives it its starting state.
  explicit WaitableEvent(Mode mode) : mode_(mode) {}
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Set();
  void Reset();
  [[nodiscard]] WaitResult Wait(const Deadline& deadline);

  void Close();
  void Open(bool signaled);

 private:
  static constexpr std::uint32_t kSignaled = 1;
  static constexpr std::uint32_t kClosed = 2;
  static constexpr std::uint32_t kGenerationStep = 4;  // the rest counts closings

  const Mode mode_;
  std::atomic<std::uint32_t> word_{kClosed};
  std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace veltrane
