#pragma once

#include <httplib.h>

#include <optional>
#include <string_view>

#include "shopsim/ConnectionStream.h"
#include "shopsim/ShopState.h"
#include "shopsim/ShopTypes.h"
#include "shopsim/StopSignal.h"

namespace veltrane {

// Answers one request: records it, picks the endpoint by path, then applies
// latency and any fault. Shared by all worker threads of one run; holds no
// state of its own beyond references to the simulator's state and stop signal.
class ShopRouter {
 public:
  ShopRouter(ShopState& state, StopSignal& stop) : state_(state), stop_(stop) {}

  // rawHead: the request line and header lines exactly as received.
  void Handle(std::string_view rawHead, const httplib::Request& parsed, httplib::Response& response,
              ConnectionStream& connection);

 private:
  // Fills the normal answer; a /fault/ or /slow path names a fault of its own.
  void Route(const RecordedRequest& request, const httplib::Request& parsed,
             httplib::Response& response, std::optional<ShopFault>& pathFault);
  // False (with a 407 answer) when a proxy login is set and not matched.
  bool ProxyLoginOk(const RecordedRequest& request, httplib::Response& response);
  void Proxy(const RecordedRequest& request, const httplib::Request& parsed,
             httplib::Response& response);
  void Connect(const RecordedRequest& request, httplib::Response& response,
               ConnectionStream& connection);
  void Push(const RecordedRequest& request, httplib::Response& response);
  void Promo(const RecordedRequest& request, httplib::Response& response);
  void Hook(const RecordedRequest& request, httplib::Response& response);

  ShopState& state_;
  StopSignal& stop_;
};

}  // namespace veltrane
