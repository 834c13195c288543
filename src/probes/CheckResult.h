#pragma once

#include <string>
#include <utility>

namespace veltrane {

// What one check of an item found. A probe returns it; the task that ran
// the probe decides from it whether the worker pauses (CheckFinished), so
// that no way out of a probe can forget the pause and make a worker hammer
// the shop.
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
  // Why a check failed, in the log's words (system text); empty otherwise.
  std::string reason;

  [[nodiscard]] static CheckResult Of(Kind kind, std::string reason = {}) {
    return {kind, std::move(reason)};
  }
};

}  // namespace veltrane
