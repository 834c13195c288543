#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace veltrane {

// What the window does not show: where the outside services are, and the
// promotion lookup's account values. Read once at start-up; read-only after.
// Hosts are a scheme and a host ("https://item.jd.com"), without a path.
struct Settings {
  std::string jdItemHost = "https://item.jd.com";
  std::string jdChatHost = "https://chat1.jd.com";
  std::string jdStockHost = "https://c0.3.cn";
  std::string tmallMobileItemHost = "https://detail.m.tmall.com";
  std::string tmallItemHost = "https://detail.tmall.com";
  std::string pushServiceHost = "https://sctapi.ftqq.com";
  std::string pushSignupAddress = "http://sc.ftqq.com/3.version";
  // Empty: no start-up request is made.
  std::string promoLookupAddress;
  // Secrets: never logged, printed or shown.
  std::string promoAccountPin;
  std::string promoLoginTicket;
  // An extra CA bundle trusted beside the system's; empty for none.
  std::string caFile;
  // A response body longer than this is a failed request.
  std::int64_t maxBodyBytes = std::int64_t{32} << 20;
  // Each kind of answer has a limit of its own, well above what the shops
  // send and well below what would fill memory with many workers: item
  // pages, the JSON(P) answers of the JD services, the push service's answer.
  std::int64_t itemPageMaxBytes = std::int64_t{4} << 20;
  std::int64_t jsonAnswerMaxBytes = std::int64_t{1} << 20;
  std::int64_t pushAnswerMaxBytes = std::int64_t{64} << 10;
  // The longest one request may take, however its answer trickles in.
  std::int64_t requestDeadlineSeconds = 60;
};

// Largest settings file that is read: a settings file is a few lines.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// Reads a TOML settings file over the defaults. Only a regular file of at
// most kMaxSettingsFileBytes is read, and a key or table name longer or
// deeper than a setting can be is refused before the file is parsed. Every key must be one of the
// known keys ("JdItemHost", ... as in the README): an unknown or misspelt key
// is an error, so that a host meant for a test never silently falls back to a
// real shop. On failure returns false and sets `error` to one line naming the
// file and, where known, the line; `settings` is then unchanged.
[[nodiscard]] bool LoadSettingsFile(const std::string& path, Settings& settings,
                                    std::string& error);

// The file used when none is named: $XDG_CONFIG_HOME/veltrane/settings.toml
// (or ~/.config/...) when it exists; nullopt otherwise.
[[nodiscard]] std::optional<std::string> DefaultSettingsPath();

}  // namespace veltrane
