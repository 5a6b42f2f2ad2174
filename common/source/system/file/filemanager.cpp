// The "File Manager" thread and the request queue.
//
// Locking: the request mutex guards the queue, the bind map, the current
// request with its serial number and its cancel marks, and the thread's
// start/stop state. The worker holds it only to take a request and to
// hand the finished one back, never while reading, so callers can queue
// and cancel while a read is in flight. A load's end is signalled by the
// middleware (on its device thread) through a separate completion mutex
// and condition.
//
// Hand-back: after a read the worker runs the completion callback, then,
// under the request mutex, frees the buffer of a cancelled read and writes
// the final state. That store is its last touch of the handle, so whoever
// sees the state leave kLoading owns the handle outright. Cancel waits for
// a read in flight by watching the current request and its serial number,
// never the handle, and without holding the mutex, so the jobs its pump
// runs and the callback on the worker may queue or cancel requests.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/source/system/core/assetreport.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/thread/thread.h"
#include "engine/platform/asyncwork.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "native/log.h"

namespace File {
namespace {

// Files the loader moves in one load are limited to 2 GiB - 1 bytes.
constexpr int64_t kMaxLoadSize = 0x7FFFFFFF;

struct BindRecord {
  uint32_t binderId = 0;
  uint32_t openCount = 0;
};

struct State {
  std::mutex mutex;
  std::condition_variable requestCondition;
  std::deque<Handle*> requests;
  // Requests made during a fixed-step frame, handed to the worker at the
  // next frame boundary (ReleaseHeld).
  std::deque<Handle*> held;
  std::map<std::string, BindRecord> binds;
  Handle* current = nullptr;
  // Counts the requests the worker has taken, so a wait can tell "still
  // the same read" from "a new read of the same handle".
  uint64_t serial = 0;
  // Set by Cancel for the read in flight: the worker frees the buffer it
  // filled (unless it is the caller's) before handing the handle back.
  bool currentCancelled = false;
  // Set when the owner let go of the handle from inside its completion
  // callback (closed, re-read or destroyed it): the worker must not touch
  // it again.
  bool currentAbandoned = false;
  std::thread::id workerId;
  dav::Thread* thread = nullptr;
  bool stop = false;
  bool started = false;
  bool trace = false;
};

// Never destroyed: a worker that outlives static destruction (a program
// that exits without Stop) must still find its mutex.
State& GetState() {
  static State* state = new State;
  return *state;
}

// The load-end signal from the middleware.
struct Completion {
  bool done = false;
};
struct CompletionSignal {
  std::mutex mutex;
  std::condition_variable condition;
};

// Never destroyed, like the state: the worker may be waiting on it when
// exit() runs the static destructors.
CompletionSignal& GetCompletionSignal() {
  static CompletionSignal* signal = new CompletionSignal;
  return *signal;
}

void OnLoadEnd(uintptr_t user, MwFsLoaderHn /*loader*/) {
  auto* completion = reinterpret_cast<Completion*>(user);
  CompletionSignal& signal = GetCompletionSignal();
  {
    std::lock_guard<std::mutex> lock(signal.mutex);
    completion->done = true;
  }
  signal.condition.notify_all();
}

void PrintReadFailure(const Handle* handle) {
  AssetReport::Missing(AssetReport::Kind::kFile, handle->getPath());
  native::Log("## File::Manager - ファイル読込失敗...\"%s\"\n", handle->getPath());
}

}  // namespace

void Manager::Start() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.started) return;
  s.current = nullptr;
  s.currentCancelled = false;
  s.currentAbandoned = false;
  s.stop = false;

  Platform::ThreadDesc desc;
  desc.name = kThreadName;
  desc.priorityClass = kThreadPriorityClass;
  desc.stackSize = 0;
  desc.entry = LoadThread;
  desc.userData = nullptr;
  dav::Thread* thread = Platform::Thread::Create(desc);
  if (thread == nullptr || !thread->IsJoinable()) {
    native::Log("## File::Manager::Start - スレッドを作成できませんでした\n");
    Platform::Thread::Destroy(thread);
    return;
  }
  s.thread = thread;
  s.started = true;
}

void Manager::Stop() {
  State& s = GetState();
  dav::Thread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.started || s.stop) return;
    s.stop = true;
    // Requests that will never be read go back to idle, so nobody waits
    // for them for ever.
    for (Handle* queued : s.requests)
      queued->state_.store(Handle::kIdle, std::memory_order_release);
    s.requests.clear();
    for (Handle* held : s.held) held->state_.store(Handle::kIdle, std::memory_order_release);
    s.held.clear();
    thread = s.thread;
  }
  s.requestCondition.notify_all();
  Platform::Thread::Join(thread);
  Platform::Thread::Destroy(thread);

  std::lock_guard<std::mutex> lock(s.mutex);
  s.thread = nullptr;
  s.current = nullptr;
  s.workerId = std::thread::id();
  s.started = false;
}

