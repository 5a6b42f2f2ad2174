#pragma once
// Test helpers for loaders and binders: the program's configuration, file
// contents, bounded waits and a job that holds a device busy.
#include <atomic>
#include <cstdint>
#include <string>

#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_wait.h"

namespace mwfstest {

// Plugs the loader and binder modules into the library (before it is
// initialised).
void InstallLoaderAndBinder();

// The program's configuration (18 loaders, 200 bindings, 200 files).
MwFsConfig ProgramConfig();

// n bytes of a pattern that differs for every offset and seed.
std::string Pattern(size_t n, uint32_t seed = 1);

// Polls a binding's status (advancing its analysis) until it is no longer
// 1; the last status, or -1 after a time-out.
int32_t WaitBinding(uint32_t bind_id);

// Waits for a loader's status to leave 1 (without helping it); the status,
// or -1 after a time-out.
int32_t WaitLoader(void* loader);

// The limit of the file system's waits while it is alive.
class WaitLimit {
 public:
  explicit WaitLimit(uint32_t milliseconds) : previous_(mwFsWait_SetLimit(milliseconds)) {}
  ~WaitLimit() { mwFsWait_SetLimit(previous_); }
  WaitLimit(const WaitLimit&) = delete;
  WaitLimit& operator=(const WaitLimit&) = delete;

 private:
  uint32_t previous_;
};

// Keeps a device busy: a job that stays the device's current job until
// Release, so loaders queued behind it wait.
class DeviceBlocker {
 public:
  explicit DeviceBlocker(MwFsDevice* device);
  ~DeviceBlocker();  // releases and waits until the job has left
  DeviceBlocker(const DeviceBlocker&) = delete;
  DeviceBlocker& operator=(const DeviceBlocker&) = delete;
  void Release();
  bool running() const { return running_.load(); }
  // Waits until a job is queued behind the blocker (bounded); true then.
  bool WaitQueuedBehind() const;

 private:
  static int32_t Step(void* user);
  MwFsDevice* device_;
  MwFsJob job_{};
  std::atomic<bool> released_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> finished_{false};
};

}  // namespace mwfstest
