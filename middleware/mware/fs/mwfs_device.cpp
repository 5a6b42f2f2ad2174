#include "middleware/mware/fs/mwfs_device.h"

#include <pthread.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"

// ---- Jobs ---------------------------------------------------------------

void mwFsJob_Init(MwFsJob* job, MwFsJobStep step, void* user, int32_t priority) {
  job->step = step;
  job->user = user;
  job->next = nullptr;
  mwAtomic_Store(&job->priority, priority);
}

void mwFsJob_SetPriority(MwFsJob* job, int32_t priority) {
  mwAtomic_Store(&job->priority, priority);
}

int32_t mwFsJob_GetPriority(const MwFsJob* job) { return mwAtomic_Load(&job->priority); }

// ---- Device objects -----------------------------------------------------

namespace {

// Names the worker thread for the system (which keeps 15 characters).
void NameThread(const MwFsDevice* device) {
  char name[16] = {};
  memcpy(name, device->name, strnlen(device->name, sizeof name - 1));
  pthread_setname_np(device->server->thread->handle, name);
}

int32_t DeviceExecute(void* value) { return mwFsDevice_Step(static_cast<MwFsDevice*>(value)); }

void DeviceWait(void* value) { mwEvent_Wait(static_cast<MwFsDevice*>(value)->wake); }

void DeviceWake(void* value) { mwEvent_Signal(static_cast<MwFsDevice*>(value)->wake); }

// Takes the next job off the queue: the current job, else the job with the
// highest priority, the earliest of equal priorities. Under the queue lock.
MwFsJob* PopJob(MwFsDevice* device) {
  if (device->current != nullptr) {
    MwFsJob* job = device->current;
    device->current = nullptr;
    return job;
  }
  MwFsJob** best_link = nullptr;
  int32_t best = INT32_MIN;
  for (MwFsJob** link = &device->head; *link != nullptr; link = &(*link)->next) {
    const int32_t priority = mwFsJob_GetPriority(*link);
    if (best_link == nullptr || priority > best) {
      best_link = link;
      best = priority;
    }
  }
  if (best_link == nullptr) return nullptr;
  MwFsJob* job = *best_link;
  *best_link = job->next;
  job->next = nullptr;
  return job;
}

}  // namespace

int32_t mwFsDevice_Create(MwFsDevice* device, const char* name, int32_t threaded,
                          int32_t priority) {
  if (device == nullptr || name == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012042051", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (strlen(name) >= static_cast<size_t>(MWFS_DEVICE_NAME_LENGTH)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2012042052:device thread name is too long.(length must be under %d.)",
                       static_cast<uintptr_t>(MWFS_DEVICE_NAME_LENGTH - 1));
    return MW_RESULT_INVALID_PARAMETER;
  }
  memset(device, 0, sizeof *device);
  snprintf(device->name, sizeof device->name, "%s", name);
  device->threaded = threaded != 0 ? 1 : 0;
  device->priority = priority;
  device->cs = mwCs_Create(device->cs_work, sizeof device->cs_work);
  device->wake = mwEvent_Create(device->wake_work, sizeof device->wake_work);
  if (device->cs == nullptr || device->wake == nullptr) {
    mwFsDevice_Destroy(device);
    return MW_RESULT_NG;
  }
  device->created = 1;
  if (device->threaded) {
    MwThreadSettings settings{0, priority};
    MwServerParams params{};
    params.execute = DeviceExecute;
    params.execute_value = device;
    params.wait = DeviceWait;
    params.wait_value = device;
    params.wake = DeviceWake;
    params.wake_value = device;
    params.name = device->name;
    params.settings = &settings;
    device->server = mwServer_Create(device->server_work, sizeof device->server_work, &params);
    if (device->server == nullptr) {
      mwFsDevice_Destroy(device);
      return MW_RESULT_NG;
    }
    NameThread(device);
  }
  return MW_RESULT_OK;
}

