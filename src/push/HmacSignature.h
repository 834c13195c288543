#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The HMAC-SHA256 of `data` under `key`: the 32 raw bytes, or nullopt when
// OpenSSL cannot make it. Pure; any thread.
[[nodiscard]] std::optional<std::string> HmacSha256(std::string_view key, std::string_view data);

}  // namespace veltrane
