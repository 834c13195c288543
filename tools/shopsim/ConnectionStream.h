#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "shopsim/StopSignal.h"

namespace veltrane {

// One accepted connection, plain or TLS, as the stream that cpp-httplib reads
// requests from and writes answers to. Beyond what cpp-httplib needs it keeps
// the bytes of the request head as they arrived (for the echo and the request
// log), lets a handler write raw bytes (broken answers), and can spoil the
// rest of the exchange so that the connection ends without a proper answer.
//
// Owns the socket (closed by the destructor) and the TLS session. Used by the
// one worker thread that serves the connection. Every wait is cut into short
// slices and ends when the stop signal is raised. Failures: reads and writes
// return -1 as cpp-httplib expects.
class ConnectionStream final : public httplib::Stream {
 public:
  // tlsContext may be null (plain HTTP); the stream keeps no reference to it
  // after the constructor.
  ConnectionStream(int fd, SSL_CTX* tlsContext, StopSignal& stop,
                   std::chrono::milliseconds ioTimeout);
  ~ConnectionStream() override;
  ConnectionStream(const ConnectionStream&) = delete;
  ConnectionStream& operator=(const ConnectionStream&) = delete;

  // The TLS handshake (nothing for plain HTTP). False when it fails.
  [[nodiscard]] bool Handshake();
  // Waits until the next request starts to arrive; false when the client
  // closed, the idle limit passed or the simulator stops.
  [[nodiscard]] bool WaitForRequest(std::chrono::milliseconds idleLimit);

  void BeginCapture();
  [[nodiscard]] std::string EndCapture();

  // Writes past any answer cpp-httplib would write. False on failure.
  bool WriteRaw(std::string_view bytes);
  // Every later write fails, so the exchange ends here; with reset the close
  // sends a TCP reset instead of an orderly end.
  void Abort(bool reset);
  [[nodiscard]] bool Aborted() const { return aborted_; }
  // True when the client has closed or reset its side.
  [[nodiscard]] bool PeerGone() const;
  // A CONNECT was granted (its answer already written raw): whatever
  // cpp-httplib writes for that request is dropped, and once it is done
  // EnterTunnel serves the same socket as a fresh connection.
  void BeginTunnel() { tunnel_ = true; }
  [[nodiscard]] bool TunnelRequested() const { return tunnel_; }
  // Serves the tunnel with TLS (tlsContext) when the client opens it with a
  // TLS handshake, else as plain HTTP. False when the client goes quiet or
  // the handshake fails.
  [[nodiscard]] bool EnterTunnel(SSL_CTX* tlsContext);
  [[nodiscard]] bool Tls() const { return ssl_ != nullptr; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  enum class WaitResult { kReady, kTimeout, kStopped, kFailed };
  struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };

  void UseTls(SSL_CTX* tlsContext);
  WaitResult WaitFor(short events, std::chrono::milliseconds limit) const;
  ssize_t Fill();  // reads more bytes into the buffer: >0, 0 at the end, -1 on failure
  bool WriteAll(const char* data, size_t size);

  int fd_;
  std::unique_ptr<SSL, SslFree> ssl_;
  StopSignal& stop_;
  std::chrono::milliseconds ioTimeout_;
  std::array<char, 16384> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
  bool capturing_ = false;
  std::string capture_;
  bool tlsWanted_ = false;
  bool tunnel_ = false;
  bool aborted_ = false;
  bool reset_ = false;
};

}  // namespace veltrane
