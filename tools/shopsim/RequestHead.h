#pragma once

#include <string>
#include <string_view>

#include "shopsim/ShopTypes.h"

// Reading a request head as it came off the wire, and the small decoders the
// endpoints share. Pure functions; any thread.

namespace veltrane {

// Fills method, target, path, query, version, proxied, headerLines and
// headers of `request` from the raw head (request line, header lines, blank
// line). False when the request line is not "METHOD TARGET VERSION".
bool ParseRequestHead(std::string_view head, RecordedRequest& request);

// %XX sequences decoded; '+' and malformed escapes kept as they are.
[[nodiscard]] std::string PercentDecode(std::string_view text);
// "a=1&b=2" split at '&' and each piece's first '=', values percent-decoded.
[[nodiscard]] HeaderList SplitFormFields(std::string_view body);
[[nodiscard]] bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace veltrane
