#include "middleware/mware/aura/auraex/mwauraex_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

constexpr float kPos3dTestPi = 3.14159265f;

class Positioning3dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_.assign(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(64)), 0);
    mwAuraExParameter_InitializePool(pool_.data(), static_cast<int64_t>(pool_.size()));
    mwAuraEx3d_SetDefaults(&params_);
    mwAuraEx3dListener_Reset(&listener_);
    mwAuraEx3dSource_Reset(&source_);
  }
  void TearDown() override {
    for (MwAuraExParameterSetHn s : sets_) mwAuraExParameterSet_Destroy(s);
    EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 0);
    mwAuraExParameter_FinalizePool();
    mwAuraEx3d_SetDefaults(nullptr);
  }
  MwAuraExParameterSetHn NewSet() {
    const int64_t size = mwAuraExParameterSet_CalculateWorkSize(4, 2);
    work_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(size)));
    MwAuraExParameterSetHn s = mwAuraExParameterSet_Create(
        4, 2, MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK, work_.back().get(), size);
    sets_.push_back(s);
    return s;
  }
  MwAuraEx3dResult Calc() {
    MwAuraEx3dResult r{};
    mwAuraEx3d_Calculate(&listener_, &source_, &params_, &r);
    return r;
  }
  static float Control(MwAuraExParameterSetHn s, int32_t id) {
    float v = -1.0f;
    EXPECT_EQ(mwAuraExAisacControl_GetValue(s, id, &v), 1) << id;
    return v;
  }

  std::vector<uint8_t> pool_;
  std::vector<std::unique_ptr<uint8_t[]>> work_;
  std::vector<MwAuraExParameterSetHn> sets_;
  MwAuraEx3dParameters params_{};
  MwAuraEx3dListener listener_{};
  MwAuraEx3dSource source_{};
};

TEST_F(Positioning3dTest, SourceAtTheListenerIsAheadWithoutDoppler) {
  params_.doppler_factor = 1.0f;
  source_.velocity = {0.0f, 0.0f, 50.0f};
  listener_.position = source_.position = {3.0f, 4.0f, 5.0f};
  const MwAuraEx3dResult r = Calc();
  EXPECT_EQ(r.azimuth, 0.0f);
  EXPECT_EQ(r.elevation, 0.0f);
  EXPECT_EQ(r.cone_angle, 0.0f);
  EXPECT_EQ(r.doppler_ratio, 1.0f);
  EXPECT_EQ(r.gain, 1.0f);
}

TEST_F(Positioning3dTest, DistanceCurveBetweenTheAttenuationDistances) {
  params_.min_distance = 10.0f;
  params_.max_distance = 30.0f;
  struct {
    float z;
    int32_t curve_kind;
    int32_t cone_and_curve;
    float normalized;
    float gain;
  } const cases[] = {
      {5.0f, 2, 1, 0.0f, 1.0f},  {20.0f, 2, 1, 0.5f, 0.0659880f},
      {30.0f, 2, 1, 1.0f, 0.0f}, {40.0f, 2, 1, 1.0f, 0.0f},
      {20.0f, 3, 1, 0.5f, 1.0f}, {40.0f, 3, 1, 1.0f, 1.0f},
      {20.0f, 2, 0, 0.5f, 1.0f}, {15.0f, 2, 1, 0.25f, std::exp(-2.0f * 2.7182817f * 0.25f)},
  };
  for (const auto& c : cases) {
    source_.position = {0.0f, 0.0f, c.z};
    params_.curve_kind = c.curve_kind;
    source_.cone_and_curve = c.cone_and_curve;
    const MwAuraEx3dResult r = Calc();
    EXPECT_NEAR(r.normalized_distance, c.normalized, 1e-6f) << c.z << " kind " << c.curve_kind;
    EXPECT_NEAR(r.gain, c.gain, 1e-5f) << c.z << " kind " << c.curve_kind;
    EXPECT_FLOAT_EQ(r.scaled_distance, c.z);
  }
  // The distance scale stretches the distance before the curve.
  source_.distance_scale = 2.0f;
  source_.position = {0.0f, 0.0f, 10.0f};
  params_.curve_kind = 2;
  source_.cone_and_curve = 1;
  EXPECT_FLOAT_EQ(Calc().normalized_distance, 0.5f);
  source_.lowpass = 1;
  EXPECT_EQ(Calc().lowpass, -127);
}

