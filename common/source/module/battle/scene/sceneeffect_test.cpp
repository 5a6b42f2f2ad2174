// Effect nodes as the scene player loads them: switching effects name
// their package by the effect code that the message, the unit or the
// background gives, and play only with a code; burner triggers drive the
// start, main and end effects of their own sources.

#include "common/source/module/battle/scene/sceneeffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/sceneburner.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/database/voicekey.h"
#include "engine/effect/effectfactory.h"
#include "engine/effect/root.h"
#include "tools/effectwriter/effectwriter.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

class SceneEffectTest : public ::testing::Test {
 protected:
  void TearDown() override {
    player_.reset();
    Btl::ResetResources();
    dav::Scene::UpdateAll(0.0f);
  }

  // The sub-scene played as unit 1's action scene in a scene of 100
  // frames: player_ plays it, inner_ is the action node's sub-scene.
  void PlayAsUnitAction(const SceneEditorPb::SceneManager& sub) {
    folder_.Write(testing::kUnitActionScene, sub.SerializeAsString());
    SceneEditorPb::SceneManager scene;
    testing::AddUnitAction(MakeRoot(scene, 100), 1);
    SceneRecord record = testing::PlayRecord();
    ASSERT_NO_FATAL_FAILURE(testing::SetUnitAction(record, 0));
    player_ = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player_, nullptr);
    inner_ = TopManager(*player_).FindNodeByName("action")->GetSubSceneManager();
    ASSERT_NE(inner_, nullptr);
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<ScenePlayer> player_;
  SceneManager* inner_ = nullptr;
};

TEST_F(SceneEffectTest, SwitchingEffectsTakeTheirCodeFromTheMessageTheUnitOrTheBackground) {
  struct Case {
    const char* name;
    int kind;
    int group, number, type, variation;
    int unitSlot;   // 0: none
    int codeIndex;  // into the unit's effect codes
    uint8_t specialFx;
    const char* path;  // of an active node; empty: inactive
  };
  constexpr int32_t kLetteredCode = (1 << 27) | 120340500;  // 'a' with 120, 34, 5, 0
  for (const Case& c : {
           Case{"own code", 68, 3, 12, 5, 1, 0, 0, 0, "data/battle/effects/03/03_12_005_01.fgv"},
           // The letter is dropped; group 120 is printed whole, so the name is
           // cut at twelve characters and the folder at two.
           Case{"unit code", 68, 3, 12, 5, 1, 1, 2, 0, "data/battle/effects/12/120_34_005_0.fgv"},
           Case{"empty unit code", 68, 3, 12, 5, 1, 1, 3, 0,
                "data/battle/effects/03/03_12_005_01.fgv"},
           Case{"index past the codes", 68, 3, 12, 5, 1, 1, 12, 0,
                "data/battle/effects/03/03_12_005_01.fgv"},
           Case{"no code", 68, 0, 0, 7, 0, 0, 0, 0, ""},
           // Without a background scene the bomb number is 0.
           Case{"bomb without background", 68, 23, 1, 0, 9, 0, 0, 0, ""},
           // Nor is the background one of bombs.
           Case{"background effect without background", 68, 22, 1, 0, 9, 0, 0, 0, ""},
           Case{"curtain without the record's flag", 74, 3, 12, 5, 1, 0, 0, 0, ""},
           Case{"curtain", 74, 3, 12, 5, 1, 0, 0, 1, "data/battle/effects/03/03_12_005_01.fgv"},
       }) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* effect = AddNode(MakeRoot(scene, 30), c.kind, "effect");
    effect->set_unit_index(c.unitSlot);
    auto* s = effect->mutable_file_holder()
                  ->mutable_effect_base_node()
                  ->mutable_effect_node()
                  ->mutable_switching_effect_node();
    s->set_effect_group(c.group);
    s->set_effect_number(c.number);
    s->set_effect_type(c.type);
    s->set_effect_variation(c.variation);
    s->set_unit_effect_slot(c.codeIndex);
    SceneRecord record = testing::PlayRecord();
    record.hasSpecialFx = c.specialFx;
    record.units[0].unitId = 1;
    record.units[0].effectCodes[2] = kLetteredCode;
    auto player = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr);
    auto* node = dynamic_cast<SceneSwitchingEffect*>(TopManager(*player).FindNodeByName("effect"));
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->IsActive() ? node->GetFilePath() : "", c.path) << c.name;
    EXPECT_EQ(node->GetPlayingEffect(), nullptr) << c.name << ": no package in the folder";
    node->StopSe();  // nothing to stop
  }
}

