#include "monitor/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

namespace veltrane {

void EndProcessNow(int exitCode, const std::function<void()>& exitRoutine) {
  if (exitRoutine) exitRoutine();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exitCode);
}

}  // namespace veltrane
