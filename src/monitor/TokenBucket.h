#pragma once

#include <chrono>
#include <mutex>

namespace veltrane {

// At most `rate` requests a second to one shop, whatever the number of
// workers: a bucket of max(1, rate) tokens that fills at `rate` a second.
// Each request reserves its token and learns how long to wait for it, so
// workers that come together are spread over the following slots instead of
// all waking when one token is back. A rate of 0 or below is no limit.
//
// Time is passed in, so that tests can step it. Any thread; one mutex.
class TokenBucket {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit TokenBucket(double rate);

  // Reserves the next token at `now`: how long the request must wait
  // before it goes (0: at once).
  [[nodiscard]] std::chrono::nanoseconds Reserve(TimePoint now);

 private:
  const std::chrono::nanoseconds interval_;  // 0: no limit
  const std::chrono::nanoseconds burst_;     // what a full bucket lets go at once, less one
  std::mutex mutex_;
  TimePoint next_{};  // when the bucket will have room for one more
};

}  // namespace veltrane
