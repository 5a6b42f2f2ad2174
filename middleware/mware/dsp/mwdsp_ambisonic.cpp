#include "middleware/mware/dsp/mwdsp_ambisonic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/dsp/mwdsp_math.h"

namespace {

constexpr int32_t kAmbisonicMaxFrames = 1 << 16;
constexpr int32_t kAmbisonicOwnFrames = 64;  // the scratch used before set-up
constexpr double kAmbisonicDegree = 0.017453292519943295;
constexpr float kAmbisonicSqrt2 = 1.41421356f;

// The program-wide scratch: channel pointers in the renderer's work.
float** g_ambisonic_scratch = nullptr;
int32_t g_ambisonic_frames = 0;
int32_t g_ambisonic_initialized = 0;

struct AmbisonicSpeakers {
  int32_t channels;
  float azimuth_degrees[8];
  bool silent[8];  // the LFE slot
};

// Slot order: FL FR C LFE SL SR BL BR.
constexpr AmbisonicSpeakers kAmbisonicLayouts[] = {
    {2, {90.0f, -90.0f}, {}},
    {4, {30.0f, -30.0f, 0.0f, 0.0f}, {false, false, false, true}},
    {6, {30.0f, -30.0f, 0.0f, 0.0f, 110.0f, -110.0f}, {false, false, false, true}},
    {8, {30.0f, -30.0f, 0.0f, 0.0f, 110.0f, -110.0f, 150.0f, -150.0f}, {false, false, false, true}},
};

const AmbisonicSpeakers* AmbisonicLayoutOf(int32_t channels) {
  for (const AmbisonicSpeakers& s : kAmbisonicLayouts)
    if (s.channels == channels) return &s;
  return nullptr;
}

// Runs body(offset, count, scratch) over the block in pieces that fit the
// scratch, after copying each piece of the four inputs into it.
template <typename Body>
void AmbisonicInPieces(int32_t frames, const float* const* inputs, Body body) {
  float own[MW_AMBISONIC_CHANNELS][kAmbisonicOwnFrames];
  float* scratch[MW_AMBISONIC_CHANNELS];
  int32_t room = kAmbisonicOwnFrames;
  for (int32_t c = 0; c < MW_AMBISONIC_CHANNELS; ++c)
    scratch[c] = g_ambisonic_initialized != 0 ? g_ambisonic_scratch[c] : own[c];
  if (g_ambisonic_initialized != 0) room = g_ambisonic_frames;
  for (int32_t at = 0; at < frames; at += room) {
    const int32_t n = std::min(room, frames - at);
    for (int32_t c = 0; c < MW_AMBISONIC_CHANNELS; ++c)
      memcpy(scratch[c], inputs[c] + at, static_cast<size_t>(n) * sizeof(float));
    body(at, n, scratch);
  }
}

}  // namespace

int32_t mwAmbisonics_GetNumChannels(int32_t order) {
  if (order == 1) return MW_AMBISONIC_CHANNELS;
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2017060201B:Invalid order(%d)",
                     static_cast<uintptr_t>(static_cast<intptr_t>(order)));
  return -1;
}

int32_t mwAmbisonics_CalculateWorkSize(const MwAmbisonicsConfig* config) {
  if (config == nullptr) return -1;
  const int32_t channels = mwAmbisonics_GetNumChannels(config->order);
  if (channels < 0 || config->frames < 1 || config->frames > kAmbisonicMaxFrames) return -1;
  return channels * static_cast<int32_t>(sizeof(float*) + sizeof(float) * config->frames) + 8;
}

int32_t mwAmbisonics_Initialize(const MwAmbisonicsConfig* config, void* work) {
  if (work == nullptr || mwAmbisonics_CalculateWorkSize(config) < 0) return -1;
  auto** table = static_cast<float**>(mwAlignPtr(work, 8));
  auto* buffers = reinterpret_cast<float*>(table + MW_AMBISONIC_CHANNELS);
  for (int32_t c = 0; c < MW_AMBISONIC_CHANNELS; ++c) table[c] = buffers + c * config->frames;
  g_ambisonic_scratch = table;
  g_ambisonic_frames = config->frames;
  g_ambisonic_initialized = 1;
  return 0;
}

