// Faults, latency and the admin endpoints, seen from a bare socket.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "RawSocket.h"
#include "shopsim/ShopSimulator.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using test::BodyOf;
using test::RawAnswer;
using test::RawExchange;
using test::RawSocket;

// Connection: close asks the server to end the connection after its answer. RawExchange reads to
// the end, so without it a kept-open connection would cost the 10 s receive limit.
std::string GetRequest(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

// The length counts bytes, not characters, and an empty body still sends Content-Length: 0. The
// admin calls use that form and carry their parameters in the query.
std::string PostRequest(const std::string& target, const std::string& body = {}) {
  return "POST " + target +
         " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Skips the 16 characters of the header name, colon and space; stoul then stops at the line end. A
// missing header gives 0, and the search is case-sensitive.
size_t ContentLength(const std::string& answer) {
  const size_t at = answer.find("Content-Length: ");
  return at == std::string::npos ? 0 : std::stoul(answer.substr(at + 16));
}

// Waits (bounded) until the simulator has seen `count` requests, so a test
// knows its request is being served before it acts.
bool SawRequests(const ShopSimulator& simulator, size_t count) {
  // At most 500 waits of 10 ms, so about 5 s. The log is read once more after the loop, so a
  // request that arrives during the last wait still counts.
  for (int i = 0; i < 500 && simulator.Requests().size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return simulator.Requests().size() >= count;
}

// Each test gets a fresh simulator, so faults, items and the request log never carry over. A
// failed Start is fatal in SetUp, which keeps the test body from running.
class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simulator_.Start()); }
  RawAnswer Get(const std::string& target) {
    return RawExchange(simulator_.Port(), GetRequest(target));
  }
  ShopSimulator simulator_;
};

