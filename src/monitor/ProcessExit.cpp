#include "monitor/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace veltrane {
namespace {
std::mutex exitMutex;
std::function<void()> exitRoutine;
}  // namespace

void SetExitRoutine(std::function<void()> routine) {
  std::lock_guard lock(exitMutex);
  exitRoutine = std::move(routine);
}

void EndProcessNow(int exitCode) {
  std::function<void()> routine;
  {
    std::lock_guard lock(exitMutex);
    routine = std::move(exitRoutine);
    exitRoutine = nullptr;
  }
  if (routine) routine();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exitCode);
}

}  // namespace veltrane
