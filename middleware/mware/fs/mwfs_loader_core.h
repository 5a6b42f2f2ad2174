#pragma once
// MwFsLoaderCore: the state machine that performs one load on one file.
//
// A core is armed with a file (an I/O interface and a path, or a handle that
// is already open), a range and the caller's buffer, and is then stepped,
// one call at a time, by the job step of its loader on a device thread:
// open, read in units, close (or keep the file open), test a checksum,
// decompress in place, done. The loader (mwfs_loader.h) adds the file
// lookup, the device choice, retry, stop, status and callbacks.
//
// Sizes inside one load are below 2 GiB (the loader refuses larger loads),
// so counts are 32-bit; file offsets and sizes are 64-bit.
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_io.h"

// Core states.
enum : int32_t {
  MWFS_CORE_IDLE = 0,
  MWFS_CORE_OPEN = 1,
  MWFS_CORE_READ = 2,
  MWFS_CORE_CLOSE = 3,
  MWFS_CORE_DECRYPT = 4,  // never entered: no decryption is installed
  MWFS_CORE_CHECKSUM = 5,
  MWFS_CORE_DECOMPRESS = 6,
  MWFS_CORE_DONE = 7,
  MWFS_CORE_FAILED = 8,
};

// Core error codes (drive the loader's retry rule and its warnings).
enum : int32_t {
  MWFS_CORE_ERROR_NONE = 0,
  MWFS_CORE_ERROR_MISSING = 1,  // the existence check found no file
  MWFS_CORE_ERROR_OPEN = 2,
  MWFS_CORE_ERROR_READ = 3,
  MWFS_CORE_ERROR_CHECKSUM = 6,
  MWFS_CORE_ERROR_DECOMPRESS = 7,
};

struct MwFsLoaderCore {
  const MwFsIoInterface* io;
  MwFsIoHandle file;  // null until opened; kept between loads in keep-open mode
  const MwFsDecoder* decoder;
  int32_t state;  // written by the stepping thread, read by others (atomic)
  int32_t read_in_flight;
  int32_t error_code;
  int32_t io_error;  // nonzero result of the failed I/O operation, -1 for a negative read count
  uint32_t expected_checksum;
  const char* path;
  int64_t file_size;
  int64_t extracted_size;
  int64_t start_offset;
  int32_t requested_size;
  int32_t read_unit;
  int32_t chunk_size;
  int32_t bytes_read;
  int32_t progress;     // bytes read, for other threads (atomic)
  int32_t loaded_size;  // the result size
  int32_t buffer_capacity;
  uint8_t* buffer;
  int32_t stop_requested;  // atomic
  uint8_t check_existence;
  uint8_t close_after;
  uint8_t checksum_test;
  uint8_t decompress;
  uint8_t opened_by_core;
  uint8_t read_error;
};

// What one load asks of the core.
struct MwFsCoreRequest {
  const MwFsIoInterface* io;
  MwFsIoHandle file;  // an open handle, or null to open path
  const char* path;
  int32_t close_after;
  int32_t check_existence;
  int32_t checksum_test;
  uint32_t checksum;
  int32_t decompress;
  const MwFsDecoder* decoder;
  int64_t offset;  // absolute offset in the file
  int32_t size;    // bytes to load
  void* buffer;
  int32_t buffer_size;
  int64_t extracted_size;
};

// Clears the core and sets its read unit (a unit of 0 or less reads 4 MiB).
void mwFsLoaderCore_Init(MwFsLoaderCore* core, int32_t read_unit);
// Arms the core for one load. Refused (with a report, -1) when the core is
// not idle, done or failed (E2008071102), when the buffer is smaller than the
// size (E2008072901) or the offset is negative (E2010051301). A zero-size
// load finishes here (closing a held file when close_after is set) or, with
// no file and keep-open, starts at the open state to open the file only.
int32_t mwFsLoaderCore_Arm(MwFsLoaderCore* core, const MwFsCoreRequest& request);
// Runs one step (see the states above).
void mwFsLoaderCore_Step(MwFsLoaderCore* core);
// Asks the running load to stop; the next steps wind it down to idle.
void mwFsLoaderCore_RequestStop(MwFsLoaderCore* core);
// Re-arms a failed core at the open state for a retry, with a new location.
void mwFsLoaderCore_Rearm(MwFsLoaderCore* core, const char* path, MwFsIoHandle file,
                          int64_t offset);
// Closes the held file through the interface (also when kept open).
void mwFsLoaderCore_CloseFile(MwFsLoaderCore* core);
int32_t mwFsLoaderCore_GetState(const MwFsLoaderCore* core);
// Winds a core that is still busy down to idle (reports W2008072401) and
// clears it.
void mwFsLoaderCore_Destroy(MwFsLoaderCore* core);

// The checksum of the file data: h = b + h * 769 over the bytes (32-bit,
// wrapping), then ~h, or ~1 when h is 0.
uint32_t mwFsLoaderCore_Checksum(const void* data, int64_t length);
