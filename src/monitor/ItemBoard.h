#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/CheckResult.h"
#include "settings/ItemIds.h"
#include "text/TimeUtilities.h"

namespace veltrane {

// Where a watched item stands, as the board shows it.
enum class ItemState {
  kNotChecked,      // no check of this run has ended yet
  kInStock,         // buyable
  kNotBuyable,      // 无货, price -1, quantity at or under the threshold, a sale further ahead
  kOffShelf,        // 已下柜 / 已下架
  kSaleSoon,        // a sale starts within 15 minutes
  kItemFailing,     // the item's page is missing or its data cannot be read
  kServiceFailing,  // the shop service fails (or the check was abandoned)
  kHeld,            // a service the check needs asked to be left alone for a while
                    // (the last: ItemStateFromName goes through them up to it)
};

// The short Chinese label of a state, led by a symbol so that no state is
// told by colour alone (system text): "○ 未检查", "✔ 有货", "✘ 无货",
// "⊘ 已下架", "◷ HH:MM 开售" (the sale's local start), "⚠ 商品出错",
// "⚡ 服务出错", "⏸ 暂停请求".
[[nodiscard]] std::string StateLabel(ItemState state, std::int64_t saleStartMs = 0);

// A state's name for files and programs, never translated: "not-checked",
// "in-stock", "not-buyable", "off-shelf", "sale-soon", "item-failing",
// "service-failing", "held".
[[nodiscard]] const char* ItemStateName(ItemState state);
// The state a name stands for; nullopt for a name this program does not
// know (a newer one's).
[[nodiscard]] std::optional<ItemState> ItemStateFromName(std::string_view name);

// One watched item and what was last seen of it. Texts are system text.
struct BoardRow {
  Shop shop = Shop::kJd;
  std::string id;
  std::string link;  // the item's page (ItemLink); empty where the run gave none
  ItemState state = ItemState::kNotChecked;
  std::string name;    // the item's name or title, as last seen
  std::string price;   // as last seen; empty where no answer gave one
  std::string stock;   // the JD stock text without markup, or the Tmall quantity
  std::string reason;  // why it fails, or why an item in stock is not at its price
  std::int64_t saleStartMs = 0;
  std::optional<DateTime> lastCheck;   // when its last check ended
  std::optional<DateTime> stateSince;  // when its state last changed
  std::uint64_t checks = 0;            // checks of this run that ended
  std::uint64_t shownCheck = 0;        // the number of the check the row shows

  bool operator==(const BoardRow&) const = default;
};

// One kept observation of an item, as a chart draws it.
struct HistoryPoint {
  std::int64_t timeMs = 0;               // ms since the Unix epoch
  std::optional<std::int64_t> priceFen;  // nullopt: no price known then
  bool inStock = false;
};

// The item board: one row per watched item of the run, fed by the checks as
// they end, read by the window (a table) and the headless front end (a
// status line, a table on SIGUSR1). Toolkit-free.
//
// Checks of one item may overlap and end in any order: a result whose check
// began before the one the row shows is counted but changes nothing else,
// so the row always shows the newest check that ended.
//
// Readers poll: Version changes with every change, and a reader that finds
// it unchanged has nothing to redraw. A window that looks ten times a
// second repaints at most ten times a second, however many checks end.
//
// Threads: any. One mutex; Rows copies under it.
class ItemBoard {
 public:
  ItemBoard() = default;
  ItemBoard(const ItemBoard&) = delete;
  ItemBoard& operator=(const ItemBoard&) = delete;

  // The items a run watches, in the order of its lists (JD first): one row
  // each, not checked yet. What the board held before goes. The links are
  // the items' pages in the same order; a row without one (a shorter list
  // or none) has an empty link.
  void Watch(const std::vector<std::string>& jdIds, const std::vector<std::string>& tmallIds,
             const std::vector<std::string>& jdLinks = {},
             const std::vector<std::string>& tmallLinks = {});
  // The check of item `index` (1-based in its shop's list) ended with
  // `result` at `now`. An index outside the lists is ignored.
  void Record(Shop shop, int index, const CheckResult& result, DateTime now);

  // Every item of `shop` waits out its shop's hold (`reason`: why, in the
  // log's words) from `now`: shown held until a check newer than the hold
  // ends. No check is counted.
  void ShowHeld(Shop shop, const std::string& reason, DateTime now);

  [[nodiscard]] std::vector<BoardRow> Rows() const;
  [[nodiscard]] std::uint64_t Version() const { return version_.load(); }

  // Told of every row a check changed (the new row, a copy), on the
  // check's thread and outside the board's lock, so that it may take its
  // time; the history keeps what it is told. Set before the first run (the
  // window's thread, as the session is made), never while checks run.
  using Observer = std::function<void(const BoardRow&)>;
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  // Where the kept history of an item comes from, for a chart of it: the
  // program connects the history store here (set as the observer is). The
  // board holds none of it.
  using HistorySource = std::function<std::vector<HistoryPoint>(Shop shop, const std::string& id,
                                                                std::int64_t sinceMs)>;
  void SetHistorySource(HistorySource source) { history_ = std::move(source); }
  [[nodiscard]] bool HasHistory() const { return static_cast<bool>(history_); }
  // The item's kept observations at or after `sinceMs`, oldest first; none
  // without a source. Any thread; it reads the disk, so not for every paint.
  [[nodiscard]] std::vector<HistoryPoint> History(Shop shop, const std::string& id,
                                                  std::int64_t sinceMs) const {
    return history_ ? history_(shop, id, sinceMs) : std::vector<HistoryPoint>();
  }

  // How many rows stand in each state, for a one-line summary.
  struct Tally {
    int notChecked = 0;
    int inStock = 0;
    int notBuyable = 0;  // off the shelf and sales ahead included
    int failing = 0;     // item or service
    int held = 0;        // waiting out a shop's hold
  };
  [[nodiscard]] Tally Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<BoardRow> rows_;  // guarded by mutex_
  std::size_t jdCount_ = 0;     // guarded by mutex_
  std::atomic<std::uint64_t> version_{0};
  Observer observer_;
  HistorySource history_;
};

// A one-line summary of the board: "3 有货 · 10 无货 · 1 失败 · 4 暂停 · 2 未检查"
// (the parts that are not 0; "没有商品" for an empty board). System text.
[[nodiscard]] std::string BoardSummary(const ItemBoard::Tally& tally);

}  // namespace veltrane
