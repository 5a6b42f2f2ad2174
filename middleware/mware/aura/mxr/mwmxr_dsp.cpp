#include "middleware/mware/aura/mxr/mwmxr_dsp.h"

#include <cstring>
#include <mutex>

#include "middleware/mware/dsp/mwdsp_vector.h"
#include "middleware/mware/dsp/mwmxr_filter.h"

namespace {

// ---- The filters of dsp/mwmxr_filter.h as bus effects ----------------------

// The adapter record in front of the filter's own record.
struct alignas(16) MxrFilterSlot {
  MwMxrFilterEffect* effect;
  int32_t channels;
};

constexpr int32_t kFilterSlotBytes = static_cast<int32_t>(sizeof(MxrFilterSlot));

int32_t FilterSlotWorkSize(const DspEffectConfig* config) {
  if (config == nullptr || config->input_channels == 0 || config->output_channels == 0 ||
      config->sampling_rate == 0 || config->max_samples_per_call == 0)
    return -1;
  return 15 + kFilterSlotBytes + MW_MXR_FILTER_WORK_SIZE;
}

using FilterCreate = MwMxrFilterEffect* (*)(const MwMxrEffectConfig*, void*, int32_t);

void* FilterSlotCreate(const DspEffectConfig* config, void* work, int32_t work_size,
                       FilterCreate create) {
  if (config == nullptr || work == nullptr || work_size < FilterSlotWorkSize(config))
    return nullptr;
  auto* slot = static_cast<MxrFilterSlot*>(mwAlignPtr(work, 16));
  uint8_t* rest = reinterpret_cast<uint8_t*>(slot) + kFilterSlotBytes;
  const int32_t rest_size = work_size - static_cast<int32_t>(rest - static_cast<uint8_t*>(work));
  const MwMxrEffectConfig effect_config{0, config->sampling_rate};
  MwMxrFilterEffect* effect = create(&effect_config, rest, rest_size);
  if (effect == nullptr) return nullptr;
  slot->effect = effect;
  slot->channels =
      config->input_channels < MW_MXR_MAX_CHANNELS ? config->input_channels : MW_MXR_MAX_CHANNELS;
  return slot;
}

void* BiquadSlotCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  return FilterSlotCreate(config, work, work_size, mwMxrBiquadEffect_Create);
}
void* BandpassSlotCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  return FilterSlotCreate(config, work, work_size, mwMxrBandPassEffect_Create);
}
void FilterSlotDestroy(void* instance) {
  mwMxrFilterEffect_Destroy(static_cast<MxrFilterSlot*>(instance)->effect);
}
void FilterSlotReset(void* instance) {
  mwMxrFilterEffect_Reset(static_cast<MxrFilterSlot*>(instance)->effect);
}
void FilterSlotProcess(void* instance, const float* const* inputs, float* const* outputs,
                       int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* slot = static_cast<MxrFilterSlot*>(instance);
  int32_t produced_channels = 0;
  int32_t produced = samples;
  mwMxrFilterEffect_Process(slot->effect, slot->channels, silent_input ? 0 : samples, inputs,
                            &produced_channels, &produced, outputs);
  if (produced == 0) {
    *silent_output = 1;
    return;
  }
  *silent_output = 0;
  for (int32_t c = produced_channels; c < slot->channels; ++c)
    mwDsp_ZeroFloats(outputs[c], samples);
}
void FilterSlotSetParameter(void* instance, int32_t index, float value) {
  MwMxrFilterEffect* e = static_cast<MxrFilterSlot*>(instance)->effect;
  if (index >= 0 && index < e->header.num_parameters) e->header.parameters[index] = value;
}
float FilterSlotGetParameter(void* instance, int32_t index) {
  const MwMxrFilterEffect* e = static_cast<MxrFilterSlot*>(instance)->effect;
  return index >= 0 && index < e->header.num_parameters ? e->header.parameters[index] : 0.0f;
}
void FilterSlotApply(void* instance) {
  MwMxrFilterEffect* e = static_cast<MxrFilterSlot*>(instance)->effect;
  e->header.operations->update(e);
}
void FilterSlotChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  const auto* slot = static_cast<MxrFilterSlot*>(instance);
  *input_channels = slot->channels;
  *output_channels = slot->channels;
}

const char* BiquadName() { return "MWARE/Biquad"; }
const char* BandpassName() { return "MWARE/Bandpass"; }

const DspInterface kBiquadSlot = {
    BiquadName,      FilterSlotWorkSize, BiquadSlotCreate,       FilterSlotDestroy,
    FilterSlotReset, FilterSlotProcess,  FilterSlotSetParameter, FilterSlotGetParameter,
    FilterSlotApply, FilterSlotChannels};
const DspInterface kBandpassSlot = {
    BandpassName,    FilterSlotWorkSize, BandpassSlotCreate,     FilterSlotDestroy,
    FilterSlotReset, FilterSlotProcess,  FilterSlotSetParameter, FilterSlotGetParameter,
    FilterSlotApply, FilterSlotChannels};

// ---- Registry --------------------------------------------------------------

struct DspRegistry {
  std::mutex lock;
  bool registered = false;
  int32_t count = 0;
  const DspInterface* table[MW_DSP_REGISTRY_SIZE] = {};
};

DspRegistry& Registry() {
  static DspRegistry registry;
  return registry;
}

// Under the registry lock.
const DspInterface* FindLocked(const DspRegistry& r, const char* name) {
  for (int32_t i = 0; i < r.count; ++i)
    if (strcmp(r.table[i]->get_name(), name) == 0) return r.table[i];
  return nullptr;
}

void RegisterBuiltinsLocked(DspRegistry& r) {
  if (r.registered) return;
  r.count = 0;
  r.table[r.count++] = &kBiquadSlot;
  r.table[r.count++] = &kBandpassSlot;
  r.registered = true;
}

}  // namespace

void mwDspRegistry_RegisterBuiltins() {
  DspRegistry& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  RegisterBuiltinsLocked(r);
}

int32_t mwDspRegistry_Register(const DspInterface* operations) {
  if (operations == nullptr || operations->get_name == nullptr) return -1;
  const char* name = operations->get_name();
  if (name == nullptr || name[0] == '\0') return -1;
  DspRegistry& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  RegisterBuiltinsLocked(r);
  if (FindLocked(r, name) != nullptr || r.count >= MW_DSP_REGISTRY_SIZE) return -1;
  r.table[r.count++] = operations;
  return 0;
}

const DspInterface* mwDspRegistry_Find(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  DspRegistry& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  RegisterBuiltinsLocked(r);
  return FindLocked(r, name);
}

void mwDspRegistry_Finalize() {
  DspRegistry& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.count = 0;
  r.registered = false;
}

const char* mwDsp_ResolveName(int32_t plugin_type, const char* name) {
  if (plugin_type == 1) return name;
  if (plugin_type == 2) return MW_DSP_PREVIEWER_BRIDGE_NAME;
  return nullptr;
}
