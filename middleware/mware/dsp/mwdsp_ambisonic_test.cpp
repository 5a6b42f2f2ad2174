#include "middleware/mware/dsp/mwdsp_ambisonic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

struct Planes {
  explicit Planes(int32_t channels, int32_t samples)
      : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(samples))) {
    for (auto& p : data) pointers.push_back(p.data());
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

// A plane wave S from azimuth a (toward the left), elevation e.
void PlaneWave(Planes& p, double s, double azimuth, double elevation) {
  const double v[4] = {s / std::sqrt(2.0), s * std::cos(azimuth) * std::cos(elevation),
                       s * std::sin(azimuth) * std::cos(elevation), s * std::sin(elevation)};
  for (int32_t c = 0; c < 4; ++c)
    for (float& x : p.data[static_cast<size_t>(c)]) x = static_cast<float>(v[c]);
}

// Every test leaves the program-wide scratch as it found it (none).
class AmbisonicsTest : public ::testing::Test {
 protected:
  void TearDown() override { mwAmbisonics_Finalize(); }
};

TEST_F(AmbisonicsTest, OnlyTheFirstOrderHasAChannelCountAndWork) {
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAmbisonics_GetNumChannels(1), 4);
  EXPECT_TRUE(errors.Messages().empty());
  EXPECT_EQ(mwAmbisonics_GetNumChannels(2), -1);
  EXPECT_TRUE(errors.Has("E2017060201B:Invalid order(2)")) << errors.Dump();
  EXPECT_EQ(mwAmbisonics_GetNumChannels(-3), -1);
  EXPECT_TRUE(errors.Has("E2017060201B:Invalid order(-3)")) << errors.Dump();
  // A pointer and frames floats per channel, and room to align the table.
  const MwAmbisonicsConfig config = {1, 256};
  EXPECT_EQ(mwAmbisonics_CalculateWorkSize(&config),
            4 * static_cast<int32_t>(sizeof(float*) + 256 * sizeof(float)) + 8);
  for (const MwAmbisonicsConfig bad :
       {MwAmbisonicsConfig{2, 256}, MwAmbisonicsConfig{1, 0}, MwAmbisonicsConfig{1, (1 << 16) + 1}})
    EXPECT_EQ(mwAmbisonics_CalculateWorkSize(&bad), -1);
  EXPECT_EQ(mwAmbisonics_CalculateWorkSize(nullptr), -1);
  // Order 2 cannot be set up.
  std::vector<uint8_t> work(4096);
  const MwAmbisonicsConfig second = {2, 256};
  EXPECT_EQ(mwAmbisonics_Initialize(&second, work.data()), -1);
  EXPECT_EQ(mwAmbisonics_IsInitialized(), 0);
  EXPECT_EQ(mwAmbisonics_Initialize(&config, nullptr), -1);
  EXPECT_EQ(mwAmbisonics_IsInitialized(), 0);
}

TEST_F(AmbisonicsTest, ScratchLiesInTheWorkBehindItsPointerTable) {
  const MwAmbisonicsConfig config = {1, 8};
  std::vector<uint8_t> bytes(static_cast<size_t>(mwAmbisonics_CalculateWorkSize(&config)) + 1);
  uint8_t* work = bytes.data() + 1;  // an odd start: the table is aligned to 8
  ASSERT_EQ(mwAmbisonics_Initialize(&config, work), 0);
  EXPECT_EQ(mwAmbisonics_IsInitialized(), 1);
  auto* table = static_cast<float**>(mwAlignPtr(work, 8));
  const auto* first = reinterpret_cast<float*>(table + 4);
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(table[c], first + c * 8) << c;
  EXPECT_LE(reinterpret_cast<uint8_t*>(table[3] + 8), work + bytes.size() - 1);
  // Rotation copies its inputs there first.
  Planes in(4, 8);
  for (int32_t c = 0; c < 4; ++c) in.data[static_cast<size_t>(c)].assign(8, 1.0f + c);
  Planes out(4, 8);
  mwAmbisonics_Rotate(1, 0.0f, 0.0f, 0.0f, 8, in.pointers.data(), out.pointers.data());
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(table[c][7], 1.0f + c) << c;
  mwAmbisonics_Finalize();
  EXPECT_EQ(mwAmbisonics_IsInitialized(), 0);
}

