#pragma once

// ShopSimulator: the shops, the push service and the promotion lookup on one
// local port, for tests, benchmarks and the demo mode. Every host setting of
// the program points at BaseUrl(). Binds 127.0.0.1 only.
//
// API (every member is thread-safe; Start, Stop and the destructor are meant
// for one controlling thread):
//   Start(options) -> bool   port 0 = a free port; tls; wrongNameCertificate
//   Stop()                   releases hung and endless answers, joins every thread
//   Port(), BaseUrl()        "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT"
//   CaFile(), CaPem()        the test CA that signed the server certificate (set by the
//                            first Start; read them after it returned)
//   SetJdItem / JdItem, SetTmallItem / TmallItem   item states (UTF-8 texts)
//   SetJdSchedule, SetTmallSchedule   states (and delays) for the next item page answers
//   SetFault(scope, fault), ClearFault(scope), ClearFaults(), SetLatency(ms)
//   SetPromoAccount(pin, ticket), SetPromoLink(url), SetPromoBody(bytes)
//   SetPushAnswer(body)      what the push service answers (empty: its usual success)
//   SetHookAnswer(status, body, contentType, pathPrefix)   what the /hook/ endpoints answer
//   SetProxyCredentials(user, password)
//   Requests(), RequestsTo(prefix), ClearRequests(), PushPosts(), ClearPushPosts()
//   Reset()                  forget items, faults, latency, promo, records
// The logs keep the latest 50000 requests and 10000 push posts.
// Items, faults and records survive Stop/Start; the CA lives as long as the
// object (its file is removed by the destructor).
//
// Shop endpoints (recorded in Requests()):
//   GET  /ID.html[?dist=jd]      JD item page, GBK, with the title
//                                "<title>NAME【行情 报价 价格 评测】-京东</title>",
//                                "cat: [9987,653,655],", "已下柜" when off the shelf.
//                                Unknown ids: a page named "京东模拟商品ID" that is out of stock.
//                                utf8Page: the page in UTF-8, named in Content-Type only.
//   GET  /api/checkChat?callback=CB&pid=ID&returnCharset=utf-8&_=T
//                                UTF-8 JSONP: CB({..."venderId":1000000127...});
//   GET  /stock?skuId=ID&area=A&venderId=V&buyNum=1&cat=C&callback=CB
//                                CB({"stock":{..."stockDesc":..., "jdPrice":{"p":...},
//                                "serviceInfo":...}}) with nothing after ")"; every
//                                non-ASCII character as \uXXXX; optional "ext":"\" field.
//   GET  /item.htm?id=ID[&areaId=A]   Tmall mobile page, GBK, holding
//                                "<script>\r\nvar _DATA_Mdskip =  {JSON}\r\n\r\n</script> "
//                                with item.title, trade.startTime, skuCore.sku2info['0'].quantity;
//                                "已下架" when off the shelf; titleNesting: the title inside
//                                that many arrays. Unknown ids: "天猫模拟商品ID",
//                                quantity 0. utf8Page: UTF-8, named in Content-Type only.
//   POST /KEY.send               push service; recorded in PushPosts(); answers
//                                {"code":0,"message":"","data":{"errno":0}} or SetPushAnswer's
//   POST /hook/...               push channels (robots, Bark, ntfy, Telegram, webhooks): recorded
//                                like every request (headers and body as sent) and answered
//                                with the SetHookAnswer of the longest matching prefix, else
//                                200 {"errcode":0,"code":0,"ok":true} (application/json).
//                                Comes before the ".send" rule; other methods route as before.
//   GET  /promo                  promotion lookup. Needs the Cookie fields
//                                client_type=android;app_id=161;login_mode=2;jxjpin=PIN;tgt=TICKET;
//                                qwd_chn=99;qwd_schn=1 (in this order; PIN and TICKET as set by
//                                SetPromoAccount, any value when that is empty) and the
//                                User-Agent "jxj/3.5.22"; else 403 {"code":403,...}. Answer:
//                                {"skuInfos":[{"unionUrl":LINK}]} or the bytes of SetPromoBody;
//                                LINK defaults to this server's /promo/landing.
//   GET  /promo/landing          a small HTML page (the default promotion link)
// Admin endpoints (never recorded, never faulted; all answer "ok" or 400 with a reason):
//   POST /admin/jd/ID?stock=0|1&price=P&name=N&title=T&cat=C&vender=V&shipper=S&desc=D
//                     &offshelf=0|1&brokenquote=0|1&utf8=0|1   changes only the keys given
//   POST /admin/tmall/ID?quantity=Q&start=MS|none&title=T&price=P&offshelf=0|1&utf8=0|1&nesting=N
//   POST /admin/fault?path=PREFIX&item=ID&kind=K&delay=MS&status=N&location=URL&every=MS&bytes=N
//        K: none hang reset close status garbage garbage-body truncated invalid-gbk endless
//           redirect (status, location) trickle (one byte every MS) padded (body up to N bytes)
//   POST /admin/clear-faults, POST /admin/latency?ms=N, POST /admin/reset
//   POST /admin/promo?link=URL&pin=PIN&ticket=T   or with a body: answer exactly that body
//   POST /admin/hook?path=PREFIX&status=N&type=CT  the body, when given, is the answer of POSTs
//                     under PREFIX (default /hook/); status default 200, type application/json
//   GET  /admin/requests, GET /admin/pushes   plain-text listings
// Test endpoints for the HTTP client (recorded):
//   ANY  /echo[/...][?format=json]   a report of the request: "method: M", "target: T",
//                                "version: V", "tls: yes|no", one "header: LINE" per header
//                                line as received (in order, names and spaces untouched),
//                                "cookie: VALUE" per Cookie header, "body-length: N", "body:"
//                                then the raw body (text/plain). JSON form: method, target,
//                                version, proxied, tls, headerLines, cookies, body (bytes
//                                outside printable ASCII as \u00XX).
//   GET  /set-cookie?c=LINE&lc=LINE  one "Set-Cookie: LINE" per c, one "set-cookie: LINE" per lc;
//                                none given: "sid=42; Path=/" and "lang=cn"
//   GET  /redirect?to=TARGET&status=302   Location: TARGET (a path, http://…, ftp://…)
//   GET  /bytes?n=N              N bytes of text (default 2048, at most 64 MiB)
//   GET  /status/CODE            that status with a short body
//   GET  /slow?ms=N              answers "slow" after N ms (cut short by Stop)
//   GET  /fault/KIND             KIND: hang reset close 500 garbage garbage-body
//                                truncated-json truncated-jsonp invalid-gbk endless
//   absolute-form targets ("GET http://host:port/x HTTP/1.1", as clients send to a proxy):
//                                the echo report with a first line "proxied: yes", so the
//                                Proxy-Authorization line shows; when SetProxyCredentials was
//                                given and the login does not match: 407 with
//                                Proxy-Authenticate: Basic realm="shopsim".
//   CONNECT host:port            "HTTP/1.1 200 Connection established", then the same
//                                connection is served afresh, whatever host was named: with
//                                TLS when the client starts a handshake (the same certificate),
//                                else plain (always plain inside a TLS run). Same proxy login
//                                check (407). Recorded with proxied = true, path = target;
//                                faults and latency do not apply to the CONNECT itself.
// Faults (SetFault) and latency (SetLatency) apply to every recorded endpoint;
// the latest fault whose scope matches wins.
// cpp-httplib answers some requests before they reach us (not recorded): 400
// for a target with a second '?' (write it %3F inside query values) and 404
// for a path whose %-decoding holds CR or LF.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shopsim/ShopTypes.h"

