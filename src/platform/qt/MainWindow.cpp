/*
 * Puts the main window's widgets where the layout table says and ties them to the WindowModel in
 * both directions. An edit in a widget goes through a signal handler from WireUserEdits into the
 * model, marked as the user's; a change in the model comes back through Refresh, which blocks the
 * widget's signals so that it is not reported as another edit. Button clicks, presses on the hint
 * and the final close go to the WindowEvents object, which is fetched anew for each event and may
 * be null. Every resize runs Arrange, which works from the layout table and the present size
 * alone, so repeated resizes add up no error.
 */
#include "platform/qt/MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/qt/AppIcon.h"
#include "platform/qt/QtText.h"
#include "settings/ControlField.h"

namespace veltrane {

// ReadWindowValues raises a size to these low bounds and ApplyWindowValues raises it to the
// classic size. The two have to agree, or a size written out would not be the size applied when it
// is read back.
static_assert(kWindowWidthBounds.low == MainWindow::kClassicWidth &&
                  kWindowHeightBounds.low == MainWindow::kClassicHeight,
              "the state file keeps no size below the classic one, the window's smallest");

// The order of the steps matters: Place gives each widget its parent and object name, Refresh then
// fills the widgets from the model, and WireUserEdits connects their signals last. The model is
// held by reference and has to outlive the window.
MainWindow::MainWindow(WindowModel& model, std::function<WindowEvents*()> events,
                       std::function<void()> onClosing)
    : model_(model), events_(std::move(events)), onClosing_(std::move(onClosing)), player_(this) {
  setWindowTitle(QString::fromUtf8(kMainWindowLayout.caption));
  setWindowIcon(AppIcon());
  // The layout gives the outer size of a framed window; the client area is
  // what is left inside a usual frame, and it holds every control.
  setMinimumSize(kClassicWidth, kClassicHeight);
  // A widget that is not yet visible gets its resize event before it is first shown, so Arrange
  // has run by the time the user sees the window.
  resize(kClassicWidth, kClassicHeight);
  move(kMainWindowLayout.left, kMainWindowLayout.top);

  Place(canvas_, Control::画板1);
  Place(jdHeading_, Control::透明标签4);
  Place(jdItems_, Control::编辑框1);
  Place(tmallHeading_, Control::透明标签5);
  Place(tmallItems_, Control::编辑框2);
  Place(feedbackLabel_, Control::标签1);
  Place(intervalCaption_, Control::透明标签2);
  Place(interval_, Control::编辑框3);
  Place(intervalUnit_, Control::透明标签3);
  Place(threadsCaption_, Control::透明标签1);
  Place(threads_, Control::编辑框4);
  Place(openBrowser_, Control::选择框1);
  Place(playSound_, Control::选择框2);
  Place(sendPush_, Control::选择框3);
  Place(region_, Control::组合框1);
  Place(startStop_, Control::按钮1);
  Place(pushKeyCaption_, Control::透明标签6);
  Place(pushKey_, Control::编辑框5);
  Place(pushHint_, Control::透明标签7);

  canvas_.setReadOnly(true);
  canvas_.setFrameShape(QFrame::NoFrame);
  // Once the limit is reached, each new line pushes out the oldest one, so a long run does not
  // make the log grow without end.
  canvas_.setMaximumBlockCount(static_cast<int>(WindowModel::kCanvasKeptLines));
  // Only the bar is hidden. It still holds the scroll position, and AppendLog moves the view
  // through it.
  canvas_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Twelve-digit ids fit the narrow lists only with a slightly smaller font
  // and thin margins.
  QFont listFont = font();
  listFont.setPixelSize(11);
  for (QPlainTextEdit* list : {&jdItems_, &tmallItems_}) {
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setFont(listFont);
    list->document()->setDocumentMargin(2);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Five characters beside a box in 64 pixels: a compact indicator.
  for (QCheckBox* box : {&openBrowser_, &playSound_, &sendPush_})
    box->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 1px; font-size: 10px; }"
                       "QCheckBox::indicator { width: 11px; height: 11px; }"));
  feedbackLabel_.setVisible(false);
  for (QLabel* label : {&jdHeading_, &tmallHeading_, &intervalCaption_, &intervalUnit_,
                        &threadsCaption_, &pushKeyCaption_, static_cast<QLabel*>(&pushHint_)})
    label->setAttribute(Qt::WA_TranslucentBackground);
  pushHint_.setCursor(Qt::PointingHandCursor);
  // The push key is a secret: it shows while being typed, and is masked
  // otherwise.
  pushKey_.setEchoMode(QLineEdit::PasswordEchoOnEdit);
  pushHint_.setWordWrap(false);
  // The board has no entry in the layout table, so it does not go through Place. Arrange gives it
  // its geometry and decides whether it shows.
  board_.setParent(this);
  board_.setObjectName(QStringLiteral("商品状态"));
  board_.setVisible(false);

  // Refresh finds the plain labels by the object names that Place set, so this loop cannot move
  // above the Place calls.
  for (const ControlLayout& layout : kControlLayouts) Refresh(layout.control);
  WireUserEdits();
  SetUpKeyboardAndAccessibility();
}

