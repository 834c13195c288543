/*
 * Checks the window that runs without a screen: its model of the controls, and its thread with a
 * queue of calls. Feedback and posted calls may come from other threads but run on the window's
 * thread, one after another. Calls posted before StartThread wait in the queue until it runs.
 * WaitIdle lets a test see what queued calls did, and Quit ends the thread and drops calls that
 * have not begun.
 */
#include "monitor/HeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

// Records every event with the thread it arrived on.
class RecordingEvents : public WindowEvents {
 public:
  explicit RecordingEvents(HeadlessWindowSystem& window) : window_(window) {}
  void OnWindowCreated() override { createdOnWindowThread = window_.IsWindowThread(); }
  void OnWindowDestroyed() override { destroyed = true; }
  void OnButtonClicked(Control) override {}
  void OnLabelPressed(Control) override {}
  void OnFeedback(Control label, int first, int second) override {
    // The exchange returns the old value, so true means another call had entered and not yet left.
    // The flag is atomic because a real overlap would come from two threads at once.
    if (inside.exchange(true)) overlapped = true;
    if (!window_.IsWindowThread()) offThread = true;
    if (label != Control::标签1) wrongLabel = true;
    feedback.push_back({first, second});
    inside = false;
  }

  bool createdOnWindowThread = false;
  bool destroyed = false;
  std::atomic<bool> inside{false};
  bool overlapped = false;
  bool offThread = false;
  bool wrongLabel = false;
  std::vector<std::pair<int, int>> feedback;  // window's thread only

 private:
  HeadlessWindowSystem& window_;
};

class HeadlessWindowTest : public ::testing::Test {
 protected:
  // The members are built in the order they are declared, and each takes the one before it: the
  // window needs the model, and the events need the window. Keep that order.
  HeadlessWindowTest() : window(model), events(window) { window.SetEvents(&events); }

  WindowModel model;
  HeadlessWindowSystem window;
  RecordingEvents events;
};

TEST(WindowModel, StartsWithTheLayoutDefaults) {
  WindowModel model;
  struct Row {
    Control control;
    const char* text;
    bool checked;
  };
  const std::vector<Row> rows = {
      {Control::编辑框3, "1000", false},      {Control::编辑框4, "5", false},
      {Control::选择框1, "浏览器打开", true}, {Control::选择框2, "音乐", true},
      {Control::选择框3, "微信", false},      {Control::按钮1, "开始", false},
      {Control::编辑框5, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(LayoutOf(row.control).name);
    EXPECT_EQ(model.Text(row.control), SysText(row.text));
    EXPECT_EQ(model.IsChecked(row.control), row.checked);
  }
  EXPECT_EQ(model.Text(Control::编辑框1), SysText(kDefaultJdItems));
  EXPECT_EQ(model.SelectedIndex(Control::组合框1), -1);
}

TEST(WindowModel, SelectionStaysValid) {
  WindowModel model;
  model.AddItem(Control::组合框1, "a");
  model.AddItem(Control::组合框1, "b");
  model.SelectItem(Control::组合框1, 1);
  // An index outside the rows is ignored and does not clear the selection: with two rows, 2 and -1
  // both leave row 1 selected.
  model.SelectItem(Control::组合框1, 2);
  model.SelectItem(Control::组合框1, -1);
  EXPECT_EQ(model.SelectedIndex(Control::组合框1), 1);
}

TEST(WindowModel, CanvasKeepsOnlyTheNewestLines) {
  WindowModel model;
  // Five lines too many are added, so "0" to "4" fall off the front and "5" becomes the oldest one
  // kept.
  for (std::size_t i = 0; i < WindowModel::kCanvasKeptLines + 5; ++i)
    model.AppendCanvasLine(Control::画板1, std::to_string(i));
  auto lines = model.CanvasLines(Control::画板1);
  ASSERT_EQ(lines.size(), WindowModel::kCanvasKeptLines);
  EXPECT_EQ(lines.front(), "5");
  EXPECT_EQ(lines.back(), std::to_string(WindowModel::kCanvasKeptLines + 4));
}

TEST_F(HeadlessWindowTest, FeedbackFromManyThreadsRunsOneAtATimeInOrder) {
  window.StartThread();
  EXPECT_TRUE(events.createdOnWindowThread);
  constexpr int kThreads = 6, kEach = 2000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) window.RaiseFeedback(Control::标签1, t, i);
    });
  for (auto& w : writers) w.join();
  // Has to come before Quit, which would drop feedback still in the queue and make the count below
  // fall short.
  ASSERT_TRUE(window.WaitIdle());
  window.Quit();
  EXPECT_FALSE(events.overlapped);
  EXPECT_FALSE(events.offThread);
  EXPECT_FALSE(events.wrongLabel);
  ASSERT_EQ(events.feedback.size(), static_cast<std::size_t>(kThreads * kEach));
  std::map<int, int> next;
  // Only the order within one writer is fixed; the writers may interleave freely. The map starts
  // each writer at 0 and expects its numbers to rise by one without a gap.
  for (auto [thread, index] : events.feedback) EXPECT_EQ(index, next[thread]++);
}

