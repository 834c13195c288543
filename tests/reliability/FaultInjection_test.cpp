// Whole monitoring runs with the real probes while one endpoint of the shop
// simulator misbehaves: it hangs past the time-out, resets the connection mid
// body, closes without an answer, answers 500, answers bytes that are not
// HTTP, sends a body of random bytes, half a body (truncated JSON or JSONP),
// text that is not valid GBK or UTF-8, a body that never ends, or speaks TLS
// with a certificate for another name. One test per fault and endpoint.
//
// Each run has one worker, so the probes run one after the other and the
// requests the simulator records fall into cycles that can be checked
// exactly. The faulted item is in stock wherever the fault takes away the
// answer that decides, so a probe that read a spoilt answer as good would
// alert; where the deciding answer stays whole it is out of stock. Every
// alert action is ticked, so any alert shows in the log, as an opened page
// and as a push.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "../monitor/MonitorFixture.h"
#include "ProcessStats.h"
#include "http/TransportSettings.h"
#include "probes/Probes.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutSeconds = 1;
constexpr std::size_t kMaxBody = std::size_t{1} << 20;
constexpr std::size_t kCycles = 3;
// Memory a run may add, simulator included: far below what one endless body
// would take if nothing cut it off. AddressSanitizer keeps freed memory in
// quarantine (up to 256 MiB) on purpose, so there the figure says nothing.
constexpr std::size_t kRssGrowthBound = std::size_t{48} << 20;
#ifdef __SANITIZE_ADDRESS__
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif

constexpr const char* kJdItem = "100";
constexpr const char* kTmallItem = "200";
constexpr const char* kJdPagePath = "/100.html";
constexpr const char* kChatPath = "/api/checkChat";
constexpr const char* kStockPath = "/stock";
constexpr const char* kTmallPagePath = "/item.htm";

enum class Endpoint { kJdPage, kChat, kStock, kTmallPage };

enum class Fault {
  kHang,
  kReset,
  kClose,
  kStatus500,
  kGarbageResponse,
  kGarbageBody,
  kTruncated,
  kInvalidText,
  kEndlessBody,
  kWrongNameCertificate,
};

struct FaultCase {
  Endpoint endpoint;
  Fault fault;
};

const char* EndpointName(Endpoint e) {
  switch (e) {
    case Endpoint::kJdPage:
      return "JdPage";
    case Endpoint::kChat:
      return "JdChat";
    case Endpoint::kStock:
      return "JdStock";
    case Endpoint::kTmallPage:
      return "TmallPage";
  }
  return "";
}

const char* EndpointPath(Endpoint e) {
  switch (e) {
    case Endpoint::kJdPage:
      return kJdPagePath;
    case Endpoint::kChat:
      return kChatPath;
    case Endpoint::kStock:
      return kStockPath;
    case Endpoint::kTmallPage:
      return kTmallPagePath;
  }
  return "";
}

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kHang:
      return "Hang";
    case Fault::kReset:
      return "ResetMidBody";
    case Fault::kClose:
      return "CloseWithoutAnswer";
    case Fault::kStatus500:
      return "Status500";
    case Fault::kGarbageResponse:
      return "GarbageResponse";
    case Fault::kGarbageBody:
      return "RandomBytesBody";
    case Fault::kTruncated:
      return "TruncatedBody";
    case Fault::kInvalidText:
      return "InvalidGbk";
    case Fault::kEndlessBody:
      return "EndlessBody";
    case Fault::kWrongNameCertificate:
      return "WrongNameCertificate";
  }
  return "";
}

ShopFaultKind ShopKind(Fault f) {
  switch (f) {
    case Fault::kHang:
      return ShopFaultKind::kHang;
    case Fault::kReset:
      return ShopFaultKind::kResetMidBody;
    case Fault::kClose:
      return ShopFaultKind::kCloseWithoutAnswer;
    case Fault::kStatus500:
      return ShopFaultKind::kHttpError;
    case Fault::kGarbageResponse:
      return ShopFaultKind::kGarbageResponse;
    case Fault::kGarbageBody:
      return ShopFaultKind::kGarbageBody;
    case Fault::kTruncated:
      return ShopFaultKind::kTruncatedBody;
    case Fault::kInvalidText:
      return ShopFaultKind::kInvalidGbk;
    case Fault::kEndlessBody:
      return ShopFaultKind::kEndlessBody;
    case Fault::kWrongNameCertificate:
      return ShopFaultKind::kNone;
  }
  return ShopFaultKind::kNone;
}

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << EndpointName(c.endpoint) << " " << FaultName(c.fault);
}

