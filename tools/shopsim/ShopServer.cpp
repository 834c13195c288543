#include "shopsim/ShopServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "shopsim/ConnectionStream.h"

namespace veltrane {
namespace {

constexpr std::chrono::milliseconds kIoTimeout{5000};
constexpr std::chrono::milliseconds kKeepAliveIdle{5000};
constexpr int kRequestsPerConnection = 10000;

// The connection a worker thread is serving, with the head of the request in
// hand; cpp-httplib's handlers only get the parsed request.
struct CurrentConnection {
  ConnectionStream* stream = nullptr;
  std::string head;
};
thread_local CurrentConnection* tCurrent = nullptr;

// A request held in memory, for priming the server (see Prime).
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view request) : request_(request) {}
  bool is_readable() const override { return !request_.empty(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, request_.size());
    request_.copy(ptr, n);
    request_.remove_prefix(n);
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string_view request_;
};

}  // namespace

ShopServer::ShopServer(ShopState& state, TestCertificates::SslCtxPtr tlsContext, bool tls,
                       int workerThreads)
    : tlsContext_(std::move(tlsContext)), tls_(tls), router_(state, stop_) {
  const size_t threads = workerThreads > 0 ? static_cast<size_t>(workerThreads) : 1;
  // cpp-httplib takes ownership of the queue it is handed.
  new_task_queue = [threads] { return std::make_unique<httplib::ThreadPool>(threads).release(); };
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response);
  };
  set_keep_alive_max_count(kRequestsPerConnection);
  // cpp-httplib's default also sets SO_REUSEPORT, which would let a second
  // simulator share a busy port and take half its connections.
  set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  Get(".*", handler);
  Post(".*", handler);
  Put(".*", handler);
  Patch(".*", handler);
  Delete(".*", handler);
  Options(".*", handler);
  // Methods cpp-httplib has no table for still get an answer of ours.
  set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (request.method == "CONNECT" || request.method == "TRACE") {
      Serve(request, response);
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  });
}

ShopServer::~ShopServer() { Stop(); }

bool ShopServer::Start(int port) {
  if (port == 0) {
    port_ = bind_to_any_port("127.0.0.1");
  } else {
    port_ = bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) {
    port_ = 0;
    return false;
  }
  Prime();
  listener_ = std::thread([this] {
    listen_after_bind();
    listenEnded_ = true;
  });
  // stop() only acts on a server that is running, so Start returns only
  // once it is.
  while (!is_running() && !listenEnded_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return is_running();
}

void ShopServer::Stop() {
  stop_.Raise();
  if (listener_.joinable()) {
    while (!is_running() && !listenEnded_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop();
    listener_.join();
  }
}

void ShopServer::Prime() {
  // The packaged cpp-httplib keeps parsing state (regular expressions among
  // it) in function-local statics, built by whichever thread needs them
  // first. Built here, before any worker thread exists, they are plainly
  // ordered before every use, also for ThreadSanitizer, which cannot see the
  // guards inside the uninstrumented library. The request answers 500 (no
  // connection) and is not recorded.
  MemoryStream stream(
      "GET /priming?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-1\r\n"
      "Content-Length: 0\r\n\r\n");
  bool closeAfter = false;
  process_request(stream, true, closeAfter, nullptr);
}

bool ShopServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, tls_ ? tlsContext_.get() : nullptr, stop_, kIoTimeout);
  if (!stream.Handshake()) return false;
  bool ok = true;
  for (int count = kRequestsPerConnection; count > 0 && !stop_.Raised(); --count) {
    if (!stream.WaitForRequest(kKeepAliveIdle)) break;
    CurrentConnection current{&stream, {}};
    tCurrent = &current;
    stream.BeginCapture();
    bool closeAfter = false;
    ok = process_request(stream, count == 1 || stop_.Raised(), closeAfter,
                         [&](httplib::Request&) { current.head = stream.EndCapture(); });
    tCurrent = nullptr;
    if (ok && stream.TunnelRequested()) {
      if (!stream.EnterTunnel(tlsContext_.get())) break;
      continue;
    }
    if (!ok || closeAfter || stream.Aborted()) break;
  }
  return ok;
}

void ShopServer::Serve(const httplib::Request& request, httplib::Response& response) {
  if (tCurrent == nullptr) {
    response.status = 500;
    return;
  }
  router_.Handle(tCurrent->head, request, response, *tCurrent->stream);
}

}  // namespace veltrane
