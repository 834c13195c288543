/*
 * Turns the raw bytes of a request head into a RecordedRequest and decodes the escaped text that
 * forms carry. ParseRequestHead cuts the head into lines, takes the request line apart, then
 * stores each header line twice, raw and as a trimmed name and value. Lookups through Header and
 * HasHeader work on that second list, so they find nothing until parsing has filled it.
 * SplitFormFields rests on PercentDecode in the same way for bodies.
 */
#include "shopsim/RequestHead.h"

#include <cctype>

namespace veltrane {
namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path part of an absolute URL: from the first '/' after "scheme://".
std::string_view PathOfAbsolute(std::string_view url) {
  const size_t scheme = url.find("://");
  const size_t slash = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  return slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, which bytes from 0x80 up have where char is
    // signed, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The first match wins when a header is repeated. A missing header and an empty one both give an
// empty string; HasHeader tells them apart.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (EqualsIgnoreCase(header.first, name)) return true;
  }
  return false;
}

bool ParseRequestHead(std::string_view head, RecordedRequest& request) {
  std::vector<std::string_view> lines;
  // Lines may end in CRLF or a bare LF. The pieces are views into the caller's buffer, so they are
  // copied before they go into `request`.
  while (!head.empty()) {
    size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  if (lines.empty()) return false;

  const std::string_view requestLine = lines.front();
  // Splitting at the first and last space leaves inner spaces in the target: "GET /a b HTTP/1.1"
  // has the target "/a b".
  const size_t firstSpace = requestLine.find(' ');
  const size_t lastSpace = requestLine.rfind(' ');
  if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return false;
  request.method = requestLine.substr(0, firstSpace);
  request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  request.version = requestLine.substr(lastSpace + 1);
  const bool absolute =
      !request.target.starts_with("/") && request.target.find("://") != std::string::npos;
  request.proxied = absolute || request.method == "CONNECT";
  std::string_view local = absolute ? PathOfAbsolute(request.target) : request.target;
  const size_t question = local.find('?');
  request.path = local.substr(0, question);
  request.query =
      question == std::string_view::npos ? std::string() : std::string(local.substr(question + 1));

  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) break;  // end of the head
    request.headerLines.emplace_back(lines[i]);
    // Only the first colon splits, so "Host: h:80" keeps "h:80" as its value.
    const size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) {
      request.headers.emplace_back(std::string(TrimSpaces(lines[i])), std::string());
    } else {
      request.headers.emplace_back(std::string(TrimSpaces(lines[i].substr(0, colon))),
                                   std::string(TrimSpaces(lines[i].substr(colon + 1))));
    }
  }
  return true;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist: "%41" gives 4 * 16 + 1 = 65, 'A', while "%4" and "%zz" stay as text.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splitting comes before decoding, so "%26" and "%3D" can stand inside a value. "a=1&&b" gives
// three fields, the middle one empty; a trailing '&' adds none.
HeaderList SplitFormFields(std::string_view body) {
  HeaderList fields;
  while (!body.empty()) {
    const size_t amp = body.find('&');
    const std::string_view piece = body.substr(0, amp);
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      fields.emplace_back(PercentDecode(piece), std::string());
    } else {
      fields.emplace_back(PercentDecode(piece.substr(0, equals)),
                          PercentDecode(piece.substr(equals + 1)));
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return fields;
}

}  // namespace veltrane
