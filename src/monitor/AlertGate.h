#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "settings/Settings.h"

namespace veltrane {

// What the alert policy and the push limit remember of each item (keyed by
// its link): whether an item that stays buyable alerts again, and whether a
// push may go now. Any thread.
//
// With more workers than items, two checks of one item run at once and
// their answers may arrive in either order. Each result carries the order in
// which its check began (`check`, from one counter that only grows), and the
// gate reads an item's results in that order, not in the order they arrive:
// a restock is the finds between two checks that saw the item not buyable,
// and it alerts once, whichever of its finds answers first. A "not buyable"
// that began before finds already applied never re-arms the restock they
// alerted for; one that turns out to lie between two finds splits them into
// two restocks, the later of which alerts at its next find.
class AlertGate {
 public:
  // Pushes of one item are at least this far apart, whatever the policy:
  // the push services throttle, and may block a key that floods them.
  static constexpr std::int64_t kPushSpacingMs = 60'000;
  // Past this many items the memory starts afresh: the lists a user types
  // are far shorter, and a shop cannot make it grow.
  static constexpr std::size_t kMaxItems = 10000;
  // Results of one item kept to place a late one among them: more than the
  // checks of one item that overlap but with the most workers on one item.
  // A result that began before all of these is too old to say anything
  // about the stock now, and is ignored.
  static constexpr std::size_t kResultsKept = 64;

  AlertGate(AlertPolicy policy, std::int64_t remindMinutes)
      : policy_(policy), remindMs_(remindMinutes * 60'000) {}
  AlertGate(const AlertGate&) = delete;
  AlertGate& operator=(const AlertGate&) = delete;

  // The check numbered `check` found the item buyable at nowMs: true when it
  // alerts. Every check alerts under kEveryCheck. Under kOncePerRestock the
  // first find of a restock to answer alerts (since the run started, or
  // since a check saw the item not buyable); and, when a reminder is set,
  // the newest find that long after the last alert.
  [[nodiscard]] bool Buyable(const std::string& item, std::uint64_t check, std::int64_t nowMs);
  // The check numbered `check` saw the item not buyable: the next find after
  // it alerts.
  void NotBuyable(const std::string& item, std::uint64_t check);
  // An alert wants to push at nowMs: true when it may. Else the push is
  // counted as held back. `held` receives how many were held back since the
  // last push that went.
  [[nodiscard]] bool TakePush(const std::string& item, std::int64_t nowMs, int& held);
  // A new run: every item alerts at its next find. The push limit stays.
  void StartRun();

 private:
  struct Result {
    std::uint64_t check = 0;
    bool buyable = false;
    bool alerted = false;  // this find, or one of its restock dropped before it, alerted
  };
  struct Item {
    std::vector<Result> results;  // in the order the checks began
    std::int64_t lastAlertMs = 0;
    bool pushed = false;
    std::int64_t lastPushMs = 0;
    int heldPushes = 0;
  };
  Item& At(const std::string& item);
  // Places a result among the item's kept ones; false when it began before
  // every one kept in a full memory. `at` receives its place.
  static bool Place(Item& state, const Result& result, std::size_t& at);

  const AlertPolicy policy_;
  const std::int64_t remindMs_;
  std::mutex mutex_;
  std::unordered_map<std::string, Item> items_;
};

}  // namespace veltrane
