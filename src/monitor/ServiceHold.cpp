/*
 * Keeps one end time, one count and one flag, and answers the other calls from them. Refused works
 * out a length, moves until_ and raises the count. Answered clears the count and the flag but
 * leaves until_ alone, so a good answer to an earlier request does not cut short a hold in force.
 */
#include "monitor/ServiceHold.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrane {

std::chrono::milliseconds ServiceHold::Refused(std::optional<std::chrono::seconds> retryAfter,
                                               TimePoint now, double random) {
  using std::chrono::milliseconds;
  milliseconds length;
  std::lock_guard lock(mutex_);
  if (retryAfter) {
    length = std::min<milliseconds>(*retryAfter, kLongestRetryAfter);
  } else {
    // 5 s, 10 s, 20 s, ... up to 5 minutes; the exponent is capped before
    // it is used so that a long run of refusals cannot overflow.
    const int doublings = std::min(refusalsInARow_, 10);
    const double nominal = std::min<double>(
        static_cast<double>(milliseconds(kFirstBackoff).count()) * std::pow(2.0, doublings),
        static_cast<double>(milliseconds(kLongestBackoff).count()));
    // With two refusals before this one, nominal is 20000 ms; a random of 0 gives about 16000 ms
    // and 0.5 about 20000 ms.
    const double spread = 1.0 - kJitter + 2.0 * kJitter * std::clamp(random, 0.0, 1.0);
    length = std::min(milliseconds(static_cast<std::int64_t>(nominal * spread)),
                      milliseconds(kLongestBackoff));
  }
  ++refusalsInARow_;
  heldSinceAnswer_ = true;
  until_ = std::max(until_, now + length);
  return length;
}

bool ServiceHold::Answered() {
  std::lock_guard lock(mutex_);
  refusalsInARow_ = 0;
  // Only the first good answer after a refusal gets true.
  return std::exchange(heldSinceAnswer_, false);
}

bool ServiceHold::AwaitingAnswer() const {
  std::lock_guard lock(mutex_);
  return heldSinceAnswer_;
}

std::optional<ServiceHold::TimePoint> ServiceHold::HeldUntil(TimePoint now) const {
  std::lock_guard lock(mutex_);
  if (until_ <= now) return std::nullopt;
  return until_;
}

}  // namespace veltrane
