/*
 * Turns board rows into table lines whose texts and sort keys are worked out once, when a row
 * arrives, and afterwards only looked up. Show compares the new rows with the stored ones,
 * rebuilds the lines that differ through MakeLine and tells the views; data then answers each role
 * from the stored line. Only the state's colours are looked up at paint time, from the same table
 * that gives its sort rank.
 */
#include "platform/qt/BoardModel.h"

#include <QBrush>
#include <QColor>
#include <limits>

#include "platform/qt/QtText.h"
#include "text/LogField.h"

namespace veltrane {
namespace {

// Cells are narrow; the tooltip shows a cell's whole text.
constexpr std::size_t kNameCharacters = 200;
constexpr std::size_t kCellCharacters = 60;

// How a state looks in its cell, and where it sorts: the items a user acts
// on first.
struct StateLook {
  // Colours are written without alpha; QColor built from a QRgb ignores alpha and is opaque.
  QRgb text;
  QRgb back;
  int rank;
};

StateLook LookOf(ItemState state) {
  switch (state) {
    case ItemState::kInStock:
      return {0x0b5d1e, 0xc8ecd0, 0};
    case ItemState::kSaleSoon:
      return {0x0b3d91, 0xd2e3fc, 1};
    case ItemState::kItemFailing:
      return {0x7a4100, 0xfde8c4, 2};
    case ItemState::kServiceFailing:
      return {0xa50e0e, 0xfad2cf, 3};
    case ItemState::kHeld:
      return {0x6a1b9a, 0xf1e4f7, 4};
    case ItemState::kNotBuyable:
      return {0x37474f, 0xeceff1, 5};
    case ItemState::kOffShelf:
      return {0x5d4037, 0xefe3dc, 6};
    case ItemState::kNotChecked:
      break;
  }
  // Not checked, and a value outside the enum, get the plain look and sort last.
  return {0x5f6368, 0xffffff, 7};
}

QString Cell(const std::string& shopText, std::size_t characters = kCellCharacters) {
  return ToQString(LogField(shopText, characters));
}

QString TimeCell(const std::optional<DateTime>& when) {
  return when ? QString::fromStdString(TimeToText(*when)) : QStringLiteral("-");
}

// A missing time gets -1, which sorts before any time from the epoch on.
qint64 TimeKey(const std::optional<DateTime>& when) {
  return when ? static_cast<qint64>(when->time_since_epoch().count()) : -1;
}

// Ids and Tmall quantities are digits: padded, they sort as numbers, and
// texts (a JD stock text) after them.
QString TextKey(const QString& text) {
  // Under 40 characters, so padding lines up the last digits: "9" sorts before "10". A longer run
  // of digits, or an empty text, is keyed as text.
  bool digits = !text.isEmpty() && text.size() < 40;
  for (const QChar c : text) digits = digits && c.isDigit();
  return digits ? text.rightJustified(40, QLatin1Char('0')) : QStringLiteral("~") + text;
}

// A price as a number (read with a point, whatever the locale); none
// (empty, or not a number) below every price.
double PriceKey(const QString& price) {
  bool ok = false;
  const double value = price.toDouble(&ok);
  return ok ? value : std::numeric_limits<double>::lowest();
}

}  // namespace

BoardModel::Line BoardModel::MakeLine(BoardRow row) {
  Line line;
  auto& t = line.texts;
  auto& k = line.sortKeys;
  t[kShopColumn] = row.shop == Shop::kJd ? QStringLiteral("京东") : QStringLiteral("天猫");
  // Sorts by the enum's value, not by the label shown.
  k[kShopColumn] = static_cast<int>(row.shop);
  t[kIdColumn] = Cell(row.id);
  k[kIdColumn] = TextKey(t[kIdColumn]);
  t[kStateColumn] = ToQString(StateLabel(row.state, row.saleStartMs));
  if (!row.reason.empty()) t[kStateColumn] += QStringLiteral("（%1）").arg(Cell(row.reason));
  // A sale soon sorts by its start.
  const qint64 sale = row.state == ItemState::kSaleSoon ? row.saleStartMs : 0;
  // The rank fills the digits above 10^13, so a start time below that never crosses into the next
  // rank: rank 1 with a start of 1,700,000,000,000 gives 11,700,000,000,000, still under rank 2's
  // 20,000,000,000,000.
  k[kStateColumn] = static_cast<qint64>(LookOf(row.state).rank) * 10'000'000'000'000 + sale;
  t[kPriceColumn] = Cell(row.price);
  // Read from the fitted cell text, so the order follows what is shown.
  k[kPriceColumn] = PriceKey(t[kPriceColumn]);
  t[kStockColumn] = Cell(row.stock);
  k[kStockColumn] = TextKey(t[kStockColumn]);
  t[kLastCheckColumn] = TimeCell(row.lastCheck);
  k[kLastCheckColumn] = TimeKey(row.lastCheck);
  t[kStateSinceColumn] = TimeCell(row.stateSince);
  k[kStateSinceColumn] = TimeKey(row.stateSince);
  t[kChecksColumn] = QString::number(row.checks);
  k[kChecksColumn] = static_cast<qulonglong>(row.checks);
  t[kNameColumn] = Cell(row.name, kNameCharacters);
  k[kNameColumn] = t[kNameColumn];
  // Moved last, because every cell above reads from row.
  line.row = std::move(row);
  return line;
}

void BoardModel::Show(std::vector<BoardRow> rows) {
  // Items are matched by position, so the same items in another order count as different. Unequal
  // sizes skip the loop, which keeps lines_[i] in range.
  bool sameItems = rows.size() == lines_.size();
  for (std::size_t i = 0; sameItems && i < rows.size(); ++i)
    sameItems = rows[i].shop == lines_[i].row.shop && rows[i].id == lines_[i].row.id;
  if (!sameItems) {
    // A reset makes views drop their selection and current row, which is why rows of unchanged
    // items take the path below instead.
    beginResetModel();
    lines_.clear();
    lines_.reserve(rows.size());
    for (BoardRow& row : rows) lines_.push_back(MakeLine(std::move(row)));
    endResetModel();
    return;
  }
  // Each run of changed rows is told once: a view repaints those rows, and
  // a sorting proxy places only them again.
  const int last = kColumnCount - 1;
  // With five rows of which 1, 2 and 4 differ, this emits 1 to 2, then 4 to 4. When nothing
  // differs, or both sides are empty, no signal goes out.
  std::size_t i = 0;
  while (i < rows.size()) {
    if (rows[i] == lines_[i].row) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    for (; i < rows.size() && !(rows[i] == lines_[i].row); ++i)
      lines_[i] = MakeLine(std::move(rows[i]));
    // Sent after the lines are replaced, since views and the sorting proxy may read data during
    // the signal. Here i is one past the run.
    Q_EMIT dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(i) - 1, last));
  }
}