TEST_F(Positioning3dTest, ConeAnglesAndConeGain) {
  float inside = 0.0f, outside = 0.0f;
  mwAuraEx3d_ConvertConeAngles(90.0f, 180.0f, &inside, &outside);
  EXPECT_NEAR(inside, kPos3dTestPi / 4.0f, 1e-6f);
  EXPECT_NEAR(outside, kPos3dTestPi / 2.0f, 1e-6f);
  mwAuraEx3d_ConvertConeAngles(300.0f, 200.0f, &inside, &outside);  // inside wider than outside
  EXPECT_NEAR(inside, outside, 1e-6f);
  mwAuraEx3d_ConvertConeAngles(10.0f, 720.0f, &inside, &outside);
  EXPECT_NEAR(outside, kPos3dTestPi, 1e-6f);

  mwAuraEx3d_ConvertConeAngles(90.0f, 180.0f, &params_.cone_inside, &params_.cone_outside);
  params_.cone_outside_volume = 0.2f;
  params_.min_distance = params_.max_distance = 20.0f;  // no distance attenuation
  // The source at the origin faces +z; the listener walks round it.
  source_.cone_front = {0.0f, 0.0f, 1.0f};
  struct {
    float degrees;  // listener direction seen from the source, from its front
    float gain;
  } const cases[] = {{0.0f, 1.0f}, {30.0f, 1.0f}, {67.5f, 0.6f}, {90.0f, 0.2f}, {150.0f, 0.2f}};
  for (const auto& c : cases) {
    const float a = c.degrees * kPos3dTestPi / 180.0f;
    listener_.position = {10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a)};
    const MwAuraEx3dResult r = Calc();
    EXPECT_NEAR(r.gain, c.gain, 2e-3f) << c.degrees;
    EXPECT_NEAR(r.cone_angle, c.degrees, 1e-3f) << c.degrees;
  }
  // The cone applies only with the source's cone-and-curve flag.
  source_.cone_and_curve = 0;
  EXPECT_FLOAT_EQ(Calc().gain, 1.0f);
}

TEST_F(Positioning3dTest, DirectionElevationHandednessAndOrientation) {
  struct {
    MwAuraEx3dVector at;
    float azimuth;
    float elevation;
  } const cases[] = {{{0, 0, 5}, 0.0f, 0.0f},    {{5, 0, 0}, 90.0f, 0.0f},
                     {{-5, 0, 0}, -90.0f, 0.0f}, {{0, 0, -5}, 180.0f, 0.0f},
                     {{0, 5, 0}, 0.0f, 90.0f},   {{5, 5, 0}, 90.0f, 45.0f}};
  for (const auto& c : cases) {
    source_.position = c.at;
    const MwAuraEx3dResult r = Calc();
    EXPECT_NEAR(r.azimuth, c.azimuth, 1e-3f) << c.at.x << "," << c.at.y << "," << c.at.z;
    EXPECT_NEAR(r.elevation, c.elevation, 1e-3f) << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  // The direction is taken from the focus point as far as the focus level says.
  listener_.focus = {10.0f, 0.0f, 0.0f};
  listener_.direction_focus = 1.0f;
  source_.position = {10.0f, 0.0f, 5.0f};
  EXPECT_NEAR(Calc().azimuth, 0.0f, 1e-3f);
  EXPECT_NEAR(Calc().scaled_distance, std::sqrt(125.0f), 1e-4f);  // distance from the position
  listener_.direction_focus = 0.0f;

  mwAuraEx3d_SetHandedness(1);
  source_.position = {5.0f, 0.0f, 0.0f};
  EXPECT_NEAR(Calc().azimuth, -90.0f, 1e-3f);
  mwAuraEx3d_SetHandedness(0);
  {
    mwtest::ErrorCapture errors;
    mwAuraEx3d_SetHandedness(2);
    EXPECT_TRUE(errors.Has("E2010111200")) << errors.Dump();
    EXPECT_EQ(mwAuraEx3d_GetHandedness(), 0);
  }

  struct {
    MwAuraEx3dVector front;
    MwAuraEx3dVector top;
    float angles[3];
  } const turns[] = {{{0, 0, 1}, {0, 1, 0}, {0.0f, 0.0f, 0.0f}},
                     {{1, 0, 0}, {0, 1, 0}, {0.0f, 0.0f, 90.0f}},
                     {{0, 1, 0}, {0, 0, -1}, {0.0f, -90.0f, 0.0f}}};
  for (const auto& t : turns) {
    source_.cone_front = t.front;
    source_.top = t.top;
    const MwAuraEx3dResult r = Calc();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.orientation[i], t.angles[i], 1e-3f) << i;
  }
}

