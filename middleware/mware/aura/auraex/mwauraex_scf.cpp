#include "middleware/mware/aura/auraex/mwauraex_scf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mwaura_internal.h"
#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"
#include "middleware/mware/aura/sound/mwauraex_category.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_loader.h"

namespace {

constexpr int64_t kScfSector = 2048;
// Polls of a synchronous read: every 10 ms, for at most a minute.
constexpr int32_t kScfReadPolls = 6000;

// ---- The SCF area ----------------------------------------------------------------------

struct ScfState {
  const void* address = nullptr;
  int64_t size = 0;
  uint8_t* left = nullptr;  // the room after a file buffer
  int64_t left_size = 0;
  void* loaded = nullptr;  // buffer the library allocated for a file
  bool library_loaded = false;
  int32_t state = 0;  // 0 none, 1 registered, 2 loading
  bool image_set = false;
  bool area_initialized = false;
  void* owned_area = nullptr;
  MwAuraExScfRequirements requirements{};
};
ScfState& Scf() {
  static ScfState state;
  return state;
}

void ScfReleaseLoaded() {
  ScfState& s = Scf();
  if (s.loaded != nullptr) mwAura_Free(s.loaded);
  s.loaded = nullptr;
  s.library_loaded = false;
  s.left = nullptr;
  s.left_size = 0;
}

void ScfClearLocated() {
  ScfState& s = Scf();
  ScfReleaseLoaded();
  s.address = nullptr;
  s.size = 0;
  s.state = 0;
}

struct ScfLock {
  bool held = mwAuraEx_IsInitialized() != 0;
  ScfLock() {
    if (held) mwAuraEx_Lock();
  }
  ~ScfLock() {
    if (held) mwAuraEx_Unlock();
  }
  ScfLock(const ScfLock&) = delete;
  ScfLock& operator=(const ScfLock&) = delete;
};

}  // namespace

void mwAuraExScf_RaiseConfig(const MwAuraExScfRequirements* r, MwAuraExConfig* c) {
  if (r == nullptr || c == nullptr || r->valid != 1) return;
  const MwAuraExScfLimits& l = r->limits;
  const MwAuraExScfInformation& i = r->information;
  c->max_virtual_voices =
      std::min(std::max(c->max_virtual_voices, l.virtual_voices), MW_AURAEX_MAX_VIRTUAL_VOICES);
  c->max_parameter_blocks = std::max(c->max_parameter_blocks, l.parameter_blocks);
  c->max_sequences = std::max(c->max_sequences, l.sequences);
  c->max_tracks = std::max(c->max_tracks, l.tracks);
  c->max_track_items = std::max(c->max_track_items, l.track_items);
  c->max_pitch = std::max(c->max_pitch, l.max_pitch);
  c->max_faders = std::max(c->max_faders, l.faders);
  c->max_categories = std::max({c->max_categories, i.categories, i.category_groups});
  c->categories_per_playback =
      std::min(std::max(c->categories_per_playback, i.categories_per_playback),
               MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK);
  c->max_voice_limit_groups = std::max(c->max_voice_limit_groups, i.voice_limit_groups);
}

int64_t mwAuraExScf_CalculateAreaSize(int32_t categories, int32_t per_playback, int32_t groups) {
  (void)per_playback;  // the playbacks keep their own category slots
  return mwAuraExCategory_CalculateWorkSize(std::max(categories, 0), std::max(groups, 0)) + 16;
}

int64_t mwAuraExScf_GetScfInfoWorkSize(const void* image, int64_t size) {
  MwAuraExScfInformation info{};
  if (mwAuraExScf_ReadInformation(image, size, &info) != 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2018011005:Failed to get scf info.");
    return -1;
  }
  return mwAuraExScf_CalculateAreaSize(info.categories, info.categories_per_playback,
                                       info.category_groups);
}