bool Manager::IsStarted() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.started && !s.stop;
}

bool Manager::Open(Handle* handle) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.binds.try_emplace(handle->path_).first;
  BindRecord& record = it->second;
  ++record.openCount;
  if (record.binderId != 0) {
    handle->binderId_ = record.binderId;
    return true;
  }

  uint32_t id = 0;
  MwFsBinderHn binder = MwCore::Fs::GetBinder();
  const int32_t result = binder != nullptr
                             ? mwFsBinder_BindFile(binder, nullptr, handle->path_, nullptr, 0, &id)
                             : MW_RESULT_NG;
  if (result == 0 && id != 0) {
    record.binderId = id;
    handle->binderId_ = id;
    return true;
  }

  native::Log("## File::Manager::Open - ファイルのオープンに失敗しました(%s)\n", handle->path_);
  handle->binderId_ = 0;
  if (--record.openCount == 0) s.binds.erase(it);
  return false;
}

void Manager::Close(Handle* handle) {
  if (handle->binderId_ == 0) return;
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.binds.find(handle->path_);
  if (it != s.binds.end() && it->second.openCount > 1) {
    --it->second.openCount;
  } else {
    if (it != s.binds.end()) s.binds.erase(it);
    // Without the middleware (after its shutdown) the binding is gone
    // already.
    if (MwCore::Fs::GetBinder() != nullptr && mwFsBinder_Unbind(handle->binderId_) != 0) {
      native::Log("## File::Manager::Close - ファイルのクローズに失敗しました(%s)\n",
                  handle->path_);
    }
  }
  handle->binderId_ = 0;
}

void Manager::Request(Handle* handle) {
  State& s = GetState();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.started || s.stop) {
    // No thread will ever read it: it fails now instead of loading for
    // ever.
    lock.unlock();
    PrintReadFailure(handle);
    handle->result_ = Handle::kError;
    handle->state_.store(Handle::kError, std::memory_order_release);
    return;
  }
  if (handle->state_.exchange(Handle::kLoading, std::memory_order_acq_rel) == Handle::kLoading)
    return;
  if (dav::AreLoadsHeld()) {
    s.held.push_back(handle);
    return;
  }
  s.requests.push_back(handle);
  lock.unlock();
  s.requestCondition.notify_one();
}

void Manager::ReleaseHeld() {
  State& s = GetState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.held.empty()) return;
    s.requests.insert(s.requests.end(), s.held.begin(), s.held.end());
    s.held.clear();
  }
  s.requestCondition.notify_all();
}

void Manager::Cancel(Handle* handle) {
  State& s = GetState();
  uint64_t waitSerial = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.held.begin(); it != s.held.end();) {
      if (handle == nullptr || *it == handle) {
        (*it)->state_.store(Handle::kIdle, std::memory_order_release);
        it = s.held.erase(it);
      } else {
        ++it;
      }
    }
    if (handle == nullptr) {
      for (Handle* queued : s.requests)
        queued->state_.store(Handle::kIdle, std::memory_order_release);
      s.requests.clear();
    } else {
      bool removed = false;
      for (auto it = s.requests.begin(); it != s.requests.end();) {
        if (*it == handle) {
          it = s.requests.erase(it);
          removed = true;
        } else {
          ++it;
        }
      }
      if (removed) handle->state_.store(Handle::kIdle, std::memory_order_release);
      if (handle != s.current) return;
    }

    Handle* current = s.current;
    if (current == nullptr || s.currentAbandoned) return;
    if (std::this_thread::get_id() == s.workerId) {
      // Called from the completion callback of the read in flight: the
      // read is over, only the callback is still running. Waiting would
      // wait for ourselves; the handle is given back to its owner now.
      s.currentAbandoned = true;
      current->state_.store(Handle::kIdle, std::memory_order_release);
      return;
    }
    s.currentCancelled = true;
    waitSerial = s.serial;
  }

  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.current == nullptr || s.serial != waitSerial) return;
    }
    PumpServices();
    std::this_thread::yield();
  }
}

void Manager::SetTrace(bool on) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.trace = on;
}

size_t Manager::GetQueuedCount() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.requests.size();
}

size_t Manager::GetOutstandingCount() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.held.size() + s.requests.size() + (s.current != nullptr ? 1u : 0u);
}

size_t Manager::GetBoundPathCount() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.binds.size();
}

