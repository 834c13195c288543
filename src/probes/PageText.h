#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// A shop page's body as system text. A page that declares UTF-8 (in its
// Content-Type header or in a meta charset near its top) is converted to GBK,
// so that the probes' markers match it; any other page, declared GBK or
// declaring nothing, is taken as it is.
[[nodiscard]] std::string PageAsSystemText(std::string body, std::string_view responseHeaders);

}  // namespace veltrane
