#include "monitor/AlertGate.h"

namespace veltrane {

AlertGate::Item& AlertGate::At(const std::string& item) {
  if (items_.size() >= kMaxItems && items_.find(item) == items_.end()) items_.clear();
  return items_[item];
}

bool AlertGate::Buyable(const std::string& item, std::int64_t nowMs) {
  if (policy_ == AlertPolicy::kEveryCheck) return true;
  std::lock_guard lock(mutex_);
  Item& state = At(item);
  const bool remind = remindMs_ > 0 && nowMs - state.lastAlertMs >= remindMs_;
  if (state.alerted && !remind) return false;
  state.alerted = true;
  state.lastAlertMs = nowMs;
  return true;
}

void AlertGate::NotBuyable(const std::string& item) {
  if (policy_ == AlertPolicy::kEveryCheck) return;
  std::lock_guard lock(mutex_);
  if (auto found = items_.find(item); found != items_.end()) found->second.alerted = false;
}

bool AlertGate::TakePush(const std::string& item, std::int64_t nowMs, int& held) {
  std::lock_guard lock(mutex_);
  Item& state = At(item);
  // A clock set back counts as time passed, so that a push is never held
  // for longer than the spacing.
  if (state.pushed && nowMs >= state.lastPushMs && nowMs - state.lastPushMs < kPushSpacingMs) {
    ++state.heldPushes;
    held = state.heldPushes;
    return false;
  }
  held = state.heldPushes;
  state.pushed = true;
  state.lastPushMs = nowMs;
  state.heldPushes = 0;
  return true;
}

void AlertGate::StartRun() {
  std::lock_guard lock(mutex_);
  for (auto& [key, state] : items_) state.alerted = false;
}

}  // namespace veltrane
