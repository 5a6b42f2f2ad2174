#pragma once
// Runs one test of the running test program again in a child process
// (posix_spawn of /proc/self/exe with --gtest_filter; a plain fork of a
// many-threaded test program could stop in the child on a lock another
// thread held). The child's standard output and error come through one
// pipe. Used for what a test program cannot survive itself: exit(),
// signals, a lost display. The child is killed when it outlives its
// object.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace native::testing {

class ChildTest {
 public:
  struct Result {
    bool ended = false;  // false: still alive at the time limit, then killed
    int status = 0;      // waitpid status
    long long elapsedMs = 0;
    bool Exited(int code) const {
      return ended && WIFEXITED(status) && WEXITSTATUS(status) == code;
    }
  };

  // `test` is the full name of a (usually DISABLED_) test; `env` entries
  // (NAME=VALUE) replace or add variables. Leak checking is off in the
  // child: a program that ends through exit() keeps its heap.
  explicit ChildTest(const std::string& test, const std::vector<std::string>& env = {}) {
    std::vector<std::string> vars;
    std::string asan = "ASAN_OPTIONS=";
    if (const char* current = std::getenv("ASAN_OPTIONS")) asan += std::string(current) + ":";
    asan += "detect_leaks=0";
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0 || Replaced(*e, env)) continue;
      vars.emplace_back(*e);
    }
    vars.push_back(asan);
    for (const std::string& e : env) vars.push_back(e);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::string exe = "/proc/self/exe";
    std::string all = "--gtest_also_run_disabled_tests";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {exe.data(), all.data(), filter.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    fd_ = fds[0];
    start_ = std::chrono::steady_clock::now();
  }
  ~ChildTest() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  ChildTest(const ChildTest&) = delete;
  ChildTest& operator=(const ChildTest&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }

  // Reads output until it contains `text` or `timeoutMs` pass.
  bool WaitForOutput(const std::string& text, int timeoutMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          limit - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) break;
    }
    return output_.find(text) != std::string::npos;
  }

  // Waits up to `timeoutMs` for the child to end (reading its output);
  // kills it when it is still alive then. The elapsed time counts from
  // `since` (the child's start when not given).
  Result Wait(int timeoutMs, std::chrono::steady_clock::time_point since = {}) {
    Result result;
    if (pid_ <= 0) return result;
    if (since == std::chrono::steady_clock::time_point{}) since = start_;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (!ReadSome(10) && fd_ < 0) usleep(5000);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count();
        reaped_ = true;
        result.ended = true;
        result.status = status;
        while (ReadSome(100)) {
        }
        return result;
      }
      if (std::chrono::steady_clock::now() >= limit) break;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    while (ReadSome(100)) {
    }
    return result;
  }

 private:
  static bool Replaced(const char* entry, const std::vector<std::string>& env) {
    const char* eq = std::strchr(entry, '=');
    if (eq == nullptr) return false;
    const std::string name(entry, static_cast<size_t>(eq - entry) + 1);
    for (const std::string& e : env) {
      if (e.compare(0, name.size(), name) == 0) return true;
    }
    return false;
  }
  // One read of what is available within `timeoutMs`; false at the end of
  // the output or when nothing came.
  bool ReadSome(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  std::string output_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace native::testing
