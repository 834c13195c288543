/*
 * Keeps the control values behind one mutex and tells a listener of the program's changes. The
 * setters write in an inner scope, let the lock go and only then call Notify, which takes the same
 * lock again; std::mutex is not recursive, so a call from inside the scope would deadlock. Readers
 * return copies, so no caller holds a reference into guarded state.
 */
#include "monitor/WindowModel.h"

#include "text/Encoding.h"

namespace veltrane {

WindowModel::WindowModel() {
  for (const ControlLayout& layout : kControlLayouts) {
    State& state = At(layout.control);
    state.text = SysText(layout.initialText);
    state.checked = layout.initiallyChecked;
  }
}

void WindowModel::SetListener(Listener* listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
}

void WindowModel::Notify(Control control, Origin origin) {
  if (origin == Origin::kUser) return;
  Listener* listener;
  {
    std::lock_guard lock(mutex_);
    // The pointer is copied under the lock and used after it, so a listener can read the model
    // back from ControlChanged.
    listener = listener_;
  }
  if (listener != nullptr) listener->ControlChanged(control);
}

std::string WindowModel::Text(Control control) const {
  std::lock_guard lock(mutex_);
  return At(control).text;
}

void WindowModel::SetText(Control control, std::string text, Origin origin) {
  {
    std::lock_guard lock(mutex_);
    At(control).text = std::move(text);
  }
  Notify(control, origin);
}

bool WindowModel::IsChecked(Control control) const {
  std::lock_guard lock(mutex_);
  return At(control).checked;
}

void WindowModel::SetChecked(Control control, bool checked, Origin origin) {
  {
    std::lock_guard lock(mutex_);
    At(control).checked = checked;
  }
  Notify(control, origin);
}

std::vector<std::string> WindowModel::Items(Control control) const {
  std::lock_guard lock(mutex_);
  return At(control).items;
}

int WindowModel::SelectedIndex(Control control) const {
  std::lock_guard lock(mutex_);
  return At(control).selected;
}

void WindowModel::AddItem(Control control, std::string item) {
  {
    std::lock_guard lock(mutex_);
    At(control).items.push_back(std::move(item));
  }
  Notify(control, Origin::kProgram);
}

void WindowModel::SelectItem(Control control, int index, Origin origin) {
  {
    std::lock_guard lock(mutex_);
    State& state = At(control);
    // With three items, 0 to 2 are taken; -1 or 3 returns here, so the listener is not told
    // either.
    if (index < 0 || static_cast<std::size_t>(index) >= state.items.size()) return;
    state.selected = index;
  }
  Notify(control, origin);
}

void WindowModel::AppendCanvasLine(Control control, std::string line) {
  {
    std::lock_guard lock(mutex_);
    auto& lines = At(control).lines;
    lines.push_back(std::move(line));
    // Each call adds one line, so dropping one is enough: at 2001 the oldest goes and 2000 stay.
    if (lines.size() > kCanvasKeptLines) lines.pop_front();
  }
  Notify(control, Origin::kProgram);
}

std::vector<std::string> WindowModel::CanvasLines(Control control) const {
  std::lock_guard lock(mutex_);
  const auto& lines = At(control).lines;
  return {lines.begin(), lines.end()};
}

}  // namespace veltrane
