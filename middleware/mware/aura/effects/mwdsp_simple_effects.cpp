#include "middleware/mware/aura/effects/mwdsp_simple_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/dsp/mwdsp_delay.h"
#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

// The largest gain any of these effects applies: +48 dB.
const float kSimpleFxMaxGain = std::pow(10.0f, 48.0f / 20.0f);

// v clamped into [lo, hi]; a value that is not a number counts as lo, so a
// bad parameter can neither reach the audio nor an integer conversion.
float SimpleFxClamp(float v, float lo, float hi) {
  if (std::isnan(v)) return lo;
  return std::min(std::max(v, lo), hi);
}

int32_t SimpleFxWhole(float v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(SimpleFxClamp(v, static_cast<float>(lo), static_cast<float>(hi)));
}

float SimpleFxDbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

bool SimpleFxConfigUsable(const DspEffectConfig* config) {
  return mwDspEffect_IsConfigValid(config);
}

int32_t SimpleFxChannels(int32_t configured) {
  return std::clamp(configured, 1, MW_MXR_MAX_CHANNELS);
}

// Bytes for a record of type T at the work start rounded up to 16, followed
// by extra bytes.
template <typename T>
int32_t SimpleFxWorkBytes(int32_t extra) {
  return 15 + static_cast<int32_t>(mwAlignUp(sizeof(T), 16)) + extra;
}

// The record at the work start rounded up to 16, cleared; null when the
// work is missing or short.
template <typename T>
T* SimpleFxCarve(void* work, int32_t work_size, int32_t needed) {
  if (work == nullptr || needed < 0 || work_size < needed) return nullptr;
  auto* record = static_cast<T*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(record), 0, sizeof(T));
  return record;
}

// Where the bytes after the record start.
template <typename T>
uint8_t* SimpleFxTail(T* record) {
  return reinterpret_cast<uint8_t*>(record) + mwAlignUp(sizeof(T), 16);
}

void SimpleFxNothing(void*) {}

// Drive shared by Distortion and BitCrusher: the gain before clipping and
// the clip level.
void SimpleFxDrive(float drive_db, float* gain, float* clip) {
  const float db = SimpleFxClamp(drive_db, 0.0f, 48.0f);
  *gain = SimpleFxDbToGain(db);
  *clip = std::pow(10.0f, -db / 40.0f);
}

// ---- Distortion ------------------------------------------------------------

struct alignas(16) FxDistortion {
  int32_t channels;
  float rate;
  int32_t max_samples;
  float parameters[MW_FX_DISTORTION_NUM_PARAMETERS];
  float gain, clip, dry, wet, output;
};

const char* DistortionName() { return "MWARE/Distortion"; }

int32_t DistortionWorkSize(const DspEffectConfig* config) {
  return SimpleFxConfigUsable(config) ? SimpleFxWorkBytes<FxDistortion>(0) : -1;
}

void DistortionApply(void* instance) {
  auto* d = static_cast<FxDistortion*>(instance);
  SimpleFxDrive(d->parameters[MW_FX_DISTORTION_DRIVE], &d->gain, &d->clip);
  d->dry = SimpleFxClamp(d->parameters[MW_FX_DISTORTION_DRY], 0.0f, 1.0f);
  d->wet = SimpleFxClamp(d->parameters[MW_FX_DISTORTION_WET], 0.0f, 1.0f);
  d->output = SimpleFxClamp(d->parameters[MW_FX_DISTORTION_OUTPUT], 0.0f, kSimpleFxMaxGain);
}

void* DistortionCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (!SimpleFxConfigUsable(config)) return nullptr;
  auto* d = SimpleFxCarve<FxDistortion>(work, work_size, DistortionWorkSize(config));
  if (d == nullptr) return nullptr;
  d->channels = SimpleFxChannels(config->output_channels);
  d->rate = static_cast<float>(config->sampling_rate);
  d->max_samples = config->max_samples_per_call;
  const float defaults[MW_FX_DISTORTION_NUM_PARAMETERS] = {0.5f, 0.71f, 0.71f, 0.5f};
  memcpy(d->parameters, defaults, sizeof defaults);
  DistortionApply(d);
  return d;
}

