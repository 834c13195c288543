#include "text/IconvHandle.h"

#include <cerrno>

namespace veltrane {

IconvHandle::IconvHandle(const char* toCode, const char* fromCode)
    : cd_(iconv_open(toCode, fromCode)) {}

IconvHandle::~IconvHandle() {
  if (IsOpen()) iconv_close(cd_);
}

size_t IconvHandle::Step(std::string_view input, std::string& out, StepEnd& end) const {
  char buffer[4096];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
  int err = errno;
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  size_t used = input.size() - inLeft;
  if (rc != static_cast<size_t>(-1)) return used;
  if (err == EINVAL) {
    end = StepEnd::kCutOff;
  } else if (err != E2BIG || (used == 0 && outPtr == buffer)) {
    // EILSEQ, or an error that made no progress: substituting and skipping
    // one character is what keeps the loop finite.
    end = StepEnd::kBadChar;
  }
  return used;
}

}  // namespace veltrane
