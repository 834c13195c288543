#include "settings/SettingsTables.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "settings/ControlField.h"
#include "settings/ItemIds.h"
#include "settings/NearestName.h"
#include "settings/OneLine.h"
#include "settings/RegionTable.h"
#include "settings/TomlNumber.h"
#include "settings/WebAddress.h"

namespace veltrane {
namespace {

using Kind = PushChannel::Kind;

struct KindName {
  const char* name;
  Kind kind;
};

constexpr std::array<KindName, 6> kKinds = {{
    {"dingtalk", Kind::kDingTalk},
    {"feishu", Kind::kFeishu},
    {"bark", Kind::kBark},
    {"ntfy", Kind::kNtfy},
    {"telegram", Kind::kTelegram},
    {"webhook", Kind::kWebhook},
}};

// Which keys a kind takes besides Kind; a key another kind takes is an error
// here too, so that a token given to the wrong channel is never dropped
// silently.
bool KindTakes(Kind kind, std::string_view key) {
  if (key == "Url") return true;  // Telegram: the Bot API host
  if (key == "Secret") return kind == Kind::kDingTalk || kind == Kind::kFeishu;
  if (key == "Token") return kind == Kind::kNtfy || kind == Kind::kTelegram;
  if (key == "ChatId") return kind == Kind::kTelegram;
  return false;
}

bool ReadChannel(const std::string& path, const toml::table& table, PushChannel& channel,
                 std::string& error) {
  const std::string here = SettingsWhere(path, table.source());
  const toml::node* kindNode = table.get("Kind");
  if (kindNode == nullptr || !kindNode->is_string()) {
    error = here +
            ": a [[push]] table needs Kind = \"dingtalk\", \"feishu\", \"bark\", "
            "\"ntfy\", \"telegram\" or \"webhook\"";
    return false;
  }
  const std::string kindName = *kindNode->value<std::string>();
  const KindName* kind = nullptr;
  for (const KindName& k : kKinds)
    if (kindName == k.name) kind = &k;
  if (kind == nullptr) {
    error = SettingsWhere(path, kindNode->source()) + ": unknown push channel kind \"" +
            OneLine(kindName) + "\"" +
            DidYouMean(kindName, {"dingtalk", "feishu", "bark", "ntfy", "telegram", "webhook"});
    return false;
  }
  channel.kind = kind->kind;
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    if (name == "Kind") continue;
    const std::string where = SettingsWhere(path, key.source());
    if (name != "Url" && name != "Secret" && name != "Token" && name != "ChatId") {
      error = where + ": unknown key \"" + OneLine(name) + "\" in a [[push]] table" +
              DidYouMean(name, {"Kind", "Url", "Secret", "Token", "ChatId"});
      return false;
    }
    if (!KindTakes(channel.kind, name)) {
      error = where + ": a " + kindName + " channel takes no " + name;
      return false;
    }
    if (!node.is_string()) {
      error = where + ": " + name + " must be a quoted text";
      return false;
    }
    std::string value = *node.value<std::string>();
    // Each of these goes into an address or a header line.
    if (value.find_first_of("\r\n") != std::string::npos) {
      error = where + ": " + name + " must be one line";
      return false;
    }
    if (name == "Url") {
      if (!IsWebAddress(value)) {
        error = where + ": Url must start with http:// or https://";
        return false;
      }
      channel.url = std::move(value);
    } else if (name == "Secret") {
      channel.secret = std::move(value);
    } else if (name == "Token") {
      channel.token = std::move(value);
    } else {
      channel.chatId = std::move(value);
    }
  }
  if (channel.kind == Kind::kTelegram) {
    if (channel.url.empty()) channel.url = "https://api.telegram.org";
    if (channel.token.empty() || channel.chatId.empty()) {
      error = here + ": a telegram channel needs Token and ChatId";
      return false;
    }
  } else if (channel.url.empty()) {
    error = here + ": a " + kindName + " channel needs Url";
    return false;
  }
  return true;
}

bool LooksLikeAPushKey(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("key") != std::string::npos;
}

// The entries of a [watch] list: one text of them, or an array of texts and
// numbers. `bad` receives the first entry that is wrong, and why.
std::optional<std::vector<std::string>> IdList(const toml::node& node, Shop shop,
                                               std::string& bad) {
  // The entries as written, as a list box holds them, each checked.
  auto read = [&](const std::string& text, std::vector<std::string>& ids) {
    const ItemList list = ReadItemList(text, shop);
    if (bad.empty() && !list.bad.empty())
      bad = "\"" + OneLine(list.bad) + "\": " + ProblemText(list.problem);
    for (std::string& entry : SplitItemIds(text)) ids.push_back(std::move(entry));
  };
  std::vector<std::string> ids;
  if (const auto* text = node.as_string()) {
    read(text->get(), ids);
    return ids;
  }
  const auto* array = node.as_array();
  if (array == nullptr) return std::nullopt;
  for (const toml::node& element : *array) {
    if (const auto* text = element.as_string()) {
      read(text->get(), ids);
    } else if (const auto* number = element.as_integer(); number && number->get() >= 0) {
      ids.push_back(std::to_string(number->get()));
    } else {
      return std::nullopt;
    }
  }
  return ids;
}

// Reads one [watch] value into `out`; on failure, what the value must be.
std::optional<std::string> ReadWatchValue(const ControlField& field, const toml::node& value,
                                          ControlValues& out) {
  using Expected = std::optional<std::string>;
  const ForEachKind read{
      [&](const IdListField& f) -> Expected {
        std::string bad;
        auto ids = IdList(value, f.shop, bad);
        if (!ids) return "a list of item ids ([\"100012043978\", ...])";
        // The entry is the user's own text: quoted on one line, cut short.
        if (!bad.empty()) return "item ids or item links, each with its options; " + bad;
        out.*f.member = std::move(*ids);
        return std::nullopt;
      },
      [&](const RegionRowField& f) -> Expected {
        std::optional<int> row;
        if (const auto* text = value.as_string()) row = RegionRowFromArgument(text->get());
        if (const auto* number = value.as_integer())
          row = RegionRowFromArgument(std::to_string(number->get()));
        if (!row) return "a province of the list (\"北京\" ... \"新疆\") or a row 1-31";
        out.*f.member = row;
        return std::nullopt;
      },
      [&](const NumberField& f) -> Expected {
        out.*f.member = BoundedTomlInteger(value, f.bounds);
        if (!(out.*f.member)) return f.Expected();
        return std::nullopt;
      },
      [&](const SwitchField& f) -> Expected {
        if (!value.is_boolean()) return "true or false";
        out.*f.member = *value.value<bool>();
        return std::nullopt;
      },
      [](const SecretField&) -> Expected { return "given on the command line, never here"; },
      // No [watch] key names them (watchKey is nullptr); were one added,
      // the window's own look is no business of a headless run.
      [](const WindowNumberField&) -> Expected { return "kept by the window, never here"; },
      [](const WidthListField&) -> Expected { return "kept by the window, never here"; },
      [](const WindowSwitchField&) -> Expected { return "kept by the window, never here"; },
  };
  return std::visit(read, field.kind);
}

}  // namespace

