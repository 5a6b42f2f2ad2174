// "MWARE/Compressor", "MWARE/Limiter" and "MWARE/AmplitudeAnalyzer".
//
// The analyser publishes the levels of its bus in the program-wide level
// table (dsp/mwdsp_math.h, mwDsp_SetPreset: per id a valid word and per
// channel {peak power, RMS, 0, 0}); a compressor or limiter with a
// side-chain id reads its levels from there instead of its own input.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/dsp/mwdsp_biquad.h"
#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr int32_t kDynCompressorParameters = 9;
constexpr int32_t kDynLimiterParameters = 6;
// Longest piece the compressor's side-chain filter works on at once.
constexpr int32_t kDynScratchSamples = 256;
constexpr float kDynMinOutputGain = 1.5848932e-5f;  // -96 dB
constexpr float kDynMaxOutputGain = 251.18864f;     // +48 dB

// ---- Level table -----------------------------------------------------------------

struct DynLevels {
  bool valid;
  float peak_power[MW_MXR_MAX_CHANNELS];
  float rms[MW_MXR_MAX_CHANNELS];
};

float DynWordFloat(uint32_t word) {
  float value;
  memcpy(&value, &word, sizeof value);
  return value;
}

uint32_t DynFloatWord(float value) {
  uint32_t word;
  memcpy(&word, &value, sizeof word);
  return word;
}

DynLevels DynReadLevels(int32_t id) {
  uint32_t words[MW_DSP_PRESET_WORDS];
  mwDsp_GetPreset(words, id);
  DynLevels levels{};
  levels.valid = words[0] == 1;
  for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) {
    levels.peak_power[c] = DynWordFloat(words[1 + 4 * c]);
    levels.rms[c] = DynWordFloat(words[2 + 4 * c]);
  }
  return levels;
}

void DynPublishLevels(int32_t id, int32_t channels, const MwDspBlockLevel* stats) {
  uint32_t words[MW_DSP_PRESET_WORDS] = {};
  words[0] = 1;
  for (int32_t c = 0; c < channels; ++c) {
    words[1 + 4 * c] = DynFloatWord(stats[c].peak_power);
    words[2 + 4 * c] = DynFloatWord(stats[c].rms_sum);
  }
  mwDsp_SetPreset(id, words);
}

// ---- Gain computer shared by compressor and limiter --------------------------------

struct alignas(16) DynGainState {
  int32_t channels;
  int32_t block;  // longest piece worked with one gain step
  float rate;
  int32_t side_chain;
  MwDspBlockLevel stats[MW_MXR_MAX_CHANNELS];
  float gain[MW_MXR_MAX_CHANNELS];
  float previous[MW_MXR_MAX_CHANNELS];
  int32_t jumped[MW_MXR_MAX_CHANNELS];  // this piece's gain step took no time
  float threshold;
  float slope;
  int32_t attack;
  int32_t release;
  float output_gain;
  float link;
};

void DynInitGainState(DynGainState* g, const DspEffectConfig* config) {
  g->channels = std::clamp(config->input_channels, 0, MW_MXR_MAX_CHANNELS);
  g->block = std::max(config->max_samples_per_call, 1);
  g->rate = static_cast<float>(config->sampling_rate);
  const float side = mwDspEffect_SettingFloat(config, 1, 0.0f);
  // Ids beyond the table stay ids (they read as "no levels"), bounded so
  // that the conversion is defined.
  g->side_chain = side >= 1.0f ? static_cast<int32_t>(std::min(side, 65536.0f)) : 0;
}

int32_t DynTimeSamples(float rate, float ms, float longest) {
  return static_cast<int32_t>(rate * mwDsp_Clamp(ms, 0.0f, longest) * 0.001f);
}

// Moves channel c's gain toward the level x over n samples.
void DynComputeGain(DynGainState* g, int32_t c, float x, int32_t n) {
  float static_gain = 1.0f;
  if (x > g->threshold && g->threshold > 0.0f)
    static_gain = ((x - g->threshold) * g->slope + g->threshold) / x;
  const float target = static_gain * g->output_gain;
  g->previous[c] = g->gain[c];
  const int32_t time = g->gain[c] > target ? g->attack : g->release;
  if (time < n) {
    g->gain[c] = target;
  } else {
    const float f = static_cast<float>(n) / static_cast<float>(time);
    g->gain[c] = (1.0f - f) * g->gain[c] + f * target;
  }
  g->jumped[c] = time == 0 ? 1 : 0;
  if (time == 0) g->previous[c] = g->gain[c];
}

