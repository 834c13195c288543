// How long a JD item's page and seller facts are kept, with time stepped by
// the test.

#include "monitor/ItemFactsCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

using std::chrono::seconds;
using TimePoint = ItemFactsCache::TimePoint;

const TimePoint kStart = TimePoint(std::chrono::hours(1000));

TEST(ItemFactsCache, KeepsForItsTimeUntilForgotten) {
  struct Case {
    const char* name;
    seconds keep;
    seconds later;
    bool fresh;
  };
  // An entry counts as fresh while its age is at least 0 and below the keep: 599 of 600 seconds
  // passes, 600 does not, and with a keep of 0 no age can fit.
  const std::vector<Case> cases = {
      {"at once", seconds(600), seconds(0), true},
      {"just before the refresh", seconds(600), seconds(599), true},
      {"at the refresh", seconds(600), seconds(600), false},
      {"a keep of 0 keeps nothing", seconds(0), seconds(0), false},
      {"a clock that went back", seconds(600), seconds(-1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemFactsCache cache(c.keep);
    cache.Keep("7", {"name", "1,2,3", "88"}, kStart);
    const std::optional<JdItemFacts> found = cache.Fresh("7", kStart + c.later);
    ASSERT_EQ(found.has_value(), c.fresh);
    if (found) {
      EXPECT_EQ(found->name, "name");
      EXPECT_EQ(found->category, "1,2,3");
      EXPECT_EQ(found->sellerId, "88");
    }
    EXPECT_FALSE(cache.Fresh("8", kStart)) << "another item";
    // The lookup that follows is at age 0, so in the cases with a keep of 600 seconds only the
    // forgetting can explain the miss.
    cache.Forget("7");
    EXPECT_FALSE(cache.Fresh("7", kStart));
  }
}

TEST(ItemFactsCache, PastItsLimitTheOldestMakeRoom) {
  ItemFactsCache cache(seconds(600));
  // The `<=` keeps one item more than the limit, each a millisecond after the one before, so "0"
  // alone is the oldest.
  for (std::size_t i = 0; i <= ItemFactsCache::kMostItems; ++i)
    cache.Keep(std::to_string(i), {}, kStart + std::chrono::milliseconds(i));
  // Ten seconds is well inside the keep of 600, so "0" is missing because of the limit and not its
  // age.
  EXPECT_FALSE(cache.Fresh("0", kStart + seconds(10)));
  EXPECT_TRUE(cache.Fresh("1", kStart + seconds(10)));
  EXPECT_TRUE(cache.Fresh(std::to_string(ItemFactsCache::kMostItems), kStart + seconds(10)));
}

}  // namespace
}  // namespace veltrane
