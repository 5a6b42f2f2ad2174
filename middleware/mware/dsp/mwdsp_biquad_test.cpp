#include "middleware/mware/dsp/mwdsp_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "middleware/mware/dsp/mwmxr_filter.h"

namespace {

constexpr float kBiquadRate = 48000.0f;

// |H| at frequency f of the design (a, b) at the rate, in double precision.
double Magnitude(const float a[3], const float b[3], double f, double rate = kBiquadRate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((double{b[0]} + double{b[1]} * z1 + double{b[2]} * z2) /
                  (double{a[0]} + double{a[1]} * z1 + double{a[2]} * z2));
}

// Amplitude of the steady-state output for a unit sine at f (after a second
// of settling; measured by correlation over whole periods), through the
// direct or the block form.
float SineResponse(const float a[3], const float b[3], double f, bool block_form) {
  constexpr int kSettle = 48000;
  constexpr int kMeasure = 4800;
  std::vector<float> x(kSettle + kMeasure);
  for (size_t n = 0; n < x.size(); ++n)
    x[n] = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * n / kBiquadRate));
  MwDspBiquadState state{};
  float* io[1] = {x.data()};
  if (block_form) {
    MwDspBiquadBlock block;
    mwDspBiquad_PrepareBlock(&block, a, b);
    mwDspBiquad_ProcessBlock(&block, &state, 1, static_cast<int32_t>(x.size()), io, io);
  } else {
    MwDspBiquad section;
    mwDspBiquad_Normalize(&section, a, b);
    mwDspBiquad_Process(&section, &state, 1, static_cast<int32_t>(x.size()), io, io);
  }
  double in_phase = 0.0;
  double quadrature = 0.0;
  for (int n = kSettle; n < kSettle + kMeasure; ++n) {
    const double w = 2.0 * std::numbers::pi * f * n / kBiquadRate;
    in_phase += x[n] * std::sin(w);
    quadrature += x[n] * std::cos(w);
  }
  return static_cast<float>(2.0 / kMeasure * std::hypot(in_phase, quadrature));
}

TEST(MwDspBiquadTest, DesignsMeetTheirAnalyticMagnitudes) {
  using Design = void (*)(float, float, float, float, float*, float*);
  struct Case {
    const char* what;
    Design design;
    float gain;
    double f;
    double want;  // |H(f)|
  };
  const double q = 2.0;
  const Design lowpass = [](float r, float f, float q, float, float* a, float* b) {
    mwDspBiquad_DesignLowPass(r, f, q, a, b);
  };
  const Design highpass = [](float r, float f, float q, float, float* a, float* b) {
    mwDspBiquad_DesignHighPass(r, f, q, a, b);
  };
  const Design notch = [](float r, float f, float q, float, float* a, float* b) {
    mwDspBiquad_DesignNotch(r, f, q, a, b);
  };
  const Design bandpass = [](float r, float f, float q, float, float* a, float* b) {
    mwDspBiquad_DesignBandPass(r, f, q, a, b);
  };
  const Case cases[] = {
      {"low-pass passes DC", lowpass, 1, 0, 1},
      {"low-pass has gain Q at f0", lowpass, 1, 1000, q},
      {"low-pass stops Nyquist", lowpass, 1, 24000, 0},
      {"high-pass stops DC", highpass, 1, 0, 0},
      {"high-pass has gain Q at f0", highpass, 1, 1000, q},
      {"high-pass passes Nyquist", highpass, 1, 24000, 1},
      {"notch removes f0", notch, 1, 1000, 0},
      {"notch passes DC", notch, 1, 0, 1},
      {"band-pass peaks at 1 at f0", bandpass, 1, 1000, 1},
      {"band-pass stops DC", bandpass, 1, 0, 0},
      {"peaking reaches its gain at f0", mwDspBiquad_DesignPeaking, 4, 1000, 4},
      {"peaking is flat at DC", mwDspBiquad_DesignPeaking, 4, 0, 1},
      {"peaking cuts too", mwDspBiquad_DesignPeaking, 0.25f, 1000, 0.25},
      {"low shelf lifts DC", mwDspBiquad_DesignLowShelf, 4, 0, 4},
      {"low shelf leaves Nyquist", mwDspBiquad_DesignLowShelf, 4, 24000, 1},
      {"high shelf lifts Nyquist", mwDspBiquad_DesignHighShelf, 4, 24000, 4},
      {"high shelf leaves DC", mwDspBiquad_DesignHighShelf, 4, 0, 1},
      {"a shelf at gain 0 is held at 2^-16", mwDspBiquad_DesignLowShelf, 0, 0, 1.0 / 65536},
  };
  for (const Case& c : cases) {
    float a[3];
    float b[3];
    c.design(kBiquadRate, 1000.0f, static_cast<float>(q), c.gain, a, b);
    EXPECT_NEAR(Magnitude(a, b, c.f), c.want, 1e-3 * std::fmax(1.0, c.want)) << c.what;
  }
}

