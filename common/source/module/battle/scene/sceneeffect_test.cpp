// Effect nodes as the scene player loads them: switching effects name
// their package by the effect code that the message, the unit or the
// background gives, and play only with a code.

#include "common/source/module/battle/scene/sceneeffect.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

class SceneEffectTest : public ::testing::Test {
 protected:
  void TearDown() override { Btl::ResetResources(); }
  ScriptTest::DataFolder folder_;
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
           Case{"background variation", 68, 22, 1, 0, 9, 0, 0, 0,
                "data/battle/effects/22/22_01_000_00.fgv"},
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
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  index = 0;
  for (const auto& c : cases) {
    auto* node = dynamic_cast<SceneEffectBase*>(
        TopManager(*player).FindNodeByName("effect " + std::to_string(index++)));
    ASSERT_NE(node, nullptr) << c.file;
    EXPECT_EQ(node->GetFilePath(), c.path);
    EXPECT_EQ(node->GetEffectFactory(), nullptr);
  }
}

}  // namespace
}  // namespace Scene
