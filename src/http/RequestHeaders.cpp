/*
 * Keeps one request's headers as an ordered list of name and value pairs and turns them into
 * libcurl's list. Set screens the text and replaces by name, and ToCurlList relies on both,
 * joining the pairs without checking them again.
 */
#include "http/RequestHeaders.h"

namespace veltrane {
namespace {

bool HoldsLineBreakOrNul(std::string_view text) {
  // The length 3 is given because a view made from the bare literal would end at its NUL and not
  // search for it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

bool RequestHeaders::Set(std::string_view name, std::string_view value) {
  if (name.empty() || HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) return false;
  for (auto& [setName, setValue] : headers_) {
    if (SameName(setName, name)) {
      // The spelling of the latest call is kept too: "accept" set after "Accept" goes out as
      // "accept", in the first one's place.
      setName = name;
      setValue = value;
      return true;
    }
  }
  headers_.emplace_back(name, value);
  return true;
}

bool RequestHeaders::Has(std::string_view name) const {
  for (const auto& header : headers_) {
    if (SameName(header.first, name)) return true;
  }
  return false;
}

bool RequestHeaders::ToCurlList(const std::vector<std::string_view>& suppressed,
                                CurlHeaderList& out) const {
  for (const auto& [name, value] : headers_) {
    // libcurl reads "Name:" with nothing after it as "drop this header", so
    // an empty value takes the form that sends it.
    if (!out.Append(value.empty() ? name + ";" : name + ": " + value)) return false;
  }
  for (std::string_view name : suppressed) {
    if (!Has(name) && !out.Append(std::string(name) + ":")) return false;
  }
  return true;
}

}  // namespace veltrane
