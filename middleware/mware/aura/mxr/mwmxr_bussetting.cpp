#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwaura_math.h"
#include "middleware/mware/aura/mxr/mwmxr.h"
#include "middleware/mware/aura/mxr/mwmxr_renderer.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/sound/mwaurasound_pan.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr const char* kBsAnalyzer = "MWARE/AmplitudeAnalyzer";
// Buses of the built-in table of SCFs without a bus table ("BUS0".."BUS7").
constexpr int32_t kBsBuiltinBuses = 8;

// Fade entries of a bus: its volume, then the parameters of each effect slot.
constexpr int32_t kBsEntriesPerBus = 1 + MW_MXR_MAX_EFFECTS;
constexpr int32_t kBsBusFades = 64;
constexpr int32_t kBsMaxParameters = 256;

// A volume fade of one bus.
struct BsBusFade {
  int32_t active;
  int64_t start_ms;
  int64_t duration_ms;
  float progress;
  float from;
  float to;
  int32_t curve;
  float strength;
};

// A setting attached to a rack; it heads the setting's work, followed by
// the bus map, the snapshot-fade values and the effects' work.
struct BsAttached {
  char name[MW_MXR_BUS_SETTING_NAME_MAX];
  char snapshot[MW_MXR_BUS_SETTING_NAME_MAX];  // "" when none
  uint16_t* map;                               // rack bus number by SCF bus index
  int32_t map_count;
  int32_t num_buses;
  int32_t first_bus;       // the setting's bus 0 in the SCF's bus table
  int32_t snapshot_index;  // -1 when none
  // Snapshot fade: every value that moves goes from the rack's state stored
  // when the fade started (`start`) to its target (`end`); the factor (0 the
  // setting, 1 the snapshot) moves from `from` to `to` alongside.
  int32_t fading;
  int64_t start_ms;
  int64_t duration_ms;
  float from;
  float to;
  float factor;
  // Per bus, kBsEntriesPerBus ranges of the value arrays: [0] the volume
  // (one value), [1 + k] the parameters of effect slot k.
  int32_t* first;
  int32_t* count;
  int32_t num_values;
  float* start;
  float* end;
  uint8_t* moving;
  BsBusFade bus_fades[kBsBusFades];
  void* allocated;  // the block to free, or null
};

constexpr int32_t kBsRecordBytes = (static_cast<int32_t>(sizeof(BsAttached)) + 15) / 16 * 16;

// The racks' settings; changed only under the AuraEx and Aura locks.
BsAttached* g_bs_racks[MW_MXR_BUS_SETTING_MAX_RACKS] = {};

bool BsRackIdValid(int32_t rack) { return rack >= 0 && rack < MW_MXR_BUS_SETTING_MAX_RACKS; }

// Both locks, in the order the server takes them.
struct BsLocks {
  BsLocks() {
    mwAuraEx_Lock();
    mwAura_Lock();
  }
  ~BsLocks() {
    mwAura_Unlock();
    mwAuraEx_Unlock();
  }
  BsLocks(const BsLocks&) = delete;
  BsLocks& operator=(const BsLocks&) = delete;
};

int32_t BsAlign16(int64_t bytes) { return static_cast<int32_t>((bytes + 15) / 16 * 16); }

// Entries of the bus map: one per SCF bus index.
int32_t BsMapCount() {
  if (mwAuraExScf_GetVersion() < MW_AURAEX_SCF_COUNTED_VERSION) return kBsBuiltinBuses;
  MwAuraExScfInformation info{};
  mwAuraExScf_GetInfo(&info);
  return std::clamp(info.dsp_bus_names, 0, 0xFFFF);
}

// What a rack offers a setting.
struct BsRack {
  MwMxrHn mixer = nullptr;
  int32_t buses = 0;
  int32_t channels = 0;
  int32_t rate = 0;
};
bool BsRackOf(int32_t rack, BsRack* out) {
  *out = BsRack{};
  if (!BsRackIdValid(rack)) return false;
  out->mixer = mxrRack_GetMixer(rack);
  if (out->mixer == nullptr) return false;
  out->buses = mwMxr_GetNumBuses(out->mixer);
  out->channels = mwMxr_GetNumOutputChannels(out->mixer);
  out->rate = mwMxr_GetSamplingRate(out->mixer);
  return out->buses > 0 && out->rate > 0;
}

// The effects of one bus: the description the mixer attaches from, and
// the settings blocks its configurations point to.
struct BsBusEffects {
  DspBusAttachSetting setting{};
  int32_t settings[MW_MXR_MAX_EFFECTS][4] = {};
};

