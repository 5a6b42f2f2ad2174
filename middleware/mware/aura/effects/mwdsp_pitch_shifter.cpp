// "MWARE/PitchShifter": a phase vocoder. Each channel is cut into
// overlapping sine-windowed frames of N samples every H = N / V samples;
// the bins of each frame move by the pitch ratio with their true
// frequencies scaled alike, optionally with the spectral envelope (from a
// liftered cepstrum) kept in place or moved by the formant ratio, and the
// frames are transformed back and overlap-added. A slow output gain keeps
// the level of the result near that of the input.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "middleware/mware/aura/effects/mwdsp_effect_kit.h"
#include "middleware/mware/dsp/mwdsp_fft.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr int32_t kPsParameters = 4;
constexpr int32_t kPsRing = 2048;  // the largest window
constexpr int32_t kPsPiece = 256;
constexpr float kPsMinRatio = 0.25f;  // 2^(-2400/1200)
constexpr float kPsMaxRatio = 4.0f;   // 2^(2400/1200)
constexpr float kPsDefaultCutoff = 459.375f;
constexpr float kPsTiny = 1.1754944e-37f;
constexpr float kPsEnvelopeFloor = 1.1754944e-38f;
constexpr float kPsTwoPi = 2.0f * std::numbers::pi_v<float>;

struct PsChannel {
  float input[kPsRing];
  float output[kPsRing];  // overlap-add ring; a sample is cleared once read
  float analysis_phase[kPsRing / 2];
  float synthesis_phase[kPsRing / 2];
  float gain;
};

struct alignas(16) PsInstance {
  float parameters[kPsParameters];
  int32_t n;  // window
  int32_t v;  // frames per window
  int32_t hop;
  int32_t channels;
  int32_t input_channels;
  float rate;
  float pitch;
  float formant;
  int32_t mode;
  int32_t lifter;
  int32_t position;  // ring position shared by all channels
  int32_t since_frame;
  MwDspKitTail tail;
  MwDspFft fft;
  float* window;
  float* frame;      // n
  float* spectrum;   // n
  float* cepstrum;   // n
  float* magnitude;  // n / 2, then the shifted magnitudes
  float* frequency;  // n / 2 true frequencies (radians per hop)
  float* shifted_magnitude;
  float* shifted_frequency;
  float* envelope;  // n / 2 + 1
  PsChannel* state;
  float in[MW_MXR_MAX_CHANNELS][kPsPiece];
  float out[MW_MXR_MAX_CHANNELS][kPsPiece];
};

constexpr int32_t kPsPlainWindow = 1024;
constexpr int32_t kPsPlainFrames = 4;

// Window size and frames per window from the settings block; 0 when the
// block gives no usable pair (no power of two from the smallest transform
// up to the ring, or a frame count outside 1 .. window). Without a block
// (a setting whose values could not be read) the window is 1024 samples
// with 4 frames.
void PsFraming(const DspEffectConfig* c, int32_t* n, int32_t* v) {
  if (c->settings == nullptr) {
    *n = kPsPlainWindow;
    *v = kPsPlainFrames;
    return;
  }
  *n = mwDspKit_ToInt(mwDspEffect_SettingFloat(c, 1, 0.0f), 0, kPsRing + 1);
  *v = mwDspKit_ToInt(mwDspEffect_SettingFloat(c, 2, 0.0f), 0, kPsRing + 1);
  if (mwDspFft_WorkBytes(*n) < 0 || *n > kPsRing || *v < 1 || *v > *n) *n = *v = 0;
}

bool PsConfigUsable(const DspEffectConfig* c) {
  if (!mwDspEffect_IsConfigValid(c) || c->sampling_rate <= 0 || c->input_channels <= 0 ||
      c->output_channels <= 0 || c->max_samples_per_call <= 0)
    return false;
  int32_t n, v;
  PsFraming(c, &n, &v);
  return n > 0;
}

int32_t PsChannels(const DspEffectConfig* c) {
  return std::min(std::max(c->input_channels, c->output_channels), MW_MXR_MAX_CHANNELS);
}

