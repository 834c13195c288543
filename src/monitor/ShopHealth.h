#pragma once

#include "monitor/ServiceHealth.h"
#include "text/Encoding.h"

namespace veltrane {

// The failing-or-answering state of each shop service the probes ask, named
// as the log names them.
struct ShopHealth {
  explicit ShopHealth(MonitorSession& session)
      : jdItemPage(session, SysText("京东商品页面"), Shop::kJd),
        jdChat(session, SysText("京东客服接口"), Shop::kJd),
        jdStock(session, SysText("京东库存服务"), Shop::kJd),
        tmallItemPage(session, SysText("天猫商品页面"), Shop::kTmall) {}

  ServiceHealth jdItemPage;
  ServiceHealth jdChat;
  ServiceHealth jdStock;
  ServiceHealth tmallItemPage;

  void Reset() {
    for (ServiceHealth* service : {&jdItemPage, &jdChat, &jdStock, &tmallItemPage})
      service->Reset();
  }
};

}  // namespace veltrane
