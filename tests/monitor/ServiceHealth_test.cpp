#include "monitor/ServiceHealth.h"

#include <gtest/gtest.h>

#include "MonitorFixture.h"
#include "monitor/OncePerRun.h"

namespace veltrane {
namespace {

using std::chrono::seconds;

class ServiceHealthTest : public testing::MonitorFixture {
 public:
  ServiceHealthTest() { SetClockForTesting(start); }
  ~ServiceHealthTest() override { SetClockForTesting(std::nullopt); }
  void At(seconds offset) { SetClockForTesting(start + offset); }

  const DateTime start{std::chrono::milliseconds{1700000000000}};
};

// Each step: the clock, then a check's result; the log lines that follow.
TEST_F(ServiceHealthTest, NamesAFailureOnceAMinuteAndTheRecoveryOnce) {
  ServiceHealth health(Session(), SysText("库存服务"));
  struct Step {
    int atSeconds;
    const char* reason;  // nullptr: the service answered
    const char* line;    // nullptr: no line
  };
  const std::vector<Step> steps = {
      {0, nullptr, nullptr},
      {1, "HTTP 503", "库存服务请求失败（HTTP 503），继续重试"},
      {2, "HTTP 503", nullptr},
      {30, "超时", nullptr},
      {60, "HTTP 503", nullptr},
      {61, "超时", "库存服务请求失败（超时），继续重试"},
      {62, nullptr, "库存服务已恢复"},
      {63, nullptr, nullptr},
      {64, "HTTP 502", "库存服务请求失败（HTTP 502），继续重试"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.atSeconds);
    const std::size_t before = LogMessages().size();
    At(seconds(step.atSeconds));
    if (step.reason != nullptr) {
      health.Failed(SysText(step.reason));
    } else {
      health.Answered();
    }
    auto messages = LogMessages();
    std::vector<std::string> added(messages.begin() + static_cast<std::ptrdiff_t>(before),
                                   messages.end());
    if (step.line == nullptr) {
      EXPECT_TRUE(added.empty()) << added.front();
    } else {
      EXPECT_EQ(added, std::vector<std::string>{step.line});
    }
  }
}

TEST_F(ServiceHealthTest, ResetForgetsAFailureSilently) {
  ServiceHealth health(Session(), SysText("页面"));
  health.Failed(SysText("超时"));
  health.Reset();
  health.Answered();
  health.Failed(SysText("超时"));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"页面请求失败（超时），继续重试",
                                                     "页面请求失败（超时），继续重试"}));
}

TEST(OncePerRun, FirstTimeOnlyUntilCleared) {
  OncePerRun once;
  EXPECT_TRUE(once.First("a@1"));
  EXPECT_FALSE(once.First("a@1"));
  EXPECT_TRUE(once.First("a@2"));
  once.Clear();
  EXPECT_TRUE(once.First("a@1"));
}

TEST(OncePerRun, StaysBoundedWhateverTheKeys) {
  OncePerRun once;
  for (std::size_t i = 0; i < OncePerRun::kMaxKeys * 3; ++i)
    EXPECT_TRUE(once.First(std::to_string(i)));
  EXPECT_FALSE(once.First(std::to_string(OncePerRun::kMaxKeys * 3 - 1)));
}

}  // namespace
}  // namespace veltrane
