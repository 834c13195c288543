#include "settings/Settings.h"

#include <toml++/toml.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "settings/NearestName.h"
#include "settings/OneLine.h"
#include "settings/SettingsTables.h"
#include "settings/TomlSyntaxError.h"
#include "settings/TooDeepTomlLine.h"
#include "settings/WebAddress.h"
#include "settings/XdgFolder.h"
#include "text/RegularFile.h"

namespace veltrane {
namespace {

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

struct NumberKey {
  const char* name;
  std::int64_t Settings::*field;
  const char* unit;
  std::int64_t most;
};

constexpr std::array<NumberKey, 6> kNumberKeys = {{
    {"MaxBodyBytes", &Settings::maxBodyBytes, "bytes", std::int64_t{1} << 40},
    {"ItemPageMaxBytes", &Settings::itemPageMaxBytes, "bytes", std::int64_t{1} << 40},
    {"JsonAnswerMaxBytes", &Settings::jsonAnswerMaxBytes, "bytes", std::int64_t{1} << 40},
    {"PushAnswerMaxBytes", &Settings::pushAnswerMaxBytes, "bytes", std::int64_t{1} << 40},
    {"RequestDeadlineSeconds", &Settings::requestDeadlineSeconds, "seconds", 86400},
    {"HistoryDays", &Settings::historyDays, "days", 36500},
}};

// An end that waits longer than this for a push is taken for a hung one.
constexpr std::int64_t kMostPushGraceSeconds = 3600;

// Longer than any key of the file.
constexpr std::size_t kLongestKey = 128;

bool Apply(const std::string& path, const toml::table& table, Settings& out, std::string& error) {
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    const std::string where = SettingsWhere(path, key.source());
    // Not quoted back: the message stays one readable line.
    if (name.size() > kLongestKey) {
      error = where + ": a key this long or deep is no setting";
      return false;
    }
    if (name == "push") {
      if (!ReadPushTables(path, node, out.pushChannels, error)) return false;
      continue;
    }
    if (name == "watch") {
      if (!ReadWatchTable(path, node, out.watch, error)) return false;
      continue;
    }
    if (name == "AlertPolicy") {
      std::optional<AlertPolicy> policy;
      if (node.is_string()) policy = AlertPolicyFromName(*node.value<std::string>());
      if (!policy) {
        error = where + ": AlertPolicy must be \"every-check\" or \"once-per-restock\"";
        return false;
      }
      out.alertPolicy = *policy;
      continue;
    }
    if (name == "pacing") {
      if (!ReadPacingTable(path, node, out.pacing, error)) return false;
      continue;
    }
    if (name == "History") {
      if (!node.is_boolean()) {
        error = where + ": History must be true or false";
        return false;
      }
      out.history = *node.value<bool>();
      continue;
    }
    if (name == "ItemPageRefreshSeconds") {
      auto value = node.value<std::int64_t>();
      if (!node.is_integer() || !value || *value < 0 || *value > 86400) {
        error =
            where + ": ItemPageRefreshSeconds must be a whole number of seconds from 0 to 86400";
        return false;
      }
      out.itemPageRefreshSeconds = *value;
      continue;
    }
    if (name == "PushGraceSeconds") {
      auto value = node.value<std::int64_t>();
      if (!node.is_integer() || !value || *value < 0 || *value > kMostPushGraceSeconds) {
        error = where + ": PushGraceSeconds must be a whole number of seconds from 0 to " +
                std::to_string(kMostPushGraceSeconds);
        return false;
      }
      out.pushGraceSeconds = *value;
      continue;
    }
    if (name == "AlertRemindMinutes") {
      auto value = node.value<std::int64_t>();
      if (!node.is_integer() || !value || *value < 0 || *value > 525'600) {
        error = where + ": AlertRemindMinutes must be a whole number of minutes from 0 to 525600";
        return false;
      }
      out.alertRemindMinutes = *value;
      continue;
    }
    const NumberKey* number = nullptr;
    for (const NumberKey& k : kNumberKeys)
      if (name == k.name) number = &k;
    if (number != nullptr) {
      auto value = node.value<std::int64_t>();
      if (!node.is_integer() || !value || *value < 1 || *value > number->most) {
        error = where + ": " + name + " must be a whole number of " + number->unit + " from 1 to " +
                std::to_string(number->most);
        return false;
      }
      out.*(number->field) = *value;
      continue;
    }
    const TextKey* known = nullptr;
    for (const TextKey& k : kTextKeys)
      if (name == k.name) known = &k;
    if (known == nullptr) {
      std::vector<std::string_view> names = {"push",
                                             "watch",
                                             "pacing",
                                             "History",
                                             "AlertPolicy",
                                             "AlertRemindMinutes",
                                             "ItemPageRefreshSeconds",
                                             "PushGraceSeconds"};
      for (const TextKey& k : kTextKeys) names.push_back(k.name);
      for (const NumberKey& k : kNumberKeys) names.push_back(k.name);
      error = where + ": unknown key \"" + OneLine(name) + "\"" + DidYouMean(name, names);
      return false;
    }
    if (!node.is_string()) {
      error = where + ": " + name + " must be a quoted text";
      return false;
    }
    std::string value = *node.value<std::string>();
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
  std::string text, why;
  if (!ReadRegularFile(path, kMaxSettingsFileBytes, text, why)) {
    error = "settings file " + path + ": cannot be read (" + why + ")";
    return false;
  }
  return LoadSettingsText(text, path, settings, error);
}

bool LoadSettingsText(std::string_view text, const std::string& path, Settings& settings,
                      std::string& error) {
  // The TOML library recurses once per level of nesting; see TooDeepTomlLine.
  if (const std::size_t line = TooDeepTomlLine(text); line != 0) {
    error = "settings file " + path + ", line " + std::to_string(line) +
            ": a key this long or deep is no setting";
    return false;
  }
  // The TOML library reports syntax errors by throwing; nothing may escape.
  // Its descriptions quote the text they stumbled on, which is as often as
  // not a secret written without quotes: only the place is passed on.
  try {
    toml::table table = toml::parse(text, path);
    Settings updated = settings;
    if (!Apply(path, table, updated, error)) return false;
    settings = std::move(updated);
    return true;
  } catch (const toml::parse_error& e) {
    const toml::source_position at = e.source().begin;
    error = "settings file " + path + (at.line > 0 ? ", " : ": ") + TomlSyntaxError(at);
  } catch (const std::exception&) {
    error = "settings file " + path + ": cannot be read";
  }
  return false;
}

std::optional<AlertPolicy> AlertPolicyFromName(const std::string& name) {
  if (name == "every-check") return AlertPolicy::kEveryCheck;
  if (name == "once-per-restock") return AlertPolicy::kOncePerRestock;
  return std::nullopt;
}

std::optional<std::string> DefaultSettingsPath() {
  const std::optional<std::filesystem::path> base = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  std::filesystem::path file = *base / "veltrane" / "settings.toml";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  return file.string();
}

}  // namespace veltrane
