// The sample stage's floating clouds on the running map: its second map
// names them, so the switch there loads and fades them in over the
// background; the stage script hides and shows them, and the switch back
// to the first map (which names none) fades them out and drops them.
#include <gtest/gtest.h>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/floatingobject.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"
#include "tools/modelsample/mapbackground.h"

namespace TMap {
namespace {

using FloatingObjectPlayTest = TMapTest::ScriptedMapTest;

TEST_F(FloatingObjectPlayTest, TheSampleCloudsFloatOverTheSecondMapAndTheScriptHidesThem) {
  auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  Background* background = stage->GetBackground();
  const FloatingObject& clouds = background->GetFloatingObject();
  // The first map names no floating object.
  EXPECT_EQ(clouds.GetModel(), nullptr);

  stage->SwitchMap(1);
  ASSERT_TRUE(RunUntil(
      [&] { return !stage->IsSwitchPending() && background->GetState() == Background::kShown; }));
  // Loaded before the map showed, faded in to full strength, each slab
  // at its own transparency. (The running map has no 3-D layer here: what
  // is drawn of it is the background's own test.)
  EXPECT_EQ(clouds.GetName(), ModelSample::kFloatingObjectName);
  ASSERT_NE(clouds.GetModel(), nullptr);
  ASSERT_TRUE(RunUntil(
      [&] { return clouds.GetState() == FloatingObject::kIdle && clouds.GetAlpha() >= 1.0f; }));
  const dav::Scene* scene = clouds.GetModel()->GetScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->renderObjects.size(), 3u);
  for (const dav::RenderObject* object : scene->renderObjects)
    EXPECT_FLOAT_EQ(object->GetMaterial().alpha, ModelSample::kCloudAlpha);

  // The script switches the map's shown flag that the background draws
  // by: hidden, then shown again; a map index the stage lacks changes
  // nothing.
  const uint8_t& shown = stage->GetMap(1)->GetInfo().floatingShown;
  EXPECT_EQ(shown, 1);
  ASSERT_TRUE(RunChunk("System.SetVisibleFloatingObject(1, false)").ok);
  EXPECT_EQ(shown, 0);
  ASSERT_TRUE(RunChunk("System.SetVisibleFloatingObject(7, true)").ok);
  EXPECT_EQ(shown, 0);
  ASSERT_TRUE(RunChunk("System.SetVisibleFloatingObject(1, true)").ok);
  EXPECT_EQ(shown, 1);
  // Hiding keeps the model: shown again, it is there at once.
  EXPECT_NE(clouds.GetModel(), nullptr);

  // Back to the first map: the clouds fade out and go.
  stage->SwitchMap(0);
  ASSERT_TRUE(RunUntil([&] {
    return !stage->IsSwitchPending() && background->GetState() == Background::kShown &&
           clouds.GetState() == FloatingObject::kIdle;
  }));
  EXPECT_TRUE(clouds.GetName().empty());
  EXPECT_EQ(clouds.GetModel(), nullptr);
  EXPECT_EQ(clouds.GetAlpha(), 0.0f);
}

}  // namespace
}  // namespace TMap
