#include "middleware/mware/reel/mwreel_decode.h"

#include <pthread.h>

#include <chrono>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_workarea.h"

struct MwReelDecodeThread {
  MwThread* thread;
  int32_t run;       // changed by exchange only
  int32_t finished;  // set by the body as it returns
  int32_t passes;
};

namespace {

constexpr int32_t kDecodeThreadPriority = -1;  // below normal
constexpr uint32_t kDecodePassSleepMs = 1;

struct DecodeState {
  int32_t initialized = 0;  // atomic
  MwCs* decode_lock = nullptr;
  MwCs* list_lock = nullptr;
  MwEvent* event = nullptr;
  MwReelDecodeEntry* head = nullptr;
  MwReelDecodeEntry* tail = nullptr;
  int32_t count = 0;       // entries in the list (one fewer while a pass serves one)
  int32_t registered = 0;  // players registered, whether in the list or being served
  alignas(8) uint8_t decode_lock_work[MW_CS_WORK_SIZE]{};
  alignas(8) uint8_t list_lock_work[MW_CS_WORK_SIZE]{};
  alignas(8) uint8_t event_work[MW_EVENT_WORK_SIZE]{};
};

DecodeState& Decode() {
  static DecodeState state;
  return state;
}

// Under the list lock.
void DecodeAppend(DecodeState& d, MwReelDecodeEntry* entry) {
  entry->next = nullptr;
  if (d.tail != nullptr) {
    d.tail->next = entry;
  } else {
    d.head = entry;
  }
  d.tail = entry;
  ++d.count;
}

// Under the list lock.
MwReelDecodeEntry* DecodePopHead(DecodeState& d) {
  MwReelDecodeEntry* entry = d.head;
  if (entry == nullptr) return nullptr;
  d.head = entry->next;
  if (d.head == nullptr) d.tail = nullptr;
  entry->next = nullptr;
  --d.count;
  return entry;
}

// Under the list lock: true when the entry was in the list.
bool DecodeUnlink(DecodeState& d, MwReelDecodeEntry* entry) {
  MwReelDecodeEntry* previous = nullptr;
  for (MwReelDecodeEntry* e = d.head; e != nullptr; previous = e, e = e->next) {
    if (e != entry) continue;
    if (previous != nullptr) {
      previous->next = e->next;
    } else {
      d.head = e->next;
    }
    if (d.tail == e) d.tail = previous;
    e->next = nullptr;
    --d.count;
    return true;
  }
  return false;
}

void DecodeThreadBody(void* argument) {
  auto* record = static_cast<MwReelDecodeThread*>(argument);
  while (mwAtomic_Exchange(&record->run, 1) == 1) {
    mwReel_DecodeThreadPass();
    mwAtomic_FetchAdd(&record->passes, 1);
    mwThread_Sleep(kDecodePassSleepMs);
  }
  mwAtomic_Store(&record->finished, 1);
}

}  // namespace

int32_t mwReelDecode_Initialize() {
  DecodeState& d = Decode();
  if (mwAtomic_Load(&d.initialized)) return MW_RESULT_OK;
  d.decode_lock = mwCs_Create(d.decode_lock_work, sizeof(d.decode_lock_work));
  if (d.decode_lock == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015040219M:Failed to create a mutex object.");
    return MW_RESULT_NG;
  }
  d.event = mwEvent_Create(d.event_work, sizeof(d.event_work));
  if (d.event == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2016101201M:Failed to create an event object.");
    mwCs_Destroy(d.decode_lock);
    d.decode_lock = nullptr;
    return MW_RESULT_NG;
  }
  d.list_lock = mwCs_Create(d.list_lock_work, sizeof(d.list_lock_work));
  if (d.list_lock == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015040219M:Failed to create a mutex object.");
    mwEvent_Destroy(d.event);
    mwCs_Destroy(d.decode_lock);
    d.event = nullptr;
    d.decode_lock = nullptr;
    return MW_RESULT_NG;
  }
  d.head = d.tail = nullptr;
  d.count = 0;
  d.registered = 0;
  mwAtomic_Store(&d.initialized, 1);
  return MW_RESULT_OK;
}

void mwReelDecode_Finalize() {
  DecodeState& d = Decode();
  if (!mwAtomic_Load(&d.initialized)) return;
  mwAtomic_Store(&d.initialized, 0);
  // Entries still listed belong to players that are going away with the
  // library: they are only forgotten.
  for (MwReelDecodeEntry* e = d.head; e != nullptr;) {
    MwReelDecodeEntry* next = e->next;
    e->next = nullptr;
    e->queued = 0;
    e = next;
  }
  d.head = d.tail = nullptr;
  d.count = 0;
  d.registered = 0;
  mwCs_Destroy(d.list_lock);
  mwEvent_Destroy(d.event);
  mwCs_Destroy(d.decode_lock);
  d.list_lock = nullptr;
  d.event = nullptr;
  d.decode_lock = nullptr;
}

int32_t mwReelDecode_IsInitialized() { return mwAtomic_Load(&Decode().initialized); }

void mwReelDecode_Register(MwReelDecodeEntry* entry) {
  DecodeState& d = Decode();
  if (entry == nullptr || !mwAtomic_Load(&d.initialized)) return;
  {
    MwCsLock lock(d.list_lock);
    if (entry->queued) return;
    entry->queued = 1;
    entry->removing = 0;
    DecodeAppend(d, entry);
    ++d.registered;
  }
  mwEvent_Signal(d.event);
}