// The pointer leads into lines_, so the next Show may change or free what it points to.
const BoardRow* BoardModel::RowAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= lines_.size()) return nullptr;
  return &lines_[static_cast<std::size_t>(row)].row;
}

int BoardModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a flat table.
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int BoardModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant BoardModel::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1, so RowAt returns null and the answer is an empty variant.
  const BoardRow* row = RowAt(index.row());
  const int column = index.column();
  if (row == nullptr || column < 0 || column >= kColumnCount) return {};
  const Line& line = lines_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return line.texts[static_cast<std::size_t>(column)];
    case kSortRole:
      return line.sortKeys[static_cast<std::size_t>(column)];
    case Qt::ForegroundRole:
      if (column == kStateColumn) return QBrush(QColor(LookOf(row->state).text));
      // An empty variant leaves the colour to the view's palette.
      return {};
    case Qt::BackgroundRole:
      if (column == kStateColumn) return QBrush(QColor(LookOf(row->state).back));
      return {};
    case Qt::TextAlignmentRole:
      // Numbers align right so that their digits line up.
      if (column == kPriceColumn || column == kChecksColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant BoardModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headings and other roles get the empty default.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kShopColumn:
      return QStringLiteral("商店");
    case kIdColumn:
      return QStringLiteral("编号");
    case kStateColumn:
      return QStringLiteral("状态");
    case kPriceColumn:
      return QStringLiteral("价格");
    case kStockColumn:
      return QStringLiteral("库存");
    case kLastCheckColumn:
      return QStringLiteral("上次检查");
    case kStateSinceColumn:
      return QStringLiteral("状态始于");
    case kChecksColumn:
      return QStringLiteral("检查次数");
    case kNameColumn:
      return QStringLiteral("商品名");
    default:
      return {};
  }
}

}  // namespace veltrane