void DistortionProcess(void* instance, const float* const* inputs, float* const* outputs,
                       int32_t samples, int32_t silent_input, int32_t* silent_output) {
  const auto* d = static_cast<const FxDistortion*>(instance);
  if (silent_input != 0) {
    *silent_output = 1;
    return;
  }
  *silent_output = 0;
  const float g = d->gain, c = d->clip, wet = d->wet, dry = d->dry, out = d->output;
  for (int32_t ch = 0; ch < d->channels; ++ch) {
    const float* in = inputs[ch];
    float* o = outputs[ch];
    for (int32_t i = 0; i < samples; ++i) {
      const float x = in[i];
      o[i] = (std::min(std::max(x * g, -c), c) * wet + x * dry) * out;
    }
  }
}

void DistortionSetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < MW_FX_DISTORTION_NUM_PARAMETERS)
    static_cast<FxDistortion*>(instance)->parameters[index] = value;
}

float DistortionGetParameter(void* instance, int32_t index) {
  return index >= 0 && index < MW_FX_DISTORTION_NUM_PARAMETERS
             ? static_cast<const FxDistortion*>(instance)->parameters[index]
             : 0.0f;
}

void DistortionChannels(void* instance, int32_t* in, int32_t* out) {
  *in = *out = static_cast<const FxDistortion*>(instance)->channels;
}

const DspInterface kDistortionInterface = {
    DistortionName,  DistortionWorkSize, DistortionCreate,       SimpleFxNothing,
    SimpleFxNothing, DistortionProcess,  DistortionSetParameter, DistortionGetParameter,
    DistortionApply, DistortionChannels};

// ---- BitCrusher ------------------------------------------------------------

struct CrusherChannel {
  float held;
  float sum;
  int32_t count;
};

struct alignas(16) FxBitCrusher {
  int32_t channels;
  float rate;
  int32_t max_samples;
  float parameters[MW_FX_BITCRUSHER_NUM_PARAMETERS];
  float gain, clip;
  float steps;  // 2^bits
  int32_t hold;
  float dry, wet, output;
  CrusherChannel* state;
};

const char* BitCrusherName() { return "MWARE/BitCrusher"; }

int32_t BitCrusherWorkSize(const DspEffectConfig* config) {
  if (!SimpleFxConfigUsable(config)) return -1;
  return SimpleFxWorkBytes<FxBitCrusher>(SimpleFxChannels(config->output_channels) *
                                         static_cast<int32_t>(sizeof(CrusherChannel)));
}

void BitCrusherApply(void* instance) {
  auto* b = static_cast<FxBitCrusher*>(instance);
  SimpleFxDrive(b->parameters[MW_FX_BITCRUSHER_DRIVE], &b->gain, &b->clip);
  b->steps = std::ldexp(1.0f, SimpleFxWhole(b->parameters[MW_FX_BITCRUSHER_BITS], 1, 24));
  b->hold = SimpleFxWhole(b->parameters[MW_FX_BITCRUSHER_HOLD], 1, 100);
  b->dry = SimpleFxClamp(b->parameters[MW_FX_BITCRUSHER_DRY], 0.0f, 1.0f);
  b->wet = SimpleFxClamp(b->parameters[MW_FX_BITCRUSHER_WET], 0.0f, 1.0f);
  b->output =
      SimpleFxDbToGain(SimpleFxClamp(b->parameters[MW_FX_BITCRUSHER_OUTPUT], -96.0f, 48.0f));
}

void BitCrusherReset(void* instance) {
  auto* b = static_cast<FxBitCrusher*>(instance);
  memset(static_cast<void*>(b->state), 0,
         sizeof(CrusherChannel) * static_cast<size_t>(b->channels));
}

void* BitCrusherCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (!SimpleFxConfigUsable(config)) return nullptr;
  auto* b = SimpleFxCarve<FxBitCrusher>(work, work_size, BitCrusherWorkSize(config));
  if (b == nullptr) return nullptr;
  b->channels = SimpleFxChannels(config->output_channels);
  b->rate = static_cast<float>(config->sampling_rate);
  b->max_samples = config->max_samples_per_call;
  b->state = reinterpret_cast<CrusherChannel*>(SimpleFxTail(b));
  BitCrusherReset(b);
  const float defaults[MW_FX_BITCRUSHER_NUM_PARAMETERS] = {3.0f, 8.0f, 8.0f, 0.71f, 0.71f, 1.0f};
  memcpy(b->parameters, defaults, sizeof defaults);
  BitCrusherApply(b);
  return b;
}

