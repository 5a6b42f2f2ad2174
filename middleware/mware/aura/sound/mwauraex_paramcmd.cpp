#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"

#include <cmath>
#include <cstring>
#include <new>

#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/sound/mwauraex_category.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"

// ---- Hooks ----------------------------------------------------------------------------

namespace {

const MwAuraExParameterCommandHooks kNoCommandHooks{};
const MwAuraExParameterCommandHooks* g_command_hooks = &kNoCommandHooks;

const MwAuraExParameterCommandHooks& CmdHooks() { return *g_command_hooks; }

}  // namespace

void mwAuraExParameterCommand_SetHooks(const MwAuraExParameterCommandHooks* hooks) {
  g_command_hooks = hooks != nullptr ? hooks : &kNoCommandHooks;
}

// ---- Cue parameter pool -------------------------------------------------------------------

struct MwAuraCueParameter {
  MwAuraCueParameter* self;
  MwAuraCueParameter* next;
  void* set_area;
  MwAuraExParameterSetHn set;
};

namespace {

constexpr int64_t kCuePoolHeader = 64;

struct CueParameterPool {
  int32_t references = 0;
  void* owned = nullptr;
  uint8_t* entries = nullptr;
  int32_t count = 0;
  int64_t stride = 0;
  int64_t set_size = 0;
  int32_t num_parameters = 0;
  int32_t size_value = 0;
  MwAuraCueParameter* free_head = nullptr;
  int32_t num_free = 0;
};
CueParameterPool g_cue_pool;

int64_t CuePoolAlign(int64_t v) { return (v + 7) & ~int64_t{7}; }

bool CuePoolConfigOk(const MwAuraCueParameterPoolConfig& c) {
  return c.num_entries >= 0 && c.num_extra >= 0 && c.size_value >= 0 && c.num_parameters >= 0 &&
         static_cast<int64_t>(c.num_entries) + c.num_extra <= 0x7FFF;
}

int64_t CuePoolStride(const MwAuraCueParameterPoolConfig& c) {
  return CuePoolAlign(static_cast<int64_t>(sizeof(MwAuraCueParameter))) +
         CuePoolAlign(mwAuraExParameterSet_CalculateWorkSize(c.num_parameters, c.size_value));
}

}  // namespace

void mwAuraCueParameterPool_SetDefaultConfig(MwAuraCueParameterPoolConfig* config) {
  if (config == nullptr) return;
  *config = MwAuraCueParameterPoolConfig{64, 16, 4, 8};
}

int64_t mwAuraCueParameterPool_CalculateWorkSize(const MwAuraCueParameterPoolConfig* config) {
  MwAuraCueParameterPoolConfig c{};
  mwAuraCueParameterPool_SetDefaultConfig(&c);
  if (config != nullptr) c = *config;
  if (!CuePoolConfigOk(c)) return -1;
  return kCuePoolHeader + 8 + CuePoolStride(c) * (c.num_entries + c.num_extra);
}

int32_t mwAuraCueParameterPool_Initialize(const MwAuraCueParameterPoolConfig* config, void* work,
                                          int64_t size) {
  CueParameterPool& p = g_cue_pool;
  if (p.references > 0) {
    ++p.references;
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010022403:MW Aura Cue Parameter Pool library has been initialized twice.");
    return 1;
  }
  MwAuraCueParameterPoolConfig c{};
  mwAuraCueParameterPool_SetDefaultConfig(&c);
  if (config != nullptr) c = *config;
  const int64_t need = mwAuraCueParameterPool_CalculateWorkSize(&c);
  void* owned = nullptr;
  if (need >= 0 && work == nullptr && size == 0) {
    owned = work = mwAura_Allocate(need);
    size = need;
  }
  if (need < 0 || work == nullptr || size < need) {
    mwAura_Free(owned);
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010022400", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  p = CueParameterPool{};
  p.owned = owned;
  p.entries = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + kCuePoolHeader + 7) &
                                         ~uintptr_t{7});
  p.count = c.num_entries + c.num_extra;
  p.stride = CuePoolStride(c);
  p.set_size = p.stride - CuePoolAlign(static_cast<int64_t>(sizeof(MwAuraCueParameter)));
  p.num_parameters = c.num_parameters;
  p.size_value = c.size_value;
  for (int32_t i = p.count - 1; i >= 0; --i) {
    auto* e = new (p.entries + p.stride * i) MwAuraCueParameter{};
    e->self = e;
    e->set_area =
        p.entries + p.stride * i + CuePoolAlign(static_cast<int64_t>(sizeof(MwAuraCueParameter)));
    e->next = p.free_head;
    p.free_head = e;
  }
  p.num_free = p.count;
  p.references = 1;
  return 1;
}

void mwAuraCueParameterPool_Finalize() {
  CueParameterPool& p = g_cue_pool;
  if (p.references <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010022404:MW Aura Cue Parameter Pool library has been finalized before "
                 "initialization.");
    return;
  }
  if (--p.references > 0) return;
  if (p.num_free != p.count) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012010601:mwAuraCueParameterPool is finalized though it is still used.");
    for (int32_t i = 0; i < p.count; ++i) {
      auto* e = reinterpret_cast<MwAuraCueParameter*>(p.entries + p.stride * i);
      if (e->set != nullptr) mwAuraExParameterSet_Destroy(e->set);
      e->set = nullptr;
    }
  }
  mwAura_Free(p.owned);
  p = CueParameterPool{};
}

