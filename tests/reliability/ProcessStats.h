#pragma once

// What the reliability tests read about their own process from /proc: the
// resident memory and the number of threads. Linux only; 0 when /proc cannot
// be read. Any thread.

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace veltrane::testing {

// Resident set size in bytes (the second field of /proc/self/statm, in pages).
inline std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Threads of this process, the "Threads:" line of /proc/self/status.
inline int ProcessThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

}  // namespace veltrane::testing
