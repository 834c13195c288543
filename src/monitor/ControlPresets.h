#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitor/WindowModel.h"

namespace veltrane {

// Control values given on the command line instead of the layout defaults.
// Texts are UTF-8, as they come from the command line.
struct ControlPresets {
  std::optional<std::vector<std::string>> jdItems;     // 编辑框1, one id per line
  std::optional<std::vector<std::string>> tmallItems;  // 编辑框2
  std::optional<int> regionRow;                        // 0-based item of 组合框1
  std::optional<int> intervalMs;                       // 编辑框3
  std::optional<int> threads;                          // 编辑框4
  std::optional<bool> openBrowser;                     // 选择框1
  std::optional<bool> playSound;                       // 选择框2
  std::optional<bool> sendPush;                        // 选择框3
  std::optional<std::string> pushKey;                  // 编辑框5
};

// Writes every given value into its control. The region box is filled only
// when the window has been created, so the region goes in separately, after.
void ApplyPresets(WindowModel& model, const ControlPresets& presets);
void ApplyRegionPreset(WindowModel& model, const ControlPresets& presets);

// Each value of `over`, and where it gives none, the value of `base`.
[[nodiscard]] ControlPresets OverlayPresets(const ControlPresets& base, const ControlPresets& over);

// Splits an id list given as one argument: ids separated by commas or line
// breaks, spaces around them dropped, empty pieces dropped.
[[nodiscard]] std::vector<std::string> SplitIdArgument(const std::string& text);

// The 0-based region row for a province name of the region table (as the
// box shows it, UTF-8) or a row number 1 to 31; nullopt for anything else.
[[nodiscard]] std::optional<int> RegionRowFromArgument(const std::string& text);

}  // namespace veltrane
