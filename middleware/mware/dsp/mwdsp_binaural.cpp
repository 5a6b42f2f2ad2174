#include "middleware/mware/dsp/mwdsp_binaural.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int32_t kBinauralMaxChannels = 8;
// Longest far-ear delay kept: 90 degrees needs about 0.66 ms (32 samples at
// 48 kHz); 64 leaves room up to 96 kHz.
constexpr int32_t kBinauralHistory = 64;
constexpr double kBinauralPi = 3.14159265358979323846;
constexpr double kHeadRadius = 0.0875;   // m
constexpr double kSpeedOfSound = 343.0;  // m/s
constexpr float kCentreDirect = 0.70710678f;

enum BinauralKind : int32_t { kSpeaker = 0, kCentreStraight = 1, kLowFrequency = 2 };

struct BinauralChannel {
  int32_t kind;
  int32_t near_ear;  // 0 left, 1 right (speakers)
  int32_t delay;     // far-ear delay in samples
  float near_gain;
  float far_gain;
  float shadow;  // one-pole coefficient of the far-ear low-pass
  float rear;    // one-pole coefficient of the rear darkening; 1 = none
  float rear_state;
  float shadow_state;
  float history[kBinauralHistory];  // the last samples after the rear filter
};

float OnePoleCoefficient(double cutoff, double rate) {
  return static_cast<float>(1.0 - std::exp(-2.0 * kBinauralPi * cutoff / rate));
}

// Azimuths in degrees, positive to the right (the LFE entry is not used).
const double kBinaural6[6] = {-30, 30, 0, 0, -110, 110};
const double kBinaural8[8] = {-30, 30, 0, 0, -150, 150, -90, 90};

}  // namespace

struct alignas(16) MwDspBinaural {
  int32_t layout;
  float rate;
  float lfe_gain;
  BinauralChannel channels[kBinauralMaxChannels];  // layout of them used
};

int32_t mwDspBinaural_WorkSize(int32_t layout) {
  const int32_t n = layout == 6 ? 6 : 8;
  return 15 + static_cast<int32_t>(offsetof(MwDspBinaural, channels) +
                                   static_cast<size_t>(n) * sizeof(BinauralChannel));
}

MwDspBinaural* mwDspBinaural_Init(void* work, int32_t work_size, int32_t layout, float rate,
                                  int32_t centre_mode, float lfe_level) {
  layout = layout == 6 ? 6 : 8;
  if (work == nullptr || work_size < mwDspBinaural_WorkSize(layout) || !(rate > 0.0f))
    return nullptr;
  auto* core = static_cast<MwDspBinaural*>(mwAlignPtr(work, 16));
  const size_t bytes =
      offsetof(MwDspBinaural, channels) + static_cast<size_t>(layout) * sizeof(BinauralChannel);
  memset(static_cast<void*>(core), 0, bytes);
  core->layout = layout;
  core->rate = rate;
  core->lfe_gain = std::isnan(lfe_level) ? 0.0f : std::clamp(lfe_level, 0.0f, 4.0f) * 0.5f;
  const double* azimuths = layout == 6 ? kBinaural6 : kBinaural8;
  for (int32_t c = 0; c < layout; ++c) {
    BinauralChannel& ch = core->channels[c];
    ch.rear = 1.0f;
    if (c == 3) {
      ch.kind = kLowFrequency;
      continue;
    }
    if (c == 2 && centre_mode != 0) {
      ch.kind = kCentreStraight;
      continue;
    }
    ch.kind = kSpeaker;
    const double azimuth = azimuths[c] * kBinauralPi / 180.0;
    // The lateral angle: a source behind is as far to the side as its
    // mirror image in front.
    const double lateral = std::asin(std::min(1.0, std::fabs(std::sin(azimuth))));
    const double sine = std::sin(lateral);
    ch.near_ear = azimuths[c] > 0 ? 1 : 0;
    const double seconds = kHeadRadius / kSpeedOfSound * (lateral + sine);
    ch.delay = std::clamp(static_cast<int32_t>(std::lround(seconds * rate)), 0, kBinauralHistory);
    // Straight ahead both ears hear the same: split the level evenly.
    ch.near_gain = static_cast<float>(sine < 1e-6 ? kCentreDirect : 1.0);
    ch.far_gain = static_cast<float>(sine < 1e-6 ? kCentreDirect : 1.0 - 0.45 * sine);
    const double cutoff = std::min(18000.0 - 16800.0 * sine, 0.45 * rate);
    ch.shadow = sine < 1e-6 ? 1.0f : OnePoleCoefficient(cutoff, rate);
    if (std::fabs(azimuths[c]) > 90.0)
      ch.rear = OnePoleCoefficient(std::min(7000.0, 0.45 * rate), rate);
  }
  return core;
}

void mwDspBinaural_Reset(MwDspBinaural* core) {
  if (core == nullptr) return;
  for (int32_t c = 0; c < core->layout; ++c) {
    BinauralChannel& ch = core->channels[c];
    ch.rear_state = 0.0f;
    ch.shadow_state = 0.0f;
    memset(ch.history, 0, sizeof ch.history);
  }
}

void mwDspBinaural_Process(MwDspBinaural* core, const float* const* inputs, int32_t count,
                           float* left, float* right) {
  constexpr int32_t n = MW_DSP_BINAURAL_BLOCK;
  memset(left, 0, n * sizeof(float));
  memset(right, 0, n * sizeof(float));
  if (core == nullptr || inputs == nullptr) return;
  count = std::clamp(count, 0, core->layout);
  float* ears[2] = {left, right};
  alignas(16) float line[kBinauralHistory + n];
  for (int32_t c = 0; c < count; ++c) {
    BinauralChannel& ch = core->channels[c];
    const float* in = inputs[c];
    if (in == nullptr) continue;
    if (ch.kind == kLowFrequency || ch.kind == kCentreStraight) {
      const float g = ch.kind == kLowFrequency ? core->lfe_gain : kCentreDirect;
      for (int32_t i = 0; i < n; ++i) {
        left[i] += in[i] * g;
        right[i] += in[i] * g;
      }
      continue;
    }
    memcpy(line, ch.history, sizeof ch.history);
    float* now = line + kBinauralHistory;
    if (ch.rear < 1.0f) {
      float s = ch.rear_state;
      for (int32_t i = 0; i < n; ++i) now[i] = s += ch.rear * (in[i] - s);
      ch.rear_state = s;
    } else {
      memcpy(now, in, n * sizeof(float));
    }
    float* near = ears[ch.near_ear];
    float* far = ears[1 - ch.near_ear];
    const float* late = now - ch.delay;
    float s = ch.shadow_state;
    for (int32_t i = 0; i < n; ++i) {
      near[i] += now[i] * ch.near_gain;
      s += ch.shadow * (late[i] - s);
      far[i] += s * ch.far_gain;
    }
    ch.shadow_state = s;
    memcpy(ch.history, line + n, sizeof ch.history);
  }
}

int32_t mwDspBinaural_GetLayout(const MwDspBinaural* core) {
  return core != nullptr ? core->layout : 0;
}

int32_t mwDspBinaural_GetDelay(const MwDspBinaural* core, int32_t channel) {
  if (core == nullptr || channel < 0 || channel >= core->layout) return 0;
  return core->channels[channel].kind == kSpeaker ? core->channels[channel].delay : 0;
}

void mwDspBinaural_Finalize(MwDspBinaural* core) {
  if (core == nullptr) return;
  memset(static_cast<void*>(core), 0,
         offsetof(MwDspBinaural, channels) +
             static_cast<size_t>(core->layout) * sizeof(BinauralChannel));
}
