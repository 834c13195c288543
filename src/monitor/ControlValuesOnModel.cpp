#include "monitor/ControlValuesOnModel.h"

#include <array>

#include "settings/ControlField.h"
#include "settings/ItemIds.h"
#include "settings/RegionTable.h"
#include "settings/WindowStateFile.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// The control that shows each value, in the order of ControlValue.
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
static_assert(kControlOfValue.size() == kControlFields.size(), "one control for each value");

constexpr Control ControlOf(ControlValue value) {
  return kControlOfValue[static_cast<std::size_t>(value)];
}

std::string JoinLines(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += "\r\n";
    text += item;
  }
  return GbkFromUtf8(text);
}

std::vector<std::string> RememberableIds(const std::string& systemText) {
  std::vector<std::string> ids;
  for (std::string& id : SplitItemIds(Utf8FromGbk(systemText)))
    if (IsRememberableId(id)) ids.push_back(std::move(id));
  return ids;
}

}  // namespace

void ApplyControlValues(WindowModel& model, const ControlValues& values) {
  for (const ControlField& field : kControlFields) {
    const Control control = ControlOf(field.value);
    const ForEachKind apply{
        [&](const IdListField& f) {
          if (values.*f.member) model.SetText(control, JoinLines(*(values.*f.member)));
        },
        [](const RegionRowField&) {},
        [&](const NumberField& f) {
          if (values.*f.member) model.SetText(control, std::to_string(*(values.*f.member)));
        },
        [&](const SwitchField& f) {
          if (values.*f.member) model.SetChecked(control, *(values.*f.member));
        },
        [&](const SecretField& f) {
          if (values.*f.member) model.SetText(control, GbkFromUtf8(*(values.*f.member)));
        },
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
    if (field.stateKey == nullptr) continue;
    const Control control = ControlOf(field.value);
    const ForEachKind read{
        [&](const IdListField& f) { values.*f.member = RememberableIds(model.Text(control)); },
        [&](const RegionRowField& f) {
          const int row = model.SelectedIndex(control);
          if (kRegionRowBounds.Holds(row)) values.*f.member = row;
        },
        [&](const NumberField& f) {
          values.*f.member = ParseBoundedNumber(model.Text(control), f.bounds);
        },
        [&](const SwitchField& f) { values.*f.member = model.IsChecked(control); },
        [](const SecretField&) {},
    };
    std::visit(read, field.kind);
  }
  return values;
}

}  // namespace veltrane