TEST_F(Positioning3dTest, DopplerAndInteriorLevel) {
  params_.doppler_factor = 1.0f;
  source_.position = {0.0f, 0.0f, 10.0f};
  source_.velocity = {0.0f, 0.0f, -34.0f};  // approaching at a tenth of the speed of sound
  EXPECT_NEAR(Calc().doppler_ratio, 340.0f / 306.0f, 1e-5f);
  source_.velocity = {0.0f, 0.0f, 34.0f};  // leaving
  EXPECT_NEAR(Calc().doppler_ratio, 340.0f / 374.0f, 1e-5f);
  params_.doppler_factor = 2.0f;
  EXPECT_NEAR(Calc().doppler_ratio, std::pow(340.0f / 374.0f, 2.0f), 1e-5f);
  source_.velocity = {0.0f, 0.0f, -400.0f};  // faster than sound: no ratio
  EXPECT_EQ(Calc().doppler_ratio, 1.0f);
  listener_.doppler_scale = 0.0f;
  source_.velocity = {0.0f, 0.0f, 34.0f};
  EXPECT_EQ(Calc().doppler_ratio, 1.0f);

  params_.source_radius = 2.0f;
  params_.interior_distance = 4.0f;
  struct {
    float z;
    float level;
  } const cases[] = {{1.0f, 0.0f}, {2.0f, 0.0f}, {4.0f, 0.5f}, {6.0f, 1.0f}, {9.0f, 1.0f}};
  for (const auto& c : cases) {
    source_.position = {0.0f, 0.0f, c.z};
    EXPECT_FLOAT_EQ(Calc().interior_level, c.level) << c.z;
  }
  mwtest::ErrorCapture errors;
  params_.source_radius = -1.0f;
  params_.interior_distance = -1.0f;
  source_.position = {0.0f, 0.0f, 0.5f};
  EXPECT_EQ(Calc().interior_level, 1.0f);  // used as given
  EXPECT_EQ(errors.Count("E2017042601"), 1) << errors.Dump();
  EXPECT_EQ(errors.Count("E2017042722"), 1) << errors.Dump();
}

TEST_F(Positioning3dTest, AngleControlMovesRoundTheCircleByAtMostItsStep) {
  MwAuraExParameterSetHn set = NewSet();
  struct {
    float current;
    float target;
    float step;
    float expected;
  } const cases[] = {{0.95f, 0.05f, 0.2f, 0.05f}, {0.05f, 0.95f, 0.2f, 0.95f},
                     {0.1f, 0.6f, 0.2f, 0.3f},    {0.9f, 0.3f, 0.2f, 0.1f},
                     {0.9f, 0.3f, 1.0f, 0.3f},    {0.98f, 0.2f, 0.05f, 0.03f}};
  for (const auto& c : cases) {
    mwAuraExAisacControl_Set(set, 1002, c.current, 1);
    mwAuraEx3d_SmoothAngleControl(set, 1002, c.target, c.step);
    EXPECT_NEAR(Control(set, 1002), c.expected, 1e-5f) << c.current << " -> " << c.target;
  }
  // A control without a value takes the target at once.
  mwAuraEx3d_SmoothAngleControl(set, 1003, 0.75f, 0.1f);
  EXPECT_FLOAT_EQ(Control(set, 1003), 0.75f);
}

