#pragma once

#include <cstdint>
#include <string>

#include "settings/ItemIds.h"

namespace veltrane {

// One check of a watched item as the history keeps it. Texts are UTF-8.
struct Observation {
  std::int64_t timeMs = 0;  // when the check ended, ms since the Unix epoch
  Shop shop = Shop::kJd;
  std::string item;   // the item's id
  std::string state;  // ItemStateName of the board's state ("in-stock", ...)
  std::string price;  // empty where no answer gave one
  std::string stock;  // the JD stock text or the Tmall quantity
  std::string name;

  bool operator==(const Observation&) const = default;
};

// "jd" or "tmall", as the history file names the shops.
[[nodiscard]] const char* ShopName(Shop shop);

}  // namespace veltrane
