#pragma once

// How the targets that take several texts cut one fuzz input into them, and
// how the seed maker joins texts into one input. The separator is a line of
// its own that no shop answer holds; the dictionaries name it so the fuzzer
// can add and remove parts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::fuzz {

inline constexpr std::string_view kPartSeparator = "\n--part--\n";

// `count` texts: the pieces between separators, the last piece holding the
// rest of the input (separators included); missing pieces are empty.
inline std::vector<std::string> SplitParts(std::string_view input, std::size_t count) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    const std::size_t at = input.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + kPartSeparator.size());
  }
  parts.emplace_back(input);
  parts.resize(count);
  return parts;
}

inline std::string JoinParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += kPartSeparator;
    joined += parts[i];
  }
  return joined;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace veltrane::fuzz
