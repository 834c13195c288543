/*
 * Takes each request from raw head to finished answer. Handle parses and records it, lets Route,
 * Proxy or Connect produce the normal answer, then waits out the latency and applies at most one
 * fault. Admin requests leave before recording, and tunnels leave before latency and faults. The
 * endpoints read item, push, hook and promo settings from the shared state, while page bodies come
 * from the page builders and test paths go to TestEndpoints.
 */
#include "shopsim/ShopRouter.h"

#include <charconv>
#include <string>
#include <vector>

#include "shopsim/AdminEndpoints.h"
#include "shopsim/FaultInjector.h"
#include "shopsim/RequestHead.h"
#include "shopsim/ShopPages.h"
#include "shopsim/ShopSimulator.h"
#include "shopsim/TestEndpoints.h"

namespace veltrane {
namespace {

constexpr std::string_view kPromoUserAgent = "jxj/3.5.22";

bool IsRead(const RecordedRequest& request) {
  return request.method == "GET" || request.method == "HEAD";
}

// "/100012043978.html" -> "100012043978"; empty for other paths.
std::string JdIdOfPath(std::string_view path) {
  // "/.html" is 6 characters long and holds no id, so a path needs at least 7. The 6 taken off
  // below are the leading '/' and ".html".
  if (!path.starts_with("/") || !path.ends_with(".html") || path.size() <= 6) return {};
  const std::string_view id = path.substr(1, path.size() - 6);
  return id.find('/') == std::string_view::npos ? std::string(id) : std::string();
}

// The id used to look up a fault for the item. The path comes first, then skuId, pid and id in
// that order; the first parameter present is used even when its value is empty.
std::string ItemIdOf(const RecordedRequest& request, const httplib::Request& parsed) {
  std::string id = JdIdOfPath(request.path);
  if (!id.empty()) return id;
  for (const char* key : {"skuId", "pid", "id"}) {
    if (parsed.has_param(key)) return parsed.get_param_value(key);
  }
  return {};
}

// A missing or empty callback parameter falls back to a fixed name, so the answer is still a
// well-formed call.
std::string CallbackOf(const httplib::Request& parsed) {
  const std::string callback = parsed.get_param_value("callback");
  return callback.empty() ? std::string("jQuery1000000") : callback;
}

// Empty pieces are kept: "a;;b" gives three pieces and empty text gives one. The cookie check
// relies on this to notice stray separators. The pieces are views into `text`.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// The cookie the shopping app sends, field by field in its order; an empty
// expected pin or ticket accepts any value.
bool PromoCookieMatches(std::string_view cookie, const ShopState::PromoSettings& promo) {
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"client_type", "android"}, {"app_id", "161"}, {"login_mode", "2"}, {"jxjpin", promo.pin},
      {"tgt", promo.ticket},      {"qwd_chn", "99"}, {"qwd_schn", "1"}};
  const auto fields = SplitOn(cookie, ';');
  // The count must match exactly, so a trailing ';' fails by adding an empty eighth field. Pieces
  // are not trimmed either: a space after ';' becomes part of the next name and the match fails.
  if (fields.size() != expected.size()) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t equals = fields[i].find('=');
    if (equals == std::string_view::npos || fields[i].substr(0, equals) != expected[i].first) {
      return false;
    }
    const std::string_view value = fields[i].substr(equals + 1);
    const bool open = expected[i].first == "jxjpin" || expected[i].first == "tgt";
    // With an empty expected pin or ticket, the field must still be there in its place, but its
    // value may be anything, even empty.
    if (open ? (!expected[i].second.empty() && value != expected[i].second)
             : value != expected[i].second) {
      return false;
    }
  }
  return true;
}

// Every 3 bytes become four 6-bit indexes into the alphabet: "a:b" is 0x613A62, which splits into
// 24, 19, 41 and 34 and gives "YTpi".
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over here. The missing ones count as zero bits and '=' fills the
  // group up to four characters: "M" gives "TQ==".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Reads leading digits and falls back to 0: "250x" gives 250, while "abc", "-5", empty text and a
// number too large for long long give 0.
long long MillisecondsOf(const std::string& text) {
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value < 0 ? 0 : value;
}

}  // namespace

