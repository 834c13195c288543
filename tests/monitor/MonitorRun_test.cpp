#include <gtest/gtest.h>

#include <regex>

#include "MonitorFixture.h"
#include "monitor/ControlValuesOnModel.h"
#include "monitor/EventLog.h"
#include "monitor/ProcessExit.h"

namespace veltrane {
namespace {

using testing::MonitorFixture;
using testing::Recorder;
using Task = std::pair<char, int>;

class MonitorRunTest : public MonitorFixture {};

// With one worker every pass hands out exactly one task, so the order the
// tasks run in is the order they were handed out.
TEST_F(MonitorRunTest, HandsOutJdThenTmallInOneCircularOrder) {
  struct Case {
    const char* name;
    const char* jd;
    const char* tmall;
    std::vector<Task> order;
    std::size_t wraps;  // "无货" lines after those tasks
  };
  const std::vector<Case> cases = {
      {"two JD and one Tmall",
       "11\r\n12",
       "21",
       {{'J', 1}, {'J', 2}, {'T', 1}, {'J', 1}, {'J', 2}, {'T', 1}},
       2},
      {"Tmall only", "", "21\r\n22\r\n23", {{'T', 1}, {'T', 2}, {'T', 3}, {'T', 1}}, 1},
      {"blank lines dropped", "\r\n11\r\n\r\n12\r\n", "", {{'J', 1}, {'J', 2}, {'J', 1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder().Reset(true);
    SetText(Control::编辑框4, "1");
    SetText(Control::编辑框1, c.jd);
    SetText(Control::编辑框2, c.tmall);
    Click();
    ASSERT_TRUE(Recorder().WaitStarted(c.order.size()));
    Click();
    ASSERT_TRUE(WaitForCaption("开始"));
    auto started = Recorder().Started();
    started.resize(c.order.size());
    EXPECT_EQ(started, c.order);
    // The monitor writes the wrap's line after the hand-out that the
    // started task proves, and the line reaches the log through the
    // window's thread: wait for it rather than race it.
    auto countWraps = [this] {
      std::size_t n = 0;
      for (const auto& m : LogMessages()) n += m == "无货";
      return n;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (countWraps() < c.wraps && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::size_t wraps = countWraps();
    EXPECT_GE(wraps, c.wraps);
  }
}

TEST_F(MonitorRunTest, FirstPassFillsEveryWorker) {
  Recorder().Reset(false);  // hold every task in the pool
  SetText(Control::编辑框1, "11\r\n12");
  SetText(Control::编辑框2, "21");
  Click();
  ASSERT_TRUE(Recorder().WaitStarted(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  MonitorSession& g = Session();
  EXPECT_EQ(g.taskPool.ThreadCount(), 5);
  EXPECT_EQ(g.taskPool.BusyCount(), 5);
  auto started = Recorder().Started();
  EXPECT_EQ(started.size(), 5u) << "no sixth task while every worker is busy";
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<Task>{{'J', 1}, {'J', 1}, {'J', 2}, {'J', 2}, {'T', 1}}));
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"无货"});
  Recorder().Open();
  Click();
  ASSERT_TRUE(WaitForCaption("开始"));
}

TEST_F(MonitorRunTest, ThreadCountThatIsNoNumberRunsOneWorker) {
  for (const char* count : {"0", "abc", "-3"}) {
    SCOPED_TRACE(count);
    Recorder().Reset(false);
    SetText(Control::编辑框4, count);
    Click();
    ASSERT_TRUE(Recorder().WaitStarted(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Session().taskPool.ThreadCount(), 1);
    EXPECT_EQ(Recorder().Started().size(), 1u);
    Recorder().Open();
    Click();
    ASSERT_TRUE(WaitForCaption("开始"));
  }
}

TEST_F(MonitorRunTest, StopWaitsForRunningTasksAndDropsQueuedOnes) {
  MonitorSession& g = Session();
  EXPECT_EQ(Caption(), SysText("开始"));
  EXPECT_FALSE(g.run.IsHandingOut());
  Recorder().Reset(false);
  SetText(Control::编辑框4, "2");
  Click();
  EXPECT_EQ(Caption(), SysText("停止"));
  EXPECT_TRUE(g.run.IsHandingOut());
  ASSERT_TRUE(Recorder().WaitStarted(2));
  // Queue one more task behind the two busy workers, as a pass would.
  ASSERT_TRUE(g.taskPool.Submit(&testing::RecordJd, 99));
  window.PostToWindowThread([this] { OnStartStopClicked(Session()); });
  ASSERT_TRUE(WaitForCaption("正在停止"));
  EXPECT_FALSE(g.run.IsHandingOut());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Caption(), SysText("正在停止")) << "running tasks have not finished yet";
  // The window stays alive while the stop waits: log lines are still drawn.
  WriteLog(Session(), SysText("仍在绘制"));
  Recorder().Open();
  ASSERT_TRUE(WaitForCaption("开始"));
  for (const Task& t : Recorder().Started()) EXPECT_NE(t.second, 99) << "a queued task ran";
  auto messages = LogMessages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "仍在绘制"), messages.end());
}

TEST_F(MonitorRunTest, EmptyListsHandOutNothingAndIdleUntilStopped) {
  SetText(Control::编辑框1, "\r\n");
  SetText(Control::编辑框2, "");
  Click();
  // The monitor thread writes the line; on a loaded machine it may take a
  // while to get there. Once it has, nothing more may come.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (LogMessages().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Recorder().Started().empty());
  EXPECT_EQ(Caption(), SysText("停止"));
  auto messages = LogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("没有要监控的商品"), std::string::npos);
  ASSERT_TRUE(ClickToStop());
}

TEST_F(MonitorRunTest, ANewRunNeverRunsBesideTheOldMonitor) {
  SetText(Control::编辑框4, "1");
  SetText(Control::编辑框1, "11");
  SetText(Control::编辑框2, "");
  for (int run = 0; run < 20; ++run) {
    Click();
    ASSERT_TRUE(ClickToStop());
  }
  // Each start waited for the previous monitor thread, so at most one is
  // alive now, and after the last stop none hands out anything.
  std::size_t before = Recorder().Started().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Recorder().Started().size(), before);
  EXPECT_EQ(Session().taskPool.GetState(), TaskPool::kStopped);
}

// With one item every hand-out ends a cycle and logs "无货", so the count of
// those lines is the count of hand-outs.
TEST_F(MonitorRunTest, NothingIsHandedOutOnceTheStopHasEnded) {
  SetText(Control::编辑框4, "50");  // a first pass of 50 hand-outs, 10 ms apart
  SetText(Control::编辑框1, "11");
  SetText(Control::编辑框2, "");
  Click();
  ASSERT_TRUE(Recorder().WaitStarted(3));
  ASSERT_TRUE(ClickToStop());
  std::size_t afterStop = 0;
  for (const auto& m : LogMessages()) afterStop += m == "无货";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::size_t later = 0;
  for (const auto& m : LogMessages()) later += m == "无货";
  EXPECT_EQ(later, afterStop) << "the monitor went on handing out after the stop";
  EXPECT_LT(later, 40u);
}

// Clicks that come while a start or a stop pumps the window's events (the
// user clicking on, as the stop takes its time) act at most once each and
// never begin a run inside another. Whatever the timing, the run ends up
// either stopped with "开始" or probing with "停止".
TEST_F(MonitorRunTest, ClicksDuringAStartOrStopNeverNestARun) {
  SetText(Control::编辑框4, "200");
  SetText(Control::编辑框1, "11\r\n12");
  SetText(Control::编辑框2, "21");
  const std::vector<std::vector<int>> patterns = {
      // gaps in ms between clicks posted to the window's thread
      {400, 400, 0},
      {0, 0, 0, 0},
      {50, 5, 5, 50, 0},
      {200, 0, 200, 0, 0},
  };
  for (const auto& gaps : patterns) {
    window.PostToWindowThread([this] { OnStartStopClicked(Session()); });
    for (int gap : gaps) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gap));
      window.PostToWindowThread([this] { OnStartStopClicked(Session()); });
    }
    ASSERT_TRUE(window.WaitIdle(std::chrono::seconds(30)));
    // Settled: no start or stop under way (the idle wait alone may return
    // inside one, as its marker can run in the pump of a click), and a
    // "开始" run whose monitor is gone and whose pool is down.
    MonitorSession& g = Session();
    auto settled = [&] {
      const RunState state = g.run.State();
      if (state == RunState::kStarting || state == RunState::kStopping) return false;
      if (Caption() == SysText("停止")) return true;
      return Caption() == SysText("开始") && g.run.MonitorThreadDone() &&
             g.taskPool.GetState() == TaskPool::kStopped;
    };
    for (int i = 0; i < 3000 && !settled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(settled()) << "left at " << Utf8FromGbk(Caption()) << ", pool state "
                           << static_cast<int>(g.taskPool.GetState());
    if (Caption() == SysText("停止")) {
      const std::size_t before = Recorder().Started().size();
      EXPECT_TRUE(Recorder().WaitStarted(before + 10)) << "a run that shows 停止 probes";
      ASSERT_TRUE(ClickToStop());
    }
    EXPECT_EQ(Session().taskPool.GetState(), TaskPool::kStopped);
    const std::size_t stopped = Recorder().Started().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Recorder().Started().size(), stopped) << "a run that shows 开始 hands out nothing";
  }
}

