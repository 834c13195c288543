#include "settings/ItemIds.h"

namespace veltrane {

std::vector<std::string> SplitItemIds(std::string_view text) {
  std::vector<std::string> ids;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(",\r\n");
    std::string_view piece = text.substr(0, end);
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
      ids.emplace_back(piece);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return ids;
}

}  // namespace veltrane
