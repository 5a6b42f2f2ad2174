#pragma once
// Single-instance guard: a named lock file held with flock() for the life
// of the first instance, and a Unix-domain socket beside it on which that
// instance takes "raise your window" requests from later starts.
//
// Files, in the guard's folder (by default the user's runtime folder):
//   <name>.lock   the lock; left in place on release (removing it would let
//                 two starts lock two different files)
//   <name>.sock   the listening socket, removed on release
// The listener serves only peers of its own user (SO_PEERCRED) that send
// exactly kRaiseMessage; everything else is dropped.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace native {

// The one request a later start may send.
inline constexpr char kRaiseMessage[] = "TAVIS RAISE WINDOW 1\n";

// $XDG_RUNTIME_DIR when it names a folder, else /tmp/<uid>-tavis (created
// with mode 0700); with a trailing '/'. "" when neither is usable, for
// instance when the /tmp folder belongs to another user or others may
// write to it.
std::string UserRuntimeDirectory();

class SingleInstanceGuard {
 public:
  enum class State {
    kNotAcquired,    // not tried yet, or released
    kUnavailable,    // the lock could not be made (folder or file error)
    kOwned,          // this object holds the lock
    kHeldElsewhere,  // another process (or another guard object) holds it
  };

  // `name` names the lock; `folder` (with or without a trailing '/') is
  // where its files go, "" for UserRuntimeDirectory(). A given folder must
  // exist already.
  explicit SingleInstanceGuard(std::string name, std::string folder = {});
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Tries to take the lock without waiting. Calling it again while owned
  // returns kOwned.
  State Acquire();
  State state() const { return state_; }

  // Owner only: serves raise requests on a background thread, calling
  // `onRaise` there once per valid request. Returns false when the socket
  // cannot be set up.
  bool StartRaiseListener(std::function<void()> onRaise);

  // Stops the listener, removes the socket and drops the lock.
  void Release();

  const std::string& lockPath() const { return lockPath_; }
  const std::string& socketPath() const { return socketPath_; }

 private:
  void Listen();
  void ServeConnection(int fd);
  void StopListener();

  std::string lockPath_;
  std::string socketPath_;
  State state_ = State::kNotAcquired;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::function<void()> onRaise_;
  std::thread listener_;
};

// Asks the instance holding the guard `name` in `folder` ("" for
// UserRuntimeDirectory()) to raise its window. The holder may still be
// starting its listener, so a refused connection is retried for up to
// `timeoutMs`. Returns true once the holder has read the request.
bool SendRaiseRequest(const std::string& name, const std::string& folder = {},
                      int timeoutMs = 2000);

}  // namespace native