void BsDescribe(const MwAuraExScfDspBus& bus, const BsRack& rack, BsBusEffects* out) {
  *out = BsBusEffects{};
  DspBusAttachSetting& d = out->setting;
  d.mixer = rack.mixer;
  d.num_effects = MW_MXR_MAX_EFFECTS;
  for (int32_t k = 0; k < MW_MXR_MAX_EFFECTS; ++k) {
    d.bypass[k] = 1;  // absent unless described below
    d.plugin_types[k] = 0;
    d.names[k] = nullptr;
  }
  for (int32_t k = 0; k < bus.num_effects && k < MW_MXR_MAX_EFFECTS; ++k) {
    const int32_t fx = bus.effects[k];
    const char* name = mwAuraExScf_GetDspFxName(fx);
    if (name == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017020702:DSP not founded in SCF file.");
      continue;
    }
    // The slot keeps the name: the interface's own (static) name outlives
    // the SCF.
    const DspInterface* ops = mwDspRegistry_Find(name);
    d.names[k] = ops != nullptr && ops->get_name != nullptr ? ops->get_name() : name;
    d.plugin_types[k] = 1;
    d.bypass[k] = 0;
    DspEffectConfig& c = d.configs[k];
    c.input_channels = rack.channels;
    c.output_channels = rack.channels;
    c.sampling_rate = rack.rate;
    c.max_samples_per_call = 256;
    c.settings = nullptr;
    c.name = d.names[k];
    float settings[4] = {};
    int32_t settings_count = 4;
    float parameters[256];
    int32_t parameter_count = 256;
    uint8_t extra = 0;
    if (mwAuraExScf_GetDspFxParameters(fx, settings, &settings_count, parameters, &parameter_count,
                                       &extra) >= 0) {
      std::memcpy(out->settings[k], settings, sizeof settings);
      c.settings = out->settings[k];
      d.bypass[k] = extra;
    }
  }
}

// The parameters the SCF gives an effect (what the attach sets), 0 when it
// gives none.
int32_t BsParameterCount(int32_t fx) {
  float settings[kBsMaxParameters];
  int32_t settings_count = kBsMaxParameters;
  float parameters[kBsMaxParameters];
  int32_t parameter_count = kBsMaxParameters;
  if (mwAuraExScf_GetDspFxParameters(fx, settings, &settings_count, parameters, &parameter_count,
                                     nullptr) < 0)
    return 0;
  return std::clamp(parameter_count, 0, kBsMaxParameters);
}

// The fade values of a setting: one volume per bus and every parameter of
// every effect; their bytes in the work (ranges, start and end values and
// the moving flags), each piece aligned to 16.
int32_t BsCountFadeValues(const MwAuraExScfDspSetting& setting) {
  int32_t values = 0;
  for (int32_t i = 0; i < setting.num_buses; ++i) {
    MwAuraExScfDspBus row{};
    values += 1;
    if (mwAuraExScf_GetDspBusInfo(setting.first_bus + i, &row) != 1) continue;
    for (int32_t k = 0; k < row.num_effects && k < MW_MXR_MAX_EFFECTS; ++k)
      values += BsParameterCount(row.effects[k]);
  }
  return values;
}
int64_t BsFadeBytes(int32_t num_buses, int32_t values) {
  const int64_t ranges = int64_t{num_buses} * kBsEntriesPerBus * 4;
  return 2 * BsAlign16(ranges) + 2 * BsAlign16(int64_t{values} * 4) + BsAlign16(values);
}

void BsReportWorkSizeFailure() {
  mwErr_Notify(MW_ERR_LEVEL_ERROR,
               "E2017091301:Failed to calculate work size for dsp bus setting.");
}

// The work size of a setting on a rack, -1 (reported) on failure.
int32_t BsWorkSize(int32_t rack, const char* name, MwAuraExScfDspSetting* setting,
                   BsRack* rack_info) {
  if (name == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013040400", MW_RESULT_INVALID_PARAMETER);
    BsReportWorkSizeFailure();
    return -1;
  }
  if (mwAuraExScf_GetDspSettingInfo(name, setting) != 1) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2012022841:\"%s\" is invalid DspBusSetting.",
                       reinterpret_cast<uintptr_t>(name));
    BsReportWorkSizeFailure();
    return -1;
  }
  if (!BsRackOf(rack, rack_info)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011122601", MW_RESULT_NOT_INITIALIZED);
    BsReportWorkSizeFailure();
    return -1;
  }
  int64_t total = 16 + kBsRecordBytes + BsAlign16(2 * int64_t{BsMapCount()}) +
                  BsFadeBytes(setting->num_buses, BsCountFadeValues(*setting));
  for (int32_t i = 0; i < setting->num_buses; ++i) {
    MwAuraExScfDspBus bus{};
    if (mwAuraExScf_GetDspBusInfo(setting->first_bus + i, &bus) != 1) break;  // the build reports
    BsBusEffects effects;
    BsDescribe(bus, *rack_info, &effects);
    const int32_t size = mwMxrBus_CalculateDspWorkSize(&effects.setting);
    if (size < 0) {
      BsReportWorkSizeFailure();
      return -1;
    }
    total += BsAlign16(size) + 16;
    if (total > 0x7FFFFFFF) {
      BsReportWorkSizeFailure();
      return -1;
    }
  }
  return static_cast<int32_t>(total);
}

