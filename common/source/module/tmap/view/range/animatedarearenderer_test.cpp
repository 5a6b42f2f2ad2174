#include "common/source/module/tmap/view/range/animatedarearenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/testsupport/tengrid.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/drawer/drawer3d.h"

namespace TMap {
namespace {

// Cells 10 world units wide.
class AnimatedAreaRendererTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder_));
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    ResetMapConstants();
  }
  static void Step(RangeRenderer& r, float dt) {
    TaskParam param;
    param.deltaTime = dt;
    r.Update(param);
  }

  ScriptTest::DataFolder folder_;
};

// One mark per cell, centred on it; the marks shrink from 1.3 cells to
// 0.6 over 0.8 s and start over, keeping scale 1 upward; they draw white
// at the renderer's opacity.
TEST_F(AnimatedAreaRendererTest, EarlyWarningMarksShrinkEveryPointEightSeconds) {
  EwacRangeRenderer r({{2, 3}, {0, 0}});
  EXPECT_EQ(r.GetTypeId(), RangeRenderer::kTypeId);
  ASSERT_EQ(r.GetSprites().size(), 2u);
  const dav::Sprite3d& first = *r.GetSprites()[0];
  EXPECT_FLOAT_EQ(first.position.x, 25.0f);
  EXPECT_FLOAT_EQ(first.position.z, 35.0f);
  EXPECT_FLOAT_EQ(first.pivot.x, 5.0f);
  EXPECT_FLOAT_EQ(first.pivot.z, 5.0f);
  EXPECT_FLOAT_EQ(first.size.x, 10.0f);
  EXPECT_EQ(first.renderObject.priority, 50500);
  EXPECT_FLOAT_EQ(r.GetScale(), 1.3f) << "full size at construction";

  struct Case {
    float dt;
    float scale;
  };
  for (const Case& c : {Case{0.4f, 0.95f}, Case{0.39f, 0.6f + 0.7f * 0.01f / 0.8f},
                        Case{0.02f, 1.3f - 0.7f * 0.01f / 0.8f}}) {
    Step(r, c.dt);
    EXPECT_NEAR(r.GetScale(), c.scale, 1e-4f) << c.dt;
  }
  r.SetAlpha(0.5f);
  r.Draw(TaskParam{});  // no 3-D layer: nothing is submitted, the marks are set
  EXPECT_FLOAT_EQ(first.scale.x, r.GetScale());
  EXPECT_FLOAT_EQ(first.scale.y, 1.0f);
  EXPECT_FLOAT_EQ(first.scale.z, r.GetScale());
  EXPECT_FLOAT_EQ(first.GetTemplate().GetMaterial().alpha, 0.5f);
  EXPECT_FLOAT_EQ(first.GetTemplate().GetMaterial().ambient.r, 0.5f) << "white at half opacity";
}

