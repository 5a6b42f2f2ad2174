#include "middleware/mware/dsp/mwdsp_ambisonic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

TEST(AmbisonicRotation, TurnsTheFieldByRollThenPitchThenYaw) {
  struct Case {
    const char* name;
    float yaw, pitch, roll;  // degrees
    float in[4], out[4];     // W X Y Z
  };
  const Case cases[] = {
      {"yaw 90: front to left", 90, 0, 0, {0.1f, 0.5f, 0, 0}, {0.1f, 0, 0.5f, 0}},
      {"yaw 180: front-left to back-right",
       180,
       0,
       0,
       {0.1f, 0.5f, 0.25f, 0},
       {0.1f, -0.5f, -0.25f, 0}},
      {"pitch 90: front to up", 0, 90, 0, {0.1f, 0.5f, 0, 0}, {0.1f, 0, 0, 0.5f}},
      {"roll 90: left to up", 0, 0, 90, {0.1f, 0, 0.5f, 0}, {0.1f, 0, 0, 0.5f}},
      // Roll first takes left to up, then pitch takes up to the back; the
      // other order would leave it up.
      {"roll then pitch", 0, 90, 90, {0.1f, 0, 0.5f, 0}, {0.1f, -0.5f, 0, 0}},
      // Pitch first takes front to up, which yaw does not move.
      {"pitch then yaw", 90, 90, 0, {0.1f, 0.5f, 0, 0}, {0.1f, 0, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Planes p(4, 33);
    for (int32_t ch = 0; ch < 4; ++ch)
      for (float& x : p.data[static_cast<size_t>(ch)]) x = c.in[ch];
    mwAmbisonicDecoder_Rotate(p.pointers.data(), 33, static_cast<float>(c.yaw * kDeg),
                              static_cast<float>(c.pitch * kDeg),
                              static_cast<float>(c.roll * kDeg));
    for (int32_t ch = 0; ch < 4; ++ch)
      for (int32_t i = 0; i < 33; ++i)
        ASSERT_NEAR(p.data[static_cast<size_t>(ch)][static_cast<size_t>(i)], c.out[ch], 1e-6)
            << ch << " " << i;
  }
}

TEST(AmbisonicDecoder, PlaneWavesReachTheirSpeakersAsCardioids) {
  const int32_t size = mwAmbisonicDecoder_CalculateWorkSize(1, 256);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  EXPECT_EQ(mwAmbisonicDecoder_Initialize(1, 256, work.data(), size - 1), nullptr);
  MwAmbisonicDecoder* d = mwAmbisonicDecoder_Initialize(1, 256, work.data(), size);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->order, 1);
  EXPECT_EQ(d->max_samples, 256);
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
    ASSERT_EQ(mwAmbisonicDecoder_Decode(d, in.pointers.data(), 64, c.channels, out.pointers.data()),
              0);
    for (int32_t k = 0; k < c.channels; ++k)
      EXPECT_NEAR(out.data[static_cast<size_t>(k)][63], c.out[static_cast<size_t>(k)], 1e-4) << k;
  }
  // Outputs may be the input planes themselves.
  Planes same(4, 16);
  PlaneWave(same, 0.5, 30 * kDeg, 0.0);
  ASSERT_EQ(mwAmbisonicDecoder_Decode(d, same.pointers.data(), 16, 4, same.pointers.data()), 0);
  EXPECT_NEAR(same.data[0][5], 0.5, 1e-6);
  EXPECT_NEAR(same.data[3][5], 0.0, 1e-6);
  // Refused: layouts the renderer has no speakers for, and too long blocks.
  Planes out(8, 300);
  EXPECT_EQ(mwAmbisonicDecoder_Decode(d, same.pointers.data(), 16, 3, out.pointers.data()), -1);
  EXPECT_EQ(mwAmbisonicDecoder_Decode(d, out.pointers.data(), 257, 2, out.pointers.data()), -1);
  mwAmbisonicDecoder_Finalize(d);
  EXPECT_EQ(mwAmbisonicDecoder_Decode(d, same.pointers.data(), 16, 2, out.pointers.data()), -1);
  EXPECT_EQ(mwAmbisonicDecoder_CalculateWorkSize(2, 256), -1);
  EXPECT_EQ(mwAmbisonicDecoder_CalculateWorkSize(1, 0), -1);
}

}  // namespace
