#pragma once

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/Control.h"

namespace veltrane {

// The state of every control of the main window, kept apart from any toolkit
// so that worker threads can read a control at the moment they need it without
// touching a widget. Texts are system text (GBK).
//
// Thread safety: every member may be called from any thread; each call is
// atomic on its own. The view of the running front end writes the user's
// edits here and shows what the program writes (through the Listener).
class WindowModel {
 public:
  // Told after the program (not the user) changed a control, on the thread
  // that changed it and outside the model's lock. The view uses it to bring
  // the widget up to date on the window's thread.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void ControlChanged(Control control) = 0;
  };

  // Who made a change: the user's edits come from the view, which already
  // shows them, so they are not echoed back to it.
  enum class Origin { kProgram, kUser };

  // Lines the canvas keeps: it shows only the newest, and a run may last days.
  static constexpr std::size_t kCanvasKeptLines = 2000;

  WindowModel();  // every control at its layout default
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // The listener must outlive the model or be removed (nullptr) first.
  void SetListener(Listener* listener);

  // Text of an edit box, caption of a button or label.
  [[nodiscard]] std::string Text(Control control) const;
  void SetText(Control control, std::string text, Origin origin = Origin::kProgram);

  [[nodiscard]] bool IsChecked(Control control) const;
  void SetChecked(Control control, bool checked, Origin origin = Origin::kProgram);

  // Combo box items in the order added, and the 0-based selection (-1: none).
  [[nodiscard]] std::vector<std::string> Items(Control control) const;
  [[nodiscard]] int SelectedIndex(Control control) const;
  void AddItem(Control control, std::string item);
  // An index outside the items is ignored: the box always keeps a valid
  // selection once it has one.
  void SelectItem(Control control, int index, Origin origin = Origin::kProgram);

  // Canvas lines, oldest first; only the newest kCanvasKeptLines are kept.
  void AppendCanvasLine(Control control, std::string line);
  [[nodiscard]] std::vector<std::string> CanvasLines(Control control) const;

 private:
  struct State {
    std::string text;
    bool checked = false;
    std::vector<std::string> items;
    int selected = -1;
    std::deque<std::string> lines;
  };

  void Notify(Control control, Origin origin);
  State& At(Control control) { return states_[static_cast<std::size_t>(control)]; }
  const State& At(Control control) const { return states_[static_cast<std::size_t>(control)]; }

  mutable std::mutex mutex_;
  std::array<State, kControlCount> states_;
  Listener* listener_ = nullptr;
};

}  // namespace veltrane
