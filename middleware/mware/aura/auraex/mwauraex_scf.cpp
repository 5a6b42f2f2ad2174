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
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_loader.h"

namespace {

constexpr int64_t kScfSector = 2048;
// Further 32-bit entries each category record keeps beside its per-playback
// entries (its state for the category runtime).
constexpr int32_t kScfCategoryExtraWords = 8;
// Polls of a synchronous read: every 10 ms, for at most a minute.
constexpr int32_t kScfReadPolls = 6000;

// ---- Reading an image --------------------------------------------------------------

// The table objects of a read live only while the read runs.
const MwUtfAllocator kScfUtfAllocator = {
    [](void*, size_t size, size_t alignment, const char*) -> void* {
      return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    },
    [](void*, void* block) { std::free(block); },
    nullptr,
};

struct ScfUtf {
  MwUtfTable* table = nullptr;
  ScfUtf() = default;
  ScfUtf(const void* data, int64_t size) {
    if (data != nullptr && size > 0)
      table = mwUtf_Create(&kScfUtfAllocator, data, static_cast<size_t>(size));
  }
  ScfUtf(const ScfUtf&) = delete;
  ScfUtf& operator=(const ScfUtf&) = delete;
  ~ScfUtf() {
    if (table != nullptr) mwUtf_Destroy(table);
  }
  int32_t Rows() const { return table != nullptr ? mwUtf_GetRowCount(table) : 0; }
};

// Opens the nested table of a data column of the top table (null when absent).
void ScfOpenNested(const MwUtfTable* top, const char* column, ScfUtf* out) {
  const uint8_t* ptr = nullptr;
  int32_t size = 0;
  if (mwUtf_GetDataByName(top, 0, column, &ptr, &size) == 1 && size > 0) {
    out->table = mwUtf_Create(&kScfUtfAllocator, ptr, static_cast<size_t>(size));
  }
}

int32_t ScfInt(const MwUtfTable* t, int32_t row, const char* name) {
  return static_cast<int32_t>(mwUtf_GetUint32ByName(t, row, name));
}

float ScfFloat(const MwUtfTable* t, int32_t row, const char* name) {
  const int32_t column = mwUtf_GetColumnIndex(t, name);
  MwUtfValue v{};
  if (column < 0 || mwUtf_GetValue(t, row, column, &v) != MW_RESULT_OK) return 0.0f;
  if (v.type == MW_UTF_TYPE_FLOAT) return v.f32;
  if (v.type == MW_UTF_TYPE_DOUBLE) return static_cast<float>(v.f64);
  return static_cast<float>(static_cast<int32_t>(mwUtf_GetUint32(t, row, column)));
}

// The voice-limit-group list: a count and one limit per group, all
// big-endian. 0 when the block is missing or shorter than its count says.
int32_t ScfVoiceLimitList(const MwUtfTable* top, int32_t* count, const uint8_t** limits) {
  const uint8_t* ptr = nullptr;
  int32_t size = 0;
  if (mwUtf_GetDataByName(top, 0, "VoiceLimitGroupList", &ptr, &size) != 1 || size < 4) return 0;
  const uint32_t n = (uint32_t{ptr[0]} << 24) | (uint32_t{ptr[1]} << 16) | (uint32_t{ptr[2]} << 8) |
                     uint32_t{ptr[3]};
  if (n > static_cast<uint32_t>((size - 4) / 4)) return 0;
  *count = static_cast<int32_t>(n);
  *limits = ptr + 4;
  return 1;
}

int32_t ScfReadLimit(const uint8_t* limits, int32_t i) {
  const uint8_t* p = limits + static_cast<ptrdiff_t>(i) * 4;
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                              (uint32_t{p[2]} << 8) | uint32_t{p[3]});
}

