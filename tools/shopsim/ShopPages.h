#pragma once

#include <string>
#include <string_view>

#include "shopsim/ShopTypes.h"

// The bodies of the shop answers, in the byte forms the probes read. Pure
// functions; any thread.

namespace veltrane {

// JD item page: GBK HTML with <title>, the "cat: [" line and, off the shelf, "已下柜".
[[nodiscard]] std::string JdItemPage(std::string_view id, const JdItemState& item);
// JD customer-service check: UTF-8 JSONP "callback({...});" without any '(' or
// ')' inside the object, since the probe cuts at the first ')'.
[[nodiscard]] std::string JdChatAnswer(std::string_view callback, const JdItemState& item);
// JD stock service: ASCII JSONP "callback({...})", nothing after the ')', every
// non-ASCII character as a \uXXXX escape.
[[nodiscard]] std::string JdStockAnswer(std::string_view callback, std::string_view id,
                                        std::string_view area, const JdItemState& item);
// Tmall mobile item page: GBK HTML with the _DATA_Mdskip script.
[[nodiscard]] std::string TmallItemPage(std::string_view id, const TmallItemState& item);

// Helpers shared with the other answers.
[[nodiscard]] std::string JsonQuoted(std::string_view utf8);  // "..." with " \ and controls escaped
[[nodiscard]] std::string EscapeNonAscii(std::string_view utf8);  // \uXXXX, lower-case hex
[[nodiscard]] bool IsDigits(std::string_view text);

}  // namespace veltrane
