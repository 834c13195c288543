// libFuzzer target: any bytes as the text of a settings file, read by
// LoadSettingsText as LoadSettingsFile reads a file. The TOML library below
// it throws on syntax errors and recursed off the end of the stack on deep
// keys (see settings/TooDeepTomlLine.h); the loader must answer every input
// without a crash or an escaping exception: true, or false with a reason
// that names the file. The seeds hold keys deep enough to overflow the
// library's stack if the guard let them through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  veltrane::Settings settings;
  std::string error;
  const bool loaded = veltrane::LoadSettingsText(text, "fuzz.toml", settings, error);
  if (loaded != error.empty()) __builtin_trap();
  if (!loaded && error.rfind("settings file fuzz.toml", 0) != 0) __builtin_trap();
  if (loaded && (settings.maxBodyBytes < 1 || settings.requestDeadlineSeconds < 1))
    __builtin_trap();
  return 0;
}
