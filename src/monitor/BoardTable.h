#pragma once

#include <string>
#include <vector>

#include "monitor/ItemBoard.h"

namespace veltrane {

// The board as a table for a terminal: a heading line, then one line per
// row, the columns (商店, 编号, 状态, 商品名, 价格, 库存, 上次检查, 检查次数)
// padded to the widest cell by display width, so that Chinese text lines up.
// Shop texts are fitted as log fields are (no line break, no control or
// reordering character) and names cut to 30 characters. System text; any
// thread.
[[nodiscard]] std::vector<std::string> BoardTableLines(const std::vector<BoardRow>& rows);

}  // namespace veltrane
