/*
 * Reads bounded decimal numbers and prints their range.
 */
#include "settings/NumberBounds.h"

namespace veltrane {
namespace {

// Nine digits stay below 2^31: the value read never overflows.
constexpr std::size_t kMostDigits = 9;

}  // namespace

std::string NumberBounds::Text() const { return std::to_string(low) + "-" + std::to_string(high); }

std::optional<int> ParseBoundedNumber(std::string_view text, NumberBounds bounds) {
  // The length is checked before the value, so leading zeros count: "007" reads as 7, but ten
  // digits fail even when all are zeros.
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (!bounds.Holds(value)) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace veltrane
