/*
 * Checks when a find of an item raises an alert and when a push may go out. Buyable and NotBuyable
 * feed the gate numbered results, and the policy decides from them whether a find alerts. The
 * number tells when a check began, so results that arrive late are placed by it and not by
 * arrival. TakePush is a separate limit with its own memory per item: StartRun clears the alerts
 * but leaves the push limit alone.
 */
#include "monitor/AlertGate.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

constexpr std::int64_t kMinute = 60'000;

// Each step is one check of one item at a time: buyable or not, and whether
// it alerts.
struct Step {
  std::int64_t atMs;
  bool buyable;
  bool alerts;
};

struct PolicyCase {
  const char* name;
  AlertPolicy policy;
  // Zero turns reminders off: in the second case a find 100 minutes after the alert is still
  // quiet.
  std::int64_t remindMinutes;
  std::vector<Step> steps;
};

TEST(AlertGate, PoliciesDecideWhichFindsAlert) {
  // The reminder counts from the latest alert, not from the first. With 5 minutes and an alert at
  // 1000, the find at 300999 is quiet and the one at 301000 alerts; 361000 is quiet again, being
  // only one minute later, and 601000 is due.
  const std::vector<PolicyCase> cases = {
      {"every check alerts",
       AlertPolicy::kEveryCheck,
       0,
       {{0, true, true}, {1, true, true}, {2, false, false}, {3, true, true}}},
      {"once per restock",
       AlertPolicy::kOncePerRestock,
       0,
       {{0, true, true},
        {1, true, false},
        {100 * kMinute, true, false},
        {100 * kMinute + 1, false, false},
        {100 * kMinute + 2, true, true},
        {100 * kMinute + 3, true, false}}},
      {"a reminder after the set minutes",
       AlertPolicy::kOncePerRestock,
       5,
       {{1000, true, true},
        {1000 + 5 * kMinute - 1, true, false},
        {1000 + 5 * kMinute, true, true},
        {1000 + 6 * kMinute, true, false},
        {1000 + 10 * kMinute, true, true}}},
      {"a first find while still not seen alerts",
       AlertPolicy::kOncePerRestock,
       0,
       {{0, false, false}, {1, false, false}, {2, true, true}}},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.name);
    AlertGate gate(c.policy, c.remindMinutes);
    // Counts up with each step, so here results arrive in the order their checks began and only
    // the policy and the times matter.
    std::uint64_t check = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.atMs);
      if (step.buyable) {
        EXPECT_EQ(gate.Buyable("item", ++check, step.atMs), step.alerts);
      } else {
        gate.NotBuyable("item", ++check);
      }
    }
  }
}

// Checks of one item that overlap answer in any order; each row gives the
// results in the order they arrive, each with the number its check began
// with, and whether it alerts under once-per-restock.
struct Arrival {
  std::uint64_t check;
  bool buyable;
  bool alerts;
};

struct OrderCase {
  const char* name;
  std::vector<Arrival> arrivals;
};

