#include "settings/WindowStateFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "settings/ControlField.h"
#include "settings/RegionTable.h"
#include "testing/FileText.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

using testing::FolderEntries;
using testing::ReadAll;
using testing::WriteAll;

class WindowStateFile : public ::testing::Test {
 protected:
  // A state with every value given and none of them a default.
  static ControlValues Full() {
    return {.jdItems = std::vector<std::string>{"100012043978", "5089253"},
            .tmallItems = std::vector<std::string>{"601234567890"},
            .regionRow = 30,
            .intervalMs = 250,
            .threads = 12,
            .openBrowser = false,
            .playSound = false,
            .sendPush = true,
            .windowWidth = 900,
            .windowHeight = 700,
            .boardColumnWidths = std::vector<int>{40, 110, 96, 240, 60, 70, 64, 64, 48},
            .closeToTray = true};
  }

  testing::TemporaryFolder temporary;
  fs::path folder = temporary.Path();
  std::string path = (folder / "window.toml").string();
};

struct RoundTripCase {
  const char* name;
  ControlValues state;
};

TEST_F(WindowStateFile, EveryValueComesBackAsSaved) {
  const RoundTripCase cases[] = {
      {"every value, none a default", Full()},
      {"the layout's values",
       {.jdItems = std::vector<std::string>{"100007285152", "1564454"},
        .tmallItems = std::vector<std::string>{"553350127780"},
        .regionRow = 0,
        .intervalMs = 1000,
        .threads = 5,
        .openBrowser = true,
        .playSound = true,
        .sendPush = false}},
      {"the ends of every range",
       {.jdItems = std::vector<std::string>{},
        .tmallItems = std::vector<std::string>{},
        .regionRow = static_cast<int>(kRegionCount) - 1,
        .intervalMs = 86'400'000,
        .threads = 256,
        .windowWidth = kWindowWidthBounds.high,
        .windowHeight = kWindowHeightBounds.high,
        .boardColumnWidths = std::vector<int>(kMaxColumnWidths, kColumnWidthBounds.high)}},
      {"the other ends",
       {.regionRow = 0,
        .intervalMs = 0,
        .threads = 1,
        .windowWidth = kWindowWidthBounds.low,
        .windowHeight = kWindowHeightBounds.low,
        .boardColumnWidths = std::vector<int>{}}},
      {"the window's size alone", {.windowWidth = 800, .windowHeight = 600}},
      // Ids that TOML must quote, and marks that look like TOML outside a
      // string: none may change the file's meaning or be taken for nesting.
      {"ids of every kind",
       {.jdItems = std::vector<std::string>{"商品甲-1", "a\"b", "c\\d", "#1", "[x]", "{y}",
                                            "a.b.c.d.e.f.g.h", "'''", "\"\"\"", "x = 1",
                                            "\xF0\x9F\x9B\x92"},
        .tmallItems = std::vector<std::string>{"天猫 旗舰店 9"}}},
      {"only some values", {.tmallItems = std::vector<std::string>{"1"}, .sendPush = true}},
      {"no value at all", {}},
      {"an id of the longest kind", {.jdItems = std::vector<std::string>{std::string(128, '9')}}},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(SaveWindowState(c.state, path, error)) << error;
    ControlValues loaded;
    ASSERT_TRUE(LoadWindowState(path, loaded, error)) << error;
    EXPECT_EQ(loaded, c.state);
  }
}

// The region box shows the province names; the row is what is kept, and a
// comment names the province for a reader of the file.
TEST_F(WindowStateFile, NamesTheRegionBesideItsRow) {
  std::string error;
  ASSERT_TRUE(SaveWindowState({.regionRow = 30}, path, error)) << error;
  EXPECT_NE(ReadAll(path).find("region_row = 30  # 新疆"), std::string::npos) << ReadAll(path);
}

