// Life of the file-system library: configuration check, the one work
// buffer, bring-up and tear-down of devices and modules, the server function.
#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_module.h"

const char* const MWFS_VERSION_BANNER =
    "\nMW File System/PCx86 Ver.2.78.05 Build:Feb 26 2019 16:48:46\n";

namespace {

constexpr int32_t kMinimumPathLength = 28;
constexpr int32_t kDefaultReadUnit = 0x400000;
constexpr int32_t kServerSlot = 5;
constexpr int32_t kGroupLinksPerGroup = 8;
constexpr int32_t kSignalPeriod = 64;  // ticks between wake-ups of threaded devices

struct Library {
  bool initialized = false;
  int32_t references = 0;
  void* own_work = nullptr;  // allocated by the library itself
  MwAllocator allocator{};
  int32_t open_retry = MWFS_RETRY_NONE;
  int32_t read_retry = MWFS_RETRY_NONE;
  int32_t read_unit = kDefaultReadUnit;
  MwFsDeviceInfo device_info[MWFS_MAX_DEVICES] = {};
  int32_t ticks = 0;
  int32_t io_signal_lock = 0;
  int32_t decode_signal_lock = 0;
  MwFsLibraryParams params{};
  // What initialisation has made so far, for tear-down.
  bool devices = false;
  bool decode_devices = false;
  bool module_up[MWFS_MODULE_COUNT] = {};
  bool svm = false;
  bool server_registered = false;

  Library() {
    for (int32_t id = 0; id < MWFS_MAX_DEVICES; ++id) {
      for (int32_t w = 0; w < 8; ++w) {
        const bool full = id == 0 || id == 7;
        device_info[id].words[w] = full || w >= 3 ? 1 : 0;
      }
    }
    MwFsConfig defaults;
    mwFs_SetDefaultConfig(&defaults);
    mwFs_DeriveParams(defaults, &params);
  }
};

// Function-local so that modules may call in while the program's static
// objects are being constructed.
Library& Lib() {
  static Library library;
  return library;
}

int32_t CheckConfig(const MwFsConfig& c) {
  if (c.version != MWFS_VERSION) {
    mwErr_NotifyFormat2(
        MW_ERR_LEVEL_ERROR,
        "E2013031201F:Mismatch between header version and linked library version. (Library version "
        "is 0x%08X, but the specified version is 0x%08X.)",
        static_cast<uintptr_t>(MWFS_VERSION), static_cast<uintptr_t>(c.version));
    return MW_RESULT_NG;
  }
  const int32_t counts[] = {c.num_binders,       c.num_loaders,    c.num_group_loaders,
                            c.num_stdio_handles, c.num_installers, c.max_binds,
                            c.max_files,         c.max_path};
  bool valid =
      c.thread_model >= MWFS_THREAD_MODEL_MULTI && c.thread_model <= MWFS_THREAD_MODEL_MULTI_EVENT;
  for (int32_t v : counts) valid = valid && v >= 0;
  if (!valid) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072811", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (c.max_path == 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2008091620:max_path of MwFsConfig should be more than 0.");
  }
  return MW_RESULT_OK;
}

// Writes each module's share and the total (with 8 bytes for aligning the
// buffer's start).
int32_t ComputeWorkSize(const MwFsLibraryParams& params, int64_t shares[MWFS_MODULE_COUNT],
                        int64_t* out_total) {
  int64_t total = 8;
  for (int32_t id = 0; id < MWFS_MODULE_COUNT; ++id) {
    int64_t share = 0;
    const int32_t result = mwFs_GetModule(id)->work_size(&params, &share);
    if (result != MW_RESULT_OK) return result;
    shares[id] = share;
    total += share;
    if (total > INT32_MAX) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072811", MW_RESULT_INVALID_PARAMETER);
      return MW_RESULT_INVALID_PARAMETER;
    }
  }
  *out_total = total;
  return MW_RESULT_OK;
}

