/*
 * Checks how an event with two reset modes answers waits while it is closed, opened, signalled,
 * reset and closed again. The tests go through Open before they expect a signal or a time-out,
 * because a closed event answers kClosed. Polls with a zero deadline cover the states on one
 * thread, and a second thread covers the blocking wait.
 */
#include "concurrency/WaitableEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

using Mode = WaitableEvent::Mode;
using Result = WaitableEvent::WaitResult;

Result Poll(WaitableEvent& event) { return event.Wait(Deadline::AfterMs(0)); }

TEST(WaitableEventTest, ResetModes) {
  struct Case {
    std::string name;
    Mode mode;
    Result secondPoll;
  };
  const std::vector<Case> cases = {
      {"auto-reset: one wait takes the signal", Mode::kAutoReset, Result::kTimedOut},
      {"manual-reset: stays signalled", Mode::kManualReset, Result::kSignaled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitableEvent event(c.mode);
    event.Open(false);
    EXPECT_EQ(Poll(event), Result::kTimedOut);
    // Signals do not add up: after two Sets an auto-reset event still satisfies one poll, and the
    // next one times out.
    event.Set();
    event.Set();
    EXPECT_EQ(Poll(event), Result::kSignaled);
    EXPECT_EQ(Poll(event), c.secondPoll);
    event.Reset();
    EXPECT_EQ(Poll(event), Result::kTimedOut);
  }
}

TEST(WaitableEventTest, ClosedEventFailsWaitsUntilOpened) {
  WaitableEvent event(Mode::kManualReset);
  EXPECT_EQ(Poll(event), Result::kClosed) << "made closed";
  event.Open(true);
  EXPECT_EQ(Poll(event), Result::kSignaled);
  event.Close();
  event.Set();
  EXPECT_EQ(Poll(event), Result::kClosed) << "Set does not reopen";
}

TEST(WaitableEventTest, BlockedWaiterWakesOnSetAndOnClose) {
  struct Case {
    std::string name;
    bool close;
    Result expected;
  };
  const std::vector<Case> cases = {
      {"set", false, Result::kSignaled},
      {"close", true, Result::kClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitableEvent event(Mode::kAutoReset);
    event.Open(false);
    Result got = Result::kTimedOut;
    // Set or Close may run before this thread starts waiting. The result must be the same either
    // way, so no sleep is needed.
    std::thread waiter([&] { got = event.Wait(Deadline::Never()); });
    if (c.close) {
      event.Close();
    } else {
      event.Set();
    }
    // The join must come before got is read, since the waiter thread writes it without a lock.
    waiter.join();
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace veltrane
