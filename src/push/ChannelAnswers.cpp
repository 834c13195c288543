#include "push/ChannelAnswers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "json/JsonDocument.h"
#include "text/Encoding.h"
#include "text/ResponseDecoding.h"

namespace veltrane {
namespace {

using Kind = PushChannel::Kind;

// A number of the answer, rewritten from its value: the token's own text
// could be anything the parser is lenient about.
struct AnswerNumber {
  double value;
  std::string text;
};

std::optional<AnswerNumber> NumberAt(const JsonDocument& document, std::string_view key) {
  const int type = document.GetType(key);
  if (type == kJsonInteger) {
    const std::int64_t value = document.GetInt64(key);
    return AnswerNumber{static_cast<double>(value), std::to_string(value)};
  }
  if (type != kJsonDouble) return std::nullopt;
  const double value = document.GetDouble(key);
  if (!std::isfinite(value)) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return AnswerNumber{value, text};
}

std::string Refused(const std::string& code) {
  static const std::string kCode = SysText("返回代码 ");
  return kCode + code;
}

// Empty when `key` is absent, no number, or `taken`.
std::string CodeRefusal(const JsonDocument& document, std::string_view key, double taken) {
  const auto code = NumberAt(document, key);
  return code && code->value != taken ? Refused(code->text) : std::string();
}

}  // namespace

std::string ChannelRefusal(Kind kind, std::string_view answer) {
  if (kind == Kind::kNtfy || kind == Kind::kWebhook) return {};
  JsonDocument document;
  if (!document.Parse(Utf8ToGbk(answer))) return {};
  switch (kind) {
    case Kind::kDingTalk:
      return CodeRefusal(document, "errcode", 0);
    case Kind::kFeishu:
      // The newer robots answer "code", the older ones "StatusCode".
      return NumberAt(document, "code") ? CodeRefusal(document, "code", 0)
                                        : CodeRefusal(document, "StatusCode", 0);
    case Kind::kBark:
      return CodeRefusal(document, "code", 200);
    case Kind::kTelegram: {
      if (document.GetType("ok") != kJsonBoolean || document.GetBool("ok")) return {};
      const auto code = NumberAt(document, "error_code");
      return code ? Refused(code->text) : SysText("返回失败");
    }
    case Kind::kNtfy:
    case Kind::kWebhook:
      break;
  }
  return {};
}

}  // namespace veltrane