void mwFsDevice_Destroy(MwFsDevice* device) {
  if (device == nullptr) return;
  if (device->server != nullptr) {
    // Raises the stop flag and sets the wake event every 10 ms until the
    // thread has left its loop, then joins it.
    mwServer_Destroy(device->server);
    device->server = nullptr;
  }
  if (device->wake != nullptr) mwEvent_Destroy(device->wake);
  if (device->cs != nullptr) mwCs_Destroy(device->cs);
  device->wake = nullptr;
  device->cs = nullptr;
  device->head = nullptr;
  device->current = nullptr;
  device->created = 0;
}

void mwFsDevice_QueueJob(MwFsDevice* device, MwFsJob* job) {
  if (device == nullptr || job == nullptr || !device->created) return;
  {
    MwCsLock lock(device->cs);
    job->next = nullptr;
    MwFsJob** link = &device->head;
    while (*link != nullptr) link = &(*link)->next;
    *link = job;
  }
  if (device->threaded) mwEvent_Signal(device->wake);
}

int32_t mwFsDevice_RemoveJob(MwFsDevice* device, MwFsJob* job) {
  if (device == nullptr || job == nullptr) return 0;
  MwCsLock lock(device->cs);
  if (device->current == job) {
    device->current = nullptr;
    return 1;
  }
  for (MwFsJob** link = &device->head; *link != nullptr; link = &(*link)->next) {
    if (*link == job) {
      *link = job->next;
      job->next = nullptr;
      return 1;
    }
  }
  return 0;
}

int32_t mwFsDevice_Step(MwFsDevice* device) {
  MwFsJob* job = nullptr;
  {
    MwCsLock lock(device->cs);
    job = PopJob(device);
  }
  if (job == nullptr) return 0;
  const int32_t result = job->step(job->user);
  if (result != MWFS_JOB_DONE) {
    MwCsLock lock(device->cs);
    if (result == MWFS_JOB_AGAIN_FIRST && device->current == nullptr) {
      device->current = job;
    } else {
      job->next = device->head;
      device->head = job;
    }
  }
  return 1;
}

void mwFsDevice_Signal(MwFsDevice* device) {
  if (device == nullptr || !device->created) return;
  if (device->threaded) {
    mwEvent_Signal(device->wake);
    return;
  }
  if (!mwAtomic_TryLock(&device->step_lock)) return;
  mwFsDevice_Step(device);
  mwAtomic_Unlock(&device->step_lock);
}

int32_t mwFsDevice_GetQueuedCount(MwFsDevice* device) {
  if (device == nullptr || !device->created) return 0;
  MwCsLock lock(device->cs);
  int32_t count = device->current != nullptr ? 1 : 0;
  for (MwFsJob* job = device->head; job != nullptr; job = job->next) ++count;
  return count;
}

uint32_t mwFsDevice_GetThreadId(const MwFsDevice* device) {
  return device != nullptr && device->server != nullptr ? mwServer_GetThreadId(device->server) : 0;
}

// ---- I/O device table ---------------------------------------------------

namespace {

struct DeviceTable {
  bool ready = false;
  MwFsIoDevice* slots[MWFS_MAX_DEVICES] = {};
  MwFsIoDevice storage[MWFS_MAX_DEVICES];
};

DeviceTable g_table;

constexpr const char* kFileAccessName = "MW FS File Access";
constexpr const char* kMemoryName = "MW FS Memory File System";
constexpr int32_t kFileAccessPriority = 2;
constexpr int32_t kMemoryPriority = -2;

int32_t ClaimEveryPath(const char* path, int32_t* out_flag) {
  *out_flag = path != nullptr ? 1 : 0;
  return MW_RESULT_OK;
}

int32_t ClaimMemoryPath(const char* path, int32_t* out_flag) {
  *out_flag = mwFsMem_IsMemoryPath(path);
  return MW_RESULT_OK;
}

}  // namespace

