#pragma once

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <functional>

namespace veltrane {

// A label that acts as a link: a press of the left mouse button reports it,
// and so does Enter, Return or Space while it has the keyboard focus (it
// takes focus by Tab, and shows it by an outline), as the push hint of the
// main window needs.
class HintLabel : public QLabel {
 public:
  explicit HintLabel(QWidget* parent = nullptr) : QLabel(parent) {
    setFocusPolicy(Qt::StrongFocus);
  }
  void SetOnPressed(std::function<void()> onPressed) { onPressed_ = std::move(onPressed); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onPressed_) onPressed_();
    QLabel::mousePressEvent(event);
  }
  // A dotted outline while it has the focus, drawn over the text's margin
  // so that the text stays put as the focus comes and goes.
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (onPressed_) onPressed_();
        event->accept();
        return;
      default:
        QLabel::keyPressEvent(event);
    }
  }

 private:
  std::function<void()> onPressed_;
};

}  // namespace veltrane
