#include "common/source/module/tmap/view/range/goalarearenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/testsupport/tengrid.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {
namespace {

using Cells = std::vector<std::pair<uint8_t, uint8_t>>;
constexpr float kColour[4] = {1.0f, 0.5f, 0.0f, 0.5f};

// Cells 10 world units wide.
class GoalAreaRendererTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder_));
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    ResetMapConstants();
  }
  static void Step(Task& r, float dt) {
    TaskParam param;
    param.deltaTime = dt;
    r.Update(param);
  }

  ScriptTest::DataFolder folder_;
};

// Cells that fill a rectangle, in any order, are one nine-patch over it;
// any other shape is drawn as row runs (a missing corner is no rectangle:
// one sprite would cover a cell that is not in the area).
TEST_F(GoalAreaRendererTest, ARectangleIsOneNinePatchAndAnyOtherShapeIsRuns) {
  Cells block;
  for (int y = 5; y >= 3; --y) {
    for (int x = 5; x >= 2; --x) block.emplace_back(x, y);
  }
  struct Case {
    const char* why;
    Cells cells;
    bool whole;
    size_t runs;
    float x, z, width, depth;
  };
  const std::vector<Case> cases = {
      {"a 4 x 3 block, given backwards", block, true, 0, 20.0f, 30.0f, 40.0f, 30.0f},
      {"one row", {{7, 1}, {5, 1}, {6, 1}}, true, 0, 50.0f, 10.0f, 30.0f, 10.0f},
      {"a corner missing", {{0, 0}, {1, 0}, {0, 1}}, false, 2, 0, 0, 0, 0},
      {"an L", {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}, false, 3, 0, 0, 0, 0},
      {"a gap in a row", {{1, 1}, {3, 1}}, false, 2, 0, 0, 0, 0},
      {"nothing", {}, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GoalAreaRangeRenderer r(0, c.cells, kColour, "goal");
    EXPECT_EQ(r.GetTypeId(), GoalAreaRangeRenderer::kTypeId) << c.why;
    EXPECT_EQ(r.GetLookupName(), "goal") << c.why;
    EXPECT_EQ(r.IsWholeRect(), c.whole) << c.why;
    EXPECT_EQ(r.GetRunCount(), c.runs) << c.why;
    if (!c.whole) continue;
    const dav::Sprite3dMiddleSplit3x3& s = *r.GetSprite();
    EXPECT_FLOAT_EQ(s.position.x, c.x) << c.why;
    EXPECT_FLOAT_EQ(s.position.z, c.z) << c.why;
    EXPECT_FLOAT_EQ(s.size.x, c.width) << c.why;
    EXPECT_FLOAT_EQ(s.size.y, c.depth) << c.why;
    EXPECT_EQ(s.renderObject.priority, 50398) << c.why;
  }
}

// The opacity waves between the constants' goal-area alphas; a fade-out
// goes on from the opacity of the moment and ends the renderer after the
// rest of half a wave.
TEST_F(GoalAreaRendererTest, TheFadeOutGoesOnFromTheOpacityOfTheMomentAndEndsTheRenderer) {
  const float speed = std::max(GetMapConstants().goalAreaSpeed, 0.1f);
  const float(&set)[5] = GetMapConstants().goalAreaColor;
  const float peak = std::clamp(2.0f * set[4] - set[3], 0.0f, 1.0f);
  for (const float at : {0.0f, 0.25f}) {
    auto* r = new GoalAreaRangeRenderer(0, {{1, 1}}, kColour, "goal");
    registry_.AddTask(r, Task::kPriorityLast);
    Step(*r, at / speed);
    const float opacity = r->GetOpacity();
    if (at == 0.0f) {
      EXPECT_FLOAT_EQ(opacity, peak);
    }
    r->StartFadeOut();
    EXPECT_TRUE(r->IsFadingOut());
    const float rest = opacity * speed * 0.5f;
    Step(*r, 0.0f);
    EXPECT_NEAR(r->GetOpacity(), opacity, 1e-4f) << "no jump at the start of the fade";
    Step(*r, rest - 0.01f);
    EXPECT_NE(r->GetState(), Task::kEnded) << at;
    Step(*r, 0.02f);
    EXPECT_EQ(r->GetState(), Task::kEnded) << at;
    EXPECT_FLOAT_EQ(r->GetOpacity(), 0.0f);
  }
}

// The free-placement renderer frames each free-placement area of its map
// that lies on the map, 2 units past each side, pulsing between 0.3 and 0.8;
// on a map without such areas it ends at once.
TEST_F(GoalAreaRendererTest, FreePlacementAreasAreFramedAndAMapWithoutThemEndsTheRenderer) {
  const auto makeMap = [](std::vector<std::array<uint8_t, 4>> rects) {
    MapInfo info;
    info.width = 8;
    info.height = 8;
    info.cells.resize(64);
    for (const auto& rect : rects) {
      auto area = std::make_unique<MapOtherSettings::AnyPositionMoveInfo>();
      area->value16 = rect[0];
      area->value17 = rect[1];
      area->value18 = rect[2];
      area->value19 = rect[3];
      area->color[0] = 0.5f;
      area->color[1] = 1.0f;
      area->color[2] = 0.25f;
      area->color[3] = 1.0f;
      info.otherSettings.push_back(std::move(area));
    }
    auto map = std::make_unique<Map>(std::move(info));
    map->ComputeVisibleBounds();
    map->SetEnabled(true);
    return map;
  };
  // The second area runs off the map's edge.
  auto map = makeMap({{1, 2, 3, 2}, {6, 6, 4, 4}});
  AnyPositionMoveAreaRangeRenderer r(map.get());
  EXPECT_EQ(r.GetTypeId(), AnyPositionMoveAreaRangeRenderer::kTypeId);
  ASSERT_EQ(r.GetSpriteCount(), 1u);
  const dav::Sprite3dMiddleSplit3x3& s = r.GetSprite(0);
  EXPECT_FLOAT_EQ(s.position.x, 8.0f);
  EXPECT_FLOAT_EQ(s.position.z, 18.0f);
  EXPECT_FLOAT_EQ(s.size.x, 34.0f);
  EXPECT_FLOAT_EQ(s.size.y, 24.0f);
  for (const float dt : {0.0f, 1.0f, 0.5f}) {
    Step(r, dt);
    EXPECT_GE(r.GetPulse(), 0.3f - 1e-5f);
    EXPECT_LE(r.GetPulse(), 0.8f + 1e-5f);
  }
  EXPECT_NEAR(r.GetPulse(), 0.55f, 1e-4f) << "half way down after 1.5 s";
  // Stored premultiplied: the area's colour times the pulse, alpha the pulse.
  const dav::Material& m = s.GetTemplate().GetMaterial();
  EXPECT_NEAR(m.ambient.r, 0.5f * 0.55f, 1e-4f);
  EXPECT_NEAR(m.ambient.g, 0.55f, 1e-4f);
  EXPECT_NEAR(m.alpha, 0.55f, 1e-4f);
  EXPECT_NE(r.GetState(), Task::kEnded);

  auto bare = makeMap({});
  AnyPositionMoveAreaRangeRenderer none(bare.get());
  EXPECT_EQ(none.GetSpriteCount(), 0u);
  Step(none, 0.016f);
  EXPECT_EQ(none.GetState(), Task::kEnded);
}

}  // namespace
}  // namespace TMap