// Captions are left out because a plain label takes no keyboard focus; the push hint is a label
// too, but HintLabel sets a focus policy. A new control that takes focus belongs in this list, at
// the place where it appears on the window.
std::vector<QWidget*> MainWindow::TabOrder() {
  return {&canvas_,    &board_,    &jdItems_, &tmallItems_, &interval_, &threads_, &openBrowser_,
          &playSound_, &sendPush_, &region_,  &startStop_,  &pushKey_,  &pushHint_};
}

void MainWindow::SetUpKeyboardAndAccessibility() {
  // A tab inside an id is no use; Tab moves on, as everywhere else.
  for (QPlainTextEdit* edit : {&canvas_, &jdItems_, &tmallItems_}) edit->setTabChangesFocus(true);
  // The log can be read and copied from the keyboard, not only selected
  // with the mouse.
  canvas_.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // With tab key navigation on, an item view uses Tab to step from cell to cell, and the focus
  // would be held inside the board.
  board_.setTabKeyNavigation(false);
  const std::vector<QWidget*> order = TabOrder();
  // setTabOrder links two widgets at a time, so the chain is built from front to back: the 13
  // widgets take 12 calls, each starting from the widget the call before ended with.
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // The texts are UTF-8 literals and are converted in the loop below.
  struct Described {
    QWidget* widget;
    const char* name;
    const char* description;
  };
  const Described described[] = {
      {&canvas_, "日志", "监控过程和提醒的记录，最新的一条在最下面"},
      {&jdHeading_, "京东", "下面是京东商品列表"},
      {&jdItems_, "京东商品", "要监控的京东商品编号或商品链接，每行一个"},
      {&tmallHeading_, "天猫", "下面是天猫商品列表"},
      {&tmallItems_, "天猫商品", "要监控的天猫商品编号或商品链接，每行一个"},
      {&intervalCaption_, "间隔", "每次检查后暂停的时间"},
      {&interval_, "间隔毫秒数", "每个线程每次检查后暂停多少毫秒"},
      {&intervalUnit_, "毫秒", "间隔的单位"},
      {&threadsCaption_, "线程", "同时检查的线程数"},
      {&threads_, "线程数", "同时检查商品的线程数"},
      {&openBrowser_, "浏览器打开", "有货时在浏览器中打开商品页面，并结束监控"},
      {&playSound_, "音乐", "有货时播放提示音"},
      {&sendPush_, "微信推送", "有货时通过微信推送消息，需要填写 SCKEY"},
      {&region_, "配送地区", "按这个省份的配送查询库存"},
      {&startStop_, "开始", "开始或停止监控；在列表以外的地方按回车键也可以"},
      {&pushKeyCaption_, "推送密钥", "下一个输入框填写推送服务的 SCKEY"},
      {&pushKey_, "推送密钥 SCKEY", "推送服务的密钥，输入后隐藏显示"},
      {&pushHint_, "微信推送注册", "打开推送服务的注册页面，按回车键或空格键也可以"},
  };
  for (const Described& d : described) {
    d.widget->setAccessibleName(QString::fromUtf8(d.name));
    d.widget->setAccessibleDescription(QString::fromUtf8(d.description));
  }
  // A buddy ties the caption to its field, so that assistive technology can report the caption as
  // the field's label.
  intervalCaption_.setBuddy(&interval_);
  threadsCaption_.setBuddy(&threads_);
  pushKeyCaption_.setBuddy(&pushKey_);
}