int64_t mwAuraExScf_CalculateWorkSizeForFile(MwFsBinderHn binder, const char* path) {
  int64_t file_size = -1;
  if (path == nullptr || mwFs_IsInitialized() == 0 ||
      mwFsBinder_GetFileSize(binder, path, &file_size) != MW_RESULT_OK || file_size < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2010052671:Can not open SCF file. (path = %s)",
                       reinterpret_cast<uintptr_t>(path != nullptr ? path : "NULL"));
    return -1;
  }
  const int64_t buffer = (file_size + kScfSector - 1) / kScfSector * kScfSector + kScfSector;
  MwAllocator* user = mwAura_UserAllocator();
  if (user == nullptr || user->allocate == nullptr) {
    // Without an allocator the configured capacities stand for the counts.
    return buffer + mwAuraExScf_CalculateAreaSize(mwAuraEx_GetMaxCategories(),
                                                  mwAuraEx_GetCategoriesPerPlayback(),
                                                  mwAuraEx_GetMaxCategories());
  }
  void* temp = mwAura_Allocate(buffer);
  if (temp == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2018011931:Failed to allocated memory for scf data.");
    mwAuraExScf_Unregister();
    ScfClearLocated();
    return 0;
  }
  uint8_t* data = static_cast<uint8_t*>(temp);
  data += (kScfSector - reinterpret_cast<uintptr_t>(data) % kScfSector) % kScfSector;
  const int64_t read = mwAuraExScf_ReadFileSync(binder, path, data, buffer - kScfSector);
  int64_t area = -1;
  if (read >= 0) area = mwAuraExScf_GetScfInfoWorkSize(data, read);
  mwAura_Free(temp);
  if (read < 0 || area < 0) {
    mwAuraExScf_Unregister();
    ScfClearLocated();
    return 0;
  }
  return buffer + area;
}

int32_t mwAuraExScf_InitializeArea(const MwAuraExScfRequirements* r, void* work, int64_t size) {
  ScfState& s = Scf();
  if (s.area_initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017111751:SCF has already been initialized.");
    return 0;
  }
  const int32_t c = r != nullptr && r->valid == 1 ? r->information.categories : 0;
  const int32_t p = r != nullptr && r->valid == 1 ? r->information.categories_per_playback : 0;
  const int32_t g = r != nullptr && r->valid == 1 ? r->information.category_groups : 0;
  const int64_t need = mwAuraExScf_CalculateAreaSize(c, p, g);
  bool owned = false;
  if (work == nullptr && size == 0) {
    work = mwAura_Allocate(need);
    owned = work != nullptr;
    size = need;
  }
  if (work == nullptr || size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021579", MW_RESULT_NO_MEMORY);
    if (owned) mwAura_Free(work);
    return 0;
  }
  if (mwAuraExCategory_Initialize(g, c, p, work, size) != 1) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021579", MW_RESULT_NO_MEMORY);
    if (owned) mwAura_Free(work);
    return 0;
  }
  s.owned_area = owned ? work : nullptr;
  s.area_initialized = true;
  return 1;
}

int32_t mwAuraExScf_FinalizeArea() {
  ScfState& s = Scf();
  if (!s.area_initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017111752:SCF has not been initialized.");
    return 0;
  }
  mwAuraExCategory_Finalize();
  if (s.owned_area != nullptr) mwAura_Free(s.owned_area);
  s.owned_area = nullptr;
  s.area_initialized = false;
  return 1;
}

int64_t mwAuraExScf_ReadFileSync(MwFsBinderHn binder, const char* path, void* buffer,
                                 int64_t size) {
  MwFsLoaderHn loader = nullptr;
  if (mwFsLoader_Create(&loader) != MW_RESULT_OK || loader == nullptr) return -1;
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  if (mwFsLoader_Load(loader, binder, path, 0, size, buffer, size) == MW_RESULT_OK) {
    for (int32_t i = 0; i < kScfReadPolls; ++i) {
      mwFsLoader_GetStatus(loader, &status);
      if (status != MWFS_LOADER_STATUS_LOADING) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      mwFs_ExecuteServer();
    }
  }
  int64_t loaded = -1;
  mwFsLoader_GetLoadedSize64(loader, &loaded);
  if (status == MWFS_LOADER_STATUS_LOADING) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2026121570:The SCF file was not read in time. (path = %s)",
                       reinterpret_cast<uintptr_t>(path != nullptr ? path : "NULL"));
    mwFsLoader_Stop(loader);
  }
  mwFsLoader_Destroy(loader);
  return status == MWFS_LOADER_STATUS_COMPLETE ? loaded : -1;
}

