#include "middleware/mware/dsp/mwdsp_ambisonic.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kAmbisonicMaxSamples = 4096;
constexpr double kAmbisonicDegree = 0.017453292519943295;
constexpr float kAmbisonicSqrt2 = 1.41421356f;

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

}  // namespace

int32_t mwAmbisonicDecoder_CalculateWorkSize(int32_t order, int32_t max_samples) {
  if (order != 1 || max_samples <= 0 || max_samples > kAmbisonicMaxSamples) return -1;
  return static_cast<int32_t>(15 + mwAlignUp(sizeof(MwAmbisonicDecoder), 16) +
                              MW_AMBISONIC_CHANNELS * mwAlignUp(max_samples * sizeof(float), 16));
}

MwAmbisonicDecoder* mwAmbisonicDecoder_Initialize(int32_t order, int32_t max_samples, void* work,
                                                  int32_t work_size) {
  const int32_t need = mwAmbisonicDecoder_CalculateWorkSize(order, max_samples);
  if (need < 0 || work == nullptr || work_size < need) return nullptr;
  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  auto* d = reinterpret_cast<MwAmbisonicDecoder*>(base);
  d->order = order;
  d->max_samples = max_samples;
  uint8_t* plane = base + mwAlignUp(sizeof(MwAmbisonicDecoder), 16);
  for (int32_t c = 0; c < MW_AMBISONIC_CHANNELS; ++c) {
    d->scratch[c] = reinterpret_cast<float*>(plane);
    memset(plane, 0, static_cast<size_t>(max_samples) * sizeof(float));
    plane += mwAlignUp(max_samples * sizeof(float), 16);
  }
  return d;
}

void mwAmbisonicDecoder_Finalize(MwAmbisonicDecoder* decoder) {
  if (decoder == nullptr) return;
  memset(static_cast<void*>(decoder), 0, sizeof(MwAmbisonicDecoder));
}

int32_t mwAmbisonicDecoder_Decode(MwAmbisonicDecoder* decoder, const float* const* wxyz,
                                  int32_t samples, int32_t out_channels, float* const* out) {
  if (decoder == nullptr || decoder->order != 1 || samples < 0 || samples > decoder->max_samples ||
      (out_channels != 1 && AmbisonicLayoutOf(out_channels) == nullptr))
    return -1;
  // The inputs are copied first so that outputs may be the same planes.
  for (int32_t c = 0; c < 3; ++c)
    memcpy(decoder->scratch[c], wxyz[c], static_cast<size_t>(samples) * sizeof(float));
  const float* w = decoder->scratch[0];
  const float* x = decoder->scratch[1];
  const float* y = decoder->scratch[2];
  if (out_channels == 1) {
    for (int32_t i = 0; i < samples; ++i) out[0][i] = kAmbisonicSqrt2 * w[i];
    return 0;
  }
  const AmbisonicSpeakers& layout = *AmbisonicLayoutOf(out_channels);
  for (int32_t k = 0; k < out_channels; ++k) {
    float* o = out[k];
    if (layout.silent[k]) {
      memset(o, 0, static_cast<size_t>(samples) * sizeof(float));
      continue;
    }
    const double a = layout.azimuth_degrees[k] * kAmbisonicDegree;
    const auto gw = static_cast<float>(0.5 * std::sqrt(2.0));
    const auto gx = static_cast<float>(0.5 * std::cos(a));
    const auto gy = static_cast<float>(0.5 * std::sin(a));
    for (int32_t i = 0; i < samples; ++i) o[i] = gw * w[i] + gx * x[i] + gy * y[i];
  }
  return 0;
}

void mwAmbisonicDecoder_Rotate(float* const* wxyz, int32_t samples, float yaw, float pitch,
                               float roll) {
  // R = Rz(yaw) Ry'(pitch) Rx(roll) on the vector (X, Y, Z); Ry' turns X
  // toward Z for a positive angle.
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(roll), sr = std::sin(roll);
  const double rx[3][3] = {{1, 0, 0}, {0, cr, -sr}, {0, sr, cr}};
  const double ry[3][3] = {{cp, 0, -sp}, {0, 1, 0}, {sp, 0, cp}};
  const double rz[3][3] = {{cy, -sy, 0}, {sy, cy, 0}, {0, 0, 1}};
  double pr[3][3] = {};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t k = 0; k < 3; ++k) pr[i][j] += ry[i][k] * rx[k][j];
  float m[3][3] = {};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < 3; ++k) sum += rz[i][k] * pr[k][j];
      m[i][j] = static_cast<float>(sum);
    }
  float* x = wxyz[1];
  float* y = wxyz[2];
  float* z = wxyz[3];
  for (int32_t i = 0; i < samples; ++i) {
    const float a = x[i], b = y[i], c = z[i];
    x[i] = m[0][0] * a + m[0][1] * b + m[0][2] * c;
    y[i] = m[1][0] * a + m[1][1] * b + m[1][2] * c;
    z[i] = m[2][0] * a + m[2][1] * b + m[2][2] * c;
  }
}
