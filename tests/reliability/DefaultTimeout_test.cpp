// The transport's default time-out: what a request without timeoutSeconds
// waits for, which the probes' requests (which never give one) and the fault
// tests rely on.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "http/RequestTimeouts.h"
#include "http/TransportSettings.h"
#include "http/WebRequest.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

using std::chrono::milliseconds;

TEST(DefaultTimeout, ReplacesFifteenSecondsOnlyWhereNoTimeoutIsGiven) {
  struct Case {
    const char* name;
    std::optional<int> seconds;
    int defaultSeconds;
    RequestTimeouts want;
  };
  const std::vector<Case> cases = {
      {"omitted", std::nullopt, 2, {milliseconds(2000), milliseconds(2000)}},
      {"0", 0, 2, {milliseconds(2000), milliseconds(2000)}},
      {"-5", -5, 2, {milliseconds(2000), milliseconds(2000)}},
      {"given wins", 7, 2, {milliseconds(7000), milliseconds(7000)}},
      {"-1 keeps the object's own", -1, 2, {milliseconds(60000), milliseconds(30000)}},
      {"a default below 1 is 15", std::nullopt, 0, {milliseconds(15000), milliseconds(15000)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RequestTimeoutsFor(c.seconds, c.defaultSeconds), c.want);
  }
}

TEST(DefaultTimeout, SettingKeepsPositiveValuesAndFallsBackToFifteen) {
  TransportSettings transport;
  EXPECT_EQ(transport.DefaultTimeoutSeconds(), 15);
  transport.SetDefaultTimeoutSeconds(3);
  EXPECT_EQ(transport.DefaultTimeoutSeconds(), 3);
  transport.SetDefaultTimeoutSeconds(0);
  EXPECT_EQ(transport.DefaultTimeoutSeconds(), 15);
  transport.SetDefaultTimeoutSeconds(-4);
  EXPECT_EQ(transport.DefaultTimeoutSeconds(), 15);
}

// A server that never answers holds a request without timeoutSeconds for the
// default time-out, not for 15 seconds.
TEST(DefaultTimeout, HungServerReleasesARequestAfterTheDefault) {
  ShopSimulator shop;
  ASSERT_TRUE(shop.Start());
  TransportSettings transport;
  transport.SetDefaultTimeoutSeconds(1);
  int status = -1;
  const auto start = std::chrono::steady_clock::now();
  const std::string body =
      WebRequest(shop.BaseUrl() + "/fault/hang", {.statusCode = &status, .transport = &transport});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_GE(took, milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(10)) << "far below the standard 15 s";
}

}  // namespace
}  // namespace veltrane
