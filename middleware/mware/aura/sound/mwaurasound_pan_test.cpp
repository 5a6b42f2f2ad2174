#include "middleware/mware/aura/sound/mwaurasound_pan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_3d.h"

namespace {

constexpr double kPanTestPi = 3.14159265358979323846;
constexpr float kPanTestUnset = std::bit_cast<float>(0x7FFFFFFFu);
// Speaker columns.
enum { L = 0, R = 1, C = 2, LFE = 3, Ls = 4, Rs = 5, Lb = 6, Rb = 7 };

float Deg(double degrees) { return static_cast<float>(degrees * kPanTestPi / 180.0); }
float SinDeg(double d) { return std::sin(Deg(d)); }
float CosDeg(double d) { return std::cos(Deg(d)); }

struct PanCell {
  int32_t input;
  int32_t speaker;
  float value;
};
struct PanCase {
  const char* name;
  int32_t inputs;
  int32_t outputs;
  MwAuraPanBlock pan;
  std::vector<PanCell> expected;  // every other cell is 0
};

MwAuraPanBlock Pan(float angle, float distance = 1.0f, int32_t mode = 0, float spread = 1.0f,
                   uint32_t type = 0) {
  MwAuraPanBlock p{};
  p.angle = angle;
  p.interior_distance = distance;
  p.level = 1.0f;
  p.speaker_type = type;
  p.mode = mode;
  p.spread = spread;
  return p;
}

void ExpectMatrix(const MwAuraSendMatrix& m, const std::vector<PanCell>& expected,
                  const std::string& name) {
  float want[64] = {};
  for (const PanCell& c : expected) want[c.input * 8 + c.speaker] += c.value;
  for (int32_t i = 0; i < 64; ++i) {
    EXPECT_NEAR(m.levels[i], want[i], 2e-4f) << name << ": input " << i / 8 << " speaker " << i % 8;
  }
}

class PanTest : public ::testing::Test {
 protected:
  void SetUp() override { mwAuraPan_ResetSpeakerAngles(); }
};

// Expected gains follow the quarter-sine law between neighbouring ring
// speakers, worked out here from the speaker angles with the C library's
// sine and cosine.
TEST_F(PanTest, AnglePanningOverTheSpeakerRings) {
  const float h = SinDeg(45);  // equal split between two neighbours
  const float m3 = 0.70794576f;
  const float spread_f = CosDeg(15);  // mode 4, stereo at spread 0.5: cos(w/2) / cos(t), t = 0
  const std::vector<PanCase> cases = {
      // Ring A (quad: Ls -120, L -30, R 30, Rs 120) for 8 outputs.
      {"mono centre", 1, 8, Pan(0), {{0, L, h}, {0, R, h}}},
      {"mono on L", 1, 8, Pan(-30), {{0, L, 1}}},
      {"mono between R and Rs", 1, 8, Pan(75), {{0, R, h}, {0, Rs, h}}},
      {"mono behind", 1, 8, Pan(180), {{0, Ls, h}, {0, Rs, h}}},
      {"negative interior distance turns it behind", 1, 8, Pan(0, -1), {{0, Ls, h}, {0, Rs, h}}},
      {"no directivity spreads evenly",
       1,
       8,
       Pan(63, 0),
       {{0, L, .5f}, {0, R, .5f}, {0, Ls, .5f}, {0, Rs, .5f}}},
      {"half directivity",
       1,
       8,
       Pan(-30, 0.5f),
       {{0, L, 0.5f + 0.25f}, {0, R, .25f}, {0, Ls, .25f}, {0, Rs, .25f}}},
      {"stereo keeps its sides", 2, 8, Pan(0), {{0, L, 1}, {1, R, 1}}},
      {"stereo spread 0 sits at the pan angle",
       2,
       8,
       Pan(0, 1, 0, 0),
       {{0, L, h}, {0, R, h}, {1, L, h}, {1, R, h}}},
      // Ring B (quad folded to stereo at -3 dB) for 2 outputs: input L at 60
      // falls between R (30) and Rs (120, folded into R).
      {"stereo turned 90 on a stereo output",
       2,
       2,
       Pan(90),
       {{0, R, CosDeg(30)}, {0, R, SinDeg(30) * m3}, {1, R, m3}}},
      // Ring E (six folded to five) for 7.1 input: the back pair folds into
      // the surround columns; centre and LFE inputs always go straight.
      {"7.1 on ring E",
       8,
       8,
       Pan(0),
       {{0, L, 1},
        {1, R, 1},
        {4, Ls, 1},
        {5, Rs, 1},
        {6, Ls, m3},
        {7, Rs, m3},
        {2, C, 1},
        {3, LFE, 1}}},
      // Ring D (six, speaker type 2) on 8 outputs: Lb at -150, Ls -110.
      {"type 2 mono between Ls and Lb", 1, 8, Pan(-130, 1, 0, 1, 2), {{0, Ls, h}, {0, Lb, h}}},
      // Ring C (five with centre, speaker type 1).
      {"type 1 mono at 15 between C and R", 1, 8, Pan(15, 1, 0, 1, 1), {{0, C, h}, {0, R, h}}},
      // Mode 1: the ring is fed from the input that feeds each column.
      {"mode 1 stereo at 0", 2, 8, Pan(0, 1, 1), {{0, L, h}, {1, R, h}}},
      // Mode 2 pans relative to the pan angle: spread 0 collapses onto it.
      {"mode 2 stereo spread 0 at 30", 2, 8, Pan(30, 1, 2, 0), {{0, R, 1}, {1, R, 1}}},
      // Mode 3 below spread 0.5 places every input at the pan angle.
      {"mode 3 narrow", 2, 8, Pan(-30, 1, 3, 0.25f), {{0, L, 1}, {1, L, 1}}},
      // Mode 4 at spread 0.5: input L at -15 (between L and R), weighted
      // by f = cos(15) against the even spread (0.5 per ring entry).
      {"mode 4 stereo half spread",
       2,
       8,
       Pan(0, 1, 4, 0.5f),
       {{0, L, (1 - spread_f) * .5f + spread_f * CosDeg(22.5)},
        {0, R, (1 - spread_f) * .5f + spread_f * SinDeg(22.5)},
        {0, Ls, (1 - spread_f) * .5f},
        {0, Rs, (1 - spread_f) * .5f},
        {1, R, (1 - spread_f) * .5f + spread_f * CosDeg(22.5)},
        {1, L, (1 - spread_f) * .5f + spread_f * SinDeg(22.5)},
        {1, Ls, (1 - spread_f) * .5f},
        {1, Rs, (1 - spread_f) * .5f}}},
  };
  for (const PanCase& c : cases) {
    MwAuraSendMatrix m{c.inputs, c.outputs, {}};
    EXPECT_EQ(mwAuraPan_BuildMatrix(&c.pan, 1, nullptr, nullptr, nullptr, &m), 1) << c.name;
    ExpectMatrix(m, c.expected, c.name);
  }
}

TEST_F(PanTest, CentreAndLfeSends) {
  const float m3 = 0.70794576f;
  const float m6 = 0.5011872f;
  const float m9 = 0.3548134f;
  struct SendCase {
    const char* name;
    int32_t inputs;
    int32_t outputs;
    float centre, lfe, add_centre, add_lfe;
    std::vector<PanCell> extra;  // on top of the plain angle panning at 0
  };
  const std::vector<SendCase> cases = {
      {"stereo on stereo folds the centre",
       2,
       2,
       1,
       0,
       0,
       0,
       {{0, L, m6}, {0, R, m6}, {1, L, m6}, {1, R, m6}}},
      {"mono on stereo", 1, 2, 0.5f, 1, 0, 0, {{0, L, .5f * m3}, {0, R, .5f * m3}}},
      {"mono on 8", 1, 8, 0.5f, 0.25f, 0, 0, {{0, C, .5f}, {0, LFE, .25f}}},
      {"stereo on 8", 2, 8, 1, 1, 0, 0, {{0, C, m3}, {1, C, m3}, {0, LFE, m3}, {1, LFE, m3}}},
      {"additional levels add to mono", 1, 8, 0.5f, 0, 0.25f, 0.5f, {{0, C, .75f}, {0, LFE, .5f}}},
      // Inputs with their own centre take only the additional levels.
      {"7.1 additional LFE",
       8,
       8,
       1,
       1,
       0,
       0.5f,
       {{2, C, 1},
        {3, LFE, 1},
        {0, LFE, .5f * m3},
        {1, LFE, .5f * m3},
        {2, LFE, .5f * m3},
        {4, LFE, .5f * m6},
        {5, LFE, .5f * m6},
        {6, LFE, .5f * m9},
        {7, LFE, .5f * m9}}},
  };
  for (const SendCase& c : cases) {
    MwAuraPanBlock p = Pan(0);
    MwAuraSendMatrix plain{c.inputs, c.outputs, {}};
    mwAuraPan_BuildMatrix(&p, 1, nullptr, nullptr, nullptr, &plain);
    p.centre_level = c.centre;
    p.lfe_level = c.lfe;
    p.additional_centre_level = c.add_centre;
    p.additional_lfe_level = c.add_lfe;
    MwAuraSendMatrix m{c.inputs, c.outputs, {}};
    mwAuraPan_BuildMatrix(&p, 1, nullptr, nullptr, nullptr, &m);
    std::vector<PanCell> want = c.extra;
    for (int32_t i = 0; i < 64; ++i) {
      // 7.1's straight centre and LFE inputs are part of the plain matrix too.
      bool listed = false;
      for (const PanCell& e : c.extra)
        listed = listed || (e.input * 8 + e.speaker == i && e.value == 1.0f);
      if (!listed) want.push_back({i / 8, i % 8, plain.levels[i]});
    }
    ExpectMatrix(m, want, c.name);
  }
}

TEST_F(PanTest, ExplicitRowsSendLevelsAndTheIdentity) {
  MwAuraPanBlock p = Pan(90);
  p.centre_level = 1.0f;
  // Explicit rows win over every pan setting; unset values stay 0.
  const float row0[8] = {0.25f, kPanTestUnset, 0, 0, 0, 0, 0, 0.5f};
  const float* rows[8] = {row0};
  MwAuraSendMatrix m{2, 8, {}};
  EXPECT_EQ(mwAuraPan_BuildMatrix(&p, 1, rows, nullptr, nullptr, &m), 1);
  ExpectMatrix(m, {{0, L, .25f}, {0, Rb, .5f}}, "explicit");
  // Send and direct levels add from the input that feeds each speaker
  // (stereo: Ls from L, Rb from R) and keep the centre send out.
  const float sends[8] = {0, 0, 0, 0, 0.5f, kPanTestUnset, 0, 0};
  const float direct[8] = {0, 0, 0, 0, 0.25f, 0, 0, 1.0f};
  m = MwAuraSendMatrix{2, 8, {}};
  EXPECT_EQ(mwAuraPan_BuildMatrix(&p, 1, nullptr, sends, direct, &m), 1);
  MwAuraSendMatrix plain{2, 8, {}};
  MwAuraPanBlock no_centre = Pan(90);
  mwAuraPan_BuildMatrix(&no_centre, 1, nullptr, nullptr, nullptr, &plain);
  std::vector<PanCell> want = {{0, Ls, .75f}, {1, Rb, 1.0f}};
  for (int32_t i = 0; i < 64; ++i) want.push_back({i / 8, i % 8, plain.levels[i]});
  ExpectMatrix(m, want, "send levels");
  // Send levels alone, pan off.
  m = MwAuraSendMatrix{1, 8, {}};
  EXPECT_EQ(mwAuraPan_BuildMatrix(&p, 0, nullptr, sends, nullptr, &m), 1);
  ExpectMatrix(m, {{0, Ls, .5f}}, "sends without pan");
  // Nothing set: the identity over the smaller count, result 0.
  m = MwAuraSendMatrix{3, 2, {}};
  EXPECT_EQ(mwAuraPan_BuildMatrix(&p, 0, nullptr, nullptr, nullptr, &m), 0);
  ExpectMatrix(m, {{0, L, 1}, {1, R, 1}}, "identity");
  // Three inputs have no channel map: panning places nothing.
  m = MwAuraSendMatrix{3, 8, {}};
  EXPECT_EQ(mwAuraPan_BuildMatrix(&p, 1, nullptr, nullptr, nullptr, &m), 1);
  ExpectMatrix(m, {}, "three inputs");
}

TEST_F(PanTest, PositioningReadsThePanValuesOfTheSet) {
  std::vector<uint8_t> pool(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(32)));
  mwAuraExParameter_InitializePool(pool.data(), static_cast<int64_t>(pool.size()));
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraExParameterSet_CalculateWorkSize(2, 0)));
  MwAuraExParameterSetHn set =
      mwAuraExParameterSet_Create(2, 0, 6, work.data(), static_cast<int64_t>(work.size()));
  ASSERT_NE(set, nullptr);
  MwAuraSoundPositioning pos{};
  // No pan values: nothing to send, the voice keeps its routing.
  ASSERT_EQ(mwAuraSound_PreparePositioning(set, 2, &pos), 1);
  EXPECT_EQ(pos.matrix_set, 0);
  EXPECT_EQ(pos.pan_on, 0);
  // A pan angle and level from the set.
  mwAuraExParameter_Set(set, MW_AURAEX_PARAM_PAN_ANGLE, 30.0f);
  mwAuraExParameter_Set(set, MW_AURAEX_PARAM_PAN_LEVEL, 0.5f);
  ASSERT_EQ(mwAuraSound_PreparePositioning(set, 1, &pos), 1);
  EXPECT_EQ(pos.matrix_set, 1);
  EXPECT_EQ(pos.matrix.inputs, 1);
  EXPECT_EQ(pos.matrix.outputs, 8);
  ExpectMatrix(pos.matrix, {{0, R, .5f}}, "set pan");
  EXPECT_FLOAT_EQ(pos.levels[0], 0.5f);
  // A 3-D pan type without a source and listener leaves the pan off.
  mwAuraExParameter_Set(set, MW_AURAEX_PARAM_PAN_TYPE, 1.0f);
  ASSERT_EQ(mwAuraSound_PreparePositioning(set, 1, &pos), 1);
  EXPECT_EQ(pos.matrix_set, 0);
  // With them, the source 10 units away at 30 degrees to the right pans to
  // the right speaker at the gain of its distance (attenuation 0 .. 100).
  MwAuraEx3dSource source{};
  MwAuraEx3dListener listener{};
  mwAuraEx3dSource_Reset(&source);
  mwAuraEx3dListener_Reset(&listener);
  source.position = {5.0f, 0.0f, 8.660254f};
  mwAuraExParameterSet_Set3d(set, &source, &listener);
  mwAuraExParameter_Set(set, 89, 100.0f);
  ASSERT_EQ(mwAuraSound_PreparePositioning(set, 1, &pos), 1);
  const float gain = std::exp(-2.0f * 2.7182817f * 0.1f);
  EXPECT_EQ(pos.three_d, 1);
  EXPECT_NEAR(pos.pan.angle, 30.0f, 1e-3f);
  EXPECT_NEAR(pos.levels[0], gain, 1e-4f);
  EXPECT_NEAR(pos.matrix.levels[R], gain, 1e-3f);
  EXPECT_NEAR(pos.matrix.levels[L], 0.0f, 1e-3f);
  mwAuraExParameterSet_Set3d(set, nullptr, nullptr);
  // Explicit matrix values (id 15 + input x 8 + speaker) win.
  mwAuraExParameter_Set(set, MW_AURAEX_PARAM_PAN_TYPE, 0.0f);
  mwAuraExParameter_Set(set, MW_AURAEX_PARAM_SEND_MATRIX + 1 * 8 + C, 0.75f);
  ASSERT_EQ(mwAuraSound_PreparePositioning(set, 2, &pos), 1);
  EXPECT_EQ(pos.matrix_set, 1);
  ExpectMatrix(pos.matrix, {{1, C, .75f}}, "explicit from the set");
  EXPECT_EQ(mwAuraSound_PreparePositioning(nullptr, 2, &pos), 0);
  mwAuraExParameterSet_Destroy(set);
  EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 0);
  mwAuraExParameter_FinalizePool();
}

}  // namespace
