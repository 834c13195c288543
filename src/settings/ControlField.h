#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/ControlValues.h"
#include "settings/ItemIds.h"
#include "settings/NumberBounds.h"
#include "settings/RegionTable.h"

namespace veltrane {

// The one list of the control values (ControlValues): for each, its key in
// the window state file and in the settings file's [watch] table, its kind
// and its bounds. The overlay, both files' readers, the state file's check
// and writer and the window model's side (monitor/ControlValuesOnModel) go
// through it, each handling every kind (std::visit over ForEachKind, which
// the compiler holds complete), so a new value of an existing kind is a
// member of ControlValues and a row here. The window's own values (its size,
// the board's column widths, closing to the tray) have no control: the
// window reads and applies them (platform/qt/MainWindow, through
// WindowMemory). Constants: any thread.

// Names each value of ControlValues, in the order of kControlFields.
enum class ControlValue {
  kJdItems,
  kTmallItems,
  kRegionRow,
  kIntervalMs,
  kThreads,
  kOpenBrowser,
  kPlaySound,
  kSendPush,
  kPushKey,
  kWindowWidth,
  kWindowHeight,
  kBoardColumnWidths,
  kCloseToTray,
};

// What a value is, and so how each source reads, checks and writes it.
struct IdListField {
  std::optional<std::vector<std::string>> ControlValues::*member;
  Shop shop;  // whose links a list may hold
};
struct RegionRowField {
  std::optional<int> ControlValues::*member;
};
struct NumberField {
  std::optional<int> ControlValues::*member;
  NumberBounds bounds;
  const char* meaning;  // "a thread count"

  // "a thread count (1-256)": what a message asks for.
  [[nodiscard]] std::string Expected() const;
};
struct SwitchField {
  std::optional<bool> ControlValues::*member;
};
struct SecretField {
  std::optional<std::string> ControlValues::*member;
};
// The window's own values (its size, the board's column widths): no control
// shows them, so the window model never holds them; the window applies them
// when it is made and reads them back when it saves (platform/qt's
// WindowMemory). Bounded like the other numbers, so that a hostile state
// file can ask for neither a window larger than any screen nor a negative
// width.
struct WindowNumberField {
  std::optional<int> ControlValues::*member;
  NumberBounds bounds;
};
struct WidthListField {
  std::optional<std::vector<int>> ControlValues::*member;
  NumberBounds bounds;  // of each width
  std::size_t maxCount;
};
// A choice of the window's own that no control shows (the tray menu's
// "关闭窗口时最小化到托盘").
struct WindowSwitchField {
  std::optional<bool> ControlValues::*member;
};

// One value of the controls and its names in the two files.
struct ControlField {
  ControlValue value;
  // Its key in the window state file; nullptr: never written there.
  const char* stateKey;
  // Its key in the settings file's [watch] table; nullptr: never read there.
  const char* watchKey;
  std::variant<IdListField, RegionRowField, NumberField, SwitchField, SecretField,
               WindowNumberField, WidthListField, WindowSwitchField>
      kind;
};

inline constexpr NumberBounds kIntervalMsBounds = {0, 86'400'000};
inline constexpr NumberBounds kThreadBounds = {1, 256};
// The client area: at least the window's classic size (its minimum), at
// most a little over an 8K screen.
inline constexpr NumberBounds kWindowWidthBounds = {376, 8192};
inline constexpr NumberBounds kWindowHeightBounds = {440, 8192};
inline constexpr NumberBounds kColumnWidthBounds = {8, 2000};
inline constexpr std::size_t kMaxColumnWidths = 16;

// Every value of ControlValues, once.
inline constexpr std::array<ControlField, 13> kControlFields = {{
    {ControlValue::kJdItems, "jd_items", "JdItems",
     IdListField{&ControlValues::jdItems, Shop::kJd}},
    {ControlValue::kTmallItems, "tmall_items", "TmallItems",
     IdListField{&ControlValues::tmallItems, Shop::kTmall}},
    {ControlValue::kRegionRow, "region_row", "Region", RegionRowField{&ControlValues::regionRow}},
    {ControlValue::kIntervalMs, "pause_ms", "IntervalMs",
     NumberField{&ControlValues::intervalMs, kIntervalMsBounds, "a number of milliseconds"}},
    {ControlValue::kThreads, "threads", "Threads",
     NumberField{&ControlValues::threads, kThreadBounds, "a thread count"}},
    {ControlValue::kOpenBrowser, "open_browser", "OpenBrowser",
     SwitchField{&ControlValues::openBrowser}},
    {ControlValue::kPlaySound, "play_sound", "PlaySound", SwitchField{&ControlValues::playSound}},
    {ControlValue::kSendPush, "send_push", "SendPush", SwitchField{&ControlValues::sendPush}},
    {ControlValue::kPushKey, nullptr, nullptr, SecretField{&ControlValues::pushKey}},
    {ControlValue::kWindowWidth, "window_width", nullptr,
     WindowNumberField{&ControlValues::windowWidth, kWindowWidthBounds}},
    {ControlValue::kWindowHeight, "window_height", nullptr,
     WindowNumberField{&ControlValues::windowHeight, kWindowHeightBounds}},
    {ControlValue::kBoardColumnWidths, "board_column_widths", nullptr,
     WidthListField{&ControlValues::boardColumnWidths, kColumnWidthBounds, kMaxColumnWidths}},
    {ControlValue::kCloseToTray, "close_to_tray", nullptr,
     WindowSwitchField{&ControlValues::closeToTray}},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < kControlFields.size(); ++i)
        if (kControlFields[i].value != static_cast<ControlValue>(i)) return false;
      return true;
    }(),
    "kControlFields lists the values in the order of ControlValue");

[[nodiscard]] constexpr const ControlField& FieldOf(ControlValue value) {
  return kControlFields[static_cast<std::size_t>(value)];
}

// A number field's row (the pause, the thread count), for the command line.
[[nodiscard]] constexpr const NumberField& NumberFieldOf(ControlValue value) {
  return std::get<NumberField>(FieldOf(value).kind);
}

// The field named `key` in the window state file (stateKey) or the [watch]
// table (watchKey); nullptr when none is.
[[nodiscard]] const ControlField* FieldWithStateKey(std::string_view key);
[[nodiscard]] const ControlField* FieldWithWatchKey(std::string_view key);

// For std::visit over a field's kind: one lambda per kind.
template <typename... Ways>
struct ForEachKind : Ways... {
  using Ways::operator()...;
};
template <typename... Ways>
ForEachKind(Ways...) -> ForEachKind<Ways...>;

}  // namespace veltrane
