// Desktop notifications over a private session bus: a dbus-daemon of the
// test's own, started before the application so that the window system's
// session bus is that one, and a stand-in notification service on a second
// connection of the test process. Skipped where dbus-daemon is not
// installed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "OpenedLinks.h"
#include "QtTestSupport.h"
#include "platform/qt/QtWindowSystem.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// The bus name and the interface are spelled alike but used apart: kService is registered and
// released, kInterface is matched on incoming calls and put on outgoing signals.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// `dbus-daemon --session --nofork --print-address`, ended with the test
// process (even one that crashes: the daemon gets SIGKILL when its parent
// dies).
class PrivateBus {
 public:
  // Blocks until the daemon has printed its address line, so the bus is listening once the
  // constructor returns. Without the program, a pipe or a child, address_ stays empty.
  PrivateBus() {
    const std::string program = FindOnPath("dbus-daemon");
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the daemon; the copy that dup2 makes as its standard
    // output does not carry the flag and survives execl.
    if (program.empty() || pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(fds[1], STDOUT_FILENO);
      execl(program.c_str(), "dbus-daemon", "--session", "--nofork", "--print-address",
            static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and buffered output copied
      // from the parent, and it closes the pipe, so the parent reads an end of file and keeps an
      // empty address.
      _exit(127);
    }
    // The parent must give up its own write end, or read() would wait forever when the child dies
    // without printing a line.
    close(fds[1]);
    char c = 0;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
  }
  ~PrivateBus() {
    // kill() with -1 would signal every process the user may signal, and with 0 the whole process
    // group, so nothing is sent unless a child was started.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the daemon was not found or did not start; main and SetUp() take that as "no bus".
  [[nodiscard]] const std::string& Address() const { return address_; }

 private:
  static std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    // With "/usr/local/bin:/usr/bin" the first round ends at the colon, 14, and the next starts at
    // 15; there find() gives npos, which min() cuts to the length, 23, and start becomes 24, which
    // ends the loop.
    for (std::size_t start = 0; start <= folders.size();) {
      const std::size_t end = std::min(folders.find(':', start), folders.size());
      const std::string candidate = folders.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  pid_t pid_ = -1;
  std::string address_;
};

// Set once by main() before the tests run; an empty value makes SetUp() skip each test.
std::string busAddress;

// What a notification service is asked, and how the stand-in answers.
class FakeNotificationService final : public QDBusVirtualObject {
 public:
  // kId answers with the unsigned id that callers expect, kText with a string in its place, kError
  // with a D-Bus error.
  enum class Answer { kId, kText, kError };
  // One recorded call. If it did not have eight arguments, only signature and id are filled and
  // the rest keep their defaults.
  struct Notify {
    QString signature;
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint id = 0;
  };

  QString introspect(const QString&) const override { return {}; }

  // Returning false leaves a message unhandled. Each Notify takes a fresh id, 41 then 42 and so
  // on, even when it asks to replace an earlier notification, so tests can tell the old id from
  // the new.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kInterface || message.member() != QStringLiteral("Notify"))
      return false;
    const QList<QVariant> args = message.arguments();
    // Held for the whole call, so that Calls() and SetAnswer() agree with it whichever thread Qt
    // delivers the message on.
    std::lock_guard lock(mutex_);
    Notify call;
    call.signature = message.signature();
    call.id = nextId_++;
    if (args.size() == 8) {
      call.appName = args[0].toString();
      call.replacesId = args[1].toUInt();
      call.icon = args[2].toString();
      call.summary = args[3].toString();
      call.body = args[4].toString();
      call.actions = args[5].toStringList();
      // Qt hands over a map of variants still marshalled, as a QDBusArgument, so it has to be
      // unpacked here; the string list above arrives ready to use.
      call.hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
      call.timeout = args[7].toInt();
    }
    // Recorded before the reply goes out, so a test that has waited for the answer finds the call
    // in Calls().
    calls_.push_back(call);
    switch (answer_) {
      case Answer::kId:
        connection.send(message.createReply(QVariant::fromValue(call.id)));
        break;
      case Answer::kText:
        connection.send(message.createReply(QVariant::fromValue(QStringLiteral("7"))));
        break;
      case Answer::kError:
        connection.send(
            message.createErrorReply(QStringLiteral("org.example.Refused"), QStringLiteral("no")));
        break;
    }
    return true;
  }

  void SetAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
  }
  // Returns a copy, so the test can read it without the lock while further calls arrive.
  std::vector<Notify> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  Answer answer_ = Answer::kId;
  uint nextId_ = 41;
  std::vector<Notify> calls_;
};

using testing::ProcessUntil;

class DesktopNotifications : public ::testing::Test {
 protected:
  DesktopNotifications() : system(model) {}

