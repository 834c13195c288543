#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ControlValues.h"

namespace veltrane {

// The window state file: the values of the window's controls that the window
// remembers between two starts of the program (ControlValues, UTF-8). The
// push key is not one of them: it is a secret and goes to the desktop's
// keyring, so a state's pushKey is never written and never read.

// Limits of what a state may hold; a file beyond them is damaged.
inline constexpr std::size_t kMaxWindowStateBytes = 1 << 20;
inline constexpr std::size_t kMaxRememberedIds = 5000;  // per list
inline constexpr std::size_t kMaxRememberedIdBytes = 128;

// An id that comes back the same through the file, SplitItemIds and the list
// box: valid UTF-8 of 1 to kMaxRememberedIdBytes bytes, no control
// character (a line break would split it), no comma, no space at either end.
[[nodiscard]] bool IsRememberableId(std::string_view id);

// Why the window state at `path` may not be used, or nullopt: its folder and
// the file, where they exist, must belong to the user (the effective uid)
// and be writable by nobody else (no group or other write bit), as ssh
// holds its own files; another user could otherwise plant the lists the
// window watches, or read what it writes. One line of English naming the
// folder or file and why. Any thread.
[[nodiscard]] std::optional<std::string> UnsafeStatePlace(const std::string& path);

// Writes the state as TOML to `path`, all or nothing: a temporary file in the
// same folder (mode 0600) is written, flushed to the disk and renamed over
// the target, so a reader sees the old file or the new one, never a part.
// Missing folders are made (mode 0700). False with a one-line English reason
// when the state holds more than the limits allow (checked before anything
// is written, by the rules LoadWindowState holds a file to), the place is
// unsafe (UnsafeStatePlace; nothing is written there) or the file cannot be
// written; the target is then as it was, and no temporary file is left. Any thread; two saves to
// one path at once leave one of the two.
[[nodiscard]] bool SaveWindowState(const ControlValues& state, const std::string& path,
                                   std::string& error);

// Reads a state saved by SaveWindowState into `state`. A missing file is no
// error: true, and `state` is left as it is. An unsafe place
// (UnsafeStatePlace) is, whether the file exists or not. A file that is not a regular
// file of at most kMaxWindowStateBytes, nests deeper than a window state can
// (see TooDeepTomlLine), is no TOML, or holds a key or a value the window
// does not know, gives false with a one-line English reason that names the
// path and the line but quotes nothing of the file, and `state` is left as
// it is. Nothing is thrown.
[[nodiscard]] bool LoadWindowState(const std::string& path, ControlValues& state,
                                   std::string& error);

// LoadWindowState for a file's text already read; `path` only names the file
// in `error`.
[[nodiscard]] bool LoadWindowStateText(std::string_view text, const std::string& path,
                                       ControlValues& state, std::string& error);

// veltrane/window.toml in the folder XdgFolder gives for XDG_STATE_HOME
// (else ~/.local/state); nullopt when neither variable gives a folder.
[[nodiscard]] std::optional<std::string> DefaultWindowStatePath();

}  // namespace veltrane
