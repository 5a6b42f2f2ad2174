#pragma once
// Sockets on 127.0.0.1 for the test servers. Header-only so the test
// executables of several libraries can use it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

namespace testsupport {

// Connections a listening test socket queues.
constexpr int kLoopbackBacklog = 8;

// 127.0.0.1 at `port` (0: any port).
inline sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// A TCP socket bound to 127.0.0.1 at a port the system picks, listening
// when `listening`; the port in *port. Aborts when the system refuses:
// no test can go on without its socket.
inline int BindLoopback(bool listening, uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = LoopbackAddress(0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      (listening && ::listen(fd, kLoopbackBacklog) != 0))
    std::abort();
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace testsupport
