// "MWARE/I3DL2Reverb": a reverberator driven by the eleven listener
// properties of the I3DL2 guideline plus input and output levels. A stereo
// pair from up to six input channels goes through a high shelf, the
// reflections delay and a two-sided early-reflection network, then the
// reverb delay, and feeds a late reverberator of four delay lines mixed by a
// sum-and-difference matrix with per-line decay shelves and all-pass
// diffusers; up to six output channels are written.
#include <algorithm>
#include <cmath>

#include "middleware/mware/aura/effects/mwdsp_effect_kit.h"
#include "middleware/mware/dsp/mwdsp_biquad.h"
#include "middleware/mware/dsp/mwdsp_delay.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr int32_t kI3Parameters = 17;
constexpr int32_t kI3Taps = 5;
constexpr int32_t kI3Late = 4;
constexpr int32_t kI3MaxChannels = 6;
constexpr int32_t kI3Piece = 256;
constexpr float kI3Guard = 1.0f / 1048576.0f;  // 2^-20 against denormals
constexpr float kI3TapMs[2][kI3Taps] = {{5.43216f, 8.45346f, 12.4367f, 21.546301f, 34.3876f},
                                        {4.73216f, 9.23446f, 13.4367f, 22.546301f, 33.3876f}};
constexpr float kI3TapGain[2][kI3Taps] = {{-0.83216f, 0.75346f, -0.6367f, -0.8763f, 0.7876f},
                                          {0.85346f, -0.8763f, 0.75346f, -0.83216f, -0.6367f}};
constexpr float kI3LateMs[kI3Late] = {60.0f, 71.934502f, 86.754501f, 95.945f};
constexpr float kI3DecayFactor[kI3Late] = {0.952852f, 0.870722f, 0.973384f, 0.855513f};
constexpr float kI3AllpassMs[kI3Late] = {7.8f, 1.31f, 6.53f, 3.75f};
constexpr float kI3Defaults[kI3Parameters] = {-1000.0f, -100.0f,   1.49f,  0.83f,  -2602.0f, 0.007f,
                                              200.0f,   0.011f,    100.0f, 100.0f, 5000.0f,  0.0f,
                                              0.0f,     -10000.0f, 0.0f,   0.0f,   -10000.0f};

struct alignas(16) I3Instance {
  float parameters[kI3Parameters];
  int32_t input_channels;   // at most 6
  int32_t output_channels;  // at most 6
  float rate;
  int32_t piece;  // samples per pass: the late lines are read before written
  MwDspBiquad shelf;
  MwDspBiquadState shelf_state[2];
  MwDspDelayLine reflections;  // two channels
  MwDspDelayLine reverb;       // two channels
  MwDspDelayLine taps[2][kI3Taps];
  MwDspDelayLine late[kI3Late];
  MwDspBiquad decay[kI3Late];
  MwDspBiquadState decay_state[kI3Late];
  MwDspAllpass allpass[kI3Late];
  float reflections_gain;
  float reverb_gain;
  float late_gain;
  float tap_gain[2][kI3Taps];
  float front_in, surround_in, centre_in;
  float front_out, rear_out, centre_out;
  MwDspKitTail tail;
  // Work buffers.
  float side[2][kI3Piece];  // the input pair, then the early pair
  float x[2][kI3Piece];
  float t[2][kI3Piece];
  float scratch[kI3Piece];
  float line[kI3Late][kI3Piece];  // late lines read, then a' .. d'
  float mixed[kI3Late][kI3Piece];
};

int32_t I3Samples(float rate, float seconds) {
  const double n = static_cast<double>(rate) * static_cast<double>(seconds);
  return n >= 0x7FFFFFF0 ? 0x7FFFFFF0 : static_cast<int32_t>(n);
}

// Millibels to a linear gain.
float I3Level(float mb) {
  if (!(mb > -10000.0f)) return 0.0f;
  if (mb >= 0.0f) return 1.0f;
  return std::pow(10.0f, mb * 0.0005f);
}

bool I3ConfigUsable(const DspEffectConfig* c) {
  return mwDspEffect_IsConfigValid(c) && c->sampling_rate > 0 && c->sampling_rate <= 768000 &&
         c->input_channels > 0 && c->output_channels > 0 && c->max_samples_per_call > 0;
}