void DynLinkGains(DynGainState* g) {
  if (g->link == 0.0f || g->channels == 0) return;
  const float m = *std::min_element(g->gain, g->gain + g->channels);
  for (int32_t c = 0; c < g->channels; ++c) {
    if (g->gain[c] > m) g->gain[c] = (1.0f - g->link) * g->gain[c] + g->link * m;
    // A gain that jumped stays unramped after linking too; ramping from the
    // unlinked value would pull the gain back toward it at every piece.
    if (g->jumped[c] != 0) g->previous[c] = g->gain[c];
  }
}

void DynResetGains(DynGainState* g) {
  for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) {
    g->gain[c] = g->output_gain;
    g->previous[c] = g->output_gain;
  }
  memset(g->stats, 0, sizeof g->stats);
}

// out = in x gain, ramped from the previous gain when the two differ.
void DynApplyGain(const float* in, float* out, int32_t n, float from, float to) {
  if (from == to) {
    if (to == 0.0f) {
      mwDsp_ZeroFloats(out, n);
    } else if (to == 1.0f) {
      if (out != in) mwDsp_CopyFloats(out, in, n);
    } else {
      mwDsp_ScaleTail(out, in, n, to);
    }
    return;
  }
  mwDsp_ScaleRamp(out, in, n, from, to);
}

// Silent input: every channel's gain moves toward the level 0.
void DynRelaxGains(DynGainState* g, int32_t n) {
  for (int32_t c = 0; c < g->channels; ++c) DynComputeGain(g, c, 0.0f, n);
}

// ---- Compressor ---------------------------------------------------------------------

enum DynFilterType : int32_t {
  kDynFilterNone = 0,
  kDynFilterLowPass = 1,
  kDynFilterHighPass = 2,
  kDynFilterBandPass = 3,
  kDynFilterNotch = 4,
};

struct alignas(16) DynCompressor {
  DynGainState g;
  MwDspBiquadState filter_states[MW_MXR_MAX_CHANNELS];
  MwDspBiquad filter;
  int32_t filter_type;
  float parameters[kDynCompressorParameters];
  float scratch[kDynScratchSamples];
};

int32_t DynCompressorWorkSize(const DspEffectConfig* config) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  return static_cast<int32_t>(sizeof(DynCompressor)) + 15;
}

void DynCompressorApply(void* instance) {
  auto* d = static_cast<DynCompressor*>(instance);
  DynGainState& g = d->g;
  const float* p = d->parameters;
  g.threshold = mwDsp_Clamp(p[0], 0.0f, 1.0f);
  // A ratio of 0 or below has no meaningful slope: no compression.
  g.slope = p[1] > 0.0f ? 1.0f / p[1] : 1.0f;
  g.attack = DynTimeSamples(g.rate, p[2], 3000.0f);
  g.release = DynTimeSamples(g.rate, p[3], 50000.0f);
  g.output_gain = mwDsp_Clamp(p[4], kDynMinOutputGain, kDynMaxOutputGain);
  g.link = mwDsp_Clamp(p[5], 0.0f, 1.0f);
  const auto type = mwDspEffect_ParameterToInt(p[6]);
  const float frequency = mwDsp_Clamp(p[7], 24.0f, 24000.0f);
  const float q = mwDsp_Clamp(p[8], 0.0f, 10.0f);
  float a[3];
  float b[3];
  switch (type) {
    case kDynFilterNone:
      d->filter_type = kDynFilterNone;
      return;
    case kDynFilterLowPass:
      mwDspBiquad_DesignLowPass(g.rate, frequency, q, a, b);
      break;
    case kDynFilterHighPass:
      mwDspBiquad_DesignHighPass(g.rate, frequency, q, a, b);
      break;
    case kDynFilterBandPass:
      mwDspBiquad_DesignBandPass(g.rate, frequency, q, a, b);
      break;
    case kDynFilterNotch:
      mwDspBiquad_DesignNotch(g.rate, frequency, q, a, b);
      break;
    default:
      return;  // an unknown type keeps the current filter
  }
  d->filter_type = type;
  mwDspBiquad_Normalize(&d->filter, a, b);
}

void* DynCompressorCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (config == nullptr || work == nullptr || work_size < DynCompressorWorkSize(config))
    return nullptr;
  auto* d = static_cast<DynCompressor*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(d), 0, sizeof *d);
  DynInitGainState(&d->g, config);
  const float defaults[kDynCompressorParameters] = {
      1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, d->g.rate * 0.5f, 1.0f};
  memcpy(d->parameters, defaults, sizeof defaults);
  DynCompressorApply(d);
  DynResetGains(&d->g);
  return d;
}

void DynCompressorReset(void* instance) {
  auto* d = static_cast<DynCompressor*>(instance);
  memset(d->filter_states, 0, sizeof d->filter_states);
  DynResetGains(&d->g);
}

// True when a valid side chain shows a non-zero level on some channel.
bool DynSideChainActive(const DynGainState& g, bool use_rms) {
  if (g.side_chain <= 0) return false;
  const DynLevels levels = DynReadLevels(g.side_chain);
  if (!levels.valid) return false;
  for (int32_t c = 0; c < g.channels; ++c)
    if ((use_rms ? levels.rms[c] : levels.peak_power[c]) != 0.0f) return true;
  return false;
}

// Levels of one piece: the side chain's or the input's own.
void DynMeasure(DynGainState* g, const float* const* inputs, int32_t offset, int32_t n,
                int32_t mode, float levels[MW_MXR_MAX_CHANNELS]) {
  if (g->side_chain > 0) {
    const DynLevels table = DynReadLevels(g->side_chain);
    for (int32_t c = 0; c < g->channels; ++c) {
      if (!table.valid) {
        levels[c] = 0.0f;
      } else if (mode == 0) {
        levels[c] = std::sqrt(table.peak_power[c]);
      } else {
        levels[c] = mode == 1 ? table.rms[c] : 0.0f;
      }
    }
    return;
  }
  for (int32_t c = 0; c < g->channels; ++c) {
    mwDsp_UpdateBlockLevel(&g->stats[c], inputs[c] + offset, n);
    if (mode == 0) {
      levels[c] = std::sqrt(g->stats[c].peak_power);
    } else {
      levels[c] = mode == 1 ? g->stats[c].rms_sum : 0.0f;
    }
  }
}

// Inputs of a silent block are read as zeros.
const float* const* DynZeroInputs(float* const* outputs, int32_t channels, int32_t n) {
  for (int32_t c = 0; c < channels; ++c) mwDsp_ZeroFloats(outputs[c], n);
  return outputs;
}

constexpr int32_t kDynModePeak = 0;
constexpr int32_t kDynModeRms = 1;

void DynCompressorProcess(void* instance, const float* const* inputs, float* const* outputs,
                          int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* d = static_cast<DynCompressor*>(instance);
  DynGainState& g = d->g;
  const int32_t n = std::max(samples, 0);
  if (silent_input != 0) {
    if (!DynSideChainActive(g, true)) {
      DynRelaxGains(&g, n);
      *silent_output = 1;
      return;
    }
    inputs = DynZeroInputs(outputs, g.channels, n);
  }
  const int32_t piece_limit =
      d->filter_type != kDynFilterNone ? std::min(g.block, kDynScratchSamples) : g.block;
  for (int32_t done = 0; done < n;) {
    const int32_t m = std::min(n - done, piece_limit);
    float levels[MW_MXR_MAX_CHANNELS];
    DynMeasure(&g, inputs, done, m, kDynModeRms, levels);
    for (int32_t c = 0; c < g.channels; ++c) DynComputeGain(&g, c, levels[c], m);
    DynLinkGains(&g);
    for (int32_t c = 0; c < g.channels; ++c) {
      const float* in = inputs[c] + done;
      float* out = outputs[c] + done;
      if (d->filter_type == kDynFilterNone) {
        DynApplyGain(in, out, m, g.previous[c], g.gain[c]);
        continue;
      }
      // Only the filtered part of the signal is compressed:
      // out = gain x filtered + (input - filtered) = input + (gain - 1) x filtered.
      float* filtered = d->scratch;
      const float* f_in[1] = {in};
      float* f_out[1] = {filtered};
      mwDspBiquad_Process(&d->filter, &d->filter_states[c], 1, m, f_in, f_out);
      const float from = g.previous[c] - 1.0f;
      const float step = (g.gain[c] - g.previous[c]) / static_cast<float>(m);
      for (int32_t i = 0; i < m; ++i)
        out[i] = in[i] + (from + step * static_cast<float>(i)) * filtered[i];
    }
    done += m;
  }
  *silent_output = 0;
}

