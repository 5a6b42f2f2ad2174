#pragma once
// MwFsLoader: the one way the file system moves bytes from a file into memory.
//
// A caller creates a loader handle, optionally names a binder (mwfs_binder.h)
// in which the file is looked up, and asks for a range of the file to be
// loaded into its own buffer. The work runs asynchronously on the I/O device
// thread that claims the path ("MW FS File Access 0" for files,
// "MW FS Memory File System" for MWFSMEM: paths): the file is opened, read in
// units of the library's read unit, closed, and, when the binder says it is
// stored compressed, decompressed in place on the decompression device.
// The caller polls mwFsLoader_GetStatus or receives the load-end callback.
//
// All entry points return 0 or a negative result code (mw_types.h) and
// report each failure once through the error module. Calls that change a
// loader take its lock word and fail with -4 instead of waiting.
//
// Paths: '\' and '/' both separate folders (the loader keeps '\'); letter
// case counts.
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/fs/mwfs_io.h"

struct MwFsLoaderObj;
using MwFsLoaderHn = MwFsLoaderObj*;
struct MwFsBinderObj;
using MwFsBinderHn = MwFsBinderObj*;
struct MwFsBinderFileDescription;

// Loader status.
enum : int32_t {
  MWFS_LOADER_STATUS_STOP = 0,  // idle, or stopped
  MWFS_LOADER_STATUS_LOADING = 1,
  MWFS_LOADER_STATUS_COMPLETE = 2,
  MWFS_LOADER_STATUS_ERROR = 3,
};

// Called once when a load ends (complete, error or stopped), on the device
// thread, or on the caller's thread when the load ends inside the start call.
// The callback in force when the load started is the one called. It must not
// destroy the loader (mwFsLoader_Destroy refuses from inside it).
using MwFsLoadEndCallback = void (*)(uintptr_t user, MwFsLoaderHn loader);

// ---- Handles ---------------------------------------------------------------

// A loader from the user pool (num_loaders of MwFsConfig). The out handle is
// null on any failure. Null out: E2008071796 (-2); library not initialised:
// E2008102820 (-1); pool empty: E2008070931 (-1).
int32_t mwFsLoader_Create(MwFsLoaderHn* out);
// The same from the internal pool (binders and BPK analyzers).
int32_t mwFsLoader_CreateForBinder(MwFsLoaderHn* out);
// Stops a running load and waits for it, closes a file the loader still
// holds open, and returns the handle to its pool. Not initialised:
// E2012060501 (-6); null or unknown: E2008071727 (-2). The wait ends as
// soon as the device has left the load (its load-end callback included); a
// load that does not wind down within the wait limit (mwfs_wait.h), as when
// the device thread is stuck in another job: "E2026121401:The loader did not
// become free in time; it is not destroyed." (-4), and the handle stays.
int32_t mwFsLoader_Destroy(MwFsLoaderHn loader);

// ---- Loads -------------------------------------------------------------------

// Registers path (looked up in binder when given, else taken as it is) and
// starts loading size bytes from offset into buffer (of buffer_size bytes).
// A size larger than the file loads what the file holds after offset. Sizes
// of 2 GiB or more: E2009051110 (-2). A size of 0 (or a buffer size of 0)
// loads nothing: with close-after-load (the default) the load completes at
// once; without it the file is opened and kept open.
// Null loader or path, or a negative offset: E2008071728 (-2).
int32_t mwFsLoader_Load(MwFsLoaderHn loader, MwFsBinderHn binder, const char* path, int64_t offset,
                        int64_t size, void* buffer, int64_t buffer_size);
// The same on a file that is already open (the loader never closes it).
// Null loader: E2008080110 (-2).
int32_t mwFsLoader_LoadWithHandle(MwFsLoaderHn loader, MwFsIoHandle file, const char* path,
                                  int64_t offset, int64_t size, void* buffer, int64_t buffer_size);
// Registration alone: the file is resolved now and loaded later with
// mwFsLoader_LoadRegisteredFile. Null: E2009012901 / E2009012902 (-2).
int32_t mwFsLoader_RegisterFile(MwFsLoaderHn loader, MwFsBinderHn binder, const char* path);
int32_t mwFsLoader_RegisterFileById(MwFsLoaderHn loader, MwFsBinderHn binder, int32_t file_id);
// Null: E2009012904 (-2).
int32_t mwFsLoader_LoadRegisteredFile(MwFsLoaderHn loader, int64_t offset, int64_t size,
                                      void* buffer, int64_t buffer_size);
