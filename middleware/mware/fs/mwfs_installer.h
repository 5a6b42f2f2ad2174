#pragma once
// MwFsInstaller: copies a file (for example out of a bound archive) to
// another place through a copy buffer.
//
// An installer reads the source with an internal loader and writes the
// destination with a writer (mwfs_writer.h), one buffer at a time. Its steps
// run on the installer worker thread (installer thread mode 0, that is file
// system thread models 0 and 3), woken when a copy starts; in thread modes 1
// and 2 they run each time the installer's status is asked. Installers come
// from a fixed pool in the library's work buffer (num_installers of
// MwFsConfig); with no installers configured the module makes nothing, not
// even its thread.
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/mwfs_module.h"

struct MwFsInstallerObj;
using MwFsInstallerHn = MwFsInstallerObj*;

// Installer status.
enum : int32_t {
  MWFS_INSTALLER_STATUS_STOP = 0,
  MWFS_INSTALLER_STATUS_BUSY = 1,
  MWFS_INSTALLER_STATUS_COMPLETE = 2,
  MWFS_INSTALLER_STATUS_ERROR = 3,
};

// Bytes of an installer beyond its path buffer (thread modes 0 and 1, and 2).
inline constexpr int32_t MWFS_INSTALLER_FIXED_SIZE = 200;
inline constexpr int32_t MWFS_INSTALLER_FIXED_SIZE_MODE2 = 128;
// Fixed work of the module in thread modes 0, 1 and 2 (lock, event, thread).
inline constexpr int32_t MWFS_INSTALLER_MODULE_WORK[3] = {340, 112, 40};
// The copy buffer an installer allocates when given none.
inline constexpr int64_t MWFS_INSTALLER_DEFAULT_BUFFER = 64 * 1024;

// ---- Module (called by the library, mwfs_module.h) --------------------------------

// 0 for no installers; otherwise the mode's fixed work plus pool((max_path
// rounded up to 8) + 200, count) (+ 128 in mode 2). A negative count:
// E2008091051 (-2); a mode other than 0 to 2: E2008091052 (-2).
int32_t mwFsInstaller_CalculateWorkSize(int32_t count, int32_t max_path, int32_t thread_mode,
                                        int64_t* out_size);
// Twice: "E2008091055:MwFsInstaller is initialized twice." (-1); a work
// below the work size: E2008091054 (-2); a lock, event, thread or pool that
// cannot be made undoes what was made (-1). A failed initialisation stays
// marked initialised until finalised.
int32_t mwFsInstaller_Initialize(int32_t count, int32_t max_path, int32_t thread_mode, void* work,
                                 int64_t work_size);
// Stops the worker thread and frees the rest. Before initialisation:
// "E2008091251:MwFsInstaller is not initialized." (-1).
int32_t mwFsInstaller_Finalize();
// Stops every installer, runs its steps until it is idle (waking on each
// change of its loader and writer) and destroys it.
void mwFsInstaller_DestroyAll();
int32_t mwFsInstaller_IsInitialized();
int32_t mwFsInstaller_GetUsedCount();
// 1 while the worker thread exists.
int32_t mwFsInstaller_HasWorkerThread();
// The module entry of the library.
extern const MwFsModule MWFS_INSTALLER_MODULE;

// ---- Handles ----------------------------------------------------------------------

// An installer copying through buffer (buffer_size bytes); with a null
// buffer it allocates one of buffer_size bytes (MWFS_INSTALLER_DEFAULT_BUFFER
// when 0 or less) and frees it when destroyed. The library not initialised:
// E2012060503 (-6); the module not: "E2008091155:MwFsInstaller is not
// initialized." (-1); null out: E2008091154 (-2); no installer, loader,
// writer or buffer left: E2024121450 (-1).
int32_t mwFsInstaller_Create(void* buffer, int64_t buffer_size, MwFsInstallerHn* out);
// Stops a running copy (waiting until it is idle) and destroys the
// installer. Null or unknown: E2008091154 (-2). A copy that does not wind
// down within the wait limit (mwfs_wait.h): "E2026121421:The installer did
// not become idle in time; it is not destroyed." (-4), the installer stays.
int32_t mwFsInstaller_Destroy(MwFsInstallerHn installer);
// Starts copying source (looked up in binder, may be null) to destination
// (created, or emptied when it exists). Busy: E2024121451 (-1); null
// arguments: E2024121452 (-2); a destination longer than max_path:
// E2008092451 (-1); the source cannot be registered: -1; the worker holding
// the installer beyond the wait limit: E2026121422 (-4).
int32_t mwFsInstaller_Copy(MwFsInstallerHn installer, MwFsBinderHn binder, const char* source,
                           const char* destination);
// The status (thread modes 1 and 2: after running a step).
int32_t mwFsInstaller_GetStatus(MwFsInstallerHn installer, int32_t* out_status);
// Bytes copied so far and the source's size (-1 until known).
int32_t mwFsInstaller_GetProgress(MwFsInstallerHn installer, int64_t* out_copied,
                                  int64_t* out_total);
// Asks a running copy to stop; the status becomes 0 once its files are closed.
int32_t mwFsInstaller_Stop(MwFsInstallerHn installer);
