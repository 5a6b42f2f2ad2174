// "MWARE/Reverb": the chosen input channels summed to one signal, delayed,
// diffused by five all-pass sections and fed to nine parallel combs with a
// band-pass in their feedback, weighted into a left and a right reverb
// signal that the mode routes to its output channels.
#include "middleware/mware/aura/effects/mwdsp_reverb.h"

#include <algorithm>
#include <cmath>

#include "middleware/mware/aura/effects/mwdsp_effect_kit.h"
#include "middleware/mware/dsp/mwdsp_delay.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr int32_t kRvbParameters = 5;
constexpr int32_t kRvbAllpasses = 5;
constexpr int32_t kRvbCombs = 9;
constexpr int32_t kRvbPiece = 256;
constexpr float kRvbInputGain = 0.078888886f;
constexpr float kRvbRoomFactor = 2.9940119f;
constexpr float kRvbAllpassLineMs = 20.0f;
constexpr float kRvbAllpassGain = 0.61f;
constexpr float kRvbGuard = 1.0f / 1048576.0f;  // 2^-20 against denormals
constexpr float kRvbAllpassMs[kRvbAllpasses] = {7.8f, 1.31f, 6.53f, 9.52f, 3.75f};
constexpr float kRvbLengthFactor[kRvbCombs] = {1.024107f, 0.644142f, 0.70035f,  0.783537f, 0.91394f,
                                               1.165751f, 1.397327f, 1.278166f, 1.09268f};
constexpr float kRvbBandFactor[kRvbCombs] = {0.752852f, 1.026616f, 0.855513f, 1.368821f, 0.992395f,
                                             1.129278f, 0.923954f, 0.787072f, 1.163498f};
constexpr float kRvbLeftGain[kRvbCombs] = {1.6f, -1.3f,     1.0f, -0.769231f, 0.625f,
                                           1.4f, 0.714286f, 1.8f, 0.555556f};
constexpr float kRvbRightGain[kRvbCombs] = {0.625f,    0.769231f, 1.0f,      1.3f, 1.6f,
                                            0.714286f, 1.4f,      0.555556f, 1.8f};

enum RvbMode : int32_t { kRvbAllToSix = 0, kRvbStereo = 1, kRvbSurround = 2, kRvbCentre = 3 };

struct alignas(16) RvbInstance {
  float parameters[kRvbParameters];
  int32_t mode;
  int32_t input_channels;   // the configuration's (at most 8)
  int32_t output_channels;  // the configuration's (at most 8)
  int32_t mode_inputs;      // what get_channels reports
  int32_t mode_outputs;
  float rate;
  int32_t max_samples;
  float max_room;  // room sizes above this would not fit the comb lines
  MwDspDelayLine predelay;
  MwDspAllpass allpass[kRvbAllpasses];
  MwDspEcho comb[kRvbCombs];
  MwDspKitTail tail;
  float mono[kRvbPiece];
  float left[kRvbPiece];
  float right[kRvbPiece];
  float comb_out[kRvbPiece];
};

int32_t RvbSamples(float rate, float ms) {
  const double n = static_cast<double>(rate) * static_cast<double>(ms) * 0.001;
  return n >= 0x7FFFFFF0 ? 0x7FFFFFF0 : static_cast<int32_t>(n);
}

// Settings: the maximum pre-delay (at least 10 ms, at most the 1000 ms the
// parameter can reach) and the maximum room size (limited as the parameter).
float RvbMaxPredelayMs(const DspEffectConfig* c) {
  return mwDspKit_Clamp(mwDspEffect_SettingFloat(c, 0, 0.0f), 10.0f, 1000.0f);
}
float RvbMaxRoom(const DspEffectConfig* c) {
  return mwDspKit_Clamp(mwDspEffect_SettingFloat(c, 1, 0.0f), 1.0f, 50.0f);
}