// A key press arrives here when the focused child ignored it and Qt passed it on to the parent.
// Enter on the number pad carries KeypadModifier, so that one is masked out before the test; Enter
// with Ctrl, Shift or Alt does not count and goes to the base class.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // click() emits the same signal as the mouse does and has no effect while the button is
    // disabled.
    startStop_.click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The gap is taken off first, so the board appears at 104 extra pixels: 103 leave a room of 99 and
// give 0, 104 give 100. At 244 it reaches 240. Beyond that it gets half, rounded down: 344 leave a
// room of 340 and give 240 + 50 = 290.
int MainWindow::BoardHeight(int extraHeight) {
  const int room = extraHeight - kBoardGap;
  if (room < kBoardMinHeight) return 0;
  if (room <= kBoardFullHeight) return room;
  return kBoardFullHeight + (room - kBoardFullHeight) / 2;
}

// dx and dy are what the client area has beyond the classic size. Positions are computed from the
// layout's numbers, not from where the widgets are now, so the result does not depend on earlier
// sizes.
void MainWindow::Arrange() {
  const int dx = width() - kClassicWidth;
  const int dy = height() - kClassicHeight;
  const ControlLayout& canvas = LayoutOf(Control::画板1);
  // The log and the lists fill the height the canvas has at the classic
  // size, and whatever the window adds; the controls below keep their
  // distance from the bottom edge.
  const int top = canvas.height + dy;
  const int board = BoardHeight(dy);
  // Log, gap and board together always make up `top`. With 144 extra pixels the board takes 140
  // and the gap 4, so the log is back at its classic height; with 344 the board takes 290 and the
  // log gains 50.
  canvas_.setGeometry(0, 0, canvas.width + dx, board > 0 ? top - board - kBoardGap : top);
  board_.setGeometry(0, top - board, canvas.width + dx, board);
  board_.setVisible(board > 0);
  // The lists share the height evenly, each under its heading, at the
  // right edge: at the classic size exactly the layout's places.
  const ControlLayout& jd = LayoutOf(Control::编辑框1);
  const ControlLayout& jdHeading = LayoutOf(Control::透明标签4);
  const ControlLayout& tmallHeading = LayoutOf(Control::透明标签5);
  const int left = jd.left + dx;
  // The halving rounds down and the lower list is given what remains, so an odd pixel is not lost:
  // a top of 301 gives 150 above and 151 below.
  const int half = top / 2;
  jdHeading_.setGeometry(left, 0, jdHeading.width, jdHeading.height);
  jdItems_.setGeometry(left, jd.top, jd.width, half - jd.top);
  tmallHeading_.setGeometry(left, half, tmallHeading.width, tmallHeading.height);
  tmallItems_.setGeometry(left, half + tmallHeading.height, jd.width,
                          top - half - tmallHeading.height);
  for (const ControlLayout& layout : kControlLayouts) {
    // The test uses the canvas's classic height, not its present one: it picks the rows that the
    // layout puts below the log. What lies higher has been placed above.
    if (layout.top < canvas.height) continue;
    if (QWidget* widget = WidgetOf(layout.control))
      widget->setGeometry(layout.left, layout.top + dy, layout.width, layout.height);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

// Sets all four values at every call, whereas ApplyWindowValues takes each of them as optional.
void MainWindow::ReadWindowValues(ControlValues& values) const {
  const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
  values.windowWidth = std::clamp(size.width(), kWindowWidthBounds.low, kWindowWidthBounds.high);
  values.windowHeight =
      std::clamp(size.height(), kWindowHeightBounds.low, kWindowHeightBounds.high);
  std::vector<int> widths = board_.ColumnWidths();
  for (int& width : widths)
    width = std::clamp(width, kColumnWidthBounds.low, kColumnWidthBounds.high);
  values.boardColumnWidths = std::move(widths);
  values.closeToTray = closeToTray_;
}

// A value that is missing leaves the window as it is. If only one side of the size is given, the
// other keeps its present length.
void MainWindow::ApplyWindowValues(const ControlValues& values) {
  if (values.boardColumnWidths) board_.SetColumnWidths(*values.boardColumnWidths);
  if (values.closeToTray) closeToTray_ = *values.closeToTray;
  if (!values.windowWidth && !values.windowHeight) return;
  // A size saved on a larger screen fits this one.
  QSize room(kWindowWidthBounds.high, kWindowHeightBounds.high);
  // The available geometry leaves out the space the desktop reserves, such as a taskbar. Without a
  // screen the state file's upper bounds serve instead.
  if (const QScreen* screen = this->screen()) room = screen->availableGeometry().size();
  const int w = values.windowWidth.value_or(width());
  const int h = values.windowHeight.value_or(height());
  // std::clamp needs a low bound that is not above the high one. On a screen smaller than the
  // classic size, std::max raises the upper bound to the classic size, and the window opens at
  // that.
  resize(std::clamp(w, kClassicWidth, std::max(kClassicWidth, room.width())),
         std::clamp(h, kClassicHeight, std::max(kClassicHeight, room.height())));
}

// The object name set here is the key by which WidgetOf finds the widget again, so the names in
// the layout table have to differ from one another.
void MainWindow::Place(QWidget& widget, Control control) {
  const ControlLayout& layout = LayoutOf(control);
  widget.setParent(this);
  widget.setObjectName(QString::fromUtf8(layout.name));
  widget.setGeometry(layout.left, layout.top, layout.width, layout.height);
}

// Looks among direct children only, so a widget inside one of the controls cannot be taken for a
// control. The result is null for a control that was never placed.
QWidget* MainWindow::WidgetOf(Control control) {
  return findChild<QWidget*>(QString::fromUtf8(LayoutOf(control).name), Qt::FindDirectChildrenOnly);
}

// The lambdas keep references to member widgets and to the window; the window is the context of
// each connection, so none of them runs once it is gone. These signals fire for changes made by
// code as well, which is why Refresh has to block them.
void MainWindow::WireUserEdits() {
  auto textEdit = [this](QPlainTextEdit& edit, Control control) {
    // This signal carries no text, unlike the one of QLineEdit, so the handler reads the whole
    // content from the widget.
    connect(&edit, &QPlainTextEdit::textChanged, this, [this, &edit, control] {
      model_.SetText(control, FromQString(edit.toPlainText()), WindowModel::Origin::kUser);
    });
  };
  textEdit(jdItems_, Control::编辑框1);
  textEdit(tmallItems_, Control::编辑框2);
  auto lineEdit = [this](QLineEdit& edit, Control control) {
    connect(&edit, &QLineEdit::textChanged, this, [this, control](const QString& text) {
      model_.SetText(control, FromQString(text), WindowModel::Origin::kUser);
    });
  };
  lineEdit(interval_, Control::编辑框3);
  lineEdit(threads_, Control::编辑框4);
  lineEdit(pushKey_, Control::编辑框5);
  auto checkBox = [this](QCheckBox& box, Control control) {
    connect(&box, &QCheckBox::toggled, this, [this, control](bool checked) {
      model_.SetChecked(control, checked, WindowModel::Origin::kUser);
    });
  };
  checkBox(openBrowser_, Control::选择框1);
  checkBox(playSound_, Control::选择框2);
  checkBox(sendPush_, Control::选择框3);
  connect(&region_, &QComboBox::currentIndexChanged, this, [this](int index) {
    model_.SelectItem(Control::组合框1, index, WindowModel::Origin::kUser);
  });
  connect(&startStop_, &QPushButton::clicked, this, [this] {
    // The receiver is asked for at the moment of the click; when there is none, the click does
    // nothing.
    if (WindowEvents* events = events_()) events->OnButtonClicked(Control::按钮1);
  });
  pushHint_.SetOnPressed([this] {
    if (WindowEvents* events = events_()) events->OnLabelPressed(Control::透明标签7);
  });
}

// Copies the model's state of one control into its widget. The signals that would write to the
// model are blocked during the change, because they would hand the program's own value back as an
// edit by the user.
void MainWindow::Refresh(Control control) {
  const QString text = ToQString(model_.Text(control));
  switch (control) {
    case Control::画板1:
      return;  // the canvas is written through AppendLog only
    case Control::编辑框1:
    case Control::编辑框2: {
      QPlainTextEdit& edit = control == Control::编辑框1 ? jdItems_ : tmallItems_;
      // Setting a text resets the cursor and the undo history, so an edit that already holds the
      // model's text is left alone.
      if (edit.toPlainText() != text) {
        QSignalBlocker block(edit);
        edit.setPlainText(text);
      }
      return;
    }
    case Control::编辑框3:
    case Control::编辑框4:
    case Control::编辑框5: {
      QLineEdit& edit = control == Control::编辑框3   ? interval_
                        : control == Control::编辑框4 ? threads_
                                                      : pushKey_;
      if (edit.text() != text) {
        QSignalBlocker block(edit);
        edit.setText(text);
      }
      return;
    }
    case Control::选择框1:
    case Control::选择框2:
    case Control::选择框3: {
      QCheckBox& box = control == Control::选择框1   ? openBrowser_
                       : control == Control::选择框2 ? playSound_
                                                     : sendPush_;
      QSignalBlocker block(box);
      box.setText(text);
      box.setChecked(model_.IsChecked(control));
      return;
    }
    case Control::组合框1: {
      // Clearing the box moves its index to -1, and the first item added moves it to 0. Unblocked,
      // both would reach the model as the user's choice and overwrite the selection before it is
      // read below.
      QSignalBlocker block(region_);
      const auto items = model_.Items(control);
      if (region_.count() != static_cast<int>(items.size())) {
        region_.clear();
        for (const auto& item : items) region_.addItem(ToQString(item));
      }
      region_.setCurrentIndex(model_.SelectedIndex(control));
      return;
    }
    case Control::按钮1:
      startStop_.setText(text);
      // Its name is what it does now: 开始 or 停止.
      startStop_.setAccessibleName(text);
      return;
    default:
      // The remaining controls are labels. One without a widget, or whose widget is no label, is
      // passed over.
      if (auto* label = qobject_cast<QLabel*>(WidgetOf(control))) label->setText(text);
      return;
  }
}

void MainWindow::AppendLog(const std::string& systemText) {
  canvas_.appendPlainText(ToQString(systemText));
  QScrollBar* bar = canvas_.verticalScrollBar();
  // The view jumps to the end at each new text, even when the user had scrolled up.
  bar->setValue(bar->maximum());
}

// close() runs closeEvent, so the flag has to be set before it; otherwise closing to the tray
// could turn Quit into a mere hide.
void MainWindow::Quit() {
  quitting_ = true;
  close();
}

// The tray is asked last, and only when the setting is on and this is no Quit. When the window
// hides instead of closing, neither onClosing_ nor the events hear of it.
void MainWindow::closeEvent(QCloseEvent* event) {
  // The run goes on behind the tray icon; only Quit ends it then.
  if (!quitting_ && closeToTray_ && closingToTray_ && closingToTray_()) {
    event->ignore();
    hide();
    return;
  }
  event->accept();
  // Runs before the events are fetched, so the receiver told of the close is the one in place
  // after this callback.
  if (onClosing_) onClosing_();
  if (WindowEvents* events = events_()) events->OnWindowDestroyed();
}

}  // namespace veltrane