void BitCrusherProcess(void* instance, const float* const* inputs, float* const* outputs,
                       int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* b = static_cast<FxBitCrusher*>(instance);
  if (silent_input != 0) {
    *silent_output = 1;
    return;
  }
  *silent_output = 0;
  const float g = b->gain, c = b->clip, steps = b->steps;
  const float hold = static_cast<float>(b->hold);
  const float dry = b->dry * b->output, wet = b->wet * b->output;
  for (int32_t ch = 0; ch < b->channels; ++ch) {
    CrusherChannel s = b->state[ch];
    const float* in = inputs[ch];
    float* o = outputs[ch];
    for (int32_t i = 0; i < samples; ++i) {
      const float x = in[i];
      s.sum += std::min(std::max(x * g, -c), c);
      if (++s.count >= b->hold) {
        s.held = mwDsp_Round(s.sum / hold * steps) / steps;
        s.sum = 0.0f;
        s.count = 0;
      }
      o[i] = x * dry + s.held * wet;
    }
    b->state[ch] = s;
  }
}

void BitCrusherSetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < MW_FX_BITCRUSHER_NUM_PARAMETERS)
    static_cast<FxBitCrusher*>(instance)->parameters[index] = value;
}

float BitCrusherGetParameter(void* instance, int32_t index) {
  return index >= 0 && index < MW_FX_BITCRUSHER_NUM_PARAMETERS
             ? static_cast<const FxBitCrusher*>(instance)->parameters[index]
             : 0.0f;
}

void BitCrusherChannels(void* instance, int32_t* in, int32_t* out) {
  *in = *out = static_cast<const FxBitCrusher*>(instance)->channels;
}

const DspInterface kBitCrusherInterface = {
    BitCrusherName,  BitCrusherWorkSize, BitCrusherCreate,       SimpleFxNothing,
    BitCrusherReset, BitCrusherProcess,  BitCrusherSetParameter, BitCrusherGetParameter,
    BitCrusherApply, BitCrusherChannels};

// ---- Matrix ----------------------------------------------------------------

struct alignas(16) FxMatrix {
  int32_t input_channels;
  int32_t output_channels;
  float rate;
  int32_t max_samples;
  float parameters[MW_FX_MATRIX_NUM_PARAMETERS];
  float gains[MW_FX_MATRIX_SIZE][MW_FX_MATRIX_SIZE];  // [input][output]
};

const char* MatrixName() { return "MWARE/Matrix"; }

int32_t MatrixWorkSize(const DspEffectConfig* config) {
  return SimpleFxConfigUsable(config) ? SimpleFxWorkBytes<FxMatrix>(0) : -1;
}

void MatrixApply(void* instance) {
  auto* m = static_cast<FxMatrix*>(instance);
  memcpy(m->gains, m->parameters, sizeof m->gains);
}

void* MatrixCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (!SimpleFxConfigUsable(config)) return nullptr;
  auto* m = SimpleFxCarve<FxMatrix>(work, work_size, MatrixWorkSize(config));
  if (m == nullptr) return nullptr;
  m->input_channels = SimpleFxChannels(config->input_channels);
  m->output_channels = SimpleFxChannels(config->output_channels);
  m->rate = static_cast<float>(config->sampling_rate);
  m->max_samples = config->max_samples_per_call;
  for (int32_t i = 0; i < MW_FX_MATRIX_SIZE; ++i) m->parameters[i * MW_FX_MATRIX_SIZE + i] = 1.0f;
  MatrixApply(m);
  return m;
}

void MatrixProcess(void* instance, const float* const* inputs, float* const* outputs,
                   int32_t samples, int32_t silent_input, int32_t* silent_output) {
  const auto* m = static_cast<const FxMatrix*>(instance);
  if (silent_input != 0) {
    *silent_output = 1;
    return;
  }
  *silent_output = 0;
  for (int32_t j = 0; j < m->output_channels; ++j) mwDsp_ZeroFloats(outputs[j], samples);
  for (int32_t i = 0; i < m->input_channels; ++i)
    for (int32_t j = 0; j < m->output_channels; ++j) {
      const float g = m->gains[i][j];
      if (g == 0.0f) continue;
      if (g == 1.0f)
        mwDsp_AddTail(outputs[j], inputs[i], samples);
      else
        mwDsp_MulAddTail(outputs[j], inputs[i], samples, g);
    }
}

void MatrixSetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < MW_FX_MATRIX_NUM_PARAMETERS)
    static_cast<FxMatrix*>(instance)->parameters[index] = SimpleFxClamp(value, 0.0f, 1.0f);
}

float MatrixGetParameter(void* instance, int32_t index) {
  return index >= 0 && index < MW_FX_MATRIX_NUM_PARAMETERS
             ? static_cast<const FxMatrix*>(instance)->parameters[index]
             : 0.0f;
}

void MatrixChannels(void* instance, int32_t* in, int32_t* out) {
  const auto* m = static_cast<const FxMatrix*>(instance);
  *in = m->input_channels;
  *out = m->output_channels;
}

const DspInterface kMatrixInterface = {
    MatrixName,    MatrixWorkSize,     MatrixCreate,       SimpleFxNothing, SimpleFxNothing,
    MatrixProcess, MatrixSetParameter, MatrixGetParameter, MatrixApply,     MatrixChannels};

// ---- Surrounder ------------------------------------------------------------

constexpr int32_t kSurrounderOutputs = 6;
constexpr int32_t kSurrounderLeftSurround = 4;
constexpr int32_t kSurrounderRightSurround = 5;
constexpr float kSurrounderLongestMs = 500.0f;
// The delayed pair is worked in pieces of this many samples.
constexpr int32_t kSurrounderPiece = 256;

struct alignas(16) FxSurrounder {
  int32_t input_channels;
  float rate;
  int32_t max_samples;
  int32_t longest;  // D: the line's longest delay in samples
  float parameters[MW_FX_SURROUNDER_NUM_PARAMETERS];
  int32_t mode;
  int32_t delay;  // applied, 0 .. D
  float gain;
  int32_t tail;  // samples since the last non-silent input
  MwDspDelayLine line;
};

const char* SurrounderName() { return "MWARE/Surrounder"; }

// D from the first settings value (ms). The line never needs to be longer
// than the longest delay the parameter can ask for, and a hostile value must
// not overflow the size.
int32_t SurrounderLongest(const DspEffectConfig* config) {
  const double ms =
      SimpleFxClamp(mwDspEffect_SettingFloat(config, 0, 0.0f), 0.0f, kSurrounderLongestMs);
  return static_cast<int32_t>(
      std::clamp(static_cast<double>(config->sampling_rate), 0.0, 384000.0) * ms * 0.001);
}

int32_t SurrounderWorkSize(const DspEffectConfig* config) {
  if (!SimpleFxConfigUsable(config)) return -1;
  const int32_t floats = mwDspDelay_BufferFloats(2, SurrounderLongest(config));
  return SimpleFxWorkBytes<FxSurrounder>(floats * static_cast<int32_t>(sizeof(float)));
}

void SurrounderApply(void* instance) {
  auto* s = static_cast<FxSurrounder*>(instance);
  s->mode = SimpleFxWhole(s->parameters[MW_FX_SURROUNDER_MODE], -1, 3);
  const float ms = SimpleFxClamp(s->parameters[MW_FX_SURROUNDER_DELAY], 0.0f, kSurrounderLongestMs);
  s->delay = std::min(static_cast<int32_t>(s->rate * ms * 0.001f), s->longest);
  mwDspDelay_SetDelay(&s->line, s->delay);
  s->gain = SimpleFxClamp(s->parameters[MW_FX_SURROUNDER_GAIN], 0.0f, kSimpleFxMaxGain);
}

void SurrounderReset(void* instance) {
  auto* s = static_cast<FxSurrounder*>(instance);
  mwDspDelay_Reset(&s->line);
  s->tail = s->longest;  // nothing left to play out
}

void* SurrounderCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (!SimpleFxConfigUsable(config)) return nullptr;
  auto* s = SimpleFxCarve<FxSurrounder>(work, work_size, SurrounderWorkSize(config));
  if (s == nullptr) return nullptr;
  s->input_channels = SimpleFxChannels(config->input_channels);
  s->rate = static_cast<float>(config->sampling_rate);
  s->max_samples = config->max_samples_per_call;
  s->longest = SurrounderLongest(config);
  mwDspDelay_Init(&s->line, 2, s->longest, reinterpret_cast<float*>(SimpleFxTail(s)));
  s->parameters[MW_FX_SURROUNDER_GAIN] = 1.0f;
  SurrounderApply(s);
  s->tail = s->longest;
  return s;
}

