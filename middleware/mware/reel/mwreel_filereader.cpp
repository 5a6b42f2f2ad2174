#include "middleware/mware/reel/mwreel_filereader.h"

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"

namespace {

// The loader's job priority for movie reads.
constexpr int32_t kReaderLoaderPriority = 2;

int32_t LoaderStatusOf(MwFsLoaderHn loader) {
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  if (mwFsLoader_GetStatus(loader, &status) != MW_RESULT_OK) return MWFS_LOADER_STATUS_ERROR;
  return status;
}

}  // namespace

MwReelFileReader::~MwReelFileReader() {
  if (loader_ != nullptr) mwFsLoader_Destroy(loader_);
  mwCs_Destroy(queue_lock_);
  mwCs_Destroy(loader_lock_);
}

bool MwReelFileReader::Setup() {
  if (mwFsLoader_Create(&loader_) != MW_RESULT_OK || loader_ == nullptr) {
    loader_ = nullptr;
    return false;
  }
  mwFsLoader_SetPriority(loader_, kReaderLoaderPriority);
  queue_lock_ = mwCs_Create(queue_lock_work_, sizeof(queue_lock_work_));
  loader_lock_ = mwCs_Create(loader_lock_work_, sizeof(loader_lock_work_));
  return queue_lock_ != nullptr && loader_lock_ != nullptr;
}

void MwReelFileReader::Destroy() { delete this; }

void MwReelFileReader::SetBinder(MwFsBinderHn binder) { binder_ = binder; }

void MwReelFileReader::SetExecution(int32_t value) { mwAtomic_Store(&execution_, value); }

int32_t MwReelFileReader::IsExecuting() const { return mwAtomic_Load(&execution_); }

int32_t MwReelFileReader::HasRequests() {
  MwCsLock lock(queue_lock_);
  return count_ > 0 ? 1 : 0;
}

int32_t* MwReelFileReader::StatusOf(int32_t kind) {
  if (kind == kOpen) return &open_status_;
  if (kind == kRead) return &read_status_;
  return &close_status_;
}

// The load in flight has ended (loader status 2 or 3): its request takes
// the result, and its status shows it when it is the latest of its kind.
int32_t MwReelFileReader::Collect(int32_t loader_status) {
  const int32_t kind = in_flight_kind_;
  in_flight_kind_ = -1;
  int32_t result = loader_status == MWFS_LOADER_STATUS_COMPLETE ? MWMV_FILE_STATUS_COMPLETE
                                                                : MWMV_FILE_STATUS_ERROR;
  if (result == MWMV_FILE_STATUS_COMPLETE && kind == kOpen) {
    MwCsLock lock(loader_lock_);
    int64_t size = -1;
    if (mwFsLoader_GetFileSize(loader_, &size) != MW_RESULT_OK || size < 0) {
      result = MWMV_FILE_STATUS_ERROR;
    } else {
      file_size_ = size;
    }
  } else if (result == MWMV_FILE_STATUS_COMPLETE && kind == kRead) {
    int64_t loaded = 0;
    if (mwFsLoader_GetLoadedSize64(loader_, &loaded) != MW_RESULT_OK || loaded < 0) {
      result = MWMV_FILE_STATUS_ERROR;
    } else {
      last_read_ = loaded;
      position_ += loaded;
      total_read_ += loaded;
    }
  }
  if (in_flight_ticket_ == latest_[kind]) mwAtomic_Store(StatusOf(kind), result);
  MwCsLock lock(queue_lock_);
  SetExecution(count_ > 0 ? 2 : 0);
  return result;
}

// True when a new load may start: nothing runs, an ended load has been
// collected and the loader is back at rest.
bool MwReelFileReader::FreeLoader() {
  const int32_t loader_status = LoaderStatusOf(loader_);
  if (loader_status == MWFS_LOADER_STATUS_LOADING) return false;
  if (loader_status == MWFS_LOADER_STATUS_COMPLETE || loader_status == MWFS_LOADER_STATUS_ERROR) {
    if (in_flight_kind_ >= 0) Collect(loader_status);
    mwFsLoader_Stop(loader_);
  }
  return true;
}

void MwReelFileReader::Queue(Request request) {
  int32_t* status = StatusOf(request.kind);
  // A finished load is collected and the loader stopped now, so that polling
  // the new request does not read the old load's result.
  FreeLoader();
  MwCsLock lock(queue_lock_);
  // Records are taken in order and freed in order: with all of them queued
  // the next one still holds a request, which is never overwritten.
  if (count_ >= MWREEL_FILE_READER_MAX_REQUESTS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2026121510M:Too many file requests are queued. (at most %d)",
                       MWREEL_FILE_READER_MAX_REQUESTS);
    // The refused request is the latest of its kind: its status stays 3
    // whatever the queued ones give.
    latest_[request.kind] = next_ticket_++;
    if (next_ticket_ == 0) next_ticket_ = 1;
    mwAtomic_Store(status, MWMV_FILE_STATUS_ERROR);
    return;
  }
  request.ticket = next_ticket_++;
  if (next_ticket_ == 0) next_ticket_ = 1;
  latest_[request.kind] = request.ticket;
  mwAtomic_Store(status, MWMV_FILE_STATUS_BUSY);
  SetExecution(2);
  requests_[(head_ + count_) % MWREEL_FILE_READER_MAX_REQUESTS] = request;
  ++count_;
}

void MwReelFileReader::Open(const char* path) { Queue(Request{kOpen, path, nullptr, 0, 0}); }

