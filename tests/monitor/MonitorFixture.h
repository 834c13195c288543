#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/HeadlessWindowSystem.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "monitor/WindowHandlers.h"
#include "text/Encoding.h"

namespace veltrane::testing {

// What the recording probes saw: one entry per task, in the order tasks
// started ('J' or 'T' and the index). A gate lets a test hold tasks inside
// the pool.
struct ProbeRecorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<char, int>> started;
  int finished = 0;
  bool gateOpen = true;

  void Reset(bool open) {
    std::lock_guard lock(mutex);
    started.clear();
    finished = 0;
    gateOpen = open;
  }
  void Open() {
    {
      std::lock_guard lock(mutex);
      gateOpen = true;
    }
    changed.notify_all();
  }
  void Run(char kind, int index) {
    std::unique_lock lock(mutex);
    started.push_back({kind, index});
    changed.notify_all();
    changed.wait(lock, [this] { return gateOpen; });
    ++finished;
    changed.notify_all();
  }
  bool WaitStarted(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return started.size() >= count; });
  }
  std::vector<std::pair<char, int>> Started() {
    std::lock_guard lock(mutex);
    return started;
  }
};

inline ProbeRecorder& Recorder() {
  static ProbeRecorder recorder;
  return recorder;
}
inline void RecordJd(std::intptr_t index, std::intptr_t) {
  Recorder().Run('J', static_cast<int>(index));
}
inline void RecordTmall(std::intptr_t index, std::intptr_t) {
  Recorder().Run('T', static_cast<int>(index));
}

// A headless window on a thread of its own with a session made over it, as
// at program start.
class MonitorFixture : public ::testing::Test {
 public:
  // `printer`, when given, sees every canvas line on the window's thread (the
  // canvas itself keeps only the newest lines).
  explicit MonitorFixture(Settings settings = {}, ProbeRoutines probes = {&RecordJd, &RecordTmall},
                          HeadlessWindowSystem::CanvasPrinter printer = {})
      : window(model) {
    Recorder().Reset(true);
    if (printer) window.SetCanvasPrinter(std::move(printer));
    opened = std::make_shared<OpenedAddresses>();
    window.SetOpener([log = opened](const std::string& address) {
      std::lock_guard lock(log->mutex);
      log->addresses.push_back(address);
    });
    session.emplace(window, std::move(settings), probes);
    window.StartThread();
  }
  ~MonitorFixture() override {
    Recorder().Open();
    OnWindowThread([this] { session.reset(); });
    window.Quit();
  }

  [[nodiscard]] MonitorSession& Session() { return *session; }

  // Runs `call` on the window's thread and waits until it has returned.
  void OnWindowThread(std::function<void()> call) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    window.PostToWindowThread([call, done] {
      call();
      *done = true;
    });
    while (!*done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Click() {
    OnWindowThread([this] { OnStartStopClicked(Session()); });
  }
  // Clicks until the run is over: a stop that comes while the pool is still
  // starting leaves the caption at "正在停止" until the next click.
  bool ClickToStop() {
    Click();
    for (int again = 0; again < 200 && Caption() == SysText("正在停止"); ++again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (Caption() == SysText("正在停止")) Click();
    }
    return WaitForCaption("开始");
  }
  std::string Caption() { return window.ButtonCaption(Control::按钮1); }
  bool WaitForCaption(const char* utf8, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (Caption() != SysText(utf8)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void SetText(Control control, const char* utf8) { model.SetText(control, SysText(utf8)); }
  // Canvas lines without their time stamps, as UTF-8.
  std::vector<std::string> LogMessages() {
    EXPECT_TRUE(window.WaitIdle());
    std::vector<std::string> messages;
    static const std::string kColon = SysText("：");
    for (const std::string& line : model.CanvasLines(Control::画板1)) {
      std::size_t at = line.find(kColon);
      messages.push_back(
          Utf8FromGbk(at == std::string::npos ? line : line.substr(at + kColon.size())));
    }
    return messages;
  }
  // The line the run logs each time it has gone through its lists: "无货",
  // or, when checks since the last one failed, how many items could not be
  // checked.
  static bool IsWrapLine(const std::string& message) {
    return message == "无货" ||
           (message.rfind("本轮有 ", 0) == 0 && message.ends_with(" 个商品未能检查"));
  }
  std::size_t CountWrapLines() {
    std::size_t n = 0;
    for (const std::string& m : LogMessages()) n += IsWrapLine(m);
    return n;
  }
  bool WaitForWrapLines(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (CountWrapLines() < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::vector<std::string> Opened() {
    std::lock_guard lock(opened->mutex);
    return opened->addresses;
  }

  struct OpenedAddresses {
    std::mutex mutex;
    std::vector<std::string> addresses;
  };
  WindowModel model;
  HeadlessWindowSystem window;
  std::shared_ptr<OpenedAddresses> opened;
  std::optional<MonitorSession> session;
};

}  // namespace veltrane::testing
