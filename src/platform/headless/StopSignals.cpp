#include "platform/headless/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace veltrane {
namespace {

enum Stage : int { kStartingUp, kReady, kStopping };

std::atomic<int> stage{kStartingUp};
// The self-pipe: the handler writes one byte, the watcher polls the other end.
int pipeEnds[2] = {-1, -1};

void OnStopSignal(int signal) {
  int expected = kReady;
  if (stage.compare_exchange_strong(expected, kStopping)) {
    const char byte = 1;
    const int savedErrno = errno;
    (void)!write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
    return;
  }
  _exit(128 + signal);
}

}  // namespace

void InstallStopSignals() {
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) pipeEnds[0] = pipeEnds[1] = -1;
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A parent may have started the program with them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
}

void StopSignalsReady() {
  // Without the pipe a clean stop cannot be asked for; the signals then keep
  // ending the process at once.
  if (pipeEnds[0] >= 0) stage.store(kReady);
}

int StopSignalFd() { return pipeEnds[0]; }

}  // namespace veltrane