// Half a JD item page still holds its title: a truncated page is a good
// answer, not a fault, so only the JSON and JSONP answers are cut.
std::vector<FaultCase> AllCases() {
  const std::vector<Fault> faults = {Fault::kHang,
                                     Fault::kReset,
                                     Fault::kClose,
                                     Fault::kStatus500,
                                     Fault::kGarbageResponse,
                                     Fault::kGarbageBody,
                                     Fault::kTruncated,
                                     Fault::kInvalidText,
                                     Fault::kEndlessBody,
                                     Fault::kWrongNameCertificate};
  std::vector<FaultCase> cases;
  for (Endpoint e : {Endpoint::kJdPage, Endpoint::kChat, Endpoint::kStock, Endpoint::kTmallPage}) {
    for (Fault f : faults) {
      if (e == Endpoint::kJdPage && f == Fault::kTruncated) continue;
      cases.push_back({e, f});
    }
  }
  return cases;
}

// Whether the fault leaves the answer that decides the check whole: the
// stock answer for JD (a broken page or seller check does not touch it, but
// a page without its title ends the check first), the page for Tmall. Only
// text spoilt outside the fields read keeps it whole.
bool DecidingAnswerWhole(const FaultCase& c) {
  switch (c.endpoint) {
    case Endpoint::kJdPage:
      return c.fault == Fault::kInvalidText;
    case Endpoint::kChat:
      return true;
    case Endpoint::kStock:
      return false;
    case Endpoint::kTmallPage:
      return c.fault == Fault::kInvalidText;
  }
  return false;
}

// The JD check goes on past the page unless the page lost its title.
bool JdCheckGoesPastThePage(const FaultCase& c) {
  return c.endpoint != Endpoint::kJdPage || c.fault == Fault::kInvalidText;
}

// The paths one cycle requests, in order, as the main simulator records them
// (a TLS handshake that fails is never recorded).
std::vector<std::string> CyclePattern(const FaultCase& c) {
  std::vector<std::string> pattern;
  auto add = [&](Endpoint e) {
    if (e == c.endpoint && c.fault == Fault::kWrongNameCertificate) return;
    pattern.push_back(EndpointPath(e));
  };
  add(Endpoint::kJdPage);
  if (JdCheckGoesPastThePage(c)) {
    add(Endpoint::kChat);
    add(Endpoint::kStock);
  }
  add(Endpoint::kTmallPage);
  return pattern;
}

// The simulators, made before the window and its session and torn down
// after them.
struct FaultShops {
  explicit FaultShops(const FaultCase& c) : faultCase(c) {
    started = shop.Start();
    if (c.fault == Fault::kWrongNameCertificate) {
      ShopSimulatorOptions options;
      options.tls = true;
      options.wrongNameCertificate = true;
      started = started && wrongNameShop.Start(options);
    }
  }

  std::string HostOf(Endpoint e) const {
    if (e == faultCase.endpoint && faultCase.fault == Fault::kWrongNameCertificate) {
      return wrongNameShop.BaseUrl();
    }
    return shop.BaseUrl();
  }
  Settings HostSettings() const {
    Settings s;
    s.jdItemHost = HostOf(Endpoint::kJdPage);
    s.jdChatHost = HostOf(Endpoint::kChat);
    s.jdStockHost = HostOf(Endpoint::kStock);
    s.tmallMobileItemHost = HostOf(Endpoint::kTmallPage);
    s.tmallItemHost = s.pushServiceHost = shop.BaseUrl();
    s.maxBodyBytes = kMaxBody;
    // The cycle's pattern is the classic check's: every JD check asks all
    // three services, whatever the one before it found.
    s.itemPageRefreshSeconds = 0;
    if (faultCase.fault == Fault::kWrongNameCertificate) s.caFile = wrongNameShop.CaFile();
    return s;
  }

  FaultCase faultCase;
  ShopSimulator shop;
  ShopSimulator wrongNameShop;
  bool started = false;
};