  void SetUp() override {
    if (busAddress.empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    service.emplace(QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                  QStringLiteral("fake-notifications")));
    ASSERT_TRUE(service->isConnected());
    // The handlers catch links before they reach the desktop. "file" is included so that a file
    // link opened by mistake would be recorded and fail the test.
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "Open");
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // TearDown() also runs after a skip, when there is no connection to close.
    if (!service) return;
    service->unregisterObject(kPath);
    service->unregisterService(kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
  }

  void RegisterService() {
    ASSERT_TRUE(service->registerService(kService));
    ASSERT_TRUE(service->registerVirtualObject(kPath, &fake));
  }

  // Shows one notification from a thread of its own, as an alert does, and
  // waits for the service's answer to reach the window system.
  void Show(const std::string& utf8Title, const std::string& link) {
    // The count is read before the call, since an answer could otherwise arrive first and be
    // missed. It has to rise by one for a refusal, too, or for a bus with no service.
    const std::uint64_t settled = system.Notifier().Settled();
    // The thread is joined before the wait, so the captured references stay valid, and this thread
    // is then free to process the events that carry the answer.
    std::thread([&] { system.ShowDesktopNotification(SysText(utf8Title), SysText(link)); }).join();
    ASSERT_TRUE(ProcessUntil([&] { return system.Notifier().Settled() == settled + 1; }));
  }

  // The variants' types make the signal's signature, which is why callers pass ids as uint and not
  // as int.
  void Emit(const char* name, const QList<QVariant>& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QString::fromLatin1(name));
    signal.setArguments(arguments);
    ASSERT_TRUE(service->send(signal));
  }

  // A notification that is shown and clicked after whatever was sent
  // before: once its link is opened, everything before it has been handled.
  void ClickASentinel(const std::string& link) {
    // Works because messages from one connection arrive in order. The service must be answering
    // with ids at this point, and the link must be a new one, or the wait would end at once on an
    // earlier opening.
    Show("sentinel", link);
    Emit("ActionInvoked", {QVariant::fromValue(fake.Calls().back().id), QStringLiteral("default")});
    ASSERT_TRUE(ProcessUntil([&] { return opened.links.contains(QString::fromStdString(link)); }));
  }

  // system is constructed from model, so model has to be declared before it.
  WindowModel model;
  QtWindowSystem system;
  FakeNotificationService fake;
  testing::OpenedLinks opened;
  std::optional<QDBusConnection> service;
};

TEST_F(DesktopNotifications, NotifyCarriesTheTitleTheLinkAndTheOpenAction) {
  RegisterService();
  // The & in the query shows that the body carries the link as it is, not escaped as markup.
  const std::string link = "https://item.jd.com/100012043978.html?from=a&to=b";
  Show("京东：商品甲 有货", link);
  const auto calls = fake.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& call = calls[0];
  // In order: application name, replaced id, icon, summary, body, list of actions, map of hints,
  // timeout.
  EXPECT_EQ(call.signature, QStringLiteral("susssasa{sv}i"));
  EXPECT_EQ(call.appName, QStringLiteral("Veltrane"));
  EXPECT_EQ(call.replacesId, 0u);
  EXPECT_EQ(call.summary, QString::fromUtf8("京东：商品甲 有货"));
  EXPECT_EQ(call.body, QString::fromStdString(link));
  // Actions are pairs of a key and its label; the key "default" is the one that comes back in
  // ActionInvoked.
  EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QString::fromUtf8("打开")}));
  EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("veltrane"));
  // In the notification standard -1 leaves the time on screen to the service.
  EXPECT_EQ(call.timeout, -1);
  EXPECT_TRUE(opened.links.isEmpty()) << "nothing opens before a click";
}

