// "MWARE/Biquad", "MWARE/Bandpass", "MWARE/3BandsEQ" and "MWARE/32BandsEQ":
// one second-order section per channel (dsp/mwdsp_biquad.h), and the
// equalisers as a series of Biquad instances, one per band.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/dsp/mwdsp_biquad.h"
#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr int32_t kFilterBiquadParameters = 4;
constexpr int32_t kFilterBandpassParameters = 2;
constexpr int32_t kFilterEqMaxBands = 32;
// Histories below this are flushed to 0 so that decaying tails do not run
// into denormals.
constexpr float kFilterFlushLevel = 1e-24f;

// Biquad kinds of the kind parameter.
enum FilterKind : int32_t {
  kFilterLowPass = 0,
  kFilterHighPass = 1,
  kFilterNotch = 2,
  kFilterLowShelf = 3,
  kFilterHighShelf = 4,
  kFilterPeaking = 5,
};

struct alignas(16) FilterSection {
  MwDspBiquadBlock block;  // eight-at-a-time form for whole groups of 8
  MwDspBiquad section;     // direct form for a remainder
  MwDspBiquadState states[MW_MXR_MAX_CHANNELS];
  int32_t channels;
  int32_t max_samples;
  float rate;
  int32_t was_silent;
  int32_t num_parameters;
  float parameters[kFilterBiquadParameters];
};

constexpr int32_t kFilterSectionBytes = static_cast<int32_t>(sizeof(FilterSection));

int32_t FilterChannels(const DspEffectConfig* config) {
  return std::clamp(config->input_channels, 0, MW_MXR_MAX_CHANNELS);
}

void FilterSetCoefficients(FilterSection* f, const float a[3], const float b[3]) {
  mwDspBiquad_PrepareBlock(&f->block, a, b);
  mwDspBiquad_Normalize(&f->section, a, b);
}

void FilterApplyBiquad(FilterSection* f) {
  const auto kind = mwDspEffect_ParameterToInt(f->parameters[0]);
  const float frequency = f->parameters[1];
  const float q = mwDsp_Clamp(f->parameters[2], 0.0f, 10.0f);
  const float gain = mwDsp_Clamp(f->parameters[3], 0.0f, 5.0f);
  float a[3];
  float b[3];
  switch (kind) {
    case kFilterLowPass:
      mwDspBiquad_DesignLowPass(f->rate, frequency, q, a, b);
      break;
    case kFilterHighPass:
      mwDspBiquad_DesignHighPass(f->rate, frequency, q, a, b);
      break;
    case kFilterNotch:
      mwDspBiquad_DesignNotch(f->rate, frequency, q, a, b);
      break;
    case kFilterLowShelf:
      mwDspBiquad_DesignLowShelf(f->rate, frequency, q, gain, a, b);
      break;
    case kFilterHighShelf:
      mwDspBiquad_DesignHighShelf(f->rate, frequency, q, gain, a, b);
      break;
    case kFilterPeaking:
      mwDspBiquad_DesignPeaking(f->rate, frequency, q, gain, a, b);
      break;
    default:
      return;  // an unknown kind keeps the current filter
  }
  FilterSetCoefficients(f, a, b);
}

void FilterApplyBandpass(FilterSection* f) {
  float a[3];
  float b[3];
  mwDspBandPass_Design(f->rate, f->parameters[0], f->parameters[1], a, b);
  FilterSetCoefficients(f, a, b);
}

int32_t FilterWorkSize(const DspEffectConfig* config) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  return kFilterSectionBytes + 15;
}

FilterSection* FilterCreateSection(const DspEffectConfig* config, void* work, int32_t work_size,
                                   int32_t num_parameters) {
  if (config == nullptr || work == nullptr || work_size < FilterWorkSize(config)) return nullptr;
  auto* f = static_cast<FilterSection*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(f), 0, sizeof *f);
  f->channels = FilterChannels(config);
  f->max_samples = config->max_samples_per_call;
  f->rate = static_cast<float>(config->sampling_rate);
  f->num_parameters = num_parameters;
  return f;
}

