#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace veltrane {

// How long one shop service's requests must wait after it pushed back: a
// 429 or 503 answer (or a verification page instead of the item). With
// Retry-After the service said how long, which is kept to (up to 30
// minutes); without it the wait starts at 5 s and doubles with each refusal
// in a row, up to 5 minutes, spread by a random share so that many watchers
// that were refused together do not come back together. A good answer
// starts the doubling again from the beginning.
//
// Time is passed in (a steady clock's points), so that tests can step it.
// Any thread; one mutex.
class ServiceHold {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kLongestRetryAfter{30 * 60};
  static constexpr std::chrono::seconds kFirstBackoff{5};
  static constexpr std::chrono::seconds kLongestBackoff{5 * 60};
  // Each backoff is its nominal length times 1 - kJitter .. 1 + kJitter.
  static constexpr double kJitter = 0.2;

  // The service refused at `now`, saying `retryAfter` or nothing; `random`
  // is a number in [0, 1) that picks the spread. The hold lasts from now
  // for the returned length, or longer if one already in force ends later.
  std::chrono::milliseconds Refused(std::optional<std::chrono::seconds> retryAfter, TimePoint now,
                                    double random);
  // The service answered well: true when it had been held since its last
  // good answer (the caller then says the hold has ended).
  bool Answered();
  // True from a refusal until the next good answer: a hold that has run
  // out is not yet known to be over.
  [[nodiscard]] bool AwaitingAnswer() const;
  // When the hold in force at `now` ends; nullopt when none is.
  [[nodiscard]] std::optional<TimePoint> HeldUntil(TimePoint now) const;

 private:
  mutable std::mutex mutex_;
  int refusalsInARow_ = 0;
  bool heldSinceAnswer_ = false;
  TimePoint until_{};
};

}  // namespace veltrane
