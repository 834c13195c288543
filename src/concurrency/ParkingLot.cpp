/*
 * Counts consumers about to sleep in parked_ and hands over wake-ups through tokens_, the word
 * they sleep on. Whoever lowers parked_ by one settles that park: a consumer withdraws itself, or
 * a notifier claims it and owes it one token.
 */
#include "concurrency/ParkingLot.h"

#include "concurrency/Futex.h"

namespace veltrane {

void ParkingLot::Park() { parked_.fetch_add(1, std::memory_order_seq_cst); }

bool ParkingLot::Unpark() {
  std::int32_t n = parked_.load(std::memory_order_relaxed);
  for (;;) {
    if (n > 0) {
      if (parked_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return false;
    } else {
      // Every parked consumer has been claimed, this one included: its token
      // is on the way (the claimer adds it right after the claim).
      (void)TakeToken(Deadline::Never());
      return true;
    }
  }
}

bool ParkingLot::Sleep(const Deadline& deadline) {
  if (TakeToken(deadline)) return true;
  // A claim can arrive just as the deadline passes; Unpark then collects its token and returns
  // true, so no stray token is left to wake a later sleeper.
  return Unpark();
}

void ParkingLot::NotifyOne() {
  std::int32_t n = parked_.load(std::memory_order_seq_cst);
  while (n > 0) {
    if (parked_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
      tokens_.fetch_add(1, std::memory_order_release);
      FutexWake(tokens_, 1);
      return;
    }
  }
}

bool ParkingLot::HasSleepers() const { return parked_.load(std::memory_order_seq_cst) > 0; }

bool ParkingLot::TakeToken(const Deadline& deadline) {
  for (;;) {
    std::uint32_t n = tokens_.load(std::memory_order_acquire);
    while (n > 0) {
      if (tokens_.compare_exchange_weak(n, n - 1, std::memory_order_acquire)) return true;
    }
    if (deadline.Passed()) return false;
    FutexWait(tokens_, 0, deadline);
  }
}

}  // namespace veltrane
