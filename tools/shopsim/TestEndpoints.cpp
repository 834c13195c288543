/*
 * Answers test requests by describing or obeying them. Echo reports the request as it was recorded
 * and takes only the choice of format from the parsed parameters; SetCookies, Redirect and Bytes
 * work from those parameters, while Status reads its code from the path. Numbers pass through
 * NumberOr, so malformed text turns into the endpoint's default or, for Status, into a refusal.
 * Nothing is kept between calls.
 */
#include "shopsim/TestEndpoints.h"

#include <charconv>
#include <cstdio>

#include "shopsim/RequestHead.h"

namespace veltrane {
namespace {

constexpr size_t kDefaultBytes = 2048;
// Bodies are built whole in memory, so this caps what one request can ask for at 64 MiB (67108864
// bytes).
constexpr size_t kMostBytes = 64u << 20;

// A JSON string of arbitrary bytes: ASCII as usual, every other byte as
// \u00XX, so the report stays ASCII and loses nothing.
std::string BytesJson(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += BytesJson(items[i]);
  }
  return out + "]";
}

// The whole text has to be a number in range: "302" gives 302, while "", "30x" and "+5" give the
// fallback.
long long NumberOr(std::string_view text, long long fallback) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

}  // namespace

std::string TestEndpoints::Filler(size_t n) {
  // The pattern is 65 bytes with its newline, and the last copy is cut to fit: n = 100 gives one
  // whole copy and 35 bytes more.
  static constexpr std::string_view kPattern =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_\n";
  std::string out;
  out.reserve(n);
  while (out.size() < n) out.append(kPattern.substr(0, n - out.size()));
  return out;
}

void TestEndpoints::Echo(const RecordedRequest& request, const httplib::Request& parsed,
                         httplib::Response& response) {
  // One entry per Cookie header, so a test can tell several headers from a single joined one.
  std::vector<std::string> cookies;
  for (const auto& [name, value] : request.headers) {
    if (EqualsIgnoreCase(name, "Cookie")) cookies.push_back(value);
  }
  if (parsed.get_param_value("format") == "json") {
    std::string json = "{\"method\":" + BytesJson(request.method);
    json += ",\"target\":" + BytesJson(request.target);
    json += ",\"version\":" + BytesJson(request.version);
    json += ",\"proxied\":" + std::string(request.proxied ? "true" : "false");
    json += ",\"tls\":" + std::string(request.tls ? "true" : "false");
    json += ",\"headerLines\":" + JsonList(request.headerLines);
    json += ",\"cookies\":" + JsonList(cookies);
    json += ",\"body\":" + BytesJson(request.body) + "}";
    response.set_content(json, "application/json");
    return;
  }
  std::string text;
  if (request.proxied) text += "proxied: yes\n";
  text += "method: " + request.method + "\n";
  text += "target: " + request.target + "\n";
  text += "version: " + request.version + "\n";
  text += "tls: " + std::string(request.tls ? "yes" : "no") + "\n";
  for (const auto& line : request.headerLines) text += "header: " + line + "\n";
  for (const auto& cookie : cookies) text += "cookie: " + cookie + "\n";
  text += "body-length: " + std::to_string(request.body.size()) + "\n";
  // The raw body goes last, so line breaks in it cannot be taken for report lines; body-length
  // above tells its size.
  text += "body:\n" + request.body;
  response.set_content(text, "text/plain; charset=utf-8");
}

void TestEndpoints::SetCookies(const httplib::Request& parsed, httplib::Response& response) {
  // Both parameters may repeat, and each value becomes a header line of its own. They differ only
  // in the spelling of the header name, so a client's case-insensitive matching can be tested.
  const size_t upper = parsed.get_param_value_count("c");
  const size_t lower = parsed.get_param_value_count("lc");
  if (upper == 0 && lower == 0) {
    response.headers.emplace("Set-Cookie", "sid=42; Path=/");
    response.headers.emplace("Set-Cookie", "lang=cn");
  }
  // Lines with CR or LF would split into headers of the caller's making.
  for (size_t i = 0; i < upper; ++i) {
    const std::string value = parsed.get_param_value("c", i);
    if (value.find_first_of("\r\n") == std::string::npos)
      response.headers.emplace("Set-Cookie", value);
  }
  for (size_t i = 0; i < lower; ++i) {
    const std::string value = parsed.get_param_value("lc", i);
    if (value.find_first_of("\r\n") == std::string::npos)
      response.headers.emplace("set-cookie", value);
  }
  response.set_content("cookies set\n", "text/plain");
}

void TestEndpoints::Redirect(const httplib::Request& parsed, httplib::Response& response) {
  const std::string to = parsed.has_param("to") ? parsed.get_param_value("to") : "/echo";
  // A missing or malformed status means 302, but a number outside 300 to 399, such as 404, is
  // refused with 400.
  const long long status = NumberOr(parsed.get_param_value("status"), 302);
  if (to.find_first_of("\r\n") != std::string::npos || status < 300 || status > 399) {
    response.status = 400;
    response.set_content("bad redirect\n", "text/plain");
    return;
  }
  response.status = static_cast<int>(status);
  response.headers.emplace("Location", to);
  response.set_content("redirect to " + to + "\n", "text/plain");
}

void TestEndpoints::Bytes(const httplib::Request& parsed, httplib::Response& response) {
  const long long asked = NumberOr(parsed.get_param_value("n"), kDefaultBytes);
  // The sign is tested before the cast, which would turn -1 into a huge size. So n=-1 gives an
  // empty body, and n=100000000 is cut to 67108864 bytes.
  const size_t n = asked < 0 ? 0 : std::min<size_t>(static_cast<size_t>(asked), kMostBytes);
  response.set_content(Filler(n), "text/plain");
}

void TestEndpoints::Status(const RecordedRequest& request, httplib::Response& response) {
  // The path must start with "/status/", as substr throws when the path is shorter than those 8
  // characters; sizeof also counts the NUL, hence the - 1. "/status/404" leaves "404".
  const std::string_view code = std::string_view(request.path).substr(sizeof("/status/") - 1);
  const long long status = NumberOr(code, 0);
  // The fallback 0 fails this test too, so text that is no number gets the same 400. Codes below
  // 200 are interim answers, after which a client would go on waiting for the final one.
  if (status < 200 || status > 599) {
    response.status = 400;
    response.set_content("bad status\n", "text/plain");
    return;
  }
  response.status = static_cast<int>(status);
  response.set_content("status " + std::to_string(status) + "\n", "text/plain");
}

}  // namespace veltrane