void ShopRouter::Handle(std::string_view rawHead, const httplib::Request& parsed,
                        httplib::Response& response, ConnectionStream& connection) {
  RecordedRequest request;
  ParseRequestHead(rawHead, request);
  request.tls = connection.Tls();
  request.body = parsed.body;

  // Admin calls return before Record, so they neither show up among the recorded requests nor
  // suffer the latency and faults they may have set. A proxied request with such a path is meant
  // for another host and goes on as proxy traffic.
  if (!request.proxied && request.path.starts_with("/admin/")) {
    AdminEndpoints::Handle(state_, request, parsed, response);
    return;
  }
  const std::string itemId = ItemIdOf(request, parsed);
  state_.Record(request);

  // CONNECT has to leave here: its success reply is written straight to the connection, so there
  // is no answer in `response` to delay or spoil.
  if (request.method == "CONNECT") {
    Connect(request, response, connection);
    return;
  }
  // Filled by Route when the path brings its own delay or fault; it stays empty for proxied
  // requests.
  std::optional<ShopFault> pathFault;
  if (request.proxied) {
    Proxy(request, parsed, response);
  } else {
    Route(request, parsed, response, pathFault);
  }

  // The answer is already built at this point, so a state change made during the wait does not
  // alter its body. It can still change the fault, which is looked up afterwards.
  const auto latency = state_.Latency();
  if (latency.count() > 0 && stop_.WaitFor(latency)) {
    connection.Abort(false);
    return;
  }
  // A fault set in the state replaces the one from the path completely; the two are not merged, so
  // a page's own delay is lost when both exist.
  std::optional<ShopFault> fault = state_.FaultFor(request.path, itemId);
  if (!fault) fault = pathFault;
  if (fault) FaultInjector::Apply(*fault, response, connection, stop_);
}

// Order matters in this chain. Echo, hook and push paths come first because they accept methods
// other than GET and HEAD; the IsRead test then turns such methods away from everything below it.
void ShopRouter::Route(const RecordedRequest& request, const httplib::Request& parsed,
                       httplib::Response& response, std::optional<ShopFault>& pathFault) {
  const std::string& path = request.path;
  if (path == "/echo" || path.starts_with("/echo/")) {
    TestEndpoints::Echo(request, parsed, response);
  } else if (path.starts_with("/hook/") && request.method == "POST") {
    // A hook path is taken before the ".send" test, so a POST to "/hook/x.send" is a hook and not
    // a push. A GET to a hook path falls through to the 404 at the end.
    Hook(request, response);
  } else if (path.ends_with(".send")) {
    if (request.method != "POST") {
      response.status = 405;
      response.set_content("use POST\n", "text/plain");
    } else {
      Push(request, response);
    }
  } else if (!IsRead(request)) {
    response.status = 405;
    // Any single-segment ".html" path counts as a JD item, whatever its name. "/item.htm" lacks
    // the final 'l' and so reaches its own branch below.
    response.set_content("use GET\n", "text/plain");
  } else if (const std::string id = JdIdOfPath(path); !id.empty()) {
    const auto [item, delay] = state_.TakeJdPageAnswer(id);
    response.set_content(JdItemPage(id, item),
                         item.utf8Page ? "text/html; charset=utf-8" : "text/html; charset=gbk");
    // The delay travels as a fault so that the one wait in FaultInjector::Apply serves it, after
    // the general latency.
    if (delay.count() > 0) pathFault = ShopFault{.delay = delay};
  } else if (path == "/api/checkChat") {
    const std::string id = parsed.get_param_value("pid");
    response.set_content(JdChatAnswer(CallbackOf(parsed), state_.JdItem(id)),
                         "application/javascript; charset=utf-8");
  } else if (path == "/stock") {
    const std::string id = parsed.get_param_value("skuId");
    // The charset says gbk while the body is pure ASCII; those bytes read the same in both
    // encodings.
    response.set_content(
        JdStockAnswer(CallbackOf(parsed), id, parsed.get_param_value("area"), state_.JdItem(id)),
        "application/javascript; charset=gbk");
  } else if (path == "/item.htm") {
    const std::string id = parsed.get_param_value("id");
    if (id.empty()) {
      response.status = 404;
      response.set_content("no item id\n", "text/plain");
    } else {
      const auto [item, delay] = state_.TakeTmallPageAnswer(id);
      response.set_content(TmallItemPage(id, item),
                           item.utf8Page ? "text/html; charset=UTF-8" : "text/html; charset=GBK");
      if (delay.count() > 0) pathFault = ShopFault{.delay = delay};
    }
  } else if (path == "/promo") {
    Promo(request, response);
  } else if (path == "/promo/landing") {
    response.set_content(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Veltrane demo</title></head>"
        "<body><p>Promotion page of the local shop simulator.</p></body></html>\n",
        "text/html; charset=utf-8");
  } else if (path == "/set-cookie") {
    TestEndpoints::SetCookies(parsed, response);
  } else if (path == "/redirect") {
    TestEndpoints::Redirect(parsed, response);
  } else if (path == "/bytes") {
    TestEndpoints::Bytes(parsed, response);
  } else if (path.starts_with("/status/")) {
    TestEndpoints::Status(request, response);
  } else if (path == "/slow") {
    response.set_content("slow\n", "text/plain");
    ShopFault slow;
    // "/slow?ms=250" waits 250 ms on top of any latency set in the state.
    slow.delay = std::chrono::milliseconds(MillisecondsOf(parsed.get_param_value("ms")));
    pathFault = slow;
  } else if (path.starts_with("/fault/")) {
    // 7 is the length of "/fault/". An unknown name gets a plain 404 and leaves pathFault empty.
    const std::string name = path.substr(7);
    const auto kind = FaultInjector::KindNamed(name);
    if (!kind) {
      response.status = 404;
      response.set_content("unknown fault\n", "text/plain");
      return;
    }
    // Each fault needs a body of the matching kind to work on: a JSONP call, a GBK page or, for
    // the rest, a small JSON object. The name put into that object has already been accepted by
    // KindNamed.
    if (name == "truncated-jsonp") {
      JdItemState item = ShopSimulator::DefaultJdItem("100000000001");
      response.set_content(JdStockAnswer("jQuery1000000", "100000000001", "1_72_2799_0", item),
                           "application/javascript");
    } else if (name == "invalid-gbk") {
      response.set_content(JdItemPage("100000000001", ShopSimulator::DefaultJdItem("100000000001")),
                           "text/html; charset=gbk");
    } else {
      response.set_content(
          "{\"skuInfos\":[{\"unionUrl\":\"http://127.0.0.1/fault\"}],"
          "\"fault\":\"" +
              name + "\"}",
          "application/json");
    }
    ShopFault fault;
    fault.kind = *kind;
    pathFault = fault;
  } else {
    response.status = 404;
    response.set_content("not found\n", "text/plain");
  }
}

