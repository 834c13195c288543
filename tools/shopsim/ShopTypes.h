#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Plain values that the shop simulator takes and hands back. Every text a
// caller gives here is UTF-8; the simulator turns it into the bytes each shop
// answer carries (GBK pages, \u escapes, UTF-8 JSONP).

namespace veltrane {

struct ShopSimulatorOptions {
  int port = 0;  // 0: any free port on 127.0.0.1
  bool tls = false;
  // Serve (over TLS and in CONNECT tunnels) a certificate for "wrong.example"
  // (signed by the same test CA) instead of one for 127.0.0.1 and localhost.
  bool wrongNameCertificate = false;
  int workerThreads = 32;  // connections served at once; hung ones count
};

inline constexpr std::string_view kWrongCertificateName = "wrong.example";

// One JD item as the item page, the customer-service check and the stock
// service describe it.
struct JdItemState {
  std::string name;   // product name inside the page title
  std::string title;  // whole <title> text; empty: name + "【行情 报价 价格 评测】-京东"
  std::string category = "9987,653,655";  // written as "cat: [" + category + "],"
  bool inStock = false;                   // stock text "有货" or "无货"
  std::string stockDesc;                  // whole stock text; empty: the usual one for inStock
  std::string price = "5999.00";          // stock.jdPrice.p; "-1" when the shop has no price
  bool offShelf = false;                  // page carries "已下柜"
  std::string venderId = "1000000127";    // seller id of the customer-service check (digits)
  std::string shipper = "京东";           // inside serviceInfo's red span
  bool brokenQuoteField = false;          // stock answer carries a field holding "\"
  // The item page in UTF-8, named only in the Content-Type header (no meta tag).
  bool utf8Page = false;
};

// One Tmall item as its mobile page describes it.
struct TmallItemState {
  std::string title;                     // item.title
  long long quantity = 0;                // skuCore.sku2info['0'].quantity
  std::optional<long long> startTimeMs;  // trade.startTime; nullopt: field absent
  bool offShelf = false;                 // page carries "已下架"
  // The page in UTF-8, named only in the Content-Type header (no meta tag).
  bool utf8Page = false;
  // A hostile shop: item.title wrapped in this many arrays (0: the text).
  int titleNesting = 0;
  std::string price = "99.00";  // skuCore.sku2info['0'].price.priceText; empty: absent
};

// One answer of an item's schedule: the item as that answer shows it, sent
// after `delay`, so that tests can make the answers of overlapping checks
// arrive out of order.
template <typename Item>
struct ScheduledAnswer {
  Item item;
  std::chrono::milliseconds delay{0};
};
using JdSchedule = std::vector<ScheduledAnswer<JdItemState>>;
using TmallSchedule = std::vector<ScheduledAnswer<TmallItemState>>;

enum class ShopFaultKind {
  kNone,                // answer normally (after the delay, if any)
  kHang,                // never answer; released when the client closes or Stop()
  kResetMidBody,        // status line, headers, half the body, then a TCP reset
  kCloseWithoutAnswer,  // close the connection after reading the request
  kHttpError,           // answer with ShopFault::status and a short text body
  kGarbageResponse,     // bytes that are not HTTP at all, then close
  kGarbageBody,         // 200 with a body of binary noise
  kTruncatedBody,       // 200 with the first half of the normal body (a valid exchange)
  kInvalidGbk,          // 200 with the normal body spoilt by bytes that are not GBK
  kEndlessBody,         // 200, chunked, streams until the client closes or Stop()
  kRedirect,            // ShopFault::status (3xx) with Location: ShopFault::location
  kTrickle,             // the normal answer, one body byte every ShopFault::every
  kPaddedBody,          // the normal body followed by spaces up to ShopFault::bodyBytes
};

struct ShopFault {
  ShopFaultKind kind = ShopFaultKind::kNone;
  std::chrono::milliseconds delay{0};     // waited before the fault or the answer
  int status = 500;                       // for kHttpError and kRedirect
  std::string location{};                 // for kRedirect
  std::chrono::milliseconds every{1000};  // for kTrickle
  std::size_t bodyBytes = 0;              // for kPaddedBody
};

// Which requests a fault applies to: those whose path starts with pathPrefix
// (empty: every path) and, when itemId is not empty, that name that item (the
// "/ID.html" path, or the query keys skuId, pid or id).
struct FaultScope {
  std::string pathPrefix;
  std::string itemId;
  bool operator==(const FaultScope&) const = default;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What a POST to a /hook/ path (a push channel's webhook) is answered with.
struct HookAnswer {
  int status = 200;
  // Taken by every channel kind that reads its answer but Bark, which wants "code":200.
  std::string body = R"({"errcode":0,"code":0,"ok":true})";
  std::string contentType = "application/json";
};

// One request as it arrived. Texts are the bytes on the wire, not decoded.
struct RecordedRequest {
  std::uint64_t sequence = 0;  // 1, 2, 3… in arrival order over the simulator's life
  bool tls = false;
  bool proxied = false;  // absolute-form target ("http://host/…") or a CONNECT
  std::string method;
  std::string target;   // as on the request line
  std::string path;     // target up to the first '?' (for a proxied one, the path part of the URL)
  std::string query;    // after the first '?', empty when none
  std::string version;  // "HTTP/1.1"
  std::vector<std::string> headerLines;  // every header line, in order, without CR LF
  HeaderList headers;  // the same lines split at the first ':', values with spaces around trimmed
  std::string body;

  // Value of the first header with this name (ASCII case-insensitive); empty when absent.
  [[nodiscard]] std::string Header(std::string_view name) const;
  [[nodiscard]] bool HasHeader(std::string_view name) const;
};

// One post to the push service ("/" + key + ".send").
struct PushPost {
  std::string key;   // path between "/" and ".send"; may be empty
  std::string body;  // raw body bytes
  // The body split at '&' and the first '='; %XX decoded, '+' left as it is
  // (the program sends its fields without URL encoding).
  HeaderList fields;
  std::string text;  // first "text" field, empty when absent
  std::string desp;  // first "desp" field, empty when absent
  std::vector<std::string> headerLines;
  HeaderList headers;
};

}  // namespace veltrane