// Effects that ask for it hide while their unit stands 13.1 or more above
// its ground (its height reaching them through a node with the lift bit
// and a unit slot).
TEST_F(SceneEffectTest, EffectsHideAboveTheirUnitsHeightWhenTheyAskTo) {
  constexpr uint32_t kHideBit = 1u << 23;
  constexpr uint32_t kLiftBit = 1u << 24;
  struct Case {
    float height;
    uint32_t bits;
    bool visible;
  };
  for (const Case& c :
       {Case{13.1f, kHideBit | kLiftBit, false}, Case{13.09f, kHideBit | kLiftBit, true},
        Case{20.0f, kLiftBit, true}, Case{20.0f, kHideBit, true}}) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* effect = AddNode(MakeRoot(scene, 30), 6, "effect");
    effect->set_variation_mask(effect->variation_mask() | c.bits);
    effect->set_unit_index(1);
    SceneRecord record = testing::PlayRecord();
    record.units[0].unitId = 1;
    record.units[0].yOffset = c.height;
    auto player = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr);
    SceneNodeContainer* node = TopManager(*player).FindNodeByName("effect");
    SceneDrawParam param;
    EXPECT_EQ(node->IsVisible(param), c.visible) << c.height << " " << c.bits;
  }
}

// A package of three root-only effects (entries 001, 002 and 003 of
// 05_01_01) of the given lifetimes, where the battle's effect rules find
// battle/effects/05/05_01_00N_01.
std::string BurnerPackage(uint32_t start, uint32_t main, uint32_t end) {
  LayoutSample::ZipWriter zip;
  int entry = 1;
  for (const uint32_t lifetime : {start, main, end}) {
    EffectWriter::EffectStream stream;
    stream.records.push_back(EffectWriter::RootRecord{lifetime, "", 0, 0});
    const std::vector<uint8_t> bytes = EffectWriter::Encode(stream);
    zip.Add("00" + std::to_string(entry++) + ".fgv", std::string(bytes.begin(), bytes.end()));
  }
  return zip.Finish();
}

// A normal burner trigger "trigger" of 30 frames that plays the end
// effects, and the start ones where asked.
void AddBurnerTrigger(SceneEditorPb::BaseNode* root, bool playStart) {
  SceneEditorPb::BaseNode* trigger =
      AddNode(root, SceneEditorPb::NODE_TYPE_NORMAL_BURNER_TRIGGER_NODE, "trigger", 0, 30);
  trigger->mutable_tri_effect_trigger_node()->set_play_start_effect(playStart);
  trigger->mutable_tri_effect_trigger_node()->set_play_end_effect(true);
}

// A burner source of BurnerPackage's effects: 002 the main one, 001 the
// start one and, where asked, 003 the end one.
SceneEditorPb::BaseNode* AddBurnerSource(SceneEditorPb::BaseNode* root, int kind,
                                         const std::string& name, bool withEnd) {
  SceneEditorPb::BaseNode* source = AddNode(root, kind, name);
  source->mutable_file_holder()->set_file_path("battle/effects/05/05_01_002_01.fgv");
  auto* tri = source->mutable_file_holder()
                  ->mutable_effect_base_node()
                  ->mutable_effect_node()
                  ->mutable_tri_effect_source_node();
  tri->set_start_effect_path("battle/effects/05/05_01_001_01.fgv");
  if (withEnd) tri->set_end_effect_path("battle/effects/05/05_01_003_01.fgv");
  return source;
}

