#include "settings/RegionTable.h"

namespace veltrane {

std::optional<int> RegionRowFromArgument(std::string_view text) {
  for (std::size_t i = 0; i < kRegionTable.size(); ++i)
    if (text == kRegionTable[i].provinceName) return static_cast<int>(i);
  // Two digits at most: "031" is no row a user counts to.
  if (text.size() > 2) return std::nullopt;
  const std::optional<int> row =
      ParseBoundedNumber(text, {kRegionRowBounds.low + 1, kRegionRowBounds.high + 1});
  if (!row) return std::nullopt;
  return *row - 1;
}

}  // namespace veltrane
