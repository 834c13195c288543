#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/CurlHeaderList.h"

namespace veltrane {

// The header lines one request sends, as WebRequest sets them one by one. A
// name set again (compared without regard to ASCII case) keeps its place and
// takes the later value, so no header goes out twice.
//
// A line never carries more than one header: a name or value holding CR, LF
// or NUL is refused, whoever wrote it (the caller's header text, a cookie the
// server set, the request address in the Referer line), so no text can add a
// header line or split the request. Owned and used by one thread.
class RequestHeaders {
 public:
  // False, and nothing set, when the name is empty or either text holds CR,
  // LF or NUL.
  bool Set(std::string_view name, std::string_view value);

  [[nodiscard]] bool Has(std::string_view name) const;

  // The headers in libcurl's form ("Name: value", or "Name;" for an empty
  // value), followed by "Name:" for each of `suppressed` that was not set, so
  // that libcurl drops its own header of that name. False when out of memory.
  [[nodiscard]] bool ToCurlList(const std::vector<std::string_view>& suppressed,
                                CurlHeaderList& out) const;

  [[nodiscard]] bool IsEmpty() const { return headers_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace veltrane
