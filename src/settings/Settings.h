#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ControlValues.h"
#include "settings/PacingSettings.h"

namespace veltrane {

// Where besides the push service an alert is pushed: one [[push]] table of
// the settings file each. Addresses are http:// or https://; secrets
// (Secret, Token, and the access token inside a robot's address) are never
// logged, printed or shown.
struct PushChannel {
  enum class Kind { kDingTalk, kFeishu, kBark, kNtfy, kTelegram, kWebhook };
  Kind kind = Kind::kWebhook;
  // DingTalk and Feishu: the robot's webhook address; Bark: the device key
  // address (https://api.day.app/KEY); ntfy: the topic address; a generic
  // webhook: where the JSON goes; Telegram: the Bot API host.
  std::string url;
  // DingTalk and Feishu: the signing secret; empty: unsigned.
  std::string secret;
  // ntfy: an access token (empty: none); Telegram: the bot token.
  std::string token;
  // Telegram: the chat the bot writes to.
  std::string chatId;
};

// When an item that stays buyable alerts again.
enum class AlertPolicy {
  kEveryCheck,      // at every check that finds it buyable
  kOncePerRestock,  // once, and again only after a check saw it not buyable
};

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
  // How long the end of a session lets the pushes still held go out before
  // it abandons them; 0: at once.
  std::int64_t pushGraceSeconds = 10;
  AlertPolicy alertPolicy = AlertPolicy::kEveryCheck;
  // Once per restock: an item still buyable alerts again after this many
  // minutes; 0: never.
  std::int64_t alertRemindMinutes = 0;
  std::vector<PushChannel> pushChannels;
  // The history file is written unless this is false (or --no-history);
  // rows older than historyDays go at start.
  bool history = true;
  std::int64_t historyDays = 180;
  // A JD item's page and seller are asked again after this many seconds;
  // in between a check asks the stock service alone. 0: every check asks
  // all three services.
  std::int64_t itemPageRefreshSeconds = 600;
  PacingSettings pacing;
  // The [watch] table: what a headless run watches when the command line
  // does not say (texts UTF-8; the push key never comes from here).
  ControlValues watch;
};

// The settings file's name of a policy ("every-check", "once-per-restock").
[[nodiscard]] std::optional<AlertPolicy> AlertPolicyFromName(const std::string& name);

// Largest settings file that is read: a settings file is a few lines.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// Reads a TOML settings file over the defaults. Only a regular file of at
// most kMaxSettingsFileBytes is read, and a file that nests deeper than a
// settings file can (see TooDeepTomlLine) is refused before it is parsed.
// Every key must be one of the known keys ("JdItemHost", ... as in the
// README): an unknown or misspelt key is an error, so that a host meant for a
// test never silently falls back to a real shop; a key longer than any
// setting is refused without being quoted. On failure returns false and sets
// `error` to one line naming the file and, where known, the line; `settings`
// is then unchanged. Nothing is thrown.
[[nodiscard]] bool LoadSettingsFile(const std::string& path, Settings& settings,
                                    std::string& error);

// LoadSettingsFile for a file's text already read; `path` only names the file
// in `error`.
[[nodiscard]] bool LoadSettingsText(std::string_view text, const std::string& path,
                                    Settings& settings, std::string& error);

// The file used when none is named: veltrane/settings.toml in the folder
// XdgFolder gives for XDG_CONFIG_HOME (else ~/.config) when it exists;
// nullopt otherwise.
[[nodiscard]] std::optional<std::string> DefaultSettingsPath();

}  // namespace veltrane
