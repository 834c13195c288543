/*
 * Runs WebRequest against a local shop simulator and two small socket servers, and checks both
 * what went out on the wire and what came back. The plain HTTP tests share one simulator that is
 * reset before each test, while every test has its own TransportSettings, which a helper puts into
 * the options. A test sends, then reads the recorded requests; loops clear that record before each
 * row, because OnlyRequest expects exactly one. Failures are judged by the status, the emptied
 * outputs and the outcome. The TLS tests start a shop of their own with the certificates they
 * need.
 */
#include "http/WebRequest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/RequestHandle.h"
#include "http/TransportSettings.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kDefaultUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The simulator lives for the whole suite, so the reset in SetUp is what lets a test count only
// its own requests. The transport settings are an ordinary member and therefore new for each test,
// so a limit or deadline set in one does not reach the next.
class WebRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Requests honour the environment's proxy settings, as the system's own
    // requests do; the simulator must be reached directly all the same.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    shop_ = std::make_unique<ShopSimulator>();
    ASSERT_TRUE(shop_->Start());
  }
  // Releasing the static pointer here ends the simulator before the program's static objects are
  // destroyed.
  static void TearDownTestSuite() { shop_.reset(); }
  void SetUp() override { shop_->Reset(); }

  // A request with this test's transport settings (each test has fresh ones).
  std::string Request(std::string_view url, WebRequestOptions options = {}) {
    // Only a missing transport is filled in, so a test can still pass its own.
    if (options.transport == nullptr) options.transport = &transport_;
    return WebRequest(url, options);
  }

  // The path is appended without escaping, which lets tests put line breaks, NUL or GBK bytes into
  // an address.
  static std::string Url(std::string_view path) { return shop_->BaseUrl() + std::string(path); }

  // The one request the simulator recorded since the test began.
  static RecordedRequest OnlyRequest() {
    std::vector<RecordedRequest> requests = shop_->Requests();
    // An ASSERT cannot be used in a function that returns a value, so a wrong count is reported
    // and the test goes on. With no request an empty record is returned, because back() on an
    // empty vector is undefined.
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.back();
  }

  static std::unique_ptr<ShopSimulator> shop_;
  TransportSettings transport_;
};

// A static data member that is not inline needs this definition outside the class.
std::unique_ptr<ShopSimulator> WebRequestTest::shop_;

// Header lines as they arrived, without the Host line that every request has.
std::vector<std::string> LinesWithoutHost(const RecordedRequest& request) {
  std::vector<std::string> lines;
  // The order of arrival is kept, so the tests that compare whole lists check the header order
  // too.
  for (const std::string& line : request.headerLines) {
    if (!line.starts_with("Host:")) lines.push_back(line);
  }
  return lines;
}

// Compares whole lines with their letter case, so "x-a: 1" does not count as "X-A: 1".
bool HasLine(const RecordedRequest& request, std::string_view line) {
  return std::find(request.headerLines.begin(), request.headerLines.end(), line) !=
         request.headerLines.end();
}

// Looks at the start of lines only, so the same text inside another header's value is not a match.
bool HasLineStarting(const RecordedRequest& request, std::string_view start) {
  return std::any_of(request.headerLines.begin(), request.headerLines.end(),
                     [&](const std::string& line) { return line.starts_with(start); });
}

TEST_F(WebRequestTest, UrlAloneSendsGetWithExactlyTheDefaultHeaders) {
  const std::string url = Url("/echo");
  // The stale text and the -1 show that the call overwrites both outputs and does not merely leave
  // them alone.
  std::string headers = "stale";
  int status = -1;
  std::string body = Request(url, {.responseHeaders = &headers, .statusCode = &status});

  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("method: GET\n"), std::string::npos);
  RecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.version, "HTTP/1.1");
  // Comparing the whole list fixes order and number as well, so one more header added by the HTTP
  // library would fail here. The Referer is the requested address itself.
  EXPECT_EQ(LinesWithoutHost(request),
            (std::vector<std::string>{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                                      std::string(kDefaultUserAgent)}));
  EXPECT_TRUE(request.body.empty());

  // The final response's header lines, CR LF between them, no status line.
  EXPECT_FALSE(headers.starts_with("HTTP/"));
  EXPECT_FALSE(headers.ends_with("\r\n"));
  EXPECT_NE(headers.find("Content-Type: text/plain"), std::string::npos);
  // The length is taken from the body received. The line may stand first or further on, hence the
  // two searches, and both want a CR LF after it, so it must not be the last line.
  const std::string lengthLine = "Content-Length: " + std::to_string(body.size());
  EXPECT_TRUE(headers.starts_with(lengthLine + "\r\n") ||
              headers.find("\r\n" + lengthLine + "\r\n") != std::string::npos)
      << headers;
}

