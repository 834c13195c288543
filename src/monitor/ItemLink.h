#pragma once

#include <string>

#include "settings/Settings.h"
#include "settings/Shop.h"

namespace veltrane {

// The address of an item's page: what an alert opens and sends, and what a
// double click on the board's row opens. JD `{JdItemHost}/{id}.html`, Tmall
// `{TmallItemHost}/item.htm?id={id}`, the id percent-encoded so that no id
// can add a path or a query key (a Tmall id keeps its commas, as the shop
// writes them). `id` is system text as the lists hold it; the address is
// system text too (the host's text, then ASCII). The probes and the board
// both take their links from here, so the page opened from the board is the
// one the alert names. Any thread.
[[nodiscard]] std::string ItemLink(const Settings& settings, Shop shop, const std::string& id);

}  // namespace veltrane
