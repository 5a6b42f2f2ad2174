// The decompression pool: a FIFO of zip entries served by three worker
// threads.
//
// Locking: one mutex guards the queue, every slot's running entry and
// serial number, and the entries' cancel requests. A worker takes an entry
// and publishes it as running in one step under the mutex, so a cancel
// always finds an entry either queued or running. Cancel never holds the
// mutex while it waits for a running entry; it polls the slot under the
// mutex between calls of PumpServices, so the main-thread jobs it pumps and
// the completion callbacks on the workers may themselves queue or cancel.
// A cancelled running entry has its own data freed by the worker, under
// the mutex, right before busy clears; the canceller never touches the
// entry after its wait, so the entry may be destroyed meanwhile.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/source/system/core/frameservices.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/file/zipcrc.h"
#include "common/source/system/file/ziprecords.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/thread/thread.h"
#include "engine/platform/asyncwork.h"
#include "native/log.h"

namespace DecompressionPool {
namespace {

// Largest output a deflate stream can produce per input byte (a match of
// 258 bytes coded in two bits), with room for block headers.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

struct Slot {
  dav::Thread* thread = nullptr;
  Zip::Entry* running = nullptr;
  // Counts the entries this slot has taken, so a wait can tell "still the
  // same job" from "a new job on the same entry".
  uint64_t serial = 0;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Zip::Entry*> queue;  // null entries tell a worker to leave
  // Entries queued during a fixed-step frame, handed to the workers at the
  // next frame boundary (ReleaseHeld).
  std::deque<Zip::Entry*> held;
  Slot slots[kThreadCount];
  int threads = 0;
  bool stop = false;
  bool started = false;
};

// Never destroyed: a worker that outlives static destruction (a program
// that exits without Stop) must still find its mutex.
Pool& GetPool() {
  static Pool* pool = new Pool;
  return *pool;
}

void Worker(void* user) {
  Pool& pool = GetPool();
  Slot* slot = static_cast<Slot*>(user);
  for (;;) {
    Zip::Entry* entry = nullptr;
    {
      std::unique_lock<std::mutex> lock(pool.mutex);
      pool.wake.wait(lock, [&] { return !pool.queue.empty(); });
      entry = pool.queue.front();
      pool.queue.pop_front();
      if (entry == nullptr) return;
      slot->running = entry;
      ++slot->serial;
    }

    Decompress(entry);

    std::lock_guard<std::mutex> lock(pool.mutex);
    if (entry->cancelRequested) {
      entry->cancelRequested = 0;
      if (!entry->callerBuffer) {
        Memory::Free(entry->data);
        entry->data = nullptr;
      }
      entry->loadedSize = 0;
      entry->failed = 0;
    }
    // From here on the entry belongs to its owner again.
    entry->busy.store(0, std::memory_order_release);
    slot->running = nullptr;
  }
}

void ClearQueueLocked(Pool& pool) {
  for (Zip::Entry* held : pool.held) held->busy.store(0, std::memory_order_release);
  pool.held.clear();
  // Keep the null markers of a Stop in progress: the workers need them.
  auto kept = std::remove_if(pool.queue.begin(), pool.queue.end(), [](Zip::Entry* queued) {
    if (queued == nullptr) return false;
    queued->busy.store(0, std::memory_order_release);
    return true;
  });
  pool.queue.erase(kept, pool.queue.end());
}

}  // namespace

void Start() {
  Pool& pool = GetPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.started) return;
  pool.stop = false;
  pool.threads = 0;
  for (Slot& slot : pool.slots) {
    Platform::ThreadDesc desc;
    desc.name = kThreadName;
    desc.priorityClass = kThreadPriorityClass;
    desc.stackSize = kThreadStackSize;
    desc.entry = Worker;
    desc.userData = &slot;
    slot.running = nullptr;
    dav::Thread* thread = Platform::Thread::Create(desc);
    if (thread == nullptr || !thread->IsJoinable()) {
      Platform::Thread::Destroy(thread);
      slot.thread = nullptr;
      continue;
    }
    slot.thread = thread;
    ++pool.threads;
  }
  if (pool.threads == 0) ClearQueueLocked(pool);
  pool.started = true;
}

