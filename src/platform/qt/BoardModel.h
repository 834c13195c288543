#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

#include "monitor/ItemBoard.h"

namespace veltrane {

// The item board as a Qt table model: one row per BoardRow, in the board's
// order, the columns below. It holds a copy of the rows it was last shown,
// with their cell texts made once, so that painting and sorting never
// convert text. The state column carries the state's label (symbol and
// words, from StateLabel) and a colour of its own as the cell's text and
// background, so that no state is told by colour alone. Shop texts are
// fitted as the log's fields are (LogField): no line break, control or
// reordering character reaches a cell. Window's thread only.
class BoardModel final : public QAbstractTableModel {
 public:
  enum Column {
    kShopColumn,
    kIdColumn,
    kStateColumn,
    kPriceColumn,
    kStockColumn,
    kLastCheckColumn,
    kStateSinceColumn,
    kChecksColumn,
    kNameColumn,  // last: it takes the room the others leave
    kColumnCount,
  };
  // What the columns sort by: numbers and times as numbers, the state from
  // in stock to not checked, texts as texts.
  static constexpr int kSortRole = Qt::UserRole;

  BoardModel() = default;

  // Shows `rows`. The same items in the same order (the usual case between
  // two looks at the board) change only the rows that differ, each range of
  // them told to the views once; other items reset the model.
  void Show(std::vector<BoardRow> rows);

  // The row at `row` as last shown; nullptr outside the rows.
  [[nodiscard]] const BoardRow* RowAt(int row) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  struct Line {
    BoardRow row;
    std::array<QString, kColumnCount> texts;
    std::array<QVariant, kColumnCount> sortKeys;
  };
  static Line MakeLine(BoardRow row);

  std::vector<Line> lines_;
};

}  // namespace veltrane
