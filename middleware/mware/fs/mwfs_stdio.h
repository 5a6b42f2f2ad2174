#pragma once
// MwFsStdio: files read and written like standard-I/O streams.
//
// A handle opens one file for reading (through a binder, so files inside
// bound archives can be read) or for writing, and keeps a position. Reads go
// through an internal loader and writes through a writer (mwfs_writer.h);
// the file stays open between calls. Calls block until their I/O is done on
// the device thread. Handles come from a fixed pool in the library's work
// buffer (num_stdio_handles of MwFsConfig).
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/mwfs_module.h"

struct MwFsStdioObj;
using MwFsStdioHn = MwFsStdioObj*;

inline constexpr int32_t MWFS_STDIO_HANDLE_SIZE = 48;

// Seek origins.
enum : int32_t {
  MWFS_SEEK_SET = 0,
  MWFS_SEEK_CUR = 1,
  MWFS_SEEK_END = 2,
};

// ---- Module (called by the library, mwfs_module.h) --------------------------------

// pool(48, count); a negative count: E2008090131 (-2).
int32_t mwFsStdio_CalculateWorkSize(int32_t count, int64_t* out_size);
// A negative count or null work: E2008090132 (-2); twice: "E2016111827:
// MwFsStdio is initialized twice." (-1); a work below the pool: E2016111824
// (-1). A failed initialisation stays marked initialised until finalised.
int32_t mwFsStdio_Initialize(int32_t count, void* work, int64_t work_size);
// Before initialisation: "E2008071745:MwFsStdio is finalized before
// initialization." (-1).
int32_t mwFsStdio_Finalize();
// Closes every open handle: its loader is destroyed with close-after-load
// on, its writer with close-after-write on.
void mwFsStdio_DestroyAll();
int32_t mwFsStdio_IsInitialized();
int32_t mwFsStdio_GetUsedCount();
// The module entry of the library.
extern const MwFsModule MWFS_STDIO_MODULE;

// ---- Handles ----------------------------------------------------------------------

// Opens path with mode "r" (read; found through binder when given), "w"
// (write; the file is created or emptied) or "a" (write at the end); a "b"
// or "+" after the letter is accepted and ignored. A file to read that
// cannot be opened fails. Not initialised: E2024121420 (-6); null out,
// path or mode, or an unknown mode: E2024121421 (-2); pool empty:
// E2024121422 (-1); no loader or writer left: E2024121423 (-1); the open
// failed: E2024121424 (-1).
int32_t mwFsStdio_Open(MwFsBinderHn binder, const char* path, const char* mode, MwFsStdioHn* out);
// Closes the file and returns the handle. Null: E2008090106 (-2).
int32_t mwFsStdio_Close(MwFsStdioHn handle);
// Reads up to size bytes at the position (fewer at the end of the file) and
// advances it; *out_read gets the count. Not open for reading: E2024121425 (-1).
int32_t mwFsStdio_Read(MwFsStdioHn handle, void* buffer, int64_t size, int64_t* out_read);
// Writes size bytes at the position and advances it. Not open for writing:
// E2024121426 (-1).
int32_t mwFsStdio_Write(MwFsStdioHn handle, const void* buffer, int64_t size, int64_t* out_written);
// Moves the position (a position below 0: E2024121427, -2).
int32_t mwFsStdio_Seek(MwFsStdioHn handle, int64_t offset, int32_t origin);
int32_t mwFsStdio_Tell(MwFsStdioHn handle, int64_t* out_position);
// The file's size (for writing: as far as it has been written).
int32_t mwFsStdio_GetFileSize(MwFsStdioHn handle, int64_t* out_size);
