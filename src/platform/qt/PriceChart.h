#pragma once

#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "monitor/ItemBoard.h"

namespace veltrane {

// How the time axis labels a stretch of `spanMs`: fine enough that its few
// labels differ (seconds for a history of minutes), no finer.
[[nodiscard]] const char* TimeAxisFormat(std::int64_t spanMs);

// A window beside the main one with one item's price over time, the periods
// it was in stock shaded, for the last day, week, month or all the history
// kept. The board view shows it for the row the user selects; it asks the
// board for the item's history (ItemBoard::History) when shown, when the
// period changes and every kRefreshMs while it is shown (a query of one
// item's rows). Window's thread only.
class PriceChart final : public QWidget {
 public:
  static constexpr int kRefreshMs = 5000;

  explicit PriceChart(QWidget* parent = nullptr);

  // Shows the history of item `id` of `shop` from `board`; `name` (system
  // text, a shop's) heads the window.
  void ShowItem(const ItemBoard& board, Shop shop, const std::string& id, const std::string& name);

  // How many points and in-stock stretches the chart now draws (for tests).
  [[nodiscard]] int PricePoints() const { return pricePoints_; }
  [[nodiscard]] int InStockStretches() const { return inStockStretches_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Redraw();

  QComboBox period_;
  QLabel note_;
  QChartView view_;
  QTimer refresh_;
  const ItemBoard* board_ = nullptr;
  Shop shop_ = Shop::kJd;
  std::string id_;
  int pricePoints_ = 0;
  int inStockStretches_ = 0;
  bool placed_ = false;
};

}  // namespace veltrane