TEST(AlertGate, ResultsCountInTheOrderTheirChecksBegan) {
  // In the third case check 3 is quiet at first because it seems to continue the restock of check
  // 1. The late out of check 2 then parts them, which leaves the restock that began at 3 without
  // an alert, so check 4 raises it and 5 is quiet. In the first case the late out lies before the
  // find that alerted, so that restock stays alerted.
  const std::vector<OrderCase> cases = {
      {"an earlier out that answers after a later in does not re-arm its restock",
       {{1, false, false}, {3, true, true}, {2, false, false}, {4, true, false}}},
      {"an earlier in that answers after a later out still alerts its restock",
       {{1, false, false}, {3, false, false}, {2, true, true}, {4, true, true}}},
      {"a late out between two finds makes the later one a restock of its own",
       {{1, true, true}, {3, true, false}, {2, false, false}, {4, true, true}, {5, true, false}}},
      {"finds of one restock alert once, whichever answers first",
       {{1, false, false}, {4, true, true}, {3, true, false}, {2, true, false}}},
      {"a late find of a restock already alerted is quiet",
       {{1, true, true}, {3, false, false}, {2, true, false}}},
      {"a late find before anything else of the run alerts once",
       {{5, true, true}, {2, true, false}, {3, false, false}}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    AlertGate gate(AlertPolicy::kOncePerRestock, 0);
    for (const Arrival& a : c.arrivals) {
      SCOPED_TRACE(a.check);
      if (a.buyable) {
        EXPECT_EQ(gate.Buyable("item", a.check, 0), a.alerts);
      } else {
        gate.NotBuyable("item", a.check);
      }
    }
  }
}

TEST(AlertGate, MemoryOfResultsIsBoundedWithoutForgettingARestock) {
  AlertGate gate(AlertPolicy::kOncePerRestock, 0);
  // With the loop below this makes exactly kResultsKept outs, numbered from 1000, so the memory is
  // full and 999 is older than everything in it. Such a find cannot be placed among the outs and
  // stays quiet.
  gate.NotBuyable("item", 1000);
  for (std::uint64_t k = 1; k < AlertGate::kResultsKept; ++k) gate.NotBuyable("item", 1000 + k);
  EXPECT_FALSE(gate.Buyable("item", 999, 0)) << "began before every result kept";
  EXPECT_TRUE(gate.Buyable("item", 5000, 0)) << "the newest find after outs alerts";
  // A restock far longer than the memory: its alert is not forgotten.
  for (std::uint64_t k = 1; k <= 3 * AlertGate::kResultsKept; ++k)
    ASSERT_FALSE(gate.Buyable("item", 5000 + k, 0)) << k;
  // Has to be newer than every find above, the last of which is 5000 + 3 * kResultsKept. That
  // holds while kResultsKept is at most 1333; a larger value needs larger numbers here.
  gate.NotBuyable("item", 9000);
  EXPECT_TRUE(gate.Buyable("item", 9001, 0));
}

TEST(AlertGate, ItemsAndRunsAreApart) {
  AlertGate gate(AlertPolicy::kOncePerRestock, 0);
  EXPECT_TRUE(gate.Buyable("a", 1, 0));
  EXPECT_TRUE(gate.Buyable("b", 2, 0)) << "one item's alert does not silence another";
  EXPECT_FALSE(gate.Buyable("a", 3, 1));
  gate.StartRun();
  EXPECT_TRUE(gate.Buyable("a", 4, 2)) << "a new run alerts again";
}

TEST(AlertGate, PushesOfAnItemAreAMinuteApartAndCountWhatWasHeld) {
  AlertGate gate(AlertPolicy::kEveryCheck, 0);
  // Starts at a value that is no count, so the check for 0 shows that TakePush wrote it.
  int held = -1;
  EXPECT_TRUE(gate.TakePush("a", 10'000, held));
  EXPECT_EQ(held, 0);
  EXPECT_FALSE(gate.TakePush("a", 10'001, held));
  EXPECT_FALSE(gate.TakePush("a", 10'000 + kMinute - 1, held));
  EXPECT_EQ(held, 2);
  EXPECT_TRUE(gate.TakePush("b", 10'002, held)) << "another item has its own minute";
  EXPECT_EQ(held, 0);
  gate.StartRun();
  // This refusal is itself the third push held, after those at 10001 and 69999, which is why the
  // push let through at 70000 reports 3.
  EXPECT_FALSE(gate.TakePush("a", 10'003, held)) << "a new run does not reset the limit";
  EXPECT_TRUE(gate.TakePush("a", 10'000 + kMinute, held));
  EXPECT_EQ(held, 3) << "the count of held pushes goes with the next one";
  EXPECT_FALSE(gate.TakePush("a", 10'000 + kMinute + 1, held));
  EXPECT_EQ(held, 1) << "and starts afresh after it";
  // The last push went out at 70000, so 5000 lies before it. Waiting for a full minute to pass
  // would block the item until the clock caught up.
  EXPECT_TRUE(gate.TakePush("a", 5'000, held)) << "a clock set back never holds a push for ever";
}

TEST(AlertGate, MemoryStaysBounded) {
  AlertGate gate(AlertPolicy::kOncePerRestock, 0);
  EXPECT_TRUE(gate.Buyable("first", 1, 0));
  // Together with "first" these are one item more than the gate keeps. Had "first" still been
  // remembered, its second find would be quiet under this policy, so the alert after the loop
  // proves it was dropped.
  for (std::size_t i = 0; i < AlertGate::kMaxItems; ++i) {
    ASSERT_TRUE(gate.Buyable("item" + std::to_string(i), 2 + i, 0));
  }
  EXPECT_TRUE(gate.Buyable("first", 2 + AlertGate::kMaxItems, 1))
      << "the memory started afresh instead of growing";
}

}  // namespace
}  // namespace veltrane
