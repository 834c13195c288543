#pragma once

#include <cstddef>
#include <string_view>

namespace veltrane {

// The one check of a web address's scheme, for the settings file's
// addresses and for what is handed to a browser.

// The length of the "http://" or "https://" that `address` starts with,
// its letters in any case (schemes are case-insensitive, RFC 3986); 0 when
// it starts with neither. Plain code, any thread.
[[nodiscard]] std::size_t WebSchemeLength(std::string_view address);

// True for an address that starts with http:// or https:// in any letter
// case. Nothing after the scheme is checked.
[[nodiscard]] bool IsWebAddress(std::string_view address);

}  // namespace veltrane
