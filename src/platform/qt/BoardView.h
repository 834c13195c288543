#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/ItemBoard.h"
#include "platform/qt/BoardModel.h"
#include "platform/qt/PriceChart.h"

namespace veltrane {

// The item board in the window: a table with a row per watched item,
// sorted by the column whose heading was clicked last (the board's order
// until then).
//
// Updates are coalesced: while the table is shown, it looks at the board's
// Version every kPollMs and takes the rows only when the version changed,
// so it repaints at most 1000 / kPollMs times a second however many checks
// end; while it is hidden (the window at its classic size, or minimised) it
// does not look at all. A double click on a row hands the row's link to
// `open` (see SetBoard).
//
// Window's thread only.

// Draws a cell as the style does, but its text from a cache of laid-out
// texts: a table sorted by the time of the last check moves and repaints
// its rows ten times a second, and laying out the same texts again (a CJK
// font and its fallbacks for every cell) was most of what that cost.
class BoardCellPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  // A text as drawn in a cell of `width` pixels: elided to fit, laid out.
  const QStaticText& Prepared(const QString& text, int width, const QFont& font,
                              Qt::TextElideMode elide) const;

  mutable QHash<std::pair<QString, int>, QStaticText> prepared_;
  mutable QFont font_;
};

class BoardView final : public QTableView {
 public:
  static constexpr int kPollMs = 100;

  explicit BoardView(QWidget* parent = nullptr);

  // The board to show, or nullptr for none; it must outlive this view or be
  // replaced first. `open` gets the link of a row that was double-clicked,
  // or was the current row when Enter was pressed (system text, as the board holds it, possibly
  // empty) and decides whether it may be opened.
  void SetBoard(const ItemBoard* board, std::function<void(const std::string&)> open);

  // The width of each column, in the model's column order.
  [[nodiscard]] std::vector<int> ColumnWidths() const;
  // Widths for the first columns; each is kept within what the header
  // allows. The last column takes the room the others leave, so a width for
  // it, and any past it, is ignored.
  void SetColumnWidths(const std::vector<int>& widths);

  // How often the rows were taken from the board and how often the table
  // was painted since the view was made (for the benchmark and the tests).
  // The chart of the selected row's history; nullptr before a row with a
  // history was selected.
  [[nodiscard]] PriceChart* Chart() const { return chart_.get(); }

  [[nodiscard]] std::uint64_t Refreshes() const { return refreshes_; }
  [[nodiscard]] std::uint64_t Paints() const { return paints_; }

  [[nodiscard]] BoardModel& Rows() { return rows_; }
  [[nodiscard]] QSortFilterProxyModel& Sorted() { return sorted_; }

  // Takes the board's rows now if its version changed since the last look.
  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Hands the link of the row at `index` (of the sorted model) to open_.
  void Open(const QModelIndex& index);

  BoardModel rows_;
  QSortFilterProxyModel sorted_;
  BoardCellPainter cells_;
  // Made when a row is first selected with a history to show.
  std::unique_ptr<PriceChart> chart_;
  QTimer poll_;
  const ItemBoard* board_ = nullptr;
  std::function<void(const std::string&)> open_;
  std::uint64_t shownVersion_ = 0;
  bool shownAny_ = false;
  std::uint64_t refreshes_ = 0;
  std::uint64_t paints_ = 0;
};

}  // namespace veltrane
