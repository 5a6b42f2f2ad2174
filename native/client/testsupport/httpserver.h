#pragma once
// A small HTTP/1.1 server for tests, on 127.0.0.1 at a port the system
// picks. One thread serves one connection at a time; every wait is
// bounded, and the server stops when the object is destroyed. Header-only
// so the test executables of several libraries can use it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native/client/testsupport/loopbacksocket.h"

namespace testsupport {

struct SeenRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

enum class ServerAction {
  kReply,               // status line, headers, body
  kHang,                // read the request, never answer
  kClose,               // read the request, close without a byte
  kShortBodyThenClose,  // announce the body's length, send half of it, close
  kTrickle,             // the reply a few bytes at a time, until sent or the client leaves
};

struct ServerReply {
  ServerAction action = ServerAction::kReply;
  int status = 200;
  std::string body;
  bool announceLength = true;  // Content-Length header, else the close ends the body
  // kTrickle: bytes of the body sent at a time, and the pause after each.
  size_t trickleBytes = 1;
  std::chrono::milliseconds tricklePause{500};
};

inline ServerReply Reply(int status, std::string body = {}, bool announceLength = true) {
  ServerReply r;
  r.status = status;
  r.body = std::move(body);
  r.announceLength = announceLength;
  return r;
}

inline ServerReply Act(ServerAction action, std::string body = {}) {
  ServerReply r;
  r.action = action;
  r.body = std::move(body);
  return r;
}

// A 200 reply whose body comes `bytes` at a time with `pause` after each.
inline ServerReply Trickle(std::string body, size_t bytes, std::chrono::milliseconds pause) {
  ServerReply r = Act(ServerAction::kTrickle, std::move(body));
  r.trickleBytes = bytes > 0 ? bytes : 1;
  r.tricklePause = pause;
  return r;
}

class LoopbackHttpServer {
 public:
  using Handler = std::function<ServerReply(const SeenRequest&)>;

  explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = BindLoopback(true, &port_);
    thread_ = std::thread([this] { Serve(); });
  }

  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }

  uint16_t Port() const { return port_; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<SeenRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kConnectionLimit = std::chrono::seconds(30);

  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      HandleConnection(fd);
      ::close(fd);
    }
  }

  // Sends all of `out`; false when the client is gone or time is up.
  bool SendAll(int fd, const std::string& out, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < out.size()) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
      ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Waits up to 50 ms for the socket; false when the server stops or the
  // connection's time is up.
  bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (!stop_ && Clock::now() < deadline) {
      pollfd p{fd, events, 0};
      int n = ::poll(&p, 1, 50);
      if (n > 0) return true;
    }
    return false;
  }

  void HandleConnection(int fd) {
    const auto deadline = Clock::now() + kConnectionLimit;
    std::string data;
    size_t headerEnd = std::string::npos;
    char chunk[65536];
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitFor(fd, POLLIN, deadline)) return;
      ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
      if (n <= 0) return;
      data.append(chunk, static_cast<size_t>(n));
    }
    SeenRequest request;
    std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    request.method = requestLine.substr(0, sp1);
    request.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t v = line.find_first_not_of(' ', colon + 1);
        request.headers[name] = v == std::string::npos ? "" : line.substr(v);
      }
      pos = end + 2;
    }
    size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
      length = std::strtoul(it->second.c_str(), nullptr, 10);
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length) {
      if (!WaitFor(fd, POLLIN, deadline)) return;
      ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
      if (n <= 0) return;
      request.body.append(chunk, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    ServerReply reply = handler_(request);
    switch (reply.action) {
      case ServerAction::kClose:
        return;
      case ServerAction::kHang:
        // Until the client gives up (or the server stops).
        while (WaitFor(fd, POLLIN, deadline)) {
          if (::recv(fd, chunk, sizeof(chunk), 0) <= 0) return;
        }
        return;
      case ServerAction::kTrickle: {
        const std::string head =
            "HTTP/1.1 200 Status\r\nConnection: close\r\n"
            "Content-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(reply.body.size()) + "\r\n\r\n";
        if (!SendAll(fd, head, deadline)) return;
        for (size_t at = 0; at < reply.body.size(); at += reply.trickleBytes) {
          if (!SendAll(fd, reply.body.substr(at, reply.trickleBytes), deadline)) return;
          // A client that gave up closes the connection: stop at once.
          const auto until = Clock::now() + reply.tricklePause;
          while (WaitFor(fd, POLLIN, std::min(until, deadline))) {
            if (::recv(fd, chunk, sizeof(chunk), 0) <= 0) return;
          }
          if (stop_ || Clock::now() >= deadline) return;
        }
        return;
      }
      case ServerAction::kReply:
      case ServerAction::kShortBodyThenClose: {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                          " Status\r\nConnection: close\r\n" +
                          "Content-Type: application/octet-stream\r\n";
        if (reply.announceLength || reply.action == ServerAction::kShortBodyThenClose)
          out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "\r\n";
        out += reply.action == ServerAction::kReply ? reply.body
                                                    : reply.body.substr(0, reply.body.size() / 2);
        size_t sent = 0;
        while (sent < out.size()) {
          if (!WaitFor(fd, POLLOUT, deadline)) return;
          ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) return;
          sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read to the end before the socket closes.
        while (WaitFor(fd, POLLIN, Clock::now() + std::chrono::seconds(2))) {
          if (::recv(fd, chunk, sizeof(chunk), 0) <= 0) return;
        }
        return;
      }
    }
  }

  Handler handler_;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

// A loopback port where nothing listens (bound but not listening), held
// while the object lives so no other socket takes it: connecting is
// refused.
class RefusingPort {
 public:
  RefusingPort() { fd_ = BindLoopback(false, &port_); }
  ~RefusingPort() { ::close(fd_); }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testsupport
