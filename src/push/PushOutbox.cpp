#include "push/PushOutbox.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "push/PushSending.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// Between two dispatches of the window's events while the window's thread
// waits for the outbox.
constexpr auto kPumpSpacing = 10ms;

}  // namespace

std::chrono::milliseconds PushSpacing(const PushChannel* channel) {
  using Kind = PushChannel::Kind;
  if (channel == nullptr) return 1000ms;  // Server酱 documents daily quotas, no spacing
  switch (channel->kind) {
    case Kind::kDingTalk:
      // DingTalk, custom robot: at most 20 messages a minute per robot, and
      // one that sends more is throttled for 10 minutes.
      return 3000ms;
    case Kind::kFeishu:
      // Feishu, custom bot: 100 requests a minute and 5 a second.
      return 600ms;
    case Kind::kTelegram:
      // Telegram Bot API FAQ: about one message a second in a chat, and no
      // more than 20 a minute in a group (a chat id below zero, or a
      // "@channel").
      return channel->chatId.starts_with('-') || channel->chatId.starts_with('@') ? 3000ms : 1000ms;
    case Kind::kBark:
    case Kind::kNtfy:
    case Kind::kWebhook:
      break;
  }
  // None documented: one a second keeps a burst of finds from looking like
  // a flood to whoever runs the endpoint.
  return 1000ms;
}

PushOutbox::PushOutbox(OutboxSetup setup) : setup_(std::move(setup)) {
  auto service = std::make_unique<Destination>();
  service->name = ServiceName();
  service->spacing = PushSpacing(nullptr);
  destinations_.push_back(std::move(service));
  for (const PushChannel& channel : setup_.channels) {
    auto destination = std::make_unique<Destination>();
    destination->channel = channel;
    destination->name = ChannelName(channel.kind);
    destination->spacing = PushSpacing(&channel);
    destinations_.push_back(std::move(destination));
  }
}

PushOutbox::~PushOutbox() { Abandon(); }

void PushOutbox::Post(const PushMessage& message, const std::optional<std::string>& serviceKey) {
  std::vector<std::string> lines;
  {
    const auto shared = std::make_shared<const PushMessage>(message);
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (serviceKey) Enqueue(*destinations_[0], {shared, *serviceKey}, lines);
    for (std::size_t i = 1; i < destinations_.size(); ++i)
      Enqueue(*destinations_[i], {shared, {}}, lines);
  }
  changed_.notify_all();
  for (const std::string& line : lines) Log(line);
}

void PushOutbox::Enqueue(Destination& destination, Pending pending,
                         std::vector<std::string>& lines) {
  if (destination.queue.size() >= std::max<std::size_t>(setup_.queueLimit, 1)) {
    destination.queue.pop_front();
    if (!destination.behind) {
      destination.behind = true;
      lines.push_back(destination.name + SysText("推送积压超过 ") +
                      std::to_string(setup_.queueLimit) + SysText(" 条，最早的推送已丢弃"));
    }
  }
  destination.queue.push_back(std::move(pending));
  if (destination.thread.joinable()) return;
  try {
    destination.thread = std::thread([this, &destination] { Serve(destination); });
  } catch (const std::system_error&) {
    // Without a thread the destination can send nothing: what it holds is
    // dropped, and the next push tries again.
    destination.queue.clear();
    lines.push_back(PushFailureLine(destination.name, SysText("无法启动发送线程")));
  }
}

void PushOutbox::Serve(Destination& destination) {
  // The earliest start of the next request.
  Deadline::Clock::time_point next{};
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closed_ || !destination.queue.empty(); });
    if (closed_) return;
    if (changed_.wait_until(lock, next, [&] { return closed_; })) return;
    const Pending pending = std::move(destination.queue.front());
    destination.queue.pop_front();
    destination.sending = true;
    lock.unlock();
    const auto started = Deadline::Clock::now();
    const std::string reason = Send(destination, pending);
    next = started + destination.spacing;
    // A push the end abandoned is named in the end's one line, not here.
    const bool abandoned = !reason.empty() && cancel_.IsCancelled();
    // Logged before the push stops counting as in flight, so that whoever
    // waits for the outbox to be idle finds the failure in the log.
    if (!reason.empty() && !abandoned) Log(PushFailureLine(destination.name, reason));
    lock.lock();
    destination.sending = false;
    if (destination.queue.empty()) destination.behind = false;
    if (abandoned) {
      ++destination.abandoned;
    } else if (reason.empty()) {
      ++delivered_;
    }
    changed_.notify_all();
  }
}

