#pragma once
// An HTTPS server for tests on 127.0.0.1 at a port the system picks,
// with a certificate it makes and signs itself (for the name 127.0.0.1),
// so a client that verifies its peers must refuse it. It answers every
// request that gets through with 200 and a fixed body. One thread serves
// one connection at a time; every wait is bounded, and the server stops
// when the object is destroyed. Header-only; the test executable links
// OpenSSL.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "native/client/testsupport/loopbacksocket.h"

namespace testsupport {

class SelfSignedHttpsServer {
 public:
  explicit SelfSignedHttpsServer(std::string replyBody = "ok") : body_(std::move(replyBody)) {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    if (!key_ || !cert_) std::abort();
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 86400);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert_, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert_, cert_, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
    if (!san) std::abort();
    X509_add_ext(cert_, san, -1);
    X509_EXTENSION_free(san);
    if (X509_sign(cert_, key_, EVP_sha256()) == 0) std::abort();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate(ctx_, cert_) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_, key_) != 1)
      std::abort();

    listen_ = BindLoopback(true, &port_);
    thread_ = std::thread([this] { Serve(); });
  }

  ~SelfSignedHttpsServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
    SSL_CTX_free(ctx_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }

  SelfSignedHttpsServer(const SelfSignedHttpsServer&) = delete;
  SelfSignedHttpsServer& operator=(const SelfSignedHttpsServer&) = delete;

  std::string Url(const std::string& path = "/") const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  uint16_t Port() const { return port_; }
  // Connections accepted, and requests answered after a completed handshake.
  int Connections() const { return connections_.load(); }
  int RequestsServed() const { return served_.load(); }

 private:
  static constexpr int kSocketTimeoutSeconds = 5;

  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      timeval tv{kSocketTimeoutSeconds, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) Answer(ssl);
      SSL_free(ssl);
      ERR_clear_error();
      ::close(fd);
    }
  }

  // Reads the request head and its announced body, then replies.
  void Answer(SSL* ssl) {
    std::string data;
    char chunk[4096];
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const int n = SSL_read(ssl, chunk, sizeof(chunk));
      if (n <= 0) return;
      data.append(chunk, static_cast<size_t>(n));
    }
    size_t length = 0;
    const std::string head = data.substr(0, headEnd);
    for (const char* name : {"Content-Length:", "content-length:"}) {
      const size_t at = head.find(name);
      if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
    }
    while (data.size() < headEnd + 4 + length) {
      const int n = SSL_read(ssl, chunk, sizeof(chunk));
      if (n <= 0) return;
      data.append(chunk, static_cast<size_t>(n));
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(body_.size()) +
        "\r\n\r\n" + body_;
    if (SSL_write(ssl, reply.data(), static_cast<int>(reply.size())) > 0) ++served_;
    SSL_shutdown(ssl);
  }

  std::string body_;
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  SSL_CTX* ctx_ = nullptr;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> served_{0};
  std::thread thread_;
};

// Posts to the server over TLS without verifying it, as a client that
// trusts anything would; the reply text, or "" when the exchange failed.
// Shows that the server itself works when a verifying client refuses it.
inline std::string PostWithoutVerifying(uint16_t port, const std::string& body) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  sockaddr_in addr = LoopbackAddress(port);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) {
      const std::string request =
          "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body;
      SSL_write(ssl, request.data(), static_cast<int>(request.size()));
      char chunk[4096];
      int n;
      while ((n = SSL_read(ssl, chunk, sizeof(chunk))) > 0)
        reply.append(chunk, static_cast<size_t>(n));
    }
    SSL_free(ssl);
  }
  ::close(fd);
  SSL_CTX_free(ctx);
  ERR_clear_error();
  return reply;
}

}  // namespace testsupport
