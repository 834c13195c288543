/*
 * Checks that the text table of the board lines up on screen. Results are recorded on a board, its
 * rows are turned into lines, and positions are compared in display columns, because a Chinese
 * character takes two columns while bytes match neither characters nor columns.
 */
#include "monitor/BoardTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/DisplayWidth.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

TEST(DisplayWidth, WideCharactersTakeTwoColumns) {
  struct Case {
    const char* utf8;
    std::size_t width;
  };
  // Combining marks and the zero-width space add nothing, so "e" with an accent mark is 1. The
  // check mark counts as one column: with a space and two Chinese characters it makes 6.
  const std::vector<Case> cases = {
      {"", 0},   {"abc", 3}, {"有货", 4},    {"a有b", 4},     {"😷", 2},
      {"ｘ", 2}, {"é", 1},   {"e\u0301", 1}, {"a\u200Bb", 2}, {"✔ 有货", 6},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(SysText(c.utf8)), c.width) << c.utf8;
}

TEST(BoardTable, ColumnsLineUpWhateverTheTextsAre) {
  ItemBoard board;
  board.Watch({"100012043978"}, {"553350127780", "1"});
  CheckResult inStock = CheckResult::Of(CheckResult::Kind::kBuyable);
  inStock.name = SysText("华为 Mate 60 Pro 😷");
  inStock.price = "6999.00";
  inStock.stock = SysText("有货，下单后立即发货");
  board.Record(Shop::kJd, 1, inStock, Now());
  CheckResult failed =
      CheckResult::Of(CheckResult::Kind::kItemFailed, SysText("页面里没有商品数据"));
  board.Record(Shop::kTmall, 1, failed, Now());
  CheckResult hostile = CheckResult::Of(CheckResult::Kind::kNotBuyable);
  // Line breaks would split the row, and U+202E would reverse the text after it on screen; the 200
  // letters force a cut.
  hostile.name = SysText("伪造\r\n12:00:00：京东：商品名：假\u202E") + std::string(200, 'x');
  board.Record(Shop::kTmall, 2, hostile, Now());

  const std::vector<std::string> lines = BoardTableLines(board.Rows());
  ASSERT_EQ(lines.size(), 4u);
  // Every line's columns start at the same display column: the heading's.
  const std::string heading = Utf8FromGbk(lines[0]);
  EXPECT_EQ(heading.rfind("商店", 0), 0u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(Utf8FromGbk(line).find("\u202E"), std::string::npos);
  }
  // Measures the text before the heading's word, which is the column the states below must start
  // at.
  const std::size_t stateColumn = DisplayWidth(lines[0].substr(0, lines[0].find(SysText("状态"))));
  const std::string row1 = lines[1];
  EXPECT_EQ(DisplayWidth(row1.substr(0, row1.find(SysText("✔ 有货")))), stateColumn);
  const std::string row2 = lines[2];
  EXPECT_EQ(DisplayWidth(row2.substr(0, row2.find(SysText("⚠ 商品出错")))), stateColumn);
  EXPECT_NE(Utf8FromGbk(row2).find("（页面里没有商品数据）"), std::string::npos);
  EXPECT_NE(Utf8FromGbk(lines[3]).find("…"), std::string::npos) << "a long name is cut";
  EXPECT_NE(Utf8FromGbk(lines[1]).find("6999.00"), std::string::npos);
}

}  // namespace
}  // namespace veltrane
