/*
 * Keeps the simulator's settings and logs in memory, where setters on one thread meet the server's
 * reads on others. Each public method takes the one mutex for its whole body and hands out copies,
 * so no caller holds a reference into the containers. The mutex is not recursive: a method here
 * must not call another locking one, which is why the shared helper TakeFrom leaves locking to its
 * callers.
 */
#include "shopsim/ShopState.h"

#include <algorithm>

#include "shopsim/ShopSimulator.h"

namespace veltrane {

void ShopState::SetJdItem(const std::string& id, const JdItemState& state) {
  std::lock_guard lock(mutex_);
  jdItems_[id] = state;
  // Without this, the next page request would take a leftover schedule entry and overwrite the
  // state just set.
  jdSchedules_.erase(id);
}

JdItemState ShopState::JdItem(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto found = jdItems_.find(id);
  // The default is built for the answer and not stored, so reading an unknown id adds nothing to
  // the map.
  return found != jdItems_.end() ? found->second : ShopSimulator::DefaultJdItem(id);
}

void ShopState::SetTmallItem(const std::string& id, const TmallItemState& state) {
  std::lock_guard lock(mutex_);
  tmallItems_[id] = state;
  tmallSchedules_.erase(id);
}

TmallItemState ShopState::TmallItem(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto found = tmallItems_.find(id);
  return found != tmallItems_.end() ? found->second : ShopSimulator::DefaultTmallItem(id);
}

namespace {

// The schedule's next entry, which becomes the item's state; without one,
// the state as it is.
template <typename Item>
ScheduledAnswer<Item> TakeFrom(std::map<std::string, std::deque<ScheduledAnswer<Item>>>& schedules,
                               std::map<std::string, Item>& items, const std::string& id,
                               Item (*fallback)(const std::string&)) {
  // The caller must hold the mutex. With entries A and B, the first call returns A, the second B,
  // and the third finds no schedule and returns B again from items, with no delay.
  const auto schedule = schedules.find(id);
  // An empty schedule can be stored by the setters, and front() on an empty deque is undefined,
  // hence the second test.
  if (schedule != schedules.end() && !schedule->second.empty()) {
    // Moved out first, since pop_front destroys the entry and the erase below may free the whole
    // deque.
    ScheduledAnswer<Item> next = std::move(schedule->second.front());
    schedule->second.pop_front();
    if (schedule->second.empty()) schedules.erase(schedule);
    items[id] = next.item;
    return next;
  }
  const auto found = items.find(id);
  return {found != items.end() ? found->second : fallback(id), std::chrono::milliseconds(0)};
}

}  // namespace

void ShopState::SetJdSchedule(const std::string& id, JdSchedule schedule) {
  std::lock_guard lock(mutex_);
  // Replaces whatever was left of an earlier schedule. The item's current state stays until a page
  // request takes the first entry; an empty schedule just leaves that state in place.
  jdSchedules_[id].assign(schedule.begin(), schedule.end());
}

void ShopState::SetTmallSchedule(const std::string& id, TmallSchedule schedule) {
  std::lock_guard lock(mutex_);
  tmallSchedules_[id].assign(schedule.begin(), schedule.end());
}

ScheduledAnswer<JdItemState> ShopState::TakeJdPageAnswer(const std::string& id) {
  std::lock_guard lock(mutex_);
  return TakeFrom(jdSchedules_, jdItems_, id, &ShopSimulator::DefaultJdItem);
}

ScheduledAnswer<TmallItemState> ShopState::TakeTmallPageAnswer(const std::string& id) {
  std::lock_guard lock(mutex_);
  return TakeFrom(tmallSchedules_, tmallItems_, id, &ShopSimulator::DefaultTmallItem);
}

void ShopState::SetFault(const FaultScope& scope, const ShopFault& fault) {
  std::lock_guard lock(mutex_);
  // Erasing before appending makes a fault that is set again the newest: with A and B stored,
  // setting A once more gives B, A, and A wins where both match.
  std::erase_if(faults_, [&](const FaultRule& rule) { return rule.scope == scope; });
  faults_.push_back({scope, fault});
}

void ShopState::ClearFault(const FaultScope& scope) {
  std::lock_guard lock(mutex_);
  // Compares scopes for equality and not for overlap: clearing "/hook/" leaves a fault on
  // "/hook/a" in force.
  std::erase_if(faults_, [&](const FaultRule& rule) { return rule.scope == scope; });
}

void ShopState::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<ShopFault> ShopState::FaultFor(std::string_view path, std::string_view itemId) const {
  std::lock_guard lock(mutex_);
  // Rules are stored oldest first, so walking backwards finds the latest match first.
  for (auto rule = faults_.rbegin(); rule != faults_.rend(); ++rule) {
    if (!path.starts_with(rule->scope.pathPrefix)) continue;
    // A scope without an item id covers any item; one with an id needs that exact id, so a request
    // that carries none does not match it.
    if (!rule->scope.itemId.empty() && rule->scope.itemId != itemId) continue;
    return rule->fault;
  }
  return std::nullopt;
}

void ShopState::SetLatency(std::chrono::milliseconds latency) {
  std::lock_guard lock(mutex_);
  latency_ = latency;
}

std::chrono::milliseconds ShopState::Latency() const {
  std::lock_guard lock(mutex_);
  return latency_;
}

void ShopState::SetPromoAccount(const std::string& pin, const std::string& ticket) {
  std::lock_guard lock(mutex_);
  promo_.pin = pin;
  promo_.ticket = ticket;
}

void ShopState::SetPromoLink(const std::string& link) {
  std::lock_guard lock(mutex_);
  promo_.link = link;
  // A stored body takes precedence over the link, so it has to go for the new link to show.
  promo_.body.reset();
}

void ShopState::SetPushAnswer(const std::string& body) {
  std::lock_guard lock(mutex_);
  pushAnswer_ = body;
}

std::string ShopState::PushAnswer() const {
  std::lock_guard lock(mutex_);
  if (pushAnswer_.empty()) return "{\"code\":0,\"message\":\"\",\"data\":{\"errno\":0}}";
  return pushAnswer_;
}

void ShopState::SetHookAnswer(const std::string& pathPrefix, const HookAnswer& answer) {
  std::lock_guard lock(mutex_);
  hookAnswers_[pathPrefix] = answer;
}

HookAnswer ShopState::HookAnswerFor(std::string_view path) const {
  std::lock_guard lock(mutex_);
  // Points into the map, which is valid only under the lock; the return copies the answer before
  // the lock is released.
  const HookAnswer* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [prefix, answer] : hookAnswers_) {
    // The null test lets a zero-length prefix match too, as bestLength starts at 0. For
    // "/hook/bark/x", a prefix "/hook/bark/" (11 characters) beats "/hook/" (6).
    if (path.starts_with(prefix) && (best == nullptr || prefix.size() > bestLength)) {
      best = &answer;
      bestLength = prefix.size();
    }
  }
  return best != nullptr ? *best : HookAnswer{};
}