// A link that must stay closed cannot be waited for, so each case ends with a sentinel click and
// then compares the whole list: a case that opens gives its link and the sentinel's, any other the
// sentinel's alone.
TEST_F(DesktopNotifications, AClickOpensTheLinkOnlyWhenItShould) {
  using Answer = FakeNotificationService::Answer;
  const struct {
    const char* name;
    std::string link;
    Answer answer;
    const char* action;
    bool closedFirst;
    bool otherId;
    bool opens;
  } cases[] = {
      {"https, clicked", "https://item.jd.com/1.html", Answer::kId, "default", false, false, true},
      {"http, clicked", "http://detail.tmall.com/item.htm?id=2", Answer::kId, "default", false,
       false, true},
      {"another action", "https://item.jd.com/3.html", Answer::kId, "snooze", false, false, false},
      {"closed before the click", "https://item.jd.com/4.html", Answer::kId, "default", true, false,
       false},
      {"an id the window never got", "https://item.jd.com/5.html", Answer::kId, "default", false,
       true, false},
      {"a file link", "file:///etc/passwd", Answer::kId, "default", false, false, false},
      {"a script link", "javascript:alert(1)", Answer::kId, "default", false, false, false},
      {"a text for an id", "https://item.jd.com/6.html", Answer::kText, "default", false, false,
       false},
      {"a refusal", "https://item.jd.com/7.html", Answer::kError, "default", false, false, false},
  };
  RegisterService();
  int sentinel = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.links.clear();
    fake.SetAnswer(c.answer);
    Show("item", c.link);
    // A service that answered a text must not have its text taken for an id.
    const uint id =
        c.answer == Answer::kText ? 7u : fake.Calls().back().id + (c.otherId ? 1000 : 0);
    // Reason 2 is a dismissal by the user.
    if (c.closedFirst)
      Emit("NotificationClosed", {QVariant::fromValue(id), QVariant::fromValue(2u)});
    // In the fifth case the item's id is 49, as each case before it used two ids from 41 on, so
    // the click names 1049, which the service never gave out.
    Emit("ActionInvoked", {QVariant::fromValue(id), QString::fromLatin1(c.action)});
    // The sentinel needs a real id, whatever answer the case asked for.
    fake.SetAnswer(Answer::kId);
    const std::string last = "https://sentinel.example/" + std::to_string(++sentinel);
    ClickASentinel(last);
    QStringList expected;
    if (c.opens) expected << QString::fromStdString(c.link);
    expected << QString::fromStdString(last);
    EXPECT_EQ(opened.links, expected);
    // Picks out the file and script links. The sentinel's call is the last one recorded, so the
    // item's is the one before it.
    if (!c.opens && c.answer == Answer::kId && c.link.rfind("http", 0) != 0) {
      EXPECT_TRUE(fake.Calls().at(fake.Calls().size() - 2).actions.isEmpty())
          << "a link that cannot be opened offers no action";
    }
  }
}

TEST_F(DesktopNotifications, OnlyTheNewestNotificationsStayClickable) {
  RegisterService();
  Show("oldest", "https://item.jd.com/oldest.html");
  const uint oldest = fake.Calls().back().id;
  // The links all differ, so none of these replaces another, and exactly kKeptLinks newer ones are
  // enough to push out the oldest.
  for (std::size_t i = 0; i < DesktopNotifier::kKeptLinks; ++i)
    Show("newer", "https://item.jd.com/" + std::to_string(i) + ".html");
  Emit("ActionInvoked", {QVariant::fromValue(oldest), QStringLiteral("default")});
  ClickASentinel("https://sentinel.example/last");
  EXPECT_EQ(opened.links, QStringList{QStringLiteral("https://sentinel.example/last")});
}

