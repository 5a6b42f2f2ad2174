// The node factory on the node messages of a scene file: each kind whose
// class the player has builds exactly that class (not one of its bases or
// siblings), the others keep their place as plain nodes, and base levels
// and unknown kinds build nothing.

#include "common/source/module/battle/scene/nodefactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenebullet.h"
#include "common/source/module/battle/scene/sceneburner.h"
#include "common/source/module/battle/scene/scenecamera.h"
#include "common/source/module/battle/scene/scenecutin.h"
#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/sceneexternal.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenemodel.h"
#include "common/source/module/battle/scene/scenemovie.h"
#include "common/source/module/battle/scene/sceneposteffect.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/scenescreeneffect.h"
#include "common/source/module/battle/scene/scenesound.h"
#include "common/source/module/battle/scene/scenesprite.h"
#include "common/source/module/battle/scene/scenessa.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"

namespace Scene {
namespace {

TEST(NodeFactoryTest, EachKindBuildsItsOwnClass) {
  SceneEditorPb::SceneManager scene;
  testing::MakeRoot(scene, 10);
  std::unique_ptr<SceneManager> manager = SceneManager::Build(testing::ToFile(scene), nullptr);
  ASSERT_NE(manager, nullptr);
  struct Case {
    int kind;
    std::type_index type;
  };
  const std::vector<Case> cases = {
      {1, typeid(SceneRoot)},
      {3, typeid(SceneComposition)},
      {4, typeid(SceneComposition2d)},
      {6, typeid(SceneEffect)},
      {7, typeid(SceneEffect2d)},
      {8, typeid(SceneNull)},
      {9, typeid(SceneNullCamera)},
      {10, typeid(SceneNullLight)},
      {11, typeid(SceneCamera)},
      {12, typeid(SceneCameraManager)},
      {14, typeid(SceneModel)},
      {15, typeid(SceneAttachModel)},
      {44, typeid(SceneExternal)},
      {49, typeid(SceneBg)},
      {50, typeid(SceneBgExternal)},
      {66, typeid(SceneBulletAction)},
      {67, typeid(SceneBulletTrigger)},
      {68, typeid(SceneSwitchingEffect)},
      {69, typeid(SceneTriEffect)},
      {70, typeid(SceneNormalBurnerSource)},
      {71, typeid(SceneNormalBurnerTrigger)},
      {72, typeid(SceneAccelBurnerSource)},
      {73, typeid(SceneAccelBurnerTrigger)},
      {74, typeid(ScenePrismveilCurtain)},
      {75, typeid(SceneMsActionScene)},
      {76, typeid(SceneWsActionScene)},
      {77, typeid(SceneGeneralCutin)},
      {78, typeid(SceneCrossCutin)},
      {79, typeid(SceneCharaCutin)},
      {87, typeid(SceneHitTrigger)},
      {88, typeid(SceneCutinTrigger)},
      {89, typeid(SceneSpecialCutinTrigger)},
      {33, typeid(SceneSe)},
      {97, typeid(SceneFade)},
      {109, typeid(SceneOverglow)},
      {17, typeid(SceneRect)},
      {18, typeid(SceneRect2d)},
      {19, typeid(SceneRect2dStyle)},
      {26, typeid(SceneSprite)},
      {27, typeid(SceneSprite2d)},
      {28, typeid(SceneBillboard)},
      {85, typeid(SceneAutoShadow)},
      {81, typeid(SceneCockpit)},
      {82, typeid(SceneCockpitBg)},
      {80, typeid(SceneGeneralCharaSsa)},
      {30, typeid(SceneSrm)},
      {31, typeid(SceneSrm2d)},
      {32, typeid(SceneSrm2dStyle)},
  };
  for (const Case& c : cases) {
    SceneEditorPb::BaseNode message;
    message.set_type(static_cast<SceneEditorPb::NodeType>(c.kind));
    std::unique_ptr<SceneNodeContainer> node(CreateNode(message, manager.get()));
    ASSERT_NE(node, nullptr) << c.kind;
    const SceneNodeContainer& built = *node;
    EXPECT_EQ(std::type_index(typeid(built)), c.type) << c.kind;
    EXPECT_EQ(node->GetManager(), manager.get()) << c.kind;
  }
  for (int kind : {0, 2, 5, 13, 48, 93, 108}) {
    SceneEditorPb::BaseNode message;
    message.set_type(static_cast<SceneEditorPb::NodeType>(kind));
    EXPECT_EQ(CreateNode(message, manager.get()), nullptr) << kind;
  }
  SceneEditorPb::BaseNode beyond;
  testing::SetRawKind(&beyond, 110);
  EXPECT_EQ(CreateNode(beyond, manager.get()), nullptr);
}

}  // namespace
}  // namespace Scene
