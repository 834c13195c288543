#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "concurrency/MessagePump.h"
#include "monitor/Control.h"
#include "monitor/WindowEvents.h"
#include "monitor/WindowModel.h"

namespace veltrane {

// Every operation the system needs of the window system, gathered in one
// place. Control reads and writes go to the WindowModel, so they work from any
// thread; what only a toolkit can do (the message loop, posting a call to the
// window's thread, sound, ending the process) is left to the front end: the Qt
// window or the headless one.
//
// Texts are system text (GBK). The object and its model live for the whole
// program; the events sink must outlive the message loop.
class WindowSystem : public MessagePump {
 public:
  explicit WindowSystem(WindowModel& model) : model_(model) {}
  ~WindowSystem() override = default;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // Where events go. Set once, before RunWindow.
  void SetEvents(WindowEvents* events) { events_.store(events, std::memory_order_release); }

  // Creates and shows the main window, delivers OnWindowCreated, then runs the
  // message loop on the calling thread, which becomes the window's thread,
  // until the process ends (or, headless, until the loop is told to quit).
  // Returns the exit code.
  virtual int RunWindow() = 0;

  // Reads from any thread.
  [[nodiscard]] std::string EditText(Control box) const { return model_.Text(box); }
  [[nodiscard]] bool IsChecked(Control box) const { return model_.IsChecked(box); }
  [[nodiscard]] std::string ButtonCaption(Control button) const { return model_.Text(button); }
  [[nodiscard]] int SelectedItem(Control combo) const { return model_.SelectedIndex(combo); }

  // The caption reads back at once from any thread; the widget shows it once
  // the window's thread gets to it.
  void SetButtonCaption(Control button, std::string caption) {
    model_.SetText(button, std::move(caption));
  }
  void AddComboItem(Control combo, std::string item) { model_.AddItem(combo, std::move(item)); }
  void SelectComboItem(Control combo, int index) { model_.SelectItem(combo, index); }

  // Draws the text below the previous one, scrolling so that the newest text
  // stays visible. Window's thread only. Here the model keeps it; a window
  // with a widget of its own keeps it there instead.
  virtual void AppendCanvasLine(Control canvas, std::string text) {
    model_.AppendCanvasLine(canvas, std::move(text));
  }

  // Posts the label's feedback event to the window's thread and returns at
  // once; each raise runs the handler once, in the order raised.
  void RaiseFeedback(Control label, int first, int second);

  // Starts one playback of a WAV held in memory; returns without waiting for
  // it. Silent where there is no sound device.
  virtual void PlayWav(const std::vector<std::uint8_t>& wav) = 0;

  // Hands a web address (UTF-8, already checked to be http or https) to the
  // desktop's browser without waiting. Any thread.
  virtual void OpenInBrowser(const std::string& address) = 0;

  // Shows a desktop notification of an alert: the item's title and its
  // link (system text; the link already checked to be http or https).
  // Clicking it opens the link. Any thread; returns without waiting, and
  // does nothing where the desktop has no notification service.
  virtual void ShowDesktopNotification(const std::string& title, const std::string& link) {
    (void)title;
    (void)link;
  }

  // Ends the process with the exit code (headless: ends the message loop).
  virtual void EndProcess(int exitCode) = 0;

  // What runs just before EndProcess ends the process (a window that ends
  // the process at once). Set by the session on the window's thread.
  void SetExitRoutine(std::function<void()> routine) { exitRoutine_ = std::move(routine); }
  [[nodiscard]] const std::function<void()>& ExitRoutine() const { return exitRoutine_; }

  // Runs `call` on the window's thread, after every call posted before it,
  // without waiting. Any thread.
  virtual void PostToWindowThread(std::function<void()> call) = 0;

  [[nodiscard]] WindowModel& Model() { return model_; }
  [[nodiscard]] WindowEvents* Events() const { return events_.load(std::memory_order_acquire); }

 private:
  WindowModel& model_;
  std::atomic<WindowEvents*> events_{nullptr};
  std::function<void()> exitRoutine_;
};

}  // namespace veltrane
