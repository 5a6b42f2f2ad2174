#pragma once
// The record header and operations table shared by the software renderer's
// effects (filters, level meter). The renderer writes an effect's parameters
// straight into the array the header points at and then calls update.
#include "middleware/mware/aura/mwaura_engine.h"

// Configuration handed to an effect: the sampling rate is the second field.
struct MwMxrEffectConfig {
  int32_t reserved;
  int32_t sampling_rate;
};

struct MwMxrEffectOperations {
  int32_t (*work_size)(const MwMxrEffectConfig* config);
  // The record, aligned to 16 inside the work; null when the work is short.
  void* (*create)(const MwMxrEffectConfig* config, void* work, int32_t size);
  void (*destroy)(void* record);
  void (*reset)(void* record);
  // inputs: channels buffers of input_samples; *samples: in, the renderer's
  // block length; out, the samples produced; *out_channels: channels
  // produced into outputs (8 buffers of the block length).
  void (*process)(void* record, int32_t channels, int32_t input_samples, const float* const* inputs,
                  int32_t* out_channels, int32_t* samples, float* const* outputs);
  void (*update)(void* record);
};

struct MwMxrEffectHeader {
  const MwMxrEffectOperations* operations;
  int32_t number;
  int32_t num_parameters;
  float* parameters;
};
