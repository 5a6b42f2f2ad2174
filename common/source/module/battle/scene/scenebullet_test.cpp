// Bullet, hit and firearm nodes as the scene player loads and plays them:
// a bullet action picks the shot of its slot from the record and names its
// effect by it; its triggers play that effect, start the camera shake at
// the effect's shock frames and report the hit once; hit triggers report
// at their frame, and while a scene has any, only they report.

#include "common/source/module/battle/scene/scenebullet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/scenetables.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "engine/effect/effectfactory.h"
#include "tools/effectwriter/effectwriter.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

constexpr uint32_t kEveryMotion = 0xFFFu << 1;
constexpr uint32_t kLetterA = 1u << 17;
constexpr uint32_t kHitTable = 1u << 13;
constexpr uint32_t kSpecialHitTable = 1u << 15;
constexpr uint32_t kMissTable = 1u << 14;
constexpr uint32_t kImpactTable = 1u << 16;
// Letter 'a', then group 1, number 2, variation 4.
constexpr uint32_t kCode = (1u << 27) | 1020400u;

std::vector<std::pair<int, int>> reportedHits;
void RecordHit(int shotNo, int unitIndex) { reportedHits.emplace_back(shotNo, unitIndex); }

class SceneBulletTest : public ::testing::Test {
 protected:
  void SetUp() override { reportedHits.clear(); }
  void TearDown() override { Btl::ResetResources(); }
  ScriptTest::DataFolder folder_;
};

// A bullet action of the shot slot and flags with a bullet trigger child.
SceneEditorPb::BaseNode* AddBullet(SceneEditorPb::BaseNode* parent, int shotNo, uint32_t flags,
                                   int kind, int triggerStart = 0) {
  SceneEditorPb::BaseNode* action = AddNode(parent, 66, "action");
  action->set_shot_number(shotNo);
  action->set_variation_mask(kEveryMotion | flags);
  action->mutable_file_holder()
      ->mutable_effect_base_node()
      ->mutable_effect_node()
      ->mutable_switching_effect_node()
      ->mutable_bullet_action_node()
      ->set_bullet_type(kind);
  SceneEditorPb::BaseNode* trigger = AddNode(action, 67, "trigger", triggerStart, 20);
  trigger->mutable_bullet_trigger_node()->set_with_bomb_effect(true);
  return action;
}

TEST_F(SceneBulletTest, BulletActionsPickTheShotOfTheirSlotAndNameTheirEffectByIt) {
  struct Case {
    const char* name;
    uint32_t flags;
    int shotNo;
    int kind;
    int table;  // of the record's entry with key 1: 0 miss, 1 hit, 2 impact
    uint32_t code;
    uint8_t special;   // the entry's abilityFx byte 2
    bool fromUnit;     // shot number 0, the unit's own shot
    const char* path;  // empty: inactive
  };
  const uint32_t a = kLetterA;
  for (const Case& c : {
           Case{"hit table", kHitTable | a, 1, 1, 1, kCode, 0, false,
                "data/battle/effects/99_bullet/a01_02_001_04.fgv"},
           Case{"both hit bits skip the special test", kHitTable | kSpecialHitTable | a, 1, 1, 1,
                kCode, 0, false, "data/battle/effects/99_bullet/a01_02_001_04.fgv"},
           Case{"special bit alone needs a special shot", kSpecialHitTable | a, 1, 1, 1, kCode, 0,
                false, ""},
           Case{"a special shot turns kind 201 into 101", kSpecialHitTable | a, 1, 201, 1, kCode, 1,
                false, "data/battle/effects/99_bullet/a01_02_101_04.fgv"},
           // Every letter but e (the first entry's) is enabled.
           Case{"letter c is never enabled", kHitTable | 0x5E0000u, 1, 1, 1, (3u << 27) | 1020400u,
                0, false, ""},
           Case{"letter not enabled", kHitTable | (1u << 18), 1, 1, 1, kCode, 0, false, ""},
           Case{"miss table", kMissTable | a, 1, 1, 0, kCode, 0, false,
                "data/battle/effects/99_bullet/a01_02_001_04.fgv"},
           Case{"impacts not searched", kMissTable | a, 1, 1, 2, kCode, 0, false, ""},
           // Without a bomb background, kinds 3 and 4 take their plain variant.
           Case{"impacts, kind 3", kImpactTable | a, 1, 3, 2, kCode, 0, false,
                "data/battle/effects/99_bullet/a01_02_005_04.fgv"},
           Case{"other slot", kHitTable | a, 2, 1, 1, kCode, 0, false, ""},
           Case{"empty code", kHitTable | a, 1, 1, 1, 0, 0, false, ""},
           Case{"the unit's shot", a, 0, 1, 1, (2u << 27) | 3040500u, 0, true, ""},
           Case{"the unit's shot with its letter enabled", 1u << 18, 0, 1, 1, (2u << 27) | 3040500u,
                0, true, "data/battle/effects/99_bullet/b03_04_001_05.fgv"},
           Case{"the unit without a shot", 1u << 18, 0, 1, 1, 0, 0, true, ""},
       }) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* action = AddBullet(MakeRoot(scene, 30), c.shotNo, c.flags, c.kind);
    SceneRecord record = testing::PlayRecord();
    if (c.fromUnit) {
      action->set_unit_index(1);
      action->mutable_file_holder()
          ->mutable_effect_base_node()
          ->mutable_effect_node()
          ->mutable_switching_effect_node()
          ->mutable_bullet_action_node()
          ->set_load_from_unit(SceneEditorPb::BULLET_LOAD_MODE_UNIT);
      record.units[0].shot.effectCode = c.code;
    } else {
      ShotEntry* table = c.table == 1   ? record.shots.hitBullets
                         : c.table == 0 ? record.shots.missBullets
                                        : record.shots.impacts;
      // A first entry of the slot under another letter is passed over.
      table[0] = ShotEntry{1, 1, 3, 0, {}, (5u << 27) | 1020400u, 0, {}};
      table[1] = ShotEntry{1, 1, 3, 0, {0, 0, c.special, 0}, c.code, 0, {}};
    }
    auto player = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr);
    auto* node = dynamic_cast<SceneBulletAction*>(TopManager(*player).FindNodeByName("action"));
    auto* trigger =
        dynamic_cast<SceneBulletTrigger*>(TopManager(*player).FindNodeByName("trigger"));
    ASSERT_NE(node, nullptr) << c.name;
    ASSERT_NE(trigger, nullptr) << c.name;
    EXPECT_EQ(node->IsActive() ? node->GetFilePath() : "", c.path) << c.name;
    EXPECT_EQ(trigger->IsActive(), node->IsActive()) << c.name << ": the trigger follows";
    EXPECT_EQ(trigger->GetHitInstance(), nullptr) << c.name << ": no package in the folder";
    EXPECT_EQ(trigger->IsArmed(), node->IsActive() && c.shotNo > 0) << c.name;
  }
}