int32_t mwFsIoDevice_Create(int32_t device_id, const MwFsIoInterface* io, MwFsClaimFunc claim,
                            int32_t threaded, int32_t priority) {
  if (device_id < 0 || device_id >= MWFS_MAX_DEVICES) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, "E2012042505:Device ID %d is out of range.(0-%d)",
                        static_cast<uintptr_t>(static_cast<intptr_t>(device_id)),
                        static_cast<uintptr_t>(MWFS_MAX_DEVICES - 1));
    return MW_RESULT_NG;
  }
  if (!g_table.ready) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012051025", MW_RESULT_NOT_INITIALIZED);
    return MW_RESULT_NOT_INITIALIZED;
  }
  if (g_table.slots[device_id] != nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2012042504:Device %d is already created.",
                       static_cast<uintptr_t>(device_id));
    return MW_RESULT_NG;
  }
  if (claim == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012051003", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (io == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012051004", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  char name[64];
  if (device_id == MWFS_DEVICE_MEMORY) {
    snprintf(name, sizeof name, "%s", kMemoryName);
  } else {
    snprintf(name, sizeof name, "%s %d", kFileAccessName, device_id);
  }
  MwFsIoDevice* entry = &g_table.storage[device_id];
  memset(static_cast<void*>(entry), 0, sizeof *entry);
  entry->device_id = device_id;
  mwFs_GetDeviceInfo(device_id, &entry->info);
  entry->io = io;
  entry->claim = claim;
  if (mwFsDevice_Create(&entry->device, name, threaded, priority) != MW_RESULT_OK) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071739:Failed to create read device.");
    return MW_RESULT_NG;
  }
  g_table.slots[device_id] = entry;
  return MW_RESULT_OK;
}

