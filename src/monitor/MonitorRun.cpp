#include "monitor/MonitorRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "monitor/EventLog.h"
#include "monitor/ItemLink.h"
#include "monitor/MonitorSession.h"
#include "settings/ItemIds.h"
#include "text/Encoding.h"
#include "text/NumberText.h"
#include "text/TextHelpers.h"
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
    // A held item is passed over, however long ago its last check was.
    if (row.state == ItemState::kHeld || (failed && row.lastCheck && *row.lastCheck >= since))
      ++failing;
  }
  if (failing == 0) return kNothingInStock;
  return SysText("本轮有 ") + std::to_string(failing) + SysText(" 个商品未能检查");
}

// Which shops with items their pacers hold now, and when the first of the
// holds ends when every shop with items is held. The board shows the held
// shops' items as held.
struct HeldShops {
  bool jd = false;
  bool tmall = false;
  bool all = false;
  std::int64_t msToFirstEnd = 0;
  [[nodiscard]] bool Holds(Shop shop) const { return shop == Shop::kJd ? jd : tmall; }
};

HeldShops HeldShopsOf(MonitorSession& session, std::int32_t jdCount, std::int32_t tmallCount) {
  HeldShops held;
  const auto now = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> first;
  auto look = [&](Shop shop, std::int32_t count, bool& out) {
    if (count == 0) return true;
    ShopPacer& pacer = session.pacers.Of(shop);
    const auto until = pacer.HeldUntil();
    out = until.has_value();
    if (until) {
      first = std::min(first.value_or(*until), *until);
      // The items passed over show why, not what their last check saw.
      session.board.ShowHeld(shop, pacer.HeldReason(), Now());
    }
    return out;
  };
  const bool jd = look(Shop::kJd, jdCount, held.jd);
  const bool tmall = look(Shop::kTmall, tmallCount, held.tmall);
  held.all = jd && tmall && first.has_value();
  if (first) {
    // Rounded up, so that the wait never ends a moment before the hold.
    held.msToFirstEnd =
        std::chrono::duration_cast<std::chrono::milliseconds>(*first - now).count() + 1;
  }
  return held;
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

std::int64_t JitteredPauseMs(std::int64_t ms, std::int64_t percent, double random) {
  if (ms <= 0 || percent <= 0) return ms;
  const double share = static_cast<double>(std::min<std::int64_t>(percent, 100)) / 100.0;
  const double factor = 1.0 + share * (2.0 * std::clamp(random, 0.0, 1.0) - 1.0);
  return std::llround(static_cast<double>(ms) * factor);
}

void PauseAfterCheck(MonitorSession& session) {
  const std::int64_t ms =
      JitteredPauseMs(DelayMilliseconds(TextToInt(session.window.EditText(kPauseBox))),
                      session.settings.pacing.pauseJitterPercent, RandomInRange(0, 999'999) / 1e6);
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
  // stop and waits for this thread: nothing may be handed out after it, and
  // the pool this thread started comes down again. (Read after Start:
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
  // The shop of an item, and whether the shop's pacer holds it now.
  auto shopOf = [&](std::int32_t item) { return item <= jdCount ? Shop::kJd : Shop::kTmall; };
  auto advance = [&] {
    if (nextItem.fetch_add(1) + 1 > total) {
      WriteLog(session, WrapLine(session, lastWrap), LogKind::kPass);
      lastWrap = Now();
      nextItem.exchange(1);
    }
  };
  do {
    const int free = session.taskPool.MaxThreads() -
                     (session.taskPool.BusyCount() + session.taskPool.QueuedCount());
    bool waitedOutHolds = false;
    // The run is checked before every hand-out, not only at the end of a
    // pass: after a stop, nothing more is handed out.
    for (int i = 0; i < free && total > 0 && session.run.IsHandingOut(); ++i) {
      // A held shop's items are passed over, so that its hold keeps no
      // worker from the other shop; with both held, nothing is handed out
      // until the first hold ends.
      const HeldShops held = HeldShopsOf(session, jdCount, tmallCount);
      if (held.all) {
        (void)session.run.WaitForStop(Deadline::AfterMs(held.msToFirstEnd));
        waitedOutHolds = true;
        break;
      }
      while (held.Holds(shopOf(nextItem.load()))) advance();
      const std::int32_t item = nextItem.load();
      if (item <= jdCount) {
        (void)session.taskPool.Submit(session.probes.jd, item, key);
      } else {
        (void)session.taskPool.Submit(session.probes.tmall, item - jdCount, key);
      }
      advance();
      (void)session.run.WaitForStop(Deadline::AfterMs(kHandOutSpacingMs));
    }
    if (waitedOutHolds) continue;
    // A pool that is not running answers at once; the pause keeps such a
    // run from spinning until it is stopped.
    if (!session.taskPool.WaitTaskDone(std::nullopt, true))
      (void)session.run.WaitForStop(Deadline::AfterMs(kHandOutSpacingMs));
  } while (session.run.IsHandingOut());
}

}  // namespace veltrane
