#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The one reading of a list of item ids, wherever it comes from: the window's
// list boxes (as the run reads them and as the window state keeps them),
// --jd and --tmall, the [watch] table. A comma or a line break (LF, CR LF or
// a lone CR) parts two ids; spaces and tabs around an id are dropped, and so
// are pieces left empty. Works alike on UTF-8 and on system text (GB18030):
// none of these bytes is ever part of a longer character in either. Plain
// code, any thread.
[[nodiscard]] std::vector<std::string> SplitItemIds(std::string_view text);

}  // namespace veltrane
