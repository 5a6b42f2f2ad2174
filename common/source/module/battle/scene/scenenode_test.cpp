#include "common/source/module/battle/scene/scenenode.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;
using testing::ToFile;

TEST(SceneNodeTest, ANodeIsActiveFromItsAbsoluteStartForItsDuration) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* parent = AddNode(MakeRoot(scene, 100), 3, "parent", 5, 50);
  AddNode(parent, 3, "node", 10, 20);
  auto played = SetUpScene(scene);
  SceneManager* manager = played->manager.get();
  SceneNodeContainer* node = manager->FindNodeByName("node");
  EXPECT_EQ(node->GetAbsoluteStartFrame(), 15);
  EXPECT_EQ(node->GetEndFrame(), 30);
  struct Case {
    int frame;
    int local;
    bool active;
  };
  for (const Case& c :
       {Case{14, -1, false}, Case{15, 0, true}, Case{35, 20, true}, Case{36, 21, false}}) {
    manager->Seek(c.frame);
    EXPECT_EQ(node->GetLocalFrame(), c.local) << "seek " << c.frame;
    EXPECT_EQ(node->IsActiveNow(), c.active) << "seek " << c.frame;
  }
  // The advance reaches the same local frames (frame 15 after 15 steps).
  manager->Start();
  for (int i = 0; i <= 15; ++i) manager->Advance(1.0f / 30);
  EXPECT_EQ(node->GetLocalFrame(), 0);
}

TEST(SceneNodeTest, FrameSumsOfExtremeStartFramesDoNotOverflow) {
  SceneEditorPb::SceneManager scene;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  SceneEditorPb::BaseNode* a = AddNode(MakeRoot(scene, kMax), 3, "a", kMax, kMax);
  AddNode(a, 3, "b", kMax, 10);
  AddNode(a, 3, "c", kMin, kMin);
  auto played = SetUpScene(scene);
  SceneManager* manager = played->manager.get();
  SceneNodeContainer* b = manager->FindNodeByName("b");
  EXPECT_EQ(b->GetAbsoluteStartFrame(), int64_t{kMax} * 2);
  EXPECT_EQ(b->GetEndFrame(), int64_t{kMax} + 10);
  EXPECT_EQ(b->GetLocalFrame(), kMin);  // 0 - 2 * kMax, clamped
  EXPECT_FALSE(b->IsActive());          // starts after the root has ended
  SceneNodeContainer* c = manager->FindNodeByName("c");
  EXPECT_EQ(c->GetEndFrame(), int64_t{kMin} * 2);
  EXPECT_EQ(c->GetLocalFrame(), 1);  // 0 - (kMax + kMin)
  manager->Advance(1.0f);
  EXPECT_EQ(c->GetLocalFrame(), 1);
}

TEST(SceneNodeTest, NodesPlayOnlyInTheMotionKindsTheyName) {
  struct Case {
    uint32_t terrainFlags;
    bool keepAll;
    bool active;
    bool advanced;
  };
  // Bits 1 and 2: motion kinds 1 and 2.
  for (const Case& c :
       {Case{1, false, true, true}, Case{2, false, true, true}, Case{4, false, false, false},
        Case{3, false, false, false}, Case{4, true, true, false}}) {
    SceneEditorPb::SceneManager scene;
    scene.set_endless(c.keepAll);
    AddNode(MakeRoot(scene, 100), 3, "node")->set_variation_mask(0b110);
    auto manager = SceneManager::Build(ToFile(scene), nullptr);
    SceneResource resource;
    SceneRecord record;
    record.terrainFlags = c.terrainFlags;
    resource.CopyRecord(record);
    manager->SetSceneResource(&resource);
    manager->Setup();
    manager->Start();
    manager->Seek(7);
    manager->Advance(1.0f / 30);
    SceneNodeContainer* node = manager->FindNodeByName("node");
    EXPECT_EQ(node->IsActive(), c.active) << "flags " << c.terrainFlags << " all " << c.keepAll;
    // An advanced node runs frame 7; a skipped one keeps the seek's 7 too,
    // so step on once more.
    manager->Advance(1.0f / 30);
    EXPECT_EQ(node->GetLocalFrame(), c.advanced ? 8 : 7);
  }
}

