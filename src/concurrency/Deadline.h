#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace veltrane {

// A point on the steady clock by which a wait gives up, or "never". Every
// timed wait of the pool measures against one of these, so a wait that wakes
// early and sleeps again never stretches past the time it was given.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  [[nodiscard]] static Deadline Never() { return Deadline(); }

  // ms of 0 or less give a deadline that has already passed (a poll).
  [[nodiscard]] static Deadline AfterMs(std::int64_t ms) {
    Deadline d;
    d.at_ = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    return d;
  }

  // Absent or negative means no limit.
  [[nodiscard]] static Deadline FromOptionalMs(std::optional<std::int64_t> ms) {
    return (!ms || *ms < 0) ? Never() : AfterMs(*ms);
  }

  [[nodiscard]] bool IsNever() const { return !at_; }
  [[nodiscard]] bool Passed() const { return at_ && Clock::now() >= *at_; }

  // Time left, never negative. Only meaningful when !IsNever().
  [[nodiscard]] std::chrono::nanoseconds Remaining() const {
    if (!at_) return std::chrono::nanoseconds::max();
    auto left = *at_ - Clock::now();
    return left.count() > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(left)
                            : std::chrono::nanoseconds(0);
  }

 private:
  std::optional<Clock::time_point> at_;
};

// Milliseconds on the steady clock; the base of the pool's elapsed-time tests.
[[nodiscard]] inline std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             Deadline::Clock::now().time_since_epoch())
      .count();
}

}  // namespace veltrane
