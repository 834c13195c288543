#include "http/WebRequest.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "http/Base64.h"
#include "http/CookieMerge.h"
#include "http/CurlHeaderList.h"
#include "http/ExtraCas.h"
#include "http/HeaderText.h"
#include "http/RequestHeaders.h"
#include "http/RequestTimeouts.h"
#include "http/ResponseCollector.h"
#include "http/TransportSettings.h"
#include "text/TextHelpers.h"

namespace veltrane {
namespace {

constexpr std::array<const char*, 8> kMethods = {"GET",     "POST",   "HEAD",  "PUT",
                                                 "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int kGet = 0;
constexpr int kPost = 1;
constexpr int kHead = 2;
constexpr int kPut = 3;

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

constexpr long kMaxRedirects = 10;
constexpr int kCredentialsForServer = 0;
constexpr int kCredentialsForProxy = 1;

// Headers libcurl adds by itself unless told not to; the request carries only
// the ones WebRequest sets.
const std::vector<std::string_view> kCurlOwnHeaders = {"Accept", "Content-Type", "Expect"};

// An address with a control byte is refused before anything is sent: it could
// split the Referer line, and libcurl would cut it at a NUL.
bool IsUsableUrl(std::string_view url) {
  if (url.empty()) return false;
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool IsOneLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void AddDefaultHeaders(std::string& headers, std::string_view url, int method) {
  auto addIfMissing = [&](std::string_view searched, std::string_view line) {
    if (FindText(headers, searched, 1, true) < 1) {
      headers += kLineBreak;
      headers += line;
    }
  };
  addIfMissing("Accept:", "Accept: */*");
  addIfMissing("Referer:", "Referer: " + std::string(url));
  addIfMissing("Accept-Language:", "Accept-Language: zh-cn");
  addIfMissing("User-Agent:", "User-Agent: " + std::string(kUserAgent));
  if (method == kPost) {
    addIfMissing("Content-Type:", "Content-Type: application/x-www-form-urlencoded");
  }
}

void SetHeaderLines(const std::string& headers, RequestHeaders& out) {
  if (headers.find(kLineBreak) == std::string::npos) {
    if (!headers.empty()) out.Set(HeaderName(headers), HeaderValue(headers));
    return;
  }
  for (const std::string& line : SplitText(headers, kLineBreak)) {
    if (line.empty()) continue;
    std::string name = HeaderName(line);
    std::string value = HeaderValue(line);
    // The transport keeps connections alive by itself.
    if (name == "Connection" && value == "keep-alive") continue;
    out.Set(name, value);
  }
}

void SetMethodAndBody(CURL* easy, int method, std::string_view body) {
  // A body pointer must never be null: libcurl would read the body from a
  // callback instead.
  const char* bodyData = body.empty() ? "" : body.data();
  auto setBody = [&] {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyData);
  };
  switch (method) {
    case kGet:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case kPost:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      setBody();
      return;
    case kHead:
      // An answer to HEAD has no body to wait for; a body given with HEAD is
      // not sent.
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      return;
    default:
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kMethods[static_cast<size_t>(method)]);
      break;
  }
  // PUT always carries a (maybe empty) body with its length; the others only
  // when there is one.
  if (!body.empty() || method == kPut) {
    if (method == kGet) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kMethods[kGet]);
    setBody();
  }
}

void SetTransportOptions(CURL* easy, const RequestTimeouts& timeouts) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // HTTP/1.1 keeps the header names as the server writes them; the
  // Set-Cookie scan is case-sensitive.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  // Caller headers go to the server only; the proxy login goes to the proxy
  // only, never through a tunnel to the server.
  curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

// The header lines of the final response, each as "name: value" whatever
// spacing the server used, joined by CR LF. A redirect's or an interim
// answer's headers, a proxy's CONNECT answer and chunked trailers are not
// part of it: they belong to no answer the caller reads.
std::string FinalHeaderText(CURL* easy) {
  std::string text;
  for (curl_header* header = curl_easy_nextheader(easy, CURLH_HEADER, -1, nullptr);
       header != nullptr; header = curl_easy_nextheader(easy, CURLH_HEADER, -1, header)) {
    if (!text.empty()) text += kLineBreak;
    text += header->name;
    text += ": ";
    text += header->value;
  }
  return text;
}

struct Outcome {
  std::string body;
  std::string headers;
  RequestOutcome result;
};

Outcome Run(std::string_view url, const WebRequestOptions& options, RequestHandle& handle,
            CURL* easy) {
  const TransportSettings& transport =
      options.transport != nullptr ? *options.transport : TransportSettings::Defaults();
  const bool addDefaults = options.addDefaultHeaders.value_or(true);
  const bool normalizeNames = options.normalizeHeaderNames.value_or(true);
  std::string headerText(options.headers);
  int method = options.method.value_or(kGet);
  if (method < 0 || method >= static_cast<int>(kMethods.size())) method = kGet;

  const std::string urlText(url);
  const bool urlUsable = IsUsableUrl(url);
  const RequestTimeouts timeouts =
      RequestTimeoutsFor(options.timeoutSeconds, transport.DefaultTimeoutSeconds());
  SetTransportOptions(easy, timeouts);
  // Held for the whole request: the connection's set-up reads them.
  const TransportSettings::ExtraCaSet extraCas = transport.ExtraCas();
  const std::shared_ptr<const TrustStore> trust = extraCas.pem ? extraCas.trust : SystemTrustStore();
  const bool toProxy = extraCas.pem && ProxyMayBeUsed(options.proxy);
  SetRequestTrust(easy, trust.get(), extraCas.pem.get(), toProxy ? extraCas.bundle.get() : nullptr);

  const std::string proxy(options.proxy);
  if (!proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, urlText.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.noRedirect.value_or(false) ? 0L : 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);

  if (addDefaults) AddDefaultHeaders(headerText, url, method);
  if (normalizeNames) headerText = CapitalizeHeaderNames(headerText);

  RequestHeaders serverHeaders;
  RequestHeaders proxyHeaders;
  const std::string user(options.proxyUser);
  const std::string password(options.proxyPassword);
  if (!proxy.empty() && !user.empty()) {
    // The login goes into header lines; one that could end a line, or that
    // libcurl would cut at a NUL, is refused before anything is sent.
    if (!IsOneLine(user) || !IsOneLine(password)) return {};
    int target = options.credentialTarget.value_or(kCredentialsForProxy);
    if (target == kCredentialsForProxy) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, password.c_str());
      // Basic only: the login already goes out in the header below, which
      // libcurl would not replace by a login of another scheme anyway.
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
      proxyHeaders.Set("Proxy-Authorization", "Basic " + Base64Encode(user + ":" + password));
    } else if (target == kCredentialsForServer) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
  }

  if (options.cookies != nullptr) {
    std::string& cookies = *options.cookies;
    if (!cookies.empty() && FindText(cookies, "Cookie:", 1, true) > 0) {
      cookies = ReplaceText(cookies, "Cookie:", "", true);
    }
    serverHeaders.Set("Cookie", cookies);
  }
  SetHeaderLines(headerText, serverHeaders);

  CurlHeaderList serverList;
  CurlHeaderList proxyList;
  if (!serverHeaders.ToCurlList(kCurlOwnHeaders, serverList) ||
      !proxyHeaders.ToCurlList({}, proxyList)) {
    return {};
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, serverList.Get());
  if (!proxyHeaders.IsEmpty()) curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyList.Get());

  SetMethodAndBody(easy, method, options.bodyBytes.empty() ? options.bodyText : options.bodyBytes);

  size_t bodyLimit = transport.MaxBodyBytes();
  if (options.maxBodyBytes && (bodyLimit == 0 || *options.maxBodyBytes < bodyLimit))
    bodyLimit = *options.maxBodyBytes;
  ResponseCollector collector(bodyLimit);
  collector.Attach(easy);
  if (!urlUsable) return {};
  Outcome outcome;
  const CURLcode code = handle.Perform(
      timeouts.idle, std::chrono::seconds(transport.RequestDeadlineSeconds()), options.cancel);
  outcome.result.curlCode = code;
  outcome.result.kind =
      options.cancel != nullptr && options.cancel->IsCancelled() && code != CURLE_OK
          ? RequestOutcome::Kind::kCancelled
          : OutcomeKindOf(code, collector.OverLimit());
  if (code != CURLE_OK) return outcome;

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  outcome.result.status = static_cast<int>(status);
  outcome.headers = FinalHeaderText(easy);
  outcome.body = collector.TakeBody();
  return outcome;
}