TEST_F(FaultsTest, BrokenAnswers) {
  struct Case {
    const char* name;
    std::string target;
    std::function<void(const RawAnswer&)> check;
  };
  const std::vector<Case> cases = {
      {"reset mid-body", "/fault/reset",
       [](const RawAnswer& answer) {
         ASSERT_TRUE(answer.bytes.starts_with("HTTP/1.1 200 OK\r\n"));
         // The header promises more bytes than arrive. Together with the next check this pins the
         // break inside the body: not before its first byte and not after its last.
         EXPECT_LT(BodyOf(answer.bytes).size(), ContentLength(answer.bytes));
         EXPECT_GT(BodyOf(answer.bytes).size(), 0u);
         EXPECT_FALSE(answer.timedOut);
       }},
      {"close without answer", "/fault/close",
       [](const RawAnswer& answer) {
         EXPECT_TRUE(answer.bytes.empty());
         // A hang would leave the bytes empty as well; only the missing timeout tells a closed
         // connection from a silent one.
         EXPECT_FALSE(answer.timedOut);
       }},
      {"garbage", "/fault/garbage",
       [](const RawAnswer& answer) {
         EXPECT_GE(answer.bytes.size(), 64u);
         EXPECT_FALSE(answer.bytes.starts_with("HTTP/"));
       }},
      {"status 500", "/fault/500",
       [](const RawAnswer& answer) { EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 500 ")); }},
      {"garbage body", "/fault/garbage-body",
       [](const RawAnswer& answer) {
         EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 200 "));
         // The HTTP framing is whole and the length is right, so only parsing the body can reveal
         // this fault.
         EXPECT_EQ(BodyOf(answer.bytes).size(), ContentLength(answer.bytes));
         EXPECT_FALSE(nlohmann::json::accept(BodyOf(answer.bytes)));
       }},
      {"truncated json", "/fault/truncated-json",
       [](const RawAnswer& answer) {
         const std::string body = BodyOf(answer.bytes);
         // The length matches the shortened body, so a client cannot notice the cut by counting
         // bytes.
         EXPECT_EQ(body.size(), ContentLength(answer.bytes)) << "a valid exchange";
         EXPECT_TRUE(body.starts_with("{\"skuInfos\""));
         EXPECT_FALSE(nlohmann::json::accept(body));
       }},
      {"truncated jsonp", "/fault/truncated-jsonp",
       [](const RawAnswer& answer) {
         const std::string body = BodyOf(answer.bytes);
         EXPECT_TRUE(body.starts_with("jQuery1000000({"));
         EXPECT_FALSE(body.ends_with(")"));
       }},
      {"invalid gbk", "/fault/invalid-gbk",
       [](const RawAnswer& answer) {
         const std::string body = BodyOf(answer.bytes);
         // 0xff cannot start a GBK character, and 0x7f cannot be the second byte after 0x81. The
         // page also ends on a lone 0x81, a first byte whose second never comes.
         EXPECT_NE(body.find("<title>\xff\x81\x7f"), std::string::npos);
         EXPECT_TRUE(body.ends_with("\x81"));
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A failed ASSERT inside a check returns from that lambda only, so the remaining rows still
    // run.
    row.check(Get(row.target));
  }
}

TEST_F(FaultsTest, EndlessBodyStreamsUntilTheClientLeaves) {
  {
    RawSocket socket(simulator_.Port());
    ASSERT_TRUE(socket.Send(GetRequest("/fault/endless")));
    // Stops once 4 MiB (4194304 bytes) have come. The last read may overshoot by up to one buffer,
    // hence the comparison with GE below.
    const RawAnswer answer = socket.ReadToEnd(4u << 20);
    EXPECT_GE(answer.bytes.size(), 4u << 20);
    EXPECT_NE(answer.bytes.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  }  // closed with the answer still coming
  EXPECT_TRUE(Get("/status/200").bytes.starts_with("HTTP/1.1 200 ")) << "the server goes on";
}

TEST_F(FaultsTest, StopReleasesHungAndSlowAnswers) {
  // Three ways to keep a client waiting: a hang set on a normal path, the path that always hangs,
  // and a delay of 600000 ms. That delay is ten minutes, far beyond the client's 10 s limit.
  simulator_.SetFault({"/stock", ""}, {.kind = ShopFaultKind::kHang});
  // Sized before the threads start, so each thread writes its own element and the vector never
  // moves. The elements are read only after the joins.
  std::vector<RawAnswer> answers(3);
  std::vector<std::thread> clients;
  const std::vector<std::string> targets = {"/stock?skuId=1", "/fault/hang", "/slow?ms=600000"};
  for (size_t i = 0; i < targets.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the vectors are
    // captured by reference and outlive the joined threads.
    clients.emplace_back(
        [&, i] { answers[i] = RawExchange(simulator_.Port(), GetRequest(targets[i])); });
  }
  ASSERT_TRUE(SawRequests(simulator_, targets.size()));
  // Stop has to come before the joins: the clients return only when their connections end, and
  // would otherwise run into their own limit and set timedOut.
  simulator_.Stop();
  for (auto& client : clients) client.join();
  for (const auto& answer : answers) {
    EXPECT_TRUE(answer.bytes.empty());
    EXPECT_FALSE(answer.timedOut) << "released by Stop, not by the client's own limit";
  }
}

TEST_F(FaultsTest, FaultScopesPickPathAndItem) {
  // A scope is a path and an item, and an empty part matches anything. Item 100 is therefore hit
  // as a page name, as skuId and as pid, while the 502 goes by path and hits item 5.
  simulator_.SetFault({"", "100"}, {.kind = ShopFaultKind::kHttpError, .status = 503});
  simulator_.SetFault({"/item.htm", ""}, {.kind = ShopFaultKind::kHttpError, .status = 502});
  struct Case {
    std::string target;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"/100.html?dist=jd", "503"},
      {"/200.html?dist=jd", "200"},
      {"/stock?skuId=100&area=1&callback=jQuery1000000", "503"},
      {"/api/checkChat?callback=jQuery1000000&pid=100", "503"},
      {"/stock?skuId=200&area=1&callback=jQuery1000000", "200"},
      {"/item.htm?id=5", "502"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.target);
    EXPECT_TRUE(Get(row.target).bytes.starts_with("HTTP/1.1 " + row.status + " "));
  }
  // Clears only the fault with this same scope; the one on /item.htm stays until ClearFaults.
  simulator_.ClearFault({"", "100"});
  EXPECT_TRUE(Get("/100.html").bytes.starts_with("HTTP/1.1 200 "));
  simulator_.SetLatency(std::chrono::milliseconds(5));
  simulator_.ClearFaults();
  EXPECT_TRUE(Get("/item.htm?id=5").bytes.starts_with("HTTP/1.1 200 ")) << "latency only delays";
}

TEST_F(FaultsTest, AdminEndpointsChangeStateAndAreNotRecorded) {
  struct Case {
    const char* name;
    std::string request;
    std::string status;
  };
  // The order matters, because the state is read after the loop. The rejected rows must leave it
  // alone: quantity=many comes after quantity=9 for the same item and 9 must remain, and the
  // refused GET must not reset anything.
  const std::vector<Case> cases = {
      {"jd item", PostRequest("/admin/jd/77?stock=1&price=88.00&name=%E6%89%8B%E6%9C%BA"), "200"},
      {"tmall item", PostRequest("/admin/tmall/5?quantity=9&start=1900000000000&title=abc"), "200"},
      {"fault", PostRequest("/admin/fault?path=%2Fapi%2F&kind=status&status=504"), "200"},
      {"bad fault kind", PostRequest("/admin/fault?kind=explode"), "400"},
      {"bad number", PostRequest("/admin/tmall/5?quantity=many"), "400"},
      {"read only with GET", GetRequest("/admin/reset"), "405"},
      {"unknown", PostRequest("/admin/nothing"), "404"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(RawExchange(simulator_.Port(), row.request)
                    .bytes.starts_with("HTTP/1.1 " + row.status + " "));
  }
  // Has to run before the shop requests below, since those are recorded.
  EXPECT_TRUE(simulator_.Requests().empty());

  const JdItemState jd = simulator_.JdItem("77");
  EXPECT_TRUE(jd.inStock);
  EXPECT_EQ(jd.price, "88.00");
  EXPECT_EQ(jd.name, "手机");
  EXPECT_EQ(jd.category, "9987,653,655") << "keys not given stay";
  const std::string stock = BodyOf(Get("/stock?skuId=77&area=1&callback=jQuery1000000").bytes);
  EXPECT_NE(stock.find("\"p\":\"88.00\""), std::string::npos);
  EXPECT_NE(stock.find("\\u6709\\u8d27"), std::string::npos);

  const TmallItemState tmall = simulator_.TmallItem("5");
  EXPECT_EQ(tmall.quantity, 9);
  EXPECT_EQ(tmall.startTimeMs, 1900000000000LL);
  // The fault was set for /api/ and also covers the longer path below it.
  EXPECT_TRUE(Get("/api/checkChat?pid=1").bytes.starts_with("HTTP/1.1 504 "));

  RawExchange(simulator_.Port(), PostRequest("/admin/reset"));
  EXPECT_EQ(simulator_.JdItem("77").price, ShopSimulator::DefaultJdItem("77").price);
  // The stock and checkChat requests above had filled the log, so an empty one shows that the
  // reset clears it and does not record itself.
  EXPECT_TRUE(simulator_.Requests().empty());
}

// What a shop that pushes back answers: a status with Retry-After, or a
// page that asks for a human instead of the item.
TEST_F(FaultsTest, PushBacksSayWhenAndAskForAHuman) {
  // Retry-After may be a number of seconds or an HTTP date. The date is percent-encoded for the
  // query and split over two literals, which join to 2026%2007 and decode to "2026 07".
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"/admin/fault?path=%2Fstock&kind=status&status=429&retry-after=5", "Retry-After: 5\r\n"},
      {"/admin/fault?path=%2Fstock&kind=status&status=503&retry-after=Wed%2C%2021%20Oct%202026%"
       "2007%3A28%3A00%20GMT",
       "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n"},
  };
  for (const auto& [admin, header] : refused) {
    SCOPED_TRACE(admin);
    EXPECT_TRUE(
        RawExchange(simulator_.Port(), PostRequest(admin)).bytes.starts_with("HTTP/1.1 200 "));
    EXPECT_NE(Get("/stock?skuId=1").bytes.find(header), std::string::npos);
  }
  // %0D%0A decodes to CR LF, which would start a new header line in the answer. The value is
  // refused when the fault is set, not when it is served.
  EXPECT_TRUE(
      RawExchange(simulator_.Port(),
                  PostRequest("/admin/fault?path=%2Fstock&kind=status&retry-after=a%0D%0Ab"))
          .bytes.starts_with("HTTP/1.1 400 "))
      << "no line break into a header";
  simulator_.SetFault({"/item.htm", ""}, {.kind = ShopFaultKind::kVerificationPage});
  const std::string page = Get("/item.htm?id=5").bytes;
  // The status is 200 as for a real item page, so a client can tell the two apart only by the
  // content: no title and no item data.
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 "));
  EXPECT_EQ(page.find("<title>"), std::string::npos);
  EXPECT_EQ(page.find("_DATA_Mdskip"), std::string::npos);
  EXPECT_NE(page.find("请完成安全验证"), std::string::npos);
}

TEST_F(FaultsTest, RequestLogKeepsOrderPathAndQuery) {
  const std::vector<std::string> targets = {
      "/100012043978.html?dist=jd",
      "/api/checkChat?callback=jQuery1123456&pid=100012043978&returnCharset=utf-8&_=1600000000000",
      "/stock?skuId=100012043978&area=1_72_2799_0&venderId=1000000127&buyNum=1&cat=9987,653,655"
      "&callback=jQuery1654321"};
  // Each Get returns only after its answer has ended, so the requests reach the log in the order
  // of the list.
  for (const auto& target : targets) Get(target);
  const auto requests = simulator_.Requests();
  ASSERT_EQ(requests.size(), targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].target, targets[i]);
    EXPECT_EQ(requests[i].method, "GET");
    // Path and query are kept without the '?' and undecoded, so joining them gives back the target
    // exactly as sent.
    EXPECT_EQ(requests[i].path + "?" + requests[i].query, targets[i]);
    if (i > 0) {
      // Only growth is required; gaps between sequence numbers are fine.
      EXPECT_GT(requests[i].sequence, requests[i - 1].sequence);
    }
  }
  EXPECT_EQ(simulator_.RequestsTo("/stock").size(), 1u);
  simulator_.ClearRequests();
  EXPECT_TRUE(simulator_.Requests().empty());
}

}  // namespace
}  // namespace veltrane
