/*
 * Picks the address pattern by shop; any shop other than kJd takes the Tmall form.
 */
#include "monitor/ItemLink.h"

#include "http/UrlEncoding.h"

namespace veltrane {

std::string ItemLink(const Settings& settings, Shop shop, const std::string& id) {
  if (shop == Shop::kJd) return settings.jdItemHost + "/" + PercentEncode(id) + ".html";
  return settings.tmallItemHost + "/item.htm?id=" + PercentEncode(id, ",");
}

}  // namespace veltrane