int32_t mwReelDecode_Unregister(MwReelDecodeEntry* entry) {
  DecodeState& d = Decode();
  if (entry == nullptr || !mwAtomic_Load(&d.initialized)) return MW_RESULT_OK;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(MWREEL_DECODE_WAIT_LIMIT_MS);
  for (;;) {
    {
      MwCsLock lock(d.list_lock);
      if (!entry->queued) return MW_RESULT_OK;
      entry->removing = 1;
      if (DecodeUnlink(d, entry)) {
        --d.registered;
        entry->queued = 0;
        entry->removing = 0;
        return MW_RESULT_OK;
      }
    }
    // A pass holds the entry: it gives it back after the player's step.
    if (std::chrono::steady_clock::now() >= deadline) break;
    mwThread_Sleep(1);
  }
  {
    MwCsLock lock(d.list_lock);
    entry->removing = 0;
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR,
               "E2026121513M:A player did not leave the decoding thread in time.");
  return MW_RESULT_BUSY;
}

int32_t mwReelDecode_GetCount() {
  DecodeState& d = Decode();
  if (!mwAtomic_Load(&d.initialized)) return 0;
  // The players registered: the one a pass is serving is out of the list
  // for its step but still counts.
  MwCsLock lock(d.list_lock);
  return d.registered;
}

void mwReelDecode_Wake() {
  DecodeState& d = Decode();
  if (mwAtomic_Load(&d.initialized)) mwEvent_Signal(d.event);
}

void mwReelDecode_Lock() {
  DecodeState& d = Decode();
  if (mwAtomic_Load(&d.initialized)) mwCs_Enter(d.decode_lock);
}

void mwReelDecode_Unlock() {
  DecodeState& d = Decode();
  if (mwAtomic_Load(&d.initialized)) mwCs_Leave(d.decode_lock);
}

int32_t mwReel_DecodeThreadPass() {
  DecodeState& d = Decode();
  if (!mwAtomic_Load(&d.initialized)) return 0;
  int32_t count = 0;
  {
    MwCsLock lock(d.list_lock);
    count = d.count;
  }
  if (count == 0) {
    mwEvent_WaitTimeout(d.event, MWREEL_DECODE_IDLE_WAIT_MS);
    MwCsLock lock(d.list_lock);
    count = d.count;
  }
  int32_t served = 0;
  for (int32_t i = 0; i < count; ++i) {
    MwCsLock lock(d.list_lock);
    MwReelDecodeEntry* entry = DecodePopHead(d);
    if (entry == nullptr) break;
    if (!entry->removing && entry->decode != nullptr) {
      mwCs_Leave(d.list_lock);
      mwCs_Enter(d.decode_lock);
      entry->decode(entry->user);
      mwCs_Leave(d.decode_lock);
      mwCs_Enter(d.list_lock);
      ++served;
    }
    DecodeAppend(d, entry);
  }
  return served;
}

size_t mwReel_GetDecodeThreadWorkSize() {
  return mwWorkArea_CalculateBlockSize(sizeof(MwReelDecodeThread), 8) +
         mwWorkArea_CalculateBlockSize(MW_THREAD_WORK_SIZE, 8);
}

MwReelDecodeThread* mwReel_CreateDecodeThread(const MwThreadSettings* settings, void* work,
                                              size_t work_size) {
  MwWorkArea area{};
  if (work != nullptr) {
    mwWorkArea_Init(work, work_size, &area);
    std::memset(work, 0, work_size);
  }
  auto* record =
      work != nullptr
          ? static_cast<MwReelDecodeThread*>(mwWorkArea_Alloc(&area, sizeof(MwReelDecodeThread), 8))
          : nullptr;
  void* thread_work = record != nullptr ? mwWorkArea_Alloc(&area, MW_THREAD_WORK_SIZE, 8) : nullptr;
  if (record == nullptr || thread_work == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010112505M", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  mwAtomic_Exchange(&record->run, 0);
  mwAtomic_Exchange(&record->run, 1);
  // The stack is the thread layer's setting (far above the 10 KiB the
  // decoder's own frames need).
  record->thread = mwThread_Create(thread_work, MW_THREAD_WORK_SIZE, DecodeThreadBody, record,
                                   "MwReelDecodeThread", settings);
  if (record->thread == nullptr) return nullptr;
  // The system's name (at most 15 characters) for debuggers and tests.
  if (record->thread->has_handle) pthread_setname_np(record->thread->handle, "MwReelDecodeThr");
  mwThread_SetPriority(record->thread,
                       settings != nullptr ? settings->priority : kDecodeThreadPriority);
  return record;
}

int32_t mwReel_DestroyDecodeThread(MwReelDecodeThread* record) {
  if (record == nullptr || record->thread == nullptr) return MW_RESULT_OK;
  mwAtomic_Exchange(&record->run, 0);
  mwReelDecode_Wake();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(MWREEL_DECODE_WAIT_LIMIT_MS);
  while (!mwAtomic_Load(&record->finished)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121512M:The decode thread did not end in time.");
      return MW_RESULT_BUSY;
    }
    mwThread_Sleep(1);
  }
  mwThread_Destroy(record->thread);
  record->thread = nullptr;
  return MW_RESULT_OK;
}

uint32_t mwReel_GetDecodeThreadPassCount(const MwReelDecodeThread* record) {
  return record != nullptr ? static_cast<uint32_t>(mwAtomic_Load(&record->passes)) : 0;
}
