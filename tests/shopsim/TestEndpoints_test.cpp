// The generic endpoints the HTTP client's tests lean on, over HTTP and HTTPS,
// and the simulator's start and stop.

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RawSocket.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

using test::BodyOf;
using test::RawExchange;

// The request is written byte by byte to a socket, so the odd spelling, the double space and the
// repeated X-Twice header reach the simulator just as typed. The "header:" lines of the echo must
// give them back untouched, while the "cookie:" line carries the value with its leading spaces
// gone.
TEST(TestEndpointsTest, EchoReportsHeaderLinesAsReceivedInOrder) {
  ShopSimulator simulator;
  ASSERT_TRUE(simulator.Start());
  const auto answer = RawExchange(simulator.Port(),
                                  "POST /echo/x?a=1&b=%20 HTTP/1.1\r\n"
                                  "Host: 127.0.0.1\r\n"
                                  "user-agent: a\r\n"
                                  "Cookie:  a=1\r\n"
                                  "X-Twice: 1\r\n"
                                  "X-Twice: 2\r\n"
                                  "Content-Length: 5\r\n"
                                  "Connection: close\r\n\r\nhello");
  const std::string expected =
      "method: POST\n"
      "target: /echo/x?a=1&b=%20\n"
      "version: HTTP/1.1\n"
      "tls: no\n"
      "header: Host: 127.0.0.1\n"
      "header: user-agent: a\n"
      "header: Cookie:  a=1\n"
      "header: X-Twice: 1\n"
      "header: X-Twice: 2\n"
      "header: Content-Length: 5\n"
      "header: Connection: close\n"
      "cookie: a=1\n"
      "body-length: 5\n"
      "body:\n"
      "hello";
  EXPECT_EQ(BodyOf(answer.bytes), expected);

  // The record splits the target at the question mark and leaves the query percent-encoded, so %20
  // stays %20. Header names are looked up without regard to case: "user-agent" was sent and
  // "USER-AGENT" finds it.
  const auto requests = simulator.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/echo/x");
  EXPECT_EQ(requests[0].query, "a=1&b=%20");
  EXPECT_EQ(requests[0].Header("USER-AGENT"), "a");
  EXPECT_EQ(requests[0].Header("cookie"), "a=1");
  EXPECT_EQ(requests[0].body, "hello");
}

