#pragma once

// Monitoring runs with the real probes against the shop simulator on
// 127.0.0.1, over HTTP or over HTTPS with the simulator's test CA.

#include <gtest/gtest.h>

#include <functional>

#include "../monitor/MonitorFixture.h"
#include "http/TransportSettings.h"
#include "probes/Probes.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane::testing {

struct RunningShop {
  explicit RunningShop(bool tls) : tls(tls) {
    ShopSimulatorOptions options;
    options.tls = tls;
    started = shop.Start(options);
  }
  // Every host at the shop; over TLS, its test CA trusted beside the system's.
  // `adjust` changes what else a test needs.
  [[nodiscard]] Settings HostSettings(const std::function<void(Settings&)>& adjust = {}) const {
    Settings s;
    s.jdItemHost = s.jdChatHost = s.jdStockHost = shop.BaseUrl();
    s.tmallMobileItemHost = s.tmallItemHost = s.pushServiceHost = shop.BaseUrl();
    if (tls) s.caFile = shop.CaFile();
    if (adjust) adjust(s);
    return s;
  }
  ShopSimulator shop;
  bool tls;
  bool started = false;
};

// Every host at the simulator; pause 0, two workers, no alert action ticked.
class ShopRunFixture : public RunningShop, public MonitorFixture {
 public:
  explicit ShopRunFixture(bool tls, const std::function<void(Settings&)>& adjust = {},
                          ProbeRoutines routines = StockProbeRoutines())
      : RunningShop(tls), MonitorFixture(HostSettings(adjust), routines) {
    SetText(Control::编辑框3, "0");
    SetText(Control::编辑框4, "2");
    model.SetChecked(Control::选择框1, false);
    model.SetChecked(Control::选择框2, false);
    model.SetChecked(Control::选择框3, false);
  }
  ~ShopRunFixture() override { ClickToStopIfRunning(); }

  void Watch(const char* jd, const char* tmall) {
    SetText(Control::编辑框1, jd);
    SetText(Control::编辑框2, tmall);
    Click();
  }
  // A fault of `kind` on the paths that start with `path` (of item `item`
  // when given); `retryAfter`, when given, goes with an HTTP error's answer.
  void Fault(const std::string& path, ShopFaultKind kind, int status = 500,
             const std::string& item = {}, const std::string& retryAfter = {}) {
    ShopFault fault;
    fault.kind = kind;
    fault.status = status;
    fault.retryAfter = retryAfter;
    shop.SetFault({path, item}, fault);
  }
  void ClickToStopIfRunning() {
    if (Caption() != SysText("开始")) ClickToStop();
  }
  // Waits until the log holds `count` lines that start with `prefix`.
  bool WaitForLog(const std::string& prefix, std::size_t count = 1,
                  std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (CountLog(prefix) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits until the simulator has seen `count` requests to paths starting
  // with `prefix`.
  bool WaitForRequests(const std::string& prefix, std::size_t count,
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (shop.RequestsTo(prefix).size() < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::size_t CountLog(const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& m : LogMessages()) n += m.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> LogStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& m : LogMessages())
      if (m.rfind(prefix, 0) == 0) found.push_back(m);
    return found;
  }
};

}  // namespace veltrane::testing
