#include "monitor/BrowserOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "settings/WebAddress.h"

extern char** environ;

namespace veltrane {

bool IsBrowsableAddress(const std::string& address) {
  const std::size_t hostStart = WebSchemeLength(address);
  if (hostStart == 0 || address.size() <= hostStart || address[hostStart] == '/') return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

bool SpawnDesktopOpener(const std::string& address) {
  std::string program = "xdg-open";
  std::string argument = address;
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // The opener hands the address to the desktop and ends; waiting for it here
  // would hold up the alert, and not waiting at all would leave a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace veltrane