TEST(MwDspBiquadTest, DesignLimitsFrequencyAndQ) {
  float a[3], b[3], a_ref[3], b_ref[3];
  mwDspBiquad_DesignLowPass(kBiquadRate, 30000.0f, 1.0f, a, b);
  mwDspBiquad_DesignLowPass(kBiquadRate, 23900.0f, 1.0f, a_ref, b_ref);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], a_ref[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i], b_ref[i]) << i;
  mwDspBiquad_DesignHighPass(kBiquadRate, 1.0f, 1.0f, a, b);
  mwDspBiquad_DesignHighPass(kBiquadRate, 10.0f, 1.0f, a_ref, b_ref);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], a_ref[i]) << i;
  mwDspBiquad_DesignPeaking(kBiquadRate, 500.0f, 0.0f, 2.0f, a, b);
  mwDspBiquad_DesignPeaking(kBiquadRate, 500.0f, 0.001f, 2.0f, a_ref, b_ref);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], a_ref[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i], b_ref[i]) << i;
}

TEST(MwDspBiquadTest, EdgeBandPassHasHalfPowerAtItsEdges) {
  struct Case {
    float low, high;
  };
  // Wide (real poles) and narrow (complex poles) bands, and edges beyond the
  // limits (10 Hz and rate/2 - 100).
  const Case cases[] = {{200, 8000}, {950, 1050}, {2, 500}, {3000, 30000}};
  for (const Case& c : cases) {
    float a[3], b[3];
    mwDspBandPass_Design(kBiquadRate, c.low, c.high, a, b);
    const double low = std::fmax(c.low, 10.0);
    const double high = std::fmin(c.high, kBiquadRate / 2 - 100.0);
    EXPECT_NEAR(Magnitude(a, b, low), std::sqrt(0.5), 1e-3) << c.low;
    EXPECT_NEAR(Magnitude(a, b, high), std::sqrt(0.5), 1e-3) << c.high;
    // The analog centre sqrt(w1 w2) of the prewarped edges maps back to f.
    auto warp = [](double f) { return std::tan(std::numbers::pi * f / kBiquadRate); };
    const double centre =
        std::atan(std::sqrt(warp(low) * warp(high))) * kBiquadRate / std::numbers::pi;
    EXPECT_NEAR(Magnitude(a, b, centre), 1.0, 1e-3) << c.low;
    EXPECT_NEAR(Magnitude(a, b, 0), 0.0, 1e-6);
  }
  for (const Case& silent : {Case{5000, 4000}, Case{4000, 4000.5f}, Case{23950, 24000}}) {
    float a[3], b[3];
    mwDspBandPass_Design(kBiquadRate, silent.low, silent.high, a, b);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_EQ(a[2], 0.0f);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[2], 0.0f);
  }
}

TEST(MwDspBiquadTest, DirectAndBlockFormsFilterASineByTheDesignsMagnitude) {
  float a[3], b[3];
  mwDspBiquad_DesignLowPass(kBiquadRate, 2000.0f, 0.707f, a, b);
  for (double f : {200.0, 2000.0, 6000.0}) {
    const double want = Magnitude(a, b, f);
    EXPECT_NEAR(SineResponse(a, b, f, false), want, 1e-3) << f;
    EXPECT_NEAR(SineResponse(a, b, f, true), want, 1e-3) << f;
  }
}

