/*
 * Makes the push service's request, with the key in the path and the message as a form body, and
 * reads a refusal out of the answer.
 */
#include "push/ServiceRequest.h"

#include "http/UrlEncoding.h"
#include "json/JsonDocument.h"
#include "text/Encoding.h"
#include "text/ResponseDecoding.h"

namespace veltrane {

ServiceRequest BuildServiceRequest(const std::string& host, const std::string& key,
                                   const PushMessage& message) {
  return {host + "/" + PercentEncode(Utf8FromGbk(key)) + ".send",
          "text=" + FormEncode(message.title) + "&desp=" + FormEncode(message.text)};
}

std::string ServiceRefusal(std::string_view answer) {
  // The service answers {"code":0,...} when it took the message.
  JsonDocument document;
  const int type = document.Parse(Utf8ToGbk(answer)) ? document.GetType("code") : kJsonMissing;
  // A code that is missing or no number, like an answer that does not parse, counts as taken:
  // callers get here only after a 2xx.
  if (type != kJsonInteger && type != kJsonDouble) return {};
  const std::string code = document.GetText("code");
  return code == "0" ? std::string() : SysText("返回代码 ") + code;
}

}  // namespace veltrane