int32_t mwFsIoDevice_CreateDefaults(int32_t threaded) {
  for (MwFsIoDevice*& slot : g_table.slots) slot = nullptr;
  g_table.ready = true;
  if (mwFsIoDevice_Create(MWFS_DEVICE_FILE_ACCESS, mwFsIo_GetFileAccessInterface(), ClaimEveryPath,
                          threaded, kFileAccessPriority) != MW_RESULT_OK ||
      mwFsIoDevice_Create(MWFS_DEVICE_MEMORY, mwFsIo_GetMemoryInterface(), ClaimMemoryPath,
                          threaded, kMemoryPriority) != MW_RESULT_OK) {
    mwFsIoDevice_DestroyAll();
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t mwFsIoDevice_Detach(int32_t device_id) {
  if (device_id < 0 || device_id >= MWFS_MAX_DEVICES) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, "E2012051027:Device ID %d is out of range.(0-%d)",
                        static_cast<uintptr_t>(static_cast<intptr_t>(device_id)),
                        static_cast<uintptr_t>(MWFS_MAX_DEVICES - 1));
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwFsIoDevice* entry = g_table.slots[device_id];
  if (entry == nullptr) return MW_RESULT_OK;
  g_table.slots[device_id] = nullptr;
  mwFsDevice_Destroy(&entry->device);
  return MW_RESULT_OK;
}

void mwFsIoDevice_DestroyAll() {
  for (int32_t id = MWFS_MAX_DEVICES - 1; id >= 0; --id) mwFsIoDevice_Detach(id);
  g_table.ready = false;
}

MwFsDevice* mwFsIoDevice_Get(int32_t device_id) {
  if (device_id < 0 || device_id >= MWFS_MAX_DEVICES) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072803", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (!g_table.ready || g_table.slots[device_id] == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012051421", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  return &g_table.slots[device_id]->device;
}

const MwFsIoDevice* mwFsIoDevice_GetEntry(int32_t device_id) {
  if (device_id < 0 || device_id >= MWFS_MAX_DEVICES || !g_table.ready) return nullptr;
  return g_table.slots[device_id];
}

void mwFsIoDevice_SignalAll() {
  if (!g_table.ready) return;
  for (MwFsIoDevice* entry : g_table.slots) {
    if (entry != nullptr) mwFsDevice_Signal(&entry->device);
  }
}

int32_t mwFsIoDevice_Select(const char* path, int32_t* out_id, const MwFsIoInterface** out_io) {
  if (out_id != nullptr) *out_id = -1;
  if (out_io != nullptr) *out_io = nullptr;
  if (path == nullptr || out_id == nullptr || out_io == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012021751", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (strnlen(path, static_cast<size_t>(INT32_MAX) + 1) > static_cast<size_t>(INT32_MAX)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012021701", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (g_table.ready) {
    for (int32_t id = MWFS_MAX_DEVICES - 1; id >= 0; --id) {
      const MwFsIoDevice* entry = g_table.slots[id];
      if (entry == nullptr) continue;
      int32_t claimed = 0;
      if (entry->claim(path, &claimed) == MW_RESULT_OK && claimed != 0) {
        *out_id = id;
        *out_io = entry->io;
        return MW_RESULT_OK;
      }
    }
  }
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012021751", MW_RESULT_INVALID_PARAMETER);
  return MW_RESULT_INVALID_PARAMETER;
}

// ---- Decompression device -------------------------------------------------

namespace {

constexpr int32_t kDecoderSlots = 3;  // default, codec 128, codec 129
constexpr const char* kDecodeName = "MW FS Data Decompression ";
constexpr int32_t kDecodePriority = -2;

struct DecoderSlot {
  MwFsDecoderCreator creator = nullptr;
  MwFsDecoder decoder{};
  bool live = false;
  alignas(16) uint8_t work[MWFS_DECODER_WORK_SIZE];
};

struct DecodeDevices {
  MwFsDevice device;
  bool created = false;
  DecoderSlot slots[kDecoderSlots];

  // The default slot holds the MWLZPACK decoder from the start.
  DecodeDevices() { slots[0].creator = mwFsDecodeLzp_Create; }
};

DecodeDevices g_decode;

int32_t SlotOfCodec(int32_t codec) {
  if (codec == MWFS_CODEC_SLOT_128) return 1;
  if (codec == MWFS_CODEC_SLOT_129) return 2;
  return 0;
}

}  // namespace

void mwFsDecodeDevice_SetDecoderCreator(int32_t codec, MwFsDecoderCreator creator) {
  const int32_t slot = SlotOfCodec(codec);
  if (slot == 0 && creator == nullptr) creator = mwFsDecodeLzp_Create;
  g_decode.slots[slot].creator = creator;
}

int32_t mwFsDecodeDevice_CreateAll(int32_t threaded) {
  char name[MWFS_DEVICE_NAME_LENGTH];
  snprintf(name, sizeof name, "%s%d", kDecodeName, 0);
  if (mwFsDevice_Create(&g_decode.device, name, threaded, kDecodePriority) != MW_RESULT_OK) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071735:Failed to create decode device.");
    return MW_RESULT_NG;
  }
  g_decode.created = true;
  for (DecoderSlot& slot : g_decode.slots) {
    slot.live = false;
    slot.decoder = MwFsDecoder{};
    if (slot.creator == nullptr) continue;
    if (slot.creator(&slot.decoder, slot.work, MWFS_DECODER_WORK_SIZE) != MW_RESULT_OK) {
      mwFsDecodeDevice_DestroyAll();
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071735:Failed to create decode device.");
      return MW_RESULT_NG;
    }
    slot.live = true;
  }
  return MW_RESULT_OK;
}

void mwFsDecodeDevice_DestroyAll() {
  for (DecoderSlot& slot : g_decode.slots) {
    if (slot.live && slot.decoder.ops != nullptr && slot.decoder.ops->release != nullptr) {
      slot.decoder.ops->release(slot.decoder.work);
    }
    slot.live = false;
    slot.decoder = MwFsDecoder{};
  }
  if (g_decode.created) mwFsDevice_Destroy(&g_decode.device);
  g_decode.created = false;
}

MwFsDevice* mwFsDecodeDevice_Get(int32_t index) {
  return index == 0 && g_decode.created ? &g_decode.device : nullptr;
}

const MwFsDecoder* mwFsDecodeDevice_GetDecoder(int32_t index, int32_t codec) {
  if (index == 0 && g_decode.created) {
    const DecoderSlot& slot = g_decode.slots[SlotOfCodec(codec)];
    if (slot.live) return &slot.decoder;
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011121404:mwFsDecodeDevice_GetDecoder return NULL.");
  return nullptr;
}

void mwFsDecodeDevice_Signal() {
  if (g_decode.created) mwFsDevice_Signal(&g_decode.device);
}