void mwAmbisonics_Finalize() {
  g_ambisonic_scratch = nullptr;
  g_ambisonic_frames = 0;
  g_ambisonic_initialized = 0;
}

int32_t mwAmbisonics_IsInitialized() { return g_ambisonic_initialized; }

void mwAmbisonics_RotateDegrees(int32_t order, float alpha, float beta, float gamma, int32_t frames,
                                const float* const* inputs, float* const* outputs) {
  const auto radians = [](float degrees) {
    return static_cast<float>(degrees * 2.0 * 3.14159265358979323846 / 360.0);
  };
  mwAmbisonics_Rotate(order, radians(alpha), radians(beta), radians(gamma), frames, inputs,
                      outputs);
}

void mwAmbisonics_Rotate(int32_t order, float alpha, float beta, float gamma, int32_t frames,
                         const float* const* inputs, float* const* outputs) {
  if (order < 1 || order > 3 || frames <= 0 || inputs == nullptr || outputs == nullptr) return;
  // The fast series hold only within about +-pi.
  const float a = mwDsp_WrapPhase(alpha), b = mwDsp_WrapPhase(beta), g = mwDsp_WrapPhase(gamma);
  const float sa = mwDsp_FastSin(a), ca = mwDsp_FastCos(a);
  const float sb = mwDsp_FastSin(b), cb = mwDsp_FastCos(b);
  const float sg = mwDsp_FastSin(g), cg = mwDsp_FastCos(g);
  const float m[MW_AMBISONIC_CHANNELS][MW_AMBISONIC_CHANNELS] = {
      {1.0f, 0.0f, 0.0f, 0.0f},
      {0.0f, cg * ca - sg * sb * sa, cb * sa, -(cg * sb * sa + ca * sg)},
      {0.0f, -(sg * sb * ca + cg * sa), cb * ca, sg * sa - cg * sb * ca},
      {0.0f, cb * sg, sb, cg * cb},
  };
  AmbisonicInPieces(frames, inputs, [&](int32_t at, int32_t n, float* const* s) {
    for (int32_t i = 0; i < MW_AMBISONIC_CHANNELS; ++i) {
      float* out = outputs[i] + at;
      for (int32_t j = 0; j < n; ++j)
        out[j] = m[i][0] * s[0][j] + m[i][1] * s[1][j] + m[i][2] * s[2][j] + m[i][3] * s[3][j];
    }
  });
}

int32_t mwAmbisonics_Decode(int32_t frames, const float* const* wxyz, int32_t out_channels,
                            float* const* out) {
  if (frames < 0 || wxyz == nullptr || out == nullptr ||
      (out_channels != 1 && AmbisonicLayoutOf(out_channels) == nullptr))
    return -1;
  const AmbisonicSpeakers* layout = AmbisonicLayoutOf(out_channels);
  AmbisonicInPieces(frames, wxyz, [&](int32_t at, int32_t n, float* const* s) {
    const float* w = s[0];
    const float* x = s[1];
    const float* y = s[2];
    if (layout == nullptr) {
      for (int32_t i = 0; i < n; ++i) out[0][at + i] = kAmbisonicSqrt2 * w[i];
      return;
    }
    for (int32_t k = 0; k < out_channels; ++k) {
      float* o = out[k] + at;
      if (layout->silent[k]) {
        memset(o, 0, static_cast<size_t>(n) * sizeof(float));
        continue;
      }
      const double azimuth = layout->azimuth_degrees[k] * kAmbisonicDegree;
      const auto gw = static_cast<float>(0.5 * std::sqrt(2.0));
      const auto gx = static_cast<float>(0.5 * std::cos(azimuth));
      const auto gy = static_cast<float>(0.5 * std::sin(azimuth));
      for (int32_t i = 0; i < n; ++i) o[i] = gw * w[i] + gx * x[i] + gy * y[i];
    }
  });
  return 0;
}