void Stop() {
  Pool& pool = GetPool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.started || pool.stop) return;
    pool.stop = true;
    ClearQueueLocked(pool);
    for (int i = 0; i < pool.threads; ++i) pool.queue.push_back(nullptr);
  }
  pool.wake.notify_all();
  for (Slot& slot : pool.slots) {
    if (slot.thread == nullptr) continue;
    Platform::Thread::Join(slot.thread);
    Platform::Thread::Destroy(slot.thread);
    slot.thread = nullptr;
  }
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.queue.clear();
  pool.threads = 0;
  pool.started = false;
}

void Queue(Zip::Entry* entry) {
  if (entry == nullptr) return;
  Pool& pool = GetPool();
  entry->cancelRequested = 0;
  entry->busy.store(1, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.started && !pool.stop && pool.threads > 0) {
      if (dav::AreLoadsHeld()) {
        pool.held.push_back(entry);
        return;
      }
      pool.queue.push_back(entry);
      pool.wake.notify_one();
      return;
    }
  }
  // No worker to take it: do the work here rather than leave it busy.
  Decompress(entry);
  entry->busy.store(0, std::memory_order_release);
}

void Cancel(Zip::Entry* entry) {
  Pool& pool = GetPool();
  struct Wait {
    int slot;
    uint64_t serial;
  };
  Wait waits[kThreadCount];
  int waitCount = 0;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (entry == nullptr) {
      ClearQueueLocked(pool);
    } else {
      auto removed = std::remove(pool.queue.begin(), pool.queue.end(), entry);
      if (removed != pool.queue.end()) {
        pool.queue.erase(removed, pool.queue.end());
        entry->busy.store(0, std::memory_order_release);
      }
      auto unheld = std::remove(pool.held.begin(), pool.held.end(), entry);
      if (unheld != pool.held.end()) {
        pool.held.erase(unheld, pool.held.end());
        entry->busy.store(0, std::memory_order_release);
      }
    }
    for (int i = 0; i < kThreadCount; ++i) {
      Zip::Entry* running = pool.slots[i].running;
      if (running == nullptr || (entry != nullptr && running != entry)) continue;
      running->cancelRequested = 1;
      waits[waitCount++] = Wait{i, pool.slots[i].serial};
    }
  }

  // Wait without the mutex for the jobs in flight; only the slots are
  // looked at, never the entries, which their owners may destroy once
  // the worker has let go of them.
  for (;;) {
    bool pending = false;
    {
      std::lock_guard<std::mutex> lock(pool.mutex);
      for (int i = 0; i < waitCount; ++i) {
        const Slot& slot = pool.slots[waits[i].slot];
        if (slot.running != nullptr && slot.serial == waits[i].serial) pending = true;
      }
    }
    if (!pending) return;
    PumpServices();
    std::this_thread::yield();
  }
}

int GetThreadCount() {
  Pool& pool = GetPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.threads;
}

void ReleaseHeld() {
  Pool& pool = GetPool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.held.empty()) return;
    pool.queue.insert(pool.queue.end(), pool.held.begin(), pool.held.end());
    pool.held.clear();
  }
  pool.wake.notify_all();
}

size_t GetOutstandingCount() {
  Pool& pool = GetPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  size_t count = pool.held.size();
  for (const Zip::Entry* queued : pool.queue) count += queued != nullptr ? 1u : 0u;
  for (const Slot& slot : pool.slots) count += slot.running != nullptr ? 1u : 0u;
  return count;
}

bool IsStarted() {
  Pool& pool = GetPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.started;
}

