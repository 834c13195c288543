#include "settings/PrintablePath.h"

namespace veltrane {

std::string PrintablePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

}  // namespace veltrane