// Forgets the registered file (closing a file the loader opened and kept).
// While loading: E2017100627 (-1).
int32_t mwFsLoader_ClearFile(MwFsLoaderHn loader);

// ---- State -------------------------------------------------------------------

// The status (MWFS_LOADER_STATUS_*); a complete or failed load on which a
// stop was requested reads as stopped. Null loader: writes 3, E2008071730 (-2).
int32_t mwFsLoader_GetStatus(MwFsLoaderHn loader, int32_t* out_status);
// Stops a running load (the status becomes 0 once the device has wound it
// down, and the callback is called); an idle loader becomes 0 at once.
int32_t mwFsLoader_Stop(MwFsLoaderHn loader);
// Polls the status while it is 1 (running the file-system server and
// sleeping 1 ms between polls), then writes it.
int32_t mwFsLoader_WaitLoad(MwFsLoaderHn loader, int32_t* out_status);
// The size the last load produced: the bytes really loaded (the decoded size
// for compressed data); 0 while loading and when stopped. Null: writes -1,
// E2008071870 (-2).
int32_t mwFsLoader_GetLoadedSize(MwFsLoaderHn loader, int32_t* out_size);
int32_t mwFsLoader_GetLoadedSize64(MwFsLoaderHn loader, int64_t* out_size);
// The extracted size the registration knows, else the size of the file the
// loader holds open; -1 with result -1 when neither is known.
int32_t mwFsLoader_GetFileSize(MwFsLoaderHn loader, int64_t* out_size);
// The I/O error of the last load: the nonzero result of the failed open or
// read, -1 for a read that returned a negative count, 0 when none failed.
int32_t mwFsLoader_GetIoError(MwFsLoaderHn loader, int32_t* out_error);
// The file handle the loader holds (kept open in keep-open mode), or null.
int32_t mwFsLoader_GetFileHandle(MwFsLoaderHn loader, MwFsIoHandle* out_handle);
// Bytes read so far by the running load (any thread).
int32_t mwFsLoader_GetProgress(MwFsLoaderHn loader, int32_t* out_bytes);

// ---- Settings ----------------------------------------------------------------

int32_t mwFsLoader_SetLoadEndCallback(MwFsLoaderHn loader, MwFsLoadEndCallback function,
                                      uintptr_t user);
// Priority of the loader's job in its device queue (higher runs first).
int32_t mwFsLoader_SetPriority(MwFsLoaderHn loader, int32_t priority);
// 1 (default): the file is closed when the load ends; 0: a file the loader
// opened stays open and is reused by the next load of the same file.
int32_t mwFsLoader_SetCloseFileAfterLoad(MwFsLoaderHn loader, int32_t flag);
// When set, the loader tests that the file exists before opening it (a
// missing file then fails quietly); used by the binder.
int32_t mwFsLoader_SetCheckExistence(MwFsLoaderHn loader, int32_t flag);
// Runs the file-system server once; 0.
int32_t mwFsLoader_ExecuteServer();

// ---- Internal: binder, BPK analyzer and library ---------------------------

// Registers a file description found in a binder (what the by-path and
// by-ID registrations do after their lookup). desc->info.path is copied.
int32_t mwFsLoader_RegisterDescription(MwFsLoaderHn loader, MwFsBinderHn binder,
                                       const MwFsBinderFileDescription* desc);
// The core error code of the last load (MWFS_CORE_ERROR_*, mwfs_loader_core.h).
int32_t mwFsLoader_GetCoreErrorCode(MwFsLoaderHn loader);

// Module life (called by the library, mwfs_module.h): bytes of the two
// pools, bring-up, the destroy walks, tear-down. Initialising twice:
// E2008071723 (-1); a negative count: E2008071722 (-2); a negative work size:
// E2010042701 (-2); a work smaller than the pools: E2008071724 (-3).
// Finalising first: E2008071795 (-1).
int64_t mwFsLoader_CalculateWorkSize(int32_t num_user, int32_t num_internal, int32_t path_length);
int32_t mwFsLoader_InitializeModule(int32_t num_user, int32_t num_internal, int32_t path_length,
                                    void* work, int64_t work_size);
int32_t mwFsLoader_FinalizeModule();
void mwFsLoader_DestroyAllUser();
void mwFsLoader_DestroyAllInternal();
// Loaders in use in the user and the internal pool.
int32_t mwFsLoader_GetUsedCount(int32_t internal_pool);
// Plugs the loader module into the library (done automatically at program
// start; safe to call again). Must run while the library is not initialised.
int32_t mwFsLoader_InstallModule();
