#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Cookie text: items separated by ";" on input and "; " on output, each item
// normally name=value, in system text (GBK). Names compare exactly. Pure text
// work; callable from any thread.

// Merges the cookies a server set (`newCookies`) into a caller's cookie jar
// (`oldCookies`) and returns the merged text. Both variables are rewritten:
// `newCookies` loses every space, and `oldCookies` ends up equal to the
// result. New items come first and override old ones of the same name; items
// ending in "=deleted" are dropped, and exact duplicate items are kept once.
[[nodiscard]] std::string MergeCookies(std::string& oldCookies, std::string& newCookies);

// The text left of the first "=" of a cookie item, trimmed; an item without
// "=" is its own name.
[[nodiscard]] std::string CookieName(std::string_view item);

// True when some item of `items` has the `CookieName` `name`.
[[nodiscard]] bool HasCookieNamed(const std::vector<std::string>& items, std::string_view name);

// Splits `text` (on `separator` when `splitBySeparator`, else into characters
// as `SplitCharacters` makes them), drops every piece equal to an earlier
// one and joins the rest with `separator`.
[[nodiscard]] std::string DistinctJoin(std::string_view text, std::string_view separator,
                                       bool splitBySeparator);

// Fills `characters` with the characters of `text` and returns their number:
// a byte of 0x81 or above starts a two-byte character, CR LF is one piece, and
// the last byte always stands alone.
int SplitCharacters(std::string_view text, std::vector<std::string>& characters);

// The 1-based index of the first element of `items` equal to `text`, or -1.
[[nodiscard]] int IndexOfText(const std::vector<std::string>& items, std::string_view text);

}  // namespace veltrane