TEST(TestEndpointsTest, JsonEchoKeepsEveryByte) {
  ShopSimulator simulator;
  ASSERT_TRUE(simulator.Start());
  // Thirteen bytes: five for "text=", four of GBK, three for "&x=" and the quote. They are not
  // valid UTF-8, so the echo can't copy them into JSON as they are, and the quote has to be
  // escaped.
  const std::string body = "text=\xbe\xa9\xb6\xab&x=\"";  // GBK bytes, a quote
  const auto answer =
      RawExchange(simulator.Port(),
                  "PUT /echo?format=json HTTP/1.1\r\nHost: h\r\nX-A:  b \r\n"
                  "Content-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  const auto json = nlohmann::json::parse(BodyOf(answer.bytes));
  EXPECT_EQ(json["method"], "PUT");
  EXPECT_EQ(json["target"], "/echo?format=json");
  // Index 1 is the second line sent, after Host. Both spaces before the value and the one behind
  // it must survive.
  EXPECT_EQ(json["headerLines"][1], "X-A:  b ");
  EXPECT_FALSE(json["tls"].get<bool>());
  // Bytes that are not ASCII travel as \u00XX, one per byte, so nothing is lost.
  EXPECT_NE(BodyOf(answer.bytes).find(R"("body":"text=\u00be\u00a9\u00b6\u00ab&x=\"")"),
            std::string::npos);
}

TEST(TestEndpointsTest, SetCookieAndRedirectLines) {
  ShopSimulator simulator;
  ASSERT_TRUE(simulator.Start());
  struct Case {
    const char* name;
    std::string target;
    std::string status;
    // Each entry starts and ends with CR LF, so it matches a whole header line and not a part of a
    // longer one. The search is case-sensitive, which is what tells Set-Cookie from set-cookie.
    std::vector<std::string> lines;  // header lines expected in the answer
  };
  // Parameters arrive percent-encoded and are decoded before use: b%3D2%3B%20Path%3D%2F becomes
  // "b=2; Path=/". A redirect without a status parameter answers 302. In the last row %0D%0A
  // decodes to a line break that would begin a header of its own, so the whole request must be
  // answered with 400.
  const std::vector<Case> cases = {
      {"default cookies",
       "/set-cookie",
       "200",
       {"\r\nSet-Cookie: sid=42; Path=/\r\n", "\r\nSet-Cookie: lang=cn\r\n"}},
      {"lower-case name",
       "/set-cookie?c=a%3D1&lc=b%3D2%3B%20Path%3D%2F",
       "200",
       {"\r\nSet-Cookie: a=1\r\n", "\r\nset-cookie: b=2; Path=/\r\n"}},
      {"to a path", "/redirect?to=%2Fecho", "302", {"\r\nLocation: /echo\r\n"}},
      {"to another scheme",
       "/redirect?to=ftp%3A%2F%2Fhost%2Fx&status=301",
       "301",
       {"\r\nLocation: ftp://host/x\r\n"}},
      {"no header injection", "/redirect?to=%2Fa%0D%0AX-Evil%3A%201", "400", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto answer =
        RawExchange(simulator.Port(),
                    "GET " + row.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 " + row.status + " "))
        << answer.bytes.substr(0, 40);
    for (const auto& line : row.lines)
      EXPECT_NE(answer.bytes.find(line), std::string::npos) << line;
    // Checked for every row against the full answer, so the refused target may not come back in
    // the error body either.
    EXPECT_EQ(answer.bytes.find("X-Evil"), std::string::npos);
  }
}

// A request line with a full URL is what a client sends to a proxy. With no credentials set the
// simulator answers it at once, whatever login it carries; once they are set, the login must
// match.
TEST(TestEndpointsTest, AbsoluteTargetsGetTheProxyAnswer) {
  ShopSimulator simulator;
  ASSERT_TRUE(simulator.Start());
  const std::string request =
      "GET http://shop.example/x?y=1 HTTP/1.1\r\nHost: shop.example\r\n"
      "Proxy-Authorization: Basic dXNlcjpwYXNz\r\nConnection: close\r\n\r\n";  // user:pass
  auto answer = RawExchange(simulator.Port(), request);
  EXPECT_TRUE(BodyOf(answer.bytes)
                  .starts_with("proxied: yes\nmethod: GET\ntarget: http://shop.example/x?y=1\n"));
  EXPECT_NE(answer.bytes.find("header: Proxy-Authorization: Basic dXNlcjpwYXNz\n"),
            std::string::npos);
  // The echo shows the full URL, but the record keeps only its path, so a test can look for "/x"
  // whether or not a proxy was used.
  ASSERT_EQ(simulator.Requests().size(), 1u);
  EXPECT_TRUE(simulator.Requests()[0].proxied);
  EXPECT_EQ(simulator.Requests()[0].path, "/x");

  // The same bytes, carrying user:pass, are refused while another password is expected and
  // accepted once it matches. New credentials take effect on the running simulator without a
  // restart.
  simulator.SetProxyCredentials("user", "other");
  answer = RawExchange(simulator.Port(), request);
  EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 407 "));
  EXPECT_NE(answer.bytes.find("Proxy-Authenticate: Basic realm=\"shopsim\""), std::string::npos);
  simulator.SetProxyCredentials("user", "pass");
  EXPECT_TRUE(RawExchange(simulator.Port(), request).bytes.starts_with("HTTP/1.1 200 "));
}

// What a client sends through a tunnel, over TLS verified against caFile for
// 127.0.0.1; empty when the handshake or the exchange fails.
std::string TlsExchange(int fd, const std::string& caFile, const std::string& request) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free);
  if (!context || SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1) {
    return {};
  }
  // A client context accepts any certificate by default; with this flag SSL_connect fails unless
  // the chain leads to a CA in caFile.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
  // SSL_set_fd does not take ownership: freeing the SSL object leaves the descriptor open, and the
  // caller's socket still has to close it.
  SSL_set_fd(ssl.get(), fd);
  // Chain verification alone says nothing about whom the certificate was issued to. This adds the
  // address check and must come before SSL_connect, which applies it.
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), "127.0.0.1");
  if (SSL_connect(ssl.get()) != 1) return {};
  if (SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())) <= 0) return {};
  std::string answer;
  char buffer[4096];
  // Reads until SSL_read has nothing more to give, so the request should ask for "Connection:
  // close"; on a connection kept open the loop would go on waiting.
  for (int got; (got = SSL_read(ssl.get(), buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  return answer;
}

TEST(TestEndpointsTest, ConnectOpensATunnelBackToTheSimulator) {
  ShopSimulator simulator;
  ASSERT_TRUE(simulator.Start());
  const std::string inner =
      "GET /echo?in=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  {
    SCOPED_TRACE("TLS inside");
    test::RawSocket socket(simulator.Port());
    ASSERT_TRUE(socket.Send("CONNECT 127.0.0.1:443 HTTP/1.1\r\nHost: 127.0.0.1:443\r\n\r\n"));
    // The answer to CONNECT has to be read to its blank line before TLS starts, because the
    // handshake then goes on over the same descriptor and would take leftover header bytes for TLS
    // records.
    EXPECT_EQ(socket.ReadUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    const std::string answer = TlsExchange(socket.Fd(), simulator.CaFile(), inner);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
    EXPECT_NE(answer.find("target: /echo?in=1\nversion: HTTP/1.1\ntls: yes\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("plain inside, proxy login asked");
    simulator.SetProxyCredentials("user", "pass");
    auto refused =
        RawExchange(simulator.Port(),
                    "CONNECT shop.example:80 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(refused.bytes.starts_with("HTTP/1.1 407 ")) << refused.bytes.substr(0, 40);
    test::RawSocket socket(simulator.Port());
    ASSERT_TRUE(
        socket.Send("CONNECT shop.example:80 HTTP/1.1\r\nHost: x\r\n"
                    "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"));
    EXPECT_EQ(socket.ReadUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    // The inner request carries no proxy login: only the CONNECT that opens the tunnel is asked
    // for one.
    ASSERT_TRUE(socket.Send(inner));
    EXPECT_NE(socket.ReadToEnd().bytes.find("target: /echo?in=1\nversion: HTTP/1.1\ntls: no\n"),
              std::string::npos);
  }
  // Five records: CONNECT and GET from the first block, then the refused CONNECT, the accepted one
  // and its GET. A request answered with 407 is therefore recorded too.
  const auto requests = simulator.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].method, "CONNECT");
  EXPECT_TRUE(requests[0].proxied);
  EXPECT_EQ(requests[0].path, "127.0.0.1:443");
  // The GET inside the first tunnel counts as TLS although the simulator was started without it,
  // and as not proxied because its target is a plain path.
  EXPECT_TRUE(requests[1].tls);
  EXPECT_FALSE(requests[1].proxied);
}

TEST(TestEndpointsTest, TlsVerifiesAgainstTheTestCa) {
  ShopSimulator simulator;
  ASSERT_TRUE(simulator.Start({.tls = true}));
  ASSERT_FALSE(simulator.CaFile().empty());
  EXPECT_TRUE(simulator.BaseUrl().starts_with("https://127.0.0.1:"));
  EXPECT_NE(simulator.CaPem().find("BEGIN CERTIFICATE"), std::string::npos);

  // The certificate has to hold for the address as well as for the host name, since tests may use
  // either.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    httplib::SSLClient client(host, simulator.Port());
    client.set_ca_cert_path(simulator.CaFile().c_str());
    client.enable_server_certificate_verification(true);
    const auto result = client.Get("/bytes?n=2048");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body.size(), 2048u);
  }
  {
    // With a CA file that does not exist the client has nothing to verify against, so the request
    // must fail before it is sent.
    httplib::SSLClient untrusting("127.0.0.1", simulator.Port());
    untrusting.set_ca_cert_path("/nonexistent");
    untrusting.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusting.Get("/echo"));
  }
  // One request for each host in the loop; the failed client left no record.
  ASSERT_EQ(simulator.Requests().size(), 2u);
  EXPECT_TRUE(simulator.Requests()[0].tls);
}

// The client is given the simulator's own CA, so an unknown issuer is ruled out as the cause and
// the name in the certificate is left as the reason for the refusal.
TEST(TestEndpointsTest, WrongNameCertificateFailsHostCheckOnly) {
  ShopSimulator simulator;
  ASSERT_TRUE(simulator.Start({.tls = true, .wrongNameCertificate = true}));
  httplib::SSLClient checking("127.0.0.1", simulator.Port());
  checking.set_ca_cert_path(simulator.CaFile().c_str());
  checking.enable_server_certificate_verification(true);
  const auto refused = checking.Get("/echo");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

TEST(TestEndpointsTest, StartsAndStopsRepeatedly) {
  ShopSimulator simulator;
  std::string firstCa;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Rounds 2, 5, 8 and 11 run over TLS and the rest in plain HTTP, so the same object switches
    // in both directions.
    const bool tls = round % 3 == 2;
    ASSERT_TRUE(simulator.Start({.tls = tls}));
    // A second Start reports failure but must leave the running server alone, as the request that
    // follows shows.
    EXPECT_FALSE(simulator.Start()) << "already running";
    if (tls) {
      httplib::SSLClient client("127.0.0.1", simulator.Port());
      client.set_ca_cert_path(simulator.CaFile().c_str());
      client.enable_server_certificate_verification(true);
      const auto result = client.Get("/status/204");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 204);
      // The first TLS round stores the path and the later ones must give the same, though plain
      // rounds lie between them. A client may thus keep the path across restarts.
      if (firstCa.empty()) firstCa = simulator.CaFile();
      EXPECT_EQ(simulator.CaFile(), firstCa) << "one CA per simulator";
    } else {
      httplib::Client client("127.0.0.1", simulator.Port());
      const auto result = client.Get("/status/204");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 204);
    }
    simulator.Stop();
    EXPECT_FALSE(simulator.IsRunning());
    // The port goes back to 0 on Stop, so it has to be asked for again after each Start.
    EXPECT_EQ(simulator.Port(), 0);
  }
  // One request per round: neither Stop nor a new Start clears the record or restarts the
  // sequence.
  EXPECT_EQ(simulator.Requests().size(), 12u);
  EXPECT_EQ(simulator.Requests().back().sequence, 12u);
}

// The first simulator stays in scope and keeps its port bound while the second asks for it. The
// failed Start must leave the second one not running.
TEST(TestEndpointsTest, BusyPortFailsToStart) {
  ShopSimulator first;
  ASSERT_TRUE(first.Start());
  ShopSimulator second;
  EXPECT_FALSE(second.Start({.port = first.Port()}));
  EXPECT_FALSE(second.IsRunning());
}

}  // namespace
}  // namespace veltrane
