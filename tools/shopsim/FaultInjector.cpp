/*
 * Spoils an answer that has already been prepared, in the way a ShopFault asks for. Apply first
 * serves the delay and then follows one of two routes. Some kinds only edit the response, which
 * cpp-httplib then sends as usual. The others write raw bytes or nothing to the connection and
 * call Abort, so that cpp-httplib cannot add a second answer behind them. Loops that could run
 * long watch the stop signal.
 */
#include "shopsim/FaultInjector.h"

#include <string>
#include <thread>

#include "shopsim/TestEndpoints.h"

namespace veltrane {
namespace {

constexpr std::chrono::milliseconds kPollSlice{20};
constexpr size_t kChunkSize = 8192;

// Bytes that are neither an HTTP status line nor text: the same every time.
std::string Noise(size_t n) {
  std::string out(n, '\0');
  std::uint32_t seed = 0x2545F491u;
  for (auto& c : out) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same bytes on every run. The top byte
    // is used because the low bits of such a generator repeat after a few steps.
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  // Needs n of at least 1; the callers ask for 512 and 1024.
  out[0] = '\x16';  // never "HTTP/" at the front
  return out;
}

// Only a label for the status line; clients go by the number, so a general word is enough for the
// rest.
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

std::string ContentTypeOf(const httplib::Response& response) {
  const std::string type = response.get_header_value("Content-Type");
  return type.empty() ? "text/plain" : type;
}

void ResetMidBody(httplib::Response& response, ConnectionStream& connection) {
  std::string body = response.body.empty() ? TestEndpoints::Filler(2048) : response.body;
  // cpp-httplib leaves the status at -1 until something sets it, and a raw status line needs a
  // real number.
  const int status = response.status <= 0 ? 200 : response.status;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                     "\r\nContent-Type: " + ContentTypeOf(response) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // The head announces the full length but only half follows: of a 2048-byte body 1024 bytes are
  // sent. At least one byte goes out, so the client has begun reading the body.
  connection.WriteRaw(head + body.substr(0, std::max<size_t>(1, body.size() / 2)));
  // Let the partial answer leave before the reset overtakes it.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // This only marks the connection; the reset itself is sent when the stream's destructor closes
  // the socket.
  connection.Abort(true);
}

void StreamForever(ConnectionStream& connection, StopSignal& stop) {
  connection.WriteRaw(
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
  char size[16];
  // Chunk sizes are written in hexadecimal, so 8192 becomes "2000".
  std::snprintf(size, sizeof size, "%zx\r\n", kChunkSize);
  const std::string chunk = size + TestEndpoints::Filler(kChunkSize) + "\r\n";
  // The closing zero-length chunk is never sent, so the client sees no end. The loop stops when
  // the simulator stops or a write fails, for example because the client has left.
  while (!stop.Raised() && connection.WriteRaw(chunk)) {
  }
  connection.Abort(false);
}

// The whole answer announced, then its body one byte at a time: a client
// that only bounds the silence between bytes never gives up.
void Trickle(httplib::Response& response, ConnectionStream& connection, StopSignal& stop,
             std::chrono::milliseconds every) {
  const std::string body = response.body.empty() ? TestEndpoints::Filler(64) : response.body;
  const int status = response.status <= 0 ? 200 : response.status;
  connection.WriteRaw("HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                      "\r\nContent-Type: " + ContentTypeOf(response) +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  for (char byte : body) {
    // The pause comes before each byte, the first included, so 64 bytes at 100 ms take about 6.4
    // seconds. PeerGone is asked as well because a write can still succeed just after the client
    // has closed.
    if (stop.WaitFor(every) || connection.PeerGone() ||
        !connection.WriteRaw(std::string_view(&byte, 1)))
      break;
  }
  connection.Abort(false);
}

void SpoilGbk(httplib::Response& response) {
  // 0xFF never starts a GBK character, 0x81 0x7F is a lead byte with an
  // impossible trail, and a lone lead byte ends the text.
  static constexpr std::string_view kBad = "\xff\x81\x7f";
  std::string body = response.body.empty() ? std::string("shopsim") : response.body;
  const size_t title = body.find("<title>");
  // The 7 is the length of "<title>", which puts the bad bytes at the start of the title text; a
  // body without that tag gets them at its front.
  body.insert(title == std::string::npos ? 0 : title + 7, kBad);
  body += '\x81';
  response.body = std::move(body);
}

}  // namespace

// Names must match exactly, and several may mean one kind. "500" selects only the kind: the status
// sent comes from the fault's own field.
std::optional<ShopFaultKind> FaultInjector::KindNamed(std::string_view name) {
  if (name == "none") return ShopFaultKind::kNone;
  if (name == "hang") return ShopFaultKind::kHang;
  if (name == "reset") return ShopFaultKind::kResetMidBody;
  if (name == "close") return ShopFaultKind::kCloseWithoutAnswer;
  if (name == "500" || name == "status") return ShopFaultKind::kHttpError;
  if (name == "garbage") return ShopFaultKind::kGarbageResponse;
  if (name == "garbage-body") return ShopFaultKind::kGarbageBody;
  if (name == "truncated" || name == "truncated-json" || name == "truncated-jsonp") {
    return ShopFaultKind::kTruncatedBody;
  }
  if (name == "invalid-gbk") return ShopFaultKind::kInvalidGbk;
  if (name == "endless") return ShopFaultKind::kEndlessBody;
  if (name == "redirect") return ShopFaultKind::kRedirect;
  if (name == "trickle") return ShopFaultKind::kTrickle;
  if (name == "padded") return ShopFaultKind::kPaddedBody;
  if (name == "verify") return ShopFaultKind::kVerificationPage;
  return std::nullopt;
}

void FaultInjector::Apply(const ShopFault& fault, httplib::Response& response,
                          ConnectionStream& connection, StopSignal& stop) {
  // The delay applies to every kind, so kNone with a delay is simply a slow but correct answer. A
  // stop during the wait ends the connection unanswered.
  if (fault.delay.count() > 0 && stop.WaitFor(fault.delay)) {
    connection.Abort(false);
    return;
  }
  switch (fault.kind) {
    case ShopFaultKind::kNone:
      return;
    case ShopFaultKind::kHang:
      // Waiting in short slices lets the worker notice a client that gives up, not just a stop.
      while (!stop.WaitFor(kPollSlice) && !connection.PeerGone()) {
      }
      connection.Abort(false);
      return;
    case ShopFaultKind::kCloseWithoutAnswer:
      connection.Abort(false);
      return;
    case ShopFaultKind::kResetMidBody:
      ResetMidBody(response, connection);
      return;
    case ShopFaultKind::kHttpError:
      response.status = fault.status;
      response.set_content("shopsim fault: status " + std::to_string(fault.status) + "\n",
                           "text/plain");
      if (!fault.retryAfter.empty()) response.set_header("Retry-After", fault.retryAfter);
      return;
    case ShopFaultKind::kVerificationPage:
      // What a shop sends instead of the item when it wants a human: no
      // title, no item data, and a slider to drag.
      response.status = 200;
      response.set_content(
          "<html><head><meta charset=\"utf-8\"></head><body><div id=\"captcha\">"
          "\xe8\xaf\xb7\xe5\xae\x8c\xe6\x88\x90\xe5\xae\x89\xe5\x85\xa8"
          "\xe9\xaa\x8c\xe8\xaf\x81</div></body></html>",
          "text/html; charset=utf-8");
      return;
    case ShopFaultKind::kGarbageResponse:
      // Noise stands where the status line belongs, so the client cannot parse any answer;
      // kGarbageBody instead keeps valid HTTP around the noise.
      connection.WriteRaw(Noise(512));
      connection.Abort(false);
      return;
    case ShopFaultKind::kGarbageBody:
      response.status = 200;
      response.set_content(Noise(1024), "application/octet-stream");
      return;
    case ShopFaultKind::kTruncatedBody:
      // Halves by bytes and rounds down, so 5 bytes become 2 and a single byte leaves an empty
      // body. The cut may fall inside a multi-byte character.
      response.body.resize(response.body.size() / 2);
      return;
    case ShopFaultKind::kInvalidGbk:
      SpoilGbk(response);
      return;
    case ShopFaultKind::kEndlessBody:
      StreamForever(connection, stop);
      return;
    case ShopFaultKind::kRedirect:
      // A status outside 300-399 would not be a redirect, so 302 takes its place.
      response.status = fault.status >= 300 && fault.status <= 399 ? fault.status : 302;
      response.set_header("Location", fault.location);
      response.set_content("moved\n", "text/plain");
      return;
    case ShopFaultKind::kTrickle:
      Trickle(response, connection, stop, fault.every);
      return;
    case ShopFaultKind::kPaddedBody:
      // Only ever lengthens: a 10-byte body with bodyBytes 100 gains 90 trailing spaces, while a
      // longer one stays whole.
      if (response.body.size() < fault.bodyBytes) response.body.resize(fault.bodyBytes, ' ');
      return;
  }
}

}  // namespace veltrane
