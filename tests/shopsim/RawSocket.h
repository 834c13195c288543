#pragma once

// A bare TCP client for the simulator's tests: sends bytes exactly as given
// and reads whatever comes back, so tests can see broken answers that an HTTP
// client would hide. Blocking, with a 10 s receive limit as a safety net.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace veltrane::test {

struct RawAnswer {
  std::string bytes;   // everything received before the end
  bool reset = false;  // the end was ECONNRESET
  bool timedOut = false;
};

class RawSocket {
 public:
  explicit RawSocket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawSocket() { close(fd_); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  [[nodiscard]] bool Connected() const { return connected_; }
  [[nodiscard]] int Fd() const { return fd_; }

  // Reads byte by byte up to and including marker (nothing past it).
  std::string ReadUntil(std::string_view marker) {
    std::string got;
    char c = 0;
    while (!got.ends_with(marker) && recv(fd_, &c, 1, 0) == 1) got += c;
    return got;
  }

  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Reads until the peer closes or resets (or `most` bytes have come).
  RawAnswer ReadToEnd(size_t most = 64u << 20) {
    RawAnswer answer;
    char buffer[16384];
    while (answer.bytes.size() < most) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got > 0) {
        answer.bytes.append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == ECONNRESET) answer.reset = true;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) answer.timedOut = true;
      break;
    }
    return answer;
  }

 private:
  int fd_;
  bool connected_ = false;
};

inline RawAnswer RawExchange(int port, std::string_view request, size_t most = 64u << 20) {
  RawSocket socket(port);
  if (!socket.Connected() || !socket.Send(request)) return {};
  return socket.ReadToEnd(most);
}

// The body of a complete answer (everything after the blank line).
inline std::string BodyOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace veltrane::test