int32_t RvbCombLength(float rate, int32_t i, float room) {
  return mwDspReverb_PrimeLength(RvbSamples(rate, kRvbLengthFactor[i] * room * kRvbRoomFactor));
}

// Lays out the instance and its lines; with a null work only counts.
RvbInstance* RvbLayout(const DspEffectConfig* c, void* work, MwDspKitCarver* carver) {
  const auto rate = static_cast<float>(c->sampling_rate);
  auto* r = static_cast<RvbInstance*>(carver->Take(sizeof(RvbInstance)));
  const int32_t predelay = std::max(RvbSamples(rate, RvbMaxPredelayMs(c)), 16);
  float* predelay_buffer =
      carver->TakeFloats(static_cast<size_t>(mwDspDelay_BufferFloats(1, predelay)));
  const int32_t allpass = std::max(RvbSamples(rate, kRvbAllpassLineMs), 16);
  float* allpass_buffers[kRvbAllpasses];
  for (float*& b : allpass_buffers)
    b = carver->TakeFloats(static_cast<size_t>(mwDspDelay_BufferFloats(1, allpass)));
  const float max_room = RvbMaxRoom(c);
  float* comb_buffers[kRvbCombs];
  int32_t comb_lengths[kRvbCombs];
  for (int32_t i = 0; i < kRvbCombs; ++i) {
    comb_lengths[i] = std::max(RvbCombLength(rate, i, max_room), 16);
    comb_buffers[i] =
        carver->TakeFloats(static_cast<size_t>(mwDspDelay_BufferFloats(1, comb_lengths[i])));
  }
  if (work == nullptr) return nullptr;
  *r = RvbInstance{};
  r->rate = rate;
  r->max_room = max_room;
  mwDspDelay_Init(&r->predelay, 1, predelay, predelay_buffer);
  for (int32_t i = 0; i < kRvbAllpasses; ++i) {
    mwDspDelay_Init(&r->allpass[i].line, 1, allpass, allpass_buffers[i]);
    mwDspAllpass_Setup(&r->allpass[i], RvbSamples(rate, kRvbAllpassMs[i]), kRvbAllpassGain);
  }
  for (int32_t i = 0; i < kRvbCombs; ++i)
    mwDspDelay_Init(&r->comb[i].line, 1, comb_lengths[i], comb_buffers[i]);
  return r;
}

bool RvbConfigUsable(const DspEffectConfig* c) {
  // The rate bounds the comb-length search, which walks every length.
  return mwDspEffect_IsConfigValid(c) && c->sampling_rate > 0 && c->sampling_rate <= 768000 &&
         c->input_channels > 0 && c->output_channels > 0 && c->max_samples_per_call > 0;
}

int32_t RvbWorkSize(const DspEffectConfig* c) {
  if (!RvbConfigUsable(c)) return -1;
  MwDspKitCarver carver(nullptr);
  RvbLayout(c, nullptr, &carver);
  return carver.WorkSize();
}

void RvbClear(RvbInstance* r) {
  mwDspDelay_Reset(&r->predelay);
  for (MwDspAllpass& a : r->allpass) mwDspDelay_Reset(&a.line);
  for (MwDspEcho& e : r->comb) mwDspEcho_Reset(&e);
}