namespace veltrane {

class ShopState;
class ShopServer;
class TestCertificates;

class ShopSimulator {
 public:
  ShopSimulator();
  ~ShopSimulator();  // Stop(), then removes the CA file
  ShopSimulator(const ShopSimulator&) = delete;
  ShopSimulator& operator=(const ShopSimulator&) = delete;

  // Binds 127.0.0.1 and serves on worker threads. False when the port cannot
  // be bound, the certificates cannot be made, or it is already running.
  [[nodiscard]] bool Start(const ShopSimulatorOptions& options = {});
  // Ends every connection, hung ones included, and joins all threads. Safe
  // when not running.
  void Stop();
  [[nodiscard]] bool IsRunning() const;
  [[nodiscard]] int Port() const;  // 0 when not running
  [[nodiscard]] std::string BaseUrl() const;
  // Path of a PEM file holding the test CA (made at the first start, plain
  // runs included, since CONNECT tunnels speak TLS); empty before that.
  [[nodiscard]] std::string CaFile() const;
  [[nodiscard]] std::string CaPem() const;

  void SetJdItem(const std::string& id, const JdItemState& state);
  [[nodiscard]] JdItemState JdItem(const std::string& id) const;  // set or default state
  void SetTmallItem(const std::string& id, const TmallItemState& state);
  [[nodiscard]] TmallItemState TmallItem(const std::string& id) const;
  // Answers for the next item page requests of one item, in turn (see
  // ShopState::SetJdSchedule); the last one stays.
  void SetJdSchedule(const std::string& id, JdSchedule schedule);
  void SetTmallSchedule(const std::string& id, TmallSchedule schedule);
  [[nodiscard]] static JdItemState DefaultJdItem(const std::string& id);
  [[nodiscard]] static TmallItemState DefaultTmallItem(const std::string& id);

  void SetFault(const FaultScope& scope, const ShopFault& fault);  // replaces one of equal scope
  void ClearFault(const FaultScope& scope);
  void ClearFaults();
  void SetLatency(std::chrono::milliseconds latency);  // added to every recorded answer

  void SetPromoAccount(const std::string& pin, const std::string& ticket);
  void SetPromoLink(const std::string& link);
  void SetPromoBody(const std::string& body);

  void SetPushAnswer(const std::string& body);

  // What POSTs to paths under pathPrefix (which should start with "/hook/")
  // are answered with; the longest prefix set wins. Reset forgets them all.
  void SetHookAnswer(int status, std::string body, std::string contentType = "application/json",
                     std::string pathPrefix = "/hook/");

  void SetProxyCredentials(const std::string& user, const std::string& password);

  [[nodiscard]] std::vector<RecordedRequest> Requests() const;
  [[nodiscard]] std::vector<RecordedRequest> RequestsTo(std::string_view pathPrefix) const;
  // Every request ever recorded, including those Requests() no longer keeps.
  [[nodiscard]] std::uint64_t RequestCount() const;
  void ClearRequests();
  [[nodiscard]] std::vector<PushPost> PushPosts() const;
  void ClearPushPosts();
  void Reset();

 private:
  std::shared_ptr<ShopState> state_;
  std::unique_ptr<TestCertificates> certificates_;
  std::unique_ptr<ShopServer> server_;  // touched by Start and Stop only
  std::atomic<int> port_{0};            // 0 when not running
  std::atomic<bool> tls_{false};
};

}  // namespace veltrane
