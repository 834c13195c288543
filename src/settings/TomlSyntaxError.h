#pragma once

#include <toml++/toml.h>

#include <string>

namespace veltrane {

// Why a file the TOML library cannot parse is refused, in our own words:
// "line N, column C: not valid TOML here (…)" where the library stopped,
// or without the place when it gave none. The library's description is
// never passed on: it quotes the text it stumbled on, which may be a secret
// written without quotes. Pure; any thread.
[[nodiscard]] std::string TomlSyntaxError(const toml::source_position& at);

}  // namespace veltrane
