/*
 * Turns admin HTTP requests into reads and changes of a ShopState. Handle answers the two GET
 * listings first, refuses other methods than POST, then picks a branch by path. The branches read
 * parameters through small helpers that leave a value alone when its key is absent, so a request
 * needs to name only what it changes. Problems are gathered in one failure text, which Answer
 * finally turns into "ok" or a 400.
 */
#include "shopsim/AdminEndpoints.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <string>

#include "shopsim/FaultInjector.h"

namespace veltrane {
namespace {

// Accepts the text only if the whole of it is a decimal number: "12x" stops before the x and gives
// nothing, as do empty text, a leading space or plus sign, and a value too large for long long.
std::optional<long long> NumberOf(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads a key that is present; sets `failure` when it is not a number.
bool ReadNumber(const httplib::Request& parsed, const char* key, long long& out,
                std::string& failure) {
  // An absent key returns false without setting `failure`, so callers tell "not given" from
  // "malformed" by looking at `failure`, not at the result.
  if (!parsed.has_param(key)) return false;
  const auto value = NumberOf(parsed.get_param_value(key));
  if (!value) {
    failure = std::string("not a number: ") + key;
    return false;
  }
  out = *value;
  return true;
}

// A present key with any other value, even an empty one or "TRUE", switches the flag off; an
// absent key keeps it.
void ReadFlag(const httplib::Request& parsed, const char* key, bool& out) {
  if (parsed.has_param(key)) {
    const std::string value = parsed.get_param_value(key);
    out = value == "1" || value == "true" || value == "yes";
  }
}

// A key given with an empty value clears the text, while an absent key keeps it.
void ReadText(const httplib::Request& parsed, const char* key, std::string& out) {
  if (parsed.has_param(key)) out = parsed.get_param_value(key);
}

void Answer(httplib::Response& response, const std::string& failure) {
  if (failure.empty()) {
    response.set_content("ok\n", "text/plain");
  } else {
    response.status = 400;
    response.set_content(failure + "\n", "text/plain");
  }
}

std::string ListRequests(const ShopState& state) {
  std::string text;
  for (const auto& request : state.Requests()) {
    text += std::to_string(request.sequence) + " " + request.method + " " + request.target + "\n";
  }
  return text;
}

std::string ListPushes(const ShopState& state) {
  std::string text;
  for (const auto& post : state.PushPosts()) text += post.key + " " + post.body + "\n";
  return text;
}

}  // namespace

void AdminEndpoints::Handle(ShopState& state, const RecordedRequest& request,
                            const httplib::Request& parsed, httplib::Response& response) {
  const std::string& path = request.path;
  if (request.method == "GET" && path == "/admin/requests") {
    response.set_content(ListRequests(state), "text/plain");
    return;
  }
  if (request.method == "GET" && path == "/admin/pushes") {
    response.set_content(ListPushes(state), "text/plain");
    return;
  }
  // An unknown path asked for with GET therefore gets 405, not 404.
  if (request.method != "POST") {
    response.status = 405;
    response.set_content("use POST\n", "text/plain");
    return;
  }

  std::string failure;
  // The prefix is 10 characters long, so the size check demands a non-empty id; a bare
  // "/admin/jd/" falls through to the 404 branch.
  if (path.starts_with("/admin/jd/") && path.size() > 10) {
    const std::string id = path.substr(10);
    // Works on a copy of the stored state, so that fields whose keys are absent go back unchanged.
    JdItemState item = state.JdItem(id);
    ReadFlag(parsed, "stock", item.inStock);
    ReadFlag(parsed, "offshelf", item.offShelf);
    ReadFlag(parsed, "utf8", item.utf8Page);
    ReadFlag(parsed, "brokenquote", item.brokenQuoteField);
    ReadText(parsed, "price", item.price);
    ReadText(parsed, "name", item.name);
    ReadText(parsed, "title", item.title);
    ReadText(parsed, "cat", item.category);
    ReadText(parsed, "vender", item.venderId);
    ReadText(parsed, "shipper", item.shipper);
    ReadText(parsed, "desc", item.stockDesc);
    state.SetJdItem(id, item);
  } else if (path.starts_with("/admin/tmall/") && path.size() > 13) {
    const std::string id = path.substr(13);
    TmallItemState item = state.TmallItem(id);
    ReadNumber(parsed, "quantity", item.quantity, failure);
    // "none" has to be tested before the number is read, since ReadNumber would report it as a
    // failure.
    if (parsed.get_param_value("start") == "none") {
      item.startTimeMs.reset();
    } else if (long long start = 0; ReadNumber(parsed, "start", start, failure)) {
      item.startTimeMs = start;
    }
    ReadText(parsed, "title", item.title);
    ReadText(parsed, "price", item.price);
    ReadFlag(parsed, "offshelf", item.offShelf);
    ReadFlag(parsed, "utf8", item.utf8Page);
    if (long long nesting = 0; ReadNumber(parsed, "nesting", nesting, failure)) {
      // Deep enough for any test, small enough to stay a page.
      if (nesting < 0 || nesting > 1'000'000) failure = "nesting outside 0-1000000";
      item.titleNesting = static_cast<int>(nesting);
    }
    // One bad number discards the whole change, including the keys that were read correctly.
    if (failure.empty()) state.SetTmallItem(id, item);
  } else if (path == "/admin/fault") {
    // Starts from the defaults, not from a fault set earlier: keys left out fall back instead of
    // carrying over.
    ShopFault fault;
    const auto kind = FaultInjector::KindNamed(parsed.get_param_value("kind"));
    // Without the key the lookup gets empty text and finds no kind, which leaves the default kind
    // in place; only a name that was given and is unknown is an error.
    if (parsed.has_param("kind") && !kind) failure = "unknown fault kind";
    if (kind) fault.kind = *kind;
    long long number = 0;
    if (ReadNumber(parsed, "delay", number, failure))
      fault.delay = std::chrono::milliseconds(number);
    if (ReadNumber(parsed, "status", number, failure)) fault.status = static_cast<int>(number);
    if (ReadNumber(parsed, "every", number, failure))
      fault.every = std::chrono::milliseconds(number);
    if (ReadNumber(parsed, "bytes", number, failure))
      fault.bodyBytes = static_cast<std::size_t>(number);
    fault.location = parsed.get_param_value("location");
    if (failure.empty()) {
      state.SetFault({parsed.get_param_value("path"), parsed.get_param_value("item")}, fault);
    }
  } else if (path == "/admin/clear-faults") {
    state.ClearFaults();
  } else if (path == "/admin/latency") {
    long long ms = 0;
    if (ReadNumber(parsed, "ms", ms, failure)) state.SetLatency(std::chrono::milliseconds(ms));
  } else if (path == "/admin/promo") {
    // Both values are set together, so giving one alone passes the other as empty text.
    if (parsed.has_param("pin") || parsed.has_param("ticket")) {
      state.SetPromoAccount(parsed.get_param_value("pin"), parsed.get_param_value("ticket"));
    }
    if (parsed.has_param("link")) state.SetPromoLink(parsed.get_param_value("link"));
    if (!parsed.body.empty()) state.SetPromoBody(parsed.body);
  } else if (path == "/admin/hook") {
    HookAnswer answer;
    long long status = 0;
    if (ReadNumber(parsed, "status", status, failure)) {
      if (status < 100 || status > 599) failure = "status out of range";
      answer.status = static_cast<int>(status);
    }
    ReadText(parsed, "type", answer.contentType);
    if (!parsed.body.empty()) answer.body = parsed.body;
    // Without a path parameter the answer is stored under the prefix that all accepted hook paths
    // begin with.
    std::string prefix = "/hook/";
    ReadText(parsed, "path", prefix);
    if (!prefix.starts_with("/hook/")) failure = "path must start with /hook/";
    if (failure.empty()) state.SetHookAnswer(prefix, answer);
  } else if (path == "/admin/reset") {
    state.Reset();
  } else {
    response.status = 404;
    failure = "unknown admin path";
  }
  // Answer sets 400 for any failure text, so the 404 of an unknown path is noted first and put
  // back afterwards.
  const int status = response.status;
  Answer(response, failure);
  if (status == 404) response.status = 404;
}

}  // namespace veltrane