RequestHandle& ThreadRequestHandle() {
  thread_local RequestHandle handle;
  return handle;
}

}  // namespace

std::string WebRequest(std::string_view url, const WebRequestOptions& options) {
  try {
    RequestHandle& handle =
        options.requestObject != nullptr ? *options.requestObject : ThreadRequestHandle();
    CURL* easy = handle.BeginRequest();
    if (easy == nullptr) return {};

    Outcome outcome = Run(url, options, handle, easy);

    if (options.responseHeaders != nullptr) *options.responseHeaders = outcome.headers;
    if (options.statusCode != nullptr) *options.statusCode = outcome.result.status;
    if (options.outcome != nullptr) *options.outcome = outcome.result;
    std::string cookies = ResponseCookiesFromHeaders(outcome.headers);
    if (options.autoMergeCookies.value_or(true) && options.cookies != nullptr) {
      cookies = MergeCookies(*options.cookies, cookies);
    }
    if (options.responseCookies != nullptr) *options.responseCookies = std::move(cookies);
    return std::move(outcome.body);
  } catch (...) {
    // Only running out of memory gets here; it fails the request like any
    // other failure.
    return {};
  }
}

std::string ResponseCookiesFromHeaders(std::string_view responseHeaders) {
  std::string cookies;
  for (const std::string& line : SplitText(responseHeaders, kLineBreak)) {
    if (TextBefore(line, ": ") != "Set-Cookie") continue;
    // Only the first name=value survives; attributes such as the path or the
    // expiry follow the first ";".
    std::string pair = FindText(line, ";") > 0 ? TextBetween(line, "Set-Cookie:", ";")
                                               : ReplaceText(line, "Set-Cookie:", "", true);
    cookies += TrimText(pair);
    cookies += "; ";
  }
  if (cookies.ends_with("; ")) cookies.resize(cookies.size() - 2);
  return cookies;
}

}  // namespace veltrane