void DynCompressorSetParameter(void* instance, int32_t index, float value) {
  auto* d = static_cast<DynCompressor*>(instance);
  if (index >= 0 && index < kDynCompressorParameters) d->parameters[index] = value;
}

float DynCompressorGetParameter(void* instance, int32_t index) {
  const auto* d = static_cast<const DynCompressor*>(instance);
  return index >= 0 && index < kDynCompressorParameters ? d->parameters[index] : 0.0f;
}

void DynCompressorChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  const auto* d = static_cast<const DynCompressor*>(instance);
  *input_channels = d->g.channels;
  *output_channels = d->g.channels;
}

void DynNothing(void*) {}

const char* DynCompressorName() { return "MWARE/Compressor"; }

const DspInterface kDynCompressorInterface = {
    DynCompressorName,  DynCompressorWorkSize, DynCompressorCreate,       DynNothing,
    DynCompressorReset, DynCompressorProcess,  DynCompressorSetParameter, DynCompressorGetParameter,
    DynCompressorApply, DynCompressorChannels};

// ---- Limiter --------------------------------------------------------------------------

struct alignas(16) DynLimiter {
  DynGainState g;
  int32_t mode;
  float parameters[kDynLimiterParameters];
};

int32_t DynLimiterWorkSize(const DspEffectConfig* config) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  return static_cast<int32_t>(sizeof(DynLimiter)) + 15;
}

void DynLimiterApply(void* instance) {
  auto* d = static_cast<DynLimiter*>(instance);
  DynGainState& g = d->g;
  const float* p = d->parameters;
  g.threshold = mwDsp_Clamp(p[0], 0.0f, 1.0f);
  g.slope = 0.0f;
  g.attack = DynTimeSamples(g.rate, p[1], 200.0f);
  g.release = DynTimeSamples(g.rate, p[2], 50000.0f);
  g.output_gain = mwDsp_Clamp(p[3], kDynMinOutputGain, kDynMaxOutputGain);
  g.link = mwDsp_Clamp(p[4], 0.0f, 1.0f);
  d->mode = mwDspEffect_ParameterToInt(p[5]);
}

void* DynLimiterCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (config == nullptr || work == nullptr || work_size < DynLimiterWorkSize(config))
    return nullptr;
  auto* d = static_cast<DynLimiter*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(d), 0, sizeof *d);
  DynInitGainState(&d->g, config);
  const float defaults[kDynLimiterParameters] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
  memcpy(d->parameters, defaults, sizeof defaults);
  DynLimiterApply(d);
  DynResetGains(&d->g);
  return d;
}

void DynLimiterReset(void* instance) { DynResetGains(&static_cast<DynLimiter*>(instance)->g); }

void DynLimiterProcess(void* instance, const float* const* inputs, float* const* outputs,
                       int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* d = static_cast<DynLimiter*>(instance);
  DynGainState& g = d->g;
  const int32_t n = std::max(samples, 0);
  if (silent_input != 0) {
    if (!DynSideChainActive(g, d->mode == kDynModeRms)) {
      DynRelaxGains(&g, n);
      *silent_output = 1;
      return;
    }
    inputs = DynZeroInputs(outputs, g.channels, n);
  }
  for (int32_t done = 0; done < n;) {
    const int32_t m = std::min(n - done, g.block);
    float levels[MW_MXR_MAX_CHANNELS];
    DynMeasure(&g, inputs, done, m, d->mode, levels);
    for (int32_t c = 0; c < g.channels; ++c) DynComputeGain(&g, c, levels[c], m);
    DynLinkGains(&g);
    for (int32_t c = 0; c < g.channels; ++c)
      DynApplyGain(inputs[c] + done, outputs[c] + done, m, g.previous[c], g.gain[c]);
    done += m;
  }
  *silent_output = 0;
}

void DynLimiterSetParameter(void* instance, int32_t index, float value) {
  auto* d = static_cast<DynLimiter*>(instance);
  if (index >= 0 && index < kDynLimiterParameters) d->parameters[index] = value;
}

