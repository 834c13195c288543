#include "platform/qt/BoardView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <utility>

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
    100,  // 商品名, at least
};

// Texts kept laid out at most; the times of the checks bring new ones every
// second, so the cache starts afresh when it is full.
constexpr qsizetype kMaxPreparedTexts = 4096;

}  // namespace

void BoardCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const QString text = std::exchange(cell.text, QString());
  const QWidget* widget = cell.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // Background, selection and focus, as for any cell.
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
  if (text.isEmpty()) return;
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect room = cell.rect.adjusted(margin, 0, -margin, 0);
  if (room.width() <= 0) return;
  const QStaticText& shown = Prepared(text, room.width(), cell.font, cell.textElideMode);
  const QSizeF size = shown.size();
  const qreal x = cell.displayAlignment.testFlag(Qt::AlignRight) ? room.right() + 1 - size.width()
                                                                 : room.left();
  const qreal y = room.top() + (room.height() - size.height()) / 2;
  const bool selected = cell.state.testFlag(QStyle::State_Selected);
  painter->save();
  painter->setFont(cell.font);
  painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawStaticText(QPointF(x, y), shown);
  painter->restore();
}

const QStaticText& BoardCellPainter::Prepared(const QString& text, int width, const QFont& font,
                                              Qt::TextElideMode elide) const {
  if (font != font_ || prepared_.size() >= kMaxPreparedTexts) {
    prepared_.clear();
    font_ = font;
  }
  const std::pair<QString, int> key(text, width);
  auto found = prepared_.find(key);
  if (found != prepared_.end()) return *found;
  QStaticText laidOut(QFontMetrics(font).elidedText(text, elide, width));
  laidOut.setTextFormat(Qt::PlainText);
  laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
  laidOut.prepare(QTransform(), font);
  return *prepared_.insert(key, std::move(laidOut));
}

BoardView::BoardView(QWidget* parent) : QTableView(parent) {
  sorted_.setSourceModel(&rows_);
  sorted_.setSortRole(BoardModel::kSortRole);
  sorted_.setDynamicSortFilter(true);
  setModel(&sorted_);
  setItemDelegate(&cells_);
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
                     "上次检查、状态始于、检查次数和商品名；双击或按回车键打开商品页面"));

  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { Refresh(); });
  connect(this, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { Open(index); });
  // A row selected (by the mouse or the keyboard) shows its item's history.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            const BoardRow* row = rows_.RowAt(sorted_.mapToSource(current).row());
            if (row == nullptr || board_ == nullptr || !board_->HasHistory()) return;
            if (!chart_) chart_ = std::make_unique<PriceChart>(window());
            chart_->ShowItem(*board_, row->shop, row->id, row->name);
          });
}

void BoardView::Open(const QModelIndex& index) {
  if (!index.isValid()) return;
  const BoardRow* row = rows_.RowAt(sorted_.mapToSource(index).row());
  if (row != nullptr && open_) open_(row->link);
}

// Enter is the keyboard's double click here. It is taken even without a
// current row: in the board it never reaches the window's 开始/停止.
void BoardView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Open(currentIndex());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void BoardView::SetBoard(const ItemBoard* board, std::function<void(const std::string&)> open) {
  // A chart of the board that goes would ask it for its history.
  if (chart_ && board != board_) chart_.reset();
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
  // The last column takes the room the others leave; a width for it would
  // only hold it wider than that room.
  const std::size_t count =
      std::min(widths.size(), static_cast<std::size_t>(BoardModel::kColumnCount - 1));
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
