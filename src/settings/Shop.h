#pragma once

namespace veltrane {

// The shops an item can be watched in.
enum class Shop { kJd, kTmall };

}  // namespace veltrane
