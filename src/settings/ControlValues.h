#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// Values for the window's controls from outside the window: the command
// line, the settings file's [watch] table, the window state file, and what
// the window holds when it saves that file. A value not given is empty, and
// its control then keeps what it had. Texts are UTF-8. How each source names,
// bounds and reads a value is listed once, in kControlFields
// (settings/ControlField.h); a new value is a member here and a row there.
struct ControlValues {
  std::optional<std::vector<std::string>> jdItems = {};     // 编辑框1
  std::optional<std::vector<std::string>> tmallItems = {};  // 编辑框2
  std::optional<int> regionRow = {};                        // 0-based row of 组合框1
  std::optional<int> intervalMs = {};                       // 编辑框3, the pause after a check
  std::optional<int> threads = {};                          // 编辑框4
  std::optional<bool> openBrowser = {};                     // 选择框1
  std::optional<bool> playSound = {};                       // 选择框2
  std::optional<bool> sendPush = {};                        // 选择框3
  // 编辑框5. A secret: never written to the window state file (the desktop
  // keyring keeps it) and never read from the settings file.
  std::optional<std::string> pushKey = {};
  // The window's own values, which no control shows: the size of its
  // client area in pixels, the width of each column of the item board in
  // the board's column order, and whether closing the window hides it in
  // the tray (the run goes on) instead of ending the program. Only the
  // window state file keeps them.
  std::optional<int> windowWidth = {};
  std::optional<int> windowHeight = {};
  std::optional<std::vector<int>> boardColumnWidths = {};
  std::optional<bool> closeToTray = {};

  bool operator==(const ControlValues&) const = default;
};

// Each value of `over`, and where it gives none, the value of `base`.
[[nodiscard]] ControlValues OverlayControlValues(const ControlValues& base,
                                                 const ControlValues& over);

}  // namespace veltrane