TEST(SceneBulletCodes, EffectCodesRoundTripWithTheirLetter) {
  EXPECT_EQ(EffectCodeText(0), "INVALID_ID");
  EXPECT_EQ(EffectCodeText((2u << 27) + 1020304u), "b01_02_03_04");
  EXPECT_EQ(EffectCodeText(1020304u), "01_02_03");
  EXPECT_EQ(EffectCodeText((23u << 27) + 1020304u), "w01_02");
  EXPECT_EQ(BombFamilyKeyOfIdentity((2u << 27) | 12340000u), (1u << 16) | 1234u);
  EXPECT_EQ(BombFamilyKeyOfIdentity(12340000u), 0xFFFF0000u | 1234u) << "unsigned, no letter";
}

// A bullet package for kCode: hit frame 5, shocks at frames 8 (twice) and
// 0, endless; its sounds are the placeholders a shot renames.
void WriteBulletPackage(const ScriptTest::DataFolder& folder) {
  LayoutSample::ZipWriter zip;
  EffectWriter::EffectStream stream;
  stream.records.push_back(EffectWriter::RootRecord{
      0, "hit=f5 shock=50@8-38e30 shock=90@8-9 shock=70@0-30 se=shot01,hit02,abi03,shot02@1-30", 0,
      0});
  const std::vector<uint8_t> bytes = EffectWriter::Encode(stream);
  zip.Add("001.fgv", std::string(bytes.begin(), bytes.end()));
  folder.Write("data/battle/effects/99_bullet/a01_02_04.zip", zip.Finish());
}