TEST_F(Positioning3dTest, PlaybackPositioningDrivesItsControlsAndPan) {
  MwAuraExParameterSetHn set = NewSet();
  MwAuraEx3dPositioning pos{};
  MwAuraEx3dPanOutput pan{};
  // Without a source and a listener nothing is positioned, and pan type 2
  // stays a 3-D type that fills nothing.
  mwAuraExParameter_SetInt(set, MW_AURAEX_PARAM_PAN_TYPE, 2);
  EXPECT_EQ(mwAuraEx3d_ApplyToPlayback(set, &pos), 0);
  EXPECT_EQ(pos.distance_control, MW_AURAEX_PARAMETER_NONE);
  EXPECT_EQ(mwAuraEx3d_FillPanParameters(set, &pos, &pan), 1);
  EXPECT_EQ(pan.valid, 0u);

  mwAuraExParameterSet_Set3d(set, &source_, &listener_);
  source_.position = {5.0f, 0.0f, 0.0f};
  mwAuraExParameter_Set(set, 88, 1.0f);  // attenuation 1 .. 9
  mwAuraExParameter_Set(set, 89, 9.0f);
  mwAuraExParameter_Set(set, 96, 0.5f);  // 3-D volume, replaced by the source's own
  mwAuraExParameter_SetInt(set, 93, 4);  // distance control 1004
  mwAuraExParameter_SetInt(set, 94, 5);  // angle control 1005
  source_.own.volume = 0.8f;
  source_.own.cone_control = 6;  // cone control 1006
  source_.own_set = (1u << MW_AURAEX_3D_VOLUME) | (1u << MW_AURAEX_3D_CONE_CONTROL);
  source_.cone_front = {0.0f, 0.0f, 1.0f};
  mwAuraExParameter_Set(set, 12, 0.5f);  // LFE, scaled by the distance and cone gain
  mwAuraExParameter_Set(set, 14, 0.25f);
  mwAuraExParameter_Set(set, 11, 0.1f);
  mwAuraExParameter_Set(set, 13, 0.2f);

  ASSERT_EQ(mwAuraEx3d_ApplyToPlayback(set, &pos), 1);
  const float gd = std::exp(2.7182817f - 5.4365635f * 0.5f) * 0.065988034f;
  EXPECT_NEAR(pos.result.gain, gd * 0.8f, 1e-5f);
  EXPECT_EQ(pos.distance_control, 1004);
  EXPECT_EQ(pos.angle_control, 1005);
  EXPECT_EQ(pos.cone_control, 1006);
  EXPECT_FLOAT_EQ(Control(set, 1004), 0.5f);
  EXPECT_NEAR(Control(set, 1005), (90.0f + 180.0f) / 360.0f, 1e-5f);
  EXPECT_NEAR(Control(set, 1006), 0.5f, 1e-5f);  // the listener is 90 degrees off the front
  // Without a radius and interior of its own the interior reaches to the
  // minimum distance.
  EXPECT_FLOAT_EQ(pos.result.interior_level, 1.0f);

  ASSERT_EQ(mwAuraEx3d_FillPanParameters(set, &pos, &pan), 1);
  EXPECT_EQ(pan.valid, 1u);
  EXPECT_NEAR(pan.angle, 90.0f, 1e-3f);
  EXPECT_NEAR(pan.level, pos.result.gain, 1e-6f);
  EXPECT_NEAR(pan.lfe_level, 0.5f * gd + 0.25f, 1e-5f);
  EXPECT_NEAR(pan.centre_level, 0.3f, 1e-6f);
  EXPECT_FLOAT_EQ(pan.spread, 1.0f);
  EXPECT_FLOAT_EQ(pan.scaled_distance, 5.0f);

  // Pan type 0: the set's own pan values.
  mwAuraExParameter_SetInt(set, MW_AURAEX_PARAM_PAN_TYPE, 0);
  mwAuraExParameter_Set(set, MW_AURAEX_PARAM_PAN_ANGLE, -30.0f);
  ASSERT_EQ(mwAuraEx3d_FillPanParameters(set, &pos, &pan), 1);
  EXPECT_FLOAT_EQ(pan.angle, -30.0f);
  EXPECT_NEAR(pan.lfe_level, 0.75f, 1e-6f);
  EXPECT_EQ(pan.doppler_ratio, 1.0f);
  EXPECT_NE(pan.valid & 1u, 0u);  // the angle changed
  mwAuraExParameterSet_ClearChangeFlags(set);
  ASSERT_EQ(mwAuraEx3d_FillPanParameters(set, &pos, &pan), 1);
  EXPECT_EQ(pan.valid, 0u);

  // Any other pan type fills nothing and succeeds.
  mwAuraExParameter_SetInt(set, MW_AURAEX_PARAM_PAN_TYPE, 7);
  pan = MwAuraEx3dPanOutput{};
  EXPECT_EQ(mwAuraEx3d_FillPanParameters(set, &pos, &pan), 1);
  EXPECT_EQ(pan.angle, 0.0f);
  mwAuraExParameterSet_Set3d(set, nullptr, nullptr);
}