// Neutral buses: no effects, volume 1, the identity matrix, sends only on
// bus 0 (which sends to itself).
void BsNeutralize(MwMxrHn mixer) {
  if (mixer == nullptr) return;
  mwMxr_Lock(mixer);
  const int32_t n = mwMxr_GetNumBuses(mixer);
  for (int32_t b = 0; b < n; ++b) {
    MwMxrBus* bus = mwMxr_GetBus(mixer, b);
    mwMxrBus_DetachDsps(bus);
    if (b != 0) mwMxrBus_ClearSends(bus);
    mwMxrBus_SetVolume(bus, 1.0f);
    mwMxrBus_ResetOutput(bus);
    mwMxrBus_CommitOutput(bus);
  }
  mwMxr_UpdateBusOrder(mixer);
  mwMxr_Unlock(mixer);
}

void BsApplyPan(MwMxrBus* bus, const float pan[3]) {
  MwAuraSendMatrix m{};
  m.inputs = MW_AURA_PAN_SPEAKERS;
  m.outputs = MW_AURA_PAN_SPEAKERS;
  if (pan[0] == 0.0f && pan[1] == 1.0f && pan[2] == 1.0f) {
    for (int32_t c = 0; c < MW_AURA_PAN_SPEAKERS; ++c)
      m.levels[c * MW_AURA_PAN_SPEAKERS + c] = 1.0f;
  } else {
    MwAuraPanBlock p{};
    p.angle = pan[0];
    p.interior_distance = pan[2];
    p.level = 1.0f;
    p.speaker_type = mwAuraPan_GetDefaultSpeakerType();
    p.spread = 1.0f;
    mwAuraPan_AnglePan(&m, &p);
    // Centre, LFE and the back pair pass straight through.
    for (const int32_t c : {2, 3, 6, 7}) m.levels[c * MW_AURA_PAN_SPEAKERS + c] = 1.0f;
  }
  mwMxrBus_SetMatrix(bus, MW_AURA_PAN_SPEAKERS, MW_AURA_PAN_SPEAKERS, m.levels);
}

// Builds the setting's buses into the rack; false (reported) leaves
// whatever was built for the caller to tear down.
bool BsBuild(int32_t rack, const MwAuraExScfDspSetting& setting, const BsRack& r, uint8_t* cursor,
             const uint8_t* end, BsAttached* a) {
  if (r.buses < setting.num_buses) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       rack == 0
                           ? "E2015011522:Number of bus is not enough. Must set %d or more to "
                             "num_buses of MwAuraExMxrConfig."
                           : "E2011061646:Number of bus is not enough. Must set %d or more to "
                             "num_buses of MwAuraExMxrRackConfig.",
                       static_cast<uintptr_t>(setting.num_buses));
    return false;
  }
  for (int32_t i = 0; i < setting.num_buses; ++i) {
    MwAuraExScfDspBus row{};
    MwMxrBus* bus = mwMxr_GetBus(r.mixer, i);
    if (mwAuraExScf_GetDspBusInfo(setting.first_bus + i, &row) != 1 || bus == nullptr) {
      mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                          "E2026121574:DSP bus setting \"%s\" has no bus %d in the SCF.",
                          reinterpret_cast<uintptr_t>(a->name), static_cast<uintptr_t>(i));
      return false;
    }
    BsBusEffects effects;
    BsDescribe(row, r, &effects);
    const int32_t size = mwMxrBus_CalculateDspWorkSize(&effects.setting);
    if (size < 0) return false;
    if (size > 0) {
      if (cursor + BsAlign16(size) + 16 > end) return false;  // sized by the work size
      if (mwMxrBus_AttachDsps(bus, &effects.setting, cursor, BsAlign16(size) + 16) != 0)
        return false;
      cursor += BsAlign16(size) + 16;
    }
    mwMxr_Lock(r.mixer);
    BsApplyPan(bus, row.pan);
    mwMxrBus_SetVolume(bus, row.volume);
    for (int32_t s = 0; s < row.num_sends; ++s) {
      const MwAuraExScfDspSend& send = row.sends[s];
      if (send.destination < r.buses)
        mwMxrBus_SetSend(bus, send.destination, send.type, send.level);
    }
    mwMxrBus_CommitOutput(bus);
    // Every effect with its parameters from the SCF.
    for (int32_t k = 0; k < row.num_effects && k < MW_MXR_MAX_EFFECTS; ++k) {
      DspInstance* slot = &bus->slots[k];
      if (slot->operations == nullptr || slot->handle == nullptr) continue;
      float settings[256];
      int32_t settings_count = 256;
      float parameters[256];
      int32_t parameter_count = 256;
      if (mwAuraExScf_GetDspFxParameters(row.effects[k], settings, &settings_count, parameters,
                                         &parameter_count, nullptr) < 0)
        continue;
      for (int32_t p = 0; p < parameter_count; ++p) mwDsp_SetParameter(slot, p, parameters[p]);
      mwDsp_ApplyParameters(slot);
    }
    // An analyser reports for the bus it sits on.
    if (DspInstance* analyzer = mwMxrBus_FindDsp(bus, kBsAnalyzer); analyzer != nullptr) {
      mwDsp_SetParameter(analyzer, 0, static_cast<float>(i));
      mwDsp_ApplyParameters(analyzer);
    }
    mwMxr_Unlock(r.mixer);
    const uint16_t scf_index = mwAuraExScf_GetBusIndexByName(row.name);
    if (scf_index != MW_AURAEX_SCF_NOT_FOUND && scf_index < a->map_count)
      a->map[scf_index] = static_cast<uint16_t>(i);
  }
  mwMxr_Lock(r.mixer);
  mwMxr_UpdateBusOrder(r.mixer);
  mwMxr_Unlock(r.mixer);
  return true;
}