// Codes 0 to 7 choose the method, and a missing code, 8 or -1 gives GET; 2 is HEAD, which has its
// own test below. Of the methods here only POST gets the form type, even with an empty body, and
// only if the caller's headers have no Content-Type in any letter case.
TEST_F(WebRequestTest, MethodsAndDefaultContentType) {
  struct Case {
    const char* name;
    std::optional<int> method;
    std::string body;
    std::string headers;
    std::string wantMethod;
    std::string wantContentType;  // empty: none sent
  };
  const std::string form = "Content-Type: application/x-www-form-urlencoded";
  const std::vector<Case> cases = {
      {"omitted", std::nullopt, "", "", "GET", ""},
      {"GET", 0, "", "", "GET", ""},
      {"POST with a form body", 1, "a=1&b=2", "", "POST", form},
      {"POST with an empty body", 1, "", "", "POST", form},
      {"POST keeps the caller's type in any case", 1, "{}", "content-type: text/json", "POST",
       "Content-Type: text/json"},
      {"POST keeps an upper-case type name", 1, "x", "CONTENT-TYPE: a/b", "POST",
       "CONTENT-TYPE: a/b"},
      {"PUT never gets a default type", 3, "data", "", "PUT", ""},
      {"OPTIONS", 4, "", "", "OPTIONS", ""},
      {"DELETE", 5, "", "", "DELETE", ""},
      {"TRACE", 6, "", "", "TRACE", ""},
      {"CONNECT", 7, "", "", "CONNECT", ""},
      {"8 is GET", 8, "", "", "GET", ""},
      {"-1 is GET", -1, "", "", "GET", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the record would still hold the previous row's request and OnlyRequest would
    // report two.
    shop_->ClearRequests();
    int status = 0;
    (void)Request(
        Url("/echo"),
        {.method = c.method, .bodyText = c.body, .headers = c.headers, .statusCode = &status});
    EXPECT_EQ(status, 200);
    RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, c.wantMethod);
    EXPECT_EQ(request.body, c.body);
    std::vector<std::string> types;
    for (const std::string& line : request.headerLines) {
      // 13 is the length of "content-type:". The size is tested first so that std::equal does not
      // read past the end of a shorter line, and only the line's letters are lowered because the
      // pattern already is lower case.
      if (line.size() > 13 && std::equal(line.begin(), line.begin() + 13, "content-type:",
                                         [](char a, char b) { return std::tolower(a) == b; })) {
        types.push_back(line);
      }
    }
    // Compared as a list, so a default type sent beside the caller's own would fail too.
    EXPECT_EQ(types, c.wantContentType.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.wantContentType});
  }
}

TEST_F(WebRequestTest, HeadReturnsHeadersWithoutBody) {
  std::string headers;
  int status = 0;
  std::string body =
      Request(Url("/bytes"), {.method = 2, .responseHeaders = &headers, .statusCode = &status});
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(body.empty());
  // The header gives the size that a GET would return, although no body follows. The request must
  // finish without waiting for those 2048 bytes.
  EXPECT_NE(headers.find("Content-Length: 2048"), std::string::npos);
  EXPECT_EQ(OnlyRequest().method, "HEAD");
}

TEST_F(WebRequestTest, CallerUserAgentReplacesTheDefaultOne) {
  const std::string url = Url("/echo");
  (void)Request(url, {.headers = "User-Agent: jxj/3.5.22"});
  // The caller's line goes first and the other defaults keep their usual order after it. The
  // default User-Agent must not be sent as a second line.
  EXPECT_EQ(LinesWithoutHost(OnlyRequest()),
            (std::vector<std::string>{"User-Agent: jxj/3.5.22", "Accept: */*", "Referer: " + url,
                                      "Accept-Language: zh-cn"}));
}

