#pragma once
// PCM building blocks of the low-level engine: the linear sample-rate
// converter that runs between a player's decoder and its voice, and the
// conversions from planar float channels to the interleaved formats that
// outputs hand to a device.
//
// The mixing primitives (add, add with a gain, add with a gain ramped
// linearly across a block, 16 samples per step) are the engine's block
// helpers mwMxr_VectorAdd, mwMxr_VectorMulAdd and mwMxr_VectorRampMulAdd
// in mwaura_engine.h; mixers use those.
#include "middleware/mware/base/mw_types.h"

// ---- Resampler ---------------------------------------------------------------

inline constexpr int32_t MW_AURA_RESAMPLER_ONE = 4096;           // step of no conversion
inline constexpr int32_t MW_AURA_RESAMPLER_MAX_STEP = 8 * 4096;  // at most 8:1 down
inline constexpr int32_t MW_AURA_RESAMPLER_HISTORY = 9;          // words per channel
inline constexpr int32_t MW_AURA_RESAMPLER_MAX_CHANNELS = 8;

// State of one converter. Positions and the step are in 1/4096 of an input
// sample. Each channel keeps the last 8 input samples of the previous block
// (and a spare word) so that a block boundary is seamless.
struct MwAuraResampler {
  int32_t reload;    // 4096 / step while the step is below 4096, else 0
  int32_t step;      // input samples per output sample, x 4096; 4096 = no conversion
  int64_t position;  // of the next output, relative to the next block's first input
  int32_t channels;
  float* history;  // channels x MW_AURA_RESAMPLER_HISTORY words, after the record
};

// Bytes for a converter of 1..8 channels (the record, 8 bytes of alignment
// slack and one history per channel); -1 for another count.
int32_t mwAuraResampler_CalculateWorkSize(int32_t channels);
// Builds a converter in work (zeroed; no conversion until a ratio is set).
// Null for a bad channel count, a null or too small work area.
MwAuraResampler* mwAuraResampler_Create(int32_t channels, void* work, int32_t size);
// Sets the ratio: step = min(output x 8, input) x 4096 / output, at least 1.
// A step of exactly 4096 clears the histories and the position. Null, or a
// rate not above 0, reports "E2016110710:Invalid parameter." and gives -1;
// else 0.
int32_t mwAuraResampler_SetRatio(MwAuraResampler* resampler, int32_t input_rate,
                                 int32_t output_rate);
// Clears the histories and the position (a new stream starts).
void mwAuraResampler_Reset(MwAuraResampler* resampler);
// 1 when the step differs from 4096.
int32_t mwAuraResampler_IsConverting(const MwAuraResampler* resampler);
// The number of outputs that mwAuraResampler_Process makes from the next
// block of n inputs: n when not converting.
int32_t mwAuraResampler_GetOutputCount(const MwAuraResampler* resampler, int32_t n);
// Converts one block of n samples per channel (inputs[c], c < channels) into
// outputs[c]; each output is linearly interpolated between the two input
// samples around its position (the first output of a block may lie between
// the previous block's last sample and this block's first). The outputs
// must hold mwAuraResampler_GetOutputCount(n) samples; at most capacity are
// written, and positions past capacity are dropped so that the ratio holds.
// Without conversion the block is copied. Returns the outputs written, 0 for
// bad arguments.
int32_t mwAuraResampler_Process(MwAuraResampler* resampler, const float* const* inputs, int32_t n,
                                float* const* outputs, int32_t capacity);

// ---- Float conversions ------------------------------------------------------
//
// Each takes `channels` planar float channels of `samples` samples and writes
// interleaved frames of `slots` samples (slot s takes channel s; slots past
// the channels are written as 0, channels past the slots are dropped). At
// most output_bytes / (slots x sample size) frames are written. They return
// the frames written, 0 for null pointers or non-positive counts.

// Samples copied as they are.
int32_t mwAuraPcm_FloatToFloat(const float* const* inputs, int32_t channels, int32_t samples,
                               float* output, int32_t slots, int32_t output_bytes);
// 16-bit: x x 32768 rounded toward zero, clamped to -32768..32767 (1.0 gives
// 32767).
int32_t mwAuraPcm_FloatToInt16(const float* const* inputs, int32_t channels, int32_t samples,
                               int16_t* output, int32_t slots, int32_t output_bytes);
// 24-bit in 32: x x 8388608 rounded toward zero, clamped to
// -8388608..8388607, shifted left by 8 (1.0 gives 0x7FFFFF00).
int32_t mwAuraPcm_FloatToInt24In32(const float* const* inputs, int32_t channels, int32_t samples,
                                   int32_t* output, int32_t slots, int32_t output_bytes);
