#include "middleware/mware/dsp/mwdsp_envelope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

TEST(MwDspCurveTest, CurvesMeetTheirDefinitionsAndStrengthOneIsThePlainCurve) {
  struct Case {
    uint32_t kind;
    float x;
    float want;
  };
  const Case plain[] = {
      {0, 0.3f, 0.3f},      {1, 0.5f, 0.25f},   {2, 0.5f, 0.75f},   {3, 0.5f, 0.5f},
      {3, 0.25f, 0.15625f}, {4, 0.25f, 0.375f}, {4, 0.75f, 0.625f}, {4, 0.5f, 0.5f},
  };
  for (const Case& c : plain) {
    EXPECT_FLOAT_EQ(mwDspCurve_Apply(c.kind, c.x), c.want) << c.kind << " " << c.x;
    EXPECT_FLOAT_EQ(mwDspCurve_ApplyWithStrength(c.kind, c.x, 1.0f), c.want)
        << c.kind << " " << c.x;
  }
  mwtest::ErrorCapture capture;
  for (uint32_t kind = 0; kind <= 4; ++kind) {
    for (float x = 0.0f; x <= 1.0f; x += 0.0625f) {
      // Both strength branches meet the plain curve at 1, strength 0 is the
      // straight line, and every curve runs from 0 to 1.
      const float at_one = mwDspCurve_Apply(kind, x);
      EXPECT_NEAR(mwDspCurve_ApplyWithStrength(kind, x, 1.0001f), at_one, 1e-3f) << kind << x;
      EXPECT_NEAR(mwDspCurve_ApplyWithStrength(kind, x, 0.0f), x, 1e-6f) << kind << " " << x;
    }
    for (float s : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}) {
      EXPECT_NEAR(mwDspCurve_ApplyWithStrength(kind, 0.0f, s), 0.0f, 1e-6f) << kind << " " << s;
      EXPECT_NEAR(mwDspCurve_ApplyWithStrength(kind, 1.0f, s), 1.0f, 1e-6f) << kind << " " << s;
    }
  }
  // Stronger than 1 is steeper: kind 1 at strength 2 is x^4.
  EXPECT_FLOAT_EQ(mwDspCurve_ApplyWithStrength(1, 0.5f, 2.0f), 0.0625f);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST(MwDspCurveTest, OutOfRangeInputsAreReportedAndClamped) {
  struct Case {
    float got;
    float want;
    const char* id;
  };
  mwtest::ErrorCapture capture;
  const Case cases[] = {
      {mwDspCurve_Apply(1, -0.5f), 0.0f, "E2015122167"},
      {mwDspCurve_Apply(1, 1.5f), 1.0f, "E2015122168"},
      {mwDspCurve_Apply(9, 0.3f), 0.3f, "E2015122166"},
      {mwDspCurve_ApplyWithStrength(1, -0.5f, 1.0f), 0.0f, "E2014010967"},
      {mwDspCurve_ApplyWithStrength(1, 2.0f, 1.0f), 1.0f, "E2014010968"},
      {mwDspCurve_ApplyWithStrength(1, 0.5f, -1.0f), 0.5f, "E2014010977"},    // strength 0
      {mwDspCurve_ApplyWithStrength(1, 0.5f, 3.0f), 0.0625f, "E2014010978"},  // strength 2
      {mwDspCurve_ApplyWithStrength(7, 0.3f, 1.0f), 0.3f, "E2014010966"},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.got, c.want) << c.id;
    EXPECT_EQ(capture.Count(c.id), 1) << c.id << "\n" << capture.Dump();
  }
  EXPECT_EQ(capture.Messages().size(), std::size(cases));
}

class MwDspEnvelopeTest : public ::testing::Test {
 protected:
  void Init(int32_t rate) {
    MwMxrEffectConfig config{0, rate};
    mwDspEnvelope_Init(&config, &env_);
  }
  void Set(int32_t index, float value) { mwDspEnvelope_SetParameter(&env_, index, value); }
  MwDspEnvelope env_;
};

