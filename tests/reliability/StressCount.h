#pragma once

// How large a stress test runs: a count from an environment variable, so that
// CI runs a short version and a long run asks for more, e.g.
//   VELTRANE_STRESS_CYCLES=1000 VELTRANE_STRESS_LOG_LINES=1000000 ctest -R reliability_

#include <cstdlib>
#include <string>

namespace veltrane::testing {

// The positive integer in the variable `name`, else `fallback`.
inline long StressCount(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != nullptr && *end == '\0' && value > 0 ? value : fallback;
}

}  // namespace veltrane::testing
