#pragma once

#include <httplib.h>

#include "shopsim/ShopTypes.h"

namespace veltrane {

// The generic answers that the HTTP client's tests use: echo, Set-Cookie,
// redirects, a plain body of a given size and any status. Stateless; any
// thread. Each fills `response` from what the request asked for.
class TestEndpoints {
 public:
  // Text report (or JSON with ?format=json) of the request as received.
  static void Echo(const RecordedRequest& request, const httplib::Request& parsed,
                   httplib::Response& response);
  static void SetCookies(const httplib::Request& parsed, httplib::Response& response);
  static void Redirect(const httplib::Request& parsed, httplib::Response& response);
  static void Bytes(const httplib::Request& parsed, httplib::Response& response);
  static void Status(const RecordedRequest& request, httplib::Response& response);

  // n bytes of printable filler (the same bytes each time).
  [[nodiscard]] static std::string Filler(size_t n);
};

}  // namespace veltrane