void ServerFunction() {
  const uint32_t tick = static_cast<uint32_t>(mwAtomic_FetchAdd(&Lib().ticks, 1)) + 1u;
  const int32_t model = Lib().params.config.thread_model;
  if (model == MWFS_THREAD_MODEL_USER_SINGLE || model == MWFS_THREAD_MODEL_SINGLE) {
    // No device threads: the devices take their steps here.
    if (mwAtomic_TryLock(&Lib().io_signal_lock)) {
      mwFsIoDevice_SignalAll();
      mwAtomic_Unlock(&Lib().io_signal_lock);
    }
    if (mwAtomic_TryLock(&Lib().decode_signal_lock)) {
      mwFsDecodeDevice_Signal();
      mwAtomic_Unlock(&Lib().decode_signal_lock);
    }
    return;
  }
  // Threaded devices wake by themselves when a job arrives; a periodic
  // signal is only a safety net.
  if (tick % kSignalPeriod == 0) mwFsIoDevice_SignalAll();
  if (tick % kSignalPeriod == kSignalPeriod / 2) mwFsDecodeDevice_Signal();
}

// Destroys every live handle, then finalises what initialisation made.
void TearDown() {
  auto walk = [](int32_t id, bool late) {
    if (!Lib().module_up[id]) return;
    const MwFsModule* m = mwFs_GetModule(id);
    void (*fn)() = late ? m->destroy_all_late : m->destroy_all;
    if (fn != nullptr) fn();
  };
  walk(MWFS_MODULE_INSTALLERS, false);
  walk(MWFS_MODULE_STDIO, false);
  walk(MWFS_MODULE_GROUP_LOADERS, false);
  walk(MWFS_MODULE_LOADERS, false);
  walk(MWFS_MODULE_BINDERS, false);
  walk(MWFS_MODULE_LOADERS, true);
  if (Lib().server_registered) {
    // Returns once the server manager has stopped calling the function.
    mwSvm_RegisterServerFunction(nullptr, kServerSlot);
    Lib().server_registered = false;
  }
  if (Lib().svm) {
    mwSvm_Finalize();
    Lib().svm = false;
  }
  const int32_t finalize_order[] = {
      MWFS_MODULE_INSTALLERS,    MWFS_MODULE_WRITERS, MWFS_MODULE_STDIO,       MWFS_MODULE_BINDERS,
      MWFS_MODULE_GROUP_LOADERS, MWFS_MODULE_LOADERS, MWFS_MODULE_NATIVE_FILES};
  for (int32_t id : finalize_order) {
    if (!Lib().module_up[id]) continue;
    const MwFsModule* m = mwFs_GetModule(id);
    if (m->finalize != nullptr) m->finalize();
    Lib().module_up[id] = false;
  }
  if (Lib().decode_devices) mwFsDecodeDevice_DestroyAll();
  Lib().decode_devices = false;
  if (Lib().devices) mwFsIoDevice_DestroyAll();
  Lib().devices = false;
  if (Lib().own_work != nullptr) mwAllocator_Free(&Lib().allocator, Lib().own_work);
  Lib().own_work = nullptr;
  mwAllocator_Clear(&Lib().allocator);
  Lib().initialized = false;
}

