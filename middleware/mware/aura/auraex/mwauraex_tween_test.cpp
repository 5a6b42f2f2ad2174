#include "middleware/mware/aura/auraex/mwauraex_tween.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override { UsePool(32); }
  void TearDown() override {
    for (MwAuraExParameterSetHn s : sets_) mwAuraExParameterSet_Destroy(s);
    EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 0);
    EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 0);
    mwAuraExParameter_FinalizePool();
  }
  void UsePool(int32_t blocks) {
    pool_.assign(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(blocks)), 0);
    mwAuraExParameter_InitializePool(pool_.data(), static_cast<int64_t>(pool_.size()));
  }
  MwAuraExParameterSetHn NewSet(int32_t kind = 0) {
    const int64_t size = mwAuraExParameterSet_CalculateWorkSize(4, 0);
    work_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(size)));
    MwAuraExParameterSetHn s = mwAuraExParameterSet_Create(4, 0, kind, work_.back().get(), size);
    sets_.push_back(s);
    return s;
  }
  static float Value(MwAuraExParameterSetHn s, int32_t id) {
    float v = -999.0f;
    EXPECT_EQ(mwAuraExParameter_Get(s, id, &v), 1) << id;
    return v;
  }
  static uint32_t Linear(MwAuraExParameterSetHn s, int32_t id, int64_t start, float from, float to,
                         int32_t duration, int32_t loop = 0, int32_t hold = 0) {
    return mwAuraExTweenRecord_Start(s, id, start, from, to, duration, 0, 1.0f, loop, hold);
  }

  std::vector<uint8_t> pool_;
  std::vector<std::unique_ptr<uint8_t[]>> work_;
  std::vector<MwAuraExParameterSetHn> sets_;
};

TEST_F(TweenTest, ValuesStepAlongTheCurveUntilTheEnd) {
  MwAuraExParameterSetHn s = NewSet();
  EXPECT_EQ(Linear(s, MW_AURAEX_PARAM_VOLUME, 1000, 0.0f, 1.0f, 400),
            (uint32_t{MW_AURAEX_PARAM_VOLUME} << 16) | 0x100u);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_VOLUME), 0.0f);  // the start value at once
  // Pitch along curve type 1 at strength 1 (x squared) from 100 to 300.
  mwAuraExTweenRecord_Start(s, MW_AURAEX_PARAM_PITCH, 1000, 100.0f, 300.0f, 400, 1, 1.0f, 0, 0);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 2);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(s, MW_AURAEX_PARAM_VOLUME), MW_AURAEX_TWEEN_RUNNING);
  struct {
    int64_t now;
    float volume;
    float pitch;
  } const steps[] = {{1100, 0.25f, 100 + 200 * 0.0625f},
                     {1200, 0.5f, 100 + 200 * 0.25f},
                     {1300, 0.75f, 100 + 200 * 0.5625f},
                     {1450, 1.0f, 300.0f}};
  int64_t last = 1000;
  for (const auto& step : steps) {
    mwAuraExTweenRecord_Update(s, step.now, step.now - last);
    last = step.now;
    EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_VOLUME), step.volume) << step.now;
    EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_PITCH), step.pitch) << step.now;
  }
  EXPECT_EQ(mwAuraExTweenRecord_GetState(s, MW_AURAEX_PARAM_VOLUME), MW_AURAEX_TWEEN_NONE);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 0);  // finished records are dropped
}

TEST_F(TweenTest, RestartsJumpsLoopsAndHolds) {
  MwAuraExParameterSetHn s = NewSet();
  // Restarting reuses the record without setting the new start value first.
  Linear(s, MW_AURAEX_PARAM_VOLUME, 0, 0.0f, 1.0f, 1000);
  mwAuraExTweenRecord_Update(s, 500, 500);
  Linear(s, MW_AURAEX_PARAM_VOLUME, 500, 0.8f, 0.0f, 1000);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_VOLUME), 0.5f);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 1);
  mwAuraExTweenRecord_Update(s, 750, 250);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_VOLUME), 0.6f);
  // Duration 0 jumps to the end value and drops the running tween.
  Linear(s, MW_AURAEX_PARAM_VOLUME, 750, 0.0f, 0.3f, 0);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_VOLUME), 0.3f);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 0);
  // A looping tween of 1000 ms at t = 2500 ms is halfway, and never ends.
  Linear(s, MW_AURAEX_PARAM_PAN_ANGLE, 0, -90.0f, 90.0f, 1000, 1);
  mwAuraExTweenRecord_Update(s, 2500, 2500);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_PAN_ANGLE), 0.0f);
  mwAuraExTweenRecord_Update(s, 10000, 7500);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(s, MW_AURAEX_PARAM_PAN_ANGLE), MW_AURAEX_TWEEN_RUNNING);
  // A held tween stands still and resumes from where it was held.
  Linear(s, MW_AURAEX_PARAM_PITCH, 0, 0.0f, 1000.0f, 1000);
  mwAuraExTweenRecord_Update(s, 250, 250);
  EXPECT_EQ(mwAuraExTweenRecord_SetHold(s, MW_AURAEX_PARAM_PITCH, 1), 1);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(s, MW_AURAEX_PARAM_PITCH), MW_AURAEX_TWEEN_HELD);
  mwAuraExTweenRecord_Update(s, 5250, 5000);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_PITCH), 250.0f);
  mwAuraExTweenRecord_SetHold(s, MW_AURAEX_PARAM_PITCH, 0);
  mwAuraExTweenRecord_Update(s, 5500, 250);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_PITCH), 500.0f);
  // Clearing drops every record; a reset of the set does too.
  mwAuraExTweenRecord_Clear(s);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 0);
  Linear(s, MW_AURAEX_PARAM_PITCH, 0, 0.0f, 1.0f, 1000);
  mwAuraExParameterSet_Reset(s);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 0);
}