void ShopState::SetPromoBody(const std::string& body) {
  std::lock_guard lock(mutex_);
  // An empty body still counts as set, because the optional then holds a value; SetPromoLink or
  // Reset brings back the link form.
  promo_.body = body;
}

ShopState::PromoSettings ShopState::Promo() const {
  std::lock_guard lock(mutex_);
  return promo_;
}

void ShopState::SetProxyLogin(const std::string& user, const std::string& password) {
  std::lock_guard lock(mutex_);
  proxy_ = {user, password};
}

ShopState::ProxyLogin ShopState::Proxy() const {
  std::lock_guard lock(mutex_);
  return proxy_;
}

std::uint64_t ShopState::Record(RecordedRequest request) {
  std::lock_guard lock(mutex_);
  // Numbered under the same lock as the append, so log order and sequence order agree; the first
  // request gets 1.
  request.sequence = ++sequence_;
  requests_.push_back(std::move(request));
  // One pop is enough, as each call adds one entry: the 50001st pushes out the oldest.
  if (requests_.size() > kMostRequests) requests_.pop_front();
  return sequence_;
}

std::vector<RecordedRequest> ShopState::Requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

std::uint64_t ShopState::RequestCount() const {
  std::lock_guard lock(mutex_);
  return sequence_;
}

void ShopState::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void ShopState::AddPush(PushPost post) {
  std::lock_guard lock(mutex_);
  pushes_.push_back(std::move(post));
  if (pushes_.size() > kMostPushes) pushes_.pop_front();
}

std::vector<PushPost> ShopState::PushPosts() const {
  std::lock_guard lock(mutex_);
  return {pushes_.begin(), pushes_.end()};
}

void ShopState::ClearPushPosts() {
  std::lock_guard lock(mutex_);
  pushes_.clear();
}

void ShopState::Reset() {
  // One lock spans all the clearing, so no other thread can see a half-reset state.
  std::lock_guard lock(mutex_);
  jdItems_.clear();
  tmallItems_.clear();
  jdSchedules_.clear();
  tmallSchedules_.clear();
  faults_.clear();
  latency_ = std::chrono::milliseconds{0};
  promo_ = {};
  pushAnswer_.clear();
  hookAnswers_.clear();
  proxy_ = {};
  requests_.clear();
  pushes_.clear();
}

}  // namespace veltrane
