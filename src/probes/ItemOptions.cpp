/*
 * Looks up the options of one item and turns them into a region row or a reason to hold an alert
 * back; an item without options gets the run's region and no price limit.
 */
#include "probes/ItemOptions.h"

#include "text/Encoding.h"

namespace veltrane {
namespace {

const WatchedItem* OptionsOf(const MonitorSession& session, Shop shop, int index) {
  const std::vector<WatchedItem>& options =
      shop == Shop::kJd ? session.jdOptions : session.tmallOptions;
  // With two options, 1 and 2 pass while 0 and 3 give null.
  if (index < 1 || static_cast<std::size_t>(index) > options.size()) return nullptr;
  return &options[static_cast<std::size_t>(index) - 1];
}

}  // namespace

int RegionRowOf(const MonitorSession& session, Shop shop, int index) {
  const WatchedItem* item = OptionsOf(session, shop, index);
  // The stored row counts from 0, so 0 becomes 1.
  if (item != nullptr && item->regionRow) return *item->regionRow + 1;
  return session.regionIndex;
}

std::string PriceHoldsBack(const MonitorSession& session, Shop shop, int index,
                           const std::string& price) {
  const WatchedItem* item = OptionsOf(session, shop, index);
  if (item == nullptr || !item->maxPriceFen) return {};
  const std::string target = FenAsYuan(*item->maxPriceFen);
  // A shop's price is ASCII where it reads as yuan at all.
  const std::optional<std::int64_t> fen = YuanInFen(price);
  // With a target set, an unreadable price holds the alert back.
  if (!fen) return SysText("价格未知，目标价 ") + target;
  if (*fen > *item->maxPriceFen) return SysText("高于目标价 ") + target;
  return {};
}

}  // namespace veltrane
