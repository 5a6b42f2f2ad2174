#include "middleware/mware/aura/mxr/mwmxr_dsp.h"

#include <cstring>
#include <mutex>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/base/mw_error.h"

namespace {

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

using DspGetter = const DspInterface* (*)();
// Registration order = index of a built-in effect.
constexpr DspGetter kDspBuiltins[MW_DSP_NUM_BUILTINS] = {mwDspEffect_Biquad,
                                                         mwDspEffect_Bandpass,
                                                         mwDspEffect_Delay,
                                                         mwDspEffect_Echo,
                                                         mwDspEffect_PitchShifter,
                                                         mwDspEffect_Reverb,
                                                         mwDspEffect_Chorus,
                                                         mwDspEffect_Flanger,
                                                         mwDspEffect_Distortion,
                                                         mwDspEffect_Compressor,
                                                         mwDspEffect_3BandsEq,
                                                         mwDspEffect_32BandsEq,
                                                         mwDspEffect_AmplitudeAnalyzer,
                                                         mwDspEffect_Surrounder,
                                                         mwDspEffect_I3dl2Reverb,
                                                         mwDspEffect_MultiTapDelay,
                                                         mwDspEffect_Limiter,
                                                         mwDspEffect_Matrix,
                                                         mwDspEffect_BitCrusher,
                                                         mwDspEffect_Phaser,
                                                         mwDspEffect_HeadphoneVirtualSurround};

const char* g_dsp_version = "";

void RegisterBuiltinsLocked(DspRegistry& r) {
  if (r.registered) return;
  g_dsp_version = MW_DSP_EFFECTS_VERSION;
  r.count = 0;
  for (DspGetter getter : kDspBuiltins) {
    const DspInterface* operations = getter();
    if (operations != nullptr) r.table[r.count++] = operations;
  }
  r.registered = true;
}

void ReportDspParameterError(const char* code) { mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, code, -2); }

bool DspInstanceUsable(const DspInstance* instance) {
  return instance != nullptr && instance->operations != nullptr && instance->handle != nullptr;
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

const char* mwDspRegistry_GetVersionString() { return g_dsp_version; }

int32_t mwDspRegistry_CalculateWorkSize(const char* name, const DspEffectConfig* config) {
  const DspInterface* operations = mwDspRegistry_Find(name);
  if (operations == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2017020201:Specified DSP name(=%s) was not found.",
                       reinterpret_cast<uintptr_t>(name != nullptr ? name : ""));
    return -1;
  }
  return mwDsp_CalculateWorkSize(operations, config);
}

DspInstance mwDspRegistry_CreateInstance(const char* name, const DspEffectConfig* config,
                                         void* work, int32_t work_size) {
  const DspInterface* operations = mwDspRegistry_Find(name);
  if (operations == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2017020200:Specified DSP(name:%s) was not found in registered DSP "
                       "interfaces.",
                       reinterpret_cast<uintptr_t>(name != nullptr ? name : ""));
    return DspInstance{nullptr, nullptr, nullptr};
  }
  return DspInstance{operations, mwDsp_Create(operations, config, work, work_size), nullptr};
}

int32_t mwDsp_CalculateWorkSize(const DspInterface* operations, const DspEffectConfig* config) {
  if (operations == nullptr || config == nullptr) {
    ReportDspParameterError("E2017041801");
    return -1;
  }
  const int32_t size = operations->calculate_work_size(config);
  if (size < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2017041802:Failed to caluculate DSP(name:%s) work size.",
                       reinterpret_cast<uintptr_t>(operations->get_name()));
    return -1;
  }
  return size;
}

void* mwDsp_Create(const DspInterface* operations, const DspEffectConfig* config, void* work,
                   int32_t work_size) {
  if (operations == nullptr || config == nullptr || work == nullptr || work_size < 0) {
    ReportDspParameterError("E2017041922");
    return nullptr;
  }
  void* handle = operations->create(config, work, work_size);
  if (handle == nullptr)
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2017041923:Failed to create DSP (name:%s).",
                       reinterpret_cast<uintptr_t>(operations->get_name()));
  return handle;
}

void mwDsp_Destroy(DspInstance* instance) {
  if (!DspInstanceUsable(instance)) {
    ReportDspParameterError("E2017041803");
    return;
  }
  instance->operations->destroy(instance->handle);
  instance->handle = nullptr;
}

void mwDsp_Reset(DspInstance* instance) {
  if (!DspInstanceUsable(instance)) {
    ReportDspParameterError("E2017041804");
    return;
  }
  instance->operations->reset(instance->handle);
}

void mwDsp_Process(DspInstance* instance, const float* const* inputs, float* const* outputs,
                   int32_t samples, int32_t silent_input, int32_t* silent_output) {
  if (!DspInstanceUsable(instance) || inputs == nullptr || outputs == nullptr ||
      silent_output == nullptr) {
    ReportDspParameterError("E2017041805");
    return;
  }
  instance->operations->process(instance->handle, inputs, outputs, samples, silent_input,
                                silent_output);
}

void mwDsp_SetParameter(DspInstance* instance, int32_t index, float value) {
  if (!DspInstanceUsable(instance)) {
    ReportDspParameterError("E2017041806");
    return;
  }
  instance->operations->set_parameter(instance->handle, index, value);
}

float mwDsp_GetParameter(DspInstance* instance, int32_t index) {
  if (!DspInstanceUsable(instance)) {
    ReportDspParameterError("E2017041807");
    return 0.0f;
  }
  return instance->operations->get_parameter(instance->handle, index);
}

void mwDsp_ApplyParameters(DspInstance* instance) {
  if (!DspInstanceUsable(instance)) {
    ReportDspParameterError("E2017041808");
    return;
  }
  instance->operations->apply_parameters(instance->handle);
}

void mwDsp_GetChannels(DspInstance* instance, int32_t* input_channels, int32_t* output_channels) {
  if (!DspInstanceUsable(instance) || input_channels == nullptr || output_channels == nullptr) {
    ReportDspParameterError("E2017041809");
    return;
  }
  instance->operations->get_channels(instance->handle, input_channels, output_channels);
}

const char* mwDsp_GetName(const DspInstance* instance) {
  if (instance == nullptr) {
    ReportDspParameterError("E2017060810");
    return nullptr;
  }
  if (instance->name == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017071301:Invalid effect name.");
    return nullptr;
  }
  return instance->name;
}
