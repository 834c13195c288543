/*
 * Checks that number reading never fails: it skips leading blanks, takes a sign and digits, stops
 * at the first other character and gives 0 when no digit was found.
 */
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace veltrane {
namespace {

TEST(NumberText, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  // Values out of range stop at the nearest limit instead of wrapping: one past the largest 64-bit
  // number still gives the largest.
  const std::vector<Case> cases = {
      {"1000", 1000},
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"  42", 42},
      {"\t7", 7},
      {"12ms", 12},
      {"-5", -5},
      {"+8", 8},
      {"1 000", 1},
      {"９", 0},  // a full-width digit is not a digit
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToInt64(c.text), c.value);
  }
  // 99999999999 fits 64 bits but not an int, so TextToInt needs its own limit.
  EXPECT_EQ(TextToInt("99999999999"), std::numeric_limits<int>::max());
  EXPECT_EQ(TextToInt("-99999999999"), std::numeric_limits<int>::min());
  EXPECT_EQ(TextToInt("5"), 5);
}

}  // namespace
}  // namespace veltrane
