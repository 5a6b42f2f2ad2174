#pragma once
// Movie files read through the file system's loader, asynchronously.
//
// The movie player queues open, read and close requests (at most
// MWREEL_FILE_READER_MAX_REQUESTS outstanding; a request beyond that fails
// with status 3 and a report) and polls their statuses from its step;
// mwReelFileReader_Execute, called from the player's reading step, starts
// the queued requests on the loader in order, which reads on the file
// system's I/O thread (a request waits in the queue while the loader still
// runs the previous one). A request is complete when its status, polled,
// reads 2; a loader error reads 3 (the loader and the file system report
// the cause).
//
// A reader serves one thread: the player's requests, executions and polls
// (its queue and its loader calls are locked all the same).
#include <cstddef>
#include <cstdint>

#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_heapobject.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/reel/mwmv_filereader.h"

inline constexpr int32_t MWREEL_FILE_READER_MAX_REQUESTS = 8;

class MwReelFileReader final : public MwMvFileReaderInterface, public MwHeapObject {
 public:
  MwReelFileReader() = default;
  ~MwReelFileReader() override;

  void Open(const char* path) override;
  void Close() override;
  void Read(void* buffer, int64_t size) override;
  int32_t GetOpenStatus() override;
  int32_t GetCloseStatus() override;
  int32_t GetReadStatus() override;
  int64_t GetReadSize() override { return last_read_; }
  int64_t Seek(int64_t offset, int32_t origin) override;
  int64_t GetFileSize() override { return file_size_; }
  // Releases the locks and the loader (stopping a running load), then the
  // reader.
  void Destroy();

  // Entry points of the C interface below.
  bool Setup();
  void SetBinder(MwFsBinderHn binder);
  int32_t Execute(int64_t limit);
  int32_t IsExecuting() const;
  int32_t HasRequests();
  int64_t GetTotalRead() const { return total_read_; }

 private:
  enum Kind : int32_t { kOpen = 0, kRead = 1, kClose = 2, kKinds = 3 };
  struct Request {
    int32_t kind;
    const char* path;
    void* buffer;
    int64_t size;
    uint32_t ticket;
  };

  void Queue(Request request);
  void Perform(const Request& request, int64_t limit);
  bool FreeLoader();
  int32_t Collect(int32_t loader_status);
  int32_t Poll(int32_t kind);
  int32_t* StatusOf(int32_t kind);
  void SetExecution(int32_t value);

  const char* path_ = nullptr;
  MwFsLoaderHn loader_ = nullptr;
  int64_t file_size_ = -1;
  int64_t position_ = 0;
  int64_t last_read_ = 0;
  int64_t total_read_ = 0;
  int32_t open_status_ = MWMV_FILE_STATUS_NONE;
  int32_t close_status_ = MWMV_FILE_STATUS_NONE;
  int32_t read_status_ = MWMV_FILE_STATUS_NONE;
  MwFsBinderHn binder_ = nullptr;
  MwCs* queue_lock_ = nullptr;
  Request requests_[MWREEL_FILE_READER_MAX_REQUESTS]{};
  int32_t head_ = 0;   // oldest queued record
  int32_t count_ = 0;  // queued records
  MwCs* loader_lock_ = nullptr;
  int32_t execution_ = 0;  // 2 queued, 1 performing, 0 idle (atomic)
  // Every request gets a ticket; a status reports a completion only for the
  // latest request of its kind, and the load in flight is collected before
  // the next one starts (so no completion is lost or given to another).
  uint32_t next_ticket_ = 1;
  uint32_t latest_[kKinds]{};
  int32_t in_flight_kind_ = -1;
  uint32_t in_flight_ticket_ = 0;
  alignas(8) uint8_t queue_lock_work_[MW_CS_WORK_SIZE]{};
  alignas(8) uint8_t loader_lock_work_[MW_CS_WORK_SIZE]{};
};

// A reader in heap (tag "MwReelFileReader") with its own loader (priority
// 2), or null (null heap, heap full, or no loader to be had).
MwReelFileReader* mwReelFileReader_Create(MwHeapInterface* heap);
// Heap bytes one reader takes.
size_t mwReelFileReader_CalculateWorkSize();
// Files are looked up in binder from the next open on (null: paths are
// taken as they are).
void mwReelFileReader_SetBinder(MwReelFileReader* reader, MwFsBinderHn binder);
// Starts the requests queued now, in order (a read takes at most limit
// bytes); the number started.
int32_t mwReelFileReader_Execute(MwReelFileReader* reader, int64_t limit);
// 2 while requests are queued, 1 while the last started one runs, 0 once
// its completion has been polled.
int32_t mwReelFileReader_IsExecuting(const MwReelFileReader* reader);
// 1 while requests are queued.
int32_t mwReelFileReader_HasRequests(MwReelFileReader* reader);