void RvbApply(void* instance) {
  auto* r = static_cast<RvbInstance*>(instance);
  const float* p = r->parameters;
  const float time_ms = mwDspKit_Clamp(p[0], 0.0f, 20000.0f);
  const float room = mwDspKit_Clamp(p[1], 1.0f, std::min(50.0f, r->max_room));
  const float predelay_ms = mwDspKit_Clamp(p[2], 10.0f, 1000.0f);
  const float low = mwDspKit_Clamp(p[3], 0.0f, 24000.0f);
  const float high = mwDspKit_Clamp(p[4], 8000.0f, 24000.0f);
  const int32_t predelay = std::clamp(RvbSamples(r->rate, predelay_ms), 16, r->predelay.max_delay);
  mwDspDelay_SetDelay(&r->predelay, predelay);
  for (int32_t i = 0; i < kRvbCombs; ++i) {
    const int32_t length = RvbCombLength(r->rate, i, room);
    // Each comb loses 60 dB in the reverb time; without a time, nothing
    // comes back.
    const float feedback =
        time_ms > 0.0f
            ? static_cast<float>(std::pow(0.001, static_cast<double>(length) / r->rate * 1000.0 /
                                                     static_cast<double>(time_ms)))
            : 0.0f;
    mwDspEcho_Setup(&r->comb[i], length, feedback, r->rate, kRvbBandFactor[i] * low,
                    kRvbBandFactor[i] * high);
  }
  const int64_t tail = predelay + static_cast<int64_t>(r->rate * time_ms * 0.001f);
  r->tail.length = std::max(r->tail.length, tail);
}

void* RvbCreate(const DspEffectConfig* c, void* work, int32_t work_size) {
  if (work == nullptr || !RvbConfigUsable(c) || work_size < RvbWorkSize(c)) return nullptr;
  MwDspKitCarver carver(work);
  RvbInstance* r = RvbLayout(c, work, &carver);
  r->input_channels = std::min(c->input_channels, MW_MXR_MAX_CHANNELS);
  r->output_channels = std::min(c->output_channels, MW_MXR_MAX_CHANNELS);
  r->max_samples = c->max_samples_per_call;
  r->mode = mwDspKit_ToInt(mwDspEffect_SettingFloat(c, 2, 0.0f), -1, 0x7FFF);
  switch (r->mode) {
    case kRvbAllToSix:
      r->mode_inputs = r->input_channels;
      r->mode_outputs = 6;
      break;
    case kRvbStereo:
      r->mode_inputs = r->mode_outputs = 2;
      break;
    case kRvbSurround:
      r->mode_inputs = r->mode_outputs = 6;
      break;
    case kRvbCentre:
      r->mode_inputs = r->mode_outputs = 3;
      break;
    default:
      r->mode_inputs = r->input_channels;
      r->mode_outputs = r->output_channels;
      break;
  }
  r->parameters[0] = 3000.0f;
  r->parameters[1] = mwDspEffect_SettingFloat(c, 1, 0.0f) * 0.5f;
  r->parameters[2] = mwDspEffect_SettingFloat(c, 0, 0.0f) * 0.5f;
  r->parameters[3] = 0.0f;
  r->parameters[4] = 8000.0f;
  RvbApply(r);
  return r;
}

void RvbDestroy(void*) {}

void RvbReset(void* instance) {
  auto* r = static_cast<RvbInstance*>(instance);
  RvbClear(r);
  r->tail.counter = 0;
  r->tail.ran_out = false;
}

// The mono input of one piece by mode (silence when the channels it reads
// are missing).
void RvbMixInput(const RvbInstance* r, const float* const* in, int32_t at, int32_t n, float* m) {
  mwDsp_ZeroFloats(m, n);
  auto add = [&](int32_t channel) { mwDsp_MulAddTail(m, in[channel] + at, n, kRvbInputGain); };
  switch (r->mode) {
    case kRvbStereo:
      if (r->input_channels >= 2) add(0), add(1);
      break;
    case kRvbSurround:
      if (r->input_channels >= 6) add(4), add(5);
      break;
    case kRvbCentre:
      if (r->input_channels >= 3) add(2);
      break;
    default:
      for (int32_t c = 0; c < r->input_channels; ++c) add(c);
      break;
  }
}

