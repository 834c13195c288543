#include "platform/qt/TrayIcon.h"

#include <QPainter>
#include <QPixmap>

#include "platform/qt/AppIcon.h"
#include "platform/qt/QtText.h"

namespace veltrane {
namespace {

constexpr int kIconSize = 64;

}  // namespace

TrayIcon::TrayIcon(MainWindow& window, std::function<TrayStatus()> status,
                   std::function<bool()> available)
    : window_(window),
      status_(std::move(status)),
      available_(std::move(available)),
      base_(AppIcon()),
      showHide_(menu_.addAction(QString())),
      startStop_(menu_.addAction(QString())),
      closeToTray_(menu_.addAction(QString::fromUtf8("关闭窗口时最小化到托盘"))),
      quit_(nullptr) {
  menu_.addSeparator();
  quit_ = menu_.addAction(QString::fromUtf8("退出"));
  closeToTray_->setCheckable(true);
  QObject::connect(showHide_, &QAction::triggered, &menu_, [this] { ShowOrHide(); });
  QObject::connect(startStop_, &QAction::triggered, &menu_, [this] {
    window_.ClickStartStop();
    Refresh();
  });
  QObject::connect(closeToTray_, &QAction::toggled, &menu_,
                   [this](bool on) { window_.SetCloseToTray(on); });
  QObject::connect(quit_, &QAction::triggered, &menu_, [this] { window_.Quit(); });
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &menu_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) ShowOrHide();
                   });
  // The menu's texts follow the window as the user opens it.
  QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { Refresh(); });
  icon_.setContextMenu(&menu_);
  window_.SetClosingToTray([this] {
    if (!available_() || !icon_.isVisible()) return false;
    // Said once: that the run goes on, and where the window went.
    if (!toldHidden_) {
      toldHidden_ = true;
      icon_.showMessage(QStringLiteral("Veltrane"),
                        QString::fromUtf8("窗口已最小化到托盘，监控继续进行。"
                                          "点击托盘图标可再次显示窗口。"),
                        icon_.icon());
    }
    return true;
  });
  QObject::connect(&poll_, &QTimer::timeout, &menu_, [this] { Refresh(); });
  poll_.start(kPollMs);
  Refresh();
}

TrayIcon::~TrayIcon() { window_.SetClosingToTray(nullptr); }

QString TrayIcon::ToolTip(const TrayStatus& status) {
  QString state = status.running    ? QString::fromUtf8("正在监控")
                  : status.changing ? QString::fromUtf8("正在开始或停止")
                                    : QString::fromUtf8("没有在监控");
  return QStringLiteral("Veltrane\n") + state + QStringLiteral("\n") +
         ToQString(BoardSummary(status.tally));
}

void TrayIcon::Refresh() {
  // A panel started after the program (at login, both are started at once)
  // gets the icon as soon as it is there.
  if (!icon_.isVisible() && available_()) icon_.show();
  const TrayStatus status = status_();
  icon_.setToolTip(ToolTip(status));
  if (status.running != drawnRunning_ || status.tally.inStock != drawnInStock_) {
    drawnRunning_ = status.running;
    drawnInStock_ = status.tally.inStock;
    icon_.setIcon(StatusIcon(status));
  }
  const bool shown = window_.isVisible() && !window_.isMinimized();
  showHide_->setText(QString::fromUtf8(shown ? "隐藏窗口" : "显示窗口"));
  startStop_->setText(QString::fromUtf8(status.running ? "停止监控" : "开始监控"));
  startStop_->setEnabled(!status.changing);
  closeToTray_->setEnabled(available_());
  {
    const QSignalBlocker block(closeToTray_);
    closeToTray_->setChecked(window_.CloseToTray());
  }
}

void TrayIcon::ShowOrHide() {
  if (window_.isVisible() && !window_.isMinimized()) {
    window_.hide();
  } else {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
  }
  Refresh();
}

// The program's picture, in colour while a run goes and greyed while none
// does, with the number of items in stock on a green badge. The tooltip
// says the same in words: colour is never all there is to tell.
QIcon TrayIcon::StatusIcon(const TrayStatus& status) const {
  QPixmap picture =
      base_.pixmap(kIconSize, kIconSize, status.running ? QIcon::Normal : QIcon::Disabled);
  if (picture.isNull()) {
    picture = QPixmap(kIconSize, kIconSize);
    picture.fill(status.running ? QColor(0x2a, 0x7f, 0xd4) : QColor(0x9a, 0x9a, 0x9a));
  }
  if (status.tally.inStock <= 0) return QIcon(picture);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF badge(kIconSize * 0.38, kIconSize * 0.38, kIconSize * 0.62, kIconSize * 0.62);
  painter.setPen(QPen(Qt::white, 3));
  painter.setBrush(QColor(0x1e, 0x8e, 0x3e));
  painter.drawEllipse(badge);
  QFont font = painter.font();
  const QString count =
      status.tally.inStock > 99 ? QStringLiteral("99+") : QString::number(status.tally.inStock);
  font.setPixelSize(count.size() > 2 ? 15 : 24);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(badge, Qt::AlignCenter, count);
  return QIcon(picture);
}

}  // namespace veltrane
