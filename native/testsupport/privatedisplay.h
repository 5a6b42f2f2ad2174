#pragma once
// A virtual X server of a test's own (Xvfb, which picks a free display
// number itself and writes it back once it listens), for a child process
// that must not share its display: on a shared display a window that opens
// in another test takes the keyboard focus, and the focus change the
// server sends can reach a game between the focus a test gives it and the
// key that follows. The server is stopped when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace native::testing {

class PrivateDisplay {
 public:
  // How long the server may take to start listening: seconds on a loaded
  // machine, far less alone.
  static constexpr int kStartLimitMs = 60000;

  PrivateDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // The write end is handed over under a number of its own, open across
    // the exec (the pipe's own ends close there).
    constexpr int kDisplayFd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "Xvfb";
    std::string displayFd = "-displayfd";
    std::string fd = std::to_string(kDisplayFd);
    std::string screen = "-screen";
    std::string zero = "0";
    std::string size = "1920x1080x24";
    std::string noTcp = "-nolisten";
    std::string tcp = "tcp";
    char* argv[] = {program.data(), displayFd.data(), fd.data(),  screen.data(), zero.data(),
                    size.data(),    noTcp.data(),     tcp.data(), nullptr};
    if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid_ > 0) name_ = ReadDisplayNumber(fds[0]);
    close(fds[0]);
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // ":N" once the server listens; empty when it could not be started (no
  // Xvfb, or no answer in time).
  const std::string& Name() const { return name_; }
  // The server's process (-1 when none was started).
  pid_t Pid() const { return pid_; }

 private:
  // The display number the server writes, ended by a newline.
  static std::string ReadDisplayNumber(int fd) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    std::string digits;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            limit - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return {};
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return {};
      char c = 0;
      if (read(fd, &c, 1) != 1) return {};
      if (c == '\n') return digits.empty() ? std::string() : ":" + digits;
      if (c < '0' || c > '9') return {};
      digits += c;
    }
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace native::testing