float DynLimiterGetParameter(void* instance, int32_t index) {
  const auto* d = static_cast<const DynLimiter*>(instance);
  return index >= 0 && index < kDynLimiterParameters ? d->parameters[index] : 0.0f;
}

void DynLimiterChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  const auto* d = static_cast<const DynLimiter*>(instance);
  *input_channels = d->g.channels;
  *output_channels = d->g.channels;
}

const char* DynLimiterName() { return "MWARE/Limiter"; }

const DspInterface kDynLimiterInterface = {
    DynLimiterName,  DynLimiterWorkSize, DynLimiterCreate,       DynNothing,
    DynLimiterReset, DynLimiterProcess,  DynLimiterSetParameter, DynLimiterGetParameter,
    DynLimiterApply, DynLimiterChannels};

// ---- AmplitudeAnalyzer ------------------------------------------------------------------

struct alignas(16) DynAnalyzer {
  int32_t id;
  int32_t setting;  // the settings block's second word, kept for the caller
  int32_t channels;
  MwDspBlockLevel stats[MW_MXR_MAX_CHANNELS];
  float parameter;
};

int32_t DynAnalyzerWorkSize(const DspEffectConfig* config) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  return static_cast<int32_t>(sizeof(DynAnalyzer)) + 15;
}

void DynAnalyzerApply(void* instance) {
  auto* a = static_cast<DynAnalyzer*>(instance);
  // Ids outside the table publish nothing (the table ignores them).
  a->id = a->parameter > -2.0f && a->parameter < static_cast<float>(MW_DSP_NUM_PRESETS)
              ? static_cast<int32_t>(a->parameter)
              : -1;
}

void* DynAnalyzerCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (config == nullptr || work == nullptr || work_size < DynAnalyzerWorkSize(config))
    return nullptr;
  auto* a = static_cast<DynAnalyzer*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(a), 0, sizeof *a);
  a->channels = std::clamp(config->input_channels, 0, MW_MXR_MAX_CHANNELS);
  if (config->settings != nullptr) a->setting = config->settings[1];
  a->parameter = -1.0f;
  DynAnalyzerApply(a);
  return a;
}

void DynAnalyzerReset(void* instance) {
  auto* a = static_cast<DynAnalyzer*>(instance);
  memset(a->stats, 0, sizeof a->stats);
  DynPublishLevels(a->id, a->channels, a->stats);
}

void DynAnalyzerProcess(void* instance, const float* const* inputs, float* const* outputs,
                        int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* a = static_cast<DynAnalyzer*>(instance);
  if (silent_input != 0) {
    DynAnalyzerReset(a);
    *silent_output = 1;
    return;
  }
  const int32_t n = std::max(samples, 0);
  for (int32_t c = 0; c < a->channels; ++c) {
    if (outputs[c] != inputs[c]) mwDsp_CopyFloats(outputs[c], inputs[c], n);
    mwDsp_UpdateBlockLevel(&a->stats[c], inputs[c], n);
  }
  DynPublishLevels(a->id, a->channels, a->stats);
  *silent_output = 0;
}

void DynAnalyzerSetParameter(void* instance, int32_t index, float value) {
  if (index == 0) static_cast<DynAnalyzer*>(instance)->parameter = value;
}

float DynAnalyzerGetParameter(void* instance, int32_t index) {
  return index == 0 ? static_cast<const DynAnalyzer*>(instance)->parameter : 0.0f;
}

void DynAnalyzerChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  const auto* a = static_cast<const DynAnalyzer*>(instance);
  *input_channels = a->channels;
  *output_channels = a->channels;
}

const char* DynAnalyzerName() { return "MWARE/AmplitudeAnalyzer"; }

const DspInterface kDynAnalyzerInterface = {
    DynAnalyzerName,  DynAnalyzerWorkSize, DynAnalyzerCreate,       DynNothing,
    DynAnalyzerReset, DynAnalyzerProcess,  DynAnalyzerSetParameter, DynAnalyzerGetParameter,
    DynAnalyzerApply, DynAnalyzerChannels};

}  // namespace

const DspInterface* mwDspEffect_Compressor() { return &kDynCompressorInterface; }
const DspInterface* mwDspEffect_Limiter() { return &kDynLimiterInterface; }
const DspInterface* mwDspEffect_AmplitudeAnalyzer() { return &kDynAnalyzerInterface; }
