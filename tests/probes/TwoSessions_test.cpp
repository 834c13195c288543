// Two sessions side by side in one process, each with its own window and
// shop: nothing one does reaches the other.

#include <gtest/gtest.h>

#include "ShopRunFixture.h"

namespace veltrane {
namespace {

// Lets one test body hold two shop runs as plain local objects. The empty TestBody makes the gtest
// fixture concrete, and because gtest itself does not drive objects made this way, the test has to
// check `started` on both sides before it uses either.
struct Side : testing::ShopRunFixture {
  Side() : ShopRunFixture(false) {}
  void TestBody() override {}
};

TEST(TwoSessions, EachSeesOnlyItsOwnShopAndLog) {
  Side left, right;
  ASSERT_TRUE(left.started && right.started);
  JdItemState leftItem;
  leftItem.name = "左边的手机";
  leftItem.inStock = true;
  left.shop.SetJdItem("101", leftItem);
  TmallItemState rightItem;
  rightItem.title = "右边的音箱";
  rightItem.quantity = 9;
  right.shop.SetTmallItem("202", rightItem);
  // Set on the right side alone, so the last check can tell whether the left transport still holds
  // the standard timeout.
  right.Session().transport.SetDefaultTimeoutSeconds(3);

  left.Watch("101", "");
  right.Watch("", "202");
  ASSERT_TRUE(left.WaitForLog("京东："));
  ASSERT_TRUE(right.WaitForLog("天猫："));
  left.ClickToStop();
  EXPECT_EQ(right.Caption(), SysText("停止")) << "stopping one run leaves the other running";
  right.ClickToStop();

  EXPECT_TRUE(left.LogStartingWith("天猫：").empty());
  EXPECT_TRUE(right.LogStartingWith("京东：").empty());
  EXPECT_FALSE(left.shop.RequestsTo("/101.html").empty());
  EXPECT_TRUE(left.shop.RequestsTo("/item.htm").empty());
  EXPECT_FALSE(right.shop.RequestsTo("/item.htm").empty());
  EXPECT_TRUE(right.shop.RequestsTo("/101.html").empty());
  EXPECT_EQ(left.Session().transport.DefaultTimeoutSeconds(), kStandardTimeoutSeconds);
}

}  // namespace
}  // namespace veltrane
