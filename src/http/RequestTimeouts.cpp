#include "http/RequestTimeouts.h"

#include <cstdint>

namespace veltrane {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kDefaultTimeout{15000};
constexpr milliseconds kOwnConnectTimeout{60000};
constexpr milliseconds kOwnIdleTimeout{30000};
constexpr int kKeepOwnTimeouts = -1;

}  // namespace

RequestTimeouts RequestTimeoutsFor(std::optional<int> timeoutSeconds) {
  if (timeoutSeconds == kKeepOwnTimeouts) return {kOwnConnectTimeout, kOwnIdleTimeout};
  if (!timeoutSeconds || *timeoutSeconds < 1) return {kDefaultTimeout, kDefaultTimeout};
  milliseconds t{static_cast<std::int64_t>(*timeoutSeconds) * 1000};
  return {t, t};
}

}  // namespace veltrane
