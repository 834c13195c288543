#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// `text` without its HTML tags: every "<" up to the next ">" goes, so a JD
// stock text such as "<strong>有货</strong>，下单后立即发货" reads
// "有货，下单后立即发货". A "<" that no ">" follows stays with what comes
// after it. Neither byte is ever part of a multi-byte character of system
// text, so the bytes can be scanned as they are. Any thread.
[[nodiscard]] std::string WithoutTags(std::string_view text);

}  // namespace veltrane
