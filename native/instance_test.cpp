#include "native/instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace native {
namespace {

constexpr char kName[] = "MUQZ-MultiplexStartingPreventionTest";

// Connects to `path`, sends `payload`, ends the stream when asked, and
// waits until the listener closes the connection. Only system calls, so a
// forked child may use it. Returns 0 when the listener closed it.
int SendRaw(const char* path, const char* payload, size_t size, bool endStream = true) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return 1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return 2;
  }
  if (size > 0 && send(fd, payload, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    close(fd);
    return 3;
  }
  if (endStream) shutdown(fd, SHUT_WR);
  pollfd p{fd, POLLIN, 0};
  char sink[16];
  const bool closed = poll(&p, 1, 5000) == 1 && recv(fd, sink, sizeof(sink), 0) <= 0;
  close(fd);
  return closed ? 0 : 4;
}

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "instance_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Starts an owning guard whose listener counts raise requests.
  void StartOwner(SingleInstanceGuard& owner) {
    ASSERT_EQ(owner.Acquire(), SingleInstanceGuard::State::kOwned);
    ASSERT_TRUE(owner.StartRaiseListener([this] { raises_.fetch_add(1); }));
  }

  std::string folder_;
  std::atomic<int> raises_{0};
};

TEST_F(InstanceGuardTest, LockIsExclusiveAcrossProcessesUntilReleased) {
  auto owner = std::make_unique<SingleInstanceGuard>(kName, folder_);
  EXPECT_EQ(owner->Acquire(), SingleInstanceGuard::State::kOwned);
  EXPECT_EQ(owner->Acquire(), SingleInstanceGuard::State::kOwned);
  EXPECT_EQ(owner->lockPath(), folder_ + kName + ".lock");

  SingleInstanceGuard second(kName, folder_);
  EXPECT_EQ(second.Acquire(), SingleInstanceGuard::State::kHeldElsewhere);
  SingleInstanceGuard otherName("AnotherName", folder_);
  EXPECT_EQ(otherName.Acquire(), SingleInstanceGuard::State::kOwned);

  auto childAcquires = [this] {
    const pid_t pid = fork();
    if (pid == 0) {
      SingleInstanceGuard g(kName, folder_);
      _exit(static_cast<int>(g.Acquire()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? static_cast<SingleInstanceGuard::State>(WEXITSTATUS(status))
                             : SingleInstanceGuard::State::kUnavailable;
  };
  EXPECT_EQ(childAcquires(), SingleInstanceGuard::State::kHeldElsewhere);

  owner.reset();  // the destructor releases
  EXPECT_EQ(childAcquires(), SingleInstanceGuard::State::kOwned);
  EXPECT_EQ(second.Acquire(), SingleInstanceGuard::State::kOwned);
  second.Release();
  EXPECT_EQ(second.state(), SingleInstanceGuard::State::kNotAcquired);
  // The lock file stays; a missing folder makes the guard unavailable.
  EXPECT_TRUE(std::filesystem::exists(folder_ + kName + ".lock"));
  SingleInstanceGuard nowhere(kName, folder_ + "missing/");
  EXPECT_EQ(nowhere.Acquire(), SingleInstanceGuard::State::kUnavailable);
}

TEST_F(InstanceGuardTest, RaiseRequestsReachTheOwnerOncePerRequest) {
  SingleInstanceGuard owner(kName, folder_);
  // Not listening yet: a later start retries until the listener is up.
  ASSERT_EQ(owner.Acquire(), SingleInstanceGuard::State::kOwned);
  std::atomic<bool> delivered{false};
  std::thread sender([&] { delivered = SendRaiseRequest(kName, folder_, 3000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(owner.StartRaiseListener([this] { raises_.fetch_add(1); }));
  sender.join();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(raises_.load(), 1);
  // The socket lives beside the lock, for the owner only.
  struct stat st {};
  ASSERT_EQ(stat(owner.socketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(SendRaiseRequest(kName, folder_));
  EXPECT_EQ(raises_.load(), 2);

  owner.Release();
  EXPECT_FALSE(std::filesystem::exists(folder_ + kName + ".sock"));
  EXPECT_FALSE(SendRaiseRequest(kName, folder_, 100));
  EXPECT_EQ(raises_.load(), 2);
}

TEST_F(InstanceGuardTest, MalformedOrStalledRequestsAreIgnored) {
  SingleInstanceGuard owner(kName, folder_);
  StartOwner(owner);
  const std::string path = owner.socketPath();
  const std::string msg = kRaiseMessage;
  const std::string payloads[] = {
      "",
      msg.substr(0, msg.size() - 1),
      msg + "x",
      msg + msg,
      "tavis raise window 1\n",
      std::string("TAVIS\0RAISE WINDOW 1\n", 21),
      std::string(4096, 'A'),
  };
  for (const std::string& p : payloads) {
    EXPECT_EQ(SendRaw(path.c_str(), p.data(), p.size()), 0) << p.size();
  }
  EXPECT_EQ(raises_.load(), 0);

  // A peer that sends the message but never ends its stream, or sends
  // nothing at all, is dropped after a timeout and blocks nobody for good.
  std::thread stalled([&] { SendRaw(path.c_str(), msg.data(), msg.size(), false); });
  std::thread silent([&] { SendRaw(path.c_str(), nullptr, 0, false); });
  EXPECT_TRUE(SendRaiseRequest(kName, folder_, 5000));
  stalled.join();
  silent.join();
  EXPECT_EQ(raises_.load(), 1);
}

TEST_F(InstanceGuardTest, PeersOfAnotherUserAreIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  SingleInstanceGuard owner(kName, folder_);
  StartOwner(owner);
  // Even with the folder and socket opened up to everyone, the
  // listener checks who is on the other end.
  chmod(folder_.c_str(), 0755);
  chmod(owner.socketPath().c_str(), 0666);
  const std::string path = owner.socketPath();
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    _exit(SendRaw(path.c_str(), kRaiseMessage, sizeof(kRaiseMessage) - 1));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The peer must have connected (2 is a refused connect); the listener may
  // drop it before or after it sends (0 or 3).
  const int code = WEXITSTATUS(status);
  ASSERT_TRUE(code == 0 || code == 3) << "the foreign peer could not reach the socket: " << code;
  EXPECT_EQ(raises_.load(), 0);
  EXPECT_TRUE(SendRaiseRequest(kName, folder_));
  EXPECT_EQ(raises_.load(), 1);
}

TEST(UserRuntimeDirectory, PrefersXdgRuntimeDirElsePrivateTmpFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  std::string pattern = ::testing::TempDir() + "xdg_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);

  setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  EXPECT_EQ(UserRuntimeDirectory(), pattern + "/");
  setenv("XDG_RUNTIME_DIR", (pattern + "/gone").c_str(), 1);
  const std::string fallback = "/tmp/" + std::to_string(geteuid()) + "-tavis/";
  EXPECT_EQ(UserRuntimeDirectory(), fallback);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(UserRuntimeDirectory(), fallback);
  struct stat st {};
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u);

  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace native
