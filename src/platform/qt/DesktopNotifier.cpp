#include "platform/qt/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>

#include "monitor/BrowserOpener.h"

namespace veltrane {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The bus gives up on a service that does not answer; an alert never waits
// for it, this only bounds how long the call is kept.
constexpr int kCallTimeoutMs = 10'000;
// An item title comes from a shop's page: a long one is cut. A link that
// long is no item page, and is not shown at all.
constexpr qsizetype kMostSummaryChars = 200;
constexpr std::size_t kMostBodyBytes = 2048;

}  // namespace

DesktopNotifier::DesktopNotifier(Opener open) : open_(std::move(open)) {}

bool DesktopNotifier::Connect() {
  if (bus_) return connected_;
  bus_ = QDBusConnection::sessionBus();
  connected_ = bus_->isConnected();
  if (connected_) {
    // Naming the service makes the bus deliver these signals only from the
    // program that owns the notification service's name.
    bus_->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    bus_->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnClosed(uint, uint)));
    auto* watcher =
        new QDBusServiceWatcher(kService, *bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &DesktopNotifier::OnOwnerChanged);
  }
  return connected_;
}

void DesktopNotifier::Show(const QString& summary, const std::string& link) {
  ++showCalls_;
  if (!Connect() || link.size() > kMostBodyBytes) {
    ++settled_;
    return;
  }
  const bool clickable = IsBrowsableAddress(link);
  QStringList actions;
  if (clickable) actions << QStringLiteral("default") << QString::fromUtf8("打开");
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("veltrane")}};
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const auto shown = idOfLink_.find(link);
  const uint replaces = shown != idOfLink_.end() ? shown->second : 0;
  call << QStringLiteral("Veltrane") << replaces << QStringLiteral("veltrane")
       << summary.left(kMostSummaryChars) << QString::fromUtf8(link) << actions << hints
       << std::int32_t{-1};
  // The watcher is a child of this object: the bus's late answer finds
  // nothing once the notifier is gone.
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, link = clickable ? link : std::string()](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            ++settled_;
            const QDBusMessage reply = done->reply();
            // The answer is one notification id; anything else is not kept,
            // nor an id of a service that has gone since.
            if (link.empty() || reply.type() != QDBusMessage::ReplyMessage ||
                reply.signature() != QStringLiteral("u") ||
                (!owner_.isEmpty() && reply.service() != owner_))
              return;
            Remember(reply.arguments().constFirst().toUInt(), link);
          });
}

void DesktopNotifier::Remember(uint id, std::string link) {
  if (links_.contains(id)) Forget(id);
  // A replaced notification keeps its id as a rule, but a service may give
  // another one: the link's old id goes either way.
  if (const auto old = idOfLink_.find(link); old != idOfLink_.end()) Forget(old->second);
  idOfLink_[link] = id;
  links_[id] = std::move(link);
  order_.push_back(id);
  while (order_.size() > kKeptLinks) Forget(order_.front());
}

void DesktopNotifier::Forget(uint id) {
  const auto found = links_.find(id);
  if (found == links_.end()) return;
  idOfLink_.erase(found->second);
  links_.erase(found);
  std::erase(order_, id);
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& actionKey) {
  const auto found = links_.find(id);
  if (found == links_.end() || actionKey != QStringLiteral("default")) return;
  const std::string link = found->second;
  Forget(id);
  if (open_) open_(link);
}

void DesktopNotifier::OnClosed(uint id, uint) { Forget(id); }

void DesktopNotifier::OnOwnerChanged(const QString&, const QString&, const QString& newOwner) {
  // The bus tells of the change before the new owner can answer anything.
  owner_ = newOwner;
  links_.clear();
  idOfLink_.clear();
  order_.clear();
}

}  // namespace veltrane
