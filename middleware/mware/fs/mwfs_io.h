#pragma once
// I/O interfaces of the file system and the file records they use.
//
// An I/O interface is a table of eighteen operations that open, read, write
// and close files of one kind; its handles are the interface's own file
// records. Two interfaces exist: "MW FS File Access" over the operating
// system's files and "MW FS Memory File System" over memory blocks named by
// "MWFSMEM:" paths. An absent operation is null; callers treat a call to it
// as failed (-1), mwFsIo_Call* below do that for them.
//
// Paths: '\' and '/' both separate folders; file names are case-sensitive.
#include "middleware/mware/base/mw_types.h"

using MwFsIoHandle = void*;
using MwFsReadProgressFunc = void (*)(void* user, int64_t bytes_read);

struct MwFsIoInterface {
  int32_t (*exists)(const char* path, int32_t* out_flag);                              // 0
  int32_t (*remove)(const char* path);                                                 // 1
  int32_t (*rename)(const char* old_path, const char* new_path);                       // 2
  int32_t (*open)(const char* path, int32_t mode, int32_t access, MwFsIoHandle* out);  // 3
  int32_t (*close)(MwFsIoHandle handle);                                               // 4
  int32_t (*get_file_size)(MwFsIoHandle handle, int64_t* out_size);                    // 5
  int32_t (*read)(MwFsIoHandle handle, int64_t offset, int64_t size, void* buffer,
                  int64_t buffer_size);                                 // 6
  int32_t (*is_read_complete)(MwFsIoHandle handle, int32_t* out_flag);  // 7
  int32_t (*cancel_read)(MwFsIoHandle handle);                          // 8
  int32_t (*get_read_size)(MwFsIoHandle handle, int64_t* out_size);     // 9
  int32_t (*write)(MwFsIoHandle handle, int64_t offset, int64_t size, const void* buffer,
                   int64_t buffer_size);                                    // 10
  int32_t (*is_write_complete)(MwFsIoHandle handle, int32_t* out_flag);     // 11
  int32_t (*cancel_write)(MwFsIoHandle handle);                             // 12
  int32_t (*get_write_size)(MwFsIoHandle handle, int64_t* out_size);        // 13
  int32_t (*flush)(MwFsIoHandle handle);                                    // 14
  int32_t (*resize)(MwFsIoHandle handle, int64_t size);                     // 15
  int32_t (*get_native_handle)(MwFsIoHandle handle, intptr_t* out_native);  // 16
  int32_t (*set_read_progress_callback)(MwFsIoHandle handle, MwFsReadProgressFunc function,
                                        void* user);  // 17
};

// Open modes (argument 2 of open).
enum : int32_t {
  MWFS_OPEN_ALWAYS = 0,         // open or create (also 4)
  MWFS_OPEN_CREATE_ALWAYS = 1,  // create or truncate
  MWFS_OPEN_CREATE_NEW = 2,     // create; fails when the file exists
  MWFS_OPEN_EXISTING = 3,       // open an existing file (also 10)
  MWFS_OPEN_ALWAYS_2 = 4,
  MWFS_OPEN_TRUNCATE_EXISTING = 5,
  MWFS_OPEN_EXISTING_2 = 10,
};
// Access codes (argument 3 of open).
enum : int32_t {
  MWFS_ACCESS_READ = 0,
  MWFS_ACCESS_WRITE = 1,
  MWFS_ACCESS_READ_WRITE = 2,
};

// The two built-in interfaces.
const MwFsIoInterface* mwFsIo_GetFileAccessInterface();
const MwFsIoInterface* mwFsIo_GetMemoryInterface();

// Calls through an interface; an absent operation (or interface) gives -1.
int32_t mwFsIo_CallOpen(const MwFsIoInterface* io, const char* path, int32_t mode, int32_t access,
                        MwFsIoHandle* out);
int32_t mwFsIo_CallClose(const MwFsIoInterface* io, MwFsIoHandle handle);
int32_t mwFsIo_CallGetFileSize(const MwFsIoInterface* io, MwFsIoHandle handle, int64_t* out_size);
int32_t mwFsIo_CallRead(const MwFsIoInterface* io, MwFsIoHandle handle, int64_t offset,
                        int64_t size, void* buffer, int64_t buffer_size);
int32_t mwFsIo_CallIsReadComplete(const MwFsIoInterface* io, MwFsIoHandle handle,
                                  int32_t* out_flag);
int32_t mwFsIo_CallGetReadSize(const MwFsIoInterface* io, MwFsIoHandle handle, int64_t* out_size);
int32_t mwFsIo_CallExists(const MwFsIoInterface* io, const char* path, int32_t* out_flag);

// ---- File records (MwFsIo) ---------------------------------------------
//
// Both interfaces take their file records from one fixed pool of max_files
// elements (MwFsConfig), laid out in the library's work buffer.

// Record of an operating-system file.
struct MwFsNativeFile {
  int32_t fd;          // -1 when closed
  int64_t file_size;   // kept up to date by write and resize
  int64_t last_read;   // result of the last read (-1 after a failure)
  int64_t last_write;  // result of the last write (-1 after a failure)
};
// Record of an open memory block.
struct MwFsMemoryFile {
  uint64_t address;  // full 64-bit address
  int64_t size;
  int64_t last_read;
  int32_t block;  // index of the registered block it lies in
};
// One pool element holds either record.
inline constexpr size_t MWFS_FILE_RECORD_SIZE = sizeof(MwFsNativeFile) > sizeof(MwFsMemoryFile)
                                                    ? sizeof(MwFsNativeFile)
                                                    : sizeof(MwFsMemoryFile);

// Work size of the pool for max_files records (0 for max_files 0).
int64_t mwFsIo_CalculateWorkSize(int32_t max_files);
// Twice: E2008070901 (-1); a buffer below the pool's size: E2008070903 (-3).
int32_t mwFsIo_Initialize(int32_t max_files, void* buffer, int64_t size);
// Before initialising: E2008070902 (-1).
int32_t mwFsIo_Finalize();
int32_t mwFsIo_IsInitialized();
// A cleared record and its size, or null (*out_size -1) when none is free.
void* mwFsIo_AllocateRecord(int32_t* out_size);
void mwFsIo_FreeRecord(void* record);
// Records in use (for leak checks).
int32_t mwFsIo_GetUsedRecordCount();

// ---- Memory blocks ------------------------------------------------------
//
// A memory path is "MWFSMEM:", one character of any value, the block's
// address in hexadecimal, one separator character of any value and the size
// in hexadecimal, e.g. "MWFSMEM:/7f12a4c01000/20". Only memory the program
// registered can be opened: the named range must lie inside one registered
// block, otherwise open fails with "E2010111522:Invalid memory address.".

inline constexpr int32_t MWFS_MAX_MEMORY_BLOCKS = 64;

// Registers a block (null or size 0: -2; table full or overlap with a
// registered block: -1). Registration may happen before initialisation.
int32_t mwFsMem_RegisterBlock(const void* address, size_t size);
// Forgets the block that starts at address: -1 when none starts there or
// while a file on it is still open.
int32_t mwFsMem_UnregisterBlock(const void* address);
// Writes the memory path of size bytes at address (need not be registered
// yet); the length of the path, or -1 when it does not fit.
int32_t mwFsMem_MakePath(char* buffer, size_t buffer_size, const void* address, uint64_t size);
// 1 when path has at least 13 characters and begins "MWFSMEM:".
int32_t mwFsMem_IsMemoryPath(const char* path);
