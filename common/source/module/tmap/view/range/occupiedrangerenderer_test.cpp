#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/view/range/unitmarkfixture.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {
namespace {

using TMapTest::kMarkLargeForm;

class OccupiedRangeRendererTest : public TMapTest::UnitMarkFixture {
 protected:
  void TearDown() override {
    GetOccupiedSquareSwitches() = OccupiedSquareSwitches{};
    SetPhaseFlowFactories({});
    SetObjectOpacity(1.0f);
    UnitMarkFixture::TearDown();
  }
  void Move(Unit* u, int16_t x, int16_t y) {
    map_->RemoveObject(u, Map::kNotPlaced, false);
    ASSERT_TRUE(map_->PlaceObject(u, x, y, true, 5, false, false));
  }
  static void Run(OccupiedRangeRenderer& r, int frames, float dt = 0.025f) {
    TaskParam param;
    param.deltaTime = dt;
    for (int i = 0; i < frames; ++i) r.Update(param);
  }
};

// Every unit is built with its square under its footprint; the capture
// texture marks the foot units of an enemy group that has a warship.
TEST_F(OccupiedRangeRendererTest, EachUnitHasASquareUnderItsFootprint) {
  Unit* small = NewUnit(RulesTest::kUnit, 0, {3, 2});
  Unit* large = NewUnit(kMarkLargeForm, 0, {1, 1});
  for (Unit* u : {small, large}) ASSERT_NE(u->GetOccupiedRenderer(), nullptr);
  const OccupiedRangeRenderer& s = *small->GetOccupiedRenderer();
  EXPECT_EQ(s.GetTypeId(), RangeRenderer::kTypeId);
  EXPECT_EQ(s.GetLastCell(), (CellPos{3, 2}));
  EXPECT_FLOAT_EQ(s.GetSprite().position.x, 30.0f);
  EXPECT_FLOAT_EQ(s.GetSprite().position.z, 20.0f);
  EXPECT_FLOAT_EQ(s.GetSprite().size.x, 10.0f);
  EXPECT_FLOAT_EQ(large->GetOccupiedRenderer()->GetSprite().size.x, 20.0f);
  EXPECT_FLOAT_EQ(large->GetOccupiedRenderer()->GetSprite().size.y, 10.0f);

  struct Case {
    const char* name;
    uint8_t army;
    bool groupWarship;
    uint32_t restrictions;
    std::string texture;
  };
  for (const Case& c : std::vector<Case>{
           {"enemy 1 under a warship", 3, true, 0, "sq_capture"},
           {"enemy 2 under a warship", 4, true, 0, "sq_capture"},
           {"script flag bit 15", 3, true, Unit::kRestrictNoStatusMarker, "sq_attack"},
           {"no warship in the group", 3, false, 0, "sq_attack"},
           {"player army", 0, true, 0, "sq_attack"},
           {"secret army", 5, true, 0, "sq_attack"},
       }) {
    SCOPED_TRACE(c.name);
    Unit* u = NewUnit(RulesTest::kUnit, c.army, {5, 3});
    if (c.groupWarship) {
      ASSERT_NO_FATAL_FAILURE(GiveGroupWarship(u));
    }
    u->restrictions = c.restrictions;
    u->GetOccupiedRenderer()->UpdateTexture();
    EXPECT_EQ(std::string(u->GetOccupiedRenderer()->GetTextureName()), c.texture);
    map_->RemoveObject(u, Map::kNotPlaced, false);
  }
}

// Squares fade at 10 per second toward shown while the switch is on and
// the option does not hide them, or while a destination is being chosen.
TEST_F(OccupiedRangeRendererTest, SquaresFadeWithTheSwitchesAndTheOption) {
  Unit* u = NewUnit(RulesTest::kUnit, 0, {2, 2});
  OccupiedRangeRenderer& r = *u->GetOccupiedRenderer();
  static uint8_t option = 0;
  PhaseFlowFactories factories;
  factories.readOption = [](int index) {
    return index == OccupiedRangeRenderer::kOptionHideSquares ? option : uint8_t{0};
  };
  SetPhaseFlowFactories(factories);
  OccupiedSquareSwitches& s = GetOccupiedSquareSwitches();
  struct Case {
    const char* name;
    bool squares, placing;
    uint8_t option;
    float after2, after5;  // alpha after 0.05 s and 0.125 s from hidden
  };
  for (const Case& c : std::vector<Case>{
           {"switch on", true, false, 0, 0.5f, 1.0f},
           {"switch off", false, false, 0, 0.0f, 0.0f},
           {"the option hides them", true, false, 1, 0.0f, 0.0f},
           {"other option bits", true, false, 2, 0.5f, 1.0f},
           {"a destination is chosen", false, true, 1, 0.5f, 1.0f},
       }) {
    SCOPED_TRACE(c.name);
    r.alpha = 0.0f;
    s.squaresVisible = c.squares;
    s.unitPlacingActive = c.placing;
    option = c.option;
    Run(r, 2);
    EXPECT_NEAR(r.alpha, c.after2, 1e-5f);
    Run(r, 3);
    EXPECT_NEAR(r.alpha, c.after5, 1e-5f);
    r.Draw(TaskParam{});
    EXPECT_EQ(r.WasDrawn(), c.after5 > 0.0f);
  }
  // Shown squares fade out the same way.
  s.squaresVisible = false;
  s.unitPlacingActive = false;
  Run(r, 2);
  EXPECT_NEAR(r.alpha, 0.5f, 1e-5f);
}

// With the computer's plan done, a move hides the square at once and it
// comes back at the new cell; otherwise it jumps with the unit.
TEST_F(OccupiedRangeRendererTest, SquaresFollowTheirUnit) {
  Unit* u = NewUnit(RulesTest::kUnit, 0, {1, 1});
  OccupiedRangeRenderer& r = *u->GetOccupiedRenderer();
  Run(r, 5);
  ASSERT_FLOAT_EQ(r.alpha, 1.0f);

  Move(u, 4, 2);
  EXPECT_EQ(r.GetLastCell(), (CellPos{4, 2}));
  EXPECT_FLOAT_EQ(r.GetSprite().position.x, 40.0f);
  EXPECT_FLOAT_EQ(r.alpha, 1.0f) << "jumps and keeps its opacity";
  EXPECT_FALSE(r.IsMoving());

  GetOccupiedSquareSwitches().planningDone = true;
  Move(u, 2, 3);
  EXPECT_TRUE(r.IsMoving());
  EXPECT_FLOAT_EQ(r.alpha, 0.0f) << "vanishes at once";
  r.Draw(TaskParam{});
  EXPECT_FALSE(r.WasDrawn());
  Run(r, 1);
  EXPECT_FALSE(r.IsMoving());
  EXPECT_FLOAT_EQ(r.GetSprite().position.z, 30.0f);
  Run(r, 4);
  EXPECT_NEAR(r.alpha, 1.0f, 1e-5f) << "fades back in over 0.1 s";

  // A cell off the map is only noted.
  r.MoveTo({-1, 2});
  EXPECT_EQ(r.GetLastCell(), (CellPos{-1, 2}));
  EXPECT_FLOAT_EQ(r.GetSprite().position.x, 20.0f);
  EXPECT_FALSE(r.IsMoving());
}

TEST_F(OccupiedRangeRendererTest, TheSquareTakesTheObjectFade) {
  Unit* u = NewUnit(RulesTest::kUnit, 3, {1, 1});
  OccupiedRangeRenderer& r = *u->GetOccupiedRenderer();
  Run(r, 2);  // half shown
  SetObjectOpacity(0.5f);
  r.Draw(TaskParam{});
  EXPECT_NEAR(r.GetSprite().GetTemplate().GetMaterial().alpha, 0.25f, 1e-5f);
}

}  // namespace
}  // namespace TMap