TEST_F(WindowStateFile, MakesPrivateFoldersAndAPrivateFile) {
  const fs::path nested = folder / "state" / "veltrane" / "window.toml";
  std::string error;
  ASSERT_TRUE(SaveWindowState(Full(), nested.string(), error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(nested.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  for (const fs::path& made : {folder / "state", folder / "state" / "veltrane"}) {
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(FolderEntries(nested.parent_path()), std::vector<std::string>{"window.toml"});
}

// A write that fails half way must leave the old file as it was and no
// temporary file behind. A file size limit makes the write itself fail,
// whoever runs the test (root ignores folder permissions).
TEST_F(WindowStateFile, AWriteThatFailsLeavesTheOldFileWhole) {
  std::string error;
  ASSERT_TRUE(SaveWindowState({.threads = 3}, path, error)) << error;
  const std::string before = ReadAll(path);
  ControlValues big = Full();
  big.jdItems = std::vector<std::string>(2000, std::string(100, '7'));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool saved = SaveWindowState(big, path, why);
    _exit(!saved && why.find("cannot write") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reports the failed write";
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"window.toml"});
}

TEST_F(WindowStateFile, PlacesThatCannotTakeTheFileLeaveNothingBehind) {
  struct Case {
    const char* name;
    fs::path target;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      // rename() cannot put a file over a folder that holds something.
      {"the target is a folder", folder / "taken" / "window.toml",
       [&] {
         fs::create_directories(folder / "taken" / "window.toml");
         WriteAll(folder / "taken" / "window.toml" / "inside", "x");
       }},
      {"a folder on the way is a file", folder / "plain" / "veltrane" / "window.toml",
       [&] { WriteAll(folder / "plain", "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    std::string error;
    EXPECT_FALSE(SaveWindowState(Full(), c.target.string(), error));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"plain", "taken"}));
  EXPECT_EQ(FolderEntries(folder / "taken"), std::vector<std::string>{"window.toml"});
  EXPECT_EQ(FolderEntries(folder / "taken" / "window.toml"), std::vector<std::string>{"inside"});
}

TEST_F(WindowStateFile, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  std::string error;
  ASSERT_TRUE(SaveWindowState({.threads = 3}, path, error)) << error;
  const std::string before = ReadAll(path);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(SaveWindowState(Full(), path, error));
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"window.toml"});
}

// The state is read and written only where nobody but the user can change
// it, as ssh holds its files: a folder or file of another user, or one that
// the group or others may write, is neither read nor written, whatever it
// holds. The owner rows need root, which may give a file away.
TEST_F(WindowStateFile, AStateThatIsNotTheUsersAloneIsNeitherReadNorWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& stateFolder, const fs::path& file)> damage;
    const char* reason;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a folder the group may write",
       [](const fs::path& d, const fs::path&) { chmod(d.c_str(), 0770); }, "the folder ", false},
      {"a folder everyone may write",
       [](const fs::path& d, const fs::path&) { chmod(d.c_str(), 0777); },
       "can be written by other users (mode 0777)", false},
      {"a file the group may write",
       [](const fs::path&, const fs::path& f) { chmod(f.c_str(), 0620); }, "the file ", false},
      {"a file everyone may write",
       [](const fs::path&, const fs::path& f) { chmod(f.c_str(), 0666); },
       "can be written by other users (mode 0666)", false},
      {"a file of another user",
       [](const fs::path&, const fs::path& f) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); },
       "belongs to another user", true},
      {"a folder of another user",
       [](const fs::path& d, const fs::path&) { ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0); },
       "belongs to another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;
    const fs::path stateFolder = folder / c.name;
    const fs::path file = stateFolder / "window.toml";
    std::string error;
    ASSERT_TRUE(SaveWindowState(Full(), file.string(), error)) << error;
    const std::string planted = ReadAll(file);
    c.damage(stateFolder, file);

    ControlValues state;
    EXPECT_FALSE(LoadWindowState(file.string(), state, error));
    EXPECT_EQ(state, ControlValues{}) << "nothing of the file is taken";
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(stateFolder.string()), std::string::npos) << error;

    EXPECT_FALSE(SaveWindowState({.threads = 3}, file.string(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(ReadAll(file), planted) << "nothing is written there";
    EXPECT_EQ(FolderEntries(stateFolder), std::vector<std::string>{"window.toml"});
  }
  // Where neither folder nor file exists yet, both are made private.
  std::string error;
  EXPECT_FALSE(UnsafeStatePlace((folder / "new" / "window.toml").string()));
  ASSERT_TRUE(SaveWindowState(Full(), (folder / "new" / "window.toml").string(), error)) << error;
  EXPECT_FALSE(UnsafeStatePlace((folder / "new" / "window.toml").string()));
}

TEST_F(WindowStateFile, StatesBeyondTheLimitsAreNotSaved) {
  ControlValues tooMany;
  tooMany.tmallItems = std::vector<std::string>(kMaxRememberedIds + 1, "1");
  ControlValues tooLong;
  tooLong.jdItems = std::vector<std::string>{std::string(kMaxRememberedIdBytes + 1, '1')};
  ControlValues badRow;
  badRow.regionRow = static_cast<int>(kRegionCount);
  ControlValues hugeWindow;
  hugeWindow.windowWidth = 100'000;
  ControlValues negativeWidth;
  negativeWidth.boardColumnWidths = std::vector<int>{40, -5};
  for (const ControlValues* state : {&tooMany, &tooLong, &badRow, &hugeWindow, &negativeWidth}) {
    std::string error;
    EXPECT_FALSE(SaveWindowState(*state, path, error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(WindowStateFile, AMissingFileIsNoError) {
  for (const fs::path& missing : {folder / "none.toml", folder / "no" / "such" / "window.toml"}) {
    ControlValues state = Full();
    std::string error;
    EXPECT_TRUE(LoadWindowState(missing.string(), state, error)) << error;
    EXPECT_EQ(state, Full());
  }
}

struct DamagedCase {
  const char* name;
  std::string text;
};

// Every damaged file gives false, a one-line reason that quotes nothing of
// the file (each case holds the word MARKER somewhere), and the state as it
// was: a file that is partly right changes nothing either.
TEST_F(WindowStateFile, DamagedFilesChangeNothing) {
  const std::string deepKey = "MARKER" + [] {
    std::string parts;
    for (int i = 0; i < 100000; ++i) parts += ".a";
    return parts;
  }() + " = 1\n";
  const DamagedCase cases[] = {
      {"no TOML", "MARKER [[[ = \n"},
      {"a string where a number goes", "threads = \"MARKER\"\n"},
      {"a number as a flag", "open_browser = 1 # MARKER\n"},
      {"a flag as a number", "pause_ms = true # MARKER\n"},
      {"a fraction", "pause_ms = 1.5 # MARKER\n"},
      {"no threads", "threads = 0 # MARKER\n"},
      {"too many threads", "threads = 257 # MARKER\n"},
      {"a pause below zero", "pause_ms = -1 # MARKER\n"},
      {"a pause over a day", "pause_ms = 86400001 # MARKER\n"},
      {"a row past the table", "region_row = 31 # MARKER\n"},
      {"a row before it", "region_row = -1 # MARKER\n"},
      {"a huge number", "threads = 99999999999999999999 # MARKER\n"},
      {"a list as a text", "jd_items = \"MARKER\"\n"},
      {"numbers as ids", "jd_items = [1, 2] # MARKER\n"},
      {"a list in a list", "jd_items = [[\"MARKER\"]]\n"},
      {"two ids in one", "jd_items = [\"MARKER,2\"]\n"},
      {"spaces around an id", "tmall_items = [\" MARKER\"]\n"},
      {"an empty id", "tmall_items = [\"\"] # MARKER\n"},
      {"a line break in an id", "tmall_items = [\"MARKER\\n2\"]\n"},
      {"an id too long", "jd_items = [\"MARKER" + std::string(200, '1') + "\"]\n"},
      {"too many ids", "jd_items = [" +
                           [] {
                             std::string ids;
                             for (std::size_t i = 0; i <= kMaxRememberedIds; ++i) ids += "\"1\",";
                             return ids;
                           }() +
                           "] # MARKER\n"},
      {"a key the window does not know", "MARKER = 1\n"},
      {"a table", "[MARKER]\nthreads = 3\n"},
      {"a key given twice", "threads = 3\nthreads = 4 # MARKER\n"},
      {"a newer format", "version = 2 # MARKER\n"},
      {"invalid UTF-8", "jd_items = [\"MARKER\xC3\x28\"]\n"},
      {"a key of a hundred thousand parts", deepKey},
      {"lists nested a thousand deep", "jd_items = " + std::string(1000, '[') + " # MARKER\n"},
      {"right values before a wrong one", "threads = 3\npause_ms = 7\nregion_row = 99 # MARKER\n"},
      // The window's own values: no window larger than any screen, none
      // smaller than its classic size, no width below zero or past reason.
      {"a window of 100000 by 100000", "window_width = 100000\nwindow_height = 100000 # MARKER\n"},
      {"a window narrower than its classic size", "window_width = 375 # MARKER\n"},
      {"a window of negative height", "window_height = -440 # MARKER\n"},
      {"a size as a text", "window_width = \"800\" # MARKER\n"},
      {"a negative column width", "board_column_widths = [40, -1] # MARKER\n"},
      {"a zero column width", "board_column_widths = [0] # MARKER\n"},
      {"a column wider than any screen", "board_column_widths = [100000] # MARKER\n"},
      {"a width as a text", "board_column_widths = [\"MARKER\"]\n"},
      {"widths as one number", "board_column_widths = 40 # MARKER\n"},
      {"closing to the tray as a text", "close_to_tray = \"yes\" # MARKER\n"},
      {"more widths than the board has columns", "board_column_widths = [" +
                                                     [] {
                                                       std::string widths;
                                                       for (std::size_t i = 0;
                                                            i <= kMaxColumnWidths; ++i)
                                                         widths += "40,";
                                                       return widths;
                                                     }() +
                                                     "] # MARKER\n"},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(path, c.text);
    ControlValues state = Full();
    std::string error;
    EXPECT_FALSE(LoadWindowState(path, state, error));
    EXPECT_EQ(state, Full());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find("MARKER"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << "names the file: " << error;
  }
}

// A key or table name of 100000 parts overflowed the TOML library's stack.
// Each file puts it on line 2, after a line whose quotes or comment only look
// as if they open a multi-line string; the loader must see through them as
// TOML does and name the line.
TEST_F(WindowStateFile, DeepKeysAfterThingsThatLookLikeStringsAreRefused) {
  std::string parts = "a";
  for (int i = 1; i < 100000; ++i) parts += ".a";
  const std::string deepKey = parts + " = 1\n";
  const DamagedCase cases[] = {
      {"\"\"\" in a comment after a value", "threads = 5  # \"\"\"\n" + deepKey},
      {"\"\"\" inside a one-line literal text", "jd_items = ['''\"\"\"''']\n" + deepKey},
      {"\"\"\" in a comment line, then a table", "# \"\"\"\n[" + parts + "]\n"},
      {"a multi-line text closed by four quotes",
       "jd_items = \"\"\"x\"\"\"\"  # \"\"\"\"\n" + deepKey},
      {"a literal text closed by four quotes", "jd_items = '''x''''  # ''''\r\n" + deepKey},
      {"an escaped backslash before the closing quote",
       "jd_items = [\"x\\\\\"]  # '''\n" + deepKey},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(path, c.text);
    ControlValues state = Full();
    std::string error;
    EXPECT_FALSE(LoadWindowState(path, state, error));
    EXPECT_EQ(state, Full());
    EXPECT_EQ(error, "window state " + path + ": line 2: nests deeper than a window state does");
  }
}

TEST_F(WindowStateFile, WhatIsNoRegularFileIsNotRead) {
  const struct {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"a folder", [&] { fs::create_directory(path); }, "not a regular file"},
      {"a FIFO without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to a FIFO",
       [&] {
         ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
         fs::create_symlink(folder / "fifo", path);
       },
       "not a regular file"},
      {"a huge file", [&] { WriteAll(path, "#" + std::string(kMaxWindowStateBytes, 'x') + "\n"); },
       "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    fs::remove(folder / "fifo");
    c.make();
    ControlValues state = Full();
    std::string error;
    EXPECT_FALSE(LoadWindowState(path, state, error));
    EXPECT_EQ(state, Full());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

using testing::ScopedVariable;

TEST(DefaultWindowStatePath, FollowsTheXdgStateFolder) {
  const struct {
    const char* xdgStateHome;
    const char* home;
    std::optional<std::string> expected;
  } cases[] = {
      {"/xdg/state", "/home/u", "/xdg/state/veltrane/window.toml"},
      {nullptr, "/home/u", "/home/u/.local/state/veltrane/window.toml"},
      {"", "/home/u", "/home/u/.local/state/veltrane/window.toml"},
      // A relative value is to be ignored.
      {"relative/state", "/home/u", "/home/u/.local/state/veltrane/window.toml"},
      {"/xdg/state", nullptr, "/xdg/state/veltrane/window.toml"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdgStateHome ? c.xdgStateHome : "(unset)") + " " +
                 (c.home ? c.home : "(unset)"));
    ScopedVariable xdg("XDG_STATE_HOME", c.xdgStateHome);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(DefaultWindowStatePath(), c.expected);
  }
}

}  // namespace
}  // namespace veltrane