// Carves the fade values from the work at cursor; the cursor after them.
uint8_t* BsLayOutFadeValues(const MwAuraExScfDspSetting& setting, BsAttached* a, uint8_t* cursor) {
  const int32_t values = BsCountFadeValues(setting);
  const int32_t ranges = setting.num_buses * kBsEntriesPerBus;
  a->first = reinterpret_cast<int32_t*>(cursor);
  cursor += BsAlign16(int64_t{ranges} * 4);
  a->count = reinterpret_cast<int32_t*>(cursor);
  cursor += BsAlign16(int64_t{ranges} * 4);
  a->start = reinterpret_cast<float*>(cursor);
  cursor += BsAlign16(int64_t{values} * 4);
  a->end = reinterpret_cast<float*>(cursor);
  cursor += BsAlign16(int64_t{values} * 4);
  a->moving = cursor;
  cursor += BsAlign16(values);
  a->num_values = values;
  std::fill(a->moving, a->moving + values, uint8_t{0});
  int32_t next = 0;
  for (int32_t i = 0; i < setting.num_buses; ++i) {
    int32_t* first = a->first + i * kBsEntriesPerBus;
    int32_t* count = a->count + i * kBsEntriesPerBus;
    first[0] = next++;
    count[0] = 1;
    MwAuraExScfDspBus row{};
    const bool has_row = mwAuraExScf_GetDspBusInfo(setting.first_bus + i, &row) == 1;
    for (int32_t k = 0; k < MW_MXR_MAX_EFFECTS; ++k) {
      first[1 + k] = next;
      count[1 + k] = has_row && k < row.num_effects ? BsParameterCount(row.effects[k]) : 0;
      next += count[1 + k];
    }
  }
  return cursor;
}

int32_t BsMapForVoices(int32_t rack, int32_t bus) {
  const uint16_t n = mwMxrBusSetting_GetBusNumber(rack, bus);
  return n == MW_MXR_BUS_NONE ? -1 : n;
}

}  // namespace

int32_t mwMxrBusSetting_CalculateWorkSize(int32_t rack, const char* name) {
  MwAuraExScfDspSetting setting{};
  BsRack r;
  return BsWorkSize(rack, name, &setting, &r);
}

