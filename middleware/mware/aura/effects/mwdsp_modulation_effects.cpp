// The modulation effects: "MWARE/Chorus" (three taps of one delay line
// swept by one LFO, 120 degrees apart), "MWARE/Flanger" (the same engine
// with one tap on a 10 ms line and a tenth of the depth) and "MWARE/Phaser"
// (a chain of equal second-order all-pass sections whose frequency follows
// the LFO, with feedback from 32 samples back).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "middleware/mware/aura/effects/mwdsp_effect_kit.h"
#include "middleware/mware/dsp/mwdsp_biquad.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr float kModTwoPi = 2.0f * std::numbers::pi_v<float>;

// ---- Chorus and Flanger ------------------------------------------------------

constexpr int32_t kSweepMaxTaps = 3;
constexpr int32_t kSweepMaxParameters = 8;
constexpr float kSweepFlangerLineMs = 10.0f;

struct SweepKind {
  const char* name;
  int32_t taps;
  int32_t parameters;
  float depth_scale;  // the Flanger sweeps a tenth of the Chorus
  const float* defaults;
};

constexpr float kChorusDefaults[kSweepMaxParameters] = {30.0f, 0.1f,  1.0f,  0.0f,
                                                        0.71f, 0.71f, 0.71f, 0.71f};
constexpr float kFlangerDefaults[kSweepMaxParameters] = {30.0f, 0.1f, 1.0f, 0.0f, 0.71f, 0.71f};
constexpr SweepKind kChorusKind = {"MWARE/Chorus", 3, 8, 1.0f, kChorusDefaults};
constexpr SweepKind kFlangerKind = {"MWARE/Flanger", 1, 6, 0.1f, kFlangerDefaults};

struct alignas(16) SweepInstance {
  const SweepKind* kind;
  float parameters[kSweepMaxParameters];
  int32_t channels;        // max(input, output), at most 8
  int32_t input_channels;  // the inputs that exist
  float rate;
  int32_t line_length;  // L
  int32_t used_length;  // U
  float depth;          // D, in samples
  float increment;      // LFO radians per sample
  float dry;
  float levels[kSweepMaxTaps];
  float feedback;
  float phase;
  int32_t write;
  MwDspKitTail tail;
  float* lines[MW_MXR_MAX_CHANNELS];
};

int32_t SweepRoundUp8(double samples) {
  const auto n = static_cast<int64_t>(std::ceil(samples));
  return static_cast<int32_t>(std::min<int64_t>((n + 7) & ~int64_t{7}, 0x7FFFFFF0));
}

float SweepLineMs(const SweepKind* kind, const DspEffectConfig* c) {
  if (kind == &kFlangerKind) return kSweepFlangerLineMs;
  return mwDspKit_Clamp(mwDspEffect_SettingFloat(c, 0, 0.0f), 0.1f, 100.0f);
}

bool SweepConfigUsable(const DspEffectConfig* c) {
  return mwDspEffect_IsConfigValid(c) && c->sampling_rate > 0 && c->sampling_rate <= 768000 &&
         c->input_channels > 0 && c->output_channels > 0 && c->max_samples_per_call > 0;
}

SweepInstance* SweepLayout(const SweepKind* kind, const DspEffectConfig* c, void* work,
                           MwDspKitCarver* carver) {
  auto* s = static_cast<SweepInstance*>(carver->Take(sizeof(SweepInstance)));
  const int32_t channels =
      std::min(std::max(c->input_channels, c->output_channels), MW_MXR_MAX_CHANNELS);
  const int32_t length = std::max(
      SweepRoundUp8(static_cast<double>(c->sampling_rate) * SweepLineMs(kind, c) * 0.001), 8);
  float* lines[MW_MXR_MAX_CHANNELS] = {};
  for (int32_t ch = 0; ch < channels; ++ch)
    lines[ch] = carver->TakeFloats(static_cast<size_t>(length));
  if (work == nullptr) return nullptr;
  *s = SweepInstance{};
  s->kind = kind;
  s->channels = channels;
  s->input_channels = std::min(c->input_channels, MW_MXR_MAX_CHANNELS);
  s->rate = static_cast<float>(c->sampling_rate);
  s->line_length = length;
  std::copy(lines, lines + MW_MXR_MAX_CHANNELS, s->lines);
  return s;
}

int32_t SweepWorkSize(const SweepKind* kind, const DspEffectConfig* c) {
  if (!SweepConfigUsable(c)) return -1;
  MwDspKitCarver carver(nullptr);
  SweepLayout(kind, c, nullptr, &carver);
  return carver.WorkSize();
}

void SweepClear(SweepInstance* s) {
  for (int32_t ch = 0; ch < s->channels; ++ch) mwDsp_ZeroFloats(s->lines[ch], s->line_length);
}

