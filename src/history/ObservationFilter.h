#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "history/Observation.h"

namespace veltrane {

// Which observations the history keeps: the first of each item, every one
// that differs from the last one kept of its item in state, price or stock,
// and one an hour while nothing changes, so that a chart of a quiet item
// still shows that it was watched. Not thread-safe: one owner (the store,
// under its lock).
class ObservationFilter {
 public:
  static constexpr std::chrono::milliseconds kQuietRowEvery = std::chrono::hours(1);
  // Items remembered; past this the memory starts afresh (every item then
  // keeps its next observation), so that no list can make it grow for ever.
  static constexpr std::size_t kMostItems = 100'000;

  [[nodiscard]] bool Keep(const Observation& observation);

 private:
  struct Kept {
    std::string state;
    std::string price;
    std::string stock;
    std::int64_t timeMs = 0;
  };
  std::unordered_map<std::string, Kept> last_;
};

}  // namespace veltrane