// The rotation by its formula in double precision (exact sines and cosines).
void AmbisonicsExpected(double a, double b, double g, const float in[4], double out[4]) {
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
  const double sg = std::sin(g), cg = std::cos(g);
  const double m[3][3] = {{cg * ca - sg * sb * sa, cb * sa, -(cg * sb * sa + ca * sg)},
                          {-(sg * sb * ca + cg * sa), cb * ca, sg * sa - cg * sb * ca},
                          {cb * sg, sb, cg * cb}};
  out[0] = in[0];
  for (int32_t i = 0; i < 3; ++i) out[i + 1] = m[i][0] * in[1] + m[i][1] * in[2] + m[i][2] * in[3];
}

TEST_F(AmbisonicsTest, RotatesByTheThreeAnglesKeepingTheOmniComponent) {
  struct Case {
    float alpha, beta, gamma;  // degrees
    float in[4];               // W X Y Z
    float out[4];              // as the edge cases state them
  };
  const Case cases[] = {
      {0, 0, 0, {0.1f, 0.5f, 0.25f, -0.75f}, {0.1f, 0.5f, 0.25f, -0.75f}},
      {90, 0, 0, {0.1f, 0.5f, 0, 0}, {0.1f, 0, -0.5f, 0}},  // row 1 (0 1 0), row 2 (-1 0 0)
      {90, 0, 0, {0.1f, 0, 0.5f, 0}, {0.1f, 0.5f, 0, 0}},
      {0, 90, 0, {0.1f, 0, 0.5f, 0}, {0.1f, 0, 0, 0.5f}},  // beta: Y toward Z
      {0, 0, 90, {0.1f, 0.5f, 0, 0}, {0.1f, 0, 0, 0.5f}},  // gamma: X toward Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alpha << " " << c.beta << " " << c.gamma);
    Planes p(4, 5);
    for (int32_t ch = 0; ch < 4; ++ch) p.data[static_cast<size_t>(ch)].assign(5, c.in[ch]);
    mwAmbisonics_RotateDegrees(1, c.alpha, c.beta, c.gamma, 5, p.pointers.data(),
                               p.pointers.data());  // in place
    for (int32_t ch = 0; ch < 4; ++ch)
      for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(p.data[static_cast<size_t>(ch)][static_cast<size_t>(i)], c.out[ch], 3e-5) << ch;
  }
  // Angles within +-90 degrees (where the fast series hold to about 2.5e-5)
  // against the formula, and larger ones that wrap into that range (300
  // degrees is -60).
  std::mt19937 rng(216);
  std::uniform_real_distribution<float> angle(-90.0f, 90.0f), value(-1.0f, 1.0f);
  for (int32_t trial = 0; trial < 20; ++trial) {
    float a = angle(rng), b = angle(rng), g = angle(rng);
    if (trial == 0) a = 300.0f, b = -400.0f, g = 450.0f;
    Planes in(4, 3);
    for (auto& ch : in.data)
      for (float& v : ch) v = value(rng);
    Planes out(4, 3);
    mwAmbisonics_RotateDegrees(1, a, b, g, 3, in.pointers.data(), out.pointers.data());
    for (int32_t i = 0; i < 3; ++i) {
      const float sample[4] = {
          in.data[0][static_cast<size_t>(i)], in.data[1][static_cast<size_t>(i)],
          in.data[2][static_cast<size_t>(i)], in.data[3][static_cast<size_t>(i)]};
      double want[4];
      AmbisonicsExpected(a * kDeg, b * kDeg, g * kDeg, sample, want);
      for (int32_t ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(out.data[static_cast<size_t>(ch)][static_cast<size_t>(i)], want[ch], 1e-4)
            << trial << " " << ch;
    }
  }
}

TEST_F(AmbisonicsTest, OrdersAndLongBlocks) {
  // Order 2 cannot be set up but still rotates four channels; other
  // orders leave the outputs alone.
  Planes in(4, 40);
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t i = 0; i < 40; ++i)
      in.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = 0.01f * (i + 50 * c);
  Planes once(4, 40), order2(4, 40), order4(4, 40), pieces(4, 40);
  mwAmbisonics_RotateDegrees(1, 30, -20, 10, 40, in.pointers.data(), once.pointers.data());
  mwAmbisonics_RotateDegrees(2, 30, -20, 10, 40, in.pointers.data(), order2.pointers.data());
  EXPECT_EQ(order2.data, once.data);
  EXPECT_NE(once.data[1], in.data[1]);
  for (int32_t order : {0, 4}) {
    mwAmbisonics_RotateDegrees(order, 30, -20, 10, 40, in.pointers.data(), order4.pointers.data());
    EXPECT_EQ(order4.data, Planes(4, 40).data) << order;
  }
  // A block longer than the scratch runs in pieces with the same result.
  const MwAmbisonicsConfig config = {1, 16};
  std::vector<uint8_t> work(static_cast<size_t>(mwAmbisonics_CalculateWorkSize(&config)));
  ASSERT_EQ(mwAmbisonics_Initialize(&config, work.data()), 0);
  mwAmbisonics_RotateDegrees(3, 30, -20, 10, 40, in.pointers.data(), pieces.pointers.data());
  EXPECT_EQ(pieces.data, once.data);
}

