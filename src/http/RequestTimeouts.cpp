/*
 * Turns an optional number of seconds into connect and idle limits, testing for -1 before the
 * below-1 rule would absorb it.
 */
#include "http/RequestTimeouts.h"

#include <cstdint>

namespace veltrane {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kOwnConnectTimeout{60000};
constexpr milliseconds kOwnIdleTimeout{30000};
constexpr int kKeepOwnTimeouts = -1;

}  // namespace

RequestTimeouts RequestTimeoutsFor(std::optional<int> timeoutSeconds, int defaultSeconds) {
  if (timeoutSeconds == kKeepOwnTimeouts) return {kOwnConnectTimeout, kOwnIdleTimeout};
  int seconds = timeoutSeconds.value_or(0);
  if (seconds < 1) seconds = defaultSeconds < 1 ? kStandardTimeoutSeconds : defaultSeconds;
  // Widened before multiplying: 3,000,000 s is 3,000,000,000 ms, more than a 32-bit int holds.
  milliseconds t{static_cast<std::int64_t>(seconds) * 1000};
  return {t, t};
}

}  // namespace veltrane
