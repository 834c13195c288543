#pragma once

#include <string>

namespace veltrane {

// What a headless program tells systemd when it runs as a Type=notify
// service (NOTIFY_SOCKET set): READY=1 once its run has started, and a
// one-line STATUS= that `systemctl status` shows. Without NOTIFY_SOCKET
// nothing is sent. Any thread.
class ServiceStatus {
 public:
  // True when a service manager listens.
  [[nodiscard]] static bool Wanted();
  static void Ready();
  // `utf8`: the status line, one line of UTF-8.
  static void Status(const std::string& utf8);
};

}  // namespace veltrane