void Decompress(Zip::Entry* entry) {
  Zip::Entry& e = *entry;
  const uint32_t recorded = e.uncompressedSize;
  e.failed = 0;
  e.loadedSize = 0;

  auto fail = [&](const char* why) {
    native::Log("## DecompressionPool::Decompress - %s (%s)\n", why, e.name);
    e.failed = 1;
  };
  auto finish = [&] {
    if (e.callback != nullptr) e.callback(e.userValue);
  };
  // A failure found before anything is produced: nothing is allocated, and
  // a caller's buffer (which holds the recorded size) is cleared.
  auto refuse = [&] {
    if (e.callerBuffer && e.data != nullptr) std::memset(e.data, 0, recorded);
    finish();
  };

  if (e.unsafeName) {
    fail("unsafe entry name");
    refuse();
    return;
  }
  // The zip64 placeholder is no size at all: the real sizes sit in a record
  // this reader does not read, and a caller's buffer cannot hold the
  // placeholder's 4 GiB, so it is left alone.
  if (e.compressedSize == Zip::kZip64Placeholder || recorded == Zip::kZip64Placeholder) {
    fail("zip64 archives are not supported");
    finish();
    return;
  }
  if (e.method != Zip::kMethodStored && e.method != Zip::kMethodDeflated) {
    native::Log("## DecompressionPool::Decompress - unknown compression method %u (%s)\n",
                static_cast<unsigned>(e.method), e.name);
    e.failed = 1;
    refuse();
    return;
  }

  // Every size is checked against the stored bytes before anything is
  // allocated, so a lying header cannot ask for memory no data backs. A
  // stored entry yields exactly its stored bytes; a deflated one at most
  // the deflate bound of the stored bytes inside the image. The stored
  // spans of an archive's entries do not overlap (the walk steps over each
  // one), so its entries together never hold more than the image size
  // times the bound, however many are loaded at once.
  if (e.method == Zip::kMethodStored) {
    if (recorded != e.compressedSize) {
      native::Log(
          "## DecompressionPool::Decompress - recorded size %u differs from the %u stored bytes "
          "(%s)\n",
          recorded, e.compressedSize, e.name);
      e.failed = 1;
      refuse();
      return;
    }
    if (e.storedAvailable < e.compressedSize) {
      fail("data cut by the end of the archive");
      refuse();
      return;
    }
  } else if (!e.callerBuffer) {
    const uint64_t bound =
        static_cast<uint64_t>(e.storedAvailable) * kMaxDeflateRatio + kDeflateSlack;
    if (recorded > bound) {
      native::Log(
          "## DecompressionPool::Decompress - recorded size %u impossible for %u stored bytes "
          "(%s)\n",
          recorded, e.storedAvailable, e.name);
      e.failed = 1;
      finish();
      return;
    }
  }

  // The buffer: the caller's, which holds the recorded size, or our own of
  // the recorded size.
  const size_t capacity = recorded;
  if (!e.callerBuffer) {
    e.data = static_cast<uint8_t*>(Memory::Alloc(capacity > 0 ? capacity : 1));
    if (e.data == nullptr) {
      native::Log("## DecompressionPool::Decompress - out of memory (%s, %zu bytes)\n", e.name,
                  capacity);
      e.failed = 1;
      finish();
      return;
    }
  }
  uint8_t* dst = e.data;
  if (dst == nullptr) {
    fail("no buffer");
    finish();
    return;
  }

  size_t produced = 0;
  if (e.method == Zip::kMethodStored) {
    produced = capacity;
    if (produced > 0) std::memcpy(dst, e.stored, produced);
  } else {
    Zip::InflateResult r = Zip::InflateRawDetailed(dst, capacity, e.stored, e.storedAvailable);
    produced = r.written;
    if (r.error) {
      fail("inflate failed");
    } else if (!r.ended) {
      if (produced == capacity && capacity > 0) {
        fail("data longer than its recorded size");
      } else if (e.storedAvailable < e.compressedSize) {
        fail("data cut by the end of the archive");
      } else {
        fail("compressed data ends early");
      }
    }
  }

  if (!e.failed) {
    // Writers that put the CRC in a trailing descriptor may leave zero here.
    bool crcKnown = !((e.flags & 0x0008) != 0 && e.crc == 0);
    if (crcKnown) {
      uint32_t crc = Zip::Crc32(0, dst, produced);
      if (crc != e.crc) {
        native::Log("## DecompressionPool::Decompress - CRC error (%s: 0x%08X != 0x%08X)\n", e.name,
                    crc, e.crc);
        e.failed = 1;
      }
    }
  }
  // Only a deflated entry can come out short: its stream ended before the
  // recorded size.
  if (!e.failed && produced < recorded) {
    native::Log("## DecompressionPool::Decompress - short entry (%s: %zu of %u bytes)\n", e.name,
                produced, recorded);
  }
  if (produced < capacity) std::memset(dst + produced, 0, capacity - produced);
  e.loadedSize = static_cast<uint32_t>(produced);
  finish();
}

}  // namespace DecompressionPool