// Opens the top table of an image: it must be an "@UTF" table named "Scf"
// with the identifier column.
bool ScfOpenTop(const void* image, int64_t size, ScfUtf* top) {
  if (image == nullptr || size <= 0) return false;
  // The identifier is checked first so that a foreign table never reaches
  // the table reader's own reports.
  if (size < 8 || std::memcmp(image, "@UTF", 4) != 0) return false;
  top->table = mwUtf_Create(&kScfUtfAllocator, image, static_cast<size_t>(size));
  if (top->table == nullptr || top->Rows() < 1) return false;
  const char* name = mwUtf_GetTableName(top->table);
  const char* id = mwUtf_GetStringByName(top->table, 0, "FileIdentifier");
  return name != nullptr && std::strcmp(name, "Scf") == 0 && id != nullptr &&
         std::strncmp(id, "SCF ", 4) == 0;
}

void ScfFillInformation(const MwUtfTable* top, MwAuraExScfInformation* out) {
  *out = MwAuraExScfInformation{};
  out->header[0] = mwUtf_GetUint32ByName(top, 0, "Version");
  out->header[1] = mwUtf_GetUint32ByName(top, 0, "Target");
  out->header[2] = mwUtf_GetUint32ByName(top, 0, "ToolVersion");
  out->header[3] = mwUtf_GetUint32ByName(top, 0, "Flags");
  const bool counted = out->header[0] >= MW_AURAEX_SCF_COUNTED_VERSION;
  ScfUtf aisacs, categories, groups, buses, variables, bus_names;
  ScfOpenNested(top, "AisacControlNameTable", &aisacs);
  ScfOpenNested(top, "CategoryTable", &categories);
  ScfOpenNested(top, "CategoryGroupTable", &groups);
  ScfOpenNested(top, "DspBusSettingTable", &buses);
  ScfOpenNested(top, "GameVariableTable", &variables);
  ScfOpenNested(top, "DspBusNameTable", &bus_names);
  out->aisac_rows = aisacs.Rows();
  out->categories = categories.Rows();
  out->categories_per_playback = std::max(ScfInt(top, 0, "CategoriesPerPlayback"), 0);
  out->category_groups = groups.Rows();
  out->dsp_bus_settings = buses.Rows();
  out->game_variable_rows = variables.Rows();
  out->dsp_bus_names = bus_names.Rows();
  if (!counted) {
    out->largest_bus_count = 8;
    out->game_variables = 8;
  } else {
    out->largest_bus_count = 1;
    for (int32_t r = 0; r < buses.Rows(); ++r)
      out->largest_bus_count = std::max(out->largest_bus_count, ScfInt(buses.table, r, "NumBuses"));
    out->game_variables = variables.Rows();
    if (variables.Rows() > 0) {
      const char* first = mwUtf_GetStringByName(variables.table, 0, "Name");
      if (first == nullptr || first[0] == '\0') --out->game_variables;
    }
  }
  int32_t count = 0;
  const uint8_t* limits = nullptr;
  out->voice_limit_groups = ScfVoiceLimitList(top, &count, &limits) == 1 ? count : 0;
}

// ---- The SCF area ----------------------------------------------------------------------

struct ScfCategoryRecord {
  const char* name;  // into the registered image
  int32_t group;
  float volume;
  uint32_t* entries;  // P per-playback entries, then the further entries
};
struct ScfGroupRecord {
  const char* name;
};
struct ScfArea {
  int32_t category_capacity;
  int32_t group_capacity;
  int32_t per_playback;
  int32_t category_count;
  int32_t group_count;
  ScfCategoryRecord* categories;
  ScfGroupRecord* groups;
  uint32_t* free_nodes;  // 2 x C nodes for the category runtime's lists
};

constexpr int64_t ScfAlign(int64_t v) { return (v + 15) / 16 * 16; }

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
  ScfArea* area = nullptr;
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

int32_t mwAuraExScf_ReadInformation(const void* image, int64_t size, MwAuraExScfInformation* out) {
  if (out == nullptr) return 0;
  ScfUtf top;
  if (!ScfOpenTop(image, size, &top)) return 0;
  ScfFillInformation(top.table, out);
  return 1;
}

