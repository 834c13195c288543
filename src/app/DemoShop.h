#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/ProgramSetup.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {

// The demo: the shop simulator inside the program, on a free loopback port,
// with items whose stock changes on a schedule so that every kind of log
// line and alert shows within the first half minute:
//   at once     a Tmall sale that starts in a few minutes (the sale-start line)
//   ~10 s       a Tmall item gets more than 5 pieces (a Tmall alert)
//   ~20 s       a JD item comes into stock (a JD alert)
// and items that never alert (out of stock, no price, off the shelf).
// Nothing leaves the machine: every host, the push service included, points
// at the simulator, and the start-up lookup is off.
class DemoShop {
 public:
  DemoShop() = default;
  ~DemoShop();  // ends the schedule and the simulator
  DemoShop(const DemoShop&) = delete;
  DemoShop& operator=(const DemoShop&) = delete;

  // Starts the simulator and the schedule. False with a message when the
  // simulator cannot listen.
  [[nodiscard]] bool Start(std::string& error);

  // Points the program at the simulator, fills the id lists with the demo
  // items and makes the first log line say that this is a demo. The browser
  // option starts off (so that the first alert does not end the demo)
  // unless the command line ticks it.
  void Apply(SessionSetup& setup) const;

  [[nodiscard]] std::string BaseUrl() const { return shop_.BaseUrl(); }

  static constexpr std::chrono::seconds kTmallInStockAfter{10};
  static constexpr std::chrono::seconds kJdInStockAfter{20};
  static constexpr std::chrono::minutes kSaleStartsAfter{5};

 private:
  void RunSchedule(std::chrono::steady_clock::time_point started);

  ShopSimulator shop_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread schedule_;
};

}  // namespace veltrane