I3Instance* I3Layout(const DspEffectConfig* c, void* work, MwDspKitCarver* carver) {
  const auto rate = static_cast<float>(c->sampling_rate);
  auto* r = static_cast<I3Instance*>(carver->Take(sizeof(I3Instance)));
  auto line = [&](int32_t channels, int32_t max) {
    return carver->TakeFloats(static_cast<size_t>(mwDspDelay_BufferFloats(channels, max)));
  };
  const int32_t reflections_max = I3Samples(rate, 0.3f);
  const int32_t reverb_max = I3Samples(rate, 0.1f);
  float* reflections = line(2, reflections_max);
  float* reverb = line(2, reverb_max);
  float* allpass[kI3Late];
  int32_t allpass_max[kI3Late];
  for (int32_t i = 0; i < kI3Late; ++i) {
    allpass_max[i] = std::max(I3Samples(rate, kI3AllpassMs[i] * 0.001f), 16);
    allpass[i] = line(1, allpass_max[i]);
  }
  float* taps[2][kI3Taps];
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t i = 0; i < kI3Taps; ++i)
      taps[s][i] = line(1, I3Samples(rate, kI3TapMs[s][i] * 0.001f));
  float* late[kI3Late];
  int32_t late_max[kI3Late];
  for (int32_t i = 0; i < kI3Late; ++i) {
    late_max[i] = std::max(I3Samples(rate, kI3LateMs[i] * 0.001f), 1);
    late[i] = line(1, late_max[i]);
  }
  if (work == nullptr) return nullptr;
  *r = I3Instance{};
  r->rate = rate;
  mwDspDelay_Init(&r->reflections, 2, reflections_max, reflections);
  mwDspDelay_Init(&r->reverb, 2, reverb_max, reverb);
  for (int32_t i = 0; i < kI3Late; ++i) {
    mwDspDelay_Init(&r->allpass[i].line, 1, allpass_max[i], allpass[i]);
    mwDspAllpass_Setup(&r->allpass[i], allpass_max[i], 0.0f);
  }
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t i = 0; i < kI3Taps; ++i) {
      const int32_t n = I3Samples(rate, kI3TapMs[s][i] * 0.001f);
      mwDspDelay_Init(&r->taps[s][i], 1, n, taps[s][i]);
      mwDspDelay_SetDelay(&r->taps[s][i], n);
    }
  r->piece = kI3Piece;
  for (int32_t i = 0; i < kI3Late; ++i) {
    mwDspDelay_Init(&r->late[i], 1, late_max[i], late[i]);
    mwDspDelay_SetDelay(&r->late[i], late_max[i]);
    r->piece = std::min(r->piece, late_max[i]);
  }
  return r;
}

int32_t I3WorkSize(const DspEffectConfig* c) {
  if (!I3ConfigUsable(c)) return -1;
  MwDspKitCarver carver(nullptr);
  I3Layout(c, nullptr, &carver);
  return carver.WorkSize();
}

void I3Clear(I3Instance* r) {
  r->shelf_state[0] = r->shelf_state[1] = MwDspBiquadState{};
  mwDspDelay_Reset(&r->reflections);
  mwDspDelay_Reset(&r->reverb);
  for (auto& side : r->taps)
    for (MwDspDelayLine& l : side) mwDspDelay_Reset(&l);
  for (int32_t i = 0; i < kI3Late; ++i) {
    mwDspDelay_Reset(&r->late[i]);
    r->decay_state[i] = MwDspBiquadState{};
    mwDspDelay_Reset(&r->allpass[i].line);
  }
}

void I3Apply(void* instance) {
  auto* r = static_cast<I3Instance*>(instance);
  const float* p = r->parameters;
  const float room = mwDspKit_Clamp(p[0], -10000.0f, 0.0f);
  const float room_hf = mwDspKit_Clamp(p[1], -10000.0f, 0.0f);
  const float decay_time = mwDspKit_Clamp(p[2], 0.1f, 20.0f);
  const float hf_ratio = mwDspKit_Clamp(p[3], 0.1f, 2.0f);
  const float reflections = mwDspKit_Clamp(p[4], -10000.0f, 1000.0f);
  const float reflections_delay = mwDspKit_Clamp(p[5], 0.0f, 0.3f);
  const float reverb = mwDspKit_Clamp(p[6], -10000.0f, 2000.0f);
  const float reverb_delay = mwDspKit_Clamp(p[7], 0.0f, 0.1f);
  const float diffusion = mwDspKit_Clamp(p[8], 0.0f, 100.0f);
  const float density = mwDspKit_Clamp(p[9], 0.0f, 100.0f);
  const float hf_reference = mwDspKit_Clamp(p[10], 20.0f, 20000.0f);
  r->reflections_gain = I3Level(reflections + room);
  r->reverb_gain = I3Level(reverb + room);
  r->late_gain = 0.5f * std::pow(0.001f, 0.1f / decay_time);
  float a[3];
  float b[3];
  mwDspBiquad_DesignHighShelf(r->rate, hf_reference, 1.0f, I3Level(room_hf), a, b);
  mwDspBiquad_Normalize(&r->shelf, a, b);
  mwDspDelay_SetDelay(&r->reflections, I3Samples(r->rate, reflections_delay));
  mwDspDelay_SetDelay(&r->reverb, I3Samples(r->rate, reverb_delay));
  for (MwDspAllpass& ap : r->allpass)
    mwDspAllpass_Setup(&ap, ap.line.max_delay, diffusion * 0.0081f);
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t i = 0; i < kI3Taps; ++i)
      r->tap_gain[s][i] = kI3TapGain[s][i] * (i < 2 ? density * 0.01f : 1.0f);
  for (int32_t i = 0; i < kI3Late; ++i) {
    if (hf_ratio < 1.0f)
      mwDspBiquad_DesignHighShelf(r->rate, hf_reference, 0.8f, kI3DecayFactor[i] * hf_ratio, a, b);
    else
      mwDspBiquad_DesignLowShelf(r->rate, hf_reference, 0.8f, kI3DecayFactor[i] / hf_ratio, a, b);
    mwDspBiquad_Normalize(&r->decay[i], a, b);
  }
  r->front_in = I3Level(p[11]);
  r->surround_in = I3Level(p[12]);
  r->centre_in = I3Level(p[13]);
  r->front_out = I3Level(p[14]);
  r->rear_out = I3Level(p[15]);
  r->centre_out = I3Level(p[16]) * 0.71f;
  r->tail.length = static_cast<int64_t>(
      (static_cast<double>(reverb_delay) + reflections_delay + decay_time) * r->rate);
}

