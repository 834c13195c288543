#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/ControlPresets.h"
#include "monitor/WindowModel.h"

namespace veltrane {

// The values of the window's controls that the window remembers between two
// starts of the program. The push key is not one of them: it is a secret and
// goes to the desktop's keyring, never to this file. Texts are UTF-8, as in
// the file. A value the file did not give (or the window did not hold in a
// valid form) is empty, and the control then keeps what it had.
struct WindowState {
  std::optional<std::vector<std::string>> jdItems = {};
  std::optional<std::vector<std::string>> tmallItems = {};
  std::optional<int> regionRow = {};   // 0-based row of the region box
  std::optional<int> intervalMs = {};  // the pause after each check
  std::optional<int> threads = {};
  std::optional<bool> openBrowser = {};
  std::optional<bool> playSound = {};
  std::optional<bool> sendPush = {};

  bool operator==(const WindowState&) const = default;
};

// Limits of what a state may hold; a file beyond them is damaged.
inline constexpr std::size_t kMaxWindowStateBytes = 1 << 20;
inline constexpr std::size_t kMaxRememberedIds = 5000;  // per list
inline constexpr std::size_t kMaxRememberedIdBytes = 128;

// The values the controls hold now. Ids are split as the command line's
// lists are (commas and line breaks, spaces around them dropped); an id that
// could not be read back (a control character, longer than
// kMaxRememberedIdBytes) is left out, and so is a pause or a thread count
// that is not a number within its range. Any thread.
[[nodiscard]] WindowState WindowStateFromModel(const WindowModel& model);

// The state as control values for ApplyPresets / ApplyRegionPreset.
[[nodiscard]] ControlPresets PresetsFromWindowState(const WindowState& state);

// Writes the state as TOML to `path`, all or nothing: a temporary file in the
// same folder (mode 0600) is written, flushed to the disk and renamed over
// the target, so a reader sees the old file or the new one, never a part.
// Missing folders are made (mode 0700). False with a one-line English reason
// when the state holds more than the limits allow or the file cannot be
// written; the target is then as it was, and no temporary file is left.
[[nodiscard]] bool SaveWindowState(const WindowState& state, const std::string& path,
                                   std::string& error);

// Reads a state saved by SaveWindowState into `state`. A missing file is no
// error: true, and `state` is left as it is. A file that is not a regular
// file of at most kMaxWindowStateBytes, nests deeper than a window state can
// (see TooDeepTomlLine), is no TOML, or holds a key or a value the window
// does not know, gives false with a one-line English reason that names the
// path and the line but quotes nothing of the file, and `state` is left as
// it is. Nothing is thrown.
[[nodiscard]] bool LoadWindowState(const std::string& path, WindowState& state, std::string& error);

// LoadWindowState for a file's text already read; `path` only names the file
// in `error`.
[[nodiscard]] bool LoadWindowStateText(std::string_view text, const std::string& path,
                                       WindowState& state, std::string& error);

// $XDG_STATE_HOME/veltrane/window.toml, else ~/.local/state/veltrane/window.toml;
// nullopt when neither variable gives a folder.
[[nodiscard]] std::optional<std::string> DefaultWindowStatePath();

}  // namespace veltrane