int32_t mwMxrBusSetting_Attach(int32_t rack, const char* name, void* work, int32_t work_size) {
  if (name == nullptr || !BsRackIdValid(rack)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013040401", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (g_bs_racks[rack] != nullptr) mwMxrBusSetting_Detach(rack);
  MwAuraExScfDspSetting setting{};
  BsRack r;
  const int32_t need = BsWorkSize(rack, name, &setting, &r);
  if (need < 0) return need;
  void* allocated = nullptr;
  if (work == nullptr && work_size == 0) {
    allocated = mwAura_Allocate(need);
    if (allocated == nullptr) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2015070207:Required memory(%d byte) is too large to allocate memory. "
                         "Please review DSP BUS Effect parameters.",
                         static_cast<uintptr_t>(need));
      return MW_RESULT_NO_MEMORY;
    }
    work = allocated;
    work_size = need;
  }
  {
    BsLocks locks;
    if (work == nullptr || work_size < need) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014112801", MW_RESULT_NO_MEMORY);
      mwAura_Free(allocated);
      return MW_RESULT_NO_MEMORY;
    }
    auto* base =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + 15) & ~uintptr_t{15});
    auto* a = new (base) BsAttached{};
    std::strncpy(a->name, setting.name, sizeof a->name - 1);  // longer names are cut
    a->map = reinterpret_cast<uint16_t*>(base + kBsRecordBytes);
    a->map_count = BsMapCount();
    a->num_buses = setting.num_buses;
    a->first_bus = setting.first_bus;
    a->snapshot_index = -1;
    a->allocated = allocated;
    std::fill(a->map, a->map + a->map_count, MW_MXR_BUS_NONE);
    uint8_t* cursor = base + kBsRecordBytes + BsAlign16(2 * int64_t{a->map_count});
    cursor = BsLayOutFadeValues(setting, a, cursor);
    if (!BsBuild(rack, setting, r, cursor, static_cast<uint8_t*>(work) + work_size, a)) {
      BsNeutralize(r.mixer);
      mwAura_Free(allocated);
      return -1;
    }
    g_bs_racks[rack] = a;
    mwAuraSound_SetBusMap(BsMapForVoices);
    mwAuraSound_RefreshBusSends();
  }
  return 0;
}

int32_t mwMxrBusSetting_Detach(int32_t rack) {
  if (!BsRackIdValid(rack)) return MW_RESULT_INVALID_PARAMETER;
  if (mxrRack_GetMixer(0) == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012032341", MW_RESULT_NOT_INITIALIZED);
    return MW_RESULT_NOT_INITIALIZED;
  }
  BsAttached* a = g_bs_racks[rack];
  if (a == nullptr) return 0;
  void* allocated = a->allocated;
  {
    BsLocks locks;
    g_bs_racks[rack] = nullptr;
    BsNeutralize(mxrRack_GetMixer(rack));
    mwAuraSound_RefreshBusSends();
  }
  mwAura_Free(allocated);
  return 0;
}

void mwMxrBusSetting_DetachAll() {
  if (mxrRack_GetMixer(0) == nullptr) {
    // The racks are gone with their buses: only the records are left.
    for (BsAttached*& a : g_bs_racks) {
      if (a == nullptr) continue;
      void* allocated = a->allocated;
      a = nullptr;
      mwAura_Free(allocated);
    }
    mwAuraSound_SetBusMap(nullptr);
    return;
  }
  for (int32_t rack = 0; rack < MW_MXR_BUS_SETTING_MAX_RACKS; ++rack)
    if (g_bs_racks[rack] != nullptr) mwMxrBusSetting_Detach(rack);
  // Nothing attached: the voices' bus indices pass through again.
  mwAuraSound_SetBusMap(nullptr);
}

const char* mwMxrBusSetting_GetAttachedName(int32_t rack) {
  return BsRackIdValid(rack) && g_bs_racks[rack] != nullptr ? g_bs_racks[rack]->name : nullptr;
}

int32_t mwMxrBusSetting_AttachDefault() {
  int64_t size = 0;
  const void* image = mwAuraExScf_GetImage(&size);
  if (mwAuraExScf_IsAttached() == 0) return 0;
  // With the SCF's tables up the voices' bus indices go through the bus
  // numbers even before (or without) any setting: "MasterOut" is bus 0.
  if (image == nullptr || mxrRack_GetMixer(0) == nullptr) {
    mwAuraSound_SetBusMap(BsMapForVoices);  // no server mixes without racks
    mwAuraSound_RefreshBusSends();
    return 0;
  }
  {
    BsLocks locks;
    mwAuraSound_SetBusMap(BsMapForVoices);
    mwAuraSound_RefreshBusSends();
  }
  MwAuraExScfRequirements requirements{};
  if (mwAuraExScf_ReadRequirements(image, size, &requirements) != 1 ||
      requirements.limits.default_dsp_bus_setting[0] == '\0')
    return 0;
  return mwMxrBusSetting_Attach(0, requirements.limits.default_dsp_bus_setting, nullptr, 0) == 0
             ? 1
             : -1;
}

uint16_t mwMxrBusSetting_GetBusNumber(int32_t rack, int32_t scf_bus) {
  if (scf_bus == -1) return MW_MXR_BUS_NONE;
  if (mwAuraExScf_IsAttached() == 0) return static_cast<uint16_t>(scf_bus);
  const BsAttached* a = BsRackIdValid(rack) ? g_bs_racks[rack] : nullptr;
  if (a == nullptr) a = g_bs_racks[0];
  if (a != nullptr)
    return scf_bus >= 0 && scf_bus < a->map_count ? a->map[scf_bus] : MW_MXR_BUS_NONE;
  bool any = false;
  for (const BsAttached* r : g_bs_racks) any = any || r != nullptr;
  if (!any && mwAuraExScf_GetVersion() > 0x1090000 &&
      scf_bus == mwAuraExScf_GetBusIndexByName("MasterOut"))
    return 0;
  return static_cast<uint16_t>(scf_bus);
}

