// What the network tests share: a program run in the background with its output read line by
// line, and the server started on a free loopback port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace net_test {

// A child process whose standard output and error come through one pipe.
class Process {
 public:
  explicit Process(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // The next line of output, waiting at most `timeout_ms`; empty at the end or on time-out.
  std::string line(int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
      if (const size_t nl = pending_.find('\n'); nl != std::string::npos) {
        std::string l = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return l;
      }
      if (!fill(deadline)) return {};
    }
  }

  // Waits for the exit (at most `timeout_ms`), reading the rest of the output; -1 on time-out
  // or a signal.
  int wait(int timeout_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fill(deadline)) {
    }
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      ::usleep(20000);
    }
    return -1;
  }

  void signal(int sig) { ::kill(pid_, sig); }
  const std::string& output() const { return all_; }
  pid_t pid() const { return pid_; }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
    all_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string pending_, all_;
};

inline const std::string kServer = std::string(WORMPIT_BINARY_DIR) + "/app/wormpit-server";

// wormpit-server on a free loopback port, with `extra` options; url() is empty when it did
// not start.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> extra = {}) : process_(Args(std::move(extra))) {
    const std::string first = process_.line();
    const std::string mark = "listening on ";
    if (const size_t at = first.find(mark); at != std::string::npos) url_ = first.substr(at + mark.size());
  }
  const std::string& url() const { return url_; }
  // The port of the URL.
  std::string port() const { return url_.substr(url_.rfind(':') + 1); }
  Process& process() { return process_; }

 private:
  static std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args{kServer, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Process process_;
  std::string url_;
};

}  // namespace net_test
