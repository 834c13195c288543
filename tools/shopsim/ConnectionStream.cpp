/*
 * Carries one client connection for cpp-httplib over a non-blocking socket, with or without
 * OpenSSL. Reads are served from a buffer that Fill refills, and writes go through WriteAll; when
 * the socket is not ready, both wait in WaitFor, which also watches the stop signal. A TLS
 * connection needs Handshake before its first read or write. The aborted_ flag, set by Abort or by
 * a broken TLS session, blocks later writes and decides how the destructor ends the connection.
 */
#include "shopsim/ConnectionStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltrane {
namespace {

// Short enough that Stop() is felt at once, long enough not to spin.
constexpr std::chrono::milliseconds kSlice{20};

// For another address family the port keeps its old value and the ip becomes empty.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, SSL_CTX* tlsContext, StopSignal& stop,
                                   std::chrono::milliseconds ioTimeout)
    : fd_(fd), stop_(stop), ioTimeout_(ioTimeout) {
  // cpp-httplib writes the head and the body separately; without this the
  // body waits for the client's delayed acknowledgement.
  const int yes = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const int flags = fcntl(fd_, F_GETFL, 0);
  // With a non-blocking socket, recv, send and the SSL calls return at once, and the waiting
  // happens in WaitFor, where a stop can interrupt it.
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  UseTls(tlsContext);
}

void ConnectionStream::UseTls(SSL_CTX* tlsContext) {
  if (tlsContext == nullptr) return;
  // Set before the session is created: if SSL_new fails, Handshake sees TLS wanted but no session
  // and fails, instead of serving plain HTTP.
  tlsWanted_ = true;
  ssl_.reset(SSL_new(tlsContext));
  if (ssl_) {
    SSL_set_fd(ssl_.get(), fd_);
    // Partial writes let SSL_write report progress after each record, so WriteAll can advance. The
    // moving-buffer mode allows a retry from a different address, which OpenSSL otherwise rejects.
    SSL_set_mode(ssl_.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
}

bool ConnectionStream::EnterTunnel(SSL_CTX* tlsContext) {
  // Cleared first, because write() drops everything while the flag is set and the tunnel's own
  // answers must go out.
  tunnel_ = false;
  // TLS inside TLS is not served: a tunnel through a TLS connection carries
  // plain HTTP only.
  if (ssl_ || tlsContext == nullptr) return true;
  // The client speaks first, and only after the proxy's answer, so nothing
  // has been read ahead. A TLS handshake record starts with 0x16.
  if (begin_ < end_) return true;
  if (WaitFor(POLLIN, ioTimeout_) != WaitResult::kReady) return false;
  char first = 0;
  // Peeking leaves the byte in the socket, so the handshake or the first plain read still sees the
  // complete stream. A client that has closed gives 0 here and ends the tunnel.
  if (recv(fd_, &first, 1, MSG_PEEK) != 1) return false;
  if (first != '\x16') return true;
  UseTls(tlsContext);
  return Handshake();
}

ConnectionStream::~ConnectionStream() {
  if (ssl_ && !aborted_) {
    ERR_clear_error();
    SSL_shutdown(ssl_.get());  // one try: the client may be gone already
  }
  // The session refers to the descriptor, so it is freed before the socket is closed.
  ssl_.reset();
  if (reset_) {
    // Lingering with a time of zero makes close() discard unsent data and send a reset.
    linger hard{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  close(fd_);
  // OpenSSL's error queue belongs to the thread; entries left behind could mislead SSL_get_error
  // on the next connection this thread serves.
  ERR_clear_error();
}

bool ConnectionStream::Handshake() {
  if (!ssl_) return !tlsWanted_;
  // One deadline covers the whole handshake, so a client sending it in small pieces cannot stretch
  // it.
  const auto deadline = std::chrono::steady_clock::now() + ioTimeout_;
  for (;;) {
    ERR_clear_error();
    const int result = SSL_accept(ssl_.get());
    if (result == 1) return true;
    const int error = SSL_get_error(ssl_.get(), result);
    short events = 0;
    if (error == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      aborted_ = true;  // no close_notify on a session that never started
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || WaitFor(events, left) != WaitResult::kReady) {
      aborted_ = true;
      return false;
    }
  }
}

bool ConnectionStream::WaitForRequest(std::chrono::milliseconds idleLimit) {
  if (begin_ < end_) return true;
  // Bytes that OpenSSL has already decrypted are no longer in the socket, so poll() alone would
  // wait for data that is already here.
  if (ssl_ && SSL_pending(ssl_.get()) > 0) return true;
  return WaitFor(POLLIN, idleLimit) == WaitResult::kReady;
}

void ConnectionStream::BeginCapture() {
  capture_.clear();
  capturing_ = true;
}

std::string ConnectionStream::EndCapture() {
  capturing_ = false;
  return std::move(capture_);
}

// Unlike write(), this ignores the tunnel flag, so the bytes go out even while cpp-httplib's own
// answer is being dropped.
bool ConnectionStream::WriteRaw(std::string_view bytes) {
  return !aborted_ && WriteAll(bytes.data(), bytes.size());
}

void ConnectionStream::Abort(bool reset) {
  aborted_ = true;
  // A reset once asked for stays: a later Abort(false) does not turn it back into an orderly
  // close.
  reset_ = reset_ || reset;
}

// Asks without waiting. A client that has shut down only its sending side counts as gone too.
bool ConnectionStream::PeerGone() const {
  pollfd entry{fd_, POLLRDHUP, 0};
  if (poll(&entry, 1, 0) <= 0) return false;
  return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool ConnectionStream::is_readable() const {
  if (begin_ < end_) return true;
  if (ssl_ && SSL_pending(ssl_.get()) > 0) return true;
  return WaitFor(POLLIN, ioTimeout_) == WaitResult::kReady;
}

bool ConnectionStream::is_writable() const {
  return !aborted_ && WaitFor(POLLOUT, ioTimeout_) == WaitResult::kReady;
}

// Refills only when the buffer is empty, so a call may return less than asked: with 100 bytes
// buffered, two calls for 60 return 60 and then 40.
ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (begin_ == end_) {
    const ssize_t got = Fill();
    if (got <= 0) return got;
  }
  const size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_.data() + begin_, n);
  // Captures bytes as they are handed out, not as they arrive, so data that Fill read ahead stays
  // out until it is consumed.
  if (capturing_) capture_.append(ptr, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (aborted_) return -1;
  // Claims success so that cpp-httplib finishes the request normally although nothing is sent.
  if (tunnel_) return static_cast<ssize_t>(size);
  return WriteAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, ip, port);
  }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, ip, port);
  }
}

