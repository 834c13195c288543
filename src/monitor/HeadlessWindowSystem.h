#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/WindowSystem.h"

namespace veltrane {

// The window system without a toolkit: the controls are the model's states,
// the canvas keeps its lines in the model (and may also hand each one to a
// printer), and the window's thread is whichever thread runs RunWindow (or a
// thread of this object's own, for tests). Posted calls run there one at a
// time, in the order posted.
class HeadlessWindowSystem final : public WindowSystem {
 public:
  using CanvasPrinter = std::function<void(const std::string& line)>;
  using Opener = std::function<void(const std::string& address)>;

  explicit HeadlessWindowSystem(WindowModel& model);
  // Ends the loop and joins the thread of StartThread, if any.
  ~HeadlessWindowSystem() override;

  int RunWindow() override;

  // Runs RunWindow on a new thread and returns once OnWindowCreated has run
  // there. Call Quit (or destroy the object) to end it.
  void StartThread();

  // Ends the message loop after the call now running, if any; calls still
  // queued are dropped, as when a process ends. Any thread. Joins the thread
  // of StartThread when called from another thread.
  void Quit(int exitCode = 0);

  // Posts the closing of the window: OnWindowDestroyed runs on the window's
  // thread, as when the user closes it.
  void Close();

  // Waits until every call posted before this one has run. Not on the
  // window's thread. False when the loop ended or the time ran out first.
  [[nodiscard]] bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Called with every canvas line (system text) on the window's thread.
  // Set before the loop starts.
  void SetCanvasPrinter(CanvasPrinter printer) { printer_ = std::move(printer); }

  // Replaces the desktop opener (xdg-open) that OpenInBrowser starts.
  // Set before the loop starts.
  void SetOpener(Opener opener) { opener_ = std::move(opener); }

  [[nodiscard]] int SoundsPlayed() const;
  [[nodiscard]] std::vector<std::uint8_t> LastSound() const;
  [[nodiscard]] int ExitCode() const;

  // WindowSystem
  void AppendCanvasLine(Control canvas, std::string text) override;
  void PlayWav(const std::vector<std::uint8_t>& wav) override;
  void OpenInBrowser(const std::string& address) override;
  void EndProcess(int exitCode) override { Quit(exitCode); }
  void PostToWindowThread(std::function<void()> call) override;

  // MessagePump
  [[nodiscard]] bool IsWindowThread() const override;
  void DispatchPending() override;

 private:
  bool TakeNext(std::function<void()>& call, bool wait);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable created_;
  std::deque<std::function<void()>> calls_;
  bool quit_ = false;
  bool createdDone_ = false;
  int exitCode_ = 0;
  std::thread::id windowThread_;
  std::thread ownThread_;
  CanvasPrinter printer_;
  Opener opener_;
  int soundsPlayed_ = 0;
  std::vector<std::uint8_t> lastSound_;
};

}  // namespace veltrane