void SweepApply(void* instance) {
  auto* s = static_cast<SweepInstance*>(instance);
  const float* p = s->parameters;
  const float depth_ms = mwDspKit_Clamp(p[1], 0.0f, 1.0f) * 20.0f * s->kind->depth_scale;
  s->used_length = std::min(SweepRoundUp8(static_cast<double>(s->rate) *
                                          mwDspKit_Clamp(p[0] - depth_ms, 0.1f, 100.0f) * 0.001),
                            s->line_length);
  s->increment = mwDspKit_Clamp(p[2], 0.01f, 100.0f) * kModTwoPi / s->rate;
  // The sweep stays behind the write position: at most half the base delay.
  s->depth = s->rate * depth_ms * 0.001f;
  if (s->depth >= static_cast<float>(s->used_length) * 0.5f)
    s->depth = static_cast<float>(s->used_length / 2 - 1);
  s->dry = mwDspKit_Clamp(p[4], 0.0f, 1.0f);
  float sum = 0.0f;
  for (int32_t k = 0; k < kSweepMaxTaps; ++k) {
    s->levels[k] = k < s->kind->taps ? mwDspKit_Clamp(p[5 + k], 0.0f, 1.0f) : 0.0f;
    sum += s->levels[k];
  }
  s->feedback = mwDspKit_Clamp(p[3], 0.0f, 1.0f);
  if (s->feedback * sum > 1.0f) s->feedback = 1.0f / sum;
  s->tail.length = s->line_length;
}

void* SweepCreate(const SweepKind* kind, const DspEffectConfig* c, void* work, int32_t work_size) {
  if (work == nullptr || !SweepConfigUsable(c) || work_size < SweepWorkSize(kind, c))
    return nullptr;
  MwDspKitCarver carver(work);
  SweepInstance* s = SweepLayout(kind, c, work, &carver);
  std::copy(kind->defaults, kind->defaults + kind->parameters, s->parameters);
  SweepApply(s);
  SweepClear(s);
  return s;
}

void SweepReset(void* instance) {
  auto* s = static_cast<SweepInstance*>(instance);
  SweepClear(s);
  s->write = 0;
  s->phase = 0.0f;
  s->tail.counter = 0;
  s->tail.ran_out = false;
}

void SweepProcess(void* instance, const float* const* in, float* const* out, int32_t samples,
                  int32_t silent_input, int32_t* silent_output) {
  auto* s = static_cast<SweepInstance*>(instance);
  const MwDspKitStep step = mwDspKitTail_Step(&s->tail, silent_input, samples);
  if (step == MwDspKitStep::kSilent) {
    *silent_output = 1;
    return;
  }
  if (step == MwDspKitStep::kClearAndProcess) SweepClear(s);
  *silent_output = 0;
  const int32_t taps = s->kind->taps;
  const int32_t length = s->line_length;
  const auto line_length = static_cast<float>(length);
  float sine[kSweepMaxTaps];
  float cosine[kSweepMaxTaps];
  for (int32_t k = 0; k < taps; ++k) {
    const float at = s->phase + static_cast<float>(k) * kModTwoPi / static_cast<float>(taps);
    sine[k] = std::sin(at);
    cosine[k] = std::cos(at);
  }
  const float step_sin = std::sin(s->increment);
  const float step_cos = std::cos(s->increment);
  const int32_t inputs = silent_input != 0 ? 0 : s->input_channels;
  for (int32_t i = 0; i < samples; ++i) {
    // Tap positions, wrapped into the line: the base trails the write
    // position by U, which reaches back past the line's start.
    int32_t index[kSweepMaxTaps];
    float weight[kSweepMaxTaps];
    for (int32_t k = 0; k < taps; ++k) {
      float v = (sine[k] + 1.0f) * s->depth + static_cast<float>(s->write - s->used_length);
      v = std::fmod(v, line_length);
      if (v < 0.0f) v += line_length;
      auto whole = static_cast<int32_t>(v);
      weight[k] = v - static_cast<float>(whole);
      if (whole >= length) whole -= length;  // v rounded up to the length
      index[k] = whole;
    }
    for (int32_t ch = 0; ch < s->channels; ++ch) {
      float* line = s->lines[ch];
      const float x = ch < inputs ? in[ch][i] : 0.0f;
      float wet = 0.0f;
      for (int32_t k = 0; k < taps; ++k) {
        const int32_t a = index[k];
        const int32_t b = a + 1 == length ? 0 : a + 1;
        wet += s->levels[k] * (line[a] + weight[k] * (line[b] - line[a]));
      }
      const float y = x * s->dry + wet;
      line[s->write] = x + s->feedback * y;
      out[ch][i] = y;
    }
    s->write = s->write + 1 == length ? 0 : s->write + 1;
    for (int32_t k = 0; k < taps; ++k) {
      const float sn = sine[k] * step_cos + cosine[k] * step_sin;
      cosine[k] = cosine[k] * step_cos - sine[k] * step_sin;
      sine[k] = sn;
    }
  }
  const float phase = s->phase + s->increment * static_cast<float>(samples);
  s->phase = phase - std::round(phase / kModTwoPi) * kModTwoPi;
}