PsInstance* PsLayout(const DspEffectConfig* c, void* work, MwDspKitCarver* carver) {
  int32_t n, v;
  PsFraming(c, &n, &v);
  const auto un = static_cast<size_t>(n);
  auto* p = static_cast<PsInstance*>(carver->Take(sizeof(PsInstance)));
  void* fft_work = carver->Take(static_cast<size_t>(mwDspFft_WorkBytes(n)));
  float* window = carver->TakeFloats(un);
  float* frame = carver->TakeFloats(un);
  float* spectrum = carver->TakeFloats(un);
  float* cepstrum = carver->TakeFloats(un);
  float* magnitude = carver->TakeFloats(un / 2);
  float* frequency = carver->TakeFloats(un / 2);
  float* shifted_magnitude = carver->TakeFloats(un / 2);
  float* shifted_frequency = carver->TakeFloats(un / 2);
  float* envelope = carver->TakeFloats(un / 2 + 1);
  const int32_t channels = PsChannels(c);
  auto* state =
      static_cast<PsChannel*>(carver->Take(sizeof(PsChannel) * static_cast<size_t>(channels)));
  if (work == nullptr) return nullptr;
  *p = PsInstance{};
  p->n = n;
  p->v = v;
  p->hop = n / v;
  p->channels = channels;
  p->input_channels = std::min(c->input_channels, MW_MXR_MAX_CHANNELS);
  p->rate = static_cast<float>(c->sampling_rate);
  mwDspFft_Init(&p->fft, n, fft_work, mwDspFft_WorkBytes(n));
  for (int32_t i = 0; i < n; ++i)
    window[i] = static_cast<float>(std::sin(std::numbers::pi * i / n));
  p->window = window;
  p->frame = frame;
  p->spectrum = spectrum;
  p->cepstrum = cepstrum;
  p->magnitude = magnitude;
  p->frequency = frequency;
  p->shifted_magnitude = shifted_magnitude;
  p->shifted_frequency = shifted_frequency;
  p->envelope = envelope;
  p->state = state;
  p->lifter = n / 2 - 1;
  p->tail.length = static_cast<int64_t>(n) * v;
  return p;
}

int32_t PsWorkSize(const DspEffectConfig* c) {
  if (!PsConfigUsable(c)) return -1;
  MwDspKitCarver carver(nullptr);
  PsLayout(c, nullptr, &carver);
  return carver.WorkSize();
}

void PsClear(PsInstance* p) {
  for (int32_t ch = 0; ch < p->channels; ++ch) {
    PsChannel* s = &p->state[ch];
    mwDsp_ZeroFloats(s->input, kPsRing);
    mwDsp_ZeroFloats(s->output, kPsRing);
    mwDsp_ZeroFloats(s->analysis_phase, kPsRing / 2);
    mwDsp_ZeroFloats(s->synthesis_phase, kPsRing / 2);
    s->gain = 1.0f;
  }
  p->position = 0;
  p->since_frame = 0;
}

void PsApply(void* instance) {
  auto* p = static_cast<PsInstance*>(instance);
  p->pitch = mwDspKit_Clamp(p->parameters[0], kPsMinRatio, kPsMaxRatio);
  p->formant = mwDspKit_Clamp(p->parameters[1], kPsMinRatio, kPsMaxRatio);
  p->mode = mwDspKit_ToInt(p->parameters[2], 0, 0x7FFF);
  float cutoff = p->parameters[3];
  if (!(cutoff > 0.0f) || cutoff > p->rate / 2) cutoff = kPsDefaultCutoff;
  const int32_t q = mwDspKit_ToInt(p->rate / cutoff, 0, 0x7FFFFFF);
  if (q >= p->n / 2)
    p->lifter = p->n / 2 - 1;
  else if (q >= 11)
    p->lifter = q - 10;
}

void* PsCreate(const DspEffectConfig* c, void* work, int32_t work_size) {
  if (work == nullptr || !PsConfigUsable(c) || work_size < PsWorkSize(c)) return nullptr;
  MwDspKitCarver carver(work);
  PsInstance* p = PsLayout(c, work, &carver);
  p->parameters[0] = 1.0f;
  p->parameters[1] = 1.0f;
  p->parameters[2] = mwDspEffect_SettingFloat(c, 0, 0.0f);
  p->parameters[3] = kPsDefaultCutoff;
  PsApply(p);
  PsClear(p);
  return p;
}

void PsDestroy(void*) {}

void PsReset(void* instance) {
  auto* p = static_cast<PsInstance*>(instance);
  PsClear(p);
  p->tail.counter = 0;
  p->tail.ran_out = false;
}

float PsWrap(float phase) { return phase - kPsTwoPi * std::nearbyint(phase / kPsTwoPi); }

