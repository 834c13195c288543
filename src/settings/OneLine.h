#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// At most `maxBytes` of `text` (UTF-8, cut between characters), its control
// characters as spaces: what a message may quote of a value or a name the
// user wrote, so that the message stays one line and drives no terminal.
[[nodiscard]] std::string OneLine(std::string_view text, std::size_t maxBytes = 40);

}  // namespace veltrane
