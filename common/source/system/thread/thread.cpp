#include "common/source/system/thread/thread.h"

#include <utility>

#include "common/source/system/platform/crashhandler.h"
#include "native/log.h"

namespace Platform {
namespace Thread {

// Every program thread gets its own alternate signal stack first, so that a
// crash on it (a stack overflow included) can still be written to the
// crash log.
dav::Thread* Create(const ThreadDesc& desc) {
  void (*entry)(void*) = desc.entry;
  void* userData = desc.userData;
  return Create(desc, [entry, userData] {
    if (entry) entry(userData);
  });
}

dav::Thread* Create(const ThreadDesc& desc, std::function<void()> function) {
  return new dav::Thread(
      desc.priorityClass, desc.stackSize,
      [function = std::move(function)] {
        Platform::InstallCrashStackForThread();
        if (function) function();
      },
      desc.name);
}

bool Join(dav::Thread* thread) {
  if (thread && thread->IsJoinable() && thread->Join()) return true;
  native::Log("## error - the thread is not joinable\n");
  return false;
}

bool Destroy(dav::Thread* thread) {
  delete thread;
  return true;
}

}  // namespace Thread
}  // namespace Platform