void* FilterCreateBiquad(const DspEffectConfig* config, void* work, int32_t work_size) {
  FilterSection* f = FilterCreateSection(config, work, work_size, kFilterBiquadParameters);
  if (f == nullptr) return nullptr;
  f->parameters[0] = static_cast<float>(kFilterLowPass);
  f->parameters[1] = 0.0f;
  f->parameters[2] = 1.0f;
  f->parameters[3] = 0.0f;
  FilterApplyBiquad(f);
  return f;
}

void* FilterCreateBandpass(const DspEffectConfig* config, void* work, int32_t work_size) {
  FilterSection* f = FilterCreateSection(config, work, work_size, kFilterBandpassParameters);
  if (f == nullptr) return nullptr;
  f->parameters[0] = 0.0f;
  f->parameters[1] = 24000.0f;
  FilterApplyBandpass(f);
  return f;
}

void FilterDestroy(void*) {}

void FilterReset(void* instance) {
  auto* f = static_cast<FilterSection*>(instance);
  memset(f->states, 0, sizeof f->states);
  f->was_silent = 0;
}

bool FilterHistoriesQuiet(const FilterSection* f) {
  for (int32_t c = 0; c < f->channels; ++c) {
    const MwDspBiquadState& s = f->states[c];
    if (std::fabs(s.x1) > MW_DSP_SILENCE_LEVEL || std::fabs(s.x2) > MW_DSP_SILENCE_LEVEL ||
        std::fabs(s.y1) > MW_DSP_SILENCE_LEVEL || std::fabs(s.y2) > MW_DSP_SILENCE_LEVEL)
      return false;
  }
  return true;
}

void FilterFlush(float& v) {
  if (std::fabs(v) < kFilterFlushLevel) v = 0.0f;
}

void FilterProcess(void* instance, const float* const* inputs, float* const* outputs,
                   int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* f = static_cast<FilterSection*>(instance);
  const int32_t n = std::max(samples, 0);
  const float* const* source = inputs;
  if (silent_input != 0) {
    if (FilterHistoriesQuiet(f)) {
      f->was_silent = 1;
      *silent_output = 1;
      return;
    }
    // The tail rings out of zeros, whatever the silent buffers hold.
    for (int32_t c = 0; c < f->channels; ++c) mwDsp_ZeroFloats(outputs[c], n);
    source = outputs;
  } else if (f->was_silent != 0) {
    memset(f->states, 0, sizeof f->states);
    f->was_silent = 0;
  }
  const int32_t whole = n & ~7;
  mwDspBiquad_ProcessBlock(&f->block, f->states, f->channels, whole, source, outputs);
  if (whole < n) {
    const float* rest_in[MW_MXR_MAX_CHANNELS];
    float* rest_out[MW_MXR_MAX_CHANNELS];
    for (int32_t c = 0; c < f->channels; ++c) {
      rest_in[c] = source[c] + whole;
      rest_out[c] = outputs[c] + whole;
    }
    mwDspBiquad_Process(&f->section, f->states, f->channels, n - whole, rest_in, rest_out);
  }
  for (int32_t c = 0; c < f->channels; ++c) {
    FilterFlush(f->states[c].y1);
    FilterFlush(f->states[c].y2);
  }
  *silent_output = 0;
}

void FilterSetParameter(void* instance, int32_t index, float value) {
  auto* f = static_cast<FilterSection*>(instance);
  if (index >= 0 && index < f->num_parameters) f->parameters[index] = value;
}

float FilterGetParameter(void* instance, int32_t index) {
  const auto* f = static_cast<const FilterSection*>(instance);
  return index >= 0 && index < f->num_parameters ? f->parameters[index] : 0.0f;
}

