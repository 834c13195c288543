/*
 * Carries the window's remembered values between the model and a small TOML file. On the way out,
 * a snapshot of the model is checked against the limits, formatted and put in place through a
 * temporary file. On the way in, the text is parsed into a copy of the caller's state, which
 * replaces the original only when every key was accepted. Both ways share the range constants and
 * the id test, so a changed limit holds for writer and reader alike.
 */
#include "monitor/WindowState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "monitor/RegionTable.h"
#include "monitor/TooDeepTomlLine.h"
#include "text/Encoding.h"
#include "text/RegularFile.h"

namespace veltrane {
namespace {

// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr std::int64_t kMostIntervalMs = 86'400'000;
constexpr std::int64_t kFewestThreads = 1;
constexpr std::int64_t kMostThreads = 256;
// Written to each file and the one value the reader takes for this key, so raising it makes files
// with the old number fail to load.
constexpr std::int64_t kFormatVersion = 1;

// What the command line's id lists accept, and nothing that would not come
// back the same through SplitIdArgument and the list box: no control
// characters (a line break would split the id), no comma, no spaces around.
bool IsRememberableId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRememberedIdBytes) return false;
  if (id.front() == ' ' || id.back() == ' ') return false;
  for (std::size_t at = 0; at < id.size();) {
    // Where plain char is signed, a byte of a multi-byte character is negative and would pass for
    // a control character in the next test.
    const auto c = static_cast<unsigned char>(id[at]);
    if (c < 0x20 || c == 0x7F || c == ',') return false;
    const std::size_t length = Utf8CharLength(id.substr(at));
    // A length of 0 must end the loop here, as `at` would otherwise never move on.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A box's text as the number the command line would accept, or nothing.
std::optional<int> WholeNumber(const std::string& text, std::int64_t low, std::int64_t high) {
  // Nine digits at most, so the largest value, 999999999, fits an int and strtol cannot overflow.
  // Signs and spaces fail the digit test: "-5" gives nothing, while "007" gives 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

// Unfit ids are dropped one at a time, so a bad entry does not cost the others. If none is left,
// the result is an empty list, which is saved as such and not as a missing value.
std::vector<std::string> RememberableIds(const std::string& systemText) {
  std::vector<std::string> ids;
  for (std::string& id : SplitIdArgument(Utf8FromGbk(systemText)))
    if (IsRememberableId(id)) ids.push_back(std::move(id));
  return ids;
}

// A path as it may stand in a one-line message.
std::string PrintablePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// ---- writing ----

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // Quote and backslash are all that is escaped, which relies on CheckState having refused ids
    // with control characters. The id a"b is written as "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void AppendList(std::string& out, const char* key, const std::vector<std::string>& ids) {
  out += key;
  if (ids.empty()) {
    // An empty list still gets its key, so that loading it yields no ids rather than a value the
    // file does not give.
    out += " = []\n";
    return;
  }
  out += " = [\n";
  for (const std::string& id : ids) {
    out += "  ";
    AppendQuoted(out, id);
    // TOML allows a comma after the last element, so the last id needs no special case.
    out += ",\n";
  }
  out += "]\n";
}

std::string FormatState(const WindowState& s) {
  std::string out =
      "# Veltrane keeps the values of its window here: written when a run starts\n"
      "# and when the window closes, read when the window opens. The push key\n"
      "# (SCKEY) is kept in the desktop keyring, never in this file.\n";
  out += "version = " + std::to_string(kFormatVersion) + "\n";
  if (s.jdItems) AppendList(out, "jd_items", *s.jdItems);
  if (s.tmallItems) AppendList(out, "tmall_items", *s.tmallItems);
  if (s.regionRow) {
    out += "region_row = " + std::to_string(*s.regionRow);
    // CheckState has held the row to 0 through kRegionCount - 1, so this lookup stays inside the
    // table. The name is a TOML comment for people; loading takes only the number.
    out += std::string("  # ") + kRegionTable[static_cast<std::size_t>(*s.regionRow)].provinceName;
    out += "\n";
  }
  if (s.intervalMs) out += "pause_ms = " + std::to_string(*s.intervalMs) + "\n";
  if (s.threads) out += "threads = " + std::to_string(*s.threads) + "\n";
  auto flag = [&out](const char* key, const std::optional<bool>& value) {
    if (value) out += std::string(key) + " = " + (*value ? "true" : "false") + "\n";
  };
  flag("open_browser", s.openBrowser);
  flag("play_sound", s.playSound);
  flag("send_push", s.sendPush);
  return out;
}

bool InRange(const std::optional<int>& value, std::int64_t low, std::int64_t high) {
  // An unset value passes, since no line is written for it.
  return !value || (*value >= low && *value <= high);
}

// The same limits LoadWindowState holds a file to, so that whatever is saved
// can be read back.
bool CheckState(const WindowState& s, std::string& reason) {
  for (const auto* list : {&s.jdItems, &s.tmallItems}) {
    if (!*list) continue;
    if ((*list)->size() > kMaxRememberedIds) {
      // The address of the optional tells which of the two lists is being checked.
      reason = std::string(list == &s.jdItems ? "the JD" : "the Tmall") + " list holds more than " +
               std::to_string(kMaxRememberedIds) + " ids";
      return false;
    }
    for (const std::string& id : **list)
      if (!IsRememberableId(id)) {
        reason = "an id of the lists cannot be kept";
        return false;
      }
  }
  if (!InRange(s.regionRow, 0, kRegionCount - 1) || !InRange(s.intervalMs, 0, kMostIntervalMs) ||
      !InRange(s.threads, kFewestThreads, kMostThreads)) {
    reason = "a value is out of its range";
    return false;
  }
  return true;
}

// Closes the descriptor and removes the temporary file on every way out
// but the one that renamed it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
    // mkostemp replaces the XXXXXX of the pattern in place, so path_ then holds the real name.
    // After a failure path_ is emptied and the destructor has nothing to remove.
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) path_.clear();
  }
  ~TemporaryFile() {
    Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // A copy would close the same descriptor and remove the same file a second time.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  [[nodiscard]] int Fd() const { return fd_; }
  [[nodiscard]] const std::string& Path() const { return path_; }
  bool Close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    // Given up even when close reports an error: the number may already belong to a file opened by
    // another thread, and the destructor must not close that. A second Close finds -1 and returns
    // true.
    fd_ = -1;
    return closed;
  }
  // To be called only after the rename succeeded; the empty path keeps the destructor from
  // unlinking a name that is no longer this object's.
  void Renamed() { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

// write may take fewer bytes than asked, so the part taken is cut off and the rest tried again.
// EINTR means a signal came before anything was written, and the same call is repeated.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Makes each missing folder of `folder`, private to the user as the state
// folders of the desktop are.
bool MakeFolders(const std::filesystem::path& folder, std::string& reason) {
  std::filesystem::path partial;
  // For /a/b the path grows as /, /a, /a/b. A folder that exists gives EEXIST and keeps the mode
  // it has.
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    reason =
        "cannot make folder " + PrintablePath(partial.string()) + " (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat info {};
  // EEXIST also comes when a plain file bears the name, so the result is looked at once more. stat
  // follows links, so a link to a folder will do.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    reason = PrintablePath(folder.string()) + " is not a folder";
    return false;
  }
  return true;
}