TEST_F(MonitorRunTest, AlertStopOnlyEverStops) {
  // Not running: the request finds "开始" and does nothing.
  Session().run.StopForAlert();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Caption(), SysText("开始"));
  Recorder().Reset(false);
  Click();
  ASSERT_TRUE(Recorder().WaitStarted(1));
  Session().run.StopForAlert();
  ASSERT_TRUE(WaitForCaption("正在停止"));
  Recorder().Open();
  ASSERT_TRUE(WaitForCaption("开始"));
}

TEST_F(MonitorRunTest, RegionRowsFollowTheSelection) {
  struct Case {
    int selected;
    const char* name;
    const char* jd;
    const char* tmall;
  };
  const std::vector<Case> cases = {
      {0, "北京", "1_72_2799_0", "110101"},
      {2, "重庆", "4_113_9786_0", "500101"},
      {30, "新疆", "31_2652_36685_52685", "650102"},
  };
  MonitorSession& g = Session();
  EXPECT_EQ(model.Items(Control::组合框1).size(), 31u);
  EXPECT_EQ(model.SelectedIndex(Control::组合框1), 0) << "北京 is selected at start-up";
  SetText(Control::编辑框1, "11");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder().Reset(true);
    model.SelectItem(Control::组合框1, c.selected);
    Click();
    ASSERT_TRUE(Recorder().WaitStarted(1));
    Click();
    ASSERT_TRUE(WaitForCaption("开始"));
    const int row = g.regionIndex;
    ASSERT_EQ(row, c.selected + 1);
    EXPECT_EQ(g.provinceNames[row - 1], SysText(c.name));
    EXPECT_EQ(g.jdAreaCodes[row - 1], c.jd);
    EXPECT_EQ(g.tmallAreaIds[row - 1], c.tmall);
  }
}

