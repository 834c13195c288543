/*
 * Draws the price history of one shop item as a stepped line, with the times it was in stock
 * shaded green. ShowItem chooses the item and opens the window; Redraw reads the history from the
 * board again and builds a whole new chart, which replaces the one in the view. Redraw also runs
 * when another period is picked and, while the window is visible, at each tick of a timer, so the
 * right edge keeps up with the present. Until ShowItem has supplied a board, Redraw does nothing.
 */
#include "platform/qt/PriceChart.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <memory>

#include "platform/qt/QtText.h"
#include "text/LogField.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

constexpr std::int64_t kDayMs = 24LL * 3'600'000;

struct Period {
  const char* label;
  std::int64_t spanMs;  // 0: all the history kept
};
// The combo box is filled in this order and Redraw uses its index to look up the span here, so the
// order of the entries ties the two together.
constexpr std::array<Period, 4> kPeriods = {{
    {"最近一天", kDayMs},
    {"最近一周", 7 * kDayMs},
    {"最近一个月", 30 * kDayMs},
    {"全部", 0},
}};

// Prices are kept in whole fen and divided only for display: 12999 becomes 129.99.
double Yuan(std::int64_t fen) { return static_cast<double>(fen) / 100; }

}  // namespace

// The longer the span, the coarser the label. Each limit belongs to the finer format: exactly one
// day still gives "HH:mm", one millisecond more gives "MM-dd HH:mm". The year appears only beyond
// 366 days, where month and day could repeat.
const char* TimeAxisFormat(std::int64_t spanMs) {
  if (spanMs <= 3'600'000) return "HH:mm:ss";
  if (spanMs <= kDayMs) return "HH:mm";
  if (spanMs <= 7 * kDayMs) return "MM-dd HH:mm";
  if (spanMs <= 366 * kDayMs) return "MM-dd";
  return "yyyy-MM-dd";
}

PriceChart::PriceChart(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("价格走势"));
  // Selecting rows with the keyboard goes on in the board: the chart never
  // takes the focus from it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(560, 320);
  for (const Period& period : kPeriods) period_.addItem(QString::fromUtf8(period.label));
  // Starts with the week. The signal is connected further down, so this choice draws nothing.
  period_.setCurrentIndex(1);
  period_.setAccessibleName(QStringLiteral("时间范围"));
  view_.setRenderHint(QPainter::Antialiasing);
  view_.setAccessibleName(QStringLiteral("价格走势图"));
  view_.setAccessibleDescription(
      QStringLiteral("所选商品的价格随时间的变化，有货的时段以绿色标出"));
  auto* layout = new QVBoxLayout(this);  // owned by this widget
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(&period_);
  layout->addWidget(&note_);
  // The stretch factor gives the chart all the height that the period box and the note leave over.
  layout->addWidget(&view_, 1);
  connect(&period_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, [this] { Redraw(); });
}

// The timer runs only between show and hide, so a hidden chart does not keep reading the history.
void PriceChart::showEvent(QShowEvent* event) {
  refresh_.start();
  QWidget::showEvent(event);
}

void PriceChart::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QWidget::hideEvent(event);
}

void PriceChart::ShowItem(const ItemBoard& board, Shop shop, const std::string& id,
                          const std::string& name) {
  // Only the address is kept, and later redraws read through it, so the board has to live as long
  // as this window can redraw. The id is copied.
  board_ = &board;
  shop_ = shop;
  id_ = id;
  setWindowTitle(QStringLiteral("%1 %2 %3 — 价格走势")
                     .arg(shop == Shop::kJd ? QStringLiteral("京东") : QStringLiteral("天猫"),
                          ToQString(LogField(id, 20)), ToQString(LogField(name, 40))));
  // Drawn before it is shown, so the window does not open with the chart of the item chosen
  // before.
  Redraw();
  // Beside the main window the first time, never over the board it serves;
  // where the user moves it, it stays.
  if (!placed_ && parentWidget() != nullptr) {
    move(parentWidget()->frameGeometry().topRight() + QPoint(8, 0));
    placed_ = true;
  }
  show();
  raise();
}

