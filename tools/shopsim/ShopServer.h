#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>

#include "shopsim/ShopRouter.h"
#include "shopsim/ShopState.h"
#include "shopsim/StopSignal.h"
#include "shopsim/TestCertificates.h"

namespace veltrane {

// One run of the simulator: a cpp-httplib server whose connections are served
// by our own stream (plain or TLS), so that handlers see the request head as
// it arrived and can break the exchange on purpose. Made by Start, destroyed
// after Stop; Start and Stop on the controlling thread, the handlers on
// cpp-httplib's worker threads.
class ShopServer final : public httplib::Server {
 public:
  // tlsContext serves TLS connections (when tls is set) and TLS inside
  // CONNECT tunnels (always).
  ShopServer(ShopState& state, TestCertificates::SslCtxPtr tlsContext, bool tls, int workerThreads);
  ~ShopServer() override;

  // Binds 127.0.0.1:port (0: any free port) and waits until the server
  // accepts connections. False when binding fails.
  [[nodiscard]] bool Start(int port);
  void Stop();
  [[nodiscard]] int Port() const { return port_; }

 private:
  void Prime();
  bool process_and_close_socket(socket_t sock) override;
  void Serve(const httplib::Request& request, httplib::Response& response);

  TestCertificates::SslCtxPtr tlsContext_;
  bool tls_;
  StopSignal stop_;
  ShopRouter router_;
  std::thread listener_;
  std::atomic<bool> listenEnded_{false};
  int port_ = 0;
};

}  // namespace veltrane
