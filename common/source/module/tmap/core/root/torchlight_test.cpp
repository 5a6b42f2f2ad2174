// The torch light on the running sample map, started and ended by the
// stage script: while a torch lives its spot light is the only light of
// the 3-D scene, over its cell or over the unit it follows (between cells
// too); its end gives back exactly the lights the current map's records
// name, also after a switch to the other map.

#include "common/source/module/tmap/view/torchlight.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/mapscreendata.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/background.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"

namespace TMap {
namespace {

dav::Scene* LitScene() { return dav::DrawManager::Get3dLayers().defaultLayer->scene; }

// The scene's lights by name, each with its colour.
std::map<std::string, dav::ColorRGB> SceneLights() {
  std::map<std::string, dav::ColorRGB> out;
  for (const auto& [name, light] : LitScene()->lights) out[name] = light->color;
  return out;
}

bool SameLights(const std::map<std::string, dav::ColorRGB>& a,
                const std::map<std::string, dav::ColorRGB>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [name, colour] : a) {
    const auto it = b.find(name);
    if (it == b.end() || it->second.r != colour.r || it->second.g != colour.g ||
        it->second.b != colour.b)
      return false;
  }
  return true;
}

class TorchLightTest : public TMapTest::ScriptedMapTest {
 protected:
  // The map runs over a drawing device: its 3-D scene holds the lights.
  void SetUp() override {
    if (!TMapTest::OpenScreenWindow(window_, 320, 180, "torch light"))
      GTEST_SKIP() << "no graphics device";
    // Cell positions in world units need the map constants' GridSize, as
    // the program's start-up reads them.
    ASSERT_TRUE(::LoadMapConstants());
    TMapTest::ScriptedMapTest::SetUp();
  }
  void TearDown() override {
    TMapTest::ScriptedMapTest::TearDown();
    ResetMapConstants();
    TMapTest::CloseScreenWindow(window_);
  }
  Stage* CurrentStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  int LiveTorches() const {
    int n = 0;
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (Task* task : *list)
        if (task->GetTypeId() == TorchLight::kTypeId && task->GetState() != Task::kEnded) ++n;
    return n;
  }
  // The lights the current map's records give: "0".."2" for each enabled
  // record, in its colour.
  std::map<std::string, dav::ColorRGB> MapLights() const {
    std::map<std::string, dav::ColorRGB> out;
    const MapInfo& info = CurrentStage()->GetCurrentMap()->GetInfo();
    for (int i = 0; i < 3; ++i) {
      const MapPointColor& record = info.pointColors[i];
      if (record.kind != 0)
        out[std::to_string(i)] = {record.color[0], record.color[1], record.color[2]};
    }
    return out;
  }
  // True once the torch's light alone lights the scene, standing over
  // (x, z).
  bool TorchAloneOver(float x, float z) const {
    const dav::Light* light = TorchLight::FindLight();
    return light != nullptr && LitScene()->lights.size() == 1 && light->position.x == x &&
           light->position.y == TorchLight::kHeight && light->position.z == z;
  }
  bool SwitchTo(int32_t index) {
    if (!RunChunk("System.SetMapIndex(" + std::to_string(index) + ")").ok) return false;
    Stage* stage = CurrentStage();
    return RunUntil([&] {
      return stage->GetCurrentMapIndex() == index && !stage->IsSwitchPending() &&
             stage->GetBackground()->GetState() == Background::kShown;
    });
  }