// Initialisation steps after the flag is set; any failure is returned and
// the caller tears down.
int32_t BringUp(const MwFsConfig& config, void* work, int32_t work_size) {
  mwFs_DeriveParams(config, &Lib().params);
  int64_t shares[MWFS_MODULE_COUNT] = {};
  int64_t need = 0;
  int32_t result = ComputeWorkSize(Lib().params, shares, &need);
  if (result != MW_RESULT_OK) return result;

  // The work buffer: the caller's, or one from the registered allocator.
  int64_t size = work_size;
  if (work != nullptr || work_size != 0) {
    if (work == nullptr || work_size < need) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009071603:Insufficient buffer size.");
      return MW_RESULT_NG;
    }
  } else {
    Lib().own_work = mwAllocator_Allocate(&Lib().allocator, need);
    if (Lib().own_work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009071602", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
    work = Lib().own_work;
    size = need;
  }
  uint8_t* const start = static_cast<uint8_t*>(work);
  uint8_t* const end = start + size;
  uint8_t* cursor = static_cast<uint8_t*>(mwAlignPtr(work, 8));

  // Devices and their threads.
  const int32_t model = config.thread_model;
  const int32_t threaded =
      model == MWFS_THREAD_MODEL_MULTI || model == MWFS_THREAD_MODEL_MULTI_EVENT ? 1 : 0;
  if (mwFsIoDevice_CreateDefaults(threaded) != MW_RESULT_OK) return MW_RESULT_NG;
  Lib().devices = true;
  if (mwFsDecodeDevice_CreateAll(threaded) != MW_RESULT_OK) return MW_RESULT_NG;
  Lib().decode_devices = true;

  if (end - cursor < need - 8) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072814", MW_RESULT_NO_MEMORY);
    return MW_RESULT_NO_MEMORY;
  }

  // The modules, one right after the other.
  for (int32_t id = 0; id < MWFS_MODULE_COUNT; ++id) {
    if (shares[id] > end - cursor) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072815", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
    const MwFsModule* m = mwFs_GetModule(id);
    if (m->initialize != nullptr) {
      Lib().module_up[id] = true;  // a failed initialise is finalised too
      result = m->initialize(&Lib().params, cursor, shares[id]);
      if (result != MW_RESULT_OK) return result;
    }
    cursor += shares[id];
  }

  // The server function, called by the server manager each tick.
  int32_t svm_model = 0;
  int32_t drive = MW_SVM_DRIVE_TIMER;
  if (model == MWFS_THREAD_MODEL_MULTI_EVENT) drive = MW_SVM_DRIVE_EVENT;
  if (model == MWFS_THREAD_MODEL_USER_SINGLE || model == MWFS_THREAD_MODEL_SINGLE) svm_model = 2;
  if (mwSvm_Initialize(svm_model, drive) != MW_RESULT_OK) return MW_RESULT_NG;
  Lib().svm = true;
  if (mwSvm_RegisterServerFunction(ServerFunction, kServerSlot) != MW_RESULT_OK)
    return MW_RESULT_NG;
  Lib().server_registered = true;
  return MW_RESULT_OK;
}

}  // namespace

void mwFs_SetDefaultConfig(MwFsConfig* config) {
  if (config == nullptr) return;
  config->thread_model = MWFS_THREAD_MODEL_MULTI;
  config->num_binders = 16;
  config->num_loaders = 16;
  config->num_group_loaders = 2;
  config->num_stdio_handles = 16;
  config->num_installers = 0;
  config->max_binds = 16;
  config->max_files = 16;
  config->max_path = 256;
  config->version = MWFS_VERSION;
  config->enable_crc_check = 0;
}

void mwFs_DeriveParams(const MwFsConfig& config, MwFsLibraryParams* out) {
  out->config = config;
  out->path_length = config.max_path > kMinimumPathLength ? config.max_path : kMinimumPathLength;
  out->num_group_links =
      config.num_group_loaders > 0 ? kGroupLinksPerGroup * config.num_group_loaders : 0;
  out->num_internal_loaders = config.max_binds + config.num_installers + config.num_stdio_handles +
                              config.num_binders + out->num_group_links + 1;
  switch (config.thread_model) {
    case MWFS_THREAD_MODEL_USER_SINGLE:
      out->installer_thread_mode = 1;
      break;
    case MWFS_THREAD_MODEL_SINGLE:
      out->installer_thread_mode = 2;
      break;
    case MWFS_THREAD_MODEL_MULTI:
    case MWFS_THREAD_MODEL_MULTI_EVENT:
      out->installer_thread_mode = 0;
      break;
    default:
      out->installer_thread_mode = -1;
      break;
  }
}

