#include "settings/PacingSettings.h"

#include <string_view>

namespace veltrane {

bool IsProxyAddress(const std::string& address) {
  for (const char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  for (const std::string_view scheme : {"http://", "https://", "socks5://", "socks5h://"}) {
    if (address.size() <= scheme.size() || address.compare(0, scheme.size(), scheme) != 0) continue;
    // The host follows the login, if any; a path or a query has no place.
    std::string_view rest = std::string_view(address).substr(scheme.size());
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
      rest = rest.substr(at + 1);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    return !rest.empty() && rest.front() != ':' &&
           rest.find_first_of("/?#") == std::string_view::npos;
  }
  return false;
}

}  // namespace veltrane