int32_t mwMxrBusSetting_SetEffectParameters(int32_t rack, int32_t bus, const char* effect,
                                            const float* values, int32_t bytes) {
  MwMxrHn mixer = BsRackIdValid(rack) ? mxrRack_GetMixer(rack) : nullptr;
  if (mixer == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017062023:Failed to get MXR handle.");
    return -1;
  }
  if (effect == nullptr || values == nullptr || bytes < 0 || bus < 0 ||
      bus >= mwMxr_GetNumBuses(mixer) || std::strcmp(effect, kBsAnalyzer) == 0)
    return -1;
  mwMxr_Lock(mixer);
  DspInstance* slot = mwMxrBus_FindDsp(mwMxr_GetBus(mixer, bus), effect);
  if (slot != nullptr) {
    for (int32_t i = 0; i < bytes / 4; ++i) mwDsp_SetParameter(slot, i, values[i]);
    mwDsp_ApplyParameters(slot);
  }
  mwMxr_Unlock(mixer);
  return slot != nullptr ? 0 : -1;
}

namespace {

// Stores the rack's current state as the start (and, until a target is
// set, the end) of every fade value; nothing moves yet.
void BsStoreState(BsAttached* a, MwMxrHn mixer) {
  for (int32_t i = 0; i < a->num_buses; ++i) {
    MwMxrBus* bus = mwMxr_GetBus(mixer, i);
    const int32_t* first = a->first + i * kBsEntriesPerBus;
    const int32_t* count = a->count + i * kBsEntriesPerBus;
    if (bus == nullptr) continue;
    a->start[first[0]] = bus->sends.target_volume;
    for (int32_t k = 0; k < MW_MXR_MAX_EFFECTS; ++k) {
      DspInstance* slot = &bus->slots[k];
      for (int32_t p = 0; p < count[1 + k]; ++p)
        a->start[first[1 + k] + p] = slot->handle != nullptr ? mwDsp_GetParameter(slot, p) : 0.0f;
    }
  }
  std::copy(a->start, a->start + a->num_values, a->end);
  std::fill(a->moving, a->moving + a->num_values, uint8_t{0});
}

// Sets the targets of the values a snapshot names: its own values
// (toward the snapshot) or the setting's (back from it). Parameters the
// snapshot treats as switches or counts do not move gradually: they take
// their target at the start of the fade.
void BsTargetSnapshot(BsAttached* a, int32_t index, bool toward) {
  MwAuraExScfDspSnapshot snapshot{};
  if (mwAuraExScf_GetDspSnapshotByIndex(index, &snapshot) != 1) return;
  for (int32_t i = 0; i < snapshot.num_effects; ++i) {
    int32_t bus = 0, slot = 0, fx = 0;
    MwAuraExScfDspBus row{};
    if (mwAuraExScf_GetDspSnapshotEffect(&snapshot, i, &bus, &slot, &fx) != 1 || bus < 0 ||
        bus >= a->num_buses || slot < 0 || slot >= MW_MXR_MAX_EFFECTS ||
        mwAuraExScf_GetDspBusInfo(a->first_bus + bus, &row) != 1 || slot >= row.num_effects)
      continue;
    const int32_t first = a->first[bus * kBsEntriesPerBus + 1 + slot];
    const int32_t count = a->count[bus * kBsEntriesPerBus + 1 + slot];
    float base[kBsMaxParameters] = {};
    float at_start[kBsMaxParameters] = {};
    float target[kBsMaxParameters] = {};
    const int32_t length = count * 4;
    const int32_t base_bytes =
        mwAuraExScf_InterpolateDspFx(row.effects[slot], row.effects[slot], 0.0f, base, length);
    const int32_t start_bytes =
        mwAuraExScf_InterpolateDspFx(row.effects[slot], fx, 0.0f, at_start, length);
    const int32_t target_bytes =
        toward ? mwAuraExScf_InterpolateDspFx(row.effects[slot], fx, 1.0f, target, length)
               : base_bytes;
    if (base_bytes < 0 || start_bytes < 0 || target_bytes < 0) continue;
    if (!toward) std::copy(base, base + kBsMaxParameters, target);
    const int32_t n = std::min({count, base_bytes / 4, start_bytes / 4, target_bytes / 4});
    for (int32_t p = 0; p < n; ++p) {
      a->end[first + p] = target[p];
      a->moving[first + p] = 1;
      // A switch: the snapshot's value already at factor 0.
      if (at_start[p] != base[p]) a->start[first + p] = target[p];
    }
  }
  for (int32_t i = 0; i < snapshot.num_volumes; ++i) {
    int32_t bus = 0;
    float volume = 1.0f;
    MwAuraExScfDspBus row{};
    if (mwAuraExScf_GetDspSnapshotVolume(&snapshot, i, &bus, &volume) != 1 || bus < 0 ||
        bus >= a->num_buses || mwAuraExScf_GetDspBusInfo(a->first_bus + bus, &row) != 1)
      continue;
    const int32_t at = a->first[bus * kBsEntriesPerBus];
    a->end[at] = toward ? volume : row.volume;
    a->moving[at] = 1;
    if (bus < kBsBusFades) a->bus_fades[bus].active = 0;  // the snapshot takes the volume over
  }
}

// Puts every moving value at `progress` between its start and its end.
void BsApplyFadeValues(MwMxrHn mixer, const BsAttached* a, float progress) {
  mwMxr_Lock(mixer);
  for (int32_t i = 0; i < a->num_buses; ++i) {
    MwMxrBus* bus = mwMxr_GetBus(mixer, i);
    if (bus == nullptr) continue;
    const int32_t* first = a->first + i * kBsEntriesPerBus;
    const int32_t* count = a->count + i * kBsEntriesPerBus;
    const auto value = [&](int32_t at) {
      return a->start[at] + (a->end[at] - a->start[at]) * progress;
    };
    if (a->moving[first[0]] != 0) {
      mwMxrBus_SetVolume(bus, value(first[0]));
      mwMxrBus_CommitOutput(bus);
    }
    for (int32_t k = 0; k < MW_MXR_MAX_EFFECTS; ++k) {
      DspInstance* slot = &bus->slots[k];
      if (slot->handle == nullptr) continue;
      bool changed = false;
      for (int32_t p = 0; p < count[1 + k]; ++p) {
        if (a->moving[first[1 + k] + p] == 0) continue;
        mwDsp_SetParameter(slot, p, value(first[1 + k] + p));
        changed = true;
      }
      if (changed) mwDsp_ApplyParameters(slot);
    }
  }
  mwMxr_Unlock(mixer);
}

float BsProgress(int64_t now_ms, int64_t start_ms, int64_t duration_ms) {
  if (duration_ms <= 0) return 1.0f;
  const int64_t elapsed = std::max<int64_t>(now_ms - start_ms, 0);
  return std::min(static_cast<float>(elapsed) / static_cast<float>(duration_ms), 1.0f);
}

void BsStepFade(int32_t rack, BsAttached* a, int64_t now_ms) {
  const float progress = BsProgress(now_ms, a->start_ms, a->duration_ms);
  a->factor = a->from + (a->to - a->from) * progress;
  if (MwMxrHn mixer = mxrRack_GetMixer(rack); mixer != nullptr)
    BsApplyFadeValues(mixer, a, progress);
  if (progress < 1.0f) return;
  a->fading = 0;
  if (a->to == 0.0f) {  // back at the setting's own values
    a->snapshot_index = -1;
    a->snapshot[0] = '\0';
  }
}

void BsStepBusFade(MwMxrHn mixer, int32_t number, BsBusFade* f, int64_t now_ms) {
  f->progress = BsProgress(now_ms, f->start_ms, f->duration_ms);
  const float shaped = mwMath_FadeCurveEx(f->curve, f->progress, f->strength);
  MwMxrBus* bus = mwMxr_GetBus(mixer, number);
  if (bus != nullptr) {
    mwMxr_Lock(mixer);
    mwMxrBus_SetVolume(bus, f->from + (f->to - f->from) * shaped);
    mwMxrBus_CommitOutput(bus);
    mwMxr_Unlock(mixer);
  }
  if (f->progress >= 1.0f) f->active = 0;
}

}  // namespace