void Manager::LoadThread(void* /*user*/) {
  State& s = GetState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.workerId = std::this_thread::get_id();
  }
  for (;;) {
    Handle* handle = nullptr;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.requestCondition.wait(lock, [&] { return s.stop || !s.requests.empty(); });
      if (s.stop) return;
      handle = s.requests.front();
      s.requests.pop_front();
      s.current = handle;
      ++s.serial;
      s.currentCancelled = false;
      s.currentAbandoned = false;
    }

    const bool loaded = LoadThroughMw(handle);
    if (!loaded) {
      PrintReadFailure(handle);
      // A failed read leaves no bytes behind: a buffer of the handle's own
      // goes at once, so callers see null data for a missing file.
      if (!handle->callerBuffer_) {
        Memory::Free(handle->data_);
        handle->data_ = nullptr;
      }
      handle->size_ = 0;
    }
    const int32_t result = loaded ? Handle::kDone : Handle::kError;
    handle->result_ = result;
    if (handle->callback_ != nullptr) handle->callback_(handle->userValue_);

    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.currentAbandoned) {
      if (s.currentCancelled) {
        handle->releaseBuffer();
        handle->size_ = 0;
      }
      // The last touch of the handle.
      handle->state_.store(result, std::memory_order_release);
    }
    s.current = nullptr;
    s.currentCancelled = false;
    s.currentAbandoned = false;
  }
}

bool Manager::LoadThroughMw(Handle* handle) {
  MwFsBinderHn binder = MwCore::Fs::GetBinder();
  if (binder == nullptr || handle->binderId_ == 0) return false;

  // The binder learns the file's size on its first status queries. Each
  // pause lasts 4 ms at most and ends as soon as a check of the binder's
  // has finished (the file is usually opened within a fraction of that).
  int32_t status = MWFS_BIND_STATUS_ANALYZING;
  for (;;) {
    const uint32_t checksEnded = mwFsBinder_GetCheckEndCount();
    if (mwFsBinder_GetStatus(handle->binderId_, &status) != 0) return false;
    if (status != MWFS_BIND_STATUS_ANALYZING) break;
    mwFsBinder_WaitCheckEnd(checksEnded, 4);
  }
  if (status != MWFS_BIND_STATUS_COMPLETE) return false;

  bool trace = false;
  {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    trace = s.trace;
  }
  if (trace) native::Log("Reading file - \"%s\"\n", handle->path_);

  int64_t size = handle->size_;
  if (size == 0) {
    // The whole file from the offset. A caller buffer of unknown size
    // cannot take it.
    if (handle->callerBuffer_) return false;
    int64_t fileSize = -1;
    if (mwFsBinder_GetFileSize(binder, handle->path_, &fileSize) != 0 || fileSize < 0) return false;
    size = fileSize > static_cast<int64_t>(handle->offset_) ? fileSize - handle->offset_ : 0;
    if (size > kMaxLoadSize) return false;
    handle->size_ = static_cast<uint32_t>(size);
  }

  if (!handle->callerBuffer_) {
    // At least one byte, so an empty file still gets a buffer.
    handle->data_ = static_cast<uint8_t*>(Memory::Alloc(size > 0 ? static_cast<size_t>(size) : 1));
  }
  if (handle->data_ == nullptr) return false;

  MwFsLoaderHn loader = nullptr;
  if (mwFsLoader_Create(&loader) != 0 || loader == nullptr) return false;
  Completion completion;
  mwFsLoader_SetLoadEndCallback(loader, OnLoadEnd, reinterpret_cast<uintptr_t>(&completion));
  if (mwFsLoader_Load(loader, binder, handle->path_, handle->offset_, size, handle->data_, size) !=
      0) {
    mwFsLoader_Destroy(loader);
    return false;
  }
  {
    CompletionSignal& signal = GetCompletionSignal();
    std::unique_lock<std::mutex> lock(signal.mutex);
    signal.condition.wait(lock, [&] { return completion.done; });
  }

  int32_t loaderStatus = MWFS_LOADER_STATUS_ERROR;
  int32_t loadedSize = -1;
  bool ok = mwFsLoader_GetStatus(loader, &loaderStatus) == 0 &&
            loaderStatus == MWFS_LOADER_STATUS_COMPLETE;
  // The bytes really loaded: a file shorter than the range asked for
  // gives what it has.
  if (ok)
    ok =
        mwFsLoader_GetLoadedSize(loader, &loadedSize) == 0 && loadedSize >= 0 && loadedSize <= size;
  mwFsLoader_Destroy(loader);
  if (!ok) return false;
  handle->size_ = static_cast<uint32_t>(loadedSize);
  return true;
}

}  // namespace File
