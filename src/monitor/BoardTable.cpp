/*
 * Lays the board out as text in two passes. The first builds every cell, heading included, and the
 * second pads them, because a column's width is known only once all its cells exist.
 */
#include "monitor/BoardTable.h"

#include <algorithm>
#include <array>

#include "text/DisplayWidth.h"
#include "text/Encoding.h"
#include "text/LogField.h"

namespace veltrane {
namespace {

constexpr std::size_t kColumns = 8;
constexpr std::size_t kNameCharacters = 30;
constexpr std::size_t kOtherCharacters = 40;

// Every shop text goes through here, so a line break in one cannot split a row.
std::string Cell(const std::string& shopText, std::size_t characters = kOtherCharacters) {
  return LogField(shopText, characters);
}

std::string CheckedAt(const std::optional<DateTime>& when) {
  return when ? TimeToText(*when) : std::string("-");
}

}  // namespace

std::vector<std::string> BoardTableLines(const std::vector<BoardRow>& rows) {
  using Line = std::array<std::string, kColumns>;
  std::vector<Line> table;
  table.reserve(rows.size() + 1);
  // The heading is an ordinary row of the table, so its words count towards the widths too. The
  // cells of each row below must keep this order.
  table.push_back({SysText("商店"), SysText("编号"), SysText("状态"), SysText("商品名"),
                   SysText("价格"), SysText("库存"), SysText("上次检查"), SysText("检查次数")});
  for (const BoardRow& row : rows) {
    std::string state = StateLabel(row.state, row.saleStartMs);
    if (!row.reason.empty()) state += SysText("（") + Cell(row.reason) + SysText("）");
    // Any shop other than kJd is shown as 天猫.
    table.push_back({SysText(row.shop == Shop::kJd ? "京东" : "天猫"), Cell(row.id), state,
                     Cell(row.name, kNameCharacters), Cell(row.price), Cell(row.stock),
                     CheckedAt(row.lastCheck), std::to_string(row.checks)});
  }
  // Starts at zero and takes the widest cell of each column, in display columns rather than bytes.
  std::array<std::size_t, kColumns> widths{};
  for (const Line& line : table)
    for (std::size_t c = 0; c < kColumns; ++c)
      widths[c] = std::max(widths[c], DisplayWidth(line[c]));
  std::vector<std::string> lines;
  lines.reserve(table.size());
  for (const Line& line : table) {
    std::string text;
    for (std::size_t c = 0; c < kColumns; ++c) {
      // Two spaces follow even the widest cell: in a column 8 wide, a cell of width 4 gets 8 - 4 +
      // 2 = 6. The width is never less than the cell's, so the unsigned subtraction cannot wrap.
      text += line[c];
      // The last column needs no padding after it.
      if (c + 1 < kColumns) text.append(widths[c] - DisplayWidth(line[c]) + 2, ' ');
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace veltrane
