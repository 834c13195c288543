#include "platform/qt/BoardView.h"

#include <QHeaderView>
#include <algorithm>
#include <array>

#include "settings/ControlField.h"

namespace veltrane {
namespace {

// Room for what each column usually holds at the window's 12-pixel font:
// "◷ 12:05 开售", a twelve-digit id, "14:02:11". The name column takes the
// rest of the table's width.
constexpr std::array<int, BoardModel::kColumnCount> kDefaultWidths = {
    36,   // 商店
    90,   // 编号
    90,   // 状态
    54,   // 价格
    76,   // 库存
    58,   // 上次检查
    58,   // 状态始于
    56,   // 检查次数
    180,  // 商品名
};

}  // namespace

BoardView::BoardView(QWidget* parent) : QTableView(parent) {
  sorted_.setSourceModel(&rows_);
  sorted_.setSortRole(BoardModel::kSortRole);
  sorted_.setDynamicSortFilter(true);
  setModel(&sorted_);
  // The board's own order until a heading is clicked.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  setSortingEnabled(true);
  horizontalHeader()->setSortIndicatorClearable(true);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  for (int column = 0; column < BoardModel::kColumnCount; ++column)
    horizontalHeader()->resizeSection(column, kDefaultWidths[static_cast<std::size_t>(column)]);
  // Rows of one height: the view then never measures a row's contents.
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setFrameShape(QFrame::NoFrame);
  setAccessibleName(QStringLiteral("商品状态"));
  setAccessibleDescription(
      QStringLiteral("每个监控商品一行：商店、编号、状态、价格、库存、"
                     "上次检查、状态始于、检查次数和商品名；双击打开商品页面"));

  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { Refresh(); });
  connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    const BoardRow* row = rows_.RowAt(sorted_.mapToSource(index).row());
    if (row != nullptr && open_) open_(row->link);
  });
}

void BoardView::SetBoard(const ItemBoard* board, std::function<void(const std::string&)> open) {
  board_ = board;
  open_ = std::move(open);
  shownAny_ = false;
  if (board_ == nullptr) {
    rows_.Show({});
    return;
  }
  if (isVisible()) Refresh();
}

void BoardView::Refresh() {
  if (board_ == nullptr) return;
  // Read before the rows: a change made while they are copied shows at the
  // next look.
  const std::uint64_t version = board_->Version();
  if (shownAny_ && version == shownVersion_) return;
  shownAny_ = true;
  shownVersion_ = version;
  ++refreshes_;
  rows_.Show(board_->Rows());
}

std::vector<int> BoardView::ColumnWidths() const {
  std::vector<int> widths;
  for (int column = 0; column < BoardModel::kColumnCount; ++column)
    widths.push_back(horizontalHeader()->sectionSize(column));
  return widths;
}

void BoardView::SetColumnWidths(const std::vector<int>& widths) {
  QHeaderView* header = horizontalHeader();
  const std::size_t count =
      std::min(widths.size(), static_cast<std::size_t>(BoardModel::kColumnCount));
  for (std::size_t column = 0; column < count; ++column)
    header->resizeSection(
        static_cast<int>(column),
        std::clamp(widths[column], header->minimumSectionSize(),
                   std::max(header->minimumSectionSize(), kColumnWidthBounds.high)));
}

void BoardView::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  Refresh();
  poll_.start();
}

void BoardView::hideEvent(QHideEvent* event) {
  poll_.stop();
  QTableView::hideEvent(event);
}

void BoardView::paintEvent(QPaintEvent* event) {
  ++paints_;
  QTableView::paintEvent(event);
}

}  // namespace veltrane
