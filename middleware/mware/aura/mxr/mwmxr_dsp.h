#pragma once
// Effects that a mixer bus runs in its slots: the operations table every
// effect offers, its configuration, the instance a bus slot holds, and the
// registry that finds an effect by its interface name.
//
// The registry holds the 21 built-in effects of the effect library (see
// aura/effects/mwdsp_effects.h for their interfaces and the common shape of
// an effect) and whatever a front library registers in addition.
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
inline constexpr int32_t MW_DSP_NUM_BUILTINS = 21;
inline constexpr const char* MW_DSP_EFFECTS_VERSION =
    "\nMW Audio Effect/PCx86 Ver.1.01.11 Build:Feb 26 2019 16:49:03\n";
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
// The version banner stored when the built-ins were registered (empty
// before).
const char* mwDspRegistry_GetVersionString();
// Bytes of work of the named effect for config; -1 (reported) for an
// unknown name or a failing effect.
int32_t mwDspRegistry_CalculateWorkSize(const char* name, const DspEffectConfig* config);
// The named effect created in work; an empty instance (reported) for an
// unknown name, an instance without handle when the effect fails. The name
// field stays null.
DspInstance mwDspRegistry_CreateInstance(const char* name, const DspEffectConfig* config,
                                         void* work, int32_t work_size);

// ---- Checked calls of an effect ----------------------------------------------
// Each reports "<code>:Invalid parameter." and does nothing further when a
// pointer it needs is missing.

// Bytes of work; -1 (reported) on failure.
int32_t mwDsp_CalculateWorkSize(const DspInterface* operations, const DspEffectConfig* config);
// The instance handle, or null (reported).
void* mwDsp_Create(const DspInterface* operations, const DspEffectConfig* config, void* work,
                   int32_t work_size);
// Destroys the effect and clears the handle.
void mwDsp_Destroy(DspInstance* instance);
void mwDsp_Reset(DspInstance* instance);
void mwDsp_Process(DspInstance* instance, const float* const* inputs, float* const* outputs,
                   int32_t samples, int32_t silent_input, int32_t* silent_output);
void mwDsp_SetParameter(DspInstance* instance, int32_t index, float value);
// The stored value; 0 for a missing instance or an index out of range.
float mwDsp_GetParameter(DspInstance* instance, int32_t index);
void mwDsp_ApplyParameters(DspInstance* instance);
void mwDsp_GetChannels(DspInstance* instance, int32_t* input_channels, int32_t* output_channels);
// The stored name, or null (reported) when there is none.
const char* mwDsp_GetName(const DspInstance* instance);
// Plugin type 1: name; type 2: the previewer bridge; else null.
const char* mwDsp_ResolveName(int32_t plugin_type, const char* name);