void* I3Create(const DspEffectConfig* c, void* work, int32_t work_size) {
  if (work == nullptr || !I3ConfigUsable(c) || work_size < I3WorkSize(c)) return nullptr;
  MwDspKitCarver carver(work);
  I3Instance* r = I3Layout(c, work, &carver);
  r->input_channels = std::min(c->input_channels, kI3MaxChannels);
  r->output_channels = std::min(c->output_channels, kI3MaxChannels);
  std::copy(std::begin(kI3Defaults), std::end(kI3Defaults), r->parameters);
  I3Apply(r);
  return r;
}

void I3Destroy(void*) {}

void I3Reset(void* instance) {
  auto* r = static_cast<I3Instance*>(instance);
  I3Clear(r);
  r->tail.counter = 0;
  r->tail.ran_out = false;
}

void I3ReadInput(I3Instance* r, const float* const* in, int32_t at, int32_t n, bool silent) {
  float* left = r->side[0];
  float* right = r->side[1];
  mwDsp_ZeroFloats(left, n);
  mwDsp_ZeroFloats(right, n);
  const int32_t channels = silent ? 0 : r->input_channels;
  if (channels >= 1) {
    mwDsp_ScaleTail(left, in[0] + at, n, r->front_in);
    mwDsp_ScaleTail(right, in[channels >= 2 ? 1 : 0] + at, n, r->front_in);
  }
  if (channels > 2) {
    mwDsp_MulAddTail(left, in[2] + at, n, r->centre_in);
    mwDsp_MulAddTail(right, in[2] + at, n, r->centre_in);
  }
  if (channels > 5) {
    mwDsp_MulAddTail(left, in[4] + at, n, r->surround_in);
    mwDsp_MulAddTail(right, in[5] + at, n, r->surround_in);
  }
  for (float* side : {left, right}) {
    side[0] += kI3Guard;
    if (n > 1) side[1] -= kI3Guard;
  }
}