int32_t mwMxrBusSetting_StartSnapshot(int32_t rack, const char* snapshot, int32_t time_ms) {
  BsAttached* a = BsRackIdValid(rack) ? g_bs_racks[rack] : nullptr;
  if (a == nullptr) return -1;
  MwAuraExScfDspSnapshot found{};
  if (snapshot != nullptr && mwAuraExScf_GetDspSnapshotByName(a->name, snapshot, &found) != 1)
    return -1;
  BsLocks locks;
  MwMxrHn mixer = mxrRack_GetMixer(rack);
  if (mixer == nullptr) return -1;
  if (snapshot == nullptr && a->snapshot_index < 0) return 0;  // already at the setting
  // The fade starts from where the rack is now, whatever moved it there
  // (an earlier fade, effect parameters set by name, a bus fade).
  mwMxr_Lock(mixer);
  BsStoreState(a, mixer);
  mwMxr_Unlock(mixer);
  // What the snapshot being left changed goes back to the setting; what
  // the new one names goes to its values.
  if (a->snapshot_index >= 0 && (snapshot == nullptr || found.index != a->snapshot_index))
    BsTargetSnapshot(a, a->snapshot_index, false);
  if (snapshot != nullptr) {
    if (found.index != a->snapshot_index) a->factor = 0.0f;  // measured toward the new one
    BsTargetSnapshot(a, found.index, true);
    a->snapshot_index = found.index;
    std::memset(a->snapshot, 0, sizeof a->snapshot);
    std::strncpy(a->snapshot, found.name, sizeof a->snapshot - 1);
    a->to = 1.0f;
  } else {
    a->to = 0.0f;
  }
  a->from = a->factor;
  a->start_ms = mwAuraExClock_GetTime() / 1000;
  a->duration_ms = std::max(time_ms, 0);
  a->fading = 1;
  if (time_ms <= 0) BsStepFade(rack, a, a->start_ms);
  return 0;
}