TEST_F(SceneEffectTest, PlainEffectsNameTheirPackageFromTheirFile) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 30);
  const struct {
    int kind;
    const char* file;
    const char* path;
  } cases[] = {
      {6, "battle/effects/01/01_02_003_04.fgv", "data/battle/effects/01/01_02_003_04.fgv"},
      {6, "battle/effects/01/01_02_003_04.bin", "data/battle/effects/01/01_02_003_04.fgv"},
      {7, "cutin.x/name", "data/cutin.x/name.fgv"},
      {7, "name", "data/name.fgv"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SceneEditorPb::BaseNode* effect = AddNode(root, c.kind, "effect " + std::to_string(index++));
    effect->mutable_file_holder()->set_file_path(c.file);
  }
  // A package outside the data folder is never read, even when it exists.
  folder_.Write("data/battle/effects/05/05_01_01.zip", BurnerPackage(10, 100, 20));
  AddNode(root, 6, "outside")
      ->mutable_file_holder()
      ->set_file_path("../data/battle/effects/05/05_01_002_01.fgv");
  AddNode(root, 6, "inside")
      ->mutable_file_holder()
      ->set_file_path("battle/effects/05/05_01_002_01.fgv");
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(dynamic_cast<SceneEffectBase*>(TopManager(*player).FindNodeByName("outside"))
                ->GetEffectFactory(),
            nullptr);
  EXPECT_NE(dynamic_cast<SceneEffectBase*>(TopManager(*player).FindNodeByName("inside"))
                ->GetEffectFactory(),
            nullptr);
  index = 0;
  for (const auto& c : cases) {
    auto* node = dynamic_cast<SceneEffectBase*>(
        TopManager(*player).FindNodeByName("effect " + std::to_string(index++)));
    ASSERT_NE(node, nullptr) << c.file;
    EXPECT_EQ(node->GetFilePath(), c.path);
    EXPECT_EQ(node->GetEffectFactory(), nullptr);
  }
}

TEST_F(SceneEffectTest, BurnerTriggersShowStartMainAndEndOfTheirOwnSources) {
  folder_.Write("data/battle/effects/05/05_01_01.zip", BurnerPackage(10, 100, 20));
  // The action scene's own file: a normal trigger of 30 frames over a
  // normal and an accel source.
  SceneEditorPb::SceneManager sub;
  SceneEditorPb::BaseNode* subRoot = MakeRoot(sub, 100);
  AddBurnerTrigger(subRoot, true);
  for (const auto& [kind, name] :
       {std::pair{SceneEditorPb::NODE_TYPE_NORMAL_BURNER_SOURCE_NODE, "normal"},
        std::pair{SceneEditorPb::NODE_TYPE_ACCEL_BURNER_SOURCE_NODE, "accel"}}) {
    SceneEditorPb::BaseNode* source = AddBurnerSource(subRoot, kind, name, true);
    // The model the three parts' model nodes show.
    AddNode(source, SceneEditorPb::NODE_TYPE_ATTACH_MODEL_NODE, std::string(name) + " model")
        ->mutable_file_holder()
        ->set_file_path("battle/scene/t/rig.pmdl");
  }
  folder_.Write("data/battle/scene/t/rig.pmdl", testing::RigModelFile());
  ASSERT_NO_FATAL_FAILURE(PlayAsUnitAction(sub));
  auto* driver = dynamic_cast<SceneBurnerTrigger*>(inner_->FindNodeByName("trigger"));
  auto* normal = dynamic_cast<SceneNormalBurnerSource*>(inner_->FindNodeByName("normal"));
  auto* accel = dynamic_cast<SceneAccelBurnerSource*>(inner_->FindNodeByName("accel"));
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(accel, nullptr);
  EXPECT_EQ(driver->GetSources(), SceneNodeList{normal}) << "only its own pair";
  EXPECT_EQ(driver->GetEndLength(), 20);
  EXPECT_EQ(normal->GetStartLength(), 10);

  // Start frames 0-9, main 10-30, end 31-50 (counted from 0), then nothing.
  using Part = SceneBurnerSource::Part;
  for (int i = 0; i < 60; ++i) {
    player_->Update(1.0f / 30);
    const int a = driver->GetLocalFrame();
    const int start = a >= 0 && a < 10 ? a : -1;
    const int main = a >= 10 && a <= 30 ? a : -1;
    const int end = a >= 31 && a <= 50 ? a - 31 : -1;
    EXPECT_EQ(normal->GetShownFrame(Part::kStart), start) << "frame " << a;
    EXPECT_EQ(normal->GetShownFrame(Part::kMain), main) << "frame " << a;
    EXPECT_EQ(normal->GetShownFrame(Part::kEnd), end) << "frame " << a;
    for (const Part part : {Part::kStart, Part::kMain, Part::kEnd}) {
      EXPECT_EQ(accel->GetShownFrame(part), -1) << "frame " << a;
    }
  }
  EXPECT_GT(driver->GetLocalFrame(), 52) << "the whole range and past it";
  ASSERT_NE(normal->GetAttachModel(), nullptr);
  for (const dav::effect::PlayingEffect* part : std::vector<const dav::effect::PlayingEffect*>{
           normal->GetStartInstance(), normal->GetPlayingEffect(), normal->GetEndInstance()}) {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetRoot().AttachedModel(), normal->GetAttachModel());
  }
}

