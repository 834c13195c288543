#pragma once

// A program run as a child process for the benchmarks: the shop simulator,
// or veltrane itself, so that its CPU and memory are counted apart from the
// benchmark's. Standard output and error come through a pipe. Made, used and
// destroyed on one thread; the destructor kills a child still running.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace veltrane::bench {

class ChildProgram {
 public:
  explicit ChildProgram(const std::vector<std::string>& args) {
    int fds[2];
    if (args.empty() || pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~ChildProgram() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      (void)End(SIGKILL);
    }
    if (out_ >= 0) close(out_);
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  [[nodiscard]] pid_t Pid() const { return pid_; }

  // Reads what the child printed for up to `limit`, or until `marker` shows
  // (an empty marker reads for the whole time). True when the marker showed.
  bool Read(const std::string& marker, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (!marker.empty() && output_.find(marker) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || out_ < 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
    }
  }
  [[nodiscard]] const std::string& Output() const { return output_; }

  // A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); 0 when unknown.
  [[nodiscard]] long StatusKb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return 0;
  }

  // Sends `signal`, waits for the end and gives the child's resource usage
  // (its CPU time and peak resident set).
  rusage End(int signal = SIGTERM) {
    rusage usage{};
    if (pid_ <= 0 || ended_) return usage;
    kill(pid_, signal);
    for (int tries = 0; tries < 1000; ++tries) {
      int status = 0;
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        ended_ = true;
        break;
      }
      (void)Read("", std::chrono::milliseconds(10));
    }
    return usage;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace veltrane::bench