TEST_F(MonitorRunTest, LogLinesFromManyThreadsArriveWholeAndInOrder) {
  constexpr int kThreads = 8, kEach = 250;  // what the canvas keeps
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i)
        WriteLog(Session(),
                 SysText("线程" + std::to_string(t) + "第" + std::to_string(i) + "行\r\n续"));
    });
  for (auto& w : writers) w.join();
  ASSERT_TRUE(window.WaitIdle());
  auto lines = model.CanvasLines(Control::画板1);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
  const std::regex form(
      "^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]：线程([0-9])第([0-9]+)行\r\n续$");
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    std::smatch m;
    std::string utf8 = Utf8FromGbk(line);
    ASSERT_TRUE(std::regex_match(utf8, m, form)) << utf8;
    int t = std::stoi(m[2]);
    EXPECT_EQ(std::stoi(m[3]), next[t]++);
  }
}

TEST_F(MonitorRunTest, PushHintOpensTheSignupPage) {
  OnWindowThread([this] { OnPushHintClicked(Session()); });
  EXPECT_EQ(Opened(), std::vector<std::string>{"http://sc.ftqq.com/3.version"});
}

TEST_F(MonitorRunTest, OnlyWebAddressesAreOpened) {
  for (const char* address : {"", "file:///etc/passwd", "javascript:alert(1)", "http://",
                              "https://a b", "smb://host/share"})
    OpenAddress(Session(), address);
  OpenAddress(Session(), "HTTPS://detail.tmall.com/item.htm?id=1");
  EXPECT_EQ(Opened(), std::vector<std::string>{"HTTPS://detail.tmall.com/item.htm?id=1"});
}

