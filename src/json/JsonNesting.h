#pragma once

#include <cstddef>
#include <string_view>

namespace veltrane {

// True when `text`, read as JSON, opens more than `limit` arrays or objects
// inside one another at some point. Only brackets outside strings count, so
// the answer holds for JSON and errs on the safe side for text that is no
// JSON. Strings are system text, stepped by character as the conversion for
// the engine steps them (SystemCharLength), so a trail byte that looks like
// a backslash escapes nothing and a lead byte cannot hide the quote after
// it. Linear in the size, no allocation, any thread.
//
// For the script engine, which parses JSON by recursion on the native stack
// and does not watch how much of it is left: data deeper than a worker's
// stack holds must never reach it.
[[nodiscard]] bool JsonNestsDeeperThan(std::string_view text, std::size_t limit);

}  // namespace veltrane
