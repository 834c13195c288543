/*
 * Keeps an event's whole state in one atomic word: a signal bit, a closed bit and, above them, a
 * count of closings. Waiters sleep on that word through a futex and look at it afresh after each
 * wake. A separate count of sleepers lets Set, Close and Open skip the wake call when nobody
 * sleeps.
 */
#include "concurrency/WaitableEvent.h"

#include <climits>

#include "concurrency/Futex.h"

namespace veltrane {

void WaitableEvent::Set() {
  std::uint32_t w = word_.load(std::memory_order_relaxed);
  do {
    if (w & (kSignaled | kClosed)) return;
  } while (!word_.compare_exchange_weak(w, w | kSignaled, std::memory_order_seq_cst,
                                        std::memory_order_relaxed));
  // Paired with the sleeper's increment before it sleeps: either we see it,
  // or its futex call sees the signal bit and does not sleep.
  if (sleepers_.load(std::memory_order_seq_cst) != 0) {
    FutexWake(word_, mode_ == Mode::kAutoReset ? 1 : INT_MAX);
  }
}

void WaitableEvent::Reset() { word_.fetch_and(~kSignaled, std::memory_order_relaxed); }

WaitableEvent::WaitResult WaitableEvent::Wait(const Deadline& deadline) {
  std::uint32_t w = word_.load(std::memory_order_acquire);
  // Remembered so that a Close and Open during the sleep still show: the closed bit is gone by
  // then, but the count differs.
  const std::uint32_t generation = w & ~(kSignaled | kClosed);
  for (;;) {
    if ((w & kClosed) || (w & ~(kSignaled | kClosed)) != generation) return WaitResult::kClosed;
    if (w & kSignaled) {
      if (mode_ == Mode::kManualReset) return WaitResult::kSignaled;
      // Of several waiters after one signal, one clears the bit; a loser gets the current word in
      // w and repeats the checks.
      if (word_.compare_exchange_weak(w, w & ~kSignaled, std::memory_order_acquire,
                                      std::memory_order_acquire)) {
        return WaitResult::kSignaled;
      }
      continue;
    }
    // Tested after the signal, so a signal already there wins over a passed deadline.
    if (deadline.Passed()) return WaitResult::kTimedOut;
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    FutexWait(word_, w, deadline);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    w = word_.load(std::memory_order_acquire);
  }
}

void WaitableEvent::Close() {
  std::uint32_t w = word_.load(std::memory_order_relaxed);
  std::uint32_t closed;
  do {
    if (w & kClosed) return;
    // From 1 (signalled, count part 0) this gives 6; Open(true) then makes 5, whose count part 4
    // differs from an earlier waiter's 0.
    closed = ((w & ~(kSignaled | kClosed)) + kGenerationStep) | kClosed;
  } while (!word_.compare_exchange_weak(w, closed, std::memory_order_seq_cst,
                                        std::memory_order_relaxed));
  if (sleepers_.load(std::memory_order_seq_cst) != 0) FutexWake(word_, INT_MAX);
}

void WaitableEvent::Open(bool signaled) {
  std::uint32_t w = word_.load(std::memory_order_relaxed);
  std::uint32_t opened;
  do {
    opened = (w & ~(kSignaled | kClosed)) | (signaled ? kSignaled : 0);
  } while (!word_.compare_exchange_weak(w, opened, std::memory_order_seq_cst,
                                        std::memory_order_relaxed));
  if (sleepers_.load(std::memory_order_seq_cst) != 0) FutexWake(word_, INT_MAX);
}

}  // namespace veltrane