// ---- reading ----

class StateReader {
 public:
  explicit StateReader(const std::string& path) : path_(PrintablePath(path)) {}

  // Stops at the first key refused. `out` may by then hold values from the keys before it, which
  // is why the caller passes a copy.
  bool Read(const toml::table& table, WindowState& out, std::string& error) {
    for (const auto& [key, node] : table) {
      if (!ReadKey(std::string(key.str()), node, out)) {
        error = path_ + ", line " + std::to_string(node.source().begin.line) + ": " + why_;
        return false;
      }
    }
    return true;
  }

 private:
  // Returns false so that a check can note its reason and leave in one statement.
  bool Fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  bool Number(const toml::node& node, std::int64_t low, std::int64_t high, std::optional<int>& to,
              const char* what) {
    // value_exact converts nothing: 5.0 or "5" is refused where 5 is taken. `to` is set only after
    // type and range have passed.
    const std::optional<std::int64_t> value = node.value_exact<std::int64_t>();
    if (!node.is_integer() || !value || *value < low || *value > high)
      return Fail(std::string(what) + " must be a whole number from " + std::to_string(low) +
                  " to " + std::to_string(high));
    to = static_cast<int>(*value);
    return true;
  }

  bool Flag(const toml::node& node, std::optional<bool>& to, const char* what) {
    if (!node.is_boolean()) return Fail(std::string(what) + " must be true or false");
    // The optional can be read without a test because is_boolean has just held.
    to = *node.value_exact<bool>();
    return true;
  }