TEST_F(Positioning3dTest, AnAisacOnTheDistanceControlReplacesTheCurve) {
  struct Pos3dTable {
    int32_t control;
  } table{1004};
  static const MwAuraExAisacTableOperations ops = {
      [](const void* t, int32_t) { return static_cast<const Pos3dTable*>(t)->control; },
      [](const void*, int32_t) { return 0; },
      [](const void*, int32_t, int32_t) { return 0; },
      [](const void*, int32_t) { return 0.0f; },
      [](const void*, int32_t, int32_t, float, float*) { return 0; },
  };
  mwAuraExAisac_SetTableOperations(&ops);
  MwAuraExParameterSetHn set = NewSet();
  mwAuraExParameterSet_Set3d(set, &source_, &listener_);
  source_.position = {0.0f, 0.0f, 20.0f};
  mwAuraExParameter_Set(set, 89, 10.0f);
  mwAuraExParameter_SetInt(set, 93, 4);
  MwAuraEx3dPositioning pos{};
  ASSERT_EQ(mwAuraEx3d_ApplyToPlayback(set, &pos), 1);
  EXPECT_EQ(pos.result.gain, 0.0f);  // beyond the maximum: the built-in curve is silent
  ASSERT_EQ(mwAuraExAisac_Attach(set, 0, &table), 1);
  ASSERT_EQ(mwAuraEx3d_ApplyToPlayback(set, &pos), 1);
  EXPECT_EQ(pos.result.gain, 1.0f);  // the AISAC takes over the attenuation
  EXPECT_EQ(Control(set, 1004), 1.0f);
  mwAuraExParameterSet_Set3d(set, nullptr, nullptr);
  mwAuraExAisac_SetTableOperations(nullptr);
}

TEST(Positioning3dModuleTest, TheStartUpTakesTheConfiguredHandedness) {
  mwAura_SetUserAllocator([](void*, size_t size) { return std::malloc(size); },
                          [](void*, void* block) { std::free(block); }, nullptr);
  mwAuraEx_InstallStandardModules();
  MwAuraExPlatformConfig config{};
  mwAuraEx_SetDefaultPlatformConfig(&config);
  config.aura_ex.thread_model = 1;
  config.aura_ex.output_kind = 1;
  config.aura_ex.coordinate_handedness = 1;
  ASSERT_EQ(mwAuraEx_Initialize(&config, nullptr, 0), 1);
  EXPECT_EQ(mwAuraEx3d_GetHandedness(), 1);
  mwAuraEx_Finalize();
  EXPECT_EQ(mwAuraEx3d_GetHandedness(), 0);
  mwAuraEx_RemoveStandardModules();
  mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
}

}  // namespace
