#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/Deadline.h"
#include "concurrency/MessagePump.h"
#include "http/CancelToken.h"
#include "http/TransportSettings.h"
#include "push/PushMessage.h"
#include "settings/Settings.h"

namespace veltrane {

// Pushes one destination may hold unsent; past it the oldest one goes.
inline constexpr std::size_t kOutboxQueueLimit = 20;

// The least time between the starts of two pushes to one destination, from
// the rate limit its service documents (one a second where it documents
// none); null: the push service. Pure; any thread.
[[nodiscard]] std::chrono::milliseconds PushSpacing(const PushChannel* channel);

// What an outbox sends to and with.
struct OutboxSetup {
  std::string serviceHost;            // the push service ("https://sctapi.ftqq.com")
  std::vector<PushChannel> channels;  // every one gets every alert
  // Must outlive the outbox; each request is held to its deadline.
  const TransportSettings* transport = nullptr;
  std::size_t maxAnswerBytes = 0;
  std::size_t queueLimit = kOutboxQueueLimit;
  // Told every line the outbox logs (system text), on one of its threads or
  // on the thread of Finish, never under a lock of the outbox; it must not
  // call the outbox. Empty: nothing is logged.
  std::function<void(const std::string& line)> log;
};

// Where an alert's pushes wait to go and are sent from: the push service and
// each channel is a destination of its own, served by a thread of its own
// (started at its first push), so that a destination that never answers
// holds up neither the caller nor any other destination. A destination sends
// its pushes in the order they came, one at a time, each request under the
// transport's deadline and never sooner after the previous start than its
// PushSpacing; past queueLimit pushes it drops the oldest, with one log line
// until it has caught up. A push that fails logs "<name>推送失败（reason）".
//
// Requests are abandoned through the outbox's own cancel token, never a
// run's: a stop of the checks leaves the outbox to finish what it holds.
//
// Threads: every member may be called from any thread but the outbox's own
// (from the log callback). Destruction abandons whatever is still held
// without a word and joins the threads; call Finish first for the grace and
// its line.
class PushOutbox {
 public:
  explicit PushOutbox(OutboxSetup setup);
  ~PushOutbox();
  PushOutbox(const PushOutbox&) = delete;
  PushOutbox& operator=(const PushOutbox&) = delete;

  // Hands one alert over: to the push service under `serviceKey` (system
  // text) when one is given, and to every channel. Returns at once, having
  // waited for no network; does nothing once the outbox has been closed.
  void Post(const PushMessage& message, const std::optional<std::string>& serviceKey);

  // Waits until nothing is queued or in flight, or until `deadline`; true
  // when nothing is. On the window's thread of `pump`, the window's events
  // are dispatched meanwhile.
  bool WaitIdle(const Deadline& deadline, MessagePump* pump = nullptr);

  // The end of the outbox: lets it send what it holds until `deadline`
  // (pushes posted meanwhile included), then closes it, abandons what is
  // left (requests in flight are cancelled, queued pushes dropped), joins its
  // threads and logs one line naming how many pushes to which destinations
  // were not sent, when any were not. Abandoned pushes log nothing else. On
  // the window's thread of `pump`, the window's events are dispatched while
  // it waits. Later calls, and a call made while another one waits, return
  // at once.
  void Finish(const Deadline& deadline, MessagePump* pump = nullptr);

  // Pushes a destination has taken so far.
  [[nodiscard]] std::uint64_t Delivered() const;

 private:
  struct Pending {
    std::shared_ptr<const PushMessage> message;
    std::string key;  // the push service's; empty for a channel
  };
  struct Destination {
    std::optional<PushChannel> channel;  // nullopt: the push service
    std::string name;                    // the log's, system text
    std::chrono::milliseconds spacing{0};
    std::deque<Pending> queue;  // guarded by mutex_
    bool sending = false;       // guarded by mutex_
    bool behind = false;        // the drop was logged; until the queue empties
    std::size_t abandoned = 0;  // requests cancelled in flight
    std::thread thread;         // started by the first Post to it
  };

  void Enqueue(Destination& destination, Pending pending, std::vector<std::string>& lines);
  void Serve(Destination& destination);
  [[nodiscard]] std::string Send(const Destination& destination, const Pending& pending);
  [[nodiscard]] bool IdleLocked() const;
  void Abandon();
  [[nodiscard]] std::string CutOffLine() const;
  void Log(const std::string& line) const;

  const OutboxSetup setup_;
  CancelToken cancel_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // [0] the push service, then the channels in their order; fixed after
  // construction, their members guarded as marked.
  std::vector<std::unique_ptr<Destination>> destinations_;
  bool finishing_ = false;       // guarded by mutex_
  bool closed_ = false;          // guarded by mutex_: the threads end, posts are dropped
  std::uint64_t delivered_ = 0;  // guarded by mutex_
};

}  // namespace veltrane
