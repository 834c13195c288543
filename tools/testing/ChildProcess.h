#pragma once

// A program run as a child process by the tests and the benchmarks (the
// veltrane program, the shop simulator), with its standard output and error
// read through one pipe. Made, used and destroyed on one thread; the
// destructor kills a child still running and reaps it.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace veltrane::testing {

class ChildProcess {
 public:
  // Starts args[0] with the arguments; the entries of `extraEnv`
  // ("NAME=value") replace inherited ones of the same name (a program reads
  // the first of two PATH entries) and add the rest.
  explicit ChildProcess(const std::vector<std::string>& args,
                        const std::vector<std::string>& extraEnv = {}) {
    int fds[2];
    if (args.empty() || pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const std::string& extra : extraEnv) replaced = replaced || extra.rfind(name, 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) (void)End(SIGKILL);
    if (out_ >= 0) close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  [[nodiscard]] pid_t Pid() const { return pid_; }
  void Signal(int signal) {
    if (pid_ > 0 && !reaped_) kill(pid_, signal);
  }

  // Reads output until `done(output)` holds, the pipe closes or time runs
  // out; what `done` says at the end.
  template <typename Done>
  bool ReadUntil(Done done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done(output_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || out_ < 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return done(output_);
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Reads for up to `limit`, or until `marker` shows (an empty marker reads
  // for the whole time). True when the marker showed.
  bool Read(const std::string& marker, std::chrono::milliseconds limit) {
    return ReadUntil(
        [&marker](const std::string& out) {
          return !marker.empty() && out.find(marker) != std::string::npos;
        },
        limit);
  }
  [[nodiscard]] const std::string& Output() const { return output_; }

  // Reads until the child closes its output (or `limit`), then reaps it,
  // waiting up to a second more: its exit code, or -1 when it did not end in
  // time or ended by a signal. `usage`, when given, receives its CPU time
  // and peak resident set.
  int Wait(std::chrono::milliseconds limit, rusage* usage = nullptr) {
    if (pid_ <= 0) return -1;
    if (!reaped_) {
      ReadUntil([](const std::string&) { return false; }, limit);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      rusage used{};
      while (wait4(pid_, &status_, WNOHANG, &used) == 0) {
        if (std::chrono::steady_clock::now() > until) return -1;
        usleep(10000);
      }
      reaped_ = true;
      usage_ = used;
    }
    if (usage != nullptr) *usage = usage_;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // Sends `signal` and reaps the child; its resource usage.
  rusage End(int signal = SIGTERM) {
    Signal(signal);
    rusage usage{};
    (void)Wait(std::chrono::seconds(10), &usage);
    return usage;
  }

  // A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); 0 when unknown.
  [[nodiscard]] long StatusKb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return 0;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  rusage usage_{};
  std::string output_;
};

}  // namespace veltrane::testing