void SweepSetParameter(void* instance, int32_t index, float value) {
  auto* s = static_cast<SweepInstance*>(instance);
  if (index >= 0 && index < s->kind->parameters) s->parameters[index] = value;
}

float SweepGetParameter(void* instance, int32_t index) {
  const auto* s = static_cast<SweepInstance*>(instance);
  return index >= 0 && index < s->kind->parameters ? s->parameters[index] : 0.0f;
}

void SweepChannels(void* instance, int32_t* inputs, int32_t* outputs) {
  *inputs = *outputs = static_cast<SweepInstance*>(instance)->channels;
}

void SweepDestroy(void*) {}

const char* ChorusName() { return kChorusKind.name; }
int32_t ChorusWorkSize(const DspEffectConfig* c) { return SweepWorkSize(&kChorusKind, c); }
void* ChorusCreate(const DspEffectConfig* c, void* work, int32_t size) {
  return SweepCreate(&kChorusKind, c, work, size);
}
const char* FlangerName() { return kFlangerKind.name; }
int32_t FlangerWorkSize(const DspEffectConfig* c) { return SweepWorkSize(&kFlangerKind, c); }
void* FlangerCreate(const DspEffectConfig* c, void* work, int32_t size) {
  return SweepCreate(&kFlangerKind, c, work, size);
}

const DspInterface kChorusInterface = {
    ChorusName,   ChorusWorkSize,    ChorusCreate,      SweepDestroy, SweepReset,
    SweepProcess, SweepSetParameter, SweepGetParameter, SweepApply,   SweepChannels};
const DspInterface kFlangerInterface = {
    FlangerName,  FlangerWorkSize,   FlangerCreate,     SweepDestroy, SweepReset,
    SweepProcess, SweepSetParameter, SweepGetParameter, SweepApply,   SweepChannels};

// ---- Phaser ----------------------------------------------------------------------

constexpr int32_t kPhaserParameters = 6;
constexpr int32_t kPhaserMaxStages = 12;
constexpr int32_t kPhaserPiece = 32;  // also the feedback delay
constexpr float kPhaserDefaults[kPhaserParameters] = {8.0f, 0.5f, 1.0f, 0.0f, 0.71f, 0.71f};

struct PhaserChannel {
  MwDspBiquadState stages[kPhaserMaxStages];
  float history[kPhaserPiece];  // the last 32 wet samples, oldest first
};

struct alignas(16) PhaserInstance {
  float parameters[kPhaserParameters];
  int32_t channels;
  int32_t input_channels;
  float rate;
  int32_t stages;
  float depth;
  float lfo_rate;
  float feedback;
  float dry;
  float wet;
  float phase;
  bool was_silent;
  PhaserChannel* state;
};

bool PhaserConfigUsable(const DspEffectConfig* c) {
  return mwDspEffect_IsConfigValid(c) && c->sampling_rate > 0 && c->input_channels > 0 &&
         c->output_channels > 0 && c->max_samples_per_call > 0;
}

PhaserInstance* PhaserLayout(const DspEffectConfig* c, void* work, MwDspKitCarver* carver) {
  auto* p = static_cast<PhaserInstance*>(carver->Take(sizeof(PhaserInstance)));
  const int32_t channels = std::min(c->output_channels, MW_MXR_MAX_CHANNELS);
  auto* state = static_cast<PhaserChannel*>(
      carver->Take(sizeof(PhaserChannel) * static_cast<size_t>(channels)));
  if (work == nullptr) return nullptr;
  *p = PhaserInstance{};
  p->channels = channels;
  p->input_channels = std::min(c->input_channels, MW_MXR_MAX_CHANNELS);
  p->rate = static_cast<float>(c->sampling_rate);
  p->state = state;
  return p;
}

int32_t PhaserWorkSize(const DspEffectConfig* c) {
  if (!PhaserConfigUsable(c)) return -1;
  MwDspKitCarver carver(nullptr);
  PhaserLayout(c, nullptr, &carver);
  return carver.WorkSize();
}

void PhaserClear(PhaserInstance* p) {
  for (int32_t ch = 0; ch < p->channels; ++ch) p->state[ch] = PhaserChannel{};
}

