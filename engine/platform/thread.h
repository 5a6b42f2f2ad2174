#pragma once
// The engine's thread object. The thread starts at once, but only after its
// name and priority have been applied; the owner stops it by its own
// protocol (flag, condition variable, queue) and then joins it.

#include <cstddef>
#include <functional>
#include <memory>

namespace native {
class ThreadHandle;
}

namespace dav {

class Thread {
 public:
  using Entry = void (*)(void* userData);

  // Priority classes: 0 highest, 1 above normal, 2 normal, 3 below normal,
  // 4 lowest; any other value is normal. Without privileges a thread can
  // only be made lower than its creator, so 0 to 2 run at the creator's
  // priority and 3 and 4 get a nice value 5 and 10 above it.
  // stackSize: bytes to reserve; 0 is the system default, smaller sizes are
  // raised to native::kMinThreadStackSize. name: shown by the system, cut to
  // 15 bytes (null keeps the creator's name).
  Thread(int priorityClass, std::size_t stackSize, Entry entry, void* userData,
         const char* name = nullptr);
  Thread(int priorityClass, std::size_t stackSize, std::function<void()> function,
         const char* name = nullptr);
  // A thread that was not joined is detached and runs on; its start record
  // stays alive until it ends.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Waits without time-out for the thread to end and drops the handle.
  // False when there is no handle (never created or already joined) or the
  // caller is the thread itself.
  bool Join();
  // True while the thread has been created and not yet joined.
  bool IsJoinable() const { return handle_ != nullptr; }

  // Nice value added for a priority class (0 for classes at normal or above).
  static int NiceIncrementForPriorityClass(int priorityClass);

 private:
  // What the new thread runs: the entry with its argument, or the function.
  struct StartRecord {
    Entry entry = nullptr;
    void* userData = nullptr;
    std::function<void()> function;
  };

  void Launch(int priorityClass, std::size_t stackSize, const char* name);

  native::ThreadHandle* handle_ = nullptr;
  std::shared_ptr<StartRecord> start_;
};

}  // namespace dav
