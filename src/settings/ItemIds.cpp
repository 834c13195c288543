#include "settings/ItemIds.h"

#include <algorithm>
#include <cctype>

namespace veltrane {
namespace {

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Host is `domain` or one of its subdomains.
bool HostIn(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

std::vector<std::string> SplitItemIds(std::string_view text) {
  std::vector<std::string> ids;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(",\r\n");
    std::string_view piece = text.substr(0, end);
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
      ids.emplace_back(piece);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return ids;
}

std::string ItemIdFromLink(std::string_view text, Shop shop) {
  const std::string link = Lower(text);
  std::size_t at = 0;
  if (link.starts_with("https://")) {
    at = 8;
  } else if (link.starts_with("http://")) {
    at = 7;
  } else {
    return {};
  }
  const std::size_t hostEnd = link.find_first_of("/?#", at);
  const std::string host = link.substr(at, hostEnd - at);
  const std::string_view rest =
      hostEnd == std::string::npos ? std::string_view() : std::string_view(link).substr(hostEnd);
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (shop == Shop::kJd) {
    if (!HostIn(host, "jd.com") && !HostIn(host, "jd.hk")) return {};
    // "/100012043978.html" or "/product/100012043978.html".
    if (!path.ends_with(".html")) return {};
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::string_view id = name.substr(0, name.size() - 5);
    return IsDigits(id) ? std::string(id) : std::string();
  }
  if (!HostIn(host, "tmall.com") && !HostIn(host, "taobao.com")) return {};
  const std::size_t query = rest.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view fields = rest.substr(query + 1);
  fields = fields.substr(0, fields.find('#'));
  while (!fields.empty()) {
    const std::size_t end = fields.find('&');
    const std::string_view field = fields.substr(0, end);
    if (field.starts_with("id=") && IsDigits(field.substr(3))) return std::string(field.substr(3));
    if (end == std::string_view::npos) break;
    fields.remove_prefix(end + 1);
  }
  return {};
}

ItemList ReadItemList(std::string_view text, Shop shop) {
  ItemList list;
  for (std::string& piece : SplitItemIds(text)) {
    if (IsDigits(piece)) {
      list.ids.push_back(std::move(piece));
    } else if (std::string id = ItemIdFromLink(piece, shop); !id.empty()) {
      list.ids.push_back(std::move(id));
    } else if (list.bad.empty()) {
      list.bad = std::move(piece);
    }
  }
  return list;
}

}  // namespace veltrane