const char* mwMxrBusSetting_GetSnapshotName(int32_t rack) {
  const BsAttached* a = BsRackIdValid(rack) ? g_bs_racks[rack] : nullptr;
  return a != nullptr && a->snapshot_index >= 0 ? a->snapshot : nullptr;
}

float mwMxrBusSetting_GetSnapshotFactor(int32_t rack) {
  const BsAttached* a = BsRackIdValid(rack) ? g_bs_racks[rack] : nullptr;
  return a != nullptr ? a->factor : 0.0f;
}

int32_t mwMxrBusSetting_StartBusFade(int32_t rack, int32_t bus, float volume, int32_t time_ms,
                                     int32_t curve, float strength) {
  BsAttached* a = BsRackIdValid(rack) ? g_bs_racks[rack] : nullptr;
  MwMxrHn mixer = a != nullptr ? mxrRack_GetMixer(rack) : nullptr;
  if (mixer == nullptr || bus < 0 || bus >= kBsBusFades || bus >= mwMxr_GetNumBuses(mixer) ||
      curve < 0 || curve > 4 || !(strength >= 0.0f && strength <= 2.0f) ||
      !(volume >= 0.0f && volume <= 1000.0f)) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2026121575:Invalid bus volume fade (rack %d, bus %d).",
                        static_cast<uintptr_t>(rack), static_cast<uintptr_t>(bus));
    return -1;
  }
  BsLocks locks;
  BsBusFade& f = a->bus_fades[bus];
  // The bus fade takes the volume over from a snapshot fade.
  if (bus < a->num_buses) a->moving[a->first[bus * kBsEntriesPerBus]] = 0;
  mwMxr_Lock(mixer);
  f.from = mwMxr_GetBus(mixer, bus)->sends.target_volume;
  mwMxr_Unlock(mixer);
  f.to = volume;
  f.curve = curve;
  f.strength = strength;
  f.progress = 0.0f;
  f.start_ms = mwAuraExClock_GetTime() / 1000;
  f.duration_ms = std::max(time_ms, 0);
  f.active = 1;
  if (time_ms <= 0) BsStepBusFade(mixer, bus, &f, f.start_ms);
  return 0;
}

float mwMxrBusSetting_GetBusFadeProgress(int32_t rack, int32_t bus) {
  const BsAttached* a = BsRackIdValid(rack) ? g_bs_racks[rack] : nullptr;
  if (a == nullptr || bus < 0 || bus >= kBsBusFades || a->bus_fades[bus].active == 0) return -1.0f;
  return a->bus_fades[bus].progress;
}

void mwMxrBusSetting_ServerStage(const MwAuraExStageArgs* args) {
  if (args == nullptr) return;
  // The stage holds the AuraEx lock, which every change of the records
  // takes; the effects and volumes change under their mixer's lock.
  for (int32_t rack = 0; rack < MW_MXR_BUS_SETTING_MAX_RACKS; ++rack) {
    BsAttached* a = g_bs_racks[rack];
    if (a == nullptr) continue;
    if (a->fading != 0) BsStepFade(rack, a, args->now_ms);
    MwMxrHn mixer = mxrRack_GetMixer(rack);
    if (mixer == nullptr) continue;
    for (int32_t bus = 0; bus < kBsBusFades; ++bus)
      if (a->bus_fades[bus].active != 0)
        BsStepBusFade(mixer, bus, &a->bus_fades[bus], args->now_ms);
  }
}

float mwMxrBusSetting_DecibelsToAmplitude(float decibels) {
  return std::pow(10.0f, decibels * 0.05f);
}
