// The simulator's request record: it keeps only the newest requests so that
// a long benchmark stays bounded, while the count goes on, so that a long
// test can still tell whether anything new arrived.

#include <gtest/gtest.h>

#include "shopsim/ShopState.h"

namespace veltrane {
namespace {

TEST(ShopState, CountsEveryRequestWhileKeepingOnlyTheNewest) {
  ShopState state;
  const std::size_t total = ShopState::kMostRequests + 3;
  for (std::size_t i = 0; i < total; ++i) {
    RecordedRequest request;
    request.path = "/" + std::to_string(i);
    (void)state.Record(std::move(request));
  }
  const auto kept = state.Requests();
  ASSERT_EQ(kept.size(), ShopState::kMostRequests);
  EXPECT_EQ(kept.front().path, "/3");
  EXPECT_EQ(kept.back().sequence, total);
  EXPECT_EQ(state.RequestCount(), total);

  state.ClearRequests();
  EXPECT_TRUE(state.Requests().empty());
  EXPECT_EQ(state.RequestCount(), total) << "clearing the record does not restart the count";
}

}  // namespace
}  // namespace veltrane