// The spectral envelope of the analysed magnitudes: the log spectrum's
// cepstrum cut after the lifter length, transformed back.
void PsEnvelope(PsInstance* p) {
  const int32_t n = p->n;
  const int32_t half = n / 2;
  float* s = p->cepstrum;
  for (int32_t k = 0; k < half; ++k) s[k] = 20.0f * std::log10(p->magnitude[k] + kPsTiny);
  s[half] = s[half - 1];
  for (int32_t k = 1; k < half; ++k) s[n - k] = s[k];
  mwDspFft_Forward(&p->fft, s, s);
  // An even sequence has a real spectrum: quefrency q sits at s[2q].
  s[1] = 0.0f;
  for (int32_t q = std::max(p->lifter, 1); q < half; ++q) s[2 * q] = s[2 * q + 1] = 0.0f;
  mwDspFft_Inverse(&p->fft, s, s);
  for (int32_t k = 0; k <= half; ++k)
    p->envelope[k] = std::pow(10.0f, s[k] * 0.05f) + kPsEnvelopeFloor;
}

// Moves the analysed bins by the pitch ratio into the shifted arrays: bin k
// lands on round(k x ratio), its frequency scaled alike; where several land
// on one bin their magnitudes add and the strongest sets the frequency.
void PsShiftBins(PsInstance* p, const float* magnitude) {
  const int32_t half = p->n / 2;
  float* out_mag = p->shifted_magnitude;
  float* out_freq = p->shifted_frequency;
  mwDsp_ZeroFloats(out_mag, half);
  mwDsp_ZeroFloats(out_freq, half);
  float* strongest = p->frame;  // free until the inverse transform
  mwDsp_ZeroFloats(strongest, half);
  for (int32_t k = 0; k < half; ++k) {
    const auto to = static_cast<int32_t>(0.5f + static_cast<float>(k) * p->pitch);
    if (to >= half) break;
    out_mag[to] += magnitude[k];
    if (magnitude[k] >= strongest[to]) {
      strongest[to] = magnitude[k];
      out_freq[to] = p->frequency[k] * p->pitch;
    }
  }
}

void PsFrame(PsInstance* p, PsChannel* s) {
  const int32_t n = p->n;
  const int32_t half = n / 2;
  const int32_t mask = kPsRing - 1;
  float* frame = p->frame;
  float* spectrum = p->spectrum;
  double input_power = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    frame[i] = s->input[(p->position - n + i) & mask] * p->window[i];
    input_power += static_cast<double>(frame[i]) * frame[i];
  }
  mwDspFft_Forward(&p->fft, frame, spectrum);
  const float expected = kPsTwoPi * static_cast<float>(p->hop) / static_cast<float>(n);
  for (int32_t k = 0; k < half; ++k) {
    const float re = k == 0 ? spectrum[0] : spectrum[2 * k];
    const float im = k == 0 ? 0.0f : spectrum[2 * k + 1];
    p->magnitude[k] = 2.0f * std::sqrt(re * re + im * im);
    const float phase = std::atan2(im, re);
    const float advance = PsWrap(phase - s->analysis_phase[k] - expected * static_cast<float>(k));
    s->analysis_phase[k] = phase;
    p->frequency[k] = expected * static_cast<float>(k) + advance;
  }
  if (p->pitch == 1.0f && p->formant == 1.0f) {
    // The spectrum as it is; the synthesis phases follow the analysis so
    // that a later shift starts from them.
    for (int32_t k = 0; k < half; ++k) s->synthesis_phase[k] = s->analysis_phase[k];
  } else {
    const bool formant_control = p->mode == 1 || p->mode >= 3;
    if (formant_control && p->pitch != p->formant) {
      PsEnvelope(p);
      float* flat = p->magnitude;
      for (int32_t k = 0; k < half; ++k) flat[k] /= p->envelope[k];
      PsShiftBins(p, flat);
      float* m = p->shifted_magnitude;
      if (p->formant == 1.0f) {
        for (int32_t k = 0; k < half; ++k) m[k] *= p->envelope[k];
      } else {
        // The envelope read at k / formant ratio, while that lies inside it.
        for (int32_t k = 0; k < half; ++k) {
          const float at = static_cast<float>(k) / p->formant;
          if (at >= static_cast<float>(half)) {
            m[k] = 0.0f;
            continue;
          }
          const auto i = static_cast<int32_t>(at);
          const float f = at - static_cast<float>(i);
          m[k] *= p->envelope[i] + f * (p->envelope[i + 1] - p->envelope[i]);
        }
      }
    } else {
      PsShiftBins(p, p->magnitude);
    }
    for (int32_t k = 0; k < half; ++k) {
      s->synthesis_phase[k] = PsWrap(s->synthesis_phase[k] + p->shifted_frequency[k]);
      const float m = 0.5f * p->shifted_magnitude[k];
      if (k == 0) {
        spectrum[0] = m * std::cos(s->synthesis_phase[0]);
      } else {
        spectrum[2 * k] = m * std::cos(s->synthesis_phase[k]);
        spectrum[2 * k + 1] = m * std::sin(s->synthesis_phase[k]);
      }
    }
    spectrum[1] = 0.0f;
  }
  mwDspFft_Inverse(&p->fft, spectrum, frame);
  double output_power = 0.0;
  for (int32_t i = 0; i < n; ++i) output_power += static_cast<double>(frame[i]) * frame[i];
  const float scale = 2.0f / static_cast<float>(p->v) * s->gain;
  for (int32_t i = 0; i < n; ++i)
    s->output[(p->position + i) & mask] += frame[i] * p->window[i] * scale;
  const double u = input_power / n;
  const double v = output_power / n;
  if (v > 0.01) {
    const auto target = static_cast<float>(std::clamp(std::sqrt(u) / std::sqrt(v), 0.7, 1.4));
    s->gain += 0.1f * (target - s->gain);
  }
}

