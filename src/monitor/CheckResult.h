#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace veltrane {

// What one check of an item found. A probe returns it; the task that ran
// the probe pauses as it says (no way out of a probe can forget the pause
// and make a worker hammer the shop), and the item board shows it.
// Texts are system text.
struct CheckResult {
  enum class Kind {
    kBuyable,        // in stock; the alert went out as the policy allowed
    kNotBuyable,     // 无货, no price, too few pieces, or a sale further ahead
    kOffShelf,       // 已下柜 / 已下架
    kSaleSoon,       // a sale starts within the window: asked about again at once
    kItemFailed,     // this item's page or data could not be read
    kServiceFailed,  // a shop service failed, or the stop abandoned the request
  };

  Kind kind = Kind::kServiceFailed;
  // Why a check failed, in the log's words, or why an item in stock is not
  // buyable for the user (its price); empty otherwise.
  std::string reason;
  // The number the check got as it began (RunControl::BeginCheck); 0: none.
  std::uint64_t check = 0;
  // What the answer showed, as far as the check got: the item's name, its
  // price (empty where the answer gives none), its stock (the JD stock text
  // without markup, or the Tmall quantity), and a sale's start (ms since
  // the epoch; 0: none).
  std::string name;
  std::string price;
  std::string stock;
  std::int64_t saleStartMs = 0;

  [[nodiscard]] static CheckResult Of(Kind kind, std::string reason = {}) {
    CheckResult result;
    result.kind = kind;
    result.reason = std::move(reason);
    return result;
  }
};

}  // namespace veltrane
