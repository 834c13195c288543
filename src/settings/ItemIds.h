#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Splits an id list given as one text (--jd, --tmall, the [watch] table, the
// window's list boxes as the window state keeps them): ids separated by
// commas or line breaks, spaces around them dropped, empty pieces dropped.
// Plain code, any thread.
[[nodiscard]] std::vector<std::string> SplitItemIds(std::string_view text);

}  // namespace veltrane
