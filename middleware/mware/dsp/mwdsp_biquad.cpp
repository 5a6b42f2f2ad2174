#include "middleware/mware/dsp/mwdsp_biquad.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr float kBiquadTwoPi = 2.0f * std::numbers::pi_v<float>;

// Angular frequency and alpha of a cookbook design, after its limits.
struct CookbookTerms {
  float cos_w0;
  float alpha;
};

CookbookTerms Terms(float rate, float frequency, float q) {
  const float f0 = std::fmin(std::fmax(frequency, 10.0f), rate * 0.5f - 100.0f);
  if (q <= 0.001f) q = 0.001f;
  const float w0 = kBiquadTwoPi * f0 / rate;
  return {std::cos(w0), std::sin(w0) / (2.0f * q)};
}

float ShelfAmplitude(float gain) { return std::sqrt(std::fmax(gain, 1.0f / 65536.0f)); }

void Set(float out[3], float v0, float v1, float v2) {
  out[0] = v0;
  out[1] = v1;
  out[2] = v2;
}

}  // namespace

void mwDspBiquad_DesignLowPass(float rate, float frequency, float q, float a[3], float b[3]) {
  const CookbookTerms t = Terms(rate, frequency, q);
  const float k = 1.0f - t.cos_w0;
  Set(b, k * 0.5f, k, k * 0.5f);
  Set(a, 1.0f + t.alpha, -2.0f * t.cos_w0, 1.0f - t.alpha);
}

void mwDspBiquad_DesignHighPass(float rate, float frequency, float q, float a[3], float b[3]) {
  const CookbookTerms t = Terms(rate, frequency, q);
  const float k = 1.0f + t.cos_w0;
  Set(b, k * 0.5f, -k, k * 0.5f);
  Set(a, 1.0f + t.alpha, -2.0f * t.cos_w0, 1.0f - t.alpha);
}

void mwDspBiquad_DesignNotch(float rate, float frequency, float q, float a[3], float b[3]) {
  const CookbookTerms t = Terms(rate, frequency, q);
  Set(b, 1.0f, -2.0f * t.cos_w0, 1.0f);
  Set(a, 1.0f + t.alpha, -2.0f * t.cos_w0, 1.0f - t.alpha);
}

void mwDspBiquad_DesignLowShelf(float rate, float frequency, float q, float gain, float a[3],
                                float b[3]) {
  const CookbookTerms t = Terms(rate, frequency, q);
  const float A = ShelfAmplitude(gain);
  const float s = 2.0f * std::sqrt(A) * t.alpha;
  const float c = t.cos_w0;
  Set(b, A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c),
      A * ((A + 1) - (A - 1) * c - s));
  Set(a, (A + 1) + (A - 1) * c + s, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
}

