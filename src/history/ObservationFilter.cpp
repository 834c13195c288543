#include "history/ObservationFilter.h"

namespace veltrane {

const char* ShopName(Shop shop) { return shop == Shop::kJd ? "jd" : "tmall"; }

bool ObservationFilter::Keep(const Observation& o) {
  const std::string key = std::string(ShopName(o.shop)) + '/' + o.item;
  auto found = last_.find(key);
  if (found != last_.end()) {
    const Kept& kept = found->second;
    const bool same = kept.state == o.state && kept.price == o.price && kept.stock == o.stock;
    // A clock set back counts as an hour gone: the row is kept.
    const std::int64_t quiet = o.timeMs - kept.timeMs;
    if (same && quiet >= 0 && quiet < kQuietRowEvery.count()) return false;
  } else if (last_.size() >= kMostItems) {
    last_.clear();
  }
  last_[key] = {o.state, o.price, o.stock, o.timeMs};
  return true;
}

}  // namespace veltrane