// Closing the window ends the process at once with exit code 0, as the
// window's exit routine does, while workers are still inside their tasks:
// nothing they read may be freed under them.
TEST(MonitorRunExit, EndingTheProcessDuringARunExitsCleanly) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        struct Run : testing::MonitorFixture {
          void TestBody() override {}
        } fixture;
        testing::Recorder().Reset(false);  // every task stays inside the pool
        fixture.Click();
        testing::Recorder().WaitStarted(5);
        MonitorSession& session = fixture.Session();
        EndProcessNow(0, [&session] { session.StopForExit(); });
      },
      ::testing::ExitedWithCode(0), "");
}

// The run reads the list boxes as the window state saves them: a box line
// "1001,1002" is two items to check, not one id that no shop knows.
// A pasted item link is its item; an entry that is neither an id nor a link
// of the box's shop would never be found, so the run does not start and the
// log names it.
TEST_F(MonitorRunTest, ListsTakeLinksAndRefuseWhatIsNoItem) {
  Recorder().Reset(true);
  SetText(Control::编辑框4, "1");
  SetText(Control::编辑框1, "https://item.jd.com/1001.html");
  SetText(Control::编辑框2, "https://detail.tmall.com/item.htm?id=2001");
  Click();
  ASSERT_TRUE(Recorder().WaitStarted(2));
  ASSERT_TRUE(ClickToStop());
  EXPECT_EQ(Session().jdItems, std::vector<std::string>{"1001"});
  EXPECT_EQ(Session().tmallItems, std::vector<std::string>{"2001"});

  const std::size_t before = LogMessages().size();
  SetText(Control::编辑框1, "1001\r\n手机");
  Click();
  EXPECT_EQ(Caption(), SysText("开始")) << "no run began";
  const auto messages = LogMessages();
  ASSERT_EQ(messages.size(), before + 1);
  EXPECT_EQ(messages.back(),
            "京东列表里的“手机”既不是商品编号（只能是数字）也不是京东商品链接，没有开始");
  SetText(Control::编辑框1, "1001");
  SetText(Control::编辑框2, "https://item.jd.com/1.html");
  Click();
  EXPECT_EQ(Caption(), SysText("开始")) << "a JD link in the Tmall box";
  EXPECT_NE(LogMessages().back().find("天猫商品链接"), std::string::npos);
}

TEST_F(MonitorRunTest, TheRunSplitsTheListBoxesAsTheWindowStateDoes) {
  struct Case {
    const char* name;
    const char* jd;
    const char* tmall;
    std::vector<std::string> jdItems;
    std::vector<std::string> tmallItems;
  };
  const Case cases[] = {
      {"a comma in a line", "1001,1002", "", {"1001", "1002"}, {}},
      {"a comma in each box",
       "1001,1002\r\n1003",
       "2001, 2002",
       {"1001", "1002", "1003"},
       {"2001", "2002"}},
      {"a lone LF and a lone CR", "1001\n1002", "2001\r2002", {"1001", "1002"}, {"2001", "2002"}},
      {"spaces and empty pieces", " 1001 ,,\r\n\r\n 1002\r\n", ",", {"1001", "1002"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder().Reset(true);
    SetText(Control::编辑框4, "1");
    SetText(Control::编辑框1, c.jd);
    SetText(Control::编辑框2, c.tmall);
    Click();
    const std::size_t total = c.jdItems.size() + c.tmallItems.size();
    ASSERT_TRUE(Recorder().WaitStarted(total));
    ASSERT_TRUE(ClickToStop());
    EXPECT_EQ(Session().jdItems, c.jdItems);
    EXPECT_EQ(Session().tmallItems, c.tmallItems);
    // One worker takes the items in the order they were handed out.
    std::vector<Task> order;
    for (std::size_t i = 1; i <= c.jdItems.size(); ++i) order.push_back({'J', static_cast<int>(i)});
    for (std::size_t i = 1; i <= c.tmallItems.size(); ++i)
      order.push_back({'T', static_cast<int>(i)});
    auto started = Recorder().Started();
    started.resize(total);
    EXPECT_EQ(started, order);
    const ControlValues saved = WindowStateFromModel(model);
    EXPECT_EQ(saved.jdItems, c.jdItems) << "what the window saves is what the run checked";
    EXPECT_EQ(saved.tmallItems, c.tmallItems);
  }
}

}  // namespace
}  // namespace veltrane
