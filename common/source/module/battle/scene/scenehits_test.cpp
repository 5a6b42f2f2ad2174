// What a scene counts and borrows once it is set up, on scenes a scene
// player loads from a data folder: the hits each unit will receive (the
// HUD tells the last one by them), also from the nodes an action scene
// carries into its unit's scene, and the background scene, read once and
// then taken from the battle's preloaded scenes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/scenefirearm.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/database/voicekey.h"
#include "native/testsupport/logcapture.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

class SceneHitsTest : public ::testing::Test {
 protected:
  void TearDown() override { Btl::ResetResources(); }
  ScriptTest::DataFolder folder_;
};

SceneEditorPb::BaseNode* AddHit(SceneEditorPb::BaseNode* parent, const std::string& name, int start,
                                int slot, int shot = 0) {
  SceneEditorPb::BaseNode* hit =
      AddNode(parent, SceneEditorPb::NODE_TYPE_HIT_TRIGGER_NODE, name, start, 1);
  hit->set_unit_index(slot);
  hit->set_shot_number(shot);
  return hit;
}

// Hit triggers count for the unit they name, in frame order; what never
// plays (after the scene's end, of another motion kind) and what names no
// unit of 0 to 9 is not counted. A hit the action scene carries into its
// unit's scene counts for this scene.
TEST_F(SceneHitsTest, HitsAreCountedPerUnitForTheTriggersThatPlay) {
  SceneEditorPb::SceneManager sub;
  SceneEditorPb::BaseNode* subRoot = MakeRoot(sub, 40);
  AddNode(subRoot, SceneEditorPb::NODE_TYPE_COMPOSITION_NODE, "hand", 2);
  folder_.Write(testing::kUnitActionScene, sub.SerializeAsString());

  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 50);
  AddHit(root, "late", 20, 1);
  AddHit(root, "shot", 10, 0, 3);  // a numbered shot is unit 0's
  AddHit(root, "early", 5, 1);
  AddHit(root, "beyond", 51, 1);                              // after the scene's end
  AddHit(root, "outside", 30, 2);                             // its unit's request index is 11
  AddHit(root, "none", 15, 0);                                // no unit
  AddHit(root, "other", 25, 1)->set_variation_mask(1u << 2);  // another motion kind
  SceneEditorPb::WeakExternalNode* weak = testing::AddUnitAction(root, 3, 3);
  SceneEditorPb::SceneManager holder;
  SceneEditorPb::BaseNode* carried = weak->add_injected_nodes();
  *carried = *AddHit(MakeRoot(holder, 1), "carried", 4, 3);
  carried->set_null_parent_name("hand");

  SceneRecord record = testing::PlayRecord();
  record.units[0].requestIndex = 2;
  record.units[1].requestIndex = 11;
  record.units[2].requestIndex = 4;
  ASSERT_NO_FATAL_FAILURE(testing::SetUnitAction(record, 2));

  native::testing::LogCapture log;
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  std::vector<std::string> lines;
  for (const std::string& m : log.Messages()) {
    if (m.rfind("abs_frame", 0) == 0) lines.push_back(m);
  }
  const std::vector<std::string> expected = {
      "abs_frame 5, primal 1, unit_index 2, shot_no 0\n",
      "abs_frame 9, primal 1, unit_index 4, shot_no 0\n",  // 3 + 2 + 4 in the unit's scene
      "abs_frame 10, primal 1, unit_index 0, shot_no 3\n",
      "abs_frame 15, primal 1, unit_index -1, shot_no 0\n",
      "abs_frame 20, primal 1, unit_index 2, shot_no 0\n",
      "abs_frame 30, primal 1, unit_index 11, shot_no 0\n",
  };
  EXPECT_EQ(lines, expected);
  const int counts[10] = {1, 0, 2, 0, 1, 0, 0, 0, 0, 0};
  for (int unit = 0; unit < 10; ++unit) {
    EXPECT_EQ(player->GetUnitHitCount(unit), counts[unit]) << unit;
  }
  SceneManager& top = TopManager(*player);
  for (const char* name : {"outside", "none", "beyond", "other"}) {
    auto* firearm = dynamic_cast<SceneFirearm*>(top.FindNodeByName(name));
    ASSERT_NE(firearm, nullptr) << name;
    EXPECT_FALSE(firearm->IsCounted()) << name;
  }
}

// The first load of a background reads its file and hands the scene to
// the preloaded scenes; the next takes it from there without reading the
// file again. A background that cannot be loaded leaves none and is not
// kept.
TEST_F(SceneHitsTest, ABackgroundSceneIsReadOnceAndThenTakenFromThePreloadedScenes) {
  const std::string path = "data/battle/bg/scene/b01.asp";
  SceneEditorPb::SceneManager bg;
  MakeRoot(bg, 30);
  folder_.Write(path, bg.SerializeAsString());
  SceneResource first;
  first.LoadBgScene(path);
  SceneManager* loaded = first.GetBgSceneManager();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFileName(), path);
  EXPECT_EQ(Btl::GetPreloadedScenes().Find(path), loaded);

  std::filesystem::remove(folder_.Absolute(path));
  SceneResource second;
  second.LoadBgScene(path);
  EXPECT_EQ(second.GetBgSceneManager(), loaded) << "taken from the store, not read";

  const std::string missing = "data/battle/bg/scene/b02.asp";
  SceneResource third;
  third.SetBgSceneManager(loaded);
  third.LoadBgScene(missing);
  EXPECT_EQ(third.GetBgSceneManager(), nullptr);
  EXPECT_EQ(Btl::GetPreloadedScenes().Find(missing), nullptr);
  EXPECT_EQ(Btl::GetPreloadedScenes().Find(path), loaded) << "the kept one stays";
}

}  // namespace
}  // namespace Scene