  std::unique_ptr<dav::Window> window_;
};

// A torch on a cell: one spot light pointing down from 2000 over the cell's
// centre with the torch's cone and ranges; switched off, the scene holds
// the map's lights alone (the first sample map has none, the second one).
// Across a switch the torch stays the only light, and ending it there
// gives the second map's light.
TEST_F(TorchLightTest, ACellTorchReplacesTheMapsLightsUntilItEnds) {
  ASSERT_EQ(CurrentStage()->GetCurrentMapIndex(), 0);
  ASSERT_TRUE(RunChunk("System.SetTorchLight(3, 4, true)").ok);
  const dav::math::Vector3 centre = CellPos{3, 4}.ToWorld(true);
  ASSERT_GT(centre.x, 0.0f) << "cells have their world size";
  ASSERT_TRUE(RunUntil([&] { return TorchAloneOver(centre.x, centre.z); }));
  const dav::Light* light = TorchLight::FindLight();
  EXPECT_EQ(light->type, dav::Light::kSpot);
  EXPECT_FLOAT_EQ(light->innerConeAngle, std::numbers::pi_v<float> / 24.0f);
  EXPECT_FLOAT_EQ(light->outerConeAngle, std::numbers::pi_v<float> / 12.0f);
  EXPECT_EQ(light->nearAttenuationEnd, 2000.0f);
  EXPECT_EQ(light->farAttenuationEnd, 2000.0f);
  EXPECT_EQ(light->color.r, 1.0f);
  EXPECT_EQ(light->intensity, 1.0f);
  EXPECT_EQ(light->decayStart, 1000.0f);
  // Its -z (the way it shines) turned onto -y.
  const float s = std::sin(-std::numbers::pi_v<float> / 4.0f);
  EXPECT_FLOAT_EQ(light->orientation.x, s);
  EXPECT_FLOAT_EQ(light->orientation.w, std::cos(-std::numbers::pi_v<float> / 4.0f));

  ASSERT_TRUE(SwitchTo(1));
  ASSERT_FALSE(MapLights().empty()) << "the second sample map has a light of its own";
  ASSERT_TRUE(RunUntil([&] { return TorchAloneOver(centre.x, centre.z); }))
      << "the new map's lights did not stay beside the torch";

  ASSERT_TRUE(RunChunk("System.SetTorchLight(0, false)").ok);
  ASSERT_TRUE(RunUntil([&] { return LiveTorches() == 0; }));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(SameLights(SceneLights(), MapLights()));
  EXPECT_EQ(TorchLight::FindLight(), nullptr);

  ASSERT_TRUE(SwitchTo(0));
  ASSERT_TRUE(RunChunk("System.SetTorchLight(5, 5, true) System.SetTorchLight(5, 5, false)").ok);
  ASSERT_TRUE(RunUntil([&] { return LiveTorches() == 0; }));
  Frame();
  EXPECT_TRUE(SameLights(SceneLights(), MapLights())) << "the first map has no light";
}

// A cell with a negative coordinate lights nothing and ends at once; the
// lights it found make way for the map's own all the same. A unit entry
// that holds nothing starts no torch.
TEST_F(TorchLightTest, ATorchWithoutPlaceEndsOnItsFirstFrame) {
  for (const char* call :
       {"System.SetTorchLight(-1, 0, true)", "System.SetTorchLight(0, -1, true)",
        "System.SetTorchLight(-1, true)", "System.SetTorchLight(100000, true)"}) {
    ASSERT_TRUE(RunChunk(call).ok) << call;
    ASSERT_TRUE(RunUntil([&] { return LiveTorches() == 0; })) << call;
    Frame();
    EXPECT_EQ(TorchLight::FindLight(), nullptr) << call;
    EXPECT_TRUE(SameLights(SceneLights(), MapLights())) << call;
  }
}

// A torch following a unit stands over the unit's cell plus the offsets
// the unit is drawn at while it travels between cells. Two torches share
// the one light; ending one gives the map its lights back for a frame,
// then the other puts its light in their place.
TEST_F(TorchLightTest, AUnitTorchFollowsItsUnitBetweenCells) {
  Unit* unit = runner_->GetUnitObject(0);
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(RunChunk("System.SetTorchLight(0, true)").ok);
  const dav::math::Vector3 centre = unit->cell.ToWorld(true);
  ASSERT_TRUE(RunUntil([&] { return TorchAloneOver(centre.x, centre.z); }));
  const std::array<float, 2> kept = unit->cellOffset;
  unit->cellOffset = {12.5f, -7.0f};
  const bool followed = RunUntil([&] { return TorchAloneOver(centre.x + 12.5f, centre.z - 7.0f); });
  unit->cellOffset = kept;
  EXPECT_TRUE(followed);

  ASSERT_TRUE(RunChunk("System.SetTorchLight(2, 2, true)").ok);
  ASSERT_TRUE(RunUntil([&] { return LiveTorches() == 2; }));
  Frame();
  EXPECT_EQ(LitScene()->lights.size(), 1u) << "both torches address the one light";
  // One ends; the other puts its light back over its own place.
  ASSERT_TRUE(RunChunk("System.SetTorchLight(0, false)").ok);
  ASSERT_TRUE(RunUntil([&] { return LiveTorches() == 1; }));
  const TorchLight* left = nullptr;
  for (Task* task : Map()->GetLiveTasks())
    if (task->GetTypeId() == TorchLight::kTypeId && task->GetState() != Task::kEnded)
      left = dynamic_cast<const TorchLight*>(task);
  ASSERT_NE(left, nullptr);
  const dav::math::Vector3 place =
      left->GetUnit() != nullptr ? centre : CellPos{2, 2}.ToWorld(true);
  EXPECT_TRUE(RunUntil([&] { return TorchAloneOver(place.x, place.z); }));
  ASSERT_TRUE(RunChunk("System.SetTorchLight(0, false)").ok);
  ASSERT_TRUE(RunUntil([&] { return LiveTorches() == 0; }));
  Frame();
  EXPECT_TRUE(SameLights(SceneLights(), MapLights()));
}

}  // namespace
}  // namespace TMap