int32_t mwAuraExScf_ReadRequirements(const void* image, int64_t size,
                                     MwAuraExScfRequirements* out) {
  if (out == nullptr) return 0;
  *out = MwAuraExScfRequirements{};
  ScfUtf top;
  if (!ScfOpenTop(image, size, &top)) return 0;
  ScfFillInformation(top.table, &out->information);
  ScfUtf limits;
  ScfOpenNested(top.table, "LimitsTable", &limits);
  if (limits.Rows() > 0) {
    const MwUtfTable* t = limits.table;
    MwAuraExScfLimits& l = out->limits;
    l.virtual_voices = ScfInt(t, 0, "MaxVirtualVoices");
    l.parameter_blocks = ScfInt(t, 0, "MaxParameterBlocks");
    l.sequences = ScfInt(t, 0, "MaxSequences");
    l.tracks = ScfInt(t, 0, "MaxTracks");
    l.track_items = ScfInt(t, 0, "MaxTrackItems");
    l.max_pitch = ScfFloat(t, 0, "MaxPitch");
    l.faders = ScfInt(t, 0, "MaxFaders");
    const char* bus = mwUtf_GetStringByName(t, 0, "DefaultDspBusSetting");
    if (bus != nullptr) {
      std::strncpy(l.default_dsp_bus_setting, bus, sizeof(l.default_dsp_bus_setting) - 1);
    }
  }
  out->valid = 1;
  return 1;
}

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
  categories = std::max(categories, 0);
  per_playback = std::max(per_playback, 0);
  groups = std::max(groups, 0);
  const int64_t words = int64_t{per_playback} + kScfCategoryExtraWords;
  return ScfAlign(sizeof(ScfArea)) + ScfAlign(int64_t{groups} * sizeof(ScfGroupRecord)) +
         ScfAlign(int64_t{categories} * sizeof(ScfCategoryRecord)) +
         ScfAlign(int64_t{categories} * words * 4) + ScfAlign(int64_t{categories} * 2 * 4) + 16;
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
  uint8_t* at = static_cast<uint8_t*>(work);
  at += (16 - reinterpret_cast<uintptr_t>(at) % 16) % 16;
  std::memset(at, 0, static_cast<size_t>(need - 16));
  auto take = [&at](int64_t bytes) {
    uint8_t* piece = at;
    at += ScfAlign(bytes);
    return piece;
  };
  ScfArea* area = reinterpret_cast<ScfArea*>(take(sizeof(ScfArea)));
  area->category_capacity = c;
  area->group_capacity = g;
  area->per_playback = p;
  area->groups = reinterpret_cast<ScfGroupRecord*>(take(int64_t{g} * sizeof(ScfGroupRecord)));
  area->categories =
      reinterpret_cast<ScfCategoryRecord*>(take(int64_t{c} * sizeof(ScfCategoryRecord)));
  const int64_t words = int64_t{p} + kScfCategoryExtraWords;
  uint32_t* entries = reinterpret_cast<uint32_t*>(take(int64_t{c} * words * 4));
  for (int32_t i = 0; i < c; ++i) {
    area->categories[i].entries = entries + i * words;
    std::fill_n(area->categories[i].entries, words, 0xFFFFFFFFu);
  }
  area->free_nodes = reinterpret_cast<uint32_t*>(take(int64_t{c} * 2 * 4));
  for (int32_t i = 0; i < 2 * c; ++i) area->free_nodes[i] = static_cast<uint32_t>(i + 1);
  s.area = area;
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
  s.area = nullptr;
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