ConnectionStream::WaitResult ConnectionStream::WaitFor(short events,
                                                       std::chrono::milliseconds limit) const {
  // The limit is spent in slices: 50 ms becomes polls of about 20, 20 and 10 ms, with the stop
  // signal checked before each. A limit of zero times out without polling.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (stop_.Raised()) return WaitResult::kStopped;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return WaitResult::kTimeout;
    pollfd entry{fd_, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min(left, kSlice).count()));
    if (ready > 0) {
      // A hang-up with nothing left to read still counts as ready: the read
      // that follows sees the end of the stream.
      if ((entry.revents & (events | POLLHUP | POLLERR)) != 0) return WaitResult::kReady;
      return WaitResult::kFailed;
    }
    if (ready < 0 && errno != EINTR) return WaitResult::kFailed;
  }
}

ssize_t ConnectionStream::Fill() {
  // Unread bytes would be lost here, so this may be called only when the buffer is used up, as
  // read() does.
  begin_ = end_ = 0;
  const auto deadline = std::chrono::steady_clock::now() + ioTimeout_;
  for (;;) {
    short events = POLLIN;
    if (ssl_) {
      ERR_clear_error();
      const int got = SSL_read(ssl_.get(), buffer_.data(), static_cast<int>(buffer_.size()));
      if (got > 0) {
        end_ = static_cast<size_t>(got);
        return got;
      }
      const int error = SSL_get_error(ssl_.get(), got);
      // The client ended the TLS session properly, which is the end of the stream and not an
      // error.
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      // TLS may have to send protocol data before it can go on reading, so the wait follows what
      // OpenSSL asks for, not the direction of the call.
      if (error == SSL_ERROR_WANT_WRITE) {
        events = POLLOUT;
      } else if (error != SSL_ERROR_WANT_READ) {
        aborted_ = true;  // a broken session gets no close_notify
        return -1;
      }
    } else {
      const ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (got > 0) {
        end_ = static_cast<size_t>(got);
        return got;
      }
      if (got == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || WaitFor(events, left) != WaitResult::kReady) return -1;
  }
}

bool ConnectionStream::WriteAll(const char* data, size_t size) {
  auto deadline = std::chrono::steady_clock::now() + ioTimeout_;
  while (size > 0) {
    short events = POLLOUT;
    ssize_t sent = -1;
    if (ssl_) {
      ERR_clear_error();
      // SSL_write takes an int length, so each call is offered at most 1 MiB; a 3 MiB answer takes
      // at least three calls.
      const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
      const int result = SSL_write(ssl_.get(), data, chunk);
      if (result > 0) {
        sent = result;
      } else {
        const int error = SSL_get_error(ssl_.get(), result);
        if (error == SSL_ERROR_WANT_READ) {
          events = POLLIN;
        } else if (error != SSL_ERROR_WANT_WRITE) {
          aborted_ = true;
          return false;
        }
      }
    } else {
      // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
      // process by default.
      sent = send(fd_, data, size, MSG_NOSIGNAL);
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    }
    if (sent > 0) {
      data += sent;
      size -= static_cast<size_t>(sent);
      deadline = std::chrono::steady_clock::now() + ioTimeout_;  // progress restarts the clock
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || WaitFor(events, left) != WaitResult::kReady) return false;
  }
  return true;
}

}  // namespace veltrane
