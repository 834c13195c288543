/*
 * Turns a request outcome into a short log text, adding a number only for an answer's HTTP status
 * or a transport failure's curl code.
 */
#include "http/FailureReason.h"

#include "text/Encoding.h"

namespace veltrane {

std::string FailureReason(const RequestOutcome& outcome) {
  using Kind = RequestOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kAnswered:
      return "HTTP " + std::to_string(outcome.status);
    case Kind::kTimeout:
      return SysText("超时");
    case Kind::kTls:
      return SysText("TLS 握手或证书验证失败");
    case Kind::kBodyTooLarge:
      return SysText("答案超过大小上限");
    case Kind::kRefused:
      return SysText("请求无效");
    case Kind::kCancelled:
      return SysText("已取消");
    // Leaves the switch for the final return, which a value without a case would also reach.
    case Kind::kTransport:
      break;
  }
  return SysText("连接失败，libcurl 错误 ") + std::to_string(static_cast<int>(outcome.curlCode));
}

}  // namespace veltrane
