/*
 * Checks how an optional number of seconds becomes the pair of time-outs a request runs with.
 */
#include "http/RequestTimeouts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using std::chrono::milliseconds;

TEST(RequestTimeoutsFor, Table) {
  struct Case {
    const char* name;
    std::optional<int> seconds;
    RequestTimeouts want;
  };
  // Of these rows only -1 gives two different values, while -5 falls back to 15 seconds just as 0
  // does. 3000000 seconds are 3000000000 ms, more than a 32-bit int can hold, so the conversion
  // needs a wider type.
  const std::vector<Case> cases = {
      {"omitted", std::nullopt, {milliseconds(15000), milliseconds(15000)}},
      {"0", 0, {milliseconds(15000), milliseconds(15000)}},
      {"-5", -5, {milliseconds(15000), milliseconds(15000)}},
      {"-1 keeps the object's own", -1, {milliseconds(60000), milliseconds(30000)}},
      {"1", 1, {milliseconds(1000), milliseconds(1000)}},
      {"2", 2, {milliseconds(2000), milliseconds(2000)}},
      {"large values do not overflow",
       3000000,
       {milliseconds(3000000000LL), milliseconds(3000000000LL)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RequestTimeoutsFor(c.seconds), c.want);
  }
}

}  // namespace
}  // namespace veltrane
