#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace veltrane {

// Owns one iconv conversion descriptor. An iconv_t keeps shift state, so one
// handle serves one thread; the encoding functions keep one per thread.
class IconvHandle {
 public:
  IconvHandle(const char* toCode, const char* fromCode);
  ~IconvHandle();
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  [[nodiscard]] bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of input. A source character that is malformed or that the
  // target lacks becomes `replacement`; `skipBad(rest)` tells how many source
  // bytes that character spans (at least 1). So does the start of a
  // character that the converter finds cut off: it says so whenever too few
  // bytes are left for the form a lead byte begins, even when the bytes left
  // could not continue it, and those may be characters of their own. Always
  // ends, never throws.
  template <typename SkipBad>
  std::string Convert(std::string_view input, std::string_view replacement, SkipBad skipBad) const;

 private:
  enum class StepEnd { kMore, kBadChar, kCutOff };
  // One iconv() step: appends what it converted and returns the bytes
  // consumed; `end` says whether a bad or cut-off character stopped it.
  size_t Step(std::string_view input, std::string& out, StepEnd& end) const;

  iconv_t cd_;
};

template <typename SkipBad>
std::string IconvHandle::Convert(std::string_view input, std::string_view replacement,
                                 SkipBad skipBad) const {
  std::string out;
  if (!IsOpen()) return out;
  out.reserve(input.size() * 2);
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  while (!input.empty()) {
    StepEnd end = StepEnd::kMore;
    size_t used = Step(input, out, end);
    input.remove_prefix(used);
    if (end == StepEnd::kBadChar || end == StepEnd::kCutOff) {
      out.append(replacement);
      size_t skip = skipBad(input);
      input.remove_prefix(skip < 1 ? 1 : (skip > input.size() ? input.size() : skip));
    }
  }
  return out;
}

}  // namespace veltrane