// Modes 0 and 1 work on mid and side of the channel pairs 0/1 (and 2/3 on
// six channels and more).
int32_t PsPairs(const PsInstance* p) {
  if (p->mode > 1 || p->channels < 2) return 0;
  return p->channels >= 6 ? 2 : 1;
}

void PsProcess(void* instance, const float* const* in, float* const* out, int32_t samples,
               int32_t silent_input, int32_t* silent_output) {
  auto* p = static_cast<PsInstance*>(instance);
  const MwDspKitStep step = mwDspKitTail_Step(&p->tail, silent_input, samples);
  if (step == MwDspKitStep::kSilent) {
    *silent_output = 1;
    return;
  }
  if (step == MwDspKitStep::kClearAndProcess) PsClear(p);
  *silent_output = 0;
  const int32_t mask = kPsRing - 1;
  const int32_t pairs = PsPairs(p);
  for (int32_t at = 0; at < samples; at += kPsPiece) {
    const int32_t len = std::min(kPsPiece, samples - at);
    for (int32_t ch = 0; ch < p->channels; ++ch) {
      if (silent_input != 0 || ch >= p->input_channels)
        mwDsp_ZeroFloats(p->in[ch], len);
      else
        mwDsp_CopyTail(p->in[ch], in[ch] + at, len);
    }
    for (int32_t pair = 0; pair < pairs; ++pair)
      mwDsp_HalfSumDifference(p->in[2 * pair], p->in[2 * pair + 1], p->in[2 * pair],
                              p->in[2 * pair + 1], len);
    for (int32_t done = 0; done < len;) {
      const int32_t m = std::min(len - done, p->hop - p->since_frame);
      for (int32_t ch = 0; ch < p->channels; ++ch) {
        PsChannel* s = &p->state[ch];
        for (int32_t i = 0; i < m; ++i) {
          const int32_t at_ring = (p->position + i) & mask;
          s->input[at_ring] = p->in[ch][done + i];
          p->out[ch][done + i] = s->output[at_ring];
          s->output[at_ring] = 0.0f;
        }
      }
      p->position = (p->position + m) & mask;
      p->since_frame += m;
      done += m;
      if (p->since_frame == p->hop) {
        p->since_frame = 0;
        for (int32_t ch = 0; ch < p->channels; ++ch) PsFrame(p, &p->state[ch]);
      }
    }
    for (int32_t pair = 0; pair < pairs; ++pair)
      mwDsp_SumDifference(p->out[2 * pair], p->out[2 * pair + 1], p->out[2 * pair],
                          p->out[2 * pair + 1], len);
    for (int32_t ch = 0; ch < p->channels; ++ch) mwDsp_CopyTail(out[ch] + at, p->out[ch], len);
  }
}

void PsSetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < kPsParameters)
    static_cast<PsInstance*>(instance)->parameters[index] = value;
}

float PsGetParameter(void* instance, int32_t index) {
  return index >= 0 && index < kPsParameters ? static_cast<PsInstance*>(instance)->parameters[index]
                                             : 0.0f;
}

void PsGetChannels(void* instance, int32_t* inputs, int32_t* outputs) {
  *inputs = *outputs = static_cast<PsInstance*>(instance)->channels;
}

const char* PsName() { return "MWARE/PitchShifter"; }

const DspInterface kPsInterface = {PsName,  PsWorkSize,   PsCreate,       PsDestroy,
                                   PsReset, PsProcess,    PsSetParameter, PsGetParameter,
                                   PsApply, PsGetChannels};

}  // namespace

const DspInterface* mwDspEffect_PitchShifter() { return &kPsInterface; }
