#pragma once
// Creation, joining and destruction of the program's own threads from a
// description record.

#include <cstddef>
#include <functional>

#include "engine/platform/thread.h"

namespace Platform {

struct ThreadDesc {
  // Label of the thread ("File Manager", "QZ-A_DecompThread"...). The
  // caller keeps the string; it is also given to the system as the thread
  // name (cut to 15 bytes) so debuggers and top -H show it.
  const char* name = nullptr;
  // 0 highest, 1 above normal, 2 normal, 3 below normal, 4 lowest.
  int priorityClass = 2;
  // Bytes of stack to reserve; 0 means the system default.
  std::size_t stackSize = 0;
  void (*entry)(void* userData) = nullptr;
  void* userData = nullptr;
};

namespace Thread {

// A new thread object running desc.entry(desc.userData). Never null; when
// the system refuses the thread the object has no handle and a later Join
// reports it.
dav::Thread* Create(const ThreadDesc& desc);
// The same with a function instead of entry and argument (desc.entry and
// desc.userData are ignored).
dav::Thread* Create(const ThreadDesc& desc, std::function<void()> function);

// Waits for the thread to end. False, with "## error - the thread is not
// joinable\n" in the log, when it has no handle (not created, or already
// joined) or cannot be joined.
bool Join(dav::Thread* thread);

// Destroys the object (null allowed). Always true.
bool Destroy(dav::Thread* thread);

}  // namespace Thread
}  // namespace Platform