void PriceChart::Redraw() {
  if (board_ == nullptr) return;
  // A combo box without a selection reports -1; that falls back to the first period.
  const Period& period = kPeriods[static_cast<std::size_t>(std::max(0, period_.currentIndex()))];
  const std::int64_t now = Now().time_since_epoch().count();
  const std::int64_t since = period.spanMs == 0 ? 0 : now - period.spanMs;
  const std::vector<HistoryPoint> points = board_->History(shop_, id_, since);

  auto chart = std::make_unique<QChart>();
  chart->legend()->setVisible(false);
  chart->setMargins(QMargins(2, 2, 2, 2));
  auto price = std::make_unique<QLineSeries>();
  price->setName(QStringLiteral("价格（元）"));
  std::int64_t low = 0, high = 0;
  bool anyPrice = false;
  // A price holds until the next observation: the line steps.
  for (std::size_t i = 0; i < points.size(); ++i) {
    // An observation without a price ends the step before it but adds no points of its own.
    if (!points[i].priceFen) continue;
    const double y = Yuan(*points[i].priceFen);
    // Each price gives two points, its start and its end. With 100 at 10:00, 90 at 11:00 and the
    // present at 12:00, the line runs level at 100 until 11:00, drops straight down and runs level
    // at 90 until 12:00.
    const std::int64_t until = i + 1 < points.size() ? points[i + 1].timeMs : now;
    price->append(static_cast<double>(points[i].timeMs), y);
    price->append(static_cast<double>(until), y);
    low = anyPrice ? std::min(low, *points[i].priceFen) : *points[i].priceFen;
    high = anyPrice ? std::max(high, *points[i].priceFen) : *points[i].priceFen;
    anyPrice = true;
  }
  // Two points were added for each observation with a price, hence the half.
  pricePoints_ = static_cast<int>(price->count() / 2);
  const double bottom = anyPrice ? Yuan(low) * 0.95 : 0;
  // Five percent of room on both sides: prices from 100 to 200 give 95 to 210. The axis is at
  // least 1 yuan high, so a single price of 5 gives 4.75 to 5.75 and a price of 0 gives 0 to 1.
  const double top = anyPrice ? std::max(Yuan(high) * 1.05, bottom + 1) : 1;
  const qint64 left = points.empty() ? since : points.front().timeMs;

  // The axis covers at least a minute, so an item first seen five seconds ago does not get a range
  // of almost no width.
  const qint64 shownFrom = std::min<qint64>(left, now - 60'000);
  auto timeAxis = std::make_unique<QDateTimeAxis>();
  timeAxis->setFormat(QString::fromUtf8(TimeAxisFormat(now - shownFrom)));
  timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(shownFrom),
                     QDateTime::fromMSecsSinceEpoch(now));
  auto priceAxis = std::make_unique<QValueAxis>();
  priceAxis->setRange(bottom, top);
  priceAxis->applyNiceNumbers();
  // The shading spans the axis as its round numbers drew it.
  const double shadeBottom = priceAxis->min();
  const double shadeTop = priceAxis->max();
  priceAxis->setLabelFormat(QStringLiteral("%.2f"));
  // The chart takes ownership of both axes below; these plain pointers are kept to attach each
  // series to them.
  QDateTimeAxis* x = timeAxis.get();
  QValueAxis* y = priceAxis.get();
  chart->addAxis(timeAxis.release(), Qt::AlignBottom);
  chart->addAxis(priceAxis.release(), Qt::AlignLeft);

  // Each stretch in stock, from its first observation to the next one that
  // is not, shaded across the whole height.
  inStockStretches_ = 0;
  // The index moves past a whole stretch at once. With out, in, in, out, the second and third
  // observations form one stretch that ends at the time of the fourth; a stretch still in stock at
  // the end runs to the present.
  for (std::size_t i = 0; i < points.size();) {
    if (!points[i].inStock) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < points.size() && points[end].inStock) ++end;
    const double from = static_cast<double>(points[i].timeMs);
    const double to = static_cast<double>(end < points.size() ? points[end].timeMs : now);
    // An area series does not own its edges: they are its children, gone
    // with it.
    auto area = std::make_unique<QAreaSeries>();
    auto upper = std::make_unique<QLineSeries>();
    auto lower = std::make_unique<QLineSeries>();
    upper->append(from, shadeTop);
    upper->append(to, shadeTop);
    lower->append(from, shadeBottom);
    lower->append(to, shadeBottom);
    upper->setParent(area.get());
    lower->setParent(area.get());
    area->setUpperSeries(upper.release());
    area->setLowerSeries(lower.release());
    area->setName(QStringLiteral("有货"));
    area->setColor(QColor(0x2e, 0x9d, 0x4a, 0x50));
    area->setBorderColor(QColor(0x2e, 0x9d, 0x4a, 0x50));
    QAreaSeries* shown = area.get();
    chart->addSeries(area.release());
    // An axis can be attached only to a series that is already in the same chart, so this follows
    // addSeries.
    shown->attachAxis(x);
    shown->attachAxis(y);
    ++inStockStretches_;
    i = end;
  }
  QLineSeries* line = price.get();
  chart->addSeries(price.release());
  line->attachAxis(x);
  line->attachAxis(y);
  line->setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 2));

  // Four cases, from no observation at all to a range of prices. The comparison of low and high is
  // made in whole fen, so it is exact.
  if (points.empty())
    note_.setText(QStringLiteral("这段时间没有记录"));
  else if (!anyPrice)
    note_.setText(QStringLiteral("记录里没有价格；绿色为有货的时段"));
  else if (low == high)
    note_.setText(
        QStringLiteral("价格 %1 元；绿色为有货的时段").arg(QString::number(Yuan(low), 'f', 2)));
  else
    note_.setText(
        QStringLiteral("价格 %1 – %2 元；绿色为有货的时段")
            .arg(QString::number(Yuan(low), 'f', 2), QString::number(Yuan(high), 'f', 2)));
  // The view takes the new chart and lets go of the one it showed before,
  // which is ours to delete.
  const std::unique_ptr<QChart> previous(view_.chart());
  // The old chart is deleted when `previous` goes out of scope, after the view has switched to the
  // new one; deleted earlier, it would leave the view pointing at a chart that is gone.
  view_.setChart(chart.release());
}

}  // namespace veltrane
