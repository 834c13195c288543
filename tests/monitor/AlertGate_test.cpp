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
  std::int64_t remindMinutes;
  std::vector<Step> steps;
};

TEST(AlertGate, PoliciesDecideWhichFindsAlert) {
  const std::vector<PolicyCase> cases = {
      {"every check alerts", AlertPolicy::kEveryCheck, 0,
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
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.atMs);
      if (step.buyable) {
        EXPECT_EQ(gate.Buyable("item", step.atMs), step.alerts);
      } else {
        gate.NotBuyable("item");
      }
    }
  }
}

TEST(AlertGate, ItemsAndRunsAreApart) {
  AlertGate gate(AlertPolicy::kOncePerRestock, 0);
  EXPECT_TRUE(gate.Buyable("a", 0));
  EXPECT_TRUE(gate.Buyable("b", 0)) << "one item's alert does not silence another";
  EXPECT_FALSE(gate.Buyable("a", 1));
  gate.StartRun();
  EXPECT_TRUE(gate.Buyable("a", 2)) << "a new run alerts again";
}

TEST(AlertGate, PushesOfAnItemAreAMinuteApartAndCountWhatWasHeld) {
  AlertGate gate(AlertPolicy::kEveryCheck, 0);
  int held = -1;
  EXPECT_TRUE(gate.TakePush("a", 10'000, held));
  EXPECT_EQ(held, 0);
  EXPECT_FALSE(gate.TakePush("a", 10'001, held));
  EXPECT_FALSE(gate.TakePush("a", 10'000 + kMinute - 1, held));
  EXPECT_EQ(held, 2);
  EXPECT_TRUE(gate.TakePush("b", 10'002, held)) << "another item has its own minute";
  EXPECT_EQ(held, 0);
  gate.StartRun();
  EXPECT_FALSE(gate.TakePush("a", 10'003, held)) << "a new run does not reset the limit";
  EXPECT_TRUE(gate.TakePush("a", 10'000 + kMinute, held));
  EXPECT_EQ(held, 3) << "the count of held pushes goes with the next one";
  EXPECT_FALSE(gate.TakePush("a", 10'000 + kMinute + 1, held));
  EXPECT_EQ(held, 1) << "and starts afresh after it";
  EXPECT_TRUE(gate.TakePush("a", 5'000, held)) << "a clock set back never holds a push for ever";
}

TEST(AlertGate, MemoryStaysBounded) {
  AlertGate gate(AlertPolicy::kOncePerRestock, 0);
  EXPECT_TRUE(gate.Buyable("first", 0));
  for (std::size_t i = 0; i < AlertGate::kMaxItems; ++i) {
    ASSERT_TRUE(gate.Buyable("item" + std::to_string(i), 0));
  }
  EXPECT_TRUE(gate.Buyable("first", 1)) << "the memory started afresh instead of growing";
}

}  // namespace
}  // namespace veltrane
