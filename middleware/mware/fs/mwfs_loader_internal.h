#pragma once
// The parts of the loader that its source files share: the loader record and
// the steps one part calls in another. Not for code outside the loader.
#include <cstdint>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/mwfs_loader_core.h"
#include "middleware/mware/fs/mwfs_wait.h"

// One loader handle. The block of the pool holds this record followed by two
// path buffers: the requested path as given, and the path in use (the
// requested one, or the file the binder resolved it to). Keeping its own copy
// of the path in use means a binding may go away without leaving the loader
// with a dangling path.
struct MwFsLoaderObj {
  MwHnMgr* pool;
  char* own_path;
  char* use_path;
  int32_t path_capacity;
  int32_t status;  // atomic
  MwFsJob job;
  MwFsLoaderCore core;
  MwFsDevice* read_device;
  MwFsDevice* decode_device;
  int32_t device_id;
  const MwFsIoInterface* io;
  int32_t priority;
  int32_t api_lock;
  int32_t step_lock;
  int32_t step_thread;   // system id of the thread running the job step, 0 when none (atomic)
  uint8_t handle_given;  // the file handle belongs to someone else: never closed here
  uint8_t no_clip;
  uint8_t check_existence;
  uint8_t close_after;
  uint8_t checksum_enabled;
  int32_t stop_requested;  // atomic
  MwFsLoadEndCallback callback;
  uintptr_t callback_user;
  MwFsLoadEndCallback load_callback;  // captured when the current load started
  uintptr_t load_callback_user;
  // The registered file.
  MwFsBinderHn binder;
  int32_t file_id;
  int64_t base_offset;
  int64_t stored_size;
  int64_t extracted_size;
  MwFsIoHandle file;
  uint32_t checksum;
  int32_t codec;
  const char* alt_path;  // null: no alternate location
  MwFsIoHandle alt_file;
  int64_t alt_offset;
  int64_t requested_offset;
};

namespace mwfs_loader_internal {

// Values for the error messages' format arguments.
inline uintptr_t Value(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }
inline uintptr_t Value(const char* s) { return reinterpret_cast<uintptr_t>(s); }

inline int32_t Status(const MwFsLoaderObj* l) { return mwAtomic_Load(&l->status); }
// A status that changes wakes the threads waiting on the file system.
inline void SetStatus(MwFsLoaderObj* l, int32_t status) {
  if (mwAtomic_Exchange(&l->status, status) != status) mwFsWait_Changed();
}
// Frees the API lock and wakes a destroy waiting for it. The loader is not
// touched once the lock is free (a destroy may take it over at once).
inline void UnlockApi(MwFsLoaderObj* l) {
  mwAtomic_Unlock(&l->api_lock);
  mwFsWait_Changed();
}

// ---- Handles (mwfs_loader.cpp) ----

// The loader behind a handle, or null for a pointer that is not a live
// loader of either pool.
MwFsLoaderObj* Lookup(MwFsLoaderHn handle);
int32_t Unlocked(MwFsLoaderObj* l, int32_t result);

// ---- Registration (mwfs_loader_register.cpp) ----

// Closes the file the loader holds when it is the loader's own (opened by a
// keep-open load or at registration) and forgets it.
void DropHeldFile(MwFsLoaderObj* l);
// All file fields, the paths included.
void ForgetRegistration(MwFsLoaderObj* l);
// A load that has just ended may still be calling its load-end callback on
// the device thread; what the callback reads (status, sizes, the file) must
// not change under it. Calls that start or register wait for that step to
// finish, unless they come from the callback itself.
// The wait ends when the step lock is freed (woken by the step) or while a
// load runs (the call refuses it anyway); after the wait limit it reports
// E2026121402 and returns 0, and the caller gives up with -4.
int32_t WaitStepDrained(MwFsLoaderObj* l);
// Resolves a file into the loader's registration. Under the API lock.
// path or file_id (>= 0) names the file; desc, when given, is a description
// already found; given is a handle the caller holds open.
int32_t Register(MwFsLoaderObj* l, MwFsBinderHn binder, const char* path, int32_t file_id,
                 const MwFsBinderFileDescription* desc, MwFsIoHandle given);

// ---- Start of a load (mwfs_loader_load.cpp) ----

int32_t StartLoad(MwFsLoaderObj* l, int64_t offset, int64_t size, void* buffer,
                  int64_t buffer_size);

// ---- Job step and stop (mwfs_loader_job.cpp) ----

// The job step, on the device thread that holds the job.
int32_t JobStep(void* user);
void StopLocked(MwFsLoaderObj* l);

}  // namespace mwfs_loader_internal