TEST_F(TweenTest, AnEmptyBlockPoolRefusesTheRecordButSetsTheStartValue) {
  UsePool(1);
  MwAuraExParameterSetHn s = NewSet();
  mwtest::ErrorCapture errors;
  EXPECT_EQ(Linear(s, MW_AURAEX_PARAM_VOLUME, 0, 0.25f, 1.0f, 100),
            0u);  // the value's block took the only one
  EXPECT_EQ(errors.Count("E2013102377"), 1) << errors.Dump();
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_VOLUME), 0.25f);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 0);
}

TEST_F(TweenTest, StartsFromTheCurrentValueAndUpdateAllSets) {
  MwAuraExParameterSetHn a = NewSet();
  MwAuraExParameterSetHn b = NewSet();
  NewSet();  // a set without tweens is passed over
  const int64_t now = mwAuraExClock_GetTime() / 1000;
  // By velocity 0.5 per second from 0 to 1: 2000 ms.
  mwAuraExParameter_Set(a, MW_AURAEX_PARAM_PAN_LEVEL, 0.0f);
  EXPECT_NE(mwAuraExTween_StartByVelocity(a, MW_AURAEX_PARAM_PAN_LEVEL, 1.0f, 0.5f, nullptr), 0u);
  // By time from the volume's default 1.0 down to 0 in 500 ms.
  EXPECT_NE(mwAuraExTween_StartByTime(b, MW_AURAEX_PARAM_VOLUME, 0.0f, 500, nullptr), 0u);
  // A control ramp from 0 to 1 over 1000 ms (reference 3 is control 3003).
  EXPECT_NE(mwAuraExTween_StartControlRamp(b, 3, 1000), 0u);
  mwAuraExTween_UpdateAll(now + 250, 250);
  EXPECT_FLOAT_EQ(Value(a, MW_AURAEX_PARAM_PAN_LEVEL), 0.125f);
  EXPECT_FLOAT_EQ(Value(b, MW_AURAEX_PARAM_VOLUME), 0.5f);
  float control = -1.0f;
  ASSERT_EQ(mwAuraExAisacControl_GetValue(b, 3003, &control), 1);
  EXPECT_FLOAT_EQ(control, 0.25f);
  mwAuraExTween_UpdateAll(now + 2000, 1750);
  EXPECT_FLOAT_EQ(Value(a, MW_AURAEX_PARAM_PAN_LEVEL), 1.0f);
  EXPECT_EQ(mwAuraExTweenRecord_GetCount(), 0);
  // A velocity of zero is refused.
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraExTween_StartByVelocity(a, MW_AURAEX_PARAM_PAN_LEVEL, 0.0f, 0.0f, nullptr), 0u);
  EXPECT_EQ(errors.Count("E2013102477"), 1) << errors.Dump();
}

TEST_F(TweenTest, AttachedTweenSetsJoinThePlaybackChain) {
  MwAuraExParameterSetHn playback = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK);
  std::vector<MwAuraExParameterSetHn> tweens;
  for (int32_t i = 0; i < 8; ++i) {
    tweens.push_back(NewSet());
    ASSERT_EQ(mwAuraExTween_Attach(playback, tweens.back()), 1);
  }
  EXPECT_EQ(mwAuraExTween_Attach(playback, tweens[3]), 1);  // already attached
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExTween_Attach(playback, NewSet()), 0);
    EXPECT_EQ(errors.Count("E2013102360"), 1) << errors.Dump();
  }
  mwAuraExParameter_Set(tweens[0], MW_AURAEX_PARAM_VOLUME, 0.5f);
  MwAuraExParameterChain chain{};
  mwAuraExParameterSet_BuildChain(playback, &chain);
  EXPECT_EQ(chain.count, 9);
  MwAuraExParameterSetHn merged = NewSet();
  ASSERT_EQ(mwAuraExParameterSet_MergeChain(merged, &chain, playback), 1);
  EXPECT_FLOAT_EQ(Value(merged, MW_AURAEX_PARAM_VOLUME), 0.5f);
  mwAuraExTween_Detach(playback, tweens[0]);
  mwAuraExParameterSet_BuildChain(playback, &chain);
  EXPECT_EQ(chain.count, 8);
}

}  // namespace