// A trigger that leaves the start effects out shows the main effect from
// its first frame; a source without an end effect shows nothing after the
// duration, while the trigger's range still takes the others' end.
TEST_F(SceneEffectTest, BurnersWithoutAStartOrAnEndPartShowTheMainEffectInstead) {
  folder_.Write("data/battle/effects/05/05_01_01.zip", BurnerPackage(10, 100, 20));
  SceneEditorPb::SceneManager sub;
  SceneEditorPb::BaseNode* subRoot = MakeRoot(sub, 100);
  AddBurnerTrigger(subRoot, false);
  for (const char* name : {"whole", "no end"}) {
    AddBurnerSource(subRoot, SceneEditorPb::NODE_TYPE_NORMAL_BURNER_SOURCE_NODE, name,
                    std::string(name) == "whole");
  }
  ASSERT_NO_FATAL_FAILURE(PlayAsUnitAction(sub));
  auto* driver = dynamic_cast<SceneBurnerTrigger*>(inner_->FindNodeByName("trigger"));
  auto* whole = dynamic_cast<SceneBurnerSource*>(inner_->FindNodeByName("whole"));
  auto* noEnd = dynamic_cast<SceneBurnerSource*>(inner_->FindNodeByName("no end"));
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(noEnd, nullptr);
  EXPECT_EQ(driver->GetEndLength(), 20);
  using Part = SceneBurnerSource::Part;
  for (int i = 0; i < 60; ++i) {
    player_->Update(1.0f / 30);
    const int a = driver->GetLocalFrame();
    const int main = a >= 0 && a <= 30 ? a : -1;
    for (const SceneBurnerSource* source : {whole, noEnd}) {
      EXPECT_EQ(source->GetShownFrame(Part::kStart), -1) << "frame " << a;
      EXPECT_EQ(source->GetShownFrame(Part::kMain), main) << "frame " << a;
    }
    EXPECT_EQ(whole->GetShownFrame(Part::kEnd), a >= 31 && a <= 50 ? a - 31 : -1) << "frame " << a;
    EXPECT_EQ(noEnd->GetShownFrame(Part::kEnd), -1) << "frame " << a;
  }
}

}  // namespace
}  // namespace Scene