// Two separate cells of one row give two stencil runs and two noise
// placements, each over its own run only (one cell of overhang on either
// side along x, the run's depth along z, slid by the offset); the noise
// slides from 2.5 units to 0 and back over 6 s.
TEST_F(AnimatedAreaRendererTest, ScatterNoiseIsPlacedPerRunInsideTheStencilMask) {
  ScatterEffectRenderer r({{5, 1}, {1, 1}, {2, 1}});
  ASSERT_EQ(r.GetRuns().size(), 2u) << "sorted first: (1..2, 1) and (5, 1)";
  for (const auto& rect : r.GetRuns()) {
    const auto& state = rect->renderObject.renderState;
    EXPECT_TRUE(state.m_stencil_test_enable);
    EXPECT_EQ(state.m_stencil_test_ref, ScatterEffectRenderer::kStencilMark);
    EXPECT_EQ(state.m_stencil_op_depth_pass, Stencil::kReplace);
    EXPECT_EQ(rect->renderObject.priority, 50499);
  }
  EXPECT_FLOAT_EQ(r.GetRuns()[0]->position.x, 10.0f);
  EXPECT_FLOAT_EQ(r.GetRuns()[0]->size.x, 20.0f);
  EXPECT_FLOAT_EQ(r.GetRuns()[1]->position.x, 50.0f);

  Step(r, 0.0f);
  EXPECT_FLOAT_EQ(r.GetOffsetZ(), 2.5f);
  Step(r, 3.0f);
  EXPECT_NEAR(r.GetOffsetZ(), 0.0f, 1e-5f);
  Step(r, 1.5f);
  EXPECT_NEAR(r.GetOffsetZ(), 1.25f, 1e-5f);
  r.Draw(TaskParam{});
  ASSERT_EQ(r.GetDrawnNoise().size(), 2u);
  const std::array<float, 4> firstRun{0.0f, 10.0f + 1.25f, 40.0f, 10.0f};
  const std::array<float, 4> secondRun{40.0f, 10.0f + 1.25f, 30.0f, 10.0f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(r.GetDrawnNoise()[0][k], firstRun[k], 1e-4f) << k;
    EXPECT_NEAR(r.GetDrawnNoise()[1][k], secondRun[k], 1e-4f) << k;
  }
  Step(r, 1.6f);  // past the period: the slide starts over
  Step(r, 0.0f);
  EXPECT_FLOAT_EQ(r.GetOffsetZ(), 2.5f);

  ScatterEffectRenderer empty({});
  empty.Draw(TaskParam{});
  EXPECT_TRUE(empty.GetDrawnNoise().empty());
}

// The frame sequences of the kinds: "recovery" runs up through its seven
// frames in 0.75 s and starts over; "noise" runs up to its tenth frame and
// back down in 1.5 s, the turning point showing the last frame.
TEST_F(AnimatedAreaRendererTest, FrameAnimationsRunUpAndLoopOrRunUpAndBack) {
  struct Case {
    int32_t kind;
    int32_t frames;
    std::vector<std::pair<float, std::string>> steps;  // after dt, the frame name
  };
  for (const Case& c : std::vector<Case>{
           {TextureAnimeRangeRenderer::kRecovery,
            7,
            {{0.0f, "recovery_01"},
             {0.11f, "recovery_02"},
             {0.6f, "recovery_07"},
             {0.05f, "recovery_01"}}},
           {TextureAnimeRangeRenderer::kNoise,
            10,
            {{0.0f, "noise_01"},
             {0.375f, "noise_06"},
             {0.375f, "noise_10"},
             {0.7f, "noise_01"},
             {0.3f, "noise_04"}}},  // 0.25 s into the next round
           {TextureAnimeRangeRenderer::kLucent, 5, {{0.0f, "lucent_01"}, {0.76f, "lucent_05"}}},
           {TextureAnimeRangeRenderer::kSunthrel,
            20,
            {{0.0f, "sunthrel_01"}, {0.74f, "sunthrel_20"}}},
           {7, 5, {{0.0f, "lucent_01"}}},  // out of range: the first kind
       }) {
    SCOPED_TRACE(c.kind);
    TextureAnimeRangeRenderer r({{3, 2}, {4, 2}}, c.kind);
    EXPECT_EQ(r.GetFrameCount(), c.frames);
    ASSERT_EQ(r.GetSprites().size(), 2u);
    EXPECT_FLOAT_EQ(r.GetSprites()[1]->position.x, 40.0f);
    EXPECT_FLOAT_EQ(r.GetSprites()[1]->position.z, 20.0f);
    EXPECT_FLOAT_EQ(r.GetSprites()[1]->size.x, 10.0f);
    float t = 0.0f;
    for (const auto& [dt, name] : c.steps) {
      Step(r, dt);
      t += dt;
      EXPECT_EQ(std::string(r.GetFrameName()), name) << "at " << t << " s";
    }
  }
}

}  // namespace
}  // namespace TMap