// The early reflections of both sides: each side's signal ladders through
// its five tap lines; the result crosses its last tap over to the other side.
void I3Early(I3Instance* r, int32_t n) {
  for (int32_t s = 0; s < 2; ++s) {
    float* x = r->x[s];
    float* t = r->t[s];
    mwDsp_CopyTail(x, r->side[s], n);
    mwDsp_ScaleTail(t, x, n, r->tap_gain[s][0]);
    float* t_line[1] = {t};
    mwDspDelay_Pass(&r->taps[s][0], n, t_line);
    for (int32_t i = 1; i < kI3Taps; ++i) {
      const float g = r->tap_gain[s][i];
      for (int32_t k = 0; k < n; ++k) {
        const float xk = x[k];
        const float tk = t[k];
        x[k] = xk + tk;
        r->scratch[k] = (xk - tk) * g;
      }
      mwDsp_CopyTail(t, r->scratch, n);
      mwDspDelay_Pass(&r->taps[s][i], n, t_line);
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    r->side[0][k] = r->x[0][k] + r->t[1][k];
    r->side[1][k] = r->x[1][k] + r->t[0][k];
  }
}

void I3Late(I3Instance* r, int32_t n) {
  for (int32_t i = 0; i < kI3Late; ++i) {
    float* into[1] = {r->line[i]};
    mwDspDelay_Read(&r->late[i], n, into);
  }
  const float* a = r->line[0];
  const float* b = r->line[1];
  const float* c = r->line[2];
  const float* d = r->line[3];
  for (int32_t k = 0; k < n; ++k) {
    r->mixed[0][k] = a[k] + b[k] + c[k] + d[k];
    r->mixed[1][k] = a[k] - b[k] + c[k] - d[k];
    r->mixed[2][k] = a[k] + b[k] - c[k] - d[k];
    r->mixed[3][k] = a[k] - b[k] - c[k] + d[k];
  }
  for (int32_t i = 0; i < kI3Late; ++i) {
    float* v[1] = {r->mixed[i]};
    mwDspBiquad_Process(&r->decay[i], &r->decay_state[i], 1, n, v, v);
    mwDspAllpass_Process(&r->allpass[i], n, v, v);
    mwDsp_ScaleTail(r->mixed[i], r->mixed[i], n, r->late_gain);
  }
}

void I3Output(I3Instance* r, float* const* out, int32_t at, int32_t n) {
  const float* el = r->side[0];
  const float* er = r->side[1];
  const float* a = r->mixed[0];
  const float* b = r->mixed[1];
  const float rg = r->reverb_gain;
  const float eg = r->reflections_gain;
  const int32_t channels = r->output_channels;
  auto write = [&](int32_t ch, float level, auto sample) {
    float* o = out[ch] + at;
    if (level == 0.0f) {
      mwDsp_ZeroFloats(o, n);
      return;
    }
    for (int32_t k = 0; k < n; ++k) o[k] = sample(k) * level;
  };
  // A mono bus gets the left side (nothing else would be written there).
  if (channels >= 1) write(0, r->front_out, [&](int32_t k) { return a[k] * rg + el[k] * eg; });
  if (channels >= 2) write(1, r->front_out, [&](int32_t k) { return b[k] * rg + er[k] * eg; });
  if (channels >= 3)
    write(2, r->centre_out, [&](int32_t k) { return (a[k] + b[k]) * rg + (el[k] + er[k]) * eg; });
  if (channels >= 4) mwDsp_ZeroFloats(out[3] + at, n);
  if (channels == 5) mwDsp_ZeroFloats(out[4] + at, n);
  if (channels >= 6) {
    const float* c = r->mixed[2];
    const float* d = r->mixed[3];
    write(4, r->rear_out, [&](int32_t k) { return c[k] * rg - er[k] * eg; });
    write(5, r->rear_out, [&](int32_t k) { return d[k] * rg - el[k] * eg; });
  }
}

void I3Process(void* instance, const float* const* in, float* const* out, int32_t samples,
               int32_t silent_input, int32_t* silent_output) {
  auto* r = static_cast<I3Instance*>(instance);
  const MwDspKitStep step = mwDspKitTail_Step(&r->tail, silent_input, samples);
  if (step == MwDspKitStep::kSilent) {
    *silent_output = 1;
    return;
  }
  if (step == MwDspKitStep::kClearAndProcess) I3Clear(r);
  *silent_output = 0;
  for (int32_t at = 0; at < samples; at += r->piece) {
    const int32_t n = std::min(r->piece, samples - at);
    I3ReadInput(r, in, at, n, silent_input != 0);
    float* pair[2] = {r->side[0], r->side[1]};
    mwDspBiquad_Process(&r->shelf, r->shelf_state, 2, n, pair, pair);
    mwDspDelay_Pass(&r->reflections, n, pair);
    I3Early(r, n);
    mwDspDelay_Pass(&r->reverb, n, pair);
    I3Late(r, n);
    I3Output(r, out, at, n);
    for (int32_t k = 0; k < n; ++k) {
      r->line[0][k] = r->mixed[0][k] + r->side[0][k];
      r->line[1][k] = r->mixed[1][k] + r->side[1][k];
    }
    const float* feedback[kI3Late] = {r->line[0], r->line[1], r->mixed[2], r->mixed[3]};
    for (int32_t i = 0; i < kI3Late; ++i) mwDspDelay_Write(&r->late[i], n, &feedback[i]);
  }
}

void I3SetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < kI3Parameters)
    static_cast<I3Instance*>(instance)->parameters[index] = value;
}

float I3GetParameter(void* instance, int32_t index) {
  return index >= 0 && index < kI3Parameters ? static_cast<I3Instance*>(instance)->parameters[index]
                                             : 0.0f;
}

void I3Channels(void* instance, int32_t* inputs, int32_t* outputs) {
  const auto* r = static_cast<I3Instance*>(instance);
  *inputs = r->input_channels;
  *outputs = r->output_channels;
}

const char* I3Name() { return "MWARE/I3DL2Reverb"; }

const DspInterface kI3Interface = {I3Name,  I3WorkSize, I3Create,       I3Destroy,
                                   I3Reset, I3Process,  I3SetParameter, I3GetParameter,
                                   I3Apply, I3Channels};

}  // namespace

const DspInterface* mwDspEffect_I3dl2Reverb() { return &kI3Interface; }