// One item, one bubble: a new alert of an item whose notification is still
// open replaces it in place; another item's, or one after the first was
// closed, is a new notification.
TEST_F(DesktopNotifications, AnItemKeepsOneNotificationUpdatedInPlace) {
  RegisterService();
  const std::string first = "https://item.jd.com/1.html";
  Show("item 1", first);
  const uint firstId = fake.Calls().back().id;
  EXPECT_EQ(fake.Calls().back().replacesId, 0u);
  // The ids run: 41 for the first, 42 for this one, which replaces 41, and 43 for item 2. Closing
  // 42 then ends item 1's notification, the sentinel takes 44, and the last alert gets 45 and
  // replaces nothing.
  Show("item 1 again", first);
  EXPECT_EQ(fake.Calls().back().replacesId, firstId);
  const uint secondId = fake.Calls().back().id;
  Show("item 2", "https://item.jd.com/2.html");
  EXPECT_EQ(fake.Calls().back().replacesId, 0u) << "another item has its own";
  Emit("NotificationClosed", {QVariant::fromValue(secondId), QVariant::fromValue(2u)});
  ClickASentinel("https://sentinel.example/closed");  // the closing has been seen
  Show("item 1 once more", first);
  EXPECT_EQ(fake.Calls().back().replacesId, 0u) << "a closed one is not replaced";
  // The newest id of the item is the one a click opens.
  Emit("ActionInvoked", {QVariant::fromValue(fake.Calls().back().id), QStringLiteral("default")});
  ClickASentinel("https://sentinel.example/one");
  EXPECT_EQ(opened.links, (QStringList{QStringLiteral("https://sentinel.example/closed"),
                                       QString::fromStdString(first),
                                       QStringLiteral("https://sentinel.example/one")}));
}

// A notification service that restarts numbers its notifications afresh:
// a click on one of the new service's notifications must never open a link
// of the old one's that had the same id.
TEST_F(DesktopNotifications, IdsAreForgottenWhenTheServiceChangesHands) {
  RegisterService();
  Show("old", "https://item.jd.com/old.html");
  const uint oldId = fake.Calls().back().id;
  service->unregisterObject(kPath);
  ASSERT_TRUE(service->unregisterService(kService));
  // Counts from 41 again, so its first notification gets the very id that oldId holds.
  FakeNotificationService restarted;
  QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                        QStringLiteral("restarted-notifications"));
  ASSERT_TRUE(other.isConnected());
  ASSERT_TRUE(other.registerService(kService));
  ASSERT_TRUE(other.registerVirtualObject(kPath, &restarted));
  // Emit() would send from the old connection, which no longer owns the service name; these
  // signals must come from the new owner.
  auto emitFromRestarted = [&](const QList<QVariant>& arguments) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal.setArguments(arguments);
    ASSERT_TRUE(other.send(signal));
  };
  // Sent before the new service has shown anything, so at this moment the id could only match the
  // old link.
  emitFromRestarted({QVariant::fromValue(oldId), QStringLiteral("default")});
  // The new service's own notification still opens, and shows that the
  // click before it was handled.
  Show("new", "https://sentinel.example/new");
  emitFromRestarted({QVariant::fromValue(restarted.Calls().back().id), QStringLiteral("default")});
  ASSERT_TRUE(ProcessUntil(
      [&] { return opened.links.contains(QStringLiteral("https://sentinel.example/new")); }));
  EXPECT_EQ(opened.links, QStringList{QStringLiteral("https://sentinel.example/new")});
  // Released before restarted goes out of scope, so the bus connection does not keep a pointer to
  // a destroyed object.
  other.unregisterObject(kPath);
  other.unregisterService(kService);
  QDBusConnection::disconnectFromBus(QStringLiteral("restarted-notifications"));
}

// RegisterService() is left out on purpose. Show() still waits for each call to settle, so the
// test also proves that a call nobody answers does not hang.
TEST_F(DesktopNotifications, ABusWithoutANotificationServiceIsSilent) {
  Show("item", "https://item.jd.com/1.html");
  Show("item", "https://item.jd.com/2.html");
  EXPECT_EQ(system.Notifier().ShowCalls(), 2u);
  EXPECT_TRUE(opened.links.isEmpty());
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  // Test discovery only lists the tests: no bus is needed for that.
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  // Declared outside the if so that the daemon lives until RunWindowTests has returned, and is
  // stopped only then.
  std::optional<veltrane::PrivateBus> bus;
  if (!listing) {
    bus.emplace();
    veltrane::busAddress = bus->Address();
    // Before the application exists: its session bus is made from this.
    if (!veltrane::busAddress.empty())
      setenv("DBUS_SESSION_BUS_ADDRESS", veltrane::busAddress.c_str(), 1);
  }
  return veltrane::testing::RunWindowTests(argc, argv);
}