TEST(SceneNodeTest, OfferedNodesAreAdoptedByNameTheBackgroundSetUpFirst) {
  // The scene that offers its nodes (as an action scene offers them to the
  // scene it loads).
  SceneEditorPb::SceneManager offering;
  SceneEditorPb::BaseNode* offerRoot = MakeRoot(offering, 100);
  AddNode(offerRoot, 3, "offered")->set_null_parent_name("anchor");
  AddNode(offerRoot, 3, "lost")->set_null_parent_name("missing");
  AddNode(offerRoot, 3, "unnamed");
  auto offerer = SceneManager::Build(ToFile(offering), nullptr);
  SceneNodeContainer* offered = offerer->FindNodeByName("offered");
  SceneNodeContainer* lost = offerer->FindNodeByName("lost");
  SceneNodeContainer* unnamed = offerer->FindNodeByName("unnamed");

  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  AddNode(root, 6, "anchor");
  AddNode(root, 50, "anchor");  // the background sub-scene is set up first
  auto manager = SceneManager::Build(ToFile(scene), nullptr);
  SceneResource resource;
  SceneRecord record;
  record.terrainFlags = 1;
  resource.CopyRecord(record);
  manager->SetSceneResource(&resource);
  manager->SetNullParentLinks({offered, lost, unnamed});
  manager->Setup();
  SceneNodeContainer* background = manager->GetRoot()->GetChildren()[1];
  ASSERT_EQ(background->GetKind(), 50);
  EXPECT_TRUE(offered->IsAdopted());
  EXPECT_EQ(offered->GetParent(), background);
  ASSERT_EQ(background->GetChildList().size(), 1u);
  EXPECT_EQ(background->GetChildList()[0], offered);
  EXPECT_TRUE(manager->GetRoot()->GetChildren()[0]->GetChildList().empty());
  EXPECT_FALSE(lost->IsAdopted());
  EXPECT_FALSE(unnamed->IsAdopted());  // not by the root, which has no name either
  EXPECT_EQ(manager->GetRoot()->GetChildList().size(), 2u);
  // The adopter's walks reach the adopted node: advanced with its new
  // parent's start.
  manager->Start();
  manager->Seek(4);
  EXPECT_EQ(offered->GetLocalFrame(), 4);
}

TEST(SceneNodeTest, UnitSlotsOutsideTheRecordGiveNoUnit) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  SceneEditorPb::BaseNode* lifted = AddNode(root, 3, "lifted");
  lifted->set_variation_mask(lifted->variation_mask() | (1u << 24));
  lifted->set_unit_index(2);
  for (int slot : {-1, 0, 21, std::numeric_limits<int32_t>::max()}) {
    SceneEditorPb::BaseNode* node = AddNode(lifted, 3, "slot" + std::to_string(slot));
    node->set_variation_mask(node->variation_mask() | (1u << 24));
    node->set_unit_index(slot);
  }
  SceneEditorPb::BaseNode* last = AddNode(lifted, 3, "slot20");
  last->set_variation_mask(last->variation_mask() | (1u << 24));
  last->set_unit_index(20);
  auto manager = SceneManager::Build(ToFile(scene), nullptr);
  SceneResource resource;
  SceneRecord record;
  record.terrainFlags = 1;
  record.units[1].yOffset = 2.5f;
  record.units[19].yOffset = 4.0f;
  resource.CopyRecord(record);
  manager->SetSceneResource(&resource);
  manager->Setup();
  for (int slot : {-1, 0, 21, std::numeric_limits<int32_t>::max()}) {
    const SceneNodeContainer* node = manager->FindNodeByName("slot" + std::to_string(slot));
    EXPECT_EQ(node->GetUnitData(), nullptr) << slot;
    EXPECT_FLOAT_EQ(node->GetUnitYOffset(), 2.5f) << "the parent's lift only, slot " << slot;
  }
  const SceneNodeContainer* node20 = manager->FindNodeByName("slot20");
  EXPECT_EQ(node20->GetUnitData(), &resource.GetSceneRecord().units[19]);
  EXPECT_FLOAT_EQ(node20->GetUnitYOffset(), 6.5f);
}

TEST(SceneNodeTest, ACutInSceneIsMirroredByItsOwnSlotsFlag) {
  SceneEditorPb::SceneManager scene;
  AddNode(MakeRoot(scene, 100), 3, "node");
  struct Case {
    bool assigned;
    bool special;
    int slot;
    bool mirrored;
  };
  for (const Case& c :
       {Case{false, false, 0, true}, Case{true, false, 0, false}, Case{true, false, 1, true},
        Case{true, false, 2, false}, Case{true, false, -1, false}, Case{true, true, 1, false}}) {
    auto played = SetUpScene(scene);
    SceneRecord record;
    record.isEnemySide = 1;
    record.cutins.slots[1].mirror = 1;
    record.cutins.specialMirror = 0x100;  // only the low byte counts
    played->resource.CopyRecord(record);
    if (c.assigned) played->manager->SetUnit(c.special, c.slot);
    EXPECT_EQ(played->manager->FindNodeByName("node")->IsSceneMirrored(), c.mirrored)
        << c.assigned << c.special << c.slot;
  }
}

TEST(SceneNodeTest, NodeWalksGoDepthFirst) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  SceneEditorPb::BaseNode* a = AddNode(root, 3, "a");
  AddNode(AddNode(a, 8, "b"), 11, "c");
  auto manager = SceneManager::Build(ToFile(scene), nullptr);
  EXPECT_TRUE(manager->IsReady());
  SceneNodeList nodes;
  manager->CollectNodes(nodes);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[3]->GetName(), "c");
  EXPECT_EQ(nodes[3]->FindAncestor([](SceneNodeContainer* n) { return n->GetKind() == 3; }),
            nodes[1]);
  EXPECT_EQ(nodes[1]->FindInSubtree([](SceneNodeContainer* n) { return n->GetKind() == 11; }),
            nodes[3]);
}

}  // namespace
}  // namespace Scene