class FaultInjection : public ::testing::WithParamInterface<FaultCase>,
                       public FaultShops,
                       public testing::MonitorFixture {
 public:
  FaultInjection() : FaultShops(GetParam()), MonitorFixture(HostSettings(), StockProbeRoutines()) {
    Session().transport.SetDefaultTimeoutSeconds(kTimeoutSeconds);
    SetText(Control::编辑框3, "0");
    SetText(Control::编辑框4, "1");
    SetText(Control::编辑框5, "SCTfaultkey");
    model.SetChecked(Control::选择框1, true);
    model.SetChecked(Control::选择框2, true);
    model.SetChecked(Control::选择框3, true);
  }

  void SetUpItems() {
    const bool faultedInStock = !DecidingAnswerWhole(faultCase);
    const bool jdFaulted = faultCase.endpoint != Endpoint::kTmallPage;
    JdItemState jd;
    jd.name = "故障测试手机";
    jd.inStock = jdFaulted && faultedInStock;
    shop.SetJdItem(kJdItem, jd);
    TmallItemState tmall;
    tmall.title = "故障测试音箱";
    tmall.quantity = !jdFaulted && faultedInStock ? 10 : 0;
    shop.SetTmallItem(kTmallItem, tmall);
    if (faultCase.fault != Fault::kWrongNameCertificate) {
      FaultScope scope;
      scope.pathPrefix = EndpointPath(faultCase.endpoint);
      ShopFault fault;
      fault.kind = ShopKind(faultCase.fault);
      shop.SetFault(scope, fault);
    }
  }

  // The paths of the probes' requests, in arrival order. A connection that
  // the server closes without a word is, when it was a kept-alive one, tried
  // once more on a fresh connection by the transport (the server may simply
  // have dropped an idle connection): that second try is the same request,
  // not a new probe.
  std::vector<std::string> ProbePaths() {
    std::vector<std::string> paths;
    const std::string faulted = EndpointPath(faultCase.endpoint);
    for (const RecordedRequest& r : shop.Requests()) {
      if (faultCase.fault == Fault::kClose && r.path == faulted && !paths.empty() &&
          paths.back() == faulted) {
        continue;
      }
      paths.push_back(r.path);
    }
    return paths;
  }

  bool WaitForRequests(std::size_t count, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (ProbePaths().size() < count) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::size_t CountLog(const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& m : LogMessages()) n += m.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_P(FaultInjection, RunGoesOnProbesEveryItemEachCycleAndNeverAlerts) {
  ASSERT_TRUE(started);
  SetUpItems();
  const std::vector<std::string> pattern = CyclePattern(faultCase);
  const std::size_t rssBefore = testing::ResidentBytes();

  SetText(Control::编辑框1, kJdItem);
  SetText(Control::编辑框2, kTmallItem);
  Click();
  // A few cycles, and one more request: with one worker the probe is then
  // inside the next cycle, in the faulted request when that comes first.
  const bool cyclesDone = WaitForRequests(kCycles * pattern.size() + 1, std::chrono::seconds(40));
  EXPECT_TRUE(cyclesDone) << "requests so far: " << ProbePaths().size();
  EXPECT_EQ(Utf8FromGbk(Caption()), "停止") << "the run is still going";

  const auto stopStart = Clock::now();
  ASSERT_TRUE(ClickToStop());
  const auto stopTook = Clock::now() - stopStart;
  EXPECT_LE(stopTook, std::chrono::seconds(kTimeoutSeconds) + std::chrono::milliseconds(1000))
      << "Stop waits for the running probe, which gives up within one time-out";
  const std::size_t rssAfter = testing::ResidentBytes();

  // Every cycle asks for every item again, in the same order: the requests
  // are the cycle's paths over and over, the last cycle cut short by the
  // stop.
  const std::vector<std::string> paths = ProbePaths();
  ASSERT_GE(paths.size(), kCycles * pattern.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ASSERT_EQ(paths[i], pattern[i % pattern.size()])
        << "request " << i + 1 << " of " << paths.size() << ", cycle " << i / pattern.size() + 1;
  }
  EXPECT_GE(CountWrapLines(), kCycles);

  if (faultCase.endpoint == Endpoint::kChat && faultCase.fault != Fault::kInvalidText) {
    // Without an answer from the seller check the stock service is still
    // asked, with an empty seller id.
    for (const RecordedRequest& r : shop.RequestsTo(kStockPath))
      EXPECT_NE(r.query.find("&venderId=&"), std::string::npos) << r.query;
  }

  EXPECT_EQ(CountLog("京东："), 0u);
  EXPECT_EQ(CountLog("天猫："), 0u);
  EXPECT_TRUE(Opened().empty());
  EXPECT_TRUE(shop.PushPosts().empty());
  EXPECT_EQ(window.SoundsPlayed(), 0);

  std::printf("%s %s: %zu requests, %zu cycles, stop took %lld ms, RSS %+.1f MiB\n",
              EndpointName(faultCase.endpoint), FaultName(faultCase.fault), paths.size(),
              paths.size() / pattern.size(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()),
              (static_cast<double>(rssAfter) - static_cast<double>(rssBefore)) / (1 << 20));
  EXPECT_EQ(Session().taskPool.ThreadCount(), 0);
  if (kRssMeaningful) {
    EXPECT_LT(rssAfter, rssBefore + kRssGrowthBound)
        << "RSS before " << rssBefore << " bytes, after " << rssAfter;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjection, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(EndpointName(info.param.endpoint)) + "_" +
                                  FaultName(info.param.fault);
                         });

}  // namespace
}  // namespace veltrane
