#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "monitor/Settings.h"

namespace veltrane {

// What the alert policy and the push limit remember of each item (keyed by
// its link): whether an item that stays buyable alerts again, and whether a
// push may go now. Any thread.
class AlertGate {
 public:
  // Pushes of one item are at least this far apart, whatever the policy:
  // the push services throttle, and may block a key that floods them.
  static constexpr std::int64_t kPushSpacingMs = 60'000;
  // Past this many items the memory starts afresh: the lists a user types
  // are far shorter, and a shop cannot make it grow.
  static constexpr std::size_t kMaxItems = 10000;

  AlertGate(AlertPolicy policy, std::int64_t remindMinutes)
      : policy_(policy), remindMs_(remindMinutes * 60'000) {}
  AlertGate(const AlertGate&) = delete;
  AlertGate& operator=(const AlertGate&) = delete;

  // A check found the item buyable at nowMs: true when it alerts. Every
  // check alerts under kEveryCheck; under kOncePerRestock the first find
  // after a start or after a check saw the item not buyable, and, when a
  // reminder is set, a find that long after the last alert.
  [[nodiscard]] bool Buyable(const std::string& item, std::int64_t nowMs);
  // A check saw the item not buyable: its next find alerts.
  void NotBuyable(const std::string& item);
  // An alert wants to push at nowMs: true when it may. Else the push is
  // counted as held back. `held` receives how many were held back since the
  // last push that went.
  [[nodiscard]] bool TakePush(const std::string& item, std::int64_t nowMs, int& held);
  // A new run: every item alerts at its next find. The push limit stays.
  void StartRun();

 private:
  struct Item {
    bool alerted = false;  // alerted since it was last seen not buyable
    std::int64_t lastAlertMs = 0;
    bool pushed = false;
    std::int64_t lastPushMs = 0;
    int heldPushes = 0;
  };
  Item& At(const std::string& item);

  const AlertPolicy policy_;
  const std::int64_t remindMs_;
  std::mutex mutex_;
  std::unordered_map<std::string, Item> items_;
};

}  // namespace veltrane