TEST_F(AmbisonicsTest, PlaneWavesReachTheirSpeakersAsCardioids) {
  const MwAmbisonicsConfig config = {1, 256};
  std::vector<uint8_t> work(static_cast<size_t>(mwAmbisonics_CalculateWorkSize(&config)));
  ASSERT_EQ(mwAmbisonics_Initialize(&config, work.data()), 0);
  // A unit plane wave from a direction: each speaker gets a cardioid pointed
  // at it, 0.5 (1 + cos(speaker - source)); the LFE nothing.
  struct Case {
    int32_t channels;
    double azimuth;           // degrees
    std::vector<double> out;  // FL FR C LFE SL SR BL BR
  };
  const Case cases[] = {
      {1, 70.0, {1.0}},
      {2, 90.0, {1.0, 0.0}},  // stereo at +-90
      {2, 0.0, {0.5, 0.5}},
      {4, 30.0, {1.0, 0.75, 0.9330, 0.0}},
      {6, -110.0, {0.1170, 0.5868, 0.3290, 0.0, 0.1170, 1.0}},
      {8, 150.0, {0.25, 0.0, 0.0670, 0.0, 0.8830, 0.4132, 1.0, 0.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.azimuth << " degrees");
    Planes in(4, 64);
    PlaneWave(in, 1.0, c.azimuth * kDeg, 0.0);
    Planes out(c.channels, 64);
    ASSERT_EQ(mwAmbisonics_Decode(64, in.pointers.data(), c.channels, out.pointers.data()), 0);
    for (int32_t k = 0; k < c.channels; ++k)
      EXPECT_NEAR(out.data[static_cast<size_t>(k)][63], c.out[static_cast<size_t>(k)], 1e-4) << k;
  }
  // Outputs may be the input planes themselves.
  Planes same(4, 16);
  PlaneWave(same, 0.5, 30 * kDeg, 0.0);
  ASSERT_EQ(mwAmbisonics_Decode(16, same.pointers.data(), 4, same.pointers.data()), 0);
  EXPECT_NEAR(same.data[0][5], 0.5, 1e-6);
  EXPECT_NEAR(same.data[3][5], 0.0, 1e-6);
  // Refused: layouts the renderer has no speakers for; a block longer than
  // the scratch is decoded in pieces.
  Planes out(8, 300);
  EXPECT_EQ(mwAmbisonics_Decode(16, same.pointers.data(), 3, out.pointers.data()), -1);
  EXPECT_EQ(mwAmbisonics_Decode(-1, same.pointers.data(), 2, out.pointers.data()), -1);
  Planes longer(4, 300);
  PlaneWave(longer, 1.0, 90 * kDeg, 0.0);
  ASSERT_EQ(mwAmbisonics_Decode(300, longer.pointers.data(), 2, out.pointers.data()), 0);
  EXPECT_NEAR(out.data[0][299], 1.0, 1e-6);
  EXPECT_NEAR(out.data[1][299], 0.0, 1e-6);
}

}  // namespace
