#include "monitor/MonitorRun.h"

#include <chrono>

#include "monitor/EventLog.h"
#include "monitor/ItemLink.h"
#include "monitor/MonitorSession.h"
#include "settings/ItemIds.h"
#include "text/Encoding.h"
#include "text/NumberText.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

constexpr std::int64_t kWorkerStackBytes = 0x20000;
constexpr int kHandOutSpacingMs = 10;

// What the log says each time the hand-out has gone through the lists:
// "无货", unless checks since the last time failed, which "无货" would
// hide. Then it says how many items could not be checked.
std::string WrapLine(const MonitorSession& session, DateTime since) {
  static const std::string kNothingInStock = SysText("无货");
  std::size_t failing = 0;
  for (const BoardRow& row : session.board.Rows()) {
    const bool failed =
        row.state == ItemState::kItemFailing || row.state == ItemState::kServiceFailing;
    if (failed && row.lastCheck && *row.lastCheck >= since) ++failing;
  }
  if (failing == 0) return kNothingInStock;
  return SysText("本轮有 ") + std::to_string(failing) + SysText(" 个商品未能检查");
}

std::vector<std::string> LinksOf(const Settings& settings, Shop shop,
                                 const std::vector<std::string>& ids) {
  std::vector<std::string> links;
  links.reserve(ids.size());
  for (const std::string& id : ids) links.push_back(ItemLink(settings, shop, id));
  return links;
}

}  // namespace

void OnStartStopClicked(MonitorSession& session) { session.run.Click(); }

void PauseAfterCheck(MonitorSession& session) {
  const std::int64_t ms = DelayMilliseconds(TextToInt(session.window.EditText(kPauseBox)));
  if (ms > 0) (void)session.run.WaitForStop(Deadline::AfterMs(ms));
}

void MonitorThread(MonitorSession& session) {
  WindowSystem& window = session.window;
  // Read twice, as the two counts of the pool are two reads of the box.
  const int minThreads = TextToInt(window.EditText(kThreadsBox));
  const int maxThreads = TextToInt(window.EditText(kThreadsBox));
  (void)session.taskPool.Start(minThreads, maxThreads, std::nullopt, true, kWorkerStackBytes);
  // Checked when the run was started; an entry typed in since that is no
  // item is left out.
  ItemList jd = ReadItemList(Utf8FromGbk(window.EditText(kJdListBox)), Shop::kJd);
  ItemList tmall = ReadItemList(Utf8FromGbk(window.EditText(kTmallListBox)), Shop::kTmall);
  session.jdItems = jd.Ids();
  session.tmallItems = tmall.Ids();
  session.jdOptions = std::move(jd.items);
  session.tmallOptions = std::move(tmall.items);
  const auto jdCount = static_cast<std::int32_t>(session.jdItems.size());
  const auto tmallCount = static_cast<std::int32_t>(session.tmallItems.size());
  const std::int32_t total = jdCount + tmallCount;
  session.regionIndex = window.SelectedItem(kRegionBox) + 1;
  session.board.Watch(session.jdItems, session.tmallItems,
                      LinksOf(session.settings, Shop::kJd, session.jdItems),
                      LinksOf(session.settings, Shop::kTmall, session.tmallItems));
  std::atomic<std::int32_t> nextItem{1};
  // A stop that came before the pool was started above found nothing to
  // stop and has shown "开始" already: nothing may be handed out after it,
  // and the pool this thread started comes down again. (Read after Start:
  // a stop that reads the pool's state after this thread set it waits for
  // the pool itself.)
  if (!session.run.IsHandingOut()) {
    (void)session.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, true);
    return;
  }

  // Checks that fail after this do not count at the first wrap: the run
  // starts here.
  DateTime lastWrap = Now();
  // The probes find their session through the task's key.
  const auto key = reinterpret_cast<std::intptr_t>(&session);
  if (total == 0) {
    // Nothing to hand out: the run idles in the wait below until stopped.
    WriteLog(session, SysText("京东和天猫的商品列表都是空的，没有要监控的商品"));
  }
  do {
    const int free = session.taskPool.MaxThreads() -
                     (session.taskPool.BusyCount() + session.taskPool.QueuedCount());
    // The run is checked before every hand-out, not only at the end of a
    // pass: after a stop, nothing more is handed out.
    for (int i = 0; i < free && total > 0 && session.run.IsHandingOut(); ++i) {
      const std::int32_t item = nextItem.load();
      if (item <= jdCount) {
        (void)session.taskPool.Submit(session.probes.jd, item, key);
      } else {
        (void)session.taskPool.Submit(session.probes.tmall, item - jdCount, key);
      }
      if (nextItem.fetch_add(1) + 1 > total) {
        WriteLog(session, WrapLine(session, lastWrap), LogKind::kPass);
        lastWrap = Now();
        nextItem.exchange(1);
      }
      (void)session.run.WaitForStop(Deadline::AfterMs(kHandOutSpacingMs));
    }
    // A pool that is not running answers at once; the pause keeps such a
    // run from spinning until it is stopped.
    if (!session.taskPool.WaitTaskDone(std::nullopt, true))
      (void)session.run.WaitForStop(Deadline::AfterMs(kHandOutSpacingMs));
  } while (session.run.IsHandingOut());
}

}  // namespace veltrane
