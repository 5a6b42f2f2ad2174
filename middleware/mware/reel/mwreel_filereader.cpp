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

void MwReelFileReader::Queue(const Request& request, int32_t* status) {
  // A finished load is stopped so that the request's load can start (and so
  // that polling the new request does not read the old load's result).
  const int32_t loader_status = LoaderStatusOf(loader_);
  if (loader_status == MWFS_LOADER_STATUS_COMPLETE || loader_status == MWFS_LOADER_STATUS_ERROR) {
    mwFsLoader_Stop(loader_);
  }
  MwCsLock lock(queue_lock_);
  // Records are taken in order and freed in order: with all of them queued
  // the next one still holds a request, which is never overwritten.
  if (count_ >= MWREEL_FILE_READER_MAX_REQUESTS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2026121510M:Too many file requests are queued. (at most %d)",
                       MWREEL_FILE_READER_MAX_REQUESTS);
    mwAtomic_Store(status, MWMV_FILE_STATUS_ERROR);
    return;
  }
  mwAtomic_Store(status, MWMV_FILE_STATUS_BUSY);
  SetExecution(2);
  requests_[(head_ + count_) % MWREEL_FILE_READER_MAX_REQUESTS] = request;
  ++count_;
}

void MwReelFileReader::Open(const char* path) {
  Queue(Request{kOpen, path, nullptr, 0}, &open_status_);
}

void MwReelFileReader::Close() { Queue(Request{kClose, nullptr, nullptr, 0}, &close_status_); }

void MwReelFileReader::Read(void* buffer, int64_t size) {
  Queue(Request{kRead, nullptr, buffer, size}, &read_status_);
}

void MwReelFileReader::Perform(const Request& request, int64_t limit) {
  switch (request.kind) {
    case kOpen: {
      path_ = request.path;
      mwFsLoader_ClearFile(loader_);
      mwFsLoader_SetCloseFileAfterLoad(loader_, 0);
      if (path_ == nullptr || mwFsLoader_RegisterFile(loader_, binder_, path_) != MW_RESULT_OK) {
        mwAtomic_Store(&open_status_, MWMV_FILE_STATUS_ERROR);
        return;
      }
      // A load of nothing that keeps the file opens it.
      MwCsLock lock(loader_lock_);
      if (mwFsLoader_LoadRegisteredFile(loader_, 0, 0, nullptr, 0) != MW_RESULT_OK) {
        mwAtomic_Store(&open_status_, MWMV_FILE_STATUS_ERROR);
      }
      return;
    }
    case kRead: {
      int64_t size = request.size < limit ? request.size : limit;
      if (size < 0) size = 0;
      if (size == 0) {
        last_read_ = 0;
        mwAtomic_Store(&read_status_, MWMV_FILE_STATUS_COMPLETE);
        SetExecution(0);
        return;
      }
      if (mwFsLoader_LoadRegisteredFile(loader_, position_, size, request.buffer, size) !=
          MW_RESULT_OK) {
        mwAtomic_Store(&read_status_, MWMV_FILE_STATUS_ERROR);
      }
      return;
    }
    default: {
      // A load of nothing without keeping the file closes it.
      mwFsLoader_SetCloseFileAfterLoad(loader_, 1);
      MwCsLock lock(loader_lock_);
      if (mwFsLoader_LoadRegisteredFile(loader_, 0, 0, nullptr, 0) != MW_RESULT_OK) {
        mwAtomic_Store(&close_status_, MWMV_FILE_STATUS_ERROR);
      }
      return;
    }
  }
}

int32_t MwReelFileReader::Execute(int64_t limit) {
  int32_t queued = 0;
  {
    MwCsLock lock(queue_lock_);
    queued = count_;
  }
  int32_t performed = 0;
  for (int32_t i = 0; i < queued; ++i) {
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

int32_t MwReelFileReader::Poll(int32_t* status, int32_t kind) {
  const int32_t current = mwAtomic_Load(status);
  if (current != MWMV_FILE_STATUS_BUSY) return current;
  const int32_t loader_status = LoaderStatusOf(loader_);
  if (loader_status == MWFS_LOADER_STATUS_STOP || loader_status == MWFS_LOADER_STATUS_LOADING) {
    return MWMV_FILE_STATUS_BUSY;
  }
  if (loader_status != MWFS_LOADER_STATUS_COMPLETE) {
    mwAtomic_Store(status, MWMV_FILE_STATUS_ERROR);
    return MWMV_FILE_STATUS_ERROR;
  }
  int32_t result = MWMV_FILE_STATUS_COMPLETE;
  if (kind == kOpen) {
    MwCsLock lock(loader_lock_);
    int64_t size = -1;
    if (mwFsLoader_GetFileSize(loader_, &size) != MW_RESULT_OK || size < 0) {
      result = MWMV_FILE_STATUS_ERROR;
    } else {
      file_size_ = size;
    }
  } else if (kind == kRead) {
    int64_t loaded = 0;
    if (mwFsLoader_GetLoadedSize64(loader_, &loaded) != MW_RESULT_OK || loaded < 0) {
      result = MWMV_FILE_STATUS_ERROR;
    } else {
      last_read_ = loaded;
      position_ += loaded;
      total_read_ += loaded;
    }
  }
  mwAtomic_Store(status, result);
  SetExecution(0);
  return result;
}

int32_t MwReelFileReader::GetOpenStatus() { return Poll(&open_status_, kOpen); }
int32_t MwReelFileReader::GetCloseStatus() { return Poll(&close_status_, kClose); }
int32_t MwReelFileReader::GetReadStatus() { return Poll(&read_status_, kRead); }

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