TEST_F(MwDspEnvelopeTest, ZeroTimesPassEveryStageToSustainAtOnce) {
  EXPECT_EQ(mwDspEnvelope_GetWorkSize(), 84);
  Init(48000);
  EXPECT_EQ(mwDspEnvelope_GetState(&env_), MW_DSP_ENVELOPE_OFF);
  EXPECT_EQ(mwDspEnvelope_Advance(&env_, 100), 0);  // off: nothing happens
  Set(MW_DSP_ENVELOPE_SUSTAIN_LEVEL, 0.5f);
  EXPECT_EQ(mwDspEnvelope_Start(&env_), 0);
  EXPECT_EQ(mwDspEnvelope_GetState(&env_), MW_DSP_ENVELOPE_SUSTAIN);
  EXPECT_EQ(mwDspEnvelope_GetValue(&env_), 0.5f);
  EXPECT_EQ(mwDspEnvelope_Advance(&env_, 1000), 0);
  EXPECT_EQ(mwDspEnvelope_GetValue(&env_), 0.5f);
}

TEST_F(MwDspEnvelopeTest, TimedStagesFollowTheirCurvesAcrossCallBoundaries) {
  Init(1000);  // one sample per millisecond
  Set(MW_DSP_ENVELOPE_DELAY_TIME, 10);
  Set(MW_DSP_ENVELOPE_ATTACK_TIME, 20);
  Set(MW_DSP_ENVELOPE_ATTACK_CURVE, 1.0f);  // x^2
  Set(MW_DSP_ENVELOPE_HOLD_TIME, 5);
  Set(MW_DSP_ENVELOPE_DECAY_TIME, 10);
  Set(MW_DSP_ENVELOPE_SUSTAIN_LEVEL, 0.25f);
  Set(99, 123.0f);  // ignored
  mwDspEnvelope_Start(&env_);
  struct Step {
    int32_t advance;
    int32_t want_used;
    int32_t want_stage;
    float want_value;
  };
  const Step steps[] = {
      {4, 4, MW_DSP_ENVELOPE_DELAY, 0.0f},
      {16, 16, MW_DSP_ENVELOPE_ATTACK, 0.25f},             // 6 delay + 10 attack: (10/20)^2
      {10, 10, MW_DSP_ENVELOPE_HOLD, 1.0f},                // attack done, hold entered
      {7, 7, MW_DSP_ENVELOPE_DECAY, 1.0f - 0.75f * 0.2f},  // 5 hold + 2 decay
      {100, 8, MW_DSP_ENVELOPE_SUSTAIN, 0.25f},            // decay's last 8
      {100, 0, MW_DSP_ENVELOPE_SUSTAIN, 0.25f},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(mwDspEnvelope_Advance(&env_, s.advance), s.want_used) << s.want_stage;
    EXPECT_EQ(mwDspEnvelope_GetState(&env_), s.want_stage);
    EXPECT_FLOAT_EQ(mwDspEnvelope_GetValue(&env_), s.want_value) << s.want_stage;
  }
}

TEST_F(MwDspEnvelopeTest, ReleaseTakesAtLeastFiveMillisecondsAndHappensOnce) {
  Init(48000);
  Set(MW_DSP_ENVELOPE_ATTACK_TIME, 10);  // 480 samples, linear
  mwDspEnvelope_Start(&env_);
  mwDspEnvelope_Advance(&env_, 384);
  ASSERT_FLOAT_EQ(mwDspEnvelope_GetValue(&env_), 0.8f);
  EXPECT_EQ(mwDspEnvelope_Release(&env_), 240);
  EXPECT_EQ(mwDspEnvelope_GetState(&env_), MW_DSP_ENVELOPE_RELEASE);
  EXPECT_EQ(mwDspEnvelope_Advance(&env_, 120), 120);
  EXPECT_FLOAT_EQ(mwDspEnvelope_GetValue(&env_), 0.4f);
  EXPECT_EQ(mwDspEnvelope_Release(&env_), MW_DSP_ENVELOPE_RELEASE);  // no second release
  EXPECT_FLOAT_EQ(mwDspEnvelope_GetValue(&env_), 0.4f);
  EXPECT_EQ(mwDspEnvelope_Advance(&env_, 1000), 120);
  EXPECT_EQ(mwDspEnvelope_GetState(&env_), MW_DSP_ENVELOPE_FINISHED);
  EXPECT_EQ(mwDspEnvelope_GetValue(&env_), 0.0f);
  EXPECT_EQ(mwDspEnvelope_Release(&env_), MW_DSP_ENVELOPE_FINISHED);
  // A longer release time is used as given.
  Set(MW_DSP_ENVELOPE_RELEASE_TIME, 20);
  mwDspEnvelope_Start(&env_);
  EXPECT_EQ(mwDspEnvelope_Release(&env_), 960);
}

}  // namespace
