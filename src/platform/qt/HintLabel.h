#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <functional>

namespace veltrane {

// A label that reports a press of the left mouse button, as the push hint of
// the main window needs.
class HintLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void SetOnPressed(std::function<void()> onPressed) { onPressed_ = std::move(onPressed); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onPressed_) onPressed_();
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> onPressed_;
};

}  // namespace veltrane