// With normalising off the letter case of names stays, but values are still trimmed and a line
// without a colon still sends nothing. Names are matched without regard to case in either mode, so
// "X-A: 1" followed by "x-a: 2" leaves only "x-a: 2".
TEST_F(WebRequestTest, HeaderNames) {
  struct Case {
    const char* name;
    std::string headers;
    // Unset counts as on, here and for normalize: the first row leaves out both and gets the
    // defaults and a capitalised name.
    std::optional<bool> addDefaults;
    std::optional<bool> normalize;
    std::vector<std::string> want;  // every line but Host, in order
  };
  const std::string url = Url("/echo");
  const std::vector<Case> cases = {
      {"normalised",
       "user-agent: a",
       std::nullopt,
       std::nullopt,
       {"User-Agent: a", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"}},
      {"left as written", "user-agent: a", false, false, {"user-agent: a"}},
      {"no defaults, names normalised",
       "x-requested-with: y",
       false,
       std::nullopt,
       {"X-Requested-With: y"}},
      {"line without colon dropped when normalised",
       "x-a: 1\r\nnonsense\r\nx-b: 2",
       false,
       true,
       {"X-A: 1", "X-B: 2"}},
      {"line without colon has no name and no effect",
       "x-a: 1\r\nnonsense\r\nx-b: 2",
       false,
       false,
       {"x-a: 1", "x-b: 2"}},
      {"one line without colon sends nothing", "nonsense", false, false, {}},
      {"empty header text sends nothing", "", false, false, {}},
      {"value trimmed", "X-A:   spaced   ", false, false, {"X-A: spaced"}},
      {"same name twice: the later wins", "X-A: 1\r\nx-a: 2", false, false, {"x-a: 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shop_->ClearRequests();
    (void)Request(url, {.headers = c.headers,
                           .addDefaultHeaders = c.addDefaults,
                           .normalizeHeaderNames = c.normalize});
    EXPECT_EQ(LinesWithoutHost(OnlyRequest()), c.want);
  }
}

// The line is compared after its name has been normalised, so "connection: keep-alive" is held
// back too. The value must match exactly, so "Keep-Alive" goes out as the caller wrote it.
TEST_F(WebRequestTest, KeepAliveLineIsSkippedOtherConnectionLinesAreSent) {
  struct Case {
    const char* name;
    std::string headers;
    std::optional<std::string> connectionLine;
  };
  const std::vector<Case> cases = {
      {"keep-alive skipped", "Connection: keep-alive\r\nX-A: 1", std::nullopt},
      {"normalised name then skipped", "connection: keep-alive\r\nX-A: 1", std::nullopt},
      {"value compared case-sensitively", "Connection: Keep-Alive\r\nX-A: 1",
       "Connection: Keep-Alive"},
      {"close sent", "Connection: close\r\nX-A: 1", "Connection: close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shop_->ClearRequests();
    (void)Request(Url("/echo"), {.headers = c.headers});
    RecordedRequest request = OnlyRequest();
    // Shows that only the Connection line was dropped and not the header text around it.
    EXPECT_TRUE(HasLine(request, "X-A: 1"));
    if (c.connectionLine) {
      EXPECT_TRUE(HasLine(request, *c.connectionLine));
    } else {
      EXPECT_FALSE(HasLineStarting(request, "Connection"));
    }
  }
}

// A null pointer sends no Cookie header, while a pointer to empty text sends an empty one. In the
// removal row cutting "Cookie:" from "Cookie: a=1" leaves " a=1", and with the header's own space
// the wire shows two. The merging row still shows both spaces on the wire although the variable
// ends as "a=1", so the merge must come after the header is built.
TEST_F(WebRequestTest, CookieHeaderOnlyWhenCookiesAreGiven) {
  struct Case {
    const char* name;
    std::optional<std::string> cookies;
    std::optional<bool> merge;
    std::string headers;
    std::vector<std::string> wantCookieLines;
    std::string cookiesAfter;
  };
  const std::vector<Case> cases = {
      {"not given", std::nullopt, std::nullopt, "", {}, ""},
      {"given empty: an empty Cookie header", "", std::nullopt, "", {"Cookie:"}, ""},
      {"Cookie: removed, leading space kept", "Cookie: a=1", false, "", {"Cookie:  a=1"}, " a=1"},
      {"removal is case-insensitive",
       "cookie:a=1;COOKIE: b=2",
       false,
       "",
       {"Cookie: a=1; b=2"},
       "a=1; b=2"},
      {"merging rewrites the caller's text",
       "Cookie: a=1",
       std::nullopt,
       "",
       {"Cookie:  a=1"},
       "a=1"},
      {"a Cookie line in the headers replaces it",
       "a=1",
       false,
       "Cookie: z=9",
       {"Cookie: z=9"},
       "a=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shop_->ClearRequests();
    std::string cookies = c.cookies.value_or("");
    (void)Request(Url("/echo"), {.cookies = c.cookies ? &cookies : nullptr,
                                    .headers = c.headers,
                                    .autoMergeCookies = c.merge});
    std::vector<std::string> cookieLines;
    // The range refers to a member of the returned temporary, which keeps the whole record alive
    // for the loop. A reference returned by a function called on the temporary would not do so
    // before C++23.
    for (const std::string& line : OnlyRequest().headerLines) {
      if (line.starts_with("Cookie")) cookieLines.push_back(line);
    }
    EXPECT_EQ(cookieLines, c.wantCookieLines);
    EXPECT_EQ(cookies, c.cookiesAfter);
  }
}

// The server's cookies are the new side of the merge: "sid=42; lang=cn" with the caller's "a=1;
// sid=1" gives "sid=42; lang=cn; a=1", written to both outputs. With merging off, or with no
// caller cookies, the response text holds the server's pairs alone. Cookie texts in the paths are
// percent-encoded, so %3D stands for "=".
TEST_F(WebRequestTest, SetCookieLinesBecomeResponseCookies) {
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> cookies;
    std::optional<bool> merge;
    std::string responseCookies;
    std::string cookiesAfter;
  };
  const std::vector<Case> cases = {
      {"first pair of each line", "/set-cookie", std::nullopt, std::nullopt, "sid=42; lang=cn", ""},
      {"lower-case set-cookie not taken", "/set-cookie?lc=x%3D1&c=y%3D2", std::nullopt,
       std::nullopt, "y=2", ""},
      {"merged into the caller's cookies", "/set-cookie", "a=1; sid=1", std::nullopt,
       "sid=42; lang=cn; a=1", "sid=42; lang=cn; a=1"},
      {"merging off leaves them alone", "/set-cookie", "a=1; sid=1", false, "sid=42; lang=cn",
       "a=1; sid=1"},
      {"deleted by the server", "/set-cookie?c=sid%3Ddeleted%3B%20Path%3D%2F", "sid=1; a=2",
       std::nullopt, "a=2", "a=2"},
      {"no Set-Cookie: the caller's cookies tidied", "/echo", "a = 1;b=2", std::nullopt, "a=1; b=2",
       "a=1; b=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cookies = c.cookies.value_or("");
    std::string responseCookies = "stale";
    (void)Request(Url(c.path), {.cookies = c.cookies ? &cookies : nullptr,
                                   .responseCookies = &responseCookies,
                                   .autoMergeCookies = c.merge});
    EXPECT_EQ(responseCookies, c.responseCookies);
    // For rows that give no cookies the variable was not passed to the request, so it must still
    // be empty.
    EXPECT_EQ(cookies, c.cookiesAfter);
  }
}

// Answers exactly the bytes it is given to the first request that comes,
// for answers the shop simulator's HTTP library would not write.
class RawAnswerServer {
 public:
  explicit RawAnswerServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so the system picks a free one, and getsockname reads
    // back which.
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Listening begins before the thread does, so a client that connects right after construction
    // waits in the queue and is not refused.
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started once the answer and the listener are set. The thread uses the object's members,
    // which is why the destructor must join it before they are destroyed.
    thread_ = std::thread([this] {
      const int connection = accept(listener_, nullptr, nullptr);
      // Ends the thread without an answer when the destructor shuts the listener down before a
      // client has come.
      if (connection < 0) return;
      std::string request;
      char buffer[4096];
      // The request is read up to the blank line that ends its headers, which may take several
      // reads. Closing a socket with unread data can reset the connection and cost the client the
      // answer, so this suits requests without a body.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      (void)send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      close(connection);
    });
  }
  ~RawAnswerServer() {
    // Wakes a thread still waiting in accept; otherwise the join below could wait forever when no
    // request was sent.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  [[nodiscard]] std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
  }

 private:
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The header text is the final answer's own header block, each line as
// "name: value": trailers after a chunked body are no headers (a trailer
// that looks like a status line must not wipe the real ones), and a line
// written without a space after the colon still counts.
TEST_F(WebRequestTest, HeaderTextHoldsTheAnswersOwnHeaderLinesOnly) {
  struct Case {
    const char* name;
    std::string answer;
    std::string headers;
    std::string cookies;
  };
  // In the chunked answer "2" is the size of the chunk "ok" and "0" ends the body, so everything
  // after that up to the blank line is trailer. The status must stay 200 although a trailer line
  // starts with "HTTP/1.1 200".
  const std::vector<Case> cases = {
      {"no space after the colon",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie:a=1\r\nX-Tight:v\r\n\r\nok",
       "Content-Length: 2\r\nSet-Cookie: a=1\r\nX-Tight: v", "a=1"},
      {"trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nSet-Cookie: real=1\r\n"
       "Trailer: Set-Cookie\r\n\r\n2\r\nok\r\n0\r\nSet-Cookie: trailer=2\r\n"
       "HTTP/1.1 200 Forged: x\r\n\r\n",
       "Transfer-Encoding: chunked\r\nSet-Cookie: real=1\r\nTrailer: Set-Cookie", "real=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server answers a single connection, so every row needs a new one.
    RawAnswerServer server(c.answer);
    std::string headers, cookies;
    int status = 0;
    const std::string body = Request(
        server.Url(),
        {.responseCookies = &cookies, .responseHeaders = &headers, .statusCode = &status});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "ok");
    EXPECT_EQ(headers, c.headers);
    EXPECT_EQ(cookies, c.cookies);
  }
}

TEST_F(WebRequestTest, RedirectsFollowedUnlessNoRedirect) {
  std::string headers;
  int status = 0;
  std::string body =
      Request(Url("/redirect?to=/echo"), {.responseHeaders = &headers, .statusCode = &status});
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("target: /echo\n"), std::string::npos);
  EXPECT_EQ(headers.find("Location:"), std::string::npos) << "only the final response's lines";

  // The same variables are passed again, so this call has to replace what the followed redirect
  // left in them. Now the 302 itself is the final answer, with its own Location line and body.
  body = Request(Url("/redirect?to=/echo"),
                    {.responseHeaders = &headers, .statusCode = &status, .noRedirect = true});
  EXPECT_EQ(status, 302);
  EXPECT_NE(headers.find("Location: /echo"), std::string::npos);
  EXPECT_NE(body.find("redirect to /echo"), std::string::npos);
}

TEST_F(WebRequestTest, ProxyLogin) {
  // The simulator plays the proxy as well. A plain HTTP request for shop.example goes to the
  // proxy's address, so no server of that name has to exist.
  shop_->SetProxyCredentials("user", "secret");
  const std::string proxy = "127.0.0.1:" + std::to_string(shop_->Port());
  struct Case {
    const char* name;
    std::string url;
    std::string proxy;
    std::string password;
    // Unset means the proxy, as 1 does in the login test below, and 0 means the server.
    std::optional<int> credentialTarget;
    int wantStatus;
    bool wantProxied;
    // The Basic scheme sends the Base64 form of user, colon and password, so a wrong password
    // changes the line but is still sent; it is the proxy that answers 407.
    std::optional<std::string> wantAuthorization;
  };
  const std::vector<Case> cases = {
      {"login sent to the proxy", "http://shop.example/echo", proxy, "secret", std::nullopt, 200,
       true, "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ="},
      {"wrong password refused", "http://shop.example/echo", proxy, "nope", std::nullopt, 407, true,
       "Proxy-Authorization: Basic dXNlcjpub3Bl"},
      {"login for the server is not sent to the proxy", "http://shop.example/echo", proxy, "secret",
       0, 407, true, std::nullopt},
      {"user without a proxy sets nothing", Url("/echo"), "", "secret", std::nullopt, 200, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shop_->ClearRequests();
    int status = 0;
    (void)Request(c.url, {.statusCode = &status,
                             .proxy = c.proxy,
                             .proxyUser = "user",
                             .proxyPassword = c.password,
                             .credentialTarget = c.credentialTarget});
    EXPECT_EQ(status, c.wantStatus);
    RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.proxied, c.wantProxied);
    if (c.wantAuthorization) {
      EXPECT_TRUE(HasLine(request, *c.wantAuthorization));
    } else {
      EXPECT_FALSE(HasLineStarting(request, "Proxy-Authorization"));
      // A login meant for the server must not reach the proxy under either header name.
      EXPECT_FALSE(HasLineStarting(request, "Authorization"));
    }
  }
}

// A login goes into header lines (Basic at once, Digest when asked), so a
// line break or NUL in it could split the request: such a login fails the
// request before anything is sent, for either target.
TEST_F(WebRequestTest, LoginTextThatCouldSplitARequestIsRefused) {
  const std::string proxy = "127.0.0.1:" + std::to_string(shop_->Port());
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    int credentialTarget;
  };
  // The NUL row gives its length, 3, because a plain literal would end after "u" and test an
  // ordinary name.
  const std::vector<Case> cases = {
      {"CR LF in the user, proxy", "u\r\nX-Injected: 1", "p", 1},
      {"CR LF in the user, server", "u\r\nX-Injected: 1", "p", 0},
      {"LF in the password, server", "u", "p\nX-Injected: 1", 0},
      {"CR in the password, proxy", "u", "p\rX-Injected: 1", 1},
      {"NUL in the user, server", std::string("u\0v", 3), "p", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop_->ClearRequests();
    // Starting from -1 shows that the refusal itself sets the status to 0.
    int status = -1;
    RequestOutcome outcome;
    (void)Request("http://shop.example/echo", {.statusCode = &status,
                                                  .proxy = proxy,
                                                  .proxyUser = c.user,
                                                  .proxyPassword = c.password,
                                                  .credentialTarget = c.credentialTarget,
                                                  .outcome = &outcome});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(outcome.kind, RequestOutcome::Kind::kRefused);
    EXPECT_TRUE(shop_->Requests().empty());
  }
}

TEST_F(WebRequestTest, BodyBytesWinOverBodyTextAndGoOutAsGiven) {
  // The first byte is NUL, so without the length the string would be empty.
  const std::string bytes("\x00\x01\xFF\xC9\xCC", 5);
  (void)Request(Url("/echo"), {.method = 1, .bodyText = "ignored", .bodyBytes = bytes});
  EXPECT_EQ(OnlyRequest().body, bytes);

  // System text (GBK) goes on the wire as the bytes it is.
  shop_->ClearRequests();
  const std::string gbkText = "text=\xC9\xCC\xC6\xB7&desp=\xB9\xBA\xC2\xF2";
  (void)Request(Url("/echo"), {.method = 1, .bodyText = gbkText});
  EXPECT_EQ(OnlyRequest().body, gbkText);
}

TEST_F(WebRequestTest, NonAsciiAddressGoesOutAsItsBytes) {
  // The recorded target is compared with this text byte for byte, so the address must be neither
  // percent-escaped nor converted to another encoding.
  const std::string path = "/echo?name=\xC9\xCC\xC6\xB7";
  int status = 0;
  (void)Request(Url(path), {.statusCode = &status});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(OnlyRequest().target, path);
}

TEST_F(WebRequestTest, NoTextCanAddAHeaderLine) {
  struct Case {
    const char* name;
    std::string headers;
    std::optional<std::string> cookies;
  };
  // Header text is cut at CR LF, so "X-A: 1\nX-Injected: 2" is a single line with a break inside
  // it. The NUL row counts 6 bytes for "X-A: 1", 1 for the NUL, 13 for "X-Injected: 2", 2 for CR
  // LF and 6 for "X-B: 3", 28 in all; a shorter length would cut off the line that must survive.
  const std::vector<Case> cases = {
      {"LF inside a header value", "X-A: 1\nX-Injected: 2\r\nX-B: 3", std::nullopt},
      {"CR inside a header value", "X-A: 1\rX-Injected: 2\r\nX-B: 3", std::nullopt},
      {"NUL inside a header value", std::string("X-A: 1\0X-Injected: 2\r\nX-B: 3", 28),
       std::nullopt},
      {"line break in the cookie text", "X-B: 3", "a=1\r\nX-Injected: 2"},
      {"lone LF in the cookie text", "X-B: 3", "a=1\nX-Injected: 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shop_->ClearRequests();
    std::string cookies = c.cookies.value_or("");
    int status = 0;
    (void)Request(Url("/echo"), {.cookies = c.cookies ? &cookies : nullptr,
                                    .headers = c.headers,
                                    .statusCode = &status,
                                    .autoMergeCookies = false});
    EXPECT_EQ(status, 200) << "the request itself still goes out";
    RecordedRequest request = OnlyRequest();
    EXPECT_TRUE(HasLine(request, "X-B: 3"));
    EXPECT_FALSE(HasLineStarting(request, "X-Injected"));
    // The whole broken line is dropped, including the part before the break that would be valid
    // alone. In the same way a broken cookie text sends no Cookie header at all.
    EXPECT_FALSE(HasLineStarting(request, "X-A"));
    EXPECT_FALSE(HasLineStarting(request, "Cookie"));
  }
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket was bound but did not listen, and closing it gives the port back. The number is of
  // use only for as long as no other process takes it, so callers connect soon after.
  close(fd);
  return ntohs(address.sin_port);
}

TEST_F(WebRequestTest, FailuresGiveEmptyResults) {
  struct Case {
    const char* name;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"refused connection", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/echo"},
      {"not an address", "not a url"},
      {"empty address", ""},
      {"scheme other than http(s)", "ftp://127.0.0.1:" + std::to_string(shop_->Port()) + "/"},
      {"file address", "file:///etc/passwd"},
      {"line break in the address", Url("/echo\r\nX-Injected: 1")},
      {"NUL in the address", Url(std::string("/echo\0/x", 7))},
      {"redirect to ftp", Url("/redirect?to=ftp://127.0.0.1/x")},
      {"reset mid-body", Url("/fault/reset")},
      {"closed without an answer", Url("/fault/close")},
      {"not HTTP at all", Url("/fault/garbage")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shop_->ClearRequests();
    // The spaces make the merge visible: the text must come back as "a=1" even though no answer
    // arrived.
    std::string cookies = "a = 1";
    std::string responseCookies = "stale";
    std::string headers = "stale";
    int status = -1;
    std::string body = Request(c.url, {.cookies = &cookies,
                                          .responseCookies = &responseCookies,
                                          .responseHeaders = &headers,
                                          .statusCode = &status,
                                          .timeoutSeconds = 5});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers, "");
    // Zero stands for no usable answer, so it replaces the -1 in every row, whether the address
    // was refused, the connection failed or the body broke off.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(responseCookies, "a=1") << "merging with no answer keeps the caller's cookies";
    EXPECT_EQ(cookies, "a=1");
  }
  for (const RecordedRequest& request : shop_->Requests()) {
    EXPECT_EQ(request.target.find("X-Injected"), std::string::npos);
    EXPECT_FALSE(HasLineStarting(request, "X-Injected"));
  }
}

// An answer with status 503 or 404 still counts as answered, since the exchange itself worked, and
// Succeeded is true for 200 to 299 only. Rows without an answer have status 0 and so do not
// succeed either.
TEST_F(WebRequestTest, OutcomeSaysWhyARequestFailed) {
  using Kind = RequestOutcome::Kind;
  struct Case {
    const char* name;
    std::string url;
    Kind kind;
    int status;
    CURLcode curlCode;  // checked for transport failures only
  };
  // Half of the 8192 bytes asked for below, and a limit that an endless body is bound to reach.
  transport_.SetMaxBodyBytes(4096);
  const std::vector<Case> cases = {
      {"answered", Url("/echo"), Kind::kAnswered, 200, CURLE_OK},
      {"HTTP 503", Url("/status/503"), Kind::kAnswered, 503, CURLE_OK},
      {"HTTP 404", Url("/no/such/page"), Kind::kAnswered, 404, CURLE_OK},
      {"refused connection", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/echo",
       Kind::kTransport, 0, CURLE_COULDNT_CONNECT},
      {"closed without an answer", Url("/fault/close"), Kind::kTransport, 0, CURLE_GOT_NOTHING},
      {"hangs", Url("/fault/hang"), Kind::kTimeout, 0, CURLE_OK},
      {"body over the limit", Url("/bytes?n=8192"), Kind::kBodyTooLarge, 0, CURLE_OK},
      {"endless body over the limit", Url("/fault/endless"), Kind::kBodyTooLarge, 0, CURLE_OK},
      {"line break in the address", Url("/echo\r\nX: 1"), Kind::kRefused, 0, CURLE_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RequestOutcome outcome;
    outcome.status = -1;
    (void)Request(c.url, {.timeoutSeconds = 1, .outcome = &outcome});
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.status, c.status);
    // The other rows are told apart by their kind, and the CURLE_OK in them is only a filler.
    if (c.kind == Kind::kTransport) {
      EXPECT_EQ(outcome.curlCode, c.curlCode);
    }
    EXPECT_EQ(outcome.Succeeded(), c.status >= 200 && c.status < 300);
  }
}

// An answer that trickles in, one byte a second, never trips the time-outs
// of a phase: only the whole-request deadline ends it.
TEST_F(WebRequestTest, TricklingAnswerEndsAtTheDeadline) {
  ShopFault trickle;
  trickle.kind = ShopFaultKind::kTrickle;
  // Shorter than the one-second time-out passed below, so no pause is long enough to trip it.
  trickle.every = std::chrono::milliseconds(200);
  shop_->SetFault({"/echo", ""}, trickle);
  // Longer than that time-out, so the time taken shows which of the two limits ended the request.
  transport_.SetRequestDeadlineSeconds(2);
  RequestOutcome outcome;
  const auto start = Clock::now();
  const std::string body = Request(Url("/echo"), {.timeoutSeconds = 1, .outcome = &outcome});
  const auto took = Clock::now() - start;
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(outcome.kind, RequestOutcome::Kind::kTimeout);
  // 1900 ms lies well past the one-second time-out and leaves 100 ms of slack below the two-second
  // deadline. The upper bound leaves room for a busy machine.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(4));
}

TEST_F(WebRequestTest, ACancelAbandonsRequestsAtOnce) {
  shop_->SetFault({"/echo", ""}, {.kind = ShopFaultKind::kHang});
  CancelToken token;
  std::vector<std::thread> requests;
  // Sized before the threads start, because each request writes through a pointer to its own
  // element and growing the vector would move them.
  std::vector<RequestOutcome> outcomes(3);
  // The index is captured by value because the loop goes on while the threads start. Everything
  // else is captured by reference and outlives the threads, which are joined below.
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    requests.emplace_back([&, i] {
      (void)Request(Url("/echo"),
                       {.timeoutSeconds = 30, .outcome = &outcomes[i], .cancel = &token});
    });
  // Waits until all three requests have reached the simulator, at most 500 times 10 ms or five
  // seconds. Without the wait the cancel could come before a request had started, and the test
  // would not show that one in progress is abandoned.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 500 && shop_->Requests().size() < outcomes.size(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return shop_->Requests().size() == outcomes.size();
  }());
  const auto start = Clock::now();
  token.Cancel();
  for (auto& request : requests) request.join();
  // Far less than the 30-second time-out, so only the cancel can have ended the requests.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  for (const RequestOutcome& outcome : outcomes)
    EXPECT_EQ(outcome.kind, RequestOutcome::Kind::kCancelled);
  // Until it is armed again, a request with the token does not even start.
  shop_->ClearRequests();
  RequestOutcome late;
  (void)Request(Url("/status/200"), {.outcome = &late, .cancel = &token});
  EXPECT_EQ(late.kind, RequestOutcome::Kind::kCancelled);
  EXPECT_TRUE(shop_->Requests().empty());
  // All earlier requests have been joined by now, so none of them can miss its cancel through this
  // reset.
  token.Reset();
  (void)Request(Url("/status/200"), {.outcome = &late, .cancel = &token});
  EXPECT_EQ(late.status, 200);
}

// Both sides of the boundary are tried: a body of 4096 bytes fits a limit of 4096 and fails at
// 4095. A request's own 8192 does not raise a global 4095, and a global 0 leaves its own limit in
// force.
TEST_F(WebRequestTest, ARequestsOwnBodyLimitIsTheSmallerOne) {
  struct Case {
    std::size_t global;  // 0: none
    std::optional<std::size_t> own;
    bool fits;  // a 4096-byte body
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, true}, {0, 4096, true},     {0, 4095, false},
      {4095, 8192, false},     {8192, 4095, false}, {8192, 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.global) + " / " +
                 (c.own ? std::to_string(*c.own) : std::string("none")));
    transport_.SetMaxBodyBytes(c.global);
    RequestOutcome outcome;
    const std::string body =
        Request(Url("/bytes?n=4096"), {.outcome = &outcome, .maxBodyBytes = c.own});
    // A body over the limit gives an empty text, not the part that had arrived.
    EXPECT_EQ(body.size(), c.fits ? 4096u : 0u);
    EXPECT_EQ(outcome.kind,
              c.fits ? RequestOutcome::Kind::kAnswered : RequestOutcome::Kind::kBodyTooLarge);
  }
}

TEST_F(WebRequestTest, HangingServerIsCutAfterTheTimeout) {
  std::string headers = "stale";
  int status = -1;
  auto start = Clock::now();
  std::string body =
      Request(Url("/fault/hang"),
                 {.responseHeaders = &headers, .statusCode = &status, .timeoutSeconds = 1});
  auto elapsed = Clock::now() - start;
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(headers, "");
  // One second, not the 15-second default.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// Answers one request with its headers and the first 10 of 100 body bytes,
// then sends nothing more until the client goes away.
class StallingServer {
 public:
  StallingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If any step fails the port stays 0 and no thread is started, which the test checks before it
    // sends anything.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StallingServer() {
    shutdown(listener_, SHUT_RDWR);
    // The thread exists only if the constructor got through, and joining one that was not started
    // would throw. The shutdown before this ends an accept that no client has reached.
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  [[nodiscard]] int Port() const { return port_; }

 private:
  void Serve() {
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    // Collects the request up to the blank line after its headers, since one read may return only
    // part of it.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    // The status and headers are complete and only the body falls short, so the client already
    // holds a 200 and a cookie that it must not report.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nSet-Cookie: s=1\r\n\r\n0123456789";
    (void)send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    // Wait for the client to give up (or ten seconds at most).
    timeval wait{10, 0};
    // The receive below returns when the client closes or when this time is up, so the
    // destructor's join cannot wait without end.
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    (void)recv(client, buffer, sizeof buffer, 0);
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(WebRequestTest, AnswerThatStopsMidBodyIsCutAfterTheTimeout) {
  StallingServer server;
  // Port 0 means that the server could not be set up, and then there is no thread to answer.
  ASSERT_NE(server.Port(), 0);
  std::string headers = "stale";
  std::string responseCookies = "stale";
  int status = -1;
  auto start = Clock::now();
  std::string body = Request("http://127.0.0.1:" + std::to_string(server.Port()) + "/",
                                {.responseCookies = &responseCookies,
                                 .responseHeaders = &headers,
                                 .statusCode = &status,
                                 .timeoutSeconds = 1});
  auto elapsed = Clock::now() - start;
  EXPECT_TRUE(body.empty());
  // The 200 had already arrived, but an unfinished body voids the whole answer, its headers and
  // cookies included.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(headers, "");
  EXPECT_EQ(responseCookies, "");
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(WebRequestTest, BodyOverTheSizeLimitFailsTheRequest) {
  transport_.SetMaxBodyBytes(4096);
  int status = -1;
  // Exactly 4096 bytes still pass, and the 4097 asked for next fail. The same variable serves both
  // calls, so it must go from 200 back to 0.
  EXPECT_EQ(Request(Url("/bytes?n=4096"), {.statusCode = &status}).size(), 4096u);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(Request(Url("/bytes?n=4097"), {.statusCode = &status}).empty());
  EXPECT_EQ(status, 0);
  // An endless answer ends at the limit instead of never.
  EXPECT_TRUE(Request(Url("/fault/endless"), {.statusCode = &status}).empty());
  EXPECT_EQ(status, 0);
}

TEST_F(WebRequestTest, NothingButTheConnectionCarriesOverBetweenRequests) {
  RequestHandle handle;
  ASSERT_TRUE(handle.IsValid());
  // The same pair of requests runs once on a handle owned by the test and once with null, which
  // leaves the choice of handle to WebRequest. The cast gives both list elements one type, without
  // which the list's type could not be deduced.
  for (RequestHandle* borrowed : {&handle, static_cast<RequestHandle*>(nullptr)}) {
    SCOPED_TRACE(borrowed != nullptr ? "borrowed handle" : "the thread's handle");
    shop_->ClearRequests();
    // The first request sets a method, a body, a cookie and two headers, so that anything left
    // behind would show in the plain request after it.
    std::string cookies = "a=1";
    (void)Request(Url("/echo"), {.method = 3,
                                    .bodyText = "first",
                                    .cookies = &cookies,
                                    .headers = "X-Once: 1\r\nContent-Type: text/plain",
                                    .requestObject = borrowed});
    int status = 0;
    (void)Request(Url("/echo"), {.statusCode = &status, .requestObject = borrowed});
    EXPECT_EQ(status, 200);
    std::vector<RecordedRequest> requests = shop_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_TRUE(requests[1].body.empty());
    // Four lines are the defaults alone, which leaves no room for X-Once, Content-Type or Cookie.
    EXPECT_EQ(LinesWithoutHost(requests[1]).size(), 4u) << "only the default headers";
  }
}

// Runs `request` `each` times on each of `threads` threads at once; how many
// succeeded on each thread.
std::vector<int> SucceededOnEachThread(int threads, int each,
                                       const std::function<bool()>& request) {
  // Each thread has its own slot and the vector does not grow, so the counts need no lock. They
  // are read only after every thread has been joined.
  std::vector<int> good(static_cast<std::size_t>(threads), 0);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    // The same callable runs on several threads at once, so it must keep its results in locals of
    // its own, as the callers here do. The thread number is captured by value because the loop
    // changes it.
    running.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) good[static_cast<std::size_t>(t)] += request() ? 1 : 0;
    });
  }
  for (auto& thread : running) thread.join();
  return good;
}

TEST_F(WebRequestTest, ManyThreadsAtOnce) {
  constexpr int kEach = 25;
  // Four threads with 25 requests each make 100 in all, and the fixture's transport settings are
  // shared by them.
  const std::vector<int> good = SucceededOnEachThread(4, kEach, [&] {
    int status = 0;
    std::string body = Request(Url("/bytes"), {.statusCode = &status});
    // 2048 bytes is the size this path also names in the HEAD test, so a mixed-up or shortened
    // body is noticed.
    return status == 200 && body.size() == 2048;
  });
  for (int count : good) EXPECT_EQ(count, kEach);
}

// Has no simulator of its own, because the tests need shops with different certificates.
class WebRequestTlsTest : public ::testing::Test {
 protected:
  // Set here again because these tests may run without the other fixture, and the shop must be
  // reached directly.
  void SetUp() override { setenv("no_proxy", "127.0.0.1,localhost", 1); }

  // A request with this test's transport settings.
  std::string Request(std::string_view url, WebRequestOptions options = {}) {
    // Replaces any transport in the options, unlike the helper in WebRequestTest, which fills in
    // only a missing one.
    options.transport = &transport_;
    return WebRequest(url, options);
  }

  TransportSettings transport_;
};

TEST_F(WebRequestTlsTest, VerifiedWithTheTestCaAndRefusedWithoutIt) {
  ShopSimulator shop;
  ASSERT_TRUE(shop.Start({.tls = true}));
  const std::string url = shop.BaseUrl() + "/echo";
  ASSERT_TRUE(url.starts_with("https://"));

  int status = -1;
  RequestOutcome outcome;
  // The first request runs before the CA is set, so its certificate check must fail and report TLS
  // as the kind, not a plain transport failure.
  EXPECT_TRUE(Request(url, {.statusCode = &status, .outcome = &outcome}).empty());
  EXPECT_EQ(status, 0) << "the test CA is not trusted by default";
  EXPECT_EQ(outcome.kind, RequestOutcome::Kind::kTls);

  ASSERT_TRUE(transport_.SetExtraCaFile(shop.CaFile()));
  std::string body = Request(url, {.statusCode = &status});
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("tls: yes"), std::string::npos);
  EXPECT_GT(transport_.ExtraCaBundle()->size(), shop.CaPem().size()) << "the system CAs stay trusted";

  // Dropping the CA again must not let the verified connection be reused.
  ASSERT_TRUE(transport_.SetExtraCaFile(""));
  EXPECT_TRUE(Request(url, {.statusCode = &status}).empty());
  EXPECT_EQ(status, 0);
}

TEST_F(WebRequestTlsTest, ThreadsVerifyAgainstOneStoreAtOnce) {
  ShopSimulator shop;
  ASSERT_TRUE(shop.Start({.tls = true}));
  // Set before the threads start, so they only read the setting while they run.
  ASSERT_TRUE(transport_.SetExtraCaFile(shop.CaFile()));
  constexpr int kEach = 5;
  // Each thread's first request makes a connection of its own, so the
  // handshakes verify against the shared store at the same time.
  const std::vector<int> good = SucceededOnEachThread(4, kEach, [&] {
    int status = 0;
    const std::string body = Request(shop.BaseUrl() + "/echo", {.statusCode = &status});
    // The page's own "tls: yes" line shows that the request arrived over TLS, which the status
    // alone would not.
    return status == 200 && body.find("tls: yes") != std::string::npos;
  });
  for (int count : good) EXPECT_EQ(count, kEach);
}

TEST_F(WebRequestTlsTest, CertificateForAnotherNameIsRefused) {
  ShopSimulator shop;
  ASSERT_TRUE(shop.Start({.tls = true, .wrongNameCertificate = true}));
  // The CA is trusted here, so the name in the certificate is the only reason left to refuse the
  // connection.
  ASSERT_TRUE(transport_.SetExtraCaFile(shop.CaFile()));
  int status = -1;
  RequestOutcome outcome;
  EXPECT_TRUE(
      Request(shop.BaseUrl() + "/echo", {.statusCode = &status, .outcome = &outcome}).empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(outcome.kind, RequestOutcome::Kind::kTls);
}

TEST_F(WebRequestTlsTest, UnreadableCaFileLeavesTheSettingAlone) {
  // /dev/zero read without end (16 GB before this was bounded); a folder
  // and a pipe are no certificate files either.
  const std::string fifo = "/tmp/veltrane-ca-fifo-" + std::to_string(::getpid());
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here. If the setting simply opened the path, the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path :
       {std::string("/nonexistent/ca.pem"), std::string("/dev/zero"), std::string("/tmp"), fifo}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(transport_.SetExtraCaFile(path));
    // No CA was set in this test, so an unchanged setting means that the bundle is still null
    // after every path.
    EXPECT_EQ(transport_.ExtraCaBundle(), nullptr);
  }
  ::unlink(fifo.c_str());
}

}  // namespace
}  // namespace veltrane
