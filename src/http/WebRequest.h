#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/RequestHandle.h"
#include "http/RequestOutcome.h"
#include "http/TransportSettings.h"

namespace veltrane {

// The optional parameters of WebRequest, in their order (the address is the
// first). Omitted members keep their "not given" state: an empty optional, a
// null pointer, an empty view (for texts whose omission means empty text).
// Pointers refer to the caller's variables, which WebRequest writes where
// stated; views and pointers need only outlive the call. Texts are system
// text (GBK bytes); bodies are raw bytes.
//
// Example: WebRequest(url, {.method = 1, .bodyText = body});
// (Every member has a default initializer so that designated initializers that
// name only a few stay free of missing-initializer warnings.)
struct WebRequestOptions {
  // Index into the method table: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS,
  // 5 DELETE, 6 TRACE, 7 CONNECT; out of range or omitted: GET.
  std::optional<int> method{};
  // Sent when bodyBytes is empty.
  std::string_view bodyText{};
  // In/out: "name=value; ..." cookie text. Only when given is a Cookie header
  // sent (even an empty one) and are the server's cookies merged into it.
  // Every "Cookie:" in it is deleted first, and written back.
  std::string* cookies = nullptr;
  // Out: the first name=value of each Set-Cookie line, joined by "; "; with
  // merging, the merged cookie text.
  std::string* responseCookies = nullptr;
  // Extra request header lines ("Name: value"), separated by CR LF.
  std::string_view headers{};
  // Out: the final response's header lines, without the status line, joined
  // by CR LF.
  std::string* responseHeaders = nullptr;
  // Out: the HTTP status code, 0 when no response arrived.
  int* statusCode = nullptr;
  // True: a redirect answer is returned as it is instead of followed.
  std::optional<bool> noRedirect{};
  // When not empty, sent as the body instead of bodyText.
  std::string_view bodyBytes{};
  // "host:port" of an HTTP proxy; empty: none set here, so the system's
  // proxy settings (http_proxy, https_proxy, no_proxy) apply.
  std::string_view proxy{};
  // -1: the request object's own time-outs; below 1 or omitted: 15 s (or
  // the transport's DefaultTimeoutSeconds); else this many seconds; each phase
  // alone, never the whole request (see RequestTimeoutsFor).
  std::optional<int> timeoutSeconds{};
  // Login used when both proxy and proxyUser are given.
  std::string_view proxyUser{};
  std::string_view proxyPassword{};
  // 1 (default): the login is for the proxy, and also sent at once as a Basic
  // Proxy-Authorization header (to the proxy only); 0: for the server, used
  // when it asks.
  std::optional<int> credentialTarget{};
  // A handle to use instead of the calling thread's own.
  RequestHandle* requestObject = nullptr;
  // Default true: merge the server's cookies into `cookies`.
  std::optional<bool> autoMergeCookies{};
  // Default true: add Accept, Referer, Accept-Language, User-Agent (and for
  // POST a form Content-Type) where the header text lacks them.
  std::optional<bool> addDefaultHeaders{};
  // Default true: capitalise the header names ("user-agent" → "User-Agent").
  std::optional<bool> normalizeHeaderNames{};
  // Out: how the request ended (answered with a status, or why it failed).
  // Written whenever the other out parameters are.
  RequestOutcome* outcome = nullptr;
  // When given, Cancel on it abandons the request at once (a failure whose
  // outcome is kCancelled); a request started after the cancel fails at once.
  CancelToken* cancel = nullptr;
  // When given and smaller than the transport's MaxBodyBytes (or that is 0),
  // the largest body this request accepts.
  std::optional<std::size_t> maxBodyBytes{};
  // CA bundle, body limit and time-outs; omitted: TransportSettings::Defaults().
  const TransportSettings* transport = nullptr;
};

// Makes one blocking HTTP(S) request and returns the raw response body
// (never decoded). TLS certificates are always verified; redirects follow
// only to http and https addresses (at most 10).
//
// Every request ends within RequestDeadlineSeconds, however slowly its answer
// arrives, besides the time-outs of each phase.
//
// Failure: any transport failure (invalid address, no connection, time-out,
// TLS failure, a connection broken mid-answer, a body over MaxBodyBytes or
// the request's own limit, a cancel) gives
// an empty body, empty responseHeaders and statusCode 0, and responseCookies
// as cookie extraction and merging make them from no headers. Only when no
// request handle can be made does it return at once, leaving every out
// parameter unwritten. Nothing throws.
//
// Any thread may call it, many at once. Each thread keeps its own handle, so
// that its connections are reused from one call to the next; a given
// requestObject must not be in use on another thread.
//
// Bytes on the wire: the address, header values and a text body go out as
// the system text bytes they are (GBK); nothing is re-encoded.
std::string WebRequest(std::string_view url, const WebRequestOptions& options = {});

// The cookie text WebRequest makes from response header text: for every line
// named exactly "Set-Cookie" (case-sensitive), its first name=value pair,
// trimmed; the pairs joined by "; ".
[[nodiscard]] std::string ResponseCookiesFromHeaders(std::string_view responseHeaders);

}  // namespace veltrane