void PhaserApply(void* instance) {
  auto* p = static_cast<PhaserInstance*>(instance);
  const float* v = p->parameters;
  p->stages = mwDspKit_ToInt(v[0], 4, kPhaserMaxStages) & ~1;
  p->depth = mwDspKit_Clamp(v[1], 0.0f, 1.0f);
  p->lfo_rate = mwDspKit_Clamp(v[2], 0.01f, 100.0f);
  p->feedback = mwDspKit_Clamp(v[3], 0.0f, 1.0f);
  p->dry = mwDspKit_Clamp(v[4], 0.0f, 1.0f);
  p->wet = mwDspKit_Clamp(v[5], 0.0f, 1.0f);
}

void* PhaserCreate(const DspEffectConfig* c, void* work, int32_t work_size) {
  if (work == nullptr || !PhaserConfigUsable(c) || work_size < PhaserWorkSize(c)) return nullptr;
  MwDspKitCarver carver(work);
  PhaserInstance* p = PhaserLayout(c, work, &carver);
  std::copy(std::begin(kPhaserDefaults), std::end(kPhaserDefaults), p->parameters);
  PhaserApply(p);
  PhaserClear(p);
  return p;
}

void PhaserReset(void* instance) {
  auto* p = static_cast<PhaserInstance*>(instance);
  PhaserClear(p);
  p->phase = 0.0f;
  p->was_silent = false;
}

// The all-pass section of the LFO's present position.
MwDspBiquad PhaserSection(const PhaserInstance* p) {
  const float x = 0.45f - std::cos(p->phase) * 0.45f;
  const float k = std::tan((p->depth * x + 0.01f) * std::numbers::pi_v<float> / 2.0f);
  const float root2 = std::numbers::sqrt2_v<float>;
  const float a[3] = {-k * k - root2 * k - 1.0f, 2.0f - 2.0f * k * k, root2 * k - k * k - 1.0f};
  const float b[3] = {a[2], a[1], a[0]};
  MwDspBiquad section;
  mwDspBiquad_Normalize(&section, a, b);
  return section;
}

void PhaserProcess(void* instance, const float* const* in, float* const* out, int32_t samples,
                   int32_t silent_input, int32_t* silent_output) {
  auto* p = static_cast<PhaserInstance*>(instance);
  if (silent_input != 0) {
    p->was_silent = true;
    *silent_output = 1;
    return;
  }
  if (p->was_silent) {
    PhaserClear(p);
    p->was_silent = false;
  }
  *silent_output = 0;
  float s[kPhaserPiece];
  for (int32_t at = 0; at < samples; at += kPhaserPiece) {
    const int32_t len = std::min(kPhaserPiece, samples - at);
    const float phase = p->phase + p->lfo_rate * kModTwoPi * static_cast<float>(len) / p->rate;
    p->phase = phase - std::round(phase / kModTwoPi) * kModTwoPi;
    const MwDspBiquad section = PhaserSection(p);
    for (int32_t ch = 0; ch < p->channels; ++ch) {
      PhaserChannel* c = &p->state[ch];
      const float* x = ch < p->input_channels ? in[ch] + at : nullptr;
      for (int32_t i = 0; i < len; ++i)
        s[i] = (x != nullptr ? x[i] : 0.0f) + p->feedback * c->history[i];
      float* chain[1] = {s};
      for (int32_t st = 0; st < p->stages; ++st)
        mwDspBiquad_Process(&section, &c->stages[st], 1, len, chain, chain);
      mwDsp_CopyFloats(c->history, c->history + len, kPhaserPiece - len);
      mwDsp_CopyFloats(c->history + kPhaserPiece - len, s, len);
      float* y = out[ch] + at;
      for (int32_t i = 0; i < len; ++i)
        y[i] = (x != nullptr ? x[i] : 0.0f) * p->dry + s[i] * p->wet;
    }
  }
}

void PhaserSetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < kPhaserParameters)
    static_cast<PhaserInstance*>(instance)->parameters[index] = value;
}

float PhaserGetParameter(void* instance, int32_t index) {
  return index >= 0 && index < kPhaserParameters
             ? static_cast<PhaserInstance*>(instance)->parameters[index]
             : 0.0f;
}

void PhaserChannels(void* instance, int32_t* inputs, int32_t* outputs) {
  *inputs = *outputs = static_cast<PhaserInstance*>(instance)->channels;
}

void PhaserDestroy(void*) {}

const char* PhaserName() { return "MWARE/Phaser"; }

const DspInterface kPhaserInterface = {
    PhaserName,    PhaserWorkSize,     PhaserCreate,       PhaserDestroy, PhaserReset,
    PhaserProcess, PhaserSetParameter, PhaserGetParameter, PhaserApply,   PhaserChannels};

}  // namespace

const DspInterface* mwDspEffect_Chorus() { return &kChorusInterface; }
const DspInterface* mwDspEffect_Flanger() { return &kFlangerInterface; }
const DspInterface* mwDspEffect_Phaser() { return &kPhaserInterface; }
