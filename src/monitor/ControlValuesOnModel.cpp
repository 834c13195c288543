/*
 * Carries control values between a ControlValues record and the window model, driven by the
 * kControlFields table. Each entry holds a value and its kind; std::visit picks the handler for
 * that kind, and the handler reaches the record through the entry's member pointer. The record's
 * texts are UTF-8 and the model's are GBK, so id lists and the secret are converted on their way
 * in, and id lists again on their way out. A value that is not given leaves its control as it was.
 */
#include "monitor/ControlValuesOnModel.h"

#include <array>

#include "settings/ControlField.h"
#include "settings/ItemIds.h"
#include "settings/RegionTable.h"
#include "settings/WindowStateFile.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// The control that shows each value, in the order of ControlValue. The
// window's own values come last and have none: the model never holds them.
constexpr auto kControlOfValue = std::to_array<Control>({
    Control::编辑框1,  // kJdItems
    Control::编辑框2,  // kTmallItems
    Control::组合框1,  // kRegionRow
    Control::编辑框3,  // kIntervalMs
    Control::编辑框4,  // kThreads
    Control::选择框1,  // kOpenBrowser
    Control::选择框2,  // kPlaySound
    Control::选择框3,  // kSendPush
    Control::编辑框5,  // kPushKey
});
// The enum's number for kWindowWidth equals the count of values before it, so a control value
// added there without an entry in the array stops the build.
static_assert(kControlOfValue.size() == static_cast<std::size_t>(ControlValue::kWindowWidth),
              "one control for each value but the window's own");
// An entry of a control's kind this far down the table would hand ControlOf a value that the array
// may not cover, and the index there is not checked.
static_assert(
    [] {
      for (std::size_t i = kControlOfValue.size(); i < kControlFields.size(); ++i)
        if (!std::holds_alternative<WindowNumberField>(kControlFields[i].kind) &&
            !std::holds_alternative<WidthListField>(kControlFields[i].kind) &&
            !std::holds_alternative<WindowSwitchField>(kControlFields[i].kind))
          return false;
      return true;
    }(),
    "the values after the controls' are the window's own");

// Only for a value of a control (not the window's own).
constexpr Control ControlOf(ControlValue value) {
  return kControlOfValue[static_cast<std::size_t>(value)];
}

// The break goes in front of an item once there is text, so none trails: "12" and "34" give
// "12\r\n34". An empty list gives an empty text.
std::string JoinLines(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += "\r\n";
    text += item;
  }
  return GbkFromUtf8(text);
}

// Converts to UTF-8 before splitting. The loop takes each id by mutable reference so that one that
// passes can be moved out of the temporary list.
std::vector<std::string> RememberableIds(const std::string& systemText) {
  std::vector<std::string> ids;
  for (std::string& id : SplitItemIds(Utf8FromGbk(systemText)))
    if (IsRememberableId(id)) ids.push_back(std::move(id));
  return ids;
}

}  // namespace

void ApplyControlValues(WindowModel& model, const ControlValues& values) {
  for (const ControlField& field : kControlFields) {
    const ControlValue value = field.value;
    const ForEachKind apply{
        [&](const IdListField& f) {
          // A list that is given but empty still writes, and so clears the box; only a missing one
          // leaves the box alone.
          if (values.*f.member) model.SetText(ControlOf(value), JoinLines(*(values.*f.member)));
        },
        [](const RegionRowField&) {},
        [&](const NumberField& f) {
          if (values.*f.member)
            model.SetText(ControlOf(value), std::to_string(*(values.*f.member)));
        },
        [&](const SwitchField& f) {
          if (values.*f.member) model.SetChecked(ControlOf(value), *(values.*f.member));
        },
        [&](const SecretField& f) {
          if (values.*f.member) model.SetText(ControlOf(value), GbkFromUtf8(*(values.*f.member)));
        },
        // The window applies its own values itself.
        [](const WindowNumberField&) {},
        [](const WidthListField&) {},
        [](const WindowSwitchField&) {},
    };
    std::visit(apply, field.kind);
  }
}

void ApplyRegionValue(WindowModel& model, const ControlValues& values) {
  if (values.regionRow) model.SelectItem(ControlOf(ControlValue::kRegionRow), *values.regionRow);
}

ControlValues WindowStateFromModel(const WindowModel& model) {
  ControlValues values;
  for (const ControlField& field : kControlFields) {
    // A field without a state key has no place in the state file, so its member stays nullopt in
    // the result.
    if (field.stateKey == nullptr) continue;
    const ControlValue value = field.value;
    const ForEachKind read{
        [&](const IdListField& f) {
          // Set even when the box is empty: the result is then an empty list, not a missing one,
          // and applying it later clears the box.
          values.*f.member = RememberableIds(model.Text(ControlOf(value)));
        },
        [&](const RegionRowField& f) {
          const int row = model.SelectedIndex(ControlOf(value));
          if (kRegionRowBounds.Holds(row)) values.*f.member = row;
        },
        [&](const NumberField& f) {
          values.*f.member = ParseBoundedNumber(model.Text(ControlOf(value)), f.bounds);
        },
        [&](const SwitchField& f) { values.*f.member = model.IsChecked(ControlOf(value)); },
        [](const SecretField&) {},
        // The window adds its own values to what it saves.
        [](const WindowNumberField&) {},
        [](const WidthListField&) {},
        [](const WindowSwitchField&) {},
    };
    std::visit(read, field.kind);
  }
  return values;
}

}  // namespace veltrane
