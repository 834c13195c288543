#pragma once

#include "monitor/ServiceHealth.h"
#include "text/Encoding.h"

namespace veltrane {

// The failing-or-answering state of each shop service the probes ask, named
// as the log names them.
struct ShopHealth {
  ServiceHealth jdItemPage{SysText("京东商品页面")};
  ServiceHealth jdChat{SysText("京东客服接口")};
  ServiceHealth jdStock{SysText("京东库存服务")};
  ServiceHealth tmallItemPage{SysText("天猫商品页面")};

  void Reset() {
    for (ServiceHealth* service : {&jdItemPage, &jdChat, &jdStock, &tmallItemPage})
      service->Reset();
  }
};

}  // namespace veltrane
