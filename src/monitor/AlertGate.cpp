#include "monitor/AlertGate.h"

#include <algorithm>

namespace veltrane {

AlertGate::Item& AlertGate::At(const std::string& item) {
  if (items_.size() >= kMaxItems && items_.find(item) == items_.end()) items_.clear();
  return items_[item];
}

bool AlertGate::Place(Item& state, const Result& result, std::size_t& at) {
  auto& results = state.results;
  const auto after =
      std::upper_bound(results.begin(), results.end(), result.check,
                       [](std::uint64_t check, const Result& kept) { return check < kept.check; });
  if (after == results.begin() && results.size() >= kResultsKept) return false;
  at = static_cast<std::size_t>(after - results.begin());
  results.insert(after, result);
  if (results.size() > kResultsKept) {
    // The restock the dropped find belongs to keeps its alert.
    if (results[0].buyable && results[1].buyable) results[1].alerted |= results[0].alerted;
    results.erase(results.begin());
    --at;
  }
  return true;
}

bool AlertGate::Buyable(const std::string& item, std::uint64_t check, std::int64_t nowMs) {
  if (policy_ == AlertPolicy::kEveryCheck) return true;
  std::lock_guard lock(mutex_);
  Item& state = At(item);
  std::size_t at = 0;
  if (!Place(state, {check, true, false}, at)) return false;
  const auto& results = state.results;
  // The restock this find belongs to: the finds around it, in the order
  // their checks began, up to a check that saw the item not buyable.
  std::size_t first = at;
  std::size_t last = at;
  while (first > 0 && results[first - 1].buyable) --first;
  while (last + 1 < results.size() && results[last + 1].buyable) ++last;
  bool restockAlerted = false;
  for (std::size_t k = first; k <= last; ++k) restockAlerted = restockAlerted || results[k].alerted;
  const bool newest = at + 1 == results.size();
  const bool remind =
      restockAlerted && newest && remindMs_ > 0 && nowMs - state.lastAlertMs >= remindMs_;
  if (restockAlerted && !remind) return false;
  state.results[at].alerted = true;
  state.lastAlertMs = nowMs;
  return true;
}

void AlertGate::NotBuyable(const std::string& item, std::uint64_t check) {
  if (policy_ == AlertPolicy::kEveryCheck) return;
  std::lock_guard lock(mutex_);
  std::size_t at = 0;
  (void)Place(At(item), {check, false, false}, at);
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
  for (auto& [key, state] : items_) state.results.clear();
}

}  // namespace veltrane