int32_t mwAuraExScf_LoadFile(MwFsBinderHn binder, const char* path) {
  ScfState& s = Scf();
  s.state = 2;
  const int64_t need = mwAuraExScf_CalculateWorkSizeForFile(binder, path);
  if (need <= 0) {
    ScfClearLocated();
    return 0;
  }
  void* buffer = mwAura_Allocate(need);
  if (buffer == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010031630", MW_RESULT_NO_MEMORY);
    ScfClearLocated();
    return 0;
  }
  uint8_t* data = static_cast<uint8_t*>(buffer);
  data += (kScfSector - reinterpret_cast<uintptr_t>(data) % kScfSector) % kScfSector;
  const int64_t room = need - kScfSector;
  const int64_t read = mwAuraExScf_ReadFileSync(binder, path, data, room);
  if (read < 0) {
    mwAura_Free(buffer);
    ScfClearLocated();
    return 0;
  }
  s.loaded = buffer;
  s.library_loaded = true;
  s.address = data;
  s.size = read;
  const int64_t used = (read + 15) / 16 * 16;
  s.left = data + used;
  s.left_size = std::max<int64_t>(room - used, 0);
  return 1;
}

int32_t mwAuraExScf_Locate(const MwAuraExScfInfo* info, const void** address, int64_t* size) {
  ScfState& s = Scf();
  if (s.address == nullptr) {
    if (info == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016030455", MW_RESULT_INVALID_PARAMETER);
      return 0;
    }
    if (info->kind == 3) {
      s.address = reinterpret_cast<const void*>(info->value1);
      s.size = static_cast<int64_t>(info->value2);
      s.state = 1;
    } else {
      if (mwFs_IsInitialized() == 0) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR,
                     "E2016030454:Mw file system has not been initialized.The registration of "
                     "the SCF in the initialize process is required to initialize the file "
                     "system before the initialization of the Aura.");
        return 0;
      }
      MwFsBinderHn binder = reinterpret_cast<MwFsBinderHn>(info->value1);
      char id_path[16];
      const char* path = reinterpret_cast<const char*>(info->value2);
      if (info->kind == 2) {
        std::snprintf(id_path, sizeof(id_path), "ID=%d", static_cast<int32_t>(info->value2));
        path = id_path;
      }
      if (mwAuraExScf_LoadFile(binder, path) != 1) return 0;
    }
  }
  if (address != nullptr) *address = s.address;
  if (size != nullptr) *size = s.size;
  return s.address != nullptr ? 1 : 0;
}

namespace {

// Takes the voice limit groups and the categories of the attached tables
// into the sound layer and the category area.
bool ScfApply() {
  int32_t count = 0;
  const int32_t* limits = nullptr;
  if (mwAuraExScf_GetVoiceLimitList(&count, &limits) != 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010030613:Invalid SCF data.");
    return false;
  }
  {
    ScfLock lock;
    if (count > mwAuraSound_GetNumVoiceLimitGroups()) {
      mwErr_Notify(
          MW_ERR_LEVEL_ERROR,
          "E2010022701:Too many groups. (Increase max_voice_limit_groups of MwAuraExConfig.)");
      return false;
    }
    if (mwAuraSound_IsInitialized() != 0) mwAuraSound_SetVoiceLimitGroups(count, limits);
  }
  if (!Scf().area_initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011112851:Initialize the library before executing this function.");
    return false;
  }
  ScfLock lock;
  return mwAuraExCategory_BuildTable() == 1;
}

void ScfDetach() {
  ScfState& s = Scf();
  s.image_set = false;
  {
    ScfLock lock;
    mwAuraExCategory_ReleaseTable();
  }
  mwAuraExScf_Detach();
}

}  // namespace

int32_t mwAuraExScf_Register(const void* address, int64_t size) {
  ScfState& s = Scf();
  if (mwAuraExScf_Attach(address, size) != 1) return 0;
  s.image_set = true;
  if (!ScfApply()) {
    {
      ScfLock lock;
      if (mwAuraSound_IsInitialized() != 0) mwAuraSound_SetVoiceLimitGroups(0, nullptr);
    }
    ScfDetach();
    return 0;
  }
  s.address = address;
  s.size = size;
  s.state = 1;
  // Players keep only categories the new table has.
  if (mwAuraEx_IsInitialized() != 0) mwAuraExPlayer_RefreshCategoriesAll();
  // The SCF's default DSP bus setting goes to rack 0 when the racks are up
  // (otherwise their start-up attaches it). A setting that cannot be built
  // is reported and leaves the rack neutral; the SCF stays registered.
  mwMxrBusSetting_AttachDefault();
  return 1;
}

