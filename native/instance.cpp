#include "native/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "native/clock.h"
#include "native/processexit.h"

namespace native {
namespace {

// How long a connected peer may take to deliver its request.
constexpr int kRequestTimeoutMs = 1000;
constexpr size_t kRaiseMessageLength = sizeof(kRaiseMessage) - 1;

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

int RemainingMs(uint64_t deadline) {
  const uint64_t now = MonotonicMilliseconds();
  return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

bool SocketAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::string UserRuntimeDirectory() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    struct stat st {};
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) return WithSlash(xdg);
  }
  const uid_t uid = geteuid();
  const std::string dir = "/tmp/" + std::to_string(uid) + "-tavis";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // A folder in /tmp may have been made by someone else first: use it only
  // when it is a real folder of ours that nobody else can write to.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
      (st.st_mode & 022) != 0) {
    return {};
  }
  return dir + "/";
}

SingleInstanceGuard::SingleInstanceGuard(std::string name, std::string folder) {
  folder = folder.empty() ? UserRuntimeDirectory() : WithSlash(std::move(folder));
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return;
  lockPath_ = folder + name + ".lock";
  socketPath_ = folder + name + ".sock";
}

SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

SingleInstanceGuard::State SingleInstanceGuard::Acquire() {
  if (state_ == State::kOwned) return state_;
  if (lockPath_.empty()) return state_ = State::kUnavailable;
  const int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return state_ = State::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    return state_ = (err == EWOULDBLOCK ? State::kHeldElsewhere : State::kUnavailable);
  }
  lockFd_ = fd;
  return state_ = State::kOwned;
}

bool SingleInstanceGuard::StartRaiseListener(std::function<void()> onRaise) {
  if (state_ != State::kOwned || listener_.joinable()) return false;
  sockaddr_un addr;
  if (!SocketAddress(socketPath_, &addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket file left by an owner that crashed; holding the lock makes
  // it ours to replace.
  unlink(socketPath_.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return false;
  }
  chmod(socketPath_.c_str(), 0600);
  if (listen(fd, 8) != 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) {
    close(fd);
    unlink(socketPath_.c_str());
    return false;
  }
  listenFd_ = fd;
  onRaise_ = std::move(onRaise);
  listener_ = std::thread([this] {
    // Started before the process installs its exit: the quit signals are
    // left to the thread that waits for them.
    BlockQuitSignals();
    ExitWatchScope watch;
    Listen();
  });
  return true;
}

void SingleInstanceGuard::Listen() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    if (fds[0].revents & POLLIN) {
      const int conn = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn >= 0) {
        ServeConnection(conn);
        close(conn);
      }
    }
  }
}

void SingleInstanceGuard::ServeConnection(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred) ||
      cred.uid != geteuid()) {
    return;
  }
  // The request is the exact message followed by end of stream; one byte
  // of room more shows a longer one.
  char buf[kRaiseMessageLength + 1];
  size_t got = 0;
  const uint64_t deadline = MonotonicMilliseconds() + kRequestTimeoutMs;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    const int r = poll(fds, 2, RemainingMs(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || fds[1].revents != 0) return;
    const ssize_t n = recv(fd, buf + got, sizeof(buf) - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got == sizeof(buf)) return;  // too long
  }
  if (got == kRaiseMessageLength && std::memcmp(buf, kRaiseMessage, kRaiseMessageLength) == 0 &&
      onRaise_) {
    onRaise_();
  }
}

void SingleInstanceGuard::StopListener() {
  if (listener_.joinable()) {
    const char wake = 1;
    while (write(wakeFds_[1], &wake, 1) < 0 && errno == EINTR) {
    }
    listener_.join();
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    unlink(socketPath_.c_str());
  }
  for (int& w : wakeFds_) {
    if (w >= 0) close(w);
    w = -1;
  }
  onRaise_ = nullptr;
}

void SingleInstanceGuard::Release() {
  StopListener();
  if (lockFd_ >= 0) {
    flock(lockFd_, LOCK_UN);
    close(lockFd_);
    lockFd_ = -1;
  }
  state_ = State::kNotAcquired;
}

bool SendRaiseRequest(const std::string& name, const std::string& folder, int timeoutMs) {
  const std::string dir = folder.empty() ? UserRuntimeDirectory() : WithSlash(folder);
  sockaddr_un addr;
  if (dir.empty() || !SocketAddress(dir + name + ".sock", &addr)) return false;
  const uint64_t deadline =
      MonotonicMilliseconds() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
      const int err = errno;
      close(fd);
      // The holder may not be listening yet.
      if ((err == ENOENT || err == ECONNREFUSED || err == EINTR) && RemainingMs(deadline) > 0) {
        SleepMicroseconds(20000);
        continue;
      }
      return false;
    }
    size_t sent = 0;
    while (sent < kRaiseMessageLength) {
      const ssize_t n = send(fd, kRaiseMessage + sent, kRaiseMessageLength - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    // The holder closes the connection once it has handled the request.
    bool closed = false;
    while (sent == kRaiseMessageLength) {
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, RemainingMs(deadline) + kRequestTimeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      char sink[64];
      const ssize_t n = recv(fd, sink, sizeof(sink), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closed = (n == 0 || errno == ECONNRESET);
        break;
      }
    }
    close(fd);
    return closed;
  }
}

}  // namespace native
