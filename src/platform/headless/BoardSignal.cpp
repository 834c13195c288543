#include "platform/headless/BoardSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace veltrane {
namespace {

// The self-pipe: the handler writes one byte, the watcher polls the other end.
int pipeEnds[2] = {-1, -1};

void OnBoardSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a request that has not been served.
  (void)!write(pipeEnds[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

void InstallBoardSignal() {
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = &OnBoardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
  sigset_t board;
  sigemptyset(&board);
  sigaddset(&board, SIGUSR1);
  pthread_sigmask(SIG_UNBLOCK, &board, nullptr);
}

int BoardSignalFd() { return pipeEnds[0]; }

}  // namespace veltrane
