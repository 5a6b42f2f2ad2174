#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/view/range/unitmarkfixture.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {
namespace {

using TMapTest::kMarkLargeForm;

// A frame time that adds up exactly, so the 0.125 s steps fall on frames.
constexpr float kFrame = 0.0625f;
const LockonEffectRenderer::Colour kLockonColour{0.5f, 0.25f, 0.0f, 1.0f};

float AlphaOf(const dav::Sprite3dMiddleSplit3x3& sprite) {
  return sprite.GetTemplate().GetMaterial().alpha;
}

class LockonEffectRendererTest : public TMapTest::UnitMarkFixture {
 protected:
  void Run(LockonEffectRenderer& r, int frames) {
    TaskParam param;
    param.deltaTime = kFrame;
    for (int i = 0; i < frames; ++i) r.Update(param);
  }
};

// Markers of one list start 0.125 s apart and each reaches full opacity
// 0.25 s after it starts; the outer frame shrinks onto the unit, less far
// for the largest units.
TEST_F(LockonEffectRendererTest, MarkersPopInOneAfterAnotherThenPulse) {
  Unit* a = NewUnit(RulesTest::kUnit, 3, {0, 0});
  Unit* b = NewUnit(RulesTest::kUnit, 3, {2, 0});
  Unit* c = NewUnit(kMarkLargeForm, 3, {3, 2});
  LockonEffectRenderer r({a, b, c}, kLockonColour);
  EXPECT_EQ(r.GetTypeId(), 0xFFFF);
  EXPECT_FALSE(r.IsInputEnabled());
  struct Case {
    int frame;  // total frames run
    uint8_t state[3];
    float alpha[3];
  };
  int run = 0;
  for (const Case& k : std::vector<Case>{
           {1, {1, 0, 0}, {0.0f, 0.0f, 0.0f}},   // the first starts, nothing shown yet
           {2, {1, 0, 0}, {0.5f, 0.0f, 0.0f}},   // the second's timer is 0: not yet
           {3, {1, 1, 0}, {0.75f, 0.0f, 0.0f}},  // 0.125 s after the first
           {5, {2, 1, 1}, {1.0f, 0.75f, 0.0f}},  // the first is full; the third starts
           {7, {2, 2, 1}, {1.0f, 1.0f, 0.75f}},
       }) {
    Run(r, k.frame - run);
    run = k.frame;
    SCOPED_TRACE(k.frame);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(r.GetTargets()[i].state, k.state[i]) << i;
      EXPECT_FLOAT_EQ(AlphaOf(r.GetInner(i)), k.alpha[i]) << i;
      EXPECT_FLOAT_EQ(AlphaOf(r.GetOuter(i)), k.alpha[i]) << i;
      // The colour comes in with the opacity: red 0.5 x the alpha.
      EXPECT_FLOAT_EQ(r.GetInner(i).GetTemplate().GetMaterial().ambient.r, 0.5f * k.alpha[i]) << i;
    }
  }
  // Popping in at 0.1875 s: h = 1.8 - 0.6 * 0.75 = 1.35; a small unit's
  // outer frame is h - 0.5, the size-class-6 unit's h / 2.
  EXPECT_NEAR(r.GetOuter(2).scale.x, 0.675f, 1e-5f);
  EXPECT_FLOAT_EQ(r.GetInner(2).scale.x, 0.5f);
  // The first marker has pulsed 0.125 s (two frames since its full
  // frame): h = 1.2 - 0.2 * 0.125 / 0.7, no flash before the last third.
  const float h = 1.2f - 0.2f * 0.125f / 0.7f;
  EXPECT_NEAR(r.GetOuter(0).scale.x, h - 0.5f, 1e-5f);
  EXPECT_NEAR(r.GetInner(0).GetTemplate().GetMaterial().ambient.r, 0.5f, 1e-5f);
  // 0.5 s into the pulse the colour flashes toward white: w = 3 * 0.5 /
  // 0.7 - 2, red (1 - 0.5) w + 0.5.
  Run(r, 6);
  const float w = 3.0f * 0.5f / 0.7f - 2.0f;
  EXPECT_NEAR(r.GetInner(0).GetTemplate().GetMaterial().ambient.r, 0.5f * w + 0.5f, 1e-5f);
  EXPECT_NEAR(r.GetInner(0).GetTemplate().GetMaterial().ambient.b, w, 1e-5f);
  // After the 0.7 s cycle the frame is back at 1.2 and the colour plain.
  Run(r, 4);
  EXPECT_NEAR(r.GetInner(0).GetTemplate().GetMaterial().ambient.r, 0.5f, 1e-5f);
}

