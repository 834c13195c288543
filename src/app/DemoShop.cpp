/*
 * Fills a shop simulator with seven items, serves them from inside the process and changes the
 * stock of two of them from a background thread. Start sets the items, begins listening and then
 * launches that thread; Apply copies the simulator's address into the session setup, so it belongs
 * after a successful Start. The mutex guards the stop flag alone, and the destructor uses that
 * flag to end the thread before it stops the simulator.
 */
#include "app/DemoShop.h"

#include <cstdio>
#include <functional>

#include "monitor/EventLog.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// Ids shaped like real ones, names that say they are not.
constexpr const char* kJdSoonInStock = "100012043978";
constexpr const char* kJdOutOfStock = "100008348542";
constexpr const char* kJdNoPrice = "100035246702";
constexpr const char* kJdOffShelf = "100016034394";
constexpr const char* kTmallSoonInStock = "600000000001";
constexpr const char* kTmallSaleSoon = "600000000002";
constexpr const char* kTmallOffShelf = "600000000003";

JdItemState JdItem(const char* name, bool inStock) {
  JdItemState item;
  item.name = name;
  item.inStock = inStock;
  return item;
}

TmallItemState TmallItem(const char* title, long long quantity) {
  TmallItemState item;
  item.title = title;
  item.quantity = quantity;
  return item;
}

long long MillisecondsSinceEpoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

DemoShop::~DemoShop() {
  {
    // Setting the flag under the lock keeps the thread from missing it between its test and its
    // sleep. The join comes before Stop so that no step runs against a stopped simulator; after a
    // failed Start there is no thread to join.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (schedule_.joinable()) schedule_.join();
  shop_.Stop();
}

bool DemoShop::Start(std::string& error) {
  shop_.SetJdItem(kJdSoonInStock, JdItem("演示：华为 Mate 60 Pro 手机", false));
  shop_.SetJdItem(kJdOutOfStock, JdItem("演示：小米 14 手机", false));
  // Marked in stock, as the off-shelf item below is, so that the price of -1 or the off-shelf mark
  // alone keeps it from alerting.
  JdItemState noPrice = JdItem("演示：任天堂 Switch 游戏机", true);
  noPrice.price = "-1";
  shop_.SetJdItem(kJdNoPrice, noPrice);
  JdItemState offShelf = JdItem("演示：戴森吹风机", true);
  offShelf.offShelf = true;
  shop_.SetJdItem(kJdOffShelf, offShelf);

  shop_.SetTmallItem(kTmallSoonInStock, TmallItem("演示：天猫精灵 智能音箱", 2));
  TmallItemState saleSoon = TmallItem("演示：限量款运动鞋", 100);
  saleSoon.startTimeMs =
      MillisecondsSinceEpoch(std::chrono::system_clock::now() + kSaleStartsAfter);
  shop_.SetTmallItem(kTmallSaleSoon, saleSoon);
  TmallItemState gone = TmallItem("演示：已下架的茶具", 30);
  gone.offShelf = true;
  shop_.SetTmallItem(kTmallOffShelf, gone);

  if (!shop_.Start()) {
    error = "the demo shop cannot listen on 127.0.0.1";
    return false;
  }
  // The demo speaks plain http and never reads the simulator's test CA. The
  // window ends the process without running destructors, so the file is
  // removed now rather than left in the temp folder.
  if (std::string ca = shop_.CaFile(); !ca.empty()) std::remove(ca.c_str());
  // The start time is taken here, on the calling thread, so a slow thread start does not shift the
  // schedule.
  schedule_ =
      std::thread([this, started = std::chrono::steady_clock::now()] { RunSchedule(started); });
  return true;
}

void DemoShop::RunSchedule(std::chrono::steady_clock::time_point started) {
  struct Step {
    std::chrono::seconds after;
    std::function<void()> apply;
  };
  // Steps must stand in order of time, because the loop waits for them one after another. Both
  // delays count from the start: the second step comes at 20 s, not 10 + 20.
  const Step steps[] = {
      {kTmallInStockAfter,
       [this] { shop_.SetTmallItem(kTmallSoonInStock, TmallItem("演示：天猫精灵 智能音箱", 8)); }},
      {kJdInStockAfter,
       [this] { shop_.SetJdItem(kJdSoonInStock, JdItem("演示：华为 Mate 60 Pro 手机", true)); }},
  };
  for (const Step& step : steps) {
    std::unique_lock lock(mutex_);
    // True means stopping, false means the time came. The lock is released before the step runs,
    // so the destructor can set the flag meanwhile.
    if (wake_.wait_until(lock, started + step.after, [this] { return stopping_; })) return;
    lock.unlock();
    step.apply();
  }
}

void DemoShop::Apply(SessionSetup& setup) const {
  const std::string base = shop_.BaseUrl();
  Settings& s = setup.settings;
  s.jdItemHost = s.jdChatHost = s.jdStockHost = base;
  s.tmallMobileItemHost = s.tmallItemHost = s.pushServiceHost = base;
  s.promoLookupAddress.clear();

  ControlValues& p = setup.presets;
  // These lists replace ids given on the command line, while the browser choice below is filled in
  // only when none was made: the test asks for presence, so an explicit true survives.
  p.jdItems = std::vector<std::string>{kJdOutOfStock, kJdSoonInStock, kJdNoPrice, kJdOffShelf};
  p.tmallItems = std::vector<std::string>{kTmallSaleSoon, kTmallSoonInStock, kTmallOffShelf};
  if (!p.openBrowser) p.openBrowser = false;

  setup.captionNote = "（演示）";
  setup.remembersWindow = false;
  // Keeps a hook set earlier and runs it first. Both captures are copies because the new hook
  // outlives this call.
  auto previous = setup.onCreated;
  setup.onCreated = [previous, base](MonitorSession& session) {
    if (previous) previous(session);
    WriteLog(session, SysText("演示模式：京东和天猫都是本机上的模拟商店（" + base +
                              "），不连接外网。约10秒后一件天猫商品到货，约20秒后一件京东商品到货，"
                              "另有一件天猫商品将于几分钟后开售。"));
  };
}

}  // namespace veltrane
