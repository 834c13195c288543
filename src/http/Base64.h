#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// The Base64 encoding of `bytes` as RFC 4648 defines it (standard alphabet,
// "=" padding). Empty input gives empty text. Pure; callable from any thread.
[[nodiscard]] std::string Base64Encode(std::string_view bytes);

}  // namespace veltrane
