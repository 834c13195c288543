// The window as the program runs it, remembering its values: two window
// lifetimes in one test stand for two starts of the program, sharing a state
// folder (HOME and XDG_STATE_HOME point into a temporary folder) and a
// keyring in memory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FakeSecretStore.h"
#include "QtTestSupport.h"
#include "monitor/EventLog.h"
#include "platform/qt/WindowFront.h"
#include "settings/ControlField.h"
#include "settings/WindowStateFile.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::FakeKeyring;
using testing::FakeSecretStore;

void QuickProbe(std::intptr_t, std::intptr_t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

using testing::ProcessUntil;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// In the program, closing the window ends the process; here the close runs
// everything before that end, and the end is only counted.
class KeepTheProcess final : public WindowEvents {
 public:
  void OnWindowCreated() override { inner->OnWindowCreated(); }
  void OnWindowDestroyed() override { ++ends; }
  void OnButtonClicked(Control button) override { inner->OnButtonClicked(button); }
  void OnLabelPressed(Control label) override { inner->OnLabelPressed(label); }
  void OnFeedback(Control label, int first, int second) override {
    inner->OnFeedback(label, first, second);
  }
  WindowEvents* inner = nullptr;
  int ends = 0;
};

// One start of the program's window, up to its close.
class Lifetime {
 public:
  explicit Lifetime(FakeKeyring& keyring, const ControlValues& presets = {}, bool remembers = true)
      : store_(keyring), front_(Setup(presets, remembers), DefaultWindowStatePath(), store_) {
    keep_.inner = front_.Window().Events();
    front_.Window().SetEvents(&keep_);
    front_.Window().CreateWindow();
    // The widgets follow the model from the event loop, as they do before a
    // user can touch them.
    EXPECT_TRUE(ProcessUntil([&] { return Widget<QComboBox>(Control::组合框1)->count() == 31; }));
  }

  template <typename W>
  W* Widget(Control control) {
    return qobject_cast<W*>(front_.Window().Window()->WidgetOf(control));
  }
  QString Log() { return Widget<QPlainTextEdit>(Control::画板1)->toPlainText(); }
  // Every log line written so far, once the window has drawn them.
  QString LogSoFar() {
    static int marks = 0;
    const std::string mark = "mark-" + std::to_string(++marks);
    WriteLog(front_.Session(), mark);
    EXPECT_TRUE(ProcessUntil([&] { return Log().contains(QString::fromStdString(mark)); }));
    return Log();
  }
  void StartAndStopARun() {
    auto* button = Widget<QPushButton>(Control::按钮1);
    button->click();
    ASSERT_TRUE(ProcessUntil([&] { return button->text() == QString::fromUtf8("停止"); }));
    button->click();
    ASSERT_TRUE(ProcessUntil([&] { return button->text() == QString::fromUtf8("开始"); }));
  }
  void Close() {
    front_.Window().Window()->close();
    EXPECT_EQ(keep_.ends, 1);
  }
  WindowFront& Front() { return front_; }
  FakeSecretStore& Store() { return store_; }

 private:
  static SessionSetup Setup(const ControlValues& presets, bool remembers) {
    SessionSetup setup;
    setup.probes = {&QuickProbe, &QuickProbe};
    setup.presets = presets;
    setup.remembersWindow = remembers;
    return setup;
  }

  FakeSecretStore store_;
  KeepTheProcess keep_;  // before the session, which may deliver events while it ends
  WindowFront front_;
};

int Count(const QString& text, const char* utf8) { return text.count(QString::fromUtf8(utf8)); }

class WindowMemoryTest : public ::testing::Test {
 protected:
  WindowMemoryTest() {
    // The files a test plants are the user's alone, as the window wants
    // them, whatever umask the tests were started with.
    umask(022);
    char pattern[] = "/tmp/veltrane-window-XXXXXX";
    home = mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    statePath = home / "state" / "veltrane" / "window.toml";
  }
  ~WindowMemoryTest() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  // Edits as a user makes them, every value away from its default.
  static void EditEverything(Lifetime& window) {
    window.Widget<QPlainTextEdit>(Control::编辑框1)
        ->setPlainText(QString::fromUtf8("100012043978\n商品甲-1"));
    window.Widget<QPlainTextEdit>(Control::编辑框2)->setPlainText(QString());
    window.Widget<QLineEdit>(Control::编辑框3)->setText(QStringLiteral("250"));
    window.Widget<QLineEdit>(Control::编辑框4)->setText(QStringLiteral("12"));
    window.Widget<QCheckBox>(Control::选择框1)->setChecked(false);
    window.Widget<QCheckBox>(Control::选择框2)->setChecked(false);
    window.Widget<QCheckBox>(Control::选择框3)->setChecked(true);
    window.Widget<QComboBox>(Control::组合框1)->setCurrentIndex(30);
    window.Widget<QLineEdit>(Control::编辑框5)->setText(QStringLiteral("SCT-secret-123"));
  }

  fs::path home;
  fs::path statePath;
};

TEST_F(WindowMemoryTest, ClosingAndReopeningBringsBackEveryValue) {
  for (const bool keyringPresent : {true, false}) {
    SCOPED_TRACE(keyringPresent ? "with a keyring" : "without a keyring");
    fs::remove_all(home / "state");
    FakeKeyring keyring{.present = keyringPresent};
    {
      Lifetime first(keyring);
      EditEverything(first);
      first.Close();
      EXPECT_EQ(keyring.key.has_value(), keyringPresent)
          << "the close waits for the keyring to take the key";
    }
    ASSERT_TRUE(fs::exists(statePath));
    EXPECT_EQ(ReadAll(statePath).find("SCT-secret"), std::string::npos)
        << "the key never goes to the file";

    Lifetime second(keyring);
    ASSERT_TRUE(ProcessUntil([&] { return keyring.readsAnswered == keyring.reads; }));
    ProcessUntil([&] { return second.Widget<QComboBox>(Control::组合框1)->currentIndex() == 30; });
    EXPECT_EQ(second.Widget<QPlainTextEdit>(Control::编辑框1)->toPlainText(),
              QString::fromUtf8("100012043978\n商品甲-1"));
    EXPECT_EQ(second.Widget<QPlainTextEdit>(Control::编辑框2)->toPlainText(), QString());
    EXPECT_EQ(second.Widget<QLineEdit>(Control::编辑框3)->text(), QStringLiteral("250"));
    EXPECT_EQ(second.Widget<QLineEdit>(Control::编辑框4)->text(), QStringLiteral("12"));
    EXPECT_FALSE(second.Widget<QCheckBox>(Control::选择框1)->isChecked());
    EXPECT_FALSE(second.Widget<QCheckBox>(Control::选择框2)->isChecked());
    EXPECT_TRUE(second.Widget<QCheckBox>(Control::选择框3)->isChecked());
    EXPECT_EQ(second.Widget<QComboBox>(Control::组合框1)->currentIndex(), 30);
    EXPECT_EQ(second.Widget<QComboBox>(Control::组合框1)->currentText(), QString::fromUtf8("新疆"));
    if (keyringPresent)
      ProcessUntil([&] { return !second.Widget<QLineEdit>(Control::编辑框5)->text().isEmpty(); });
    EXPECT_EQ(second.Widget<QLineEdit>(Control::编辑框5)->text(),
              keyringPresent ? QStringLiteral("SCT-secret-123") : QString());
    const QString log = second.LogSoFar();
    EXPECT_FALSE(log.contains(QStringLiteral("SCT-secret")));
    // Only a key that could not be kept is worth a word, and only once.
    EXPECT_EQ(Count(log, "密钥环"), 0);
  }
}

// The demo's window: its simulated items never replace what the user
// watches, and the user's key never reaches its simulated shop.
TEST_F(WindowMemoryTest, AWindowThatRemembersNothingLeavesFileAndKeyringAlone) {
  FakeKeyring keyring{.key = "SCT-from-keyring"};
  {
    Lifetime first(keyring);
    EditEverything(first);
    first.Close();
  }
  const std::string saved = ReadAll(statePath);
  const int readsBefore = keyring.reads;
  ControlValues demo;
  demo.jdItems = std::vector<std::string>{"9001"};
  {
    Lifetime window(keyring, demo, false);
    EXPECT_EQ(window.Widget<QPlainTextEdit>(Control::编辑框1)->toPlainText(),
              QStringLiteral("9001"));
    EXPECT_NE(window.Widget<QLineEdit>(Control::编辑框3)->text(), QStringLiteral("250"))
        << "the layout's pause, not the saved one";
    EXPECT_TRUE(window.Widget<QLineEdit>(Control::编辑框5)->text().isEmpty());
    window.StartAndStopARun();
    window.Close();
  }
  EXPECT_EQ(keyring.reads, readsBefore) << "the keyring is not asked";
  EXPECT_EQ(keyring.key, std::optional<std::string>("SCT-secret-123"));
  EXPECT_EQ(ReadAll(statePath), saved);
}

TEST_F(WindowMemoryTest, TheCommandLineBeatsSavedValues) {
  FakeKeyring keyring{.key = "SCT-from-keyring"};
  {
    Lifetime first(keyring);
    EditEverything(first);
    first.Close();
  }
  const int readsBefore = keyring.reads;
  ControlValues presets;
  presets.jdItems = std::vector<std::string>{"1", "2"};
  presets.threads = 3;
  presets.regionRow = 2;
  presets.sendPush = false;
  presets.pushKey = "SCT-from-command-line";
  Lifetime second(keyring, presets);
  ProcessUntil([&] { return second.Widget<QComboBox>(Control::组合框1)->currentIndex() == 2; });
  // Given on the command line:
  EXPECT_EQ(second.Widget<QPlainTextEdit>(Control::编辑框1)->toPlainText(), QStringLiteral("1\n2"));
  EXPECT_EQ(second.Widget<QLineEdit>(Control::编辑框4)->text(), QStringLiteral("3"));
  EXPECT_EQ(second.Widget<QComboBox>(Control::组合框1)->currentIndex(), 2);
  EXPECT_FALSE(second.Widget<QCheckBox>(Control::选择框3)->isChecked());
  // Saved, as the command line says nothing of them:
  EXPECT_EQ(second.Widget<QLineEdit>(Control::编辑框3)->text(), QStringLiteral("250"));
  EXPECT_FALSE(second.Widget<QCheckBox>(Control::选择框1)->isChecked());
  // A key on the command line is used as given; the keyring is not asked.
  second.LogSoFar();
  EXPECT_EQ(keyring.reads, readsBefore);
  EXPECT_EQ(second.Widget<QLineEdit>(Control::编辑框5)->text(),
            QStringLiteral("SCT-from-command-line"));
}

TEST_F(WindowMemoryTest, ADamagedFileGivesOneLogLineAndTheWindowStarts) {
  const struct {
    const char* name;
    std::function<void()> damage;
    bool saveRepairs;
  } cases[] = {
      {"no TOML", [&] { std::ofstream(statePath) << "threads = [[[ SECRET-CONTENT\n"; }, true},
      {"a value out of range",
       [&] { std::ofstream(statePath) << "threads = 9999 # SECRET-CONTENT\n"; }, true},
      {"a folder", [&] { fs::create_directories(statePath / "SECRET-CONTENT"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home / "state");
    fs::create_directories(statePath.parent_path());
    c.damage();
    FakeKeyring keyring;
    Lifetime window(keyring);
    QString log = window.LogSoFar();
    EXPECT_EQ(Count(log, "窗口设置文件已损坏，已忽略："), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET-CONTENT"))) << log.toStdString();
    // The defaults hold.
    EXPECT_EQ(window.Widget<QLineEdit>(Control::编辑框4)->text(), QStringLiteral("5"));
    EXPECT_EQ(window.Widget<QLineEdit>(Control::编辑框3)->text(), QStringLiteral("1000"));
    EXPECT_EQ(window.Widget<QComboBox>(Control::组合框1)->currentIndex(), 0);
    // The next run's values replace a damaged file; what cannot be replaced
    // is said once, however many runs start.
    window.StartAndStopARun();
    window.StartAndStopARun();
    log = window.LogSoFar();
    ControlValues state;
    std::string error;
    EXPECT_EQ(LoadWindowState(statePath.string(), state, error), c.saveRepairs) << error;
    EXPECT_EQ(Count(log, "窗口设置未能保存："), c.saveRepairs ? 0 : 1) << log.toStdString();
    EXPECT_EQ(Count(log, "窗口设置文件已损坏"), 1);
  }
}

// A state another user could have planted, in a folder everyone may
// write, is not read: the defaults hold, one line says why, and no run
// writes there.
TEST_F(WindowMemoryTest, AStateOthersMayWriteIsIgnoredWithOneLineAndNeverWritten) {
  fs::create_directories(statePath.parent_path());
  std::ofstream(statePath) << "threads = 77\npause_ms = 4321\n";
  ASSERT_EQ(chmod(statePath.parent_path().c_str(), 0777), 0);
  const std::string planted = ReadAll(statePath);
  FakeKeyring keyring;
  Lifetime window(keyring);
  EXPECT_EQ(window.Widget<QLineEdit>(Control::编辑框4)->text(), QStringLiteral("5"));
  EXPECT_EQ(window.Widget<QLineEdit>(Control::编辑框3)->text(), QStringLiteral("1000"));
  window.Widget<QLineEdit>(Control::编辑框4)->setText(QStringLiteral("9"));
  window.StartAndStopARun();
  window.StartAndStopARun();
  const QString log = window.LogSoFar();
  EXPECT_EQ(Count(log, "窗口设置文件的位置不安全，不读也不写："), 1) << log.toStdString();
  EXPECT_EQ(Count(log, "can be written by other users (mode 0777)"), 1) << log.toStdString();
  EXPECT_EQ(Count(log, "窗口设置未能保存"), 0) << log.toStdString();
  EXPECT_EQ(ReadAll(statePath), planted);
  EXPECT_EQ(std::distance(fs::directory_iterator(statePath.parent_path()), {}), 1);
}

TEST_F(WindowMemoryTest, ARunStartSavesTheValuesAndTheKey) {
  FakeKeyring keyring;
  Lifetime window(keyring);
  ASSERT_TRUE(ProcessUntil([&] { return keyring.readsAnswered == keyring.reads; }));
  window.Widget<QLineEdit>(Control::编辑框4)->setText(QStringLiteral("7"));
  window.Widget<QLineEdit>(Control::编辑框5)->setText(QStringLiteral("SCT-k1"));
  window.StartAndStopARun();
  ControlValues state;
  std::string error;
  ASSERT_TRUE(LoadWindowState(statePath.string(), state, error)) << error;
  EXPECT_EQ(state.threads, 7);
  ASSERT_TRUE(ProcessUntil([&] { return keyring.key == "SCT-k1"; }));

  // An unchanged key is not written again.
  window.StartAndStopARun();
  EXPECT_EQ(keyring.writes, 1);

  // An emptied box takes the key out of the keyring.
  window.Widget<QLineEdit>(Control::编辑框5)->setText(QString());
  window.StartAndStopARun();
  EXPECT_TRUE(ProcessUntil([&] { return !keyring.key.has_value(); }));
  EXPECT_EQ(keyring.removes, 1);
  const QString log = window.LogSoFar();
  EXPECT_FALSE(log.contains(QStringLiteral("SCT-k1")));
}

// A user who starts a run before the keyring has answered has not seen the
// stored key yet: the empty box must not remove it.
TEST_F(WindowMemoryTest, AStartBeforeTheKeyringAnsweredKeepsTheStoredKey) {
  FakeKeyring keyring{.holdReads = true, .key = "SCT-stored"};
  Lifetime window(keyring);
  window.StartAndStopARun();
  window.LogSoFar();
  EXPECT_EQ(keyring.removes, 0);
  window.Store().ReleaseReads();
  EXPECT_TRUE(ProcessUntil(
      [&] { return window.Widget<QLineEdit>(Control::编辑框5)->text() == "SCT-stored"; }));
  window.StartAndStopARun();
  window.LogSoFar();
  EXPECT_EQ(keyring.removes, 0);
  EXPECT_EQ(keyring.writes, 0) << "the key the keyring gave is not written back";
  EXPECT_EQ(keyring.key, "SCT-stored");
}

// The program's window comes with its tray icon, which follows the run; the
// choice to close to the tray is remembered as the size is. Xvfb has no
// tray: there closing ends the program whatever the choice says.
TEST_F(WindowMemoryTest, TheTrayFollowsTheRunAndClosingToItIsRemembered) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this display has a tray";
  FakeKeyring keyring;
  {
    Lifetime first(keyring);
    TrayIcon* tray = first.Front().Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->Icon().toolTip().contains(QString::fromUtf8("没有在监控")));
    auto* button = first.Widget<QPushButton>(Control::按钮1);
    button->click();
    ASSERT_TRUE(ProcessUntil([&] {
      tray->Refresh();
      return tray->Icon().toolTip().contains(QString::fromUtf8("正在监控"));
    }));
    button->click();
    ASSERT_TRUE(ProcessUntil([&] { return button->text() == QString::fromUtf8("开始"); }));
    first.Front().Window().Window()->SetCloseToTray(true);
    first.Close();
  }
  ControlValues state;
  std::string error;
  ASSERT_TRUE(LoadWindowState(statePath.string(), state, error)) << error;
  EXPECT_EQ(state.closeToTray, true);
  Lifetime second(keyring);
  EXPECT_TRUE(second.Front().Window().Window()->CloseToTray());
  second.Front().Tray()->Refresh();
  EXPECT_TRUE(second.Front().Tray()->CloseToTrayAction().isChecked());
  second.Close();
}

// The window's own values come back with the others: its size and the
// board's column widths. A size the screen cannot hold (saved on a larger
// one) is made to fit it.
TEST_F(WindowMemoryTest, SizeAndColumnWidthsComeBack) {
  FakeKeyring keyring;
  const std::vector<int> widths = {50, 120, 100, 60, 90, 70, 70, 60, 200};
  {
    Lifetime first(keyring);
    MainWindow& window = *first.Front().Window().Window();
    window.resize(700, 560);
    ASSERT_TRUE(ProcessUntil([&] { return window.size() == QSize(700, 560); }));
    window.Board().SetColumnWidths(widths);
    first.Close();
  }
  ControlValues state;
  std::string error;
  ASSERT_TRUE(LoadWindowState(statePath.string(), state, error)) << error;
  EXPECT_EQ(state.windowWidth, 700);
  EXPECT_EQ(state.windowHeight, 560);
  ASSERT_TRUE(state.boardColumnWidths);
  EXPECT_EQ(std::vector<int>(state.boardColumnWidths->begin(), state.boardColumnWidths->end() - 1),
            std::vector<int>(widths.begin(), widths.end() - 1))
      << "the last column takes the room the others leave";
  {
    Lifetime second(keyring);
    MainWindow& window = *second.Front().Window().Window();
    EXPECT_EQ(window.size(), QSize(700, 560));
    EXPECT_TRUE(window.Board().isVisible());
    for (std::size_t column = 0; column + 1 < widths.size(); ++column)
      EXPECT_EQ(window.Board().columnWidth(static_cast<int>(column)), widths[column]) << column;
    second.Close();
  }

  state.windowWidth = kWindowWidthBounds.high;
  state.windowHeight = kWindowHeightBounds.high;
  ASSERT_TRUE(SaveWindowState(state, statePath.string(), error)) << error;
  Lifetime third(keyring);
  MainWindow& window = *third.Front().Window().Window();
  const QSize room = window.screen()->availableGeometry().size();
  EXPECT_LE(window.width(), std::max(room.width(), 376));
  EXPECT_LE(window.height(), std::max(room.height(), 440));
  EXPECT_GE(window.width(), 376);
  EXPECT_GE(window.height(), 440);
}

TEST_F(WindowMemoryTest, WithoutAKeyringTheKeyIsNotRememberedAndThatIsSaidOnce) {
  FakeKeyring keyring{.present = false};
  Lifetime window(keyring);
  ASSERT_TRUE(ProcessUntil([&] { return keyring.readsAnswered == keyring.reads; }));
  window.Widget<QLineEdit>(Control::编辑框5)->setText(QStringLiteral("SCT-nowhere"));
  window.StartAndStopARun();
  window.StartAndStopARun();
  const QString log = window.LogSoFar();
  EXPECT_EQ(Count(log, "桌面密钥环不可用"), 1) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("SCT-nowhere")));
  EXPECT_EQ(ReadAll(statePath).find("SCT-nowhere"), std::string::npos);
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::testing::RunWindowTests(argc, argv); }