TEST_F(SceneBulletTest, BulletTriggersShakeAtTheShockFramesAndReportTheHitOnce) {
  WriteBulletPackage(folder_);
  SceneEditorPb::SceneManager scene;
  AddBullet(MakeRoot(scene, 100), 1, kHitTable | kLetterA, 1, 10);
  SceneRecord record = testing::PlayRecord();
  record.sceneKind = 3;
  // The bullet model: letter b, groups 1, 2, 3 and 4.
  record.shots.hitBullets[4] = ShotEntry{1, 1, 6, 0, {}, kCode, (2u << 27) + 1020304u, {}};
  // The shot's sounds: a name fills its field without a NUL (four
  // characters count), and an empty one keeps its placeholder.
  const char fullField[5] = {'B', '0', '0', '1', 'X'};
  std::memcpy(record.shots.hitBullets[4].names[0][0], fullField, 5);
  std::strcpy(record.shots.hitBullets[4].names[1][1], "H2");
  std::strcpy(record.shots.hitBullets[4].names[2][2], "A3");
  // Effect models sit in a package of their own name.
  LayoutSample::ZipWriter model;
  model.Add("b01_02_03_04.pmdl", testing::RigModelFile());
  folder_.Write("data/battle/effects/99_model/b01_02_03_04.zip", model.Finish());
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  player->SetHitCallback(RecordHit);
  auto* trigger = dynamic_cast<SceneBulletTrigger*>(TopManager(*player).FindNodeByName("trigger"));
  auto* action = dynamic_cast<SceneBulletAction*>(TopManager(*player).FindNodeByName("action"));
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(action, nullptr);
  ASSERT_NE(trigger->GetHitInstance(), nullptr);
  ASSERT_NE(action->GetBulletModel(), nullptr);
  ASSERT_NE(trigger->GetBulletModelCopy(), nullptr) << "a copy of the loaded model";
  ASSERT_NE(action->GetBulletModel()->GetScene(), nullptr);
  EXPECT_NE(trigger->GetBulletModelCopy()->GetScene(), action->GetBulletModel()->GetScene())
      << "with its own model scene";
  EXPECT_TRUE(trigger->IsCounted());
  std::vector<std::string> sounds;
  for (const auto& [frame, cue] : trigger->GetHitInstance()->GetRoot().SeCues())
    sounds.insert(sounds.end(), cue.names.begin(), cue.names.end());
  EXPECT_EQ(sounds, (std::vector<std::string>{"B001", "H2", "A3", "shot02"}));
  SceneImpulseGenerator& shake = trigger->GetSceneResource()->GetImpulseGenerator();

  // The trigger starts at scene frame 10 and shows the hit frame (5) first,
  // so the shock of frame 8 starts at its local frame 3, scene frame 13.
  int shakeFrame = -1;
  for (int i = 0; i < 40 && shakeFrame < 0; ++i) {
    player->Update(1.0f / 30);
    if (shake.GetAmplitude() > 0.0) shakeFrame = TopManager(*player).GetCurrentFrame();
  }
  EXPECT_EQ(shakeFrame, 13);
  EXPECT_EQ(trigger->GetContentFrame(), 8);
  EXPECT_EQ(trigger->GetHitInstance()->GetRoot().AttachedModel(), trigger->GetBulletModelCopy())
      << "the hit follows the bullet's model";
  EXPECT_EQ(reportedHits, (std::vector<std::pair<int, int>>{{1, 6}}))
      << "shot 1 of unit 6, at its start";
  EXPECT_DOUBLE_EQ(shake.GetAmplitude(), 5.0) << "the first key of the frame: held a second";

  // The scene played again: the shake starts again, the hit is not told
  // twice.
  shake.Reset();
  TopManager(*player).Start();
  int againFrame = -1;
  for (int i = 0; i < 40 && againFrame < 0; ++i) {
    player->Update(1.0f / 30);
    if (shake.GetAmplitude() > 0.0) againFrame = TopManager(*player).GetCurrentFrame();
  }
  EXPECT_EQ(againFrame, 13);
  EXPECT_EQ(reportedHits.size(), 1u);
}

TEST_F(SceneBulletTest, HitTriggersReportAtTheirFrameAndSilenceBulletTriggers) {
  WriteBulletPackage(folder_);
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  AddBullet(root, 1, kHitTable | kLetterA, 1);
  AddNode(root, 87, "by shot", 20, 5)->set_shot_number(3);
  AddNode(root, 87, "by unit", 10, 5)->set_unit_index(1);
  // A request index beyond the ten counted units is never reported.
  AddNode(root, 87, "far unit", 5, 5)->set_unit_index(2);
  SceneRecord record = testing::PlayRecord();
  record.shots.hitBullets[0] = ShotEntry{1, 1, 6, 0, {}, kCode, 0, {}};
  record.units[0].requestIndex = 4;
  record.units[1].requestIndex = 12;
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  player->SetHitCallback(RecordHit);
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < 40; ++i) {
    player->Update(1.0f / 30);
    const int frame = TopManager(*player).GetCurrentFrame();
    if (frame >= 10 && expected.empty()) expected.emplace_back(0, 4);
    if (frame >= 20 && expected.size() == 1) expected.emplace_back(3, 0);
    EXPECT_EQ(reportedHits, expected) << "frame " << frame;
  }
  EXPECT_EQ(reportedHits.size(), 2u);
}

}  // namespace
}  // namespace Scene