bool ShopRouter::ProxyLoginOk(const RecordedRequest& request, httplib::Response& response) {
  const auto login = state_.Proxy();
  // An empty user name switches the login check off, whatever the password is.
  if (login.user.empty()) return true;
  const std::string expected = "Basic " + Base64(login.user + ":" + login.password);
  // The whole header is compared, including the case of "Basic ". A missing header reads as empty
  // text and so ends in the 407.
  if (request.Header("Proxy-Authorization") == expected) return true;
  response.status = 407;
  response.headers.emplace("Proxy-Authenticate", "Basic realm=\"shopsim\"");
  response.set_content("proxy login required\n", "text/plain");
  return false;
}

void ShopRouter::Proxy(const RecordedRequest& request, const httplib::Request& parsed,
                       httplib::Response& response) {
  // Nothing is forwarded: the proxied request itself is echoed back, so a client can see what it
  // sent to its proxy.
  if (ProxyLoginOk(request, response)) TestEndpoints::Echo(request, parsed, response);
}

void ShopRouter::Connect(const RecordedRequest& request, httplib::Response& response,
                         ConnectionStream& connection) {
  // On a failed login the 407 stays in `response` and no tunnel is begun.
  if (!ProxyLoginOk(request, response)) return;
  // Whatever host the client names, the tunnel leads back to this server.
  connection.WriteRaw("HTTP/1.1 200 Connection established\r\n\r\n");
  // The tunnel begins only after the 200 is written, because a client waits for that reply before
  // it sends anything through.
  connection.BeginTunnel();
}

void ShopRouter::Push(const RecordedRequest& request, httplib::Response& response) {
  PushPost post;
  // Takes off the leading '/' and the 5 characters of ".send": "/abc.send" has 9 characters, so 9
  // - 1 - 5 = 3 are kept, "abc".
  post.key = request.path.substr(1, request.path.size() - 1 - 5);
  post.body = request.body;
  post.fields = SplitFormFields(request.body);
  for (const auto& [name, value] : post.fields) {
    // The first non-empty value wins when a field is repeated; `fields` still holds all of them in
    // the order sent.
    if (name == "text" && post.text.empty()) post.text = value;
    if (name == "desp" && post.desp.empty()) post.desp = value;
  }
  post.headerLines = request.headerLines;
  post.headers = request.headers;
  // `post` is moved away here, so everything it should hold must be set before this line.
  state_.AddPush(std::move(post));
  response.set_content(state_.PushAnswer(), "application/json");
}

void ShopRouter::Hook(const RecordedRequest& request, httplib::Response& response) {
  // The state chooses status, body and content type by path, so different hook paths can be given
  // different answers.
  const HookAnswer answer = state_.HookAnswerFor(request.path);
  response.status = answer.status;
  response.set_content(answer.body, answer.contentType);
}

void ShopRouter::Promo(const RecordedRequest& request, httplib::Response& response) {
  const auto promo = state_.Promo();
  // The user agent must match exactly, with case, and the cookie field by field; either mismatch
  // gives the same 403.
  if (request.Header("User-Agent") != kPromoUserAgent ||
      !PromoCookieMatches(request.Header("Cookie"), promo)) {
    response.status = 403;
    response.set_content("{\"code\":403,\"message\":\"not signed in\"}", "application/json");
    return;
  }
  // A configured body replaces the whole answer, even when it is empty, and the link is then
  // ignored.
  if (promo.body) {
    response.set_content(*promo.body, "application/json");
    return;
  }
  std::string link = promo.link;
  if (link.empty()) {
    // Without a configured link, the answer points to this server's own landing page, using the
    // scheme of the connection and the Host the client sent. That keeps the name and port by which
    // the client reached it.
    link = std::string(request.tls ? "https://" : "http://") + request.Header("Host") +
           "/promo/landing";
  }
  // The link may hold text from the Host header or the settings, so JsonQuoted escapes it to keep
  // the JSON valid.
  response.set_content("{\"skuInfos\":[{\"unionUrl\":" + JsonQuoted(link) + "}]}",
                       "application/json; charset=utf-8");
}

}  // namespace veltrane
