#pragma once

#include <httplib.h>

#include "shopsim/ShopState.h"
#include "shopsim/ShopTypes.h"

namespace veltrane {

// The /admin/ endpoints: item states, faults, latency and the promotion
// answer changed over HTTP, for the server program and for tests that would
// rather not link the simulator. Admin requests are neither recorded nor
// faulted. Any thread.
class AdminEndpoints {
 public:
  static void Handle(ShopState& state, const RecordedRequest& request,
                     const httplib::Request& parsed, httplib::Response& response);
};

}  // namespace veltrane