  bool Ids(const toml::node& node, std::optional<std::vector<std::string>>& to, const char* what) {
    const toml::array* array = node.as_array();
    if (array == nullptr) return Fail(std::string(what) + " must be a list of ids");
    if (array->size() > kMaxRememberedIds)
      return Fail(std::string(what) + " holds more than " + std::to_string(kMaxRememberedIds) +
                  " ids");
    // Gathered aside and moved over at the end, so a bad id halfway through leaves `to` unchanged.
    std::vector<std::string> ids;
    for (const toml::node& item : *array) {
      const std::optional<std::string_view> id = item.value_exact<std::string_view>();
      if (!item.is_string() || !id || !IsRememberableId(*id))
        return Fail(std::string(what) + " holds something that is not an id (at most " +
                    std::to_string(kMaxRememberedIdBytes) +
                    " bytes, no commas, control characters or spaces around)");
      // The view points into the parsed table, which is gone once LoadWindowStateText returns, so
      // the id is copied into a string of its own.
      ids.emplace_back(*id);
    }
    to = std::move(ids);
    return true;
  }

  bool ReadKey(const std::string& name, const toml::node& node, WindowState& out) {
    if (name == "version") {
      std::optional<int> version;
      // The number is checked and then dropped. Only keys that are present come here, so a file
      // without a version is read as well.
      return Number(node, kFormatVersion, kFormatVersion, version, "version");
    }
    if (name == "jd_items") return Ids(node, out.jdItems, "jd_items");
    if (name == "tmall_items") return Ids(node, out.tmallItems, "tmall_items");
    if (name == "region_row") return Number(node, 0, kRegionCount - 1, out.regionRow, "region_row");
    if (name == "pause_ms") return Number(node, 0, kMostIntervalMs, out.intervalMs, "pause_ms");
    if (name == "threads")
      return Number(node, kFewestThreads, kMostThreads, out.threads, "threads");
    if (name == "open_browser") return Flag(node, out.openBrowser, "open_browser");
    if (name == "play_sound") return Flag(node, out.playSound, "play_sound");
    if (name == "send_push") return Flag(node, out.sendPush, "send_push");
    // The name itself is not repeated: the message quotes nothing of the file.
    return Fail("a key the window does not know");
  }

  std::string path_;
  std::string why_;
};

}  // namespace

// Takes the model's lock anew for each control, so an edit made meanwhile may show in the later
// values and not in the earlier ones.
WindowState WindowStateFromModel(const WindowModel& model) {
  WindowState s;
  s.jdItems = RememberableIds(model.Text(Control::编辑框1));
  s.tmallItems = RememberableIds(model.Text(Control::编辑框2));
  const int row = model.SelectedIndex(Control::组合框1);
  // With nothing selected the index is -1, and the row stays unset.
  if (row >= 0 && row < static_cast<int>(kRegionCount)) s.regionRow = row;
  s.intervalMs = WholeNumber(model.Text(Control::编辑框3), 0, kMostIntervalMs);
  s.threads = WholeNumber(model.Text(Control::编辑框4), kFewestThreads, kMostThreads);
  s.openBrowser = model.IsChecked(Control::选择框1);
  s.playSound = model.IsChecked(Control::选择框2);
  s.sendPush = model.IsChecked(Control::选择框3);
  return s;
}

// Copies field by field, so a field added to WindowState reaches the controls only if it is added
// here too.
ControlPresets PresetsFromWindowState(const WindowState& s) {
  ControlPresets p;
  p.jdItems = s.jdItems;
  p.tmallItems = s.tmallItems;
  p.regionRow = s.regionRow;
  p.intervalMs = s.intervalMs;
  p.threads = s.threads;
  p.openBrowser = s.openBrowser;
  p.playSound = s.playSound;
  p.sendPush = s.sendPush;
  return p;
}

