#pragma once
// Stream I/O objects: one loader kept open on one file, for streaming.
//
// The audio engine registers a file, opens it (the loader opens it and keeps
// it open), then issues reads of ranges one after another and polls
// mwFsStmIo_Update each time it services the stream; the object's state is
// its first word, which callers may read directly:
//   0 closed -> (register) -> open: 1 opening -> 2 open -> read: 3 reading ->
//   2 open -> ... -> close: 4 closing -> 0, or 5 failed on any failure, from
//   which mwFsStmIo_Close returns it to 0.
// Not locked: one thread services each object.
#include "middleware/mware/fs/mwfs_loader.h"

enum : int32_t {
  MWFS_STMIO_CLOSED = 0,
  MWFS_STMIO_OPENING = 1,
  MWFS_STMIO_OPEN = 2,
  MWFS_STMIO_READING = 3,
  MWFS_STMIO_CLOSING = 4,
  MWFS_STMIO_FAILED = 5,
};

// Called on the device thread when a read ends (complete, failed or stopped).
using MwFsStmIoCallback = void (*)(uintptr_t user);

struct MwFsStmIoObj {
  int32_t state;  // first word: read directly by callers
  int32_t error;  // latched failure of the current open or read
  MwFsLoaderHn loader;
  MwFsStmIoCallback callback;
  uintptr_t callback_user;
};

// Bytes of work for one object (the object and the alignment of its start).
int32_t mwFsStmIo_CalculateWorkSize();
// Makes the object in work (aligned up to 8) with a user loader of priority 2;
// null after "E08121829F:Failed to create MwFsStmIoObj.". The first argument
// is not used.
MwFsStmIoObj* mwFsStmIo_Create(int32_t unused, void* work, int32_t work_size);
void mwFsStmIo_Destroy(MwFsStmIoObj* object);
// Registers the file (in state 0 only).
int32_t mwFsStmIo_RegisterFile(MwFsStmIoObj* object, MwFsBinderHn binder, const char* path);
int32_t mwFsStmIo_RegisterFileById(MwFsStmIoObj* object, MwFsBinderHn binder, int32_t file_id);
// Opens the registered file and keeps it open (state 1, then 2 in Update).
int32_t mwFsStmIo_Open(MwFsStmIoObj* object);
// Reads size bytes at offset into buffer (state 3; back to 2 in Update, or,
// with a callback and user value set, the callback tells of the end).
int32_t mwFsStmIo_Read(MwFsStmIoObj* object, int64_t offset, int64_t size, void* buffer,
                       int64_t buffer_size, int32_t priority);
void mwFsStmIo_SetCallback(MwFsStmIoObj* object, MwFsStmIoCallback function, uintptr_t user);
// States 1 to 3: stops the loader and goes to state 4 (Update then closes
// the file); state 5: back to 0.
void mwFsStmIo_Close(MwFsStmIoObj* object);
// Advances the state machine.
void mwFsStmIo_Update(MwFsStmIoObj* object);
// The file size (state 2 only), -1 on failure.
int64_t mwFsStmIo_GetFileSize(MwFsStmIoObj* object);
// The bytes the last read produced, -1 on failure.
int64_t mwFsStmIo_GetLoadedSize(MwFsStmIoObj* object);
