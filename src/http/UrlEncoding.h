#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Percent-encodes bytes for one component of an address: every byte but the
// unreserved characters (A-Z a-z 0-9 - . _ ~) and those in `keep` becomes
// %XX. Values put into a query or a path segment go through here, so that no
// value can add a query key or change the path; well-formed ids and
// categories (digits and commas, with keep = ",") pass unchanged.
[[nodiscard]] std::string PercentEncode(std::string_view bytes, std::string_view keep = {});

// Encodes a value of an application/x-www-form-urlencoded body: the UTF-8
// text percent-encoded. A space goes as %20, not "+", which every form reader
// decodes alike.
[[nodiscard]] std::string FormEncode(std::string_view utf8);

}  // namespace veltrane
