#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The whole numbers a control value may hold, both ends included.
struct NumberBounds {
  int low;
  int high;

  [[nodiscard]] constexpr bool Holds(std::int64_t value) const {
    return value >= low && value <= high;
  }
  // "0-86400000": the range as messages name it.
  [[nodiscard]] std::string Text() const;
};

// The one reading of a number typed into a box or given on the command line:
// plain ASCII digits, at most nine of them, within `bounds`. A sign, a space,
// a fraction or an exponent gives nullopt, as does an empty text: the box's
// value is then not a number the run or the window state could take. Plain
// code, any thread.
[[nodiscard]] std::optional<int> ParseBoundedNumber(std::string_view text, NumberBounds bounds);

}  // namespace veltrane
