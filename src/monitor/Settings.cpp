/*
 * Reads a TOML file into a copy of the settings and finds the default file. LoadSettingsFile
 * parses and hands the table to Apply, which checks each key and writes its value through a member
 * pointer. The copy replaces the caller's settings only after the last key has passed; the first
 * bad key ends the work with one error text.
 */
#include "monitor/Settings.h"

#include <toml++/toml.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace veltrane {
namespace {

// A row ties a key's spelling to the member it fills. A new text setting needs a row and a higher
// array count; an entry without a row would have a null name, which Apply's comparison cannot
// take.
struct TextKey {
  const char* name;
  std::string Settings::*field;
  bool isAddress;  // must be an http:// or https:// address when not empty
};

constexpr std::array<TextKey, 11> kTextKeys = {{
    {"JdItemHost", &Settings::jdItemHost, true},
    {"JdChatHost", &Settings::jdChatHost, true},
    {"JdStockHost", &Settings::jdStockHost, true},
    {"TmallMobileItemHost", &Settings::tmallMobileItemHost, true},
    {"TmallItemHost", &Settings::tmallItemHost, true},
    {"PushServiceHost", &Settings::pushServiceHost, true},
    {"PushSignupAddress", &Settings::pushSignupAddress, true},
    {"PromoLookupAddress", &Settings::promoLookupAddress, true},
    {"PromoAccountPin", &Settings::promoAccountPin, false},
    {"PromoLoginTicket", &Settings::promoLoginTicket, false},
    {"CaFile", &Settings::caFile, false},
}};

bool IsWebAddress(const std::string& value) {
  return value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
}

std::string Where(const std::string& path, const toml::source_region& source) {
  return "settings file " + path + ", line " + std::to_string(source.begin.line);
}

// Writes to `out` key by key, so after false it may hold some of the new values: pass a copy.
bool Apply(const std::string& path, const toml::table& table, Settings& out, std::string& error) {
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    const std::string where = Where(path, key.source());
    if (name == "MaxBodyBytes") {
      auto value = node.value<std::int64_t>();
      // value() also converts, for example a float 4.0 to 4, so is_integer keeps such nodes out.
      if (!node.is_integer() || !value || *value < 1) {
        error = where + ": MaxBodyBytes must be a whole number of bytes above 0";
        return false;
      }
      out.maxBodyBytes = *value;
      continue;
    }
    const TextKey* known = nullptr;
    for (const TextKey& k : kTextKeys)
      if (name == k.name) known = &k;
    // A [section] arrives as a key that holds a table, so it is refused here too.
    if (known == nullptr) {
      error = where + ": unknown key \"" + name + "\"";
      return false;
    }
    if (!node.is_string()) {
      error = where + ": " + name + " must be a quoted text";
      return false;
    }
    std::string value = *node.value<std::string>();
    // Empty text is let through, as an empty address has a meaning of its own for some settings.
    if (known->isAddress && !value.empty() && !IsWebAddress(value)) {
      error = where + ": " + name + " must start with http:// or https://";
      return false;
    }
    out.*(known->field) = std::move(value);
  }
  return true;
}

}  // namespace

bool LoadSettingsFile(const std::string& path, Settings& settings, std::string& error) {
  // The TOML library reports syntax errors by throwing; nothing may escape.
  try {
    toml::table table = toml::parse_file(path);
    // Starting from the present values keeps those whose keys the file does not name.
    Settings updated = settings;
    if (!Apply(path, table, updated, error)) return false;
    settings = std::move(updated);
    return true;
  } catch (const toml::parse_error& e) {
    const auto& source = e.source();
    error = (source.begin.line > 0 ? Where(path, source) : "settings file " + path) + ": " +
            std::string(e.description());
  } catch (const std::exception& e) {
    error = "settings file " + path + ": " + e.what();
  }
  return false;
}

std::optional<std::string> DefaultSettingsPath() {
  std::filesystem::path base;
  // A variable that is set but empty counts as not set.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  std::filesystem::path file = base / "veltrane" / "settings.toml";
  std::error_code ec;
  // With `ec` a failed look does not throw; it counts as no file.
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  return file.string();
}

}  // namespace veltrane
