#pragma once
// Counts this process's threads by their system name, for tests that check
// a service starts and ends its own threads. The system keeps the first 15
// bytes of a thread's name, so a longer name is compared by those.

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace native::testsupport {

// Number of threads whose system name begins with prefix.
inline int CountThreads(const std::string& prefix) {
  constexpr size_t kKeptNameBytes = 15;
  const std::string wanted = prefix.substr(0, kKeptNameBytes);
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.compare(0, wanted.size(), wanted) == 0) ++count;
  }
  ::closedir(dir);
  return count;
}

// Number of such threads once those already joined have left the system's
// list. A joined thread can stay listed for a moment: the system wakes the
// joiner before it takes the thread off the list. Polls up to a bound that
// leaves room for a loaded machine; a thread that never ends still counts.
inline int ThreadsLeft(const std::string& prefix) {
  constexpr auto kExitBound = std::chrono::seconds(10);
  const auto deadline = std::chrono::steady_clock::now() + kExitBound;
  int count = CountThreads(prefix);
  while (count != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = CountThreads(prefix);
  }
  return count;
}

}  // namespace native::testsupport
