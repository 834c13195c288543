#pragma once

// A session over a headless window running on a thread of its own, with the
// real probes as the run's tasks and every host pointed at one shop: what
// the probe benchmarks run monitoring runs and single checks in. Made, used
// and destroyed on one thread.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "concurrency/MessagePump.h"
#include "monitor/HeadlessWindowSystem.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "monitor/WindowHandlers.h"
#include "monitor/WindowModel.h"
#include "probes/Probes.h"
#include "text/Encoding.h"

namespace veltrane::bench {

// Every host setting of the program at `base` ("http://127.0.0.1:PORT").
inline Settings AllHostsAt(const std::string& base) {
  Settings s;
  s.jdItemHost = s.jdChatHost = s.jdStockHost = base;
  s.tmallMobileItemHost = s.tmallItemHost = s.pushServiceHost = base;
  return s;
}

// A list box's text: `count` ids from `first` up, one a line.
inline std::string IdList(int first, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += std::to_string(first + i) + "\r\n";
  return list;
}

// CPU seconds the whole process has used (user and system), the in-process
// shop included.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class ProbeHarness {
 public:
  // `adjust` changes what else a benchmark needs of the settings.
  explicit ProbeHarness(const std::string& shopBase,
                        const std::function<void(Settings&)>& adjust = {})
      : window_(model_) {
    window_.SetOpener([](const std::string&) {});
    Settings settings = AllHostsAt(shopBase);
    if (adjust) adjust(settings);
    session_.emplace(window_, std::move(settings), StockProbeRoutines());
    window_.StartThread();
    // No alert action: a find would open pages, play sounds and end runs.
    model_.SetChecked(Control::选择框1, false);
    model_.SetChecked(Control::选择框2, false);
    model_.SetChecked(Control::选择框3, false);
    SetText(Control::编辑框3, "0");
  }
  ~ProbeHarness() {
    if (Caption() != SysText("开始")) StopRun();
    OnWindowThread([this] { session_.reset(); });
    window_.Quit();
  }
  ProbeHarness(const ProbeHarness&) = delete;
  ProbeHarness& operator=(const ProbeHarness&) = delete;

  void SetText(Control control, const std::string& utf8) { model_.SetText(control, SysText(utf8)); }

  // Starts a run with the texts of the controls as they are, as a click on
  // the start button does.
  void StartRun() {
    OnWindowThread([this] { OnStartStopClicked(*session_); });
  }
  // Clicks until the caption is back at "开始": a stop that meets the pool
  // still starting leaves "正在停止" until the next click.
  void StopRun() {
    for (int click = 0; click < 400 && Caption() != SysText("开始"); ++click) {
      if (Caption() != SysText("正在停止") || click % 20 == 0)
        OnWindowThread([this] { OnStartStopClicked(*session_); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  [[nodiscard]] std::string Caption() { return window_.ButtonCaption(Control::按钮1); }
  [[nodiscard]] MonitorSession& Session() { return *session_; }

  // Runs `call` on the window's thread and waits until it has returned.
  void OnWindowThread(std::function<void()> call) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    window_.PostToWindowThread([call = std::move(call), done] {
      call();
      *done = true;
    });
    while (!*done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  WindowModel model_;
  HeadlessWindowSystem window_;
  std::optional<MonitorSession> session_;
};

}  // namespace veltrane::bench