void FilterApplyBiquadOp(void* instance) {
  FilterApplyBiquad(static_cast<FilterSection*>(instance));
}
void FilterApplyBandpassOp(void* instance) {
  FilterApplyBandpass(static_cast<FilterSection*>(instance));
}

void FilterGetChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  const auto* f = static_cast<const FilterSection*>(instance);
  *input_channels = f->channels;
  *output_channels = f->channels;
}

const char* FilterBiquadName() { return "MWARE/Biquad"; }
const char* FilterBandpassName() { return "MWARE/Bandpass"; }

const DspInterface kFilterBiquadInterface = {
    FilterBiquadName,    FilterWorkSize,   FilterCreateBiquad, FilterDestroy,
    FilterReset,         FilterProcess,    FilterSetParameter, FilterGetParameter,
    FilterApplyBiquadOp, FilterGetChannels};
const DspInterface kFilterBandpassInterface = {
    FilterBandpassName,    FilterWorkSize,   FilterCreateBandpass, FilterDestroy,
    FilterReset,           FilterProcess,    FilterSetParameter,   FilterGetParameter,
    FilterApplyBandpassOp, FilterGetChannels};

// ---- Equalisers ----------------------------------------------------------------

struct alignas(16) FilterEq {
  int32_t num_bands;
  int32_t channels;
  FilterSection* bands;  // num_bands sections after the header
  float* parameters;     // 4 per band
};

constexpr int32_t kFilterEqBytes = static_cast<int32_t>(sizeof(FilterEq));

// Bands from the settings block's first word; without a block, the count in
// the effect's name. -1 for a count outside 0..32.
int32_t FilterEqBands(const DspEffectConfig* config, int32_t named_bands) {
  const float value = mwDspEffect_SettingFloat(config, 0, static_cast<float>(named_bands));
  if (!(value >= 0.0f && value < static_cast<float>(kFilterEqMaxBands + 1))) return -1;
  return static_cast<int32_t>(value);
}

int32_t FilterEqWorkSize(const DspEffectConfig* config, int32_t named_bands) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  const int32_t bands = FilterEqBands(config, named_bands);
  if (bands < 0) return -1;
  return 15 + kFilterEqBytes + bands * kFilterSectionBytes +
         4 * bands * static_cast<int32_t>(sizeof(float));
}

void* FilterEqCreate(const DspEffectConfig* config, void* work, int32_t work_size,
                     int32_t named_bands) {
  if (config == nullptr || work == nullptr) return nullptr;
  const int32_t need = FilterEqWorkSize(config, named_bands);
  if (need < 0 || work_size < need) return nullptr;
  auto* eq = static_cast<FilterEq*>(mwAlignPtr(work, 16));
  eq->num_bands = FilterEqBands(config, named_bands);
  eq->channels = FilterChannels(config);
  eq->bands = reinterpret_cast<FilterSection*>(eq + 1);
  eq->parameters = reinterpret_cast<float*>(eq->bands + eq->num_bands);
  for (int32_t b = 0; b < eq->num_bands; ++b) {
    FilterSection* band = &eq->bands[b];
    FilterCreateBiquad(config, band, kFilterSectionBytes + 15);
    // A band whose kind is never set passes the signal unchanged (a peaking
    // section of gain 1), rather than the Biquad's default low-pass.
    band->parameters[0] = static_cast<float>(kFilterPeaking);
    band->parameters[1] = 1000.0f;
    band->parameters[3] = 1.0f;
    FilterApplyBiquad(band);
    float* p = eq->parameters + 4 * b;
    p[0] = 3.0f;
    p[1] = 0.0f;
    p[2] = 1.0f;
    p[3] = 0.0f;
  }
  return eq;
}