TEST(MwDspBiquadTest, BlockFormMatchesDirectFormAcrossCallsAndLeavesTheRemainder) {
  float a[3], b[3];
  mwDspBiquad_DesignPeaking(kBiquadRate, 3000.0f, 3.0f, 3.0f, a, b);
  MwDspBiquad section;
  mwDspBiquad_Normalize(&section, a, b);
  MwDspBiquadBlock block;
  mwDspBiquad_PrepareBlock(&block, a, b);
  constexpr int kN = 64;
  std::vector<float> in(2 * kN);
  for (int n = 0; n < 2 * kN; ++n) in[n] = static_cast<float>((n * 7919) % 23) / 11.0f - 1.0f;
  std::vector<float> direct = in;
  std::vector<float> blocked = in;
  blocked.push_back(42.0f);  // a remainder sample the block form must leave
  MwDspBiquadState sd[1] = {}, sb[1] = {};
  for (int part = 0; part < 2; ++part) {
    float* d[1] = {direct.data() + part * kN};
    float* k[1] = {blocked.data() + part * kN};
    mwDspBiquad_Process(&section, sd, 1, kN, d, d);
    mwDspBiquad_ProcessBlock(&block, sb, 1, kN + (part == 1 ? 1 : 0), k, k);
  }
  for (int n = 0; n < 2 * kN; ++n) EXPECT_NEAR(blocked[n], direct[n], 1e-4f) << n;
  EXPECT_EQ(blocked[2 * kN], 42.0f);
}

class MwMxrFilterEffectTest : public ::testing::Test {
 protected:
  static constexpr int kBlock = MW_MXR_BLOCK_SAMPLES;
  void SetUp() override {
    for (int c = 0; c < MW_MXR_MAX_CHANNELS; ++c) {
      out_[c].assign(kBlock, 0.0f);
      outputs_[c] = out_[c].data();
    }
  }
  // One call; returns the reported channels and samples.
  std::pair<int32_t, int32_t> Run(MwMxrFilterEffect* e, int32_t channels, int32_t input_samples,
                                  int32_t block, float value) {
    std::vector<std::vector<float>> in(channels, std::vector<float>(block, value));
    std::vector<const float*> inputs;
    for (auto& v : in) inputs.push_back(v.data());
    int32_t out_channels = -1;
    int32_t samples = block;
    e->header.operations->process(e, channels, input_samples, inputs.data(), &out_channels,
                                  &samples, outputs_);
    return {out_channels, samples};
  }
  std::vector<float> out_[MW_MXR_MAX_CHANNELS];
  float* outputs_[MW_MXR_MAX_CHANNELS];
};

TEST_F(MwMxrFilterEffectTest, TailRingsOutForOneBlockAfterTheInputStops) {
  MwMxrEffectConfig config{0, 48000};
  for (int32_t block : {256, 128}) {
    alignas(16) unsigned char work[MW_MXR_FILTER_WORK_SIZE + 1];
    const MwMxrEffectOperations* ops = mwMxrBiquadEffect_GetOperations();
    ASSERT_EQ(ops->work_size(&config), MW_MXR_FILTER_WORK_SIZE);
    EXPECT_EQ(ops->create(&config, work + 1, MW_MXR_FILTER_WORK_SIZE - 1), nullptr);
    auto* e =
        static_cast<MwMxrFilterEffect*>(ops->create(&config, work + 1, MW_MXR_FILTER_WORK_SIZE));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 16, 0u);
    EXPECT_EQ(e->header.number, MW_MXR_EFFECT_BIQUAD);
    EXPECT_EQ(e->header.parameters[1], 12000.0f);  // default frequency rate / 4
    EXPECT_EQ(Run(e, 2, block, block, 1.0f), std::make_pair(2, block));
    // A low-pass at rate/4 passes a constant: after a block it is near 1.
    EXPECT_NEAR(out_[1][block - 1], 1.0f, 0.05f);
    const int tail_blocks = MW_MXR_FILTER_TAIL_SAMPLES / block;
    for (int i = 0; i < tail_blocks; ++i) {
      EXPECT_EQ(Run(e, 0, 0, block, 0.0f), std::make_pair(2, block)) << block << " " << i;
    }
    EXPECT_NE(out_[1][0], 0.0f);  // the decay, not silence
    EXPECT_EQ(Run(e, 0, 0, block, 0.0f), std::make_pair(0, 0)) << block;
    // A short block is padded with zeros to the renderer's block.
    std::fill(out_[0].begin(), out_[0].end(), 9.0f);
    EXPECT_EQ(Run(e, 1, 10, block, 1.0f), std::make_pair(1, block));
    EXPECT_NE(out_[0][block - 1], 9.0f);
    ops->destroy(e);
  }
}

