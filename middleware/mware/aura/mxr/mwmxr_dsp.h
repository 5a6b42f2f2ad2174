#pragma once
// Effects that a mixer bus runs in its slots: the operations table every
// effect offers, its configuration, the instance a bus slot holds, and the
// registry that finds an effect by its interface name.
//
// The registry holds the built-in effects of this library ("MWARE/Biquad"
// and "MWARE/Bandpass", the filters of dsp/mwmxr_filter.h) and whatever a
// front library registers in addition.
#include "middleware/mware/base/mw_types.h"

// Configuration handed to an effect's work-size and create operations.
struct DspEffectConfig {
  int32_t input_channels;
  int32_t output_channels;
  int32_t sampling_rate;
  int32_t max_samples_per_call;
  int32_t reserved;
  const int32_t* settings;  // four values from the sound data, or null
  const char* name;
};

struct DspInterface {
  const char* (*get_name)();
  // Bytes of work; -1 when the configuration is null or holds a zero count.
  int32_t (*calculate_work_size)(const DspEffectConfig* config);
  // The instance at the work start rounded up to 16; null when the work is
  // short or missing.
  void* (*create)(const DspEffectConfig* config, void* work, int32_t work_size);
  void (*destroy)(void* instance);
  void (*reset)(void* instance);
  // Reads samples floats of every input channel and writes every output
  // channel. With silent_input set the effect may report silent output
  // (*silent_output = 1, nothing written) once its own tail has died away.
  void (*process)(void* instance, const float* const* inputs, float* const* outputs,
                  int32_t samples, int32_t silent_input, int32_t* silent_output);
  void (*set_parameter)(void* instance, int32_t index, float value);
  float (*get_parameter)(void* instance, int32_t index);
  void (*apply_parameters)(void* instance);
  void (*get_channels)(void* instance, int32_t* input_channels, int32_t* output_channels);
};

// An effect in a bus slot: used when both operations and handle are set.
struct DspInstance {
  const DspInterface* operations;
  void* handle;
  const char* name;
};

inline constexpr int32_t MW_DSP_REGISTRY_SIZE = 277;
inline constexpr const char* MW_DSP_PREVIEWER_BRIDGE_NAME = "MWARE/VST2_4BridgeForPreviewer";

// Registers the built-in effects once (later calls do nothing).
void mwDspRegistry_RegisterBuiltins();
// Appends an interface after the built-ins; 0, or -1 (nothing changed) for
// a null interface, a name already registered or a full registry.
int32_t mwDspRegistry_Register(const DspInterface* operations);
// The interface whose name equals name exactly; null for a null or empty
// name or no match.
const DspInterface* mwDspRegistry_Find(const char* name);
// Empties the registry; the next lookup registers the built-ins again.
void mwDspRegistry_Finalize();
// Plugin type 1: name; type 2: the previewer bridge; else null.
const char* mwDsp_ResolveName(int32_t plugin_type, const char* name);
