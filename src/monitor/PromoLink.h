#pragma once

namespace veltrane {

// Asks the promotion-lookup service (the setting PromoLookupAddress) for an
// item's promotion link, with the shopping app's cookie and user agent, and
// opens the link it gets. Once per program start, as the last step of the
// created event, on the window's thread (which waits for the request). Every
// failure is silent. An empty PromoLookupAddress makes no request at all.
void FetchPromoLink();

}  // namespace veltrane