void RvbWriteOutput(const RvbInstance* r, float* const* out, int32_t at, int32_t n) {
  // Only the channels the configuration gave buffers for are written.
  const int32_t channels = std::min(r->output_channels, r->mode_outputs);
  auto put = [&](int32_t channel, const float* from, float gain) {
    if (channel < channels) mwDsp_ScaleTail(out[channel] + at, from, n, gain);
  };
  auto clear = [&](int32_t channel) {
    if (channel < channels) mwDsp_ZeroFloats(out[channel] + at, n);
  };
  switch (r->mode) {
    case kRvbSurround:
      put(4, r->left, 1.0f);
      put(5, r->right, 1.0f);
      clear(0), clear(1), clear(2), clear(3);
      break;
    case kRvbCentre:
      put(2, r->left, 1.0f);
      clear(0), clear(1);
      break;
    case kRvbStereo:
      put(0, r->left, 1.0f);
      put(1, r->right, 1.0f);
      break;
    default:
      put(0, r->left, 1.0f);
      put(1, r->right, 1.0f);
      clear(2), clear(3);
      put(4, r->right, -1.0f);
      put(5, r->left, -1.0f);
      for (int32_t c = 6; c < channels; ++c) clear(c);
      break;
  }
}

void RvbProcess(void* instance, const float* const* in, float* const* out, int32_t samples,
                int32_t silent_input, int32_t* silent_output) {
  auto* r = static_cast<RvbInstance*>(instance);
  const MwDspKitStep step = mwDspKitTail_Step(&r->tail, silent_input, samples);
  if (step == MwDspKitStep::kSilent) {
    *silent_output = 1;
    return;
  }
  if (step == MwDspKitStep::kClearAndProcess) RvbClear(r);
  *silent_output = 0;
  for (int32_t at = 0; at < samples; at += kRvbPiece) {
    const int32_t n = std::min(kRvbPiece, samples - at);
    if (silent_input != 0)
      mwDsp_ZeroFloats(r->mono, n);
    else
      RvbMixInput(r, in, at, n, r->mono);
    r->mono[0] += kRvbGuard;
    float* mono[1] = {r->mono};
    mwDspDelay_Pass(&r->predelay, n, mono);
    for (MwDspAllpass& a : r->allpass) mwDspAllpass_Process(&a, n, mono, mono);
    mwDsp_ZeroFloats(r->left, n);
    mwDsp_ZeroFloats(r->right, n);
    for (int32_t i = 0; i < kRvbCombs; ++i) {
      mwDspEcho_Process(&r->comb[i], n, r->mono, r->comb_out);
      mwDsp_MulAddTail(r->left, r->comb_out, n, kRvbLeftGain[i]);
      mwDsp_MulAddTail(r->right, r->comb_out, n, kRvbRightGain[i]);
    }
    RvbWriteOutput(r, out, at, n);
  }
}

void RvbSetParameter(void* instance, int32_t index, float value) {
  if (index >= 0 && index < kRvbParameters)
    static_cast<RvbInstance*>(instance)->parameters[index] = value;
}

float RvbGetParameter(void* instance, int32_t index) {
  return index >= 0 && index < kRvbParameters
             ? static_cast<RvbInstance*>(instance)->parameters[index]
             : 0.0f;
}

void RvbChannels(void* instance, int32_t* inputs, int32_t* outputs) {
  const auto* r = static_cast<RvbInstance*>(instance);
  *inputs = r->mode_inputs;
  *outputs = r->mode_outputs;
}

const char* RvbName() { return "MWARE/Reverb"; }

const DspInterface kRvbInterface = {RvbName,  RvbWorkSize, RvbCreate,       RvbDestroy,
                                    RvbReset, RvbProcess,  RvbSetParameter, RvbGetParameter,
                                    RvbApply, RvbChannels};

}  // namespace

int32_t mwDspReverb_PrimeLength(int32_t n) {
  if (n < 3) return n;
  int32_t bound = n / 2 + 1;
  for (int32_t c = 3; c < bound;) {
    if (n % c == 0) {
      ++n;
      bound = n / 2 + 1;
      c = 5;
    } else {
      c += 2;
    }
  }
  return n;
}

const DspInterface* mwDspEffect_Reverb() { return &kRvbInterface; }