TEST_F(HeadlessWindowTest, PumpDispatchesOnlyOnTheWindowThread) {
  std::atomic<int> ran{0};
  std::atomic<bool> pumpedElsewhere{false};
  // WaitIdle's own call may run inside the handler's pump, before the
  // handler is over, so the handler says itself when it is done.
  std::promise<void> handlerDone;
  window.SetEvents(nullptr);
  window.PostToWindowThread([&] {
    // A handler that waits on the window's thread keeps the window alive by
    // pumping: calls posted meanwhile run inside the pump.
    EXPECT_TRUE(OnWindowThread(&window));
    window.PostToWindowThread([&] { ++ran; });
    window.PostToWindowThread([&] { ++ran; });
    // Runs while the handler occupies the window's thread and two calls are waiting. Joining it
    // before the handler pumps means that a count other than 0 could only come from this thread's
    // pump.
    std::thread other([&] {
      PumpMessages(&window);  // not the window's thread: nothing runs
      pumpedElsewhere = ran.load() != 0;
    });
    other.join();
    PumpMessages(&window);
    EXPECT_EQ(ran.load(), 2);
    handlerDone.set_value();
  });
  window.StartThread();
  // The time limit turns a pump that hangs into a failed test instead of a run that never ends.
  ASSERT_EQ(handlerDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(pumpedElsewhere);
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(OnWindowThread(&window));
}

TEST_F(HeadlessWindowTest, CloseDeliversDestroyAndQuitDropsTheRest) {
  window.StartThread();
  window.Close();
  ASSERT_TRUE(window.WaitIdle());
  EXPECT_TRUE(events.destroyed);
  std::atomic<bool> blocked{true}, lateRan{false};
  // Keeps the window's thread busy, so the call posted next is surely still in the queue when Quit
  // arrives.
  window.PostToWindowThread([&] {
    while (blocked) std::this_thread::yield();
  });
  window.PostToWindowThread([&] { lateRan = true; });
  // Quit gets its own thread so that this one stays free to release the handler. The exit code
  // shows that the quit has been taken in; releasing the handler earlier could let the late call
  // run first.
  std::thread quitter([&] { window.Quit(3); });
  while (window.ExitCode() != 3) std::this_thread::yield();
  blocked = false;
  quitter.join();
  EXPECT_FALSE(lateRan);
  // After Quit the window no longer reports itself idle, so the wait gives false.
  EXPECT_FALSE(window.WaitIdle(std::chrono::milliseconds(10)));
}

TEST_F(HeadlessWindowTest, CanvasLinesReachThePrinterAndTheModel) {
  std::vector<std::string> printed;
  window.SetCanvasPrinter([&](const std::string& line) { printed.push_back(line); });
  // Lines are added on the window's thread, so the printer fills its vector from there; the test
  // reads it only after WaitIdle.
  window.PostToWindowThread([&] { window.AppendCanvasLine(Control::画板1, "one"); });
  window.PostToWindowThread([&] { window.AppendCanvasLine(Control::画板1, "two"); });
  window.StartThread();
  ASSERT_TRUE(window.WaitIdle());
  EXPECT_EQ(printed, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(model.CanvasLines(Control::画板1), printed);
}

TEST_F(HeadlessWindowTest, SoundIsRecorded) {
  // Needs no running thread: the sound is counted and its bytes kept as soon as the call is made.
  window.PlayWav({1, 2, 3});
  EXPECT_EQ(window.SoundsPlayed(), 1);
  EXPECT_EQ(window.LastSound(), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace veltrane
