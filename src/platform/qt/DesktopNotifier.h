#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace veltrane {

// Desktop notifications through the freedesktop.org notification service
// on the session bus (org.freedesktop.Notifications). A notification whose
// link can be opened carries the "default" action; the service's
// ActionInvoked for it hands the link to the opener. Ids are the service's:
// when another program takes the service's name (a restarted notification
// daemon), every id known so far is forgotten, so that none of the new
// service's notifications, which may reuse them, opens an old link. Every
// call to the bus is asynchronous. Without a session bus or a notification service nothing
// is shown and nothing is said. Window's thread only (the object's thread).
class DesktopNotifier final : public QObject {
  Q_OBJECT

 public:
  // open: given a link (UTF-8) of a clicked notification.
  using Opener = std::function<void(const std::string& link)>;

  // Notifications kept clickable at once; older ones are forgotten.
  static constexpr std::size_t kKeptLinks = 64;

  explicit DesktopNotifier(Opener open);

  // Shows one notification: the summary, the link as its body. An item has
  // one notification: while the one shown for the same link is still open,
  // the new one replaces it in place (the service's replaces_id) instead of
  // piling up another bubble. The bus is first looked up here, not before.
  void Show(const QString& summary, const std::string& link);

  // What happened so far, for the tests: Show calls, and the calls of those
  // that the bus has answered or refused.
  [[nodiscard]] std::uint64_t ShowCalls() const { return showCalls_; }
  [[nodiscard]] std::uint64_t Settled() const { return settled_; }

 private Q_SLOTS:
  void OnActionInvoked(uint id, const QString& actionKey);
  void OnClosed(uint id, uint reason);
  void OnOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

 private:
  bool Connect();
  void Remember(uint id, std::string link);
  void Forget(uint id);

  Opener open_;
  std::optional<QDBusConnection> bus_;
  bool connected_ = false;
  // The unique bus name of the service's owner since it last changed hands
  // (empty before that), so that an answer of an owner that has gone is not
  // taken for the new one's.
  QString owner_;
  std::map<uint, std::string> links_;
  std::map<std::string, uint> idOfLink_;  // the other way round
  std::deque<uint> order_;
  std::uint64_t showCalls_ = 0;
  std::uint64_t settled_ = 0;
};

}  // namespace veltrane
