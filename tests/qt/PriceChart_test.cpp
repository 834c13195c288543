// The chart's time axis: whatever stretch the history covers, from a minute
// of a fresh run to years, its labels tell the ticks apart and carry no
// seconds nobody needs.

#include "platform/qt/PriceChart.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <set>

namespace veltrane {
namespace {

TEST(TimeAxisFormat, TheAxisLabelsDifferAndAreNoFinerThanNeeded) {
  constexpr std::int64_t kMinute = 60'000;
  constexpr std::int64_t kHour = 60 * kMinute;
  constexpr std::int64_t kDay = 24 * kHour;
  // A chart's axis draws five labels, evenly spread.
  constexpr int kTicks = 5;
  const qint64 start = QDateTime(QDate(2026, 12, 17), QTime(7, 47, 10)).toMSecsSinceEpoch();
  for (const std::int64_t span : {kMinute, 10 * kMinute, kHour, 6 * kHour, 23 * kHour, 3 * kDay,
                                  7 * kDay, 30 * kDay, 200 * kDay, 3 * 365 * kDay}) {
    SCOPED_TRACE(span);
    const QString format = QString::fromUtf8(TimeAxisFormat(span));
    std::set<QString> labels;
    for (int tick = 0; tick < kTicks; ++tick)
      labels.insert(
          QDateTime::fromMSecsSinceEpoch(start + span * tick / (kTicks - 1)).toString(format));
    EXPECT_EQ(labels.size(), static_cast<std::size_t>(kTicks)) << format.toStdString();
    if (span > kHour) {
      EXPECT_FALSE(format.contains(QStringLiteral("ss"))) << format.toStdString();
    }
    if (span > 7 * kDay) {
      EXPECT_FALSE(format.contains(QStringLiteral("HH"))) << format.toStdString();
    }
  }
}

}  // namespace
}  // namespace veltrane
