/*
 * Turns the window's control values into TOML text and back, dispatching on each field's kind with
 * std::visit. Saving checks the limits, formats the text, checks its size, then the owner and mode
 * of the folder and file, and only then replaces the file. Loading checks the place first, reads
 * the bytes, refuses deep nesting, parses, and fills a copy that replaces the caller's state once
 * the last key has passed. A key belongs to the file when its field has a stateKey; a value that
 * is not set is left out of the text, and a key absent from the text leaves the caller's value
 * alone.
 */
#include "settings/WindowStateFile.h"

#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "settings/AtomicFile.h"
#include "settings/ControlField.h"
#include "settings/PrintablePath.h"
#include "settings/RegionTable.h"
#include "settings/TomlNumber.h"
#include "settings/TomlSyntaxError.h"
#include "settings/TooDeepTomlLine.h"
#include "settings/XdgFolder.h"
#include "text/Encoding.h"
#include "text/RegularFile.h"

namespace veltrane {
namespace {

// Not a control field: FormatState writes it ahead of the fields, and the loader tests for it
// before it looks a name up among them.
constexpr const char* kVersionKey = "version";
// The loader accepts this whole range and the save writes its high end. With both ends at 1,
// `version = 2` is refused.
constexpr NumberBounds kFormatVersions = {1, 1};

// Each line needs its own '#' and line feed, because the text goes in front of the first key as it
// stands and has to parse as comments.
constexpr const char* kFileComment =
    "# Veltrane keeps the values of its window here: written when a run starts\n"
    "# and when the window closes, read when the window opens. The push key\n"
    "# (SCKEY) is kept in the desktop keyring, never in this file.\n";

std::string WholeNumberFrom(NumberBounds bounds) {
  return "must be a whole number from " + std::to_string(bounds.low) + " to " +
         std::to_string(bounds.high);
}

// An unset value passes, since FormatState writes no line for it; only a number that is present
// can be out of bounds.
std::optional<std::string> OutOf(const std::optional<int>& value, NumberBounds bounds) {
  if (value && !bounds.Holds(*value)) return WholeNumberFrom(bounds);
  return std::nullopt;
}

// Worded to follow a key's name, and shared by the wrong-type check and the content check, so a
// list holding a number and one holding a bad id read alike.
std::string NotAnId() {
  return "holds something that is not an id (at most " + std::to_string(kMaxRememberedIdBytes) +
         " bytes, no commas, control characters or spaces around)";
}

// Why the value of `field` cannot be kept in the file, or nullopt. The save
// checks a state by it before writing and the load checks what it read, so
// whatever is saved reads back.
std::optional<std::string> Unkeepable(const ControlField& field, const ControlValues& values) {
  using Why = std::optional<std::string>;
  // Each kind of field needs a branch here, in ReadValue and in FormatState, or std::visit does
  // not compile. A kind whose values have no limits returns nullopt.
  const ForEachKind check{
      [&](const IdListField& f) -> Why {
        const auto& ids = values.*f.member;
        if (!ids) return std::nullopt;
        // The count is tested before the ids are walked, so an oversized list is refused without
        // looking at its items.
        if (ids->size() > kMaxRememberedIds)
          return "holds more than " + std::to_string(kMaxRememberedIds) + " ids";
        for (const std::string& id : *ids)
          if (!IsRememberableId(id)) return NotAnId();
        return std::nullopt;
      },
      [&](const RegionRowField& f) { return OutOf(values.*f.member, kRegionRowBounds); },
      [&](const NumberField& f) { return OutOf(values.*f.member, f.bounds); },
      [](const SwitchField&) -> Why { return std::nullopt; },
      [](const WindowSwitchField&) -> Why { return std::nullopt; },
      [](const SecretField&) -> Why { return std::nullopt; },
      [&](const WindowNumberField& f) { return OutOf(values.*f.member, f.bounds); },
      [&](const WidthListField& f) -> Why {
        const auto& widths = values.*f.member;
        if (!widths) return std::nullopt;
        if (widths->size() > f.maxCount)
          return "holds more than " + std::to_string(f.maxCount) + " widths";
        for (const int width : *widths)
          if (!f.bounds.Holds(width)) return "holds a width that is not " + f.bounds.Text();
        return std::nullopt;
      },
  };
  return std::visit(check, field.kind);
}

// Reads one value of the file into `out`; on failure, why, quoting nothing
// of the file.
std::optional<std::string> ReadValue(const ControlField& field, const toml::node& node,
                                     ControlValues& out) {
  using Why = std::optional<std::string>;
  // The region's row is a number here like the others, unlike in [watch].
  auto number = [&](std::optional<int> ControlValues::*member, NumberBounds bounds) -> Why {
    // A failure leaves the member empty rather than at its earlier value. That does not reach the
    // caller's state, because LoadWindowStateText passes in a working copy and drops it on an
    // error.
    out.*member = BoundedTomlInteger(node, bounds);
    if (!(out.*member)) return WholeNumberFrom(bounds);
    return std::nullopt;
  };
  auto boolean = [&](std::optional<bool> ControlValues::*member) -> Why {
    if (!node.is_boolean()) return "must be true or false";
    // The node is known to be a boolean by now, so the optional holds a value and can be
    // dereferenced.
    out.*member = *node.value_exact<bool>();
    return std::nullopt;
  };
  const ForEachKind read{
      [&](const IdListField& f) -> Why {
        const toml::array* array = node.as_array();
        if (array == nullptr) return "must be a list of ids";
        std::vector<std::string> ids;
        for (const toml::node& item : *array) {
          // Only the type is settled here: one item that is not a string refuses the whole list.
          // The number of ids and their characters are left to Unkeepable, which ReadValue calls
          // at its end.
          const std::optional<std::string_view> id = item.value_exact<std::string_view>();
          if (!item.is_string() || !id) return NotAnId();
          ids.emplace_back(*id);
        }
        out.*f.member = std::move(ids);
        return std::nullopt;
      },
      [&](const RegionRowField& f) { return number(f.member, kRegionRowBounds); },
      [&](const NumberField& f) { return number(f.member, f.bounds); },
      [&](const SwitchField& f) { return boolean(f.member); },
      [&](const WindowSwitchField& f) { return boolean(f.member); },
      [](const SecretField&) -> Why { return "is never kept in this file"; },
      [&](const WindowNumberField& f) { return number(f.member, f.bounds); },
      [&](const WidthListField& f) -> Why {
        const toml::array* array = node.as_array();
        if (array == nullptr) return "must be a list of widths";
        std::vector<int> widths;
        for (const toml::node& item : *array) {
          // Bounds are applied item by item while reading; the limit on how many widths there may
          // be comes later, from Unkeepable.
          const std::optional<int> width = BoundedTomlInteger(item, f.bounds);
          if (!width) return "holds a width that is not " + f.bounds.Text();
          widths.push_back(*width);
        }
        out.*f.member = std::move(widths);
        return std::nullopt;
      },
  };
  // The type has to be right before the limits mean anything: Unkeepable looks at the value just
  // stored in `out`, and after a failed read that could be an old or an empty one.
  const Why wrongType = std::visit(read, field.kind);
  return wrongType ? wrongType : Unkeepable(field, out);
}

// One key of the file, its value as toml++ writes it.
template <typename Value>
void AppendLine(std::ostringstream& out, const char* key, Value&& value,
                const std::string& comment = {}) {
  // A table of one key is formatted each time because a toml::table sorts its keys and holds no
  // comments. This way the lines keep the order of kControlFields and a comment can follow the
  // value.
  toml::table line;
  line.insert(key, std::forward<Value>(value));
  out << toml::toml_formatter(line) << comment << '\n';
}

// The file's text. The region's row carries the province's name as a
// comment for a reader of the file.
std::string FormatState(const ControlValues& values) {
  std::ostringstream out;
  out << kFileComment;
  AppendLine(out, kVersionKey, std::int64_t{kFormatVersions.high});
  for (const ControlField& field : kControlFields) {
    // A field without a stateKey is not remembered. The same test stands in SaveWindowState, so
    // the fields checked there are the fields written here.
    if (field.stateKey == nullptr) continue;
    const char* key = field.stateKey;
    const ForEachKind write{
        [&](const IdListField& f) {
          if (!(values.*f.member)) return;
          toml::array ids;
          for (const std::string& id : *(values.*f.member)) ids.push_back(id);
          AppendLine(out, key, std::move(ids));
        },
        [&](const RegionRowField& f) {
          const std::optional<int> row = values.*f.member;
          if (!row) return;
          // The row is used as an index without a test of its own. It relies on SaveWindowState
          // having run Unkeepable first, which holds the row to kRegionRowBounds.
          const RegionRow& region = kRegionTable[static_cast<std::size_t>(*row)];
          AppendLine(out, key, std::int64_t{*row}, std::string("  # ") + region.provinceName);
        },
        [&](const NumberField& f) {
          if (values.*f.member) AppendLine(out, key, std::int64_t{*(values.*f.member)});
        },
        [&](const SwitchField& f) {
          if (values.*f.member) AppendLine(out, key, *(values.*f.member));
        },
        [&](const WindowSwitchField& f) {
          if (values.*f.member) AppendLine(out, key, *(values.*f.member));
        },
        [](const SecretField&) {},
        [&](const WindowNumberField& f) {
          if (values.*f.member) AppendLine(out, key, std::int64_t{*(values.*f.member)});
        },
        [&](const WidthListField& f) {
          if (!(values.*f.member)) return;
          toml::array widths;
          for (const int width : *(values.*f.member)) widths.push_back(std::int64_t{width});
          AppendLine(out, key, std::move(widths));
        },
    };
    std::visit(write, field.kind);
  }
  return out.str();
}

// Why the folder or file at `path` is not the user's alone, or nullopt
// (also when it does not exist: it is made private).
std::optional<std::string> NotPrivate(const char* what, const std::string& path) {
  // stat follows symbolic links, so it is the target's owner and mode that are judged, not the
  // link's.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // ENOTDIR means that a part of the path before the last is not a folder, so nothing exists at
    // `path` either. Any other failure leaves the owner unknown and counts as a refusal.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return std::string(what) + " " + PrintablePath(path) + " cannot be checked (" +
           std::strerror(errno) + ")";
  }
  if (info.st_uid != ::geteuid())
    return std::string(what) + " " + PrintablePath(path) + " belongs to another user";
  // Mode 0755 passes, as neither write bit is set; 0775 has the group's bit (0020) and is refused.
  // Read bits for others are not looked at.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    // The mask leaves at most four octal digits, so with the closing null five of the eight bytes
    // are used.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string(what) + " " + PrintablePath(path) + " can be written by other users (mode " +
           mode + ")";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UnsafeStatePlace(const std::string& path) {
  const std::filesystem::path file(path);
  // A bare file name has no parent path, and the folder to check is then the current one.
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
  if (auto why = NotPrivate("the folder", folder)) return why;
  return NotPrivate("the file", path);
}

bool IsRememberableId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRememberedIdBytes) return false;
  if (id.front() == ' ' || id.back() == ' ') return false;
  // Walks character by character, not byte by byte: `c` is the first byte of a character, and the
  // step skips the rest of it. A length of 0 has to end the walk, or `at` would stand still for
  // ever.
  for (std::size_t at = 0; at < id.size();) {
    const auto c = static_cast<unsigned char>(id[at]);
    if (c < 0x20 || c == 0x7F || c == ',') return false;
    const std::size_t length = Utf8CharLength(id.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool SaveWindowState(const ControlValues& state, const std::string& path, std::string& error) {
  const std::string where = "window state " + PrintablePath(path) + ": ";
  for (const ControlField& field : kControlFields) {
    if (field.stateKey == nullptr) continue;
    // The first field that fails ends the save, before any text is made or the disk is touched.
    if (const std::optional<std::string> why = Unkeepable(field, state)) {
      error = where + field.stateKey + " " + *why;
      return false;
    }
  }
  const std::string text = FormatState(state);
  // The limits per list do not ensure this one: two lists of 5000 ids of 128 bytes hold 1,280,000
  // bytes, over the 1,048,576 allowed. Without the test a save could write a file that
  // LoadWindowState then refuses to read.
  if (text.size() > kMaxWindowStateBytes) {
    error = where + "the lists are too long to keep";
    return false;
  }
  if (const std::optional<std::string> unsafe = UnsafeStatePlace(path)) {
    error = where + *unsafe;
    return false;
  }
  std::string reason;
  if (!AtomicFile(path).Replace(text, reason)) {
    error = where + reason;
    return false;
  }
  return true;
}

bool LoadWindowState(const std::string& path, ControlValues& state, std::string& error) {
  if (const std::optional<std::string> unsafe = UnsafeStatePlace(path)) {
    error = "window state " + PrintablePath(path) + ": " + *unsafe;
    return false;
  }
  struct stat info {};
  // UnsafeStatePlace lets a missing file pass, so it is recognised here, before ReadRegularFile
  // could report it as an error. Any other stat failure goes on to the read, which gives the
  // reason.
  if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  std::string text, why;
  if (!ReadRegularFile(path, kMaxWindowStateBytes, text, why)) {
    error = "window state " + PrintablePath(path) + ": cannot be read (" + why + ")";
    return false;
  }
  return LoadWindowStateText(text, path, state, error);
}

bool LoadWindowStateText(std::string_view text, const std::string& path, ControlValues& state,
                         std::string& error) {
  const std::string where = "window state " + PrintablePath(path) + ": ";
  // The TOML library recurses once per level of nesting; see TooDeepTomlLine.
  if (const std::size_t line = TooDeepTomlLine(text); line != 0) {
    error = where + "line " + std::to_string(line) + ": nests deeper than a window state does";
    return false;
  }
  // The TOML library reports syntax errors by throwing; nothing may escape.
  // Its descriptions may quote the file, so only the place is passed on.
  try {
    const toml::table table = toml::parse(text, path);
    // Starting from the caller's values keeps those whose keys are absent from the file, and
    // working on a copy means that an error at the tenth key does not leave the first nine
    // applied.
    ControlValues read = state;
    for (const auto& [key, node] : table) {
      const std::string name(key.str());
      std::optional<std::string> why;
      if (name == kVersionKey) {
        if (!BoundedTomlInteger(node, kFormatVersions))
          why = name + " " + WholeNumberFrom(kFormatVersions);
      } else if (const ControlField* field = FieldWithStateKey(name)) {
        // The assignment is intended: `why` stays empty on success, and otherwise gets the key's
        // name in front, which is a known stateKey and not free text from the file.
        if ((why = ReadValue(*field, node, read))) why = name + " " + *why;
      } else {
        // The name itself is not repeated: the message quotes nothing of the file.
        why = "a key the window does not know";
      }
      if (why) {
        error = where + "line " + std::to_string(node.source().begin.line) + ": " + *why;
        return false;
      }
    }
    state = std::move(read);
    return true;
  } catch (const toml::parse_error& e) {
    // parse_error derives from std::runtime_error, so this handler has to come before the one for
    // std::exception, or the place would be lost.
    error = where + TomlSyntaxError(e.source().begin);
  } catch (const std::exception&) {
    error = where + "cannot be read";
  }
  return false;
}

std::optional<std::string> DefaultWindowStatePath() {
  const std::optional<std::filesystem::path> base = XdgFolder("XDG_STATE_HOME", ".local/state");
  if (!base) return std::nullopt;
  return (*base / "veltrane" / "window.toml").string();
}

}  // namespace veltrane