// Checks and formats the state before touching the disk, so one that breaks a limit makes neither
// folder nor file.
bool SaveWindowState(const WindowState& state, const std::string& path, std::string& error) {
  const std::string where = "window state " + PrintablePath(path) + ": ";
  std::string reason;
  if (!CheckState(state, reason)) {
    error = where + reason;
    return false;
  }
  const std::string text = FormatState(state);
  // Lists within their own limits can still be too much together: 5000 ids of 128 bytes are 640000
  // bytes, and two such lists 1280000, above the 1048576 that the reader takes.
  if (text.size() > kMaxWindowStateBytes) {
    error = where + "the lists are too long to keep";
    return false;
  }
  const std::filesystem::path target(path);
  // A bare file name has no parent path, so the current folder is used.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!MakeFolders(folder, reason)) {
    error = where + reason;
    return false;
  }
  // For window.toml the pattern is .window.toml.XXXXXX. It must lie in the target's folder because
  // rename cannot cross file systems.
  TemporaryFile temporary((folder / ("." + target.filename().string() + ".XXXXXX")).string());
  auto fail = [&](const char* step) {
    // The message is built while `temporary` still exists; the close and unlink of its destructor
    // could change errno.
    error = where + step + " (" + std::strerror(errno) + ")";
    return false;
  };
  if (temporary.Fd() < 0) return fail("cannot make a file in its folder");
  if (::fchmod(temporary.Fd(), 0600) != 0) return fail("cannot make the file private");
  if (!WriteAll(temporary.Fd(), text)) return fail("cannot write");
  // Must come before the rename, or a crash could leave the target's name on a file whose content
  // never reached the disk.
  if (::fsync(temporary.Fd()) != 0) return fail("cannot flush to the disk");
  // Closed by hand because close can still report a failed write, a result the destructor would
  // drop.
  if (!temporary.Close()) return fail("cannot write");
  if (::rename(temporary.Path().c_str(), path.c_str()) != 0) return fail("cannot replace the file");
  temporary.Renamed();
  // The rename itself reaches the disk with the folder's entry.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so a folder that cannot be opened or flushed does not make
  // the save fail.
  if (folderFd >= 0) {
    (void)::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

bool LoadWindowState(const std::string& path, WindowState& state, std::string& error) {
  struct stat info {};
  // These two errors mean that no such file exists, as on a first start. Other stat failures fall
  // through to the read below, which reports them.
  if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  std::string text, why;
  if (!ReadRegularFile(path, kMaxWindowStateBytes, text, why)) {
    error = "window state " + PrintablePath(path) + ": cannot be read (" + why + ")";
    return false;
  }
  return LoadWindowStateText(text, path, state, error);
}

bool LoadWindowStateText(std::string_view text, const std::string& path, WindowState& state,
                         std::string& error) {
  const std::string where = "window state " + PrintablePath(path) + ": ";
  // The TOML library recurses once per level of nesting; see TooDeepTomlLine.
  if (const std::size_t line = TooDeepTomlLine(text); line != 0) {
    error = where + "line " + std::to_string(line) + ": nests deeper than a window state does";
    return false;
  }
  // The TOML library reports syntax errors by throwing; nothing may escape.
  // Its descriptions may quote the file, so only the line is passed on.
  try {
    const toml::table table = toml::parse(text, path);
    // Starts from the caller's values, so that keys the file lacks keep them.
    WindowState read = state;
    StateReader reader(path);
    if (!reader.Read(table, read, error)) return false;
    state = std::move(read);
    return true;
  } catch (const toml::parse_error& e) {
    // parse_error is itself a std::exception, so its handler stands first; the general one has no
    // line to give.
    const std::size_t line = e.source().begin.line;
    error = where + (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) +
            "not valid TOML";
  } catch (const std::exception&) {
    error = where + "cannot be read";
  }
  return false;
}

// With XDG_STATE_HOME set to the relative value "state" and HOME to /home/u, the result is
// /home/u/.local/state/veltrane/window.toml. No folder is made here; SaveWindowState does that.
std::optional<std::string> DefaultWindowStatePath() {
  std::filesystem::path base;
  // The XDG rule: a relative value is to be ignored.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return (base / "veltrane" / "window.toml").string();
}

}  // namespace veltrane