int32_t mwFs_CalculateWorkSizeForLibrary(const MwFsConfig* config, int32_t* out_size) {
  if (out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009070701", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_size = 0;
  MwFsConfig c;
  if (config != nullptr) {
    c = *config;
  } else {
    mwFs_SetDefaultConfig(&c);
  }
  int32_t result = CheckConfig(c);
  if (result != MW_RESULT_OK) return result;
  MwFsLibraryParams params;
  mwFs_DeriveParams(c, &params);
  int64_t shares[MWFS_MODULE_COUNT] = {};
  int64_t total = 0;
  result = ComputeWorkSize(params, shares, &total);
  if (result != MW_RESULT_OK) return result;
  *out_size = static_cast<int32_t>(total);
  return MW_RESULT_OK;
}

int32_t mwFs_InitializeLibrary(const MwFsConfig* config, void* work, int32_t work_size) {
  mwBase_RecordVersion(MWFS_VERSION_BANNER);
  MwFsConfig c;
  if (config != nullptr) {
    c = *config;
  } else {
    mwFs_SetDefaultConfig(&c);
  }
  int32_t result = CheckConfig(c);
  if (result != MW_RESULT_OK) return result;
  if (Lib().initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008072813:mwFs_Initialize function has been called twice.");
    return MW_RESULT_NG;
  }
  Lib().initialized = true;
  mwAtomic_Store(&Lib().ticks, 0);
  result = BringUp(c, work, work_size);
  if (result != MW_RESULT_OK) {
    TearDown();
    MwFsConfig defaults;
    mwFs_SetDefaultConfig(&defaults);
    mwFs_DeriveParams(defaults, &Lib().params);
  }
  return result;
}

int32_t mwFs_FinalizeLibrary() {
  if (!Lib().initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008072816:mwFs_FinalizeLibrary function has been called before "
                 "mwFs_InitializeLibrary function.");
    return MW_RESULT_NG;
  }
  if (mwAtomic_Load(&Lib().references) > 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011102801:MW File System Library still used from other libraries.");
    return MW_RESULT_NG;
  }
  TearDown();
  MwFsConfig defaults;
  mwFs_SetDefaultConfig(&defaults);
  mwFs_DeriveParams(defaults, &Lib().params);
  return MW_RESULT_OK;
}

int32_t mwFs_IsInitialized() { return Lib().initialized ? 1 : 0; }

int32_t mwFs_ExecuteServer() {
  mwSvm_ExecuteServer();
  return MW_RESULT_OK;
}

uint32_t mwFs_GetVersionNumber() { return MWFS_VERSION; }

void mwFs_AddLibraryReference() { mwAtomic_FetchAdd(&Lib().references, 1); }

int32_t mwFs_ReleaseLibraryReference() {
  if (mwAtomic_Load(&Lib().references) <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011102800:Reference counter has been already 0.");
    return 0;
  }
  return mwAtomic_FetchSub(&Lib().references, 1) - 1;
}

int32_t mwFs_SetUserMallocFunction(MwAllocFunc function, void* user) {
  return mwAllocator_SetAllocate(&Lib().allocator, function, user);
}

int32_t mwFs_SetUserFreeFunction(MwFreeFunc function, void* user) {
  return mwAllocator_SetFree(&Lib().allocator, function, user);
}

int32_t mwFs_SetOpenRetryMode(int32_t mode) {
  if (mode != MWFS_RETRY_NONE && mode != MWFS_RETRY_INFINITE) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008080401", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  mwAtomic_Store(&Lib().open_retry, mode);
  return MW_RESULT_OK;
}

int32_t mwFs_SetReadRetryMode(int32_t mode) {
  if (mode != MWFS_RETRY_NONE && mode != MWFS_RETRY_INFINITE) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008080402", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  mwAtomic_Store(&Lib().read_retry, mode);
  return MW_RESULT_OK;
}

int32_t mwFs_GetOpenRetryMode() { return mwAtomic_Load(&Lib().open_retry); }
int32_t mwFs_GetReadRetryMode() { return mwAtomic_Load(&Lib().read_retry); }

void mwFs_SetReadUnitSize(int32_t size) { mwAtomic_Store(&Lib().read_unit, size); }
int32_t mwFs_GetReadUnitSize() { return mwAtomic_Load(&Lib().read_unit); }

int32_t mwFs_GetDeviceInfo(int32_t device_id, MwFsDeviceInfo* out) {
  if (device_id < 0 || device_id >= MWFS_MAX_DEVICES) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091870", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (out != nullptr) *out = Lib().device_info[device_id];
  return MW_RESULT_OK;
}

int32_t mwFs_SetDeviceInfo(int32_t device_id, const MwFsDeviceInfo* info) {
  if (device_id < 0 || device_id >= MWFS_MAX_DEVICES || info == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091871", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  Lib().device_info[device_id] = *info;
  return MW_RESULT_OK;
}

const MwFsLibraryParams* mwFs_GetLibraryParams() { return &Lib().params; }

uint32_t mwFs_GetServerTickCount() { return static_cast<uint32_t>(mwAtomic_Load(&Lib().ticks)); }
