#pragma once
// MwFsWriter: moves bytes from memory into a file.
//
// A writer handle writes a buffer at an offset of a file, asynchronously on
// the I/O device thread that claims the path (the same devices the loaders
// use): the file is opened (created when missing), written, and closed, or
// kept open for the next write of the same file. The caller polls the status
// or waits. Writers come from a fixed pool in the library's work buffer:
// one per standard-I/O handle and per installer (MwFsConfig).
//
// Results are 0 or a negative result code (mw_types.h); each failure is
// reported once. Calls that change a writer take its lock word and fail
// with -4 instead of waiting.
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_module.h"

struct MwFsWriterObj;
using MwFsWriterHn = MwFsWriterObj*;

// Writer status.
enum : int32_t {
  MWFS_WRITER_STATUS_STOP = 0,
  MWFS_WRITER_STATUS_WRITING = 1,
  MWFS_WRITER_STATUS_COMPLETE = 2,
  MWFS_WRITER_STATUS_ERROR = 3,
};

// Bytes of a writer handle beyond its path buffer.
inline constexpr int32_t MWFS_WRITER_FIXED_SIZE = 200;

// ---- Module (called by the library, mwfs_module.h) --------------------------------

// pool((path length rounded up to 8) + 200, count). A negative argument:
// E2008090301 (-2).
int32_t mwFsWriter_CalculateWorkSize(int32_t count, int32_t path_length, int64_t* out_size);
// A negative argument or null work: E2008090302 (-2); twice: "E2008090303:
// MwFsWriter is initialized twice." (-1); a work below the pool: E2008090304
// (-3). A failed initialisation stays marked initialised until finalised.
int32_t mwFsWriter_Initialize(int32_t count, int32_t path_length, void* work, int64_t work_size);
// Destroys writers still alive (closing their files) and frees the pool.
// Before initialisation: "E2008090305:MwFsWriter is finalized before
// initialization." (-1).
int32_t mwFsWriter_Finalize();
int32_t mwFsWriter_IsInitialized();
// Writers in use.
int32_t mwFsWriter_GetUsedCount();
// The module entry of the library.
extern const MwFsModule MWFS_WRITER_MODULE;

// ---- Handles ----------------------------------------------------------------------

// A writer from the pool. Not initialised: E2024121401 (-6); null out:
// E2024121402 (-2); pool empty: E2024121403 (-1).
int32_t mwFsWriter_Create(MwFsWriterHn* out);
// Stops a running write and waits for it, closes the file (whatever the
// close-after-write setting) and returns the handle. Unknown handle:
// E2024121404 (-2). A write that does not wind down within the wait limit
// (mwfs_wait.h): "E2026121411:The writer did not become free in time; it is
// not destroyed." (-4), and the handle stays.
int32_t mwFsWriter_Destroy(MwFsWriterHn writer);

// Starts writing size bytes of buffer at offset of the file at path. The
// buffer must stay valid until the write ends. A size of 0 writes nothing:
// the file is opened (and created) and, with close-after-write, closed.
// Null writer or path, a negative offset or size, or a null buffer with a
// nonzero size: E2024121405 (-2); sizes of 2 GiB or more: E2024121406 (-2);
// a write still running: E2024121407 (-1); no device for the path:
// E2024121408 (-1). The step of the previous write still on its device
// after the wait limit: E2026121412 (-4) (also for mwFsWriter_CloseFile).
int32_t mwFsWriter_Write(MwFsWriterHn writer, const char* path, int64_t offset, const void* buffer,
                         int64_t size);
// The same on the file of the writer's last write (none yet: E2024121417, -2).
int32_t mwFsWriter_WriteAgain(MwFsWriterHn writer, int64_t offset, const void* buffer,
                              int64_t size);
int32_t mwFsWriter_GetStatus(MwFsWriterHn writer, int32_t* out_status);
// Polls the status while it is 1 (running the file-system server and
// sleeping 1 ms between polls), then writes it.
int32_t mwFsWriter_WaitWrite(MwFsWriterHn writer, int32_t* out_status);
// Bytes written by the last write (so far, while it runs).
int32_t mwFsWriter_GetWrittenSize(MwFsWriterHn writer, int64_t* out_size);
// The I/O error of the last write (nonzero result of the failed operation).
int32_t mwFsWriter_GetIoError(MwFsWriterHn writer, int32_t* out_error);
// Stops a running write; the status becomes 0 once the device has wound it
// down (the file is closed).
int32_t mwFsWriter_Stop(MwFsWriterHn writer);
// Closes the file kept open after a write. While writing: E2024121418 (-1).
int32_t mwFsWriter_CloseFile(MwFsWriterHn writer);
// 1 (default): the file is closed when a write ends; 0: it stays open for
// the next write of the same file.
int32_t mwFsWriter_SetCloseFileAfterWrite(MwFsWriterHn writer, int32_t flag);
// The open mode of the next open (mwfs_io.h; default MWFS_OPEN_ALWAYS:
// create when missing, keep the contents).
int32_t mwFsWriter_SetOpenMode(MwFsWriterHn writer, int32_t mode);