std::string SettingsWhere(const std::string& path, const toml::source_region& source) {
  return "settings file " + path + ", line " + std::to_string(source.begin.line);
}

bool ReadPushTables(const std::string& path, const toml::node& node, std::vector<PushChannel>& out,
                    std::string& error) {
  const toml::array* array = node.as_array();
  if (array == nullptr || !array->is_array_of_tables()) {
    error =
        SettingsWhere(path, node.source()) + ": push channels are [[push]] tables, one per channel";
    return false;
  }
  for (const toml::node& element : *array) {
    PushChannel channel;
    if (!ReadChannel(path, *element.as_table(), channel, error)) return false;
    out.push_back(std::move(channel));
  }
  return true;
}

bool ReadWatchTable(const std::string& path, const toml::node& node, ControlValues& out,
                    std::string& error) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    error = SettingsWhere(path, node.source()) + ": watch must be a table ([watch])";
    return false;
  }
  for (const auto& [key, value] : *table) {
    const std::string name(key.str());
    const ControlField* field = FieldWithWatchKey(name);
    if (field == nullptr) {
      std::vector<std::string_view> known;
      for (const ControlField& f : kControlFields)
        if (f.watchKey != nullptr) known.push_back(f.watchKey);
      error = SettingsWhere(path, key.source()) + ": unknown key \"" + OneLine(name) +
              "\" in [watch]" + DidYouMean(name, known);
      // The push key once sat beside the lists; it now lives in a file of
      // its own so that the settings file can be shared.
      if (error.back() == ']' && LooksLikeAPushKey(name))
        error += " (the push key is given with --sckey-file)";
      return false;
    }
    if (const std::optional<std::string> expected = ReadWatchValue(*field, value, out)) {
      error = SettingsWhere(path, key.source()) + ": " + name + " must be " + *expected;
      return false;
    }
  }
  return true;
}

}  // namespace veltrane
