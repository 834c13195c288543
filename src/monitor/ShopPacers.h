#pragma once

#include <cstddef>

#include "monitor/ShopHealth.h"
#include "monitor/ShopPacer.h"
#include "settings/PacingSettings.h"
#include "settings/Shop.h"

namespace veltrane {

// The pacer of each shop, its services named as the log names them in
// ShopHealth. One per session, for the life of the session: a hold a shop
// asked for outlasts a stop and a new start of the run.
struct ShopPacers {
  // The services of each pacer, in its order.
  static constexpr std::size_t kJdItemPage = 0;
  static constexpr std::size_t kJdChat = 1;
  static constexpr std::size_t kJdStock = 2;
  static constexpr std::size_t kTmallItemPage = 0;

  ShopPacers(const PacingSettings& pacing, const ShopHealth& health, const ShopPacer::LogLine& log,
             const ShopPacer::Clock& clock = {})
      : jd({health.jdItemPage.Name(), health.jdChat.Name(), health.jdStock.Name()}, pacing.jd, log,
           clock),
        tmall({health.tmallItemPage.Name()}, pacing.tmall, log, clock) {}

  ShopPacer jd;
  ShopPacer tmall;

  [[nodiscard]] ShopPacer& Of(Shop shop) { return shop == Shop::kJd ? jd : tmall; }
};

}  // namespace veltrane