// The markers frame the footprint with 0.2 cells to spare on every side.
TEST_F(LockonEffectRendererTest, MarkersFrameTheFootprintAtBuildTime) {
  Unit* large = NewUnit(kMarkLargeForm, 3, {2, 1});
  ASSERT_EQ(large->GetFootprint().width, 2);
  LockonEffectRenderer r({large}, kLockonColour);
  // X = 1.8 cells, Z = 0.8 cells, W = 2.4 cells, H = 1.4 cells (10 units).
  const dav::Sprite3dMiddleSplit3x3& inner = r.GetInner(0);
  EXPECT_FLOAT_EQ(inner.position.x, 18.0f);
  EXPECT_FLOAT_EQ(inner.position.z, 8.0f);
  EXPECT_FLOAT_EQ(inner.size.x, 48.0f);
  EXPECT_FLOAT_EQ(inner.size.y, 28.0f);
  EXPECT_FLOAT_EQ(inner.scale.x, 0.5f);
  EXPECT_FLOAT_EQ(inner.splitU, 0.5f);
  const dav::Sprite3dMiddleSplit3x3& outer = r.GetOuter(0);
  EXPECT_FLOAT_EQ(outer.pivot.x, 24.0f);
  EXPECT_FLOAT_EQ(outer.pivot.z, 14.0f);
  EXPECT_FLOAT_EQ(outer.position.x, 30.0f);
  EXPECT_FLOAT_EQ(outer.position.z, 15.0f);
  EXPECT_FLOAT_EQ(outer.scale.x, 1.8f);
  // Moving the unit leaves the marker where it was built.
  map_->RemoveObject(large, Map::kNotPlaced, false);
  ASSERT_TRUE(map_->PlaceObject(large, 0, 3, true, 5, false, false));
  EXPECT_FLOAT_EQ(r.GetInner(0).position.x, 18.0f);
}

TEST_F(LockonEffectRendererTest, OwnersAddHideShowAndRebuildMarkers) {
  Unit* a = NewUnit(RulesTest::kUnit, 3, {0, 0});
  Unit* b = NewUnit(RulesTest::kUnit, 3, {2, 0});
  Unit* added = NewUnit(RulesTest::kUnit, 3, {4, 0});
  LockonEffectRenderer r({a, b}, kLockonColour);
  const TaskParam none;
  Run(r, 8);
  r.Draw(none);
  EXPECT_EQ(r.GetDrawnCount(), 2u);

  // A new target starts at once (index 0 of its own build) and is drawn
  // from the next frame on.
  r.AddTarget(nullptr);
  r.AddTarget(added);
  ASSERT_EQ(r.GetTargets().size(), 3u);
  EXPECT_TRUE(r.HasTarget(added));
  EXPECT_FLOAT_EQ(r.GetTargets()[2].timer, 0.0f);
  r.Draw(none);
  EXPECT_EQ(r.GetDrawnCount(), 2u);
  Run(r, 1);
  r.Draw(none);
  EXPECT_EQ(r.GetDrawnCount(), 3u);

  // A hidden target is only made visible again by AddTarget.
  r.SetTargetVisible(false, a);
  r.SetTargetVisible(false, a);
  r.Draw(none);
  EXPECT_EQ(r.GetDrawnCount(), 2u);
  r.AddTarget(a);
  r.Draw(none);
  EXPECT_EQ(r.GetDrawnCount(), 3u);
  EXPECT_EQ(r.GetTargets().size(), 3u);
  EXPECT_EQ(r.GetTargets()[0].state, LockonEffectRenderer::kPulsing) << "not restarted";

  // Hiding everything draws nothing; showing again restarts the pop-in in
  // list order. Hiding twice changes nothing.
  r.SetHidden(true);
  r.SetHidden(true);
  r.Draw(none);
  EXPECT_EQ(r.GetDrawnCount(), 0u);
  r.SetHidden(false);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.GetTargets()[i].state, LockonEffectRenderer::kWaiting);
    EXPECT_FLOAT_EQ(r.GetTargets()[i].timer, -0.125f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(AlphaOf(r.GetInner(i)), 0.0f);
  }

  // A rebuild takes the new list and colour and shows every unit again.
  r.SetTargetVisible(false, b);
  r.Rebuild({b}, {0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_FALSE(r.HasTarget(a));
  Run(r, 8);
  r.Draw(none);
  EXPECT_EQ(r.GetDrawnCount(), 1u);
  EXPECT_FLOAT_EQ(r.GetInner(0).GetTemplate().GetMaterial().ambient.g, 1.0f);

  LockonEffectRenderer empty(std::vector<Unit*>{}, kLockonColour);
  Run(empty, 2);
  empty.Draw(none);
  EXPECT_EQ(empty.GetDrawnCount(), 0u);
}

// Without a colour each marker takes its unit's side colour.
TEST_F(LockonEffectRendererTest, MarkersWithoutAColourTakeTheUnitsSideColour) {
  float army[6][4] = {};
  float master[6][4] = {};
  army[0][2] = army[0][3] = 1.0f;
  army[3][0] = army[3][3] = 1.0f;
  Army::setColorTables(army, master);
  Unit* friendUnit = NewUnit(RulesTest::kUnit, 0, {0, 0});
  Unit* enemy = NewUnit(RulesTest::kUnit, 3, {2, 0});
  LockonEffectRenderer r({friendUnit, enemy});
  Run(r, 8);
  EXPECT_FLOAT_EQ(r.GetInner(0).GetTemplate().GetMaterial().ambient.b, 1.0f);
  EXPECT_FLOAT_EQ(r.GetInner(0).GetTemplate().GetMaterial().ambient.r, 0.0f);
  EXPECT_FLOAT_EQ(r.GetOuter(1).GetTemplate().GetMaterial().ambient.r, 1.0f);
  Army::setColorTables(nullptr, nullptr);
}

}  // namespace
}  // namespace TMap