// Adds the surround pair from left and right (n samples).
void SurrounderMix(const FxSurrounder* s, const float* left, const float* right, float* ls,
                   float* rs, int32_t n) {
  const float g = s->gain;
  switch (s->mode) {
    case MW_FX_SURROUNDER_CROSSED:
      mwDsp_MulAddTail(ls, right, n, g);
      mwDsp_MulAddTail(rs, left, n, g);
      break;
    case MW_FX_SURROUNDER_DIFFERENCE:
      for (int32_t i = 0; i < n; ++i) {
        const float d = (left[i] - right[i]) * g;
        ls[i] += d;
        rs[i] -= d;
      }
      break;
    default:
      mwDsp_MulAddTail(ls, left, n, g);
      mwDsp_MulAddTail(rs, right, n, g);
      break;
  }
}

void SurrounderProcess(void* instance, const float* const* inputs, float* const* outputs,
                       int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* s = static_cast<FxSurrounder*>(instance);
  if (silent_input != 0) {
    if (s->tail >= s->longest) {
      *silent_output = 1;
      return;
    }
    s->tail = std::min(s->tail + samples, s->longest);
  } else {
    // The line has played out: start from silence, not from old samples.
    if (s->tail >= s->longest && s->longest > 0) mwDspDelay_Reset(&s->line);
    s->tail = 0;
  }
  *silent_output = 0;
  const int32_t copied = std::min(s->input_channels, kSurrounderOutputs);
  for (int32_t c = 0; c < copied; ++c) {
    if (silent_input != 0)
      mwDsp_ZeroFloats(outputs[c], samples);
    else
      mwDsp_CopyFloats(outputs[c], inputs[c], samples);
  }
  for (int32_t c = copied; c < kSurrounderOutputs; ++c) mwDsp_ZeroFloats(outputs[c], samples);
  // A mono input feeds both sides.
  const int32_t right_channel = s->input_channels > 1 ? 1 : 0;
  float* ls = outputs[kSurrounderLeftSurround];
  float* rs = outputs[kSurrounderRightSurround];
  if (s->delay == 0) {
    if (silent_input == 0) SurrounderMix(s, inputs[0], inputs[right_channel], ls, rs, samples);
    return;
  }
  alignas(16) float left[kSurrounderPiece];
  alignas(16) float right[kSurrounderPiece];
  float* pair[2] = {left, right};
  for (int32_t done = 0; done < samples;) {
    const int32_t n = std::min(samples - done, kSurrounderPiece);
    if (silent_input != 0) {
      mwDsp_ZeroFloats(left, n);
      mwDsp_ZeroFloats(right, n);
    } else {
      mwDsp_CopyTail(left, inputs[0] + done, n);
      mwDsp_CopyTail(right, inputs[right_channel] + done, n);
    }
    mwDspDelay_Pass(&s->line, n, pair);
    SurrounderMix(s, left, right, ls + done, rs + done, n);
    done += n;
  }
}

void SurrounderSetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < MW_FX_SURROUNDER_NUM_PARAMETERS)
    static_cast<FxSurrounder*>(instance)->parameters[index] = value;
}

float SurrounderGetParameter(void* instance, int32_t index) {
  return index >= 0 && index < MW_FX_SURROUNDER_NUM_PARAMETERS
             ? static_cast<const FxSurrounder*>(instance)->parameters[index]
             : 0.0f;
}

void SurrounderChannels(void*, int32_t* in, int32_t* out) {
  *in = 2;
  *out = kSurrounderOutputs;
}

const DspInterface kSurrounderInterface = {
    SurrounderName,  SurrounderWorkSize, SurrounderCreate,       SimpleFxNothing,
    SurrounderReset, SurrounderProcess,  SurrounderSetParameter, SurrounderGetParameter,
    SurrounderApply, SurrounderChannels};

}  // namespace

const DspInterface* mwDspEffect_Distortion() { return &kDistortionInterface; }
const DspInterface* mwDspEffect_BitCrusher() { return &kBitCrusherInterface; }
const DspInterface* mwDspEffect_Matrix() { return &kMatrixInterface; }
const DspInterface* mwDspEffect_Surrounder() { return &kSurrounderInterface; }
