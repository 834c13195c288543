// libFuzzer target: any bytes as the text of the window's state file, read
// by LoadWindowStateText as LoadWindowState reads the file. The TOML library
// below it throws on syntax errors and recursed off the end of the stack on
// deep keys (see settings/TooDeepTomlLine.h); the loader must answer every
// input without a crash or an escaping exception: true with every value in
// the range the window takes, or false with one line that names the file and
// a state left as it was. The seeds hold keys deep enough to overflow the
// library's stack if the guard let them through.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/RegionTable.h"
#include "settings/WindowStateFile.h"

namespace {

bool IdsFit(const std::optional<std::vector<std::string>>& ids) {
  if (!ids) return true;
  if (ids->size() > veltrane::kMaxRememberedIds) return false;
  for (const std::string& id : *ids)
    if (id.empty() || id.size() > veltrane::kMaxRememberedIdBytes) return false;
  return true;
}

template <typename T>
bool Within(const std::optional<T>& value, long low, long high) {
  return !value || (*value >= low && *value <= high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  veltrane::ControlValues state;
  state.threads = 7;
  std::string error;
  const bool loaded = veltrane::LoadWindowStateText(text, "fuzz.toml", state, error);
  if (loaded != error.empty()) __builtin_trap();
  if (!loaded) {
    if (error.find("fuzz.toml") == std::string::npos || error.find('\n') != std::string::npos)
      __builtin_trap();
    if (state != veltrane::ControlValues{.threads = 7}) __builtin_trap();
    return 0;
  }
  if (!IdsFit(state.jdItems) || !IdsFit(state.tmallItems) ||
      !Within(state.regionRow, 0, static_cast<long>(veltrane::kRegionCount) - 1) ||
      !Within(state.intervalMs, 0, 86'400'000) || !Within(state.threads, 1, 256))
    __builtin_trap();
  return 0;
}