// Takes the voice limit groups and the categories of the image into the
// sound layer and the SCF area.
bool ScfApply(const MwUtfTable* top) {
  ScfState& s = Scf();
  int32_t count = 0;
  const uint8_t* limits = nullptr;
  if (ScfVoiceLimitList(top, &count, &limits) != 1) {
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
    // At most the configured group count, which was checked above.
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = ScfReadLimit(limits, i);
    if (mwAuraSound_IsInitialized() != 0) mwAuraSound_SetVoiceLimitGroups(count, values.data());
  }
  if (!s.area_initialized || s.area == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011112851:Initialize the library before executing this function.");
    return false;
  }
  ScfUtf categories, groups;
  ScfOpenNested(top, "CategoryTable", &categories);
  ScfOpenNested(top, "CategoryGroupTable", &groups);
  ScfArea& a = *s.area;
  if (categories.Rows() > a.category_capacity) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010051300:Too many categories. (Increase max_categories of MwAuraExConfig.)");
    return false;
  }
  if (groups.Rows() > a.group_capacity) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010051302:Too many category groups. (Increase max_categories of "
                 "MwAuraExConfig.)");
    return false;
  }
  ScfLock lock;
  a.group_count = groups.Rows();
  for (int32_t g = 0; g < a.group_count; ++g)
    a.groups[g].name = mwUtf_GetStringByName(groups.table, g, "Name");
  a.category_count = categories.Rows();
  for (int32_t i = 0; i < a.category_count; ++i) {
    ScfCategoryRecord& r = a.categories[i];
    r.name = mwUtf_GetStringByName(categories.table, i, "Name");
    const int32_t column = mwUtf_GetColumnIndex(categories.table, "GroupIndex");
    MwUtfValue v{};
    int32_t group = -1;
    if (column >= 0 && mwUtf_GetValue(categories.table, i, column, &v) == MW_RESULT_OK &&
        v.type == MW_UTF_TYPE_SINT16)
      group = v.s16;
    r.group = group >= 0 && group < a.group_count ? group : -1;
    r.volume = r.group >= 0 ? ScfFloat(categories.table, i, "Volume") : 1.0f;
  }
  return true;
}

void ScfDetach() {
  ScfState& s = Scf();
  s.image_set = false;
  if (s.area != nullptr) {
    s.area->category_count = 0;
    s.area->group_count = 0;
  }
}

}  // namespace

int32_t mwAuraExScf_Register(const void* address, int64_t size) {
  ScfState& s = Scf();
  if (s.image_set) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010012602:SCF File is already set.");
    return 0;
  }
  ScfUtf top;
  if (!ScfOpenTop(address, size, &top)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010012613:Failed to initialize MwAuraTblScf. Maybe, This SCF file was made "
                 "by newer format. Please update APX2 library.");
    return 0;
  }
  MwAuraExScfInformation info{};
  ScfFillInformation(top.table, &info);
  if (info.header[0] <= MW_AURAEX_SCF_OLDEST_REFUSED_VERSION) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010031601:SCF file is made by older format.");
    return 0;
  }
  if (mwAuraEx_IsInitialized() != 0 &&
      info.categories_per_playback > mwAuraEx_GetCategoriesPerPlayback()) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2012112101:The number of categories per playback(%d) is over specified "
                       "MwAuraExConfig.categories_per_playback.",
                       static_cast<uintptr_t>(info.categories_per_playback));
    return 0;
  }
  if (info.header[1] != 0 && info.header[1] != 6) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2010071401:The target information(%d) of the SCF does not match.",
                       static_cast<uintptr_t>(info.header[1]));
  }
  s.image_set = true;
  if (!ScfApply(top.table)) {
    ScfDetach();
    return 0;
  }
  s.address = address;
  s.size = size;
  s.state = 1;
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
  if (mwAuraEx_IsInitialized() != 0) {
    mwAuraExPlayer_StopAll(0);
    // The players' AISAC controls, categories and selectors named the SCF's.
    mwAuraExPlayer_ResetScfSettingsAll();
  }
  {
    ScfLock lock;
    if (mwAuraSound_IsInitialized() != 0) mwAuraSound_SetVoiceLimitGroups(0, nullptr);
    ScfDetach();
  }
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
  const ScfState& s = Scf();
  if (!s.image_set || s.area == nullptr || name == nullptr) return 0;
  for (int32_t i = 0; i < s.area->category_count; ++i) {
    const ScfCategoryRecord& r = s.area->categories[i];
    if (r.name == nullptr || std::strcmp(r.name, name) != 0) continue;
    *out = MwAuraExScfCategoryInfo{i, r.group, r.group >= 0 ? r.volume : 1.0f, r.name};
    return 1;
  }
  return 0;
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
