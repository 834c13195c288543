#include "platform/headless/ServiceStatus.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

namespace veltrane {

bool ServiceStatus::Wanted() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  return socket != nullptr && *socket != '\0';
}

void ServiceStatus::Ready() {
  if (Wanted()) (void)sd_notify(0, "READY=1");
}

void ServiceStatus::Status(const std::string& utf8) {
  if (!Wanted()) return;
  std::string message = "STATUS=";
  // One line: a line break would end the field early.
  for (const char c : utf8) message += c == '\n' || c == '\r' ? ' ' : c;
  (void)sd_notify(0, message.c_str());
}

}  // namespace veltrane