TEST_F(MwMxrFilterEffectTest, BiquadUpdateRoundsTheTypeAndKeepsCoefficientsForUnknownTypes) {
  MwMxrEffectConfig config{0, 48000};
  alignas(16) unsigned char work[MW_MXR_FILTER_WORK_SIZE];
  MwMxrFilterEffect* e = mwMxrBiquadEffect_Create(&config, work, sizeof work);
  ASSERT_NE(e, nullptr);
  float a[3], b[3];
  MwDspBiquadBlock want;
  e->header.parameters[0] = 2.4f;
  e->header.parameters[1] = 1000.0f;
  e->header.parameters[2] = 20.0f;  // Q is limited to 10
  e->header.operations->update(e);
  mwDspBiquad_DesignNotch(48000.0f, 1000.0f, 10.0f, a, b);
  mwDspBiquad_PrepareBlock(&want, a, b);
  EXPECT_EQ(0, memcmp(&e->block, &want, sizeof want));
  e->header.parameters[0] = 6.0f;
  e->header.parameters[1] = 5000.0f;
  e->header.operations->update(e);
  EXPECT_EQ(0, memcmp(&e->block, &want, sizeof want));  // unchanged
  e->header.parameters[0] = 5.0f;
  e->header.parameters[3] = 9.0f;  // the gain is limited to 5
  e->header.operations->update(e);
  mwDspBiquad_DesignPeaking(48000.0f, 5000.0f, 10.0f, 5.0f, a, b);
  mwDspBiquad_PrepareBlock(&want, a, b);
  EXPECT_EQ(0, memcmp(&e->block, &want, sizeof want));
}

TEST_F(MwMxrFilterEffectTest, BandPassWithCrossedEdgesIsSilent) {
  MwMxrEffectConfig config{0, 48000};
  alignas(16) unsigned char work[MW_MXR_FILTER_WORK_SIZE];
  MwMxrFilterEffect* e = mwMxrBandPassEffect_Create(&config, work, sizeof work);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->header.number, MW_MXR_EFFECT_BANDPASS);
  EXPECT_EQ(e->header.num_parameters, 3);
  e->header.parameters[1] = 5000.0f;
  e->header.parameters[2] = 4000.0f;
  e->header.operations->update(e);
  Run(e, 1, kBlock, kBlock, 1.0f);
  for (float v : out_[0]) ASSERT_EQ(v, 0.0f);
  // A proper band passes its centre.
  e->header.parameters[1] = 800.0f;
  e->header.parameters[2] = 1200.0f;
  e->header.operations->update(e);
  e->header.operations->reset(e);
  float peak = 0.0f;
  for (int blk = 0; blk < 40; ++blk) {
    std::vector<float> in(kBlock);
    for (int n = 0; n < kBlock; ++n)
      in[n] =
          static_cast<float>(std::sin(2 * std::numbers::pi * 980.0 * (blk * kBlock + n) / 48000));
    const float* inputs[1] = {in.data()};
    int32_t channels = 0, samples = kBlock;
    mwMxrFilterEffect_Process(e, 1, kBlock, inputs, &channels, &samples, outputs_);
    if (blk >= 30)
      for (float v : out_[0]) peak = std::fmax(peak, std::fabs(v));
  }
  EXPECT_NEAR(peak, 1.0f, 0.01f);
}

}  // namespace
