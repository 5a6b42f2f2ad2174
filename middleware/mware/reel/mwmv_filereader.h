#pragma once
// The movie player's view of its movie "file": an asynchronous reader that
// takes open, read and close requests and reports each request's progress
// through a status the player polls (so that opening and reading never
// block the player's step). Readers exist for files read through the file
// system's loader (mwreel_filereader.h) and for movies held in memory
// (mwmv_memreader.h).
//
// And the player's master clock when a movie is timed by the clock instead
// of by its audio (mwreel_timer.h).
#include <cstdint>

// Status of a request (open, close, read).
enum : int32_t {
  MWMV_FILE_STATUS_NONE = 0,      // no request made yet
  MWMV_FILE_STATUS_BUSY = 1,      // queued or running
  MWMV_FILE_STATUS_COMPLETE = 2,  // done; the sizes of the request are valid
  MWMV_FILE_STATUS_ERROR = 3,
};

// Seek origins.
enum : int32_t {
  MWMV_SEEK_SET = 0,
  MWMV_SEEK_CUR = 1,
  MWMV_SEEK_END = 2,  // any other value counts as the end
};

class MwMvFileReaderInterface {
 public:
  MwMvFileReaderInterface() = default;
  MwMvFileReaderInterface(const MwMvFileReaderInterface&) = delete;
  MwMvFileReaderInterface& operator=(const MwMvFileReaderInterface&) = delete;

  // The path must stay valid until the open request has been performed.
  virtual void Open(const char* path) = 0;
  virtual void Close() = 0;
  // Reads up to size bytes at the current position into buffer, which must
  // stay valid until the read's status is no longer busy.
  virtual void Read(void* buffer, int64_t size) = 0;
  virtual int32_t GetOpenStatus() = 0;
  virtual int32_t GetCloseStatus() = 0;
  virtual int32_t GetReadStatus() = 0;
  // Bytes the last completed read delivered.
  virtual int64_t GetReadSize() = 0;
  // Moves the position (origin MWMV_SEEK_*); the new position.
  virtual int64_t Seek(int64_t offset, int32_t origin) = 0;
  // The size of the open file, -1 until an open has completed.
  virtual int64_t GetFileSize() = 0;
  virtual ~MwMvFileReaderInterface() = default;
};

class MwMvSystemTimerInterface {
 public:
  MwMvSystemTimerInterface() = default;
  MwMvSystemTimerInterface(const MwMvSystemTimerInterface&) = delete;
  MwMvSystemTimerInterface& operator=(const MwMvSystemTimerInterface&) = delete;

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Pause(int32_t on) = 0;
  // The time as a count of units per second: seconds = *time / *unit.
  virtual void GetTime(int64_t* time, int64_t* unit) = 0;
  virtual ~MwMvSystemTimerInterface() = default;
};