int32_t mwAuraExScf_RegisterLoaded() {
  ScfState& s = Scf();
  if (s.address != nullptr && mwAuraExScf_Register(s.address, s.size) == 1) {
    s.state = 1;
    return 1;
  }
  mwAuraExScf_Unregister();
  ScfClearLocated();
  return 0;
}

void mwAuraExScf_Unregister() {
  ScfState& s = Scf();
  if (!s.image_set) return;
  // The settings were built from the SCF and map its bus indices.
  mwMxrBusSetting_DetachAll();
  if (mwAuraEx_IsInitialized() != 0) {
    mwAuraExPlayer_StopAll(0);
    // The players' AISAC controls, categories and selectors named the SCF's.
    mwAuraExPlayer_ResetScfSettingsAll();
  }
  {
    ScfLock lock;
    if (mwAuraSound_IsInitialized() != 0) mwAuraSound_SetVoiceLimitGroups(0, nullptr);
  }
  ScfDetach();
  if (s.area_initialized) mwAuraExScf_FinalizeArea();
  ScfClearLocated();
}

int32_t mwAuraExScf_IsRegistered() { return Scf().image_set ? 1 : 0; }
int32_t mwAuraExScf_GetState() { return Scf().state; }

const void* mwAuraExScf_GetImage(int64_t* size) {
  const ScfState& s = Scf();
  if (size != nullptr) *size = s.image_set ? s.size : 0;
  return s.image_set ? s.address : nullptr;
}

int32_t mwAuraExScf_GetCategoryInfoByName(const char* name, MwAuraExScfCategoryInfo* out) {
  if (out == nullptr) return 0;
  *out = MwAuraExScfCategoryInfo{-1, -1, 1.0f, nullptr};
  if (!Scf().image_set || name == nullptr) return 0;
  const int32_t index = mwAuraExScf_GetCategoryIndexByName(name);
  MwAuraExScfCategoryRow row{};
  if (index < 0 || mwAuraExScf_GetCategoryInfo(index, &row) != 1) return 0;
  *out = MwAuraExScfCategoryInfo{index, row.group, row.group >= 0 ? row.volume : 1.0f, row.name};
  return 1;
}

int32_t mwAuraExScf_PrepareForConfig(const MwAuraExScfInfo* info, MwAuraExConfig* config) {
  ScfState& s = Scf();
  const void* image = nullptr;
  int64_t size = 0;
  if (mwAuraExScf_Locate(info, &image, &size) != 1) return 0;
  if (mwAuraExScf_ReadRequirements(image, size, &s.requirements) != 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2018011005:Failed to get scf info.");
    ScfClearLocated();
    return 0;
  }
  mwAuraExScf_RaiseConfig(&s.requirements, config);
  return 1;
}

int32_t mwAuraExScf_StartUp() {
  ScfState& s = Scf();
  // A file the library read leaves its area behind the data.
  void* work = s.left_size > 0 ? s.left : nullptr;
  int64_t size = s.left_size;
  const int64_t need = mwAuraExScf_CalculateAreaSize(
      s.requirements.information.categories, s.requirements.information.categories_per_playback,
      s.requirements.information.category_groups);
  if (size < need) {
    work = nullptr;
    size = 0;
  }
  if (mwAuraExScf_InitializeArea(&s.requirements, work, size) != 1) {
    ScfClearLocated();
    return 0;
  }
  if (mwAuraExScf_RegisterLoaded() != 1) {
    if (s.area_initialized) mwAuraExScf_FinalizeArea();
    return 0;
  }
  return 1;
}

void mwAuraExScf_ShutDown() {
  ScfState& s = Scf();
  if (s.image_set) mwAuraExScf_Unregister();
  if (s.area_initialized) mwAuraExScf_FinalizeArea();
  ScfClearLocated();
  s.requirements = MwAuraExScfRequirements{};
}