MwAuraCueParameter* mwAuraCueParameterPool_Allocate() {
  CueParameterPool& p = g_cue_pool;
  if (p.references <= 0 || p.free_head == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2010042801:MwAuraCueParameterPool's config parameter 'num_parameters' is not "
                 "enough.");
    return nullptr;
  }
  MwAuraCueParameter* e = p.free_head;
  MwAuraExParameterSetHn set =
      mwAuraExParameterSet_Create(p.num_parameters, p.size_value,
                                  MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK, e->set_area, p.set_size);
  if (set == nullptr) return nullptr;
  p.free_head = e->next;
  e->next = nullptr;
  e->set = set;
  --p.num_free;
  return e;
}

void mwAuraCueParameterPool_Free(MwAuraCueParameter* entry) {
  CueParameterPool& p = g_cue_pool;
  if (entry == nullptr || p.references <= 0) return;
  const auto at = reinterpret_cast<uint8_t*>(entry);
  if (at < p.entries || at >= p.entries + p.stride * p.count || (at - p.entries) % p.stride != 0 ||
      entry->set == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121502", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  mwAuraExParameterSet_Destroy(entry->set);
  entry->set = nullptr;
  entry->next = p.free_head;
  p.free_head = entry;
  ++p.num_free;
}

MwAuraExParameterSetHn mwAuraCueParameter_GetSet(MwAuraCueParameter* entry) {
  return entry != nullptr ? entry->set : nullptr;
}

int32_t mwAuraCueParameterPool_GetNumFree() { return g_cue_pool.num_free; }

namespace {

MwAuraCueParameterPoolConfig CuePoolModuleConfig(const MwAuraExConfig* config) {
  MwAuraCueParameterPoolConfig c{};
  mwAuraCueParameterPool_SetDefaultConfig(&c);
  c.num_parameters = static_cast<int32_t>(config->max_aisacs & 0xFF);
  c.size_value = config->categories_per_playback;
  return c;
}
int64_t CuePoolModuleSize(const MwAuraExConfig* config) {
  const MwAuraCueParameterPoolConfig c = CuePoolModuleConfig(config);
  return mwAuraCueParameterPool_CalculateWorkSize(&c);
}
int32_t CuePoolModuleInit(const MwAuraExConfig* config, void* work, int64_t size) {
  const MwAuraCueParameterPoolConfig c = CuePoolModuleConfig(config);
  return mwAuraCueParameterPool_Initialize(&c, work, size);
}
const MwAuraExModuleOperations kCuePoolModule{CuePoolModuleSize, CuePoolModuleInit,
                                              mwAuraCueParameterPool_Finalize};

}  // namespace

const MwAuraExModuleOperations* mwAuraCueParameterPool_GetModuleOperations() {
  return &kCuePoolModule;
}

// ---- Play configs ---------------------------------------------------------------------------

namespace {

enum : uint8_t { kPlayConfigFree = 0, kPlayConfigInUse = 1, kPlayConfigRecycle = 2 };

struct PlayConfigRecord {
  MwAuraCuePlayConfig config;  // first: a config pointer is its record's
  PlayConfigRecord* next;
  uint8_t state;
};

struct PlayConfigPool {
  alignas(8) uint8_t cs_memory[MW_CS_WORK_SIZE];
  MwCs* cs = nullptr;
  void* owned = nullptr;
  PlayConfigRecord* records = nullptr;
  int32_t count = 0;
  PlayConfigRecord* free_head = nullptr;
  PlayConfigRecord* recycle_head = nullptr;
  int32_t num_free = 0;
  int32_t num_recycle = 0;
};
PlayConfigPool g_play_configs;

void PlayConfigPush(PlayConfigRecord** head, PlayConfigRecord* r) {
  r->next = *head;
  *head = r;
}
PlayConfigRecord* PlayConfigPop(PlayConfigRecord** head) {
  PlayConfigRecord* r = *head;
  if (r != nullptr) *head = r->next;
  return r;
}

}  // namespace

void mwAuraCuePlayConfig_Clear(MwAuraCuePlayConfig* config) {
  if (config == nullptr) return;
  *config = MwAuraCuePlayConfig{};
  config->sound_number = -1;
  config->value_a = -1;
  config->value_b = -1;
  std::memset(config->categories, 0xFF, sizeof(config->categories));
  std::memset(config->slots, 0xFF, sizeof(config->slots));
  config->start_kind = 1;
  config->track_index = -1;
  config->selector_name_index = 0xFFFFFFFF;
  config->selector = -1;
  config->selector_label = -1;
}

int64_t mwAuraCuePlayConfig_CalculateWorkSize(int32_t count) {
  if (count < 0) return -1;
  return static_cast<int64_t>(sizeof(PlayConfigRecord)) * count + 8;
}

int32_t mwAuraCuePlayConfig_Initialize(int32_t count, void* work, int64_t size) {
  PlayConfigPool& p = g_play_configs;
  const int64_t need = mwAuraCuePlayConfig_CalculateWorkSize(count);
  if (p.cs != nullptr || need < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018110500", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  void* owned = nullptr;
  if (work == nullptr && size == 0) {
    owned = work = mwAura_Allocate(need);
    size = need;
  }
  if (work == nullptr || size < need) {
    mwAura_Free(owned);
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018110501", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  p.cs = mwCs_Create(p.cs_memory, sizeof(p.cs_memory));
  if (p.cs == nullptr) {
    mwAura_Free(owned);
    return 0;
  }
  p.owned = owned;
  p.records =
      reinterpret_cast<PlayConfigRecord*>((reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7});
  p.count = count;
  p.free_head = p.recycle_head = nullptr;
  for (int32_t i = count - 1; i >= 0; --i) {
    auto* r = new (&p.records[i]) PlayConfigRecord{};
    PlayConfigPush(&p.free_head, r);
  }
  p.num_free = count;
  p.num_recycle = 0;
  return 1;
}

void mwAuraCuePlayConfig_Finalize() {
  PlayConfigPool& p = g_play_configs;
  if (p.cs == nullptr) return;
  mwCs_Destroy(p.cs);
  mwAura_Free(p.owned);
  p.cs = nullptr;
  p.owned = nullptr;
  p.records = nullptr;
  p.count = p.num_free = p.num_recycle = 0;
  p.free_head = p.recycle_head = nullptr;
}

MwAuraCuePlayConfig* mwAuraCuePlayConfig_Allocate() {
  PlayConfigPool& p = g_play_configs;
  PlayConfigRecord* r = nullptr;
  if (p.cs != nullptr) {
    MwCsLock lock(p.cs);
    r = PlayConfigPop(&p.free_head);
    if (r != nullptr) {
      --p.num_free;
    } else if ((r = PlayConfigPop(&p.recycle_head)) != nullptr) {
      --p.num_recycle;
    }
    if (r != nullptr) r->state = kPlayConfigInUse;
  }
  if (r == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2018110504:Failed to allocate MwAuraCuePlayConfig. (Increase max_sequences of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  mwAuraCuePlayConfig_Clear(&r->config);
  return &r->config;
}

void mwAuraCuePlayConfig_Free(MwAuraCuePlayConfig* config) {
  PlayConfigPool& p = g_play_configs;
  if (config == nullptr || p.cs == nullptr) return;
  MwCsLock lock(p.cs);
  auto* r = reinterpret_cast<PlayConfigRecord*>(config);
  if (r < p.records || r >= p.records + p.count || r->state != kPlayConfigInUse) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018110505", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  r->state = kPlayConfigRecycle;
  PlayConfigPush(&p.recycle_head, r);
  ++p.num_recycle;
}

void mwAuraCuePlayConfig_Recycle(int32_t count) {
  PlayConfigPool& p = g_play_configs;
  if (p.cs == nullptr) return;
  MwCsLock lock(p.cs);
  while (count != 0 && p.recycle_head != nullptr) {
    PlayConfigRecord* r = PlayConfigPop(&p.recycle_head);
    --p.num_recycle;
    mwAuraCuePlayConfig_Clear(&r->config);
    r->state = kPlayConfigFree;
    PlayConfigPush(&p.free_head, r);
    ++p.num_free;
    if (count > 0) --count;
  }
}

int32_t mwAuraCuePlayConfig_GetRecycleCount() {
  PlayConfigPool& p = g_play_configs;
  if (p.cs == nullptr) return 0;
  MwCsLock lock(p.cs);
  return p.num_recycle;
}

int32_t mwAuraCuePlayConfig_GetNumFree() {
  PlayConfigPool& p = g_play_configs;
  if (p.cs == nullptr) return 0;
  MwCsLock lock(p.cs);
  return p.num_free;
}

void mwAuraCuePlayConfig_ServerStage(const MwAuraExStageArgs* args) {
  // The records freed up to this step are recycled over the rounds of the
  // step: each round takes its share of what is left.
  const int32_t left = args != nullptr && args->rounds_left > 0 ? args->rounds_left : 1;
  const int32_t waiting = mwAuraCuePlayConfig_GetRecycleCount();
  mwAuraCuePlayConfig_Recycle((waiting + left - 1) / left);
}

namespace {

int64_t PlayConfigModuleSize(const MwAuraExConfig* config) {
  return mwAuraCuePlayConfig_CalculateWorkSize(config->max_sequences);
}
int32_t PlayConfigModuleInit(const MwAuraExConfig* config, void* work, int64_t size) {
  return mwAuraCuePlayConfig_Initialize(config->max_sequences, work, size);
}
const MwAuraExModuleOperations kPlayConfigModule{PlayConfigModuleSize, PlayConfigModuleInit,
                                                 mwAuraCuePlayConfig_Finalize};

}  // namespace

const MwAuraExModuleOperations* mwAuraCuePlayConfig_GetModuleOperations() {
  return &kPlayConfigModule;
}

// ---- Buses ----------------------------------------------------------------------------------

uint16_t mwAuraExParameterCommand_BusIndex(const char* name) {
  if (name == nullptr) return 0xFFFF;
  if (mwAuraExScf_IsAttached() != 0) return mwAuraExScf_GetBusIndexByName(name);
  if (std::strcmp(name, "MasterOut") == 0) return 0;
  if (std::strncmp(name, "BUS", 3) == 0 && name[3] >= '0' && name[3] <= '7' && name[4] == '\0')
    return static_cast<uint16_t>(name[3] - '0');
  return 0xFFFF;
}

int32_t mwAuraExScf_SetBusValue(float* values, int32_t count, const char* name, float value) {
  if (values == nullptr || name == nullptr || mwAuraExScf_IsAttached() == 0) return 0;
  const uint16_t bus = mwAuraExScf_GetBusIndexByName(name);
  if (bus == 0xFFFF || bus >= count) return 0;
  values[bus] = value;
  return 1;
}

// ---- The interpreter ----------------------------------------------------------------------

namespace {

constexpr float kPcmdRandomScale = 1.0f / 2147483648.0f;

// Bytes of payload a command needs before it can act (0: none).
int32_t PcmdNeededBytes(int32_t code) {
  switch (code) {
    case 2:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 16:
    case 36:  // time at least; curve and level are optional
    case 39:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 62:
    case 66:
    case 74:
    case 75:
    case 78:
    case 108:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
    case 88:
    case 90:
    case 91:
    case 92:
    case 95:
    case 96:
    case 97:
    case 99:
    case 121:
    case 126:
    case 38:
    case 40:
      return 2;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
      return 2;
    case 18:
    case 19:
    case 32:
    case 37:
    case 59:
    case 60:
    case 61:
    case 63:
    case 67:
    case 68:
    case 69:
    case 71:
    case 73:
    case 76:
    case 77:
    case 89:
    case 100:
    case 101:
    case 102:
      return 4;
    case 31:
      return 7;
    case 64:
      return 11;
    case 33:
    case 43:
    case 70:
    case 72:
    case 81:
    case 82:
    case 93:
    case 103:
    case 105:
    case 109:
    case 110:
    case 114:
    case 116:
    case 117:
    case 122:
    case 123:
    case 124:
      return 1;
    case 34:
    case 80:
      return 2;
    case 79:
      return 5;
    case 94:
      return 14;
    case 98:
      return 10;
    case 111:
      return 4;
    case 113:
      return 4;
    case 115:
      return 12;
    case 120:
      return 10;
    case 125:
      return 6;
    default:
      return 0;
  }
}

struct PcmdReader {
  const uint8_t* p;
  int32_t n;
  uint32_t U8(int32_t at) const { return at < n ? p[at] : 0; }
  uint32_t U16(int32_t at) const { return (U8(at) << 8) | U8(at + 1); }
  int32_t S16(int32_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(int32_t at) const { return (U16(at) << 16) | U16(at + 2); }
  float F32(int32_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  uint64_t U64(int32_t at) const { return (static_cast<uint64_t>(U32(at)) << 32) | U32(at + 4); }
};

void PcmdWriteU64(uint8_t* at, uint64_t v) {
  for (int32_t i = 7; i >= 0; --i) {
    at[i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

struct PcmdState {
  const MwAuraExParameterCommandArgs* a;
  MwAuraExRngHn rng;
  bool set11 = false;
  bool set12 = false;
  bool set98 = false;
  bool categories_entered = false;
  uint8_t* retrigger_stamp = nullptr;  // command 120's timestamp, written when the start goes on
};

float PcmdRandom(PcmdState& s, float base, float range, float lo_bound, float hi_bound) {
  float v = base;
  if (range != 0.0f) {
    const int32_t r = s.rng != nullptr ? mwAuraEx_RandomRange(s.rng, 0, 0x7FFFFFFF) : 0;
    const float lo = std::fmax(base - range, lo_bound);
    const float hi = std::fmin(base + range, hi_bound);
    v = static_cast<float>(static_cast<double>(r) * (hi - lo) * kPcmdRandomScale) + lo;
  }
  return std::fmin(std::fmax(v, lo_bound), hi_bound);
}

void PcmdSet(PcmdState& s, int32_t id, float v) {
  mwAuraExParameter_Set(s.a->set, id, v);
  if (id == MW_AURAEX_PARAM_PAN_CENTRE) s.set11 = true;
  if (id == MW_AURAEX_PARAM_PAN_LFE) s.set12 = true;
  if (id == MW_AURAEX_PARAM_PAN_TYPE) s.set98 = true;
}

float PcmdCurrent(PcmdState& s, int32_t id) {
  float v = 0.0f;
  if (mwAuraExParameter_Get(s.a->set, id, &v) == 0 || mwAuraExParameter_IsUnset(v) != 0) return 0;
  return v;
}

void PcmdUnset(PcmdState& s, int32_t id) {
  uint32_t* word = nullptr;
  uint8_t* changed = nullptr;
  if (mwAuraExParameter_Locate(s.a->set, id, &word, &changed) == 0) return;
  if (*word != MW_AURAEX_PARAMETER_UNSET) {
    *word = MW_AURAEX_PARAMETER_UNSET;
    *changed = 1;
  }
}

void PcmdBusSend(PcmdState& s, const char* name, float level) {
  const uint16_t bus = mwAuraExParameterCommand_BusIndex(name);
  if (bus >= 8) {
    // The parameter set carries eight bus sends; a bus beyond them (or an
    // unknown name) cannot be sent to from a cue.
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2026121503:Bus '%s' can not be sent to.",
                       reinterpret_cast<uintptr_t>(name != nullptr ? name : ""));
    return;
  }
  PcmdSet(s, MW_AURAEX_PARAM_BUS_SEND + bus, level);
}

const char* PcmdString(PcmdState& s, uint32_t index) {
  const MwAuraExCueSheetView* v = s.a->sheet;
  if (v == nullptr || v->string_at == nullptr) return nullptr;
  return v->string_at(v->sheet, index);
}

uint32_t PcmdSheetVersion(PcmdState& s) {
  return s.a->sheet != nullptr ? s.a->sheet->format_version : 0;
}

// Selector label of commands 100 / 125: 1 found, 0 not (cancels).
int32_t PcmdSelectorLabel(PcmdState& s, uint32_t selector_index, uint32_t label_index) {
  const char* selector = PcmdString(s, selector_index);
  const char* label = PcmdString(s, label_index);
  int32_t si = -1;
  int32_t li = -1;
  if (selector == nullptr || label == nullptr ||
      mwAuraExScf_FindSelectorLabel(selector, label, &si, &li) != 1)
    return 0;
  if (s.a->config != nullptr) {
    s.a->config->selector = si;
    s.a->config->selector_label = li;
  }
  return 1;
}

int32_t PcmdCategories(PcmdState& s, const PcmdReader& r) {
  MwAuraCuePlayConfig* cfg = s.a->config;
  MwAuraExPlaybackInfo* info = cfg->info;
  for (int32_t at = 0; at + 4 <= r.n; at += 4) {
    const uint32_t id = r.U32(at);
    const int32_t index = mwAuraExScf_GetCategoryIndexById(id);
    if (index < 0) continue;
    if (PcmdSheetVersion(s) < MW_AURAEX_CUE_SHEET_CATEGORY_VERSION && cfg->item != nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING,
                   "W2013082900:Ignore the category information, because the SCB file format "
                   "is old.");
      continue;
    }
    int32_t ok = 0;
    if (CmdHooks().apply_category != nullptr) {
      ok = CmdHooks().apply_category(s.a->set, index);
    } else {
      const uint32_t entry = mwAuraExCategory_GetSlotEntry(index);
      for (int32_t slot = 0; slot < 8 && ok == 0; ++slot) {
        const uint32_t held = mwAuraExParameterSet_GetCategory(s.a->set, slot);
        if (held == entry) ok = 1;
        if (held == 0xFFFFFFFF) ok = mwAuraExParameterSet_SetCategory(s.a->set, slot, entry);
      }
    }
    if (ok == 0) continue;
    for (int32_t i = 0; i < mwAuraEx_GetCategoriesPerPlayback(); ++i) {
      if (cfg->categories[i] == index) break;
      if (cfg->categories[i] == MW_AURAEX_CATEGORY_NONE) {
        cfg->categories[i] = static_cast<uint16_t>(index);
        break;
      }
    }
    s.categories_entered = true;
    if (info == nullptr) continue;
    bool already = false;
    for (int32_t i = 0; i < mwAuraEx_GetCategoriesPerPlayback(); ++i)
      already = already || info->categories[i] == index;
    if (already) continue;
    if (mwAuraExPlaybackInfo_AddCategory(info, static_cast<uint16_t>(index)) != 0) continue;
    // An info already counted as linked counts the new category now; an
    // uncounted one is counted with all its categories when it starts.
    if ((info->pause_flags & 2u) == 0 && info->linked_count_state == 1 &&
        mwAuraExCategory_IsInitialized() != 0)
      mwAuraExCategory_AddLink(index);
  }
  if (info == nullptr || mwAuraExCategory_IsInitialized() == 0 || mwAuraExScf_IsAttached() == 0)
    return 1;
  const int32_t n = mwAuraEx_GetCategoriesPerPlayback();
  int32_t count = 0;
  while (count < n && info->categories[count] != MW_AURAEX_CATEGORY_NONE) ++count;
  return mwAuraExCategory_CheckRetrigger(info->categories, count) != 0 ? 0 : 1;
}

int32_t PcmdCueLimit(PcmdState& s, const PcmdReader& r, int32_t code) {
  MwAuraExCueLimitRecord* limit = s.a->cue_limit;
  if (limit == nullptr) return 1;
  limit->count_word = r.U16(0);
  limit->type = static_cast<uint16_t>(r.U16(2));
  if (code == 79) limit->third = static_cast<uint8_t>(r.U8(4));
  limit->set = 1;
  if (PcmdSheetVersion(s) < MW_AURAEX_CUE_SHEET_CATEGORY_VERSION && s.a->config != nullptr &&
      s.a->config->item != nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2013082901:Ignore the cue limit information, because the SCB file format is "
                 "old.");
    limit->count_word = 0xFFFF0000u;
    return 1;
  }
  MwAuraExPlaybackInfo* info = s.a->config != nullptr ? s.a->config->info : nullptr;
  if (info == nullptr || CmdHooks().register_cue_limit == nullptr) return 1;
  return CmdHooks().register_cue_limit(info, limit);
}

int32_t PcmdBeatSync(PcmdState& s, const MwAuraExBeatSyncRow* rows, int32_t count) {
  MwAuraExPlaybackInfo* info = s.a->config != nullptr ? s.a->config->info : nullptr;
  if (info == nullptr || CmdHooks().create_beat_sync == nullptr) return 1;
  return CmdHooks().create_beat_sync(info, rows, count);
}

// Commands 91, 92 and 99: game variables and the selector into the config.
void PcmdInitial(MwAuraCuePlayConfig* config, const MwAuraExCueSheetView* sheet, int32_t code,
                 const PcmdReader& r) {
  if (code == 91) {
    float v = 0.0f;
    if (mwAuraExScf_GetGameVariableById(r.U16(0), &v) == 1) config->game_variable = v;
  } else if (code == 92) {
    const char* name = sheet != nullptr && sheet->string_at != nullptr
                           ? sheet->string_at(sheet->sheet, r.U16(0))
                           : nullptr;
    float v = 0.0f;
    if (name != nullptr && mwAuraExScf_GetGameVariableByName(name, &v) == 1)
      config->game_variable = v;
  } else if (code == 99) {
    config->selector_name_index = r.U16(0);
  }
}

// One command; 0 when it cancels the start.
int32_t PcmdRun(PcmdState& s, int32_t code, const PcmdReader& r, uint8_t* payload) {
  MwAuraCuePlayConfig* cfg = s.a->config;
  MwAuraExPlaybackInfo* info = cfg != nullptr ? cfg->info : nullptr;
  switch (code) {
    case 2:
      PcmdSet(s, 0, r.U16(0) * 0.0001f);
      return 1;
    case 4:
      PcmdSet(s, 0, PcmdRandom(s, 1.0f, r.U16(0) * 0.0001f, 0.0f, 1.0f));
      return 1;
    case 5:
      PcmdSet(s, 3, static_cast<float>(r.S16(0)));
      return 1;
    case 8:
      PcmdSet(s, 3, PcmdRandom(s, 0.0f, static_cast<float>(r.S16(0)), -2400, 2400));
      return 1;
    case 9:
      if (cfg != nullptr) PcmdSet(s, 142, PcmdCurrent(s, 142) + static_cast<float>(r.U16(0)));
      return 1;
    case 10:
      if (cfg != nullptr)
        PcmdSet(s, 142,
                PcmdCurrent(s, 142) + PcmdRandom(s, 0.0f, static_cast<float>(r.S16(0)), 0, 60000));
      return 1;
    case 11:
      PcmdSet(s, 5, r.S16(0) * 0.1f);
      return 1;
    case 12:
      PcmdSet(s, 5, PcmdRandom(s, 0.0f, r.S16(0) * 0.1f, -360.0f, 360.0f));
      return 1;
    case 14:
      PcmdSet(s, 6, r.U16(0) * 0.0001f);
      return 1;
    case 16:
      PcmdSet(s, 7, r.U16(0) * 0.0001f);
      return 1;
    case 18:
    case 19:
      PcmdSet(s, 9, static_cast<float>(r.U16(0)));
      PcmdSet(s, 10, r.U16(2) * 0.0001f);
      return 1;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
      PcmdSet(s, MW_AURAEX_PARAM_INSERT_EFFECT + (code - 23), r.U16(0) * 0.01f);
      return 1;
    case 31:
    case 64:
      if (r.U8(0) == 255) {
        for (int32_t id = 81; id <= 84; ++id) PcmdUnset(s, id);
        return 1;
      }
      PcmdSet(s, 81, static_cast<float>(r.U8(0)));
      if (code == 31) {
        PcmdSet(s, 82, r.U16(1) * 0.0001f);
        PcmdSet(s, 83, r.U16(3) * 0.01f);
        PcmdSet(s, 84, r.U16(5) * 0.01f);
      } else {
        PcmdSet(s, 82, PcmdRandom(s, r.U16(1) * 0.0001f, r.U16(3) * 0.0001f, 0.0f, 1.0f));
        PcmdSet(s, 83, PcmdRandom(s, r.U16(5) * 0.01f, r.U16(7) * 0.01f, 0.01f, 10.0f));
        PcmdSet(s, 84, r.U16(9) * 0.01f);
      }
      return 1;
    case 32:
      if (r.S16(0) < 0) {
        PcmdUnset(s, 79);
        PcmdUnset(s, 80);
      } else {
        PcmdSet(s, 79, r.U16(0) * 0.0001f);
        PcmdSet(s, 80, r.U16(2) * 0.0001f);
      }
      return 1;
    case 33: {
      const int32_t depth = info != nullptr ? mwAuraExPlaybackInfo_GetDepth(info) : 0;
      // Depths past the mask's 32 bits cannot be told apart: they share the top bit.
      const uint32_t bit = 1u << (depth < 0 ? 0 : (depth > 31 ? 31 : depth));
      const uint32_t mask = r.U8(0) != 0 ? bit : 0u;
      mwAuraExParameter_SetInt(s.a->set, MW_AURAEX_PARAM_TRACK_MUTE, static_cast<int32_t>(mask));
      PcmdSet(s, MW_AURAEX_PARAM_TRACK_FACTOR, mask != 0 ? 0.0f : 1.0f);
      return 1;
    }
    case 34:
      if (cfg != nullptr) {
        cfg->start_byte = static_cast<uint8_t>(r.U8(0));
        PcmdSet(s, 143, static_cast<float>(r.U8(1)));
      }
      return 1;
    case 36:
    case 38:
    case 40: {
      const int32_t base = code == 36 ? 123 : (code == 38 ? 127 : 131);
      PcmdSet(s, base, static_cast<float>(r.U16(0)));
      if (r.n >= 4) {
        PcmdSet(s, base + 1, static_cast<float>(r.U8(2)));
        PcmdSet(s, base + 2, r.U8(3) * 0.01f);
      }
      return 1;
    }
    case 37:
      PcmdSet(s, 126, static_cast<float>(r.U16(2)));
      return 1;
    case 39:
      PcmdSet(s, 130, r.U16(0) * 0.0001f);
      return 1;
    case 43: {
      if (cfg == nullptr) return 1;
      cfg->probability_checked = 1;
      const float draw = PcmdRandom(s, 0.0f, 100.0f, 0.0f, 100.0f);
      if (static_cast<uint32_t>(draw) < r.U8(0)) return 1;
      if (CmdHooks().cancel != nullptr)
        CmdHooks().cancel(2, info != nullptr ? info->player : nullptr,
                          mwAuraExPlaybackInfo_GetId(info));
      return 0;
    }
    case 44:
      PcmdBusSend(s, "BUS0", r.U16(0) * 0.0001f);
      return 1;
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58: {
      const char name[5] = {'B', 'U', 'S', static_cast<char>('1' + (code - 45) / 2), '\0'};
      PcmdBusSend(s, name, r.U16(0) * 0.0001f);
      return 1;
    }
    case 59: {
      const float base = r.U16(0) * 0.0001f;
      PcmdSet(s, 0, PcmdRandom(s, base, r.U16(2) * 0.0001f, 0.0f, std::fmax(base, 1.0f)));
      return 1;
    }
    case 60:
      PcmdSet(
          s, 3,
          PcmdRandom(s, static_cast<float>(r.S16(0)), static_cast<float>(r.S16(2)), -2400, 2400));
      return 1;
    case 61:
      PcmdSet(s, 5, PcmdRandom(s, r.S16(0) * 0.1f, r.S16(2) * 0.1f, -360, 360));
      return 1;
    case 62:
      PcmdSet(s, 6, PcmdRandom(s, 1.0f, r.U16(0) * 0.0001f, 0, 1));
      return 1;
    case 63:
      PcmdSet(s, 6, PcmdRandom(s, r.U16(0) * 0.0001f, r.U16(2) * 0.0001f, 0, 1));
      return 1;
    case 65:
      return cfg != nullptr ? PcmdCategories(s, r) : 1;
    case 66:
      PcmdSet(s, 96, r.U16(0) * 0.0001f);
      return 1;
    case 67: {
      const float inside = r.U16(0) * 0.0001f * 360.0f;
      const float outside = r.U16(2) * 0.0001f * 360.0f;
      if (CmdHooks().set_cone != nullptr) {
        CmdHooks().set_cone(s.a->set, inside, outside);
      } else {
        PcmdSet(s, 85, inside);
        PcmdSet(s, 86, outside);
      }
      return 1;
    }
    case 68:
      PcmdSet(s, 88, r.F32(0));
      return 1;
    case 69:
      PcmdSet(s, 89, r.F32(0));
      return 1;
    case 70:
      PcmdSet(s, 98, static_cast<float>(r.U8(0)));
      return 1;
    case 71:
      PcmdSet(s, 142,
              PcmdCurrent(s, 142) + PcmdRandom(s, static_cast<float>(r.U16(0)),
                                               static_cast<float>(r.S16(2)), 0, 60000));
      return 1;
    case 72:
      if (info != nullptr) info->cue_priority += static_cast<int32_t>(r.U8(0));
      return 1;
    case 73:
    case 79:
      return PcmdCueLimit(s, r, code);
    case 74:
      PcmdSet(s, 92, r.U16(0) * 0.01f);
      return 1;
    case 75:
    case 78:
    case 108:
      if (r.U16(0) != 0xFFFF)
        PcmdSet(s, code == 75 ? 93 : (code == 78 ? 94 : 95), static_cast<float>(r.U16(0)));
      return 1;
    case 76:
    case 77:
      PcmdSet(s, 11, static_cast<float>(r.U16(0)));
      PcmdSet(s, 12, static_cast<float>(r.U16(2)));
      return 1;
    case 83:
    case 84:
      PcmdSet(s, 11, static_cast<float>(r.U16(0)));
      return 1;
    case 85:
    case 86:
      PcmdSet(s, 12, static_cast<float>(r.U16(0)));
      return 1;
    case 80:
    case 81:
      if (s.a->cue_limit != nullptr) s.a->cue_limit->type = static_cast<uint16_t>(r.U8(0));
      if (code == 80 && info != nullptr) info->cue_priority += static_cast<int32_t>(r.U8(1));
      return 1;
    case 82:
      if (r.U8(0) != 0) PcmdSet(s, 145, static_cast<float>(r.U8(0)));
      return 1;
    case 87:
      PcmdSet(s, 0, r.U16(0) * 0.01f);
      return 1;
    case 88:
      PcmdSet(s, 0, PcmdRandom(s, 1.0f, r.U16(0) * 0.01f, 0, 1));
      return 1;
    case 89: {
      const float base = r.U16(0) * 0.01f;
      PcmdSet(s, 0, PcmdRandom(s, base, r.U16(2) * 0.01f, 0.0f, std::fmax(base, 1.0f)));
      return 1;
    }
    case 90:
      PcmdSet(s, 158, r.U16(0) * 0.01f);
      return 1;
    case 91:
    case 92:
    case 99:
      if (cfg != nullptr) PcmdInitial(cfg, s.a->sheet, code, r);
      return 1;
    case 93:
      if (cfg != nullptr && cfg->track != nullptr && CmdHooks().track_replace != nullptr)
        CmdHooks().track_replace(cfg->track, static_cast<uint8_t>(r.U8(0)));
      return 1;
    case 94:
      if (cfg != nullptr) {
        cfg->stamp_value = r.U32(0);
        cfg->stamp_id = static_cast<uint16_t>(r.U16(4));
        cfg->stamp_time_us = r.U64(6);
      }
      PcmdWriteU64(payload + 6, static_cast<uint64_t>(mwAuraExClock_GetTime()));
      return 1;
    case 95:
    case 96:
    case 97:
      PcmdSet(s, 151 + (code - 95), r.U16(0) * 0.01f);
      return 1;
    case 98: {
      MwAuraExBeatSyncRow row{};
      row.tempo = r.F32(0);
      row.beats_per_bar = static_cast<uint8_t>(r.U8(4));
      row.second = static_cast<uint8_t>(r.U8(5));
      row.sync_mask = r.U32(6);
      row.start = 0;
      row.end = 0xFFFFFFFEu;
      row.sampling_rate = 48000;
      return PcmdBeatSync(s, &row, 1);
    }
    case 100:
      return PcmdSelectorLabel(s, r.U16(0), r.U16(2));
    case 125:
      return PcmdSelectorLabel(s, r.U16(0), r.U32(2));
    case 101:
    case 102:
      if (cfg != nullptr) {
        uint16_t* v = code == 101 ? cfg->values_101 : cfg->values_102;
        v[0] = static_cast<uint16_t>(r.U16(0));
        v[1] = static_cast<uint16_t>(r.U16(2));
      }
      return 1;
    case 103:
      if (cfg != nullptr) cfg->byte_103 = static_cast<uint8_t>(r.U8(0));
      return 1;
    case 110:
      if (cfg != nullptr) cfg->byte_110 = static_cast<uint8_t>(r.U8(0));
      return 1;
    case 116:
      if (cfg != nullptr) cfg->byte_116 = static_cast<uint8_t>(r.U8(0));
      return 1;
    case 123:
      if (cfg != nullptr) cfg->byte_123 = static_cast<uint8_t>(r.U8(0));
      return 1;
    case 124:
      if (cfg != nullptr && r.U8(0) == 1) cfg->byte_124 = 1;
      return 1;
    case 126:
      if (cfg != nullptr) cfg->value_126 = static_cast<uint16_t>(r.U16(0));
      return 1;
    case 104:
    case 106:
    case 107:
    case 112:
    case 118:
      return 1;
    case 105:
      if (info != nullptr) info->behaviour = r.U8(0) != 0 ? 2 : 0;
      return 1;
    case 109:
      if (cfg != nullptr && cfg->slot_lock != 1) {
        const uint8_t b = static_cast<uint8_t>(r.U8(0));
        for (uint8_t& slot : cfg->slots) {
          if (slot == b) break;
          if (slot == 0xFF) {
            slot = b;
            break;
          }
        }
      }
      return 1;
    case 111:
      PcmdBusSend(s, PcmdString(s, r.U16(0)), r.U16(2) * 0.0001f);
      return 1;
    case 113: {
      if (info == nullptr || info->beat_sync != nullptr) return 1;
      constexpr int32_t kMaxRows = 32;
      MwAuraExBeatSyncRow rows[kMaxRows];
      const int32_t wanted = static_cast<int32_t>(r.U16(0));
      const int32_t first = static_cast<int32_t>(r.U16(2));
      int32_t n = 0;
      const MwAuraExCueSheetView* v = s.a->sheet;
      while (n < wanted && n < kMaxRows && v != nullptr && v->beat_sync_row != nullptr &&
             v->beat_sync_row(v->sheet, first + n, &rows[n]) == 1)
        ++n;
      if (n == 0) return 1;
      return PcmdBeatSync(s, rows, n);
    }
    case 114:
      if (info != nullptr) {
        info->positioning = static_cast<uint8_t>(r.U8(0));
        if (r.U8(0) != 0) {
          mwAuraExPlaybackInfo_DropSourceList(info);
          mwAuraExParameterSet_Reset(s.a->set);
        }
      }
      return 1;
    case 115:
      if (cfg != nullptr && cfg->track != nullptr && CmdHooks().track_beat_sync != nullptr)
        CmdHooks().track_beat_sync(cfg->track, r.U32(0), r.U32(4), r.U32(8));
      return 1;
    case 117:
      if (r.U8(0) == 1) PcmdSet(s, 150, 0.0f);
      return 1;
    case 119:
      if (cfg != nullptr && cfg->track != nullptr && CmdHooks().track_label_bitmap != nullptr)
        CmdHooks().track_label_bitmap(cfg->track, payload, r.n);
      return 1;
    case 120: {
      if (s.a->kind == MW_AURAEX_COMMANDS_TRACK) {
        if (cfg != nullptr) cfg->command_data = payload - 3;
        return 1;
      }
      const uint64_t stamp = r.U64(2);
      const uint64_t now = static_cast<uint64_t>(mwAuraExClock_GetTime());
      const uint64_t interval = static_cast<uint64_t>(r.U16(0)) * 1000;
      if (stamp != 0 && now >= stamp && now - stamp < interval) return 0;
      s.retrigger_stamp = payload + 2;
      return 1;
    }
    case 121:
      PcmdSet(s, 4, static_cast<float>(r.S16(0)));
      return 1;
    case 122:
      if (r.U8(0) == 1) PcmdSet(s, 100, 4.0f);
      return 1;
    case 4051:
    case 4052:
      if (cfg != nullptr && CmdHooks().track_mode != nullptr)
        CmdHooks().track_mode(cfg->track, cfg->item, static_cast<uint8_t>(code == 4051 ? 1 : 2));
      return 1;
    default:
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2010022401:Not support parameter(%d)",
                         static_cast<uintptr_t>(code));
      return 1;
  }
}

}  // namespace

int32_t mwAuraExSequencer_ApplyParameterCommands(const MwAuraExParameterCommandArgs* args) {
  if (args == nullptr || args->set == nullptr ||
      (args->begin == nullptr) != (args->end == nullptr) || args->end < args->begin) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121500", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  PcmdState s{};
  s.a = args;
  s.rng = args->rng != nullptr ? args->rng : mwAuraEx_GetRng();
  int32_t go_on = 1;
  uint8_t* at = args->begin;
  while (at != nullptr && at < args->end && go_on == 1) {
    const int64_t left = args->end - at;
    if (left < 2) break;  // no room for a code: the range ends the list
    const int32_t code = (at[0] << 8) | at[1];
    if (code == 0) break;
    if (left < 3 || at[2] > left - 3 || at[2] < PcmdNeededBytes(code)) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2026121501:Parameter command %d is truncated.",
                         static_cast<uintptr_t>(code));
      break;
    }
    const PcmdReader r{at + 3, at[2]};
    go_on = PcmdRun(s, code, r, at + 3);
    at += 3 + at[2];
  }
  if (go_on == 1 && s.categories_entered && args->config != nullptr &&
      args->config->info != nullptr) {
    MwAuraExPlaybackInfo* info = args->config->info;
    if ((info->pause_flags & 2u) != 0) {
      info->cue_limit_state = 2;
    } else if (mwAuraExPlaybackInfo_RegisterCueLimits(info) == 0) {
      go_on = 0;
    }
  }
  if (go_on == 1 && args->kind == MW_AURAEX_COMMANDS_CUE) {
    if (!s.set11) mwAuraExParameter_Set(args->set, MW_AURAEX_PARAM_PAN_CENTRE, 0.0f);
    if (!s.set12) mwAuraExParameter_Set(args->set, MW_AURAEX_PARAM_PAN_LFE, 0.0f);
  }
  if (go_on == 1 && args->kind == MW_AURAEX_COMMANDS_WAVEFORM && !s.set98 &&
      PcmdSheetVersion(s) <= MW_AURAEX_CUE_SHEET_PAN_TYPE_VERSION)
    mwAuraExParameter_Set(args->set, MW_AURAEX_PARAM_PAN_TYPE, 0.0f);
  if (go_on == 1 && s.retrigger_stamp != nullptr)
    PcmdWriteU64(s.retrigger_stamp, static_cast<uint64_t>(mwAuraExClock_GetTime()));
  return go_on;
}

void mwAuraExSequencer_ApplyInitialCommands(uint8_t* begin, uint8_t* end,
                                            MwAuraCuePlayConfig* config) {
  if (begin == nullptr || end == nullptr || end < begin || config == nullptr) return;
  for (uint8_t* at = begin; end - at >= 3;) {
    const int32_t code = (at[0] << 8) | at[1];
    const int32_t n = at[2];
    if (code == 0 || n > end - at - 3) return;
    if ((code == 91 || code == 92 || code == 99) && n >= 2)
      PcmdInitial(config, config->sheet, code, PcmdReader{at + 3, n});
    at += 3 + n;
  }
}
