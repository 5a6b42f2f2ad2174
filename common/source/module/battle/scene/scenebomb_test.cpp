// Bomb backgrounds: the battle background the scene file in use views is
// looked up by name among the master data's battle backgrounds, whose
// terrain words tell whether shots raise bombs there; a bullet of kind 3
// or 4 plays its bomb variant only on such a background.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/bgcode.h"
#include "common/source/module/battle/scene/scenebullet.h"
#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/language/language.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

// A background code: its two letters and three digits ("GR_001").
uint32_t Code(const char* text) {
  const uint32_t code = static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
                        static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
                        static_cast<uint32_t>(std::stoi(text + 3));
  EXPECT_EQ(BgCodeText(code), text);
  return code;
}

class SceneBombBackgroundTest : public ::testing::Test {
 protected:
  // Three battle backgrounds: a ground one (terrain bit 1, one of the bomb
  // terrains), a space one (bit 0, none) and a second record of the space
  // name with bit 4 (a bomb terrain): records of one name are combined.
  void SetUp() override {
    const char* names[] = {"GR_001", "SP_001", "SP_002", "SP_002"};
    const uint16_t terrains[] = {0x2, 0x1, 0x1, 0x10};
    DatabaseTest::Image backgrounds = DatabaseTest::CountedTable(
        Database::kBattleBackgroundList, 4, 16, [&](DatabaseTest::Image& t, size_t at, int i) {
          t.S32(at, 0).S32(at + 4, static_cast<int32_t>(76 - at + 8 * static_cast<size_t>(i)));
          t.S32(at + 8, 4).U16(at + 12, terrains[i]);
        });
    for (int i = 0; i < 4; ++i) backgrounds.Text(76 + 8 * static_cast<size_t>(i), names[i]);
    DatabaseTest::WriteResidentFiles(folder_,
                                     {{Database::kBattleBackgroundList, backgrounds.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
  }
  void TearDown() override {
    Btl::ResetResources();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(SceneBombBackgroundTest, TheViewedBackgroundsTerrainsTellTheBombVariant) {
  struct Case {
    const char* name;
    const char* background;  // of the viewed entry; null: code 0
    int view;                // of the file in use
    bool flagged;
    const char* path;  // of the kind-3 bullet
  };
  for (const Case& c : {
           Case{"ground", "GR_001", 0, true, "data/battle/effects/99_bullet/a01_02_003_04.fgv"},
           Case{"space", "SP_001", 0, false, "data/battle/effects/99_bullet/a01_02_005_04.fgv"},
           Case{"a name's records combined", "SP_002", 0, true,
                "data/battle/effects/99_bullet/a01_02_003_04.fgv"},
           Case{"a name the table lacks", "XX_001", 0, false,
                "data/battle/effects/99_bullet/a01_02_005_04.fgv"},
           Case{"no background", nullptr, 0, false,
                "data/battle/effects/99_bullet/a01_02_005_04.fgv"},
           Case{"a view past the table", "GR_001", 3, false,
                "data/battle/effects/99_bullet/a01_02_005_04.fgv"},
       }) {
    SceneRecord record = testing::PlayRecord();
    record.files[0].view = static_cast<uint32_t>(c.view);
    record.bgs[0].code = c.background != nullptr ? Code(c.background) : 0;
    // The other views name a bomb background: only the viewed one counts.
    record.bgs[1].code = Code("GR_001");
    SceneResource resource;
    resource.CopyRecord(record);
    EXPECT_EQ(resource.IsSelectedBackgroundFlagged(), c.flagged) << c.name;

    // A kind-3 impact bullet of shot 1 in a scene of that record.
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* action = AddNode(MakeRoot(scene, 30), 66, "action");
    action->set_shot_number(1);
    action->set_variation_mask((0xFFFu << 1) | (1u << 16) | (1u << 17));
    action->mutable_file_holder()
        ->mutable_effect_base_node()
        ->mutable_effect_node()
        ->mutable_switching_effect_node()
        ->mutable_bullet_action_node()
        ->set_bullet_type(3);
    record.shots.impacts[0] = ShotEntry{2, 1, 3, 0, {}, (1u << 27) | 1020400u, 0, {}};
    auto player = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr) << c.name;
    auto* node = dynamic_cast<SceneBulletAction*>(TopManager(*player).FindNodeByName("action"));
    ASSERT_NE(node, nullptr) << c.name;
    ASSERT_TRUE(node->IsActive()) << c.name;
    EXPECT_EQ(node->GetFilePath(), c.path) << c.name;
  }
}

// Switching effects of the background groups take their last number from
// the background scene's composition: group 22 its effect variation, and
// only on a bomb background; group 23 its bomb number, on any background
// that has one.
TEST_F(SceneBombBackgroundTest, BackgroundEffectsTakeTheBackgroundScenesNumbers) {
  for (const char* name : {"GR_001", "SP_001"}) {
    SceneEditorPb::SceneManager background;
    SceneEditorPb::BaseNode* bg =
        AddNode(MakeRoot(background, 300), SceneEditorPb::NODE_TYPE_BG_NODE, "bg");
    auto* numbers =
        bg->mutable_composition_base_node()->mutable_composition_node()->mutable_bg_node();
    numbers->set_bg_effect_variation(7);
    numbers->set_bomb_number(std::string(name) == "GR_001" ? 3 : 0);
    folder_.Write(std::string("data/battle/bg/scene/") + name + ".asp",
                  background.SerializeAsString());
  }
  struct Case {
    const char* name;
    const char* background;    // null: code 0
    const char* groundEffect;  // group 22; empty: inactive
    const char* bombEffect;    // group 23; empty: inactive
  };
  for (const Case& c : {
           Case{"bomb background", "GR_001", "data/battle/effects/22/22_01_000_07.fgv",
                "data/battle/effects/23/23_01_000_03.fgv"},
           Case{"space without bombs", "SP_001", "", ""},
           // A bomb background whose scene file is not there: no numbers.
           Case{"bomb background without a scene", "SP_002",
                "data/battle/effects/22/22_01_000_00.fgv", ""},
           Case{"no background scene", nullptr, "", ""},
       }) {
    SceneRecord record = testing::PlayRecord();
    record.bgs[0].code = c.background != nullptr ? Code(c.background) : 0;
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* root = MakeRoot(scene, 30);
    // Listed after the effects: the root sets the background up first.
    for (const int group : {22, 23}) {
      SceneEditorPb::BaseNode* effect = AddNode(
          root, SceneEditorPb::NODE_TYPE_SWITCHING_EFFECT_NODE, "group " + std::to_string(group));
      auto* s = effect->mutable_file_holder()
                    ->mutable_effect_base_node()
                    ->mutable_effect_node()
                    ->mutable_switching_effect_node();
      s->set_effect_group(group);
      s->set_effect_number(1);
      s->set_effect_variation(9);  // replaced by the background's number
    }
    AddNode(root, SceneEditorPb::NODE_TYPE_BG_EXTERNAL_NODE, "background");
    auto player = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr) << c.name;
    for (const auto& [group, path] :
         {std::pair{"group 22", c.groundEffect}, std::pair{"group 23", c.bombEffect}}) {
      auto* node = dynamic_cast<SceneSwitchingEffect*>(TopManager(*player).FindNodeByName(group));
      ASSERT_NE(node, nullptr) << c.name;
      EXPECT_EQ(node->IsActive() ? node->GetFilePath() : "", path) << c.name << ", " << group;
    }
  }
}

}  // namespace
}  // namespace Scene