int32_t FilterEq3WorkSize(const DspEffectConfig* config) { return FilterEqWorkSize(config, 3); }
int32_t FilterEq32WorkSize(const DspEffectConfig* config) { return FilterEqWorkSize(config, 32); }
void* FilterEq3Create(const DspEffectConfig* config, void* work, int32_t work_size) {
  return FilterEqCreate(config, work, work_size, 3);
}
void* FilterEq32Create(const DspEffectConfig* config, void* work, int32_t work_size) {
  return FilterEqCreate(config, work, work_size, 32);
}

void FilterEqReset(void* instance) {
  auto* eq = static_cast<FilterEq*>(instance);
  for (int32_t b = 0; b < eq->num_bands; ++b) FilterReset(&eq->bands[b]);
}

void FilterEqProcess(void* instance, const float* const* inputs, float* const* outputs,
                     int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* eq = static_cast<FilterEq*>(instance);
  const int32_t n = std::max(samples, 0);
  // The bands run in series in place on the output buffers.
  for (int32_t c = 0; c < eq->channels; ++c)
    if (outputs[c] != inputs[c]) mwDsp_CopyFloats(outputs[c], inputs[c], n);
  int32_t silent = eq->num_bands > 0 ? silent_input : 0;
  for (int32_t b = 0; b < eq->num_bands; ++b) {
    int32_t band_silent = 0;
    FilterProcess(&eq->bands[b], outputs, outputs, n, silent, &band_silent);
    if (band_silent != 0)
      for (int32_t c = 0; c < eq->channels; ++c) mwDsp_ZeroFloats(outputs[c], n);
    silent = band_silent;
  }
  *silent_output = silent;
}

void FilterEqSetParameter(void* instance, int32_t index, float value) {
  auto* eq = static_cast<FilterEq*>(instance);
  if (index >= 0 && index < 4 * eq->num_bands) eq->parameters[index] = value;
}

float FilterEqGetParameter(void* instance, int32_t index) {
  const auto* eq = static_cast<const FilterEq*>(instance);
  return index >= 0 && index < 4 * eq->num_bands ? eq->parameters[index] : 0.0f;
}

void FilterEqApply(void* instance) {
  auto* eq = static_cast<FilterEq*>(instance);
  for (int32_t b = 0; b < eq->num_bands; ++b) {
    const float* p = eq->parameters + 4 * b;
    const auto kind = mwDspEffect_ParameterToInt(p[0]);
    if (kind < 0 || kind > 2) continue;  // this band's filter stays
    FilterSection* band = &eq->bands[b];
    band->parameters[0] = static_cast<float>(kFilterLowShelf + kind);
    band->parameters[1] = p[1];
    band->parameters[2] = p[2];
    band->parameters[3] = p[3];
    FilterApplyBiquad(band);
  }
}

void FilterEqGetChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  const auto* eq = static_cast<const FilterEq*>(instance);
  *input_channels = eq->channels;
  *output_channels = eq->channels;
}

const char* FilterEq3Name() { return "MWARE/3BandsEQ"; }
const char* FilterEq32Name() { return "MWARE/32BandsEQ"; }

const DspInterface kFilterEq3Interface = {
    FilterEq3Name, FilterEq3WorkSize,  FilterEq3Create,      FilterDestroy,
    FilterEqReset, FilterEqProcess,    FilterEqSetParameter, FilterEqGetParameter,
    FilterEqApply, FilterEqGetChannels};
const DspInterface kFilterEq32Interface = {
    FilterEq32Name, FilterEq32WorkSize, FilterEq32Create,     FilterDestroy,
    FilterEqReset,  FilterEqProcess,    FilterEqSetParameter, FilterEqGetParameter,
    FilterEqApply,  FilterEqGetChannels};

}  // namespace

const DspInterface* mwDspEffect_Biquad() { return &kFilterBiquadInterface; }
const DspInterface* mwDspEffect_Bandpass() { return &kFilterBandpassInterface; }
const DspInterface* mwDspEffect_3BandsEq() { return &kFilterEq3Interface; }
const DspInterface* mwDspEffect_32BandsEq() { return &kFilterEq32Interface; }