std::string PushOutbox::Send(const Destination& destination, const Pending& pending) {
  const PushConnection connection{
      .transport = setup_.transport, .cancel = &cancel_, .maxAnswerBytes = setup_.maxAnswerBytes};
  // Nothing may leave the thread: a push that cannot even be made (out of
  // memory) fails like one that cannot be sent.
  try {
    if (destination.channel)
      return SendChannelPush(*destination.channel, *pending.message, connection);
    return SendServicePush(setup_.serviceHost, pending.key, *pending.message, connection);
  } catch (const std::exception&) {
    return SysText("请求无效");
  }
}

bool PushOutbox::IdleLocked() const {
  return std::all_of(destinations_.begin(), destinations_.end(),
                     [](const auto& d) { return d->queue.empty() && !d->sending; });
}

bool PushOutbox::WaitIdle(const Deadline& deadline, MessagePump* pump) {
  std::unique_lock lock(mutex_);
  const auto idle = [this] { return IdleLocked(); };
  if (!OnWindowThread(pump)) {
    if (deadline.IsNever()) {
      changed_.wait(lock, idle);
      return true;
    }
    return changed_.wait_for(lock, deadline.Remaining(), idle);
  }
  // The window's thread dispatches its events between short waits, so that
  // the lines the outbox logs meanwhile are drawn and the window answers.
  for (;;) {
    const auto slice = deadline.IsNever()
                           ? std::chrono::nanoseconds(kPumpSpacing)
                           : std::min<std::chrono::nanoseconds>(kPumpSpacing, deadline.Remaining());
    if (changed_.wait_for(lock, slice, idle)) return true;
    if (deadline.Passed()) return false;
    lock.unlock();
    PumpMessages(pump);
    lock.lock();
  }
}

void PushOutbox::Finish(const Deadline& deadline, MessagePump* pump) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return;
    finishing_ = true;
  }
  (void)WaitIdle(deadline, pump);
  Abandon();
  if (const std::string line = CutOffLine(); !line.empty()) Log(line);
}

void PushOutbox::Abandon() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cancel_.Cancel();
  changed_.notify_all();
  // Once closed, no Post starts a thread: the list of threads is final.
  for (const auto& destination : destinations_)
    if (destination->thread.joinable()) destination->thread.join();
}

std::string PushOutbox::CutOffLine() const {
  // One count per name, in the order of the destinations: the log names
  // kinds, never addresses.
  std::vector<std::pair<std::string, std::size_t>> counts;
  {
    std::lock_guard lock(mutex_);
    for (const auto& destination : destinations_) {
      const std::size_t unsent = destination->queue.size() + destination->abandoned;
      if (unsent == 0) continue;
      auto same = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == destination->name; });
      if (same == counts.end()) {
        counts.emplace_back(destination->name, unsent);
      } else {
        same->second += unsent;
      }
    }
  }
  if (counts.empty()) return {};
  std::string line = SysText("停止后的宽限时间已到，未送出的推送：");
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) line += SysText("，");
    line += counts[i].first + " " + std::to_string(counts[i].second) + SysText(" 条");
  }
  return line;
}

std::uint64_t PushOutbox::Delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void PushOutbox::Log(const std::string& line) const {
  if (!setup_.log) return;
  try {
    setup_.log(line);
  } catch (const std::exception&) {
    // A line that cannot be logged is lost; the pushes go on.
  }
}

}  // namespace veltrane
