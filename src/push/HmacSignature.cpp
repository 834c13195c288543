#include "push/HmacSignature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>

namespace veltrane {

std::optional<std::string> HmacSha256(std::string_view key, std::string_view data) {
  if (key.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  // An empty view may carry a null pointer, which some OpenSSL versions take
  // for "no key" rather than an empty one.
  static const unsigned char kNothing = 0;
  const void* keyBytes = key.empty() ? &kNothing : static_cast<const void*>(key.data());
  const auto* dataBytes =
      data.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(data.data());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), dataBytes, data.size(), digest,
           &length) == nullptr) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace veltrane