void MwReelFileReader::Close() { Queue(Request{kClose, nullptr, nullptr, 0, 0}); }

void MwReelFileReader::Read(void* buffer, int64_t size) {
  Queue(Request{kRead, nullptr, buffer, size, 0});
}

void MwReelFileReader::Perform(const Request& request, int64_t limit) {
  const bool latest = request.ticket == latest_[request.kind];
  int32_t* status = StatusOf(request.kind);
  auto started = [&](int32_t result) {
    if (result == MW_RESULT_OK) {
      in_flight_kind_ = request.kind;
      in_flight_ticket_ = request.ticket;
    } else if (latest) {
      mwAtomic_Store(status, MWMV_FILE_STATUS_ERROR);
    }
  };
  switch (request.kind) {
    case kOpen: {
      path_ = request.path;
      mwFsLoader_ClearFile(loader_);
      mwFsLoader_SetCloseFileAfterLoad(loader_, 0);
      if (path_ == nullptr || mwFsLoader_RegisterFile(loader_, binder_, path_) != MW_RESULT_OK) {
        started(MW_RESULT_NG);
        return;
      }
      // A load of nothing that keeps the file opens it.
      MwCsLock lock(loader_lock_);
      started(mwFsLoader_LoadRegisteredFile(loader_, 0, 0, nullptr, 0));
      return;
    }
    case kRead: {
      int64_t size = request.size < limit ? request.size : limit;
      if (size < 0) size = 0;
      if (size == 0) {
        last_read_ = 0;
        if (latest) mwAtomic_Store(status, MWMV_FILE_STATUS_COMPLETE);
        MwCsLock lock(queue_lock_);
        SetExecution(count_ > 0 ? 2 : 0);
        return;
      }
      started(mwFsLoader_LoadRegisteredFile(loader_, position_, size, request.buffer, size));
      return;
    }
    default: {
      // A load of nothing without keeping the file closes it.
      mwFsLoader_SetCloseFileAfterLoad(loader_, 1);
      MwCsLock lock(loader_lock_);
      started(mwFsLoader_LoadRegisteredFile(loader_, 0, 0, nullptr, 0));
      return;
    }
  }
}

int32_t MwReelFileReader::Execute(int64_t limit) {
  // An ended load is collected here as well as by a poll.
  FreeLoader();
  int32_t queued = 0;
  {
    MwCsLock lock(queue_lock_);
    queued = count_;
  }
  int32_t performed = 0;
  for (int32_t i = 0; i < queued; ++i) {
    if (!FreeLoader()) break;
    Request request{};
    {
      MwCsLock lock(queue_lock_);
      if (count_ == 0) break;
      request = requests_[head_];
      head_ = (head_ + 1) % MWREEL_FILE_READER_MAX_REQUESTS;
      --count_;
    }
    SetExecution(1);
    Perform(request, limit);
    ++performed;
  }
  return performed;
}

int32_t MwReelFileReader::Poll(int32_t kind) {
  int32_t* status = StatusOf(kind);
  const int32_t current = mwAtomic_Load(status);
  if (current != MWMV_FILE_STATUS_BUSY) return current;
  // Queued and not started yet, or an earlier request of another kind is
  // still loading.
  if (in_flight_kind_ < 0) return MWMV_FILE_STATUS_BUSY;
  const int32_t loader_status = LoaderStatusOf(loader_);
  if (loader_status == MWFS_LOADER_STATUS_STOP || loader_status == MWFS_LOADER_STATUS_LOADING) {
    return MWMV_FILE_STATUS_BUSY;
  }
  Collect(loader_status == MWFS_LOADER_STATUS_COMPLETE ? loader_status : MWFS_LOADER_STATUS_ERROR);
  return mwAtomic_Load(status);
}

int32_t MwReelFileReader::GetOpenStatus() { return Poll(kOpen); }
int32_t MwReelFileReader::GetCloseStatus() { return Poll(kClose); }
int32_t MwReelFileReader::GetReadStatus() { return Poll(kRead); }

int64_t MwReelFileReader::Seek(int64_t offset, int32_t origin) {
  int64_t base = file_size_;
  if (origin == MWMV_SEEK_SET) {
    base = 0;
  } else if (origin == MWMV_SEEK_CUR) {
    base = position_;
  }
  position_ = static_cast<int64_t>(static_cast<uint64_t>(base) + static_cast<uint64_t>(offset));
  return position_;
}

MwReelFileReader* mwReelFileReader_Create(MwHeapInterface* heap) {
  if (heap == nullptr) return nullptr;
  auto* reader = new (heap, "MwReelFileReader") MwReelFileReader();
  if (reader == nullptr) return nullptr;
  if (!reader->Setup()) {
    reader->Destroy();
    return nullptr;
  }
  return reader;
}

size_t mwReelFileReader_CalculateWorkSize() {
  return mwHeapObject_CalculateWorkSize(sizeof(MwReelFileReader));
}

void mwReelFileReader_SetBinder(MwReelFileReader* reader, MwFsBinderHn binder) {
  if (reader != nullptr) reader->SetBinder(binder);
}

int32_t mwReelFileReader_Execute(MwReelFileReader* reader, int64_t limit) {
  return reader != nullptr ? reader->Execute(limit) : 0;
}

int32_t mwReelFileReader_IsExecuting(const MwReelFileReader* reader) {
  return reader != nullptr ? reader->IsExecuting() : 0;
}

int32_t mwReelFileReader_HasRequests(MwReelFileReader* reader) {
  return reader != nullptr ? reader->HasRequests() : 0;
}
