#include "platform/qt/QtWindowSystem.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QUrl>

#include "monitor/BrowserOpener.h"
#include "monitor/ProcessExit.h"
#include "platform/qt/QtText.h"
#include "text/Encoding.h"

namespace veltrane {

QtWindowSystem::QtWindowSystem(WindowModel& model)
    : WindowSystem(model),
      windowThread_(std::this_thread::get_id()),
      // A clicked notification opens its link as the browser alert does:
      // http and https only.
      notifier_(std::make_unique<DesktopNotifier>([this](const std::string& link) {
        if (IsBrowsableAddress(link)) OpenInBrowser(link);
      })) {
  // Without a CJK font every Chinese caption is drawn as boxes; the small
  // controls of the layout need a small one.
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(12);
  QApplication::setFont(font);
  model.SetListener(this);
}

QtWindowSystem::~QtWindowSystem() { Model().SetListener(nullptr); }

void QtWindowSystem::CreateWindow() {
  window_ = std::make_unique<MainWindow>(
      Model(), [this] { return Events(); }, onClosing_);
  if (board_ != nullptr) SetBoard(board_);
  if (onMade_) onMade_(*window_);
  window_->show();
  if (WindowEvents* events = Events()) events->OnWindowCreated();
}

int QtWindowSystem::RunWindow() {
  if (!window_) CreateWindow();
  return QApplication::exec();
}

void QtWindowSystem::SetBoard(const ItemBoard* board) {
  board_ = board;
  if (!window_) return;
  window_->SetBoard(board, [this](const std::string& link) { OpenShopLink(link); });
}

void QtWindowSystem::OpenShopLink(const std::string& link) {
  std::string address = Utf8FromGbk(link);
  if (IsBrowsableAddress(address)) OpenInBrowser(address);
}

void QtWindowSystem::ControlChanged(Control control) {
  // The model may change on any thread (a stop requested by an alert writes
  // the button's caption); widgets are touched on the window's thread only.
  PostToWindowThread([this, control] {
    if (window_) window_->Refresh(control);
  });
}

void QtWindowSystem::AppendCanvasLine(Control canvas, std::string text) {
  // The widget keeps the newest lines itself; a second copy in the model
  // would only cost memory and a refresh that draws nothing.
  if (window_ && canvas == Control::画板1) window_->AppendLog(text);
}

void QtWindowSystem::PlayWav(const std::vector<std::uint8_t>& wav) {
  PostToWindowThread([this, wav] {
    if (window_) window_->PlaySound(wav);
  });
}

void QtWindowSystem::OpenInBrowser(const std::string& address) {
  PostToWindowThread(
      [address] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(address), QUrl::StrictMode)); });
}

void QtWindowSystem::ShowDesktopNotification(const std::string& title, const std::string& link) {
  // Made here, on the calling thread: the call carries copies, never the
  // caller's texts.
  QString summary = ToQString(title);
  std::string address = Utf8FromGbk(link);
  DesktopNotifier* notifier = notifier_.get();
  QMetaObject::invokeMethod(
      notifier,
      [notifier, summary = std::move(summary), address = std::move(address)] {
        notifier->Show(summary, address);
      },
      Qt::QueuedConnection);
}

void QtWindowSystem::EndProcess(int exitCode) { EndProcessNow(exitCode, ExitRoutine()); }

void QtWindowSystem::PostToWindowThread(std::function<void()> call) {
  if (QCoreApplication::instance() == nullptr) return;
  QMetaObject::invokeMethod(&calls_, std::move(call), Qt::QueuedConnection);
}

bool QtWindowSystem::IsWindowThread() const { return std::this_thread::get_id() == windowThread_; }

void QtWindowSystem::DispatchPending() {
  if (IsWindowThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace veltrane
