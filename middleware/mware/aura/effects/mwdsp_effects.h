#pragma once
// The built-in effects of the effect library and the shape they share.
//
// Every effect is one constant DspInterface (aura/mxr/mwmxr_dsp.h) that the
// registry lists in this order, the position being the effect's index:
//   0 "MWARE/Biquad"        7 "MWARE/Flanger"            14 "MWARE/I3DL2Reverb"
//   1 "MWARE/Bandpass"      8 "MWARE/Distortion"         15 "MWARE/MultiTapDelay"
//   2 "MWARE/Delay"         9 "MWARE/Compressor"         16 "MWARE/Limiter"
//   3 "MWARE/Echo"         10 "MWARE/3BandsEQ"           17 "MWARE/Matrix"
//   4 "MWARE/PitchShifter" 11 "MWARE/32BandsEQ"          18 "MWARE/BitCrusher"
//   5 "MWARE/Reverb"       12 "MWARE/AmplitudeAnalyzer"  19 "MWARE/Phaser"
//   6 "MWARE/Chorus"       13 "MWARE/Surrounder"         20 "MWARE/HeadphoneVirtualSurround"
// A getter gives null while its effect is not part of the build; the
// registry then leaves that name out.
//
// Contract common to every effect:
// - calculate_work_size: -1 for a null configuration or a zero input
//   channel, output channel, rate or maximum-samples count (see
//   mwDspEffect_IsConfigValid); the size covers the instance record,
//   placed at the work start rounded up to 16, and all its buffers.
// - create: null for a null configuration or work or a size below the work
//   size; stores the channel count, the rate as a float, the maximum
//   samples per call and the parameters at their defaults, and (unless the
//   effect says otherwise) applies them once. Nothing is allocated outside
//   the work.
// - set_parameter stores into the instance's parameter array when the index
//   is below the effect's parameter count (else nothing); get_parameter
//   gives the stored value or 0. A stored value takes effect only at
//   apply_parameters, which clamps every parameter into its range and
//   derives the processing state; process never reads the array.
// - process with silent_input: an effect without memory reports silent
//   output at once; one with memory (filters, delays, reverbs) processes
//   zeros until its state has decayed and then reports silent output
//   (writing nothing); non-silent input after reported silence starts from
//   cleared state.
// - Channel pointers: at most MW_MXR_MAX_CHANNELS (8) per side; inputs and
//   outputs may be the same buffers only where an effect says so.
#include <cstring>

#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mxr/mwmxr_dsp.h"

// Histories below this magnitude count as silence for the filter effects.
inline constexpr float MW_DSP_SILENCE_LEVEL = 0.000030517578f;  // 2^-15
// The level (about -90 dB) below which a feedback tail counts as gone.
inline constexpr float MW_DSP_TAIL_FLOOR = 3.0554878e-5f;

// Non-zero when config is present and none of its counts is zero.
inline bool mwDspEffect_IsConfigValid(const DspEffectConfig* config) {
  return config != nullptr && config->input_channels != 0 && config->output_channels != 0 &&
         config->sampling_rate != 0 && config->max_samples_per_call != 0;
}

// A float parameter converted to an integer (toward zero) the way every
// effect does it; NaN and values beyond +-2^30 give -1 (no valid choice),
// where a plain conversion would be undefined.
inline int32_t mwDspEffect_ParameterToInt(float value) {
  if (!(value > -1073741824.0f && value < 1073741824.0f)) return -1;
  return static_cast<int32_t>(value);
}

// Word `word` (0..3) of the configuration's settings block read as a float,
// or fallback when the block is missing.
inline float mwDspEffect_SettingFloat(const DspEffectConfig* config, int32_t word, float fallback) {
  if (config == nullptr || config->settings == nullptr || word < 0 || word > 3) return fallback;
  float value;
  memcpy(&value, &config->settings[word], sizeof value);
  return value;
}

// ---- Levels and dynamics ------------------------------------------------------
const DspInterface* mwDspEffect_Compressor();
const DspInterface* mwDspEffect_Limiter();
const DspInterface* mwDspEffect_AmplitudeAnalyzer();

// ---- Filters and equalisers -----------------------------------------------------
const DspInterface* mwDspEffect_Biquad();
const DspInterface* mwDspEffect_Bandpass();
const DspInterface* mwDspEffect_3BandsEq();
const DspInterface* mwDspEffect_32BandsEq();

// ---- Delays -----------------------------------------------------------------------
const DspInterface* mwDspEffect_Delay();
const DspInterface* mwDspEffect_Echo();
const DspInterface* mwDspEffect_MultiTapDelay();

// ---- Reverbs, pitch and modulation -----------------------------------------------
const DspInterface* mwDspEffect_Reverb();
const DspInterface* mwDspEffect_I3dl2Reverb();
const DspInterface* mwDspEffect_PitchShifter();
const DspInterface* mwDspEffect_Chorus();
const DspInterface* mwDspEffect_Flanger();
const DspInterface* mwDspEffect_Phaser();

// ---- Simple effects and surround ---------------------------------------------------
const DspInterface* mwDspEffect_Distortion();
const DspInterface* mwDspEffect_BitCrusher();
const DspInterface* mwDspEffect_Matrix();
const DspInterface* mwDspEffect_Surrounder();
const DspInterface* mwDspEffect_HeadphoneVirtualSurround();