void mwDspBiquad_DesignHighShelf(float rate, float frequency, float q, float gain, float a[3],
                                 float b[3]) {
  const CookbookTerms t = Terms(rate, frequency, q);
  const float A = ShelfAmplitude(gain);
  const float s = 2.0f * std::sqrt(A) * t.alpha;
  const float c = t.cos_w0;
  Set(b, A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c),
      A * ((A + 1) + (A - 1) * c - s));
  Set(a, (A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
}

void mwDspBiquad_DesignPeaking(float rate, float frequency, float q, float gain, float a[3],
                               float b[3]) {
  const CookbookTerms t = Terms(rate, frequency, q);
  const float A = ShelfAmplitude(gain);
  Set(b, 1.0f + t.alpha * A, -2.0f * t.cos_w0, 1.0f - t.alpha * A);
  Set(a, 1.0f + t.alpha / A, -2.0f * t.cos_w0, 1.0f - t.alpha / A);
}

void mwDspBiquad_DesignBandPass(float rate, float frequency, float q, float a[3], float b[3]) {
  const CookbookTerms t = Terms(rate, frequency, q);
  Set(b, t.alpha, 0.0f, -t.alpha);
  Set(a, 1.0f + t.alpha, -2.0f * t.cos_w0, 1.0f - t.alpha);
}

void mwDspBandPass_Design(float rate, float low, float high, float a[3], float b[3]) {
  const double fs = rate;
  const double f1 = std::fmax(static_cast<double>(low), 10.0);
  const double f2 = std::fmin(static_cast<double>(high), fs * 0.5 - 100.0);
  if (!(f1 <= f2 - 1.0)) {
    Set(a, 1.0f, 0.0f, 0.0f);
    Set(b, 0.0f, 0.0f, 0.0f);
    return;
  }
  constexpr double kPi = std::numbers::pi;
  const double w1 = 2.0 * kPi * (fs / kPi) * std::tan(kPi * f1 / fs);
  const double w2 = 2.0 * kPi * (fs / kPi) * std::tan(kPi * f2 / fs);
  const double w0_squared = w1 * w2;
  const double bandwidth = w2 - w1;
  // Poles of B s / (s^2 + B s + w0^2).
  const std::complex<double> root =
      std::sqrt(std::complex<double>(bandwidth * bandwidth - 4.0 * w0_squared, 0.0));
  const std::complex<double> s1 = (-bandwidth + root) * 0.5;
  const std::complex<double> s2 = (-bandwidth - root) * 0.5;
  const double two_fs = 2.0 * fs;
  const std::complex<double> p1 = (two_fs + s1) / (two_fs - s1);
  const std::complex<double> p2 = (two_fs + s2) / (two_fs - s2);
  const double gain = (bandwidth * two_fs / ((two_fs - s1) * (two_fs - s2))).real();
  const double a1 = -(p1 + p2).real();
  const double a2 = (p1 * p2).real();
  Set(b, static_cast<float>(gain), 0.0f, static_cast<float>(-gain));
  Set(a, 1.0f, static_cast<float>(a1), static_cast<float>(a2));
}

void mwDspBiquad_Normalize(MwDspBiquad* section, const float a[3], const float b[3]) {
  const float a0 = a[0] != 0.0f ? a[0] : 1.0f;
  section->a1 = a[1] / a0;
  section->a2 = a[2] / a0;
  section->b0 = b[0] / a0;
  section->b1 = b[1] / a0;
  section->b2 = b[2] / a0;
}

void mwDspBiquad_Process(const MwDspBiquad* s, MwDspBiquadState* states, int32_t channels,
                         int32_t samples, const float* const* inputs, float* const* outputs) {
  for (int32_t c = 0; c < channels; ++c) {
    MwDspBiquadState st = states[c];
    const float* in = inputs[c];
    float* out = outputs[c];
    for (int32_t n = 0; n < samples; ++n) {
      const float x = in[n];
      const float y = s->b0 * x + s->b1 * st.x1 + s->b2 * st.x2 - s->a1 * st.y1 - s->a2 * st.y2;
      st.x2 = st.x1;
      st.x1 = x;
      st.y2 = st.y1;
      st.y1 = y;
      out[n] = y;
    }
    states[c] = st;
  }
}

void mwDspBiquad_PrepareBlock(MwDspBiquadBlock* block, const float a[3], const float b[3]) {
  MwDspBiquad s;
  mwDspBiquad_Normalize(&s, a, b);
  // Each output as a combination of the eight inputs: substitute the
  // recursion into itself. Index: 0-3 x[n..n+3], 4 x[n-1], 5 x[n-2],
  // 6 y[n-1], 7 y[n-2].
  float x[6][8] = {};  // x[n-2], x[n-1], x[n], ..., x[n+3]
  x[0][5] = 1.0f;
  x[1][4] = 1.0f;
  for (int k = 0; k < 4; ++k) x[2 + k][k] = 1.0f;
  float y[6][8] = {};  // y[n-2], y[n-1], y[n], ..., y[n+3]
  y[0][7] = 1.0f;
  y[1][6] = 1.0f;
  for (int k = 0; k < 4; ++k) {
    for (int v = 0; v < 8; ++v) {
      y[2 + k][v] = s.b0 * x[2 + k][v] + s.b1 * x[1 + k][v] + s.b2 * x[k][v] - s.a1 * y[1 + k][v] -
                    s.a2 * y[k][v];
    }
  }
  for (int v = 0; v < 8; ++v)
    for (int k = 0; k < 4; ++k) block->c[v * 4 + k] = y[2 + k][v];
}

void mwDspBiquad_ProcessBlock(const MwDspBiquadBlock* block, MwDspBiquadState* states,
                              int32_t channels, int32_t samples, const float* const* inputs,
                              float* const* outputs) {
  const float* c = block->c;
  const int32_t whole = samples & ~7;
  for (int32_t ch = 0; ch < channels; ++ch) {
    MwDspBiquadState st = states[ch];
    const float* in = inputs[ch];
    float* out = outputs[ch];
    for (int32_t n = 0; n < whole; n += 4) {
      const float v[8] = {in[n], in[n + 1], in[n + 2], in[n + 3], st.x1, st.x2, st.y1, st.y2};
      float y[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) y[k] += v[i] * c[i * 4 + k];
      st.x1 = v[3];
      st.x2 = v[2];
      st.y1 = y[3];
      st.y2 = y[2];
      for (int k = 0; k < 4; ++k) out[n + k] = y[k];
    }
    states[ch] = st;
  }
}
