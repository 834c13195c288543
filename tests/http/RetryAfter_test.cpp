/*
 * Checks how a Retry-After header becomes a delay, for a count of seconds, for three date forms
 * and for texts that give none. The current time is an argument, so the date rows do not depend on
 * the machine's clock.
 */
#include "http/RetryAfter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using std::chrono::seconds;

// 1994-11-06 08:49:37 UTC, the date every HTTP text uses as its example.
const auto kExample = std::chrono::sys_seconds(seconds(784111777));

struct RetryCase {
  const char* name;
  std::string headers;
  // An unset delay means that no usable header was found, which is not the same as a delay of
  // zero.
  std::optional<seconds> delay;
};

TEST(RetryAfter, ReadsSecondsAndEveryDateForm) {
  // Thirty seconds before the example date, at 08:49:07, so each form of that date must give 30.
  // The row with 08:49:00 lies seven seconds back and must give 0, not a negative delay.
  const auto now = kExample - seconds(30);
  // Delays stop at 86400 seconds, even for a count with more digits than a 64-bit integer can
  // hold. 31 Feb must be refused instead of rolling over into March.
  const std::vector<RetryCase> cases = {
      {"seconds", "Content-Type: text/html\r\nRetry-After: 120", seconds(120)},
      {"zero", "Retry-After: 0", seconds(0)},
      {"any letter case, spaces around", "retry-after:   5  ", seconds(5)},
      {"IMF-fixdate", "Retry-After: Sun, 06 Nov 1994 08:49:37 GMT", seconds(30)},
      {"RFC 850", "Retry-After: Sunday, 06-Nov-94 08:49:37 GMT", seconds(30)},
      {"asctime", "Retry-After: Sun Nov  6 08:49:37 1994", seconds(30)},
      {"a date already past", "Retry-After: Sun, 06 Nov 1994 08:49:00 GMT", seconds(0)},
      {"the last one counts", "Retry-After: 1\r\nRetry-After: 2", seconds(2)},
      {"huge seconds are a day", "Retry-After: 99999999999999999999999", seconds(86400)},
      {"a far date is a day", "Retry-After: Fri, 31 Dec 9999 23:59:59 GMT", seconds(86400)},
      {"none", "Content-Type: text/html", std::nullopt},
      {"negative", "Retry-After: -5", std::nullopt},
      {"a fraction", "Retry-After: 1.5", std::nullopt},
      {"not a date", "Retry-After: soon", std::nullopt},
      {"a bad month", "Retry-After: Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"a bad day", "Retry-After: Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"a bad hour", "Retry-After: Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
      {"not GMT", "Retry-After: Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
      {"empty", "Retry-After:", std::nullopt},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RetryAfterDelay(c.headers, now), c.delay);
  }
}

}  // namespace
}  // namespace veltrane
