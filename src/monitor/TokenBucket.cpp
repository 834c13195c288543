#include "monitor/TokenBucket.h"

#include <algorithm>
#include <cmath>

namespace veltrane {
namespace {

std::chrono::nanoseconds IntervalOf(double rate) {
  if (!(rate > 0)) return std::chrono::nanoseconds(0);
  // Slower than one a day is one a day: the arithmetic stays in range.
  const double nanoseconds = std::min(1e9 / rate, 86'400e9);
  return std::chrono::nanoseconds(std::max<std::int64_t>(1, std::llround(nanoseconds)));
}

}  // namespace

TokenBucket::TokenBucket(double rate)
    : interval_(IntervalOf(rate)),
      // A bucket of a million tokens is no limit worth keeping exact.
      burst_(interval_ * static_cast<std::int64_t>(std::clamp(std::floor(rate), 1.0, 1e6) - 1)) {}

std::chrono::nanoseconds TokenBucket::Reserve(TimePoint now) {
  if (interval_.count() == 0) return std::chrono::nanoseconds(0);
  std::lock_guard lock(mutex_);
  const TimePoint start = std::max(next_, now);
  next_ = start + interval_;
  return std::max(std::chrono::nanoseconds(0),
                  std::chrono::duration_cast<std::chrono::nanoseconds>(start - burst_ - now));
}

}  // namespace veltrane
