#include "common/source/module/battle/slate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/scenecondition.h"
#include "common/source/module/battle/shottables.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace Btl {
namespace {

using UnitSlot = BattlePreset::UnitSlot;
namespace F = SceneField;

std::string VoiceText(uint32_t code) { return VoiceCode::ToString(code); }

// One line per record: kind, sides, files with their voices and views, the
// result voice, the cut-in slot kinds and the speakers' request indices.
std::string Dump(const Slate& slate) {
  std::string out;
  for (const auto& r : slate.records) {
    char line[160];
    std::snprintf(line, sizeof(line), "kind %u side %u target %u/%u react %u hit %u%u sit %u",
                  r->sceneKind, r->side, r->targetSide, r->targetIndex, r->isReaction, r->anyHit,
                  r->anyDamage, r->situationBits);
    out += line;
    for (const Scene::SceneFileEntry& file : r->files)
      if (file.name[0] != '\0')
        out += std::string(" file ") + file.name + "(" + VoiceText(file.voice) + "/" +
               std::to_string(file.view) + ")";
    if (r->resultVoice != 0) out += " result " + VoiceText(r->resultVoice);
    out += " cutins " + std::to_string(r->cutins.slots[0].kind) +
           std::to_string(r->cutins.slots[1].kind);
    for (const Scene::CutinSlot& slot : r->cutins.slots) {
      if (slot.kind == 2)
        out += " general " + std::to_string(slot.generalKind) + "/" +
               Database::PackedSpecId{slot.generalChara}.ToString();
      for (const Scene::CrossChara& chara : slot.crossCharas)
        if (slot.kind == 3 && chara.present)
          out += " cross " + Database::PackedSpecId{chara.chara}.ToString() + "(" +
                 VoiceText(chara.voice) + ")";
    }
    out += " cast";
    for (const Scene::VoiceSpeaker& s : r->voiceCast.speakers)
      out += s.HoldsUnit() ? " " + std::to_string(s.requestIndex) : " -";
    out += "\n";
  }
  return out;
}

// The sample data's battle tables and stage preset, read as the map's
// start-up reads them.
class SlateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(), "import battletables; battletables.build('.')", &generated))
        << generated;
    ASSERT_TRUE(LoadPresetFile(PresetPath("sample").c_str(), &preset_));
    RequestBattleTables();
    EXPECT_FALSE(AdoptBattleTables(true));
    ASSERT_TRUE(AreBattleTablesLoaded());
  }
  void TearDown() override {
    GetSlate().Clear();
    ResetBattleTables();
  }

  ScriptTest::DataFolder folder_;
  BattlePreset preset_;
};

// The cases run in turn on one set of tables: the scene plans' use counts
// carry over, so the player's two attack scenes (each calling its pilot's
// line in its first file) take turns.
TEST_F(SlateTest, SamplePresetsGiveTheirGoldenSlates) {
  struct Case {
    const char* name;
    void (*edit)(BattlePreset*);
    const char* golden;
  };
  const Case cases[] = {
      {"the stage's first exchange: attack, the target struck, the enemy's destruction, then the "
       "winner's result",
       [](BattlePreset*) {},
       "kind 2 side 0 target 0/0 react 0 hit 00 sit 1 file b100_01_001(A0002/0) cutins 10 cast 0 - "
       "- - "
       "- - - - - - 0 - - - - - - - - -\n"
       "kind 3 side 0 target 1/0 react 1 hit 10 sit 128 file t100_01_001(/1) cutins 00 cast 0 - - "
       "- - - - - - - 0 - - - - - - - - -\n"
       "kind 5 side 0 target 1/0 react 1 hit 00 sit 16 file destroy_samplea(/0) file "
       "destroy_sampleb(/0) cutins 00 cast 0 - - - - - - - - - 0 - - - - - - - - -\n"
       "kind 11 side 0 target 0/0 react 0 hit 00 sit 0 file result_g1300u00100_win(/0) result "
       "C0009 cutins 00 cast 0 - - - - - - - - - 0 - - - - - - - - -\n"},
      {"no result scene asked: the destruction still plays",
       [](BattlePreset* p) { p->Put8(BattlePreset::kPresetFlagsAt, BattlePreset::kFlagNoResult); },
       "kind 2 side 0 target 0/0 react 0 hit 00 sit 1 file b100_01_001(A0002/0) cutins 10 cast 0 - "
       "- - "
       "- - - - - - 0 - - - - - - - - -\n"
       "kind 3 side 0 target 1/0 react 1 hit 10 sit 128 file t100_01_001(/1) cutins 00 cast 0 - - "
       "- - - - - - - 0 - - - - - - - - -\n"
       "kind 5 side 0 target 1/0 react 1 hit 00 sit 16 file destroy_samplea(/0) file "
       "destroy_sampleb(/0) cutins 00 cast 0 - - - - - - - - - 0 - - - - - - - - -\n"},
      // The defender is the player's machine, answering with its second
      // weapon, which has no attack scene.
      {"the defender survives and answers with a weapon without scenes",
       [](BattlePreset* p) {
         p->Slot(1, 0).Put32(UnitSlot::kUnitId, p->Slot(0, 0).U32(UnitSlot::kUnitId));
         p->Slot(1, 0).Put32(UnitSlot::kDestroyed, 0);
         p->Slot(1, 0).PutS32(UnitSlot::kDamage, 500);
         p->Slot(1, 0).Put32(UnitSlot::kWeaponNo, 2);
       },
       "kind 2 side 0 target 0/0 react 0 hit 00 sit 1 file b100_01_001(A0002/0) cutins 10 cast 0 - "
       "- - "
       "- - - - - - 0 - - - - - - - - -\n"
       "kind 3 side 0 target 1/0 react 1 hit 10 sit 128 file t100_01_001(/1) cutins 00 cast 0 - - "
       "- - - - - - - 0 - - - - - - - - -\n"
       "kind 11 side 0 target 0/0 react 0 hit 00 sit 0 file result_g1300u00100_win(/0) result "
       "C0001 cutins 00 cast 0 - - - - - - - - - 0 - - - - - - - - -\n"},
      {"the defender survives and answers with its weapon: the counter",
       [](BattlePreset* p) {
         p->Slot(1, 0).Put32(UnitSlot::kDestroyed, 0);
         p->Slot(1, 0).PutS32(UnitSlot::kDamage, 500);
       },
       "kind 2 side 0 target 0/0 react 0 hit 00 sit 1 file b100_01_001(A0002/0) cutins 10 cast 0 - "
       "- - "
       "- - - - - - 0 - - - - - - - - -\n"
       "kind 3 side 0 target 1/0 react 1 hit 10 sit 128 file t100_01_001(/1) cutins 00 cast 0 - - "
       "- - - - - - - 0 - - - - - - - - -\n"
       "kind 2 side 1 target 1/0 react 0 hit 00 sit 1 file b100_01_001(/0) cutins 00 cast 0 - - - "
       "- - - - - - 0 - - - - - - - - -\n"
       "kind 3 side 1 target 0/0 react 1 hit 00 sit 2 file t100_01_001(/1) cutins 00 cast 0 - - - "
       "- - - - - - 0 - - - - - - - - -\n"
       "kind 11 side 0 target 0/0 react 0 hit 00 sit 0 file result_g1300u00100_win(/0) result "
       "C0001 cutins 00 cast 0 - - - - - - - - - 0 - - - - - - - - -\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BattlePreset block = preset_;
    c.edit(&block);
    MersenneTwister::Seed(GetSharedRandom(), 20260101u);
    ASSERT_TRUE(BuildSlate(&block));
    EXPECT_EQ(Dump(GetSlate()), c.golden);
  }
  EXPECT_FALSE(BuildSlate(nullptr));
  EXPECT_TRUE(GetSlate().records.empty()) << "a failed build leaves no records behind";
}

// The sample group preset (three units a side) with the battle voice
// table and the general cut-in packages of the player's pilots: the
// winner's result shows its general cut-in.
TEST_F(SlateTest, TheGroupPresetWithCutinPackagesGivesItsGoldenSlate) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(),
      "import os, sounds; sounds.write(os.path.join('data', 'sound', 'voice', 'btl', "
      "'voice_table.tbl'), sounds.voice_table())",
      &generated))
      << generated;
  ResetBattleTables();
  RequestBattleTables();
  EXPECT_FALSE(AdoptBattleTables(true));
  ASSERT_TRUE(AreBattleTablesLoaded());
  std::filesystem::create_directories(folder_.Root() + "/data/battle/cutin/general_chara");
  for (const char* pilot : {"G1300C00100", "G1300C00300", "G1300C00101"})
    std::ofstream(folder_.Root() + "/data/battle/cutin/general_chara/" + pilot + "_lip.zip")
        << "zip";
  BattlePreset group;
  ASSERT_TRUE(LoadPresetFile(PresetPath("sample_group").c_str(), &group));
  MersenneTwister::Seed(GetSharedRandom(), 20260101u);
  ASSERT_TRUE(BuildSlate(&group));
  // Each of the player's three units attacks (request 1 with its second
  // scene file; the leader's own attack scene calls its pilot's line), the
  // target reacts to each, the enemy's leader falls, and
  // the winner's result carries the general cut-in of its pilot.
  EXPECT_EQ(
      Dump(GetSlate()),
      "kind 2 side 0 target 0/0 react 0 hit 00 sit 1 file b100_01_001(/0) cutins 00 cast 1 0 "
      "2 - - - - - - - 0 - - - - - - - - -\n"
      "kind 2 side 0 target 0/0 react 0 hit 00 sit 1 file t100_01_001(/0) cutins 00 cast 2 0 "
      "1 - - - - - - - 0 - - - - - - - - -\n"
      "kind 3 side 0 target 1/0 react 1 hit 00 sit 2 file t100_01_001(/1) cutins 00 cast 1 - "
      "- - - - - - - - 0 - - - - - - - - -\n"
      "kind 2 side 0 target 0/0 react 0 hit 00 sit 1 file b100_01_001(A0002/0) cutins 10 cast 0 1 "
      "2 - - - - - - - 0 - - - - - - - - -\n"
      "kind 3 side 0 target 1/0 react 1 hit 10 sit 128 file t100_01_001(/1) cutins 00 cast 0 "
      "- - - - - - - - - 0 - - - - - - - - -\n"
      "kind 5 side 0 target 1/0 react 1 hit 00 sit 16 file destroy_samplea(/0) file "
      "destroy_sampleb(/0) cutins 00 cast 0 - - - - - - - - - 0 - - - - - - - - -\n"
      "kind 11 side 0 target 0/0 react 0 hit 00 sit 0 file result_g1300u00100_win(/0) result "
      "C0009 cutins 20 general 5/G1300C00100 cast 0 1 2 - - - - - - - 0 - - - - - - - - -\n");
}

TEST_F(SlateTest, PlansWithoutARecordAreSkippedAndReactionsShowOnlyTheTarget) {
  BattlePreset block = preset_;
  Slate slate;
  ASSERT_TRUE(Slate::ValidatePreset(&block));
  ASSERT_TRUE(Slate::ExpandRequests(&slate, &block));
  const std::vector<SceneConditionRecord> records = ScenePlanner::FindRecords(100100);
  ASSERT_FALSE(records.empty());
  PlanList plans = ScenePlanner::MakePlans(records, 0, 13);  // no record kind
  PlanList attack = ScenePlanner::MakePlans(records, 0, 2);
  PlanList reaction = ScenePlanner::MakePlans(records, 0, 3);
  plans.push_back(std::move(attack.front()));
  reaction.front()->targetIndex = 0;
  plans.push_back(std::move(reaction.front()));
  RecordList made = MakeSceneRecords(block, slate, 0, plans);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->sceneKind, 2u);
  EXPECT_STREQ(made[0]->files[0].name, "b100_01_001");
  EXPECT_NE(made[0]->units[0].unitId, 0u) << "an attack shows its acting unit";
  const SceneRecord& r = *made[1];
  EXPECT_EQ(r.sceneKind, 3u);
  EXPECT_EQ(r.isReaction, 1u);
  EXPECT_EQ(r.targetSide, 1u);
  EXPECT_EQ(r.files[0].view, 1u) << "reactions view the target";
  EXPECT_EQ(r.targetDestroyed, 1);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(r.units[p].unitId, 0u) << "no acting unit entry " << p;
  EXPECT_NE(r.units[10].unitId, 0u) << "the target stands at the first place of its side";
}

TEST_F(SlateTest, TheWinnerGetsAGeneralCutinOnlyWithItsPackageAndWithoutNoCutin) {
  struct Case {
    const char* name;
    bool package;
    uint8_t noCutin;
    uint8_t simple;
    uint32_t kind;
  };
  const Case cases[] = {
      {"no package", false, 0, 0, 0},
      {"package", true, 0, 0, 2},
      {"package, but the unit shows no cut-ins", true, 1, 0, 0},
      {"package, simple battle", true, 0, 1, 0},
  };
  const std::string package = "data/battle/cutin/general_chara/G1300C00100_lip.zip";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(folder_.Root() + "/data/battle/cutin/general_chara");
    if (c.package)
      std::ofstream(folder_.Root() + "/" + package) << "zip";
    else
      std::filesystem::remove(folder_.Root() + "/" + package);
    BattlePreset block = preset_;
    block.Slot(0, 0).Put8(UnitSlot::kNoCutin, c.noCutin);
    block.Put8(BattlePreset::kSimpleModeAt, c.simple);
    ASSERT_TRUE(BuildSlate(&block));
    const SceneRecord& result = *GetSlate().records.back();
    ASSERT_EQ(result.sceneKind, 11u);
    EXPECT_EQ(result.cutins.slots[0].kind, c.kind);
    if (c.kind == 2) {
      EXPECT_EQ(result.cutins.slots[0].generalKind, 5u) << "the winner of a destroyed unit";
      EXPECT_EQ(Database::PackedSpecId{result.cutins.slots[0].generalChara}.ToString(),
                "G1300C00100");
    }
  }
}

// The speakers a cast holds: "<entry>=<request>" with "L" for a leader and
// "F" for a follower.
std::string CastText(const Scene::VoiceCast& cast) {
  std::string out;
  for (int p = 0; p < Scene::VoiceCast::kSpeakerCount; ++p) {
    const Scene::VoiceSpeaker& s = cast.speakers[p];
    if (!s.HoldsUnit()) continue;
    out += " " + std::to_string(p) + "=" + std::to_string(s.requestIndex);
    if (s.isLeader) out += "L";
    if (s.isFollower) out += "F";
  }
  return out;
}

// Three attackers and two defenders (the second a warship, the support
// defender): each kind of record casts its speakers by its own rule.
TEST(VoiceCastTest, EachKindOfSceneCastsItsSpeakers) {
  constexpr uint32_t kMobile = 130000100u, kWarship = 0x40000000u | 130000100u;
  Slate slate;
  for (uint32_t i = 0; i < 3; ++i) {
    SceneRequest q;
    q.unitId = q.modelUnitId = kMobile + i;
    q.pilotVoiceId = 0x80000000u | (130000100u + 100u * i);
    q.tensionLevel = 2 + i;
    q.weaponNo = 1 + i;
    slate.requests[0].push_back(q);
  }
  SceneRequest defender;
  defender.unitId = defender.modelUnitId = kMobile + 10;
  slate.requests[1].push_back(defender);
  defender.unitId = defender.modelUnitId = kWarship;
  slate.requests[1].push_back(defender);
  slate.supportIndex = 1;
  slate.stageNo = 1010;

  const auto unit = [](SceneRecord* r, int position, uint32_t id, int32_t request) {
    r->units[position].unitId = id;
    r->units[position].requestIndex = request;
  };
  struct Case {
    const char* name;
    void (*fill)(SceneRecord*, decltype(unit)&);
    const char* cast;
  };
  const Case cases[] = {
      {"an attack: its units, then the other attackers, then the support defender",
       [](SceneRecord* r, decltype(unit)& u) {
         r->sceneKind = 2;
         u(r, 0, kMobile, 0);
         u(r, 1, kMobile + 2, 2);
       },
       " 0=0L 1=2F 2=1 19=1"},
      {"the opening", [](SceneRecord* r, decltype(unit)&) { r->sceneKind = 1; },
       " 0=0L 1=1 2=2 19=1"},
      {"kind 4 led by request 0: the other side speaks as no follower",
       [](SceneRecord* r, decltype(unit)& u) {
         r->sceneKind = 4;
         u(r, 0, kMobile, 0);
         u(r, 10, kMobile + 10, 0);
       },
       " 0=0L 1=1 2=2 10=0"},
      {"kind 4 led by another request: the other side follows",
       [](SceneRecord* r, decltype(unit)& u) {
         r->sceneKind = 4;
         u(r, 0, kMobile + 1, 1);
         u(r, 10, kMobile + 10, 0);
       },
       " 0=1F 1=0L 2=2 10=0F"},
      {"the defender's destruction: the attacker's leader and the support defender",
       [](SceneRecord* r, decltype(unit)&) { r->sceneKind = 5; }, " 0=0L 19=1"},
      {"a reaction: the lowest unit that shoots, and its target following",
       [](SceneRecord* r, decltype(unit)& u) {
         r->sceneKind = 3;
         r->isReaction = 1;
         r->shots.hitBullets[0] = {1, 1, 2, 0, {}, 0, 0, {}};
         r->shots.impacts[4] = {2, 3, 1, 0, {}, 0, 0, {}};
         r->shots.missBullets[0] = {0, 0, 0, 0, {}, 0, 0, {}};  // an empty entry
         u(r, 10, kMobile + 10, 0);
       },
       " 0=1 10=0F"},
      {"a reaction to the leader's shot: the target is no follower",
       [](SceneRecord* r, decltype(unit)& u) {
         r->sceneKind = 3;
         r->isReaction = 1;
         r->shots.missBullets[3] = {0, 5, 0, 0, {}, 0, 0, {}};
         u(r, 10, kMobile + 10, 0);
       },
       " 0=0L 10=0"},
      {"a reaction without shots: nobody of the acting side",
       [](SceneRecord* r, decltype(unit)& u) {
         r->sceneKind = 3;
         r->isReaction = 1;
         u(r, 10, kMobile + 10, 0);
       },
       " 10=0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = std::make_unique<SceneRecord>();
    c.fill(record.get(), unit);
    BuildVoiceCast(record.get(), slate);
    EXPECT_EQ(CastText(record->voiceCast), c.cast);
    EXPECT_EQ(record->voiceCast.stageNo, 1010u);
    EXPECT_EQ(record->voiceCast.isOpening, record->sceneKind == 1);
  }
  // The speaker entries copy their request's values.
  auto record = std::make_unique<SceneRecord>();
  record->sceneKind = 2;
  BuildVoiceCast(record.get(), slate);
  const Scene::VoiceSpeaker& third = record->voiceCast.speakers[2];
  EXPECT_EQ(third.unitId, kMobile + 2);
  EXPECT_EQ(third.voiceId, slate.requests[0][2].pilotVoiceId);
  EXPECT_EQ(third.tensionLevel, 4u);
  EXPECT_EQ(third.weaponNo, 3u);
  EXPECT_EQ(record->voiceCast.IsFollower(2), 0);
  EXPECT_EQ(record->voiceCast.IsFollower(0), 0) << "outside 1..20";
}

TEST(ResultVoiceTest, TheResultUnitsLossPicksItsLineAndNoHpNeverDividesByZero) {
  struct Case {
    const char* name;
    uint32_t battleKind;
    int32_t hp, damage;
    int32_t otherHp, otherDamage;  // a second request of the same side
    const char* voice;
  };
  const Case cases[] = {
      {"untouched", 0, 1000, 0, 0, 0, "C0001"},
      {"lost a fifth", 0, 1000, 200, 0, 0, "C0002"},
      {"lost 30 percent", 0, 1000, 300, 0, 0, "C0003"},
      {"lost half", 0, 1000, 500, 0, 0, "C0003"},
      {"lost 65 percent", 0, 1000, 650, 0, 0, "C0004"},
      {"no HP left to lose", 0, 0, 10, 0, 0, "C0004"},
      {"no HP and no damage", 0, 0, 0, 0, 0, "C0001"},
      {"group: light own loss", 1, 1000, 200, 1000, 900, "C0003"},
      {"group: heavy loss", 2, 1000, 700, 1000, 0, "C0004"},
      {"group: untouched side", 1, 1000, 0, 1000, 0, "C0001"},
      {"group: every HP zero", 1, 0, 0, 0, 0, "C0001"},
      {"group: zero HP damaged", 1, 0, 5, 0, 5, "C0004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slate slate;
    slate.battleKind = c.battleKind;
    SceneRequest q;
    q.hp = c.hp;
    q.damage = c.damage;
    slate.requests[1] = {q, q};
    slate.requests[1][1].hp = c.otherHp;
    slate.requests[1][1].damage = c.otherDamage;
    EXPECT_EQ(VoiceText(ChooseResultVoice(slate, 1, q)), c.voice);
  }
}

TEST(ResultVoiceTest, TheResultStateFollowsTheResultUnit) {
  struct Case {
    bool counter;
    uint8_t destroyed;
    int32_t hp, damage;
    int state;
  };
  const Case cases[] = {
      {false, 1, 1000, 1000, 0}, {false, 0, 1000, 501, 1}, {false, 0, 1000, 500, 2},
      {true, 0, 1000, 600, 1},   {true, 1, 1000, 0, 0},    {false, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    Slate slate;
    slate.counterFlag = c.counter;
    slate.requests[0].resize(1);
    slate.requests[1].resize(1);
    SceneRequest& unit = slate.requests[c.counter ? 0 : 1][0];
    unit.destroyed = c.destroyed;
    unit.hp = c.hp;
    unit.damage = c.damage;
    EXPECT_EQ(slate.GetResultState(), c.state) << c.hp << " " << c.damage;
  }
}

// A scene condition record with texts, for the file names of records.
struct ConditionImage {
  std::string bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
  }
  void Set(size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
};

TEST(SceneRecordTest, FilesAreNamedByTheLeadersWeaponAndActingUnitsTakeTheirPlaces) {
  struct Guard {
    ~Guard() { GetAnimationTable().Clear(); }
  } const guard;
  constexpr uint32_t kMobile = 130000100u, kOtherMobile = 130000200u;
  constexpr uint32_t kWarship = 0x40000000u | 130000300u;
  const std::vector<std::pair<uint32_t, std::string>> texts = {{1, "hit*_01"}, {2, "sub_02"}};
  ConditionImage image;
  image.U32(AnimationTable::kMagic);
  image.U32(AnimationTable::kVersion);
  image.U32(1);
  const size_t r = image.bytes.size();
  image.bytes.resize(r + SceneConditionRecord::kSize, '\0');
  image.Set(r + F::kKey, 50001, 4);
  image.Set(r + 24, 1, 4);           // file 0
  image.Set(r + 24 + 8, 2, 4);       // file 2
  image.Set(r + 72 + 8, 0x1234, 4);  // file 2 plays on another background
  image.U32(0x53545254);
  image.U32(0x10100);
  image.U32(static_cast<uint32_t>(texts.size()));
  size_t offset = 12 + 8 * texts.size();
  for (const auto& [id, text] : texts) {
    image.U32(id);
    image.U32(static_cast<uint32_t>(offset));
    offset += text.size() + 1;
  }
  for (const auto& entry : texts) image.bytes += entry.second + '\0';
  ASSERT_TRUE(GetAnimationTable().SetData(reinterpret_cast<uint8_t*>(image.bytes.data()),
                                          image.bytes.size()));
  std::vector<uint8_t> weapon(WeaponRecord::kSize, 0);
  weapon[0] = 7;

  struct Case {
    const char* name;
    bool leaderWeapon;
    const char* file0;
  };
  const Case cases[] = {
      {"the leader's weapon 7", true, "hit07_01"},
      {"a leader without a weapon record", false, "hit00_01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slate slate;
    for (uint32_t unit : {kMobile, kWarship, kOtherMobile}) {
      SceneRequest q;
      q.unitId = q.sceneUnitId = q.modelUnitId = unit;
      q.pilotVoiceId = 0x80000000u | 130000100u;
      slate.requests[0].push_back(q);
    }
    slate.requests[1] = {slate.requests[0][0]};
    if (c.leaderWeapon)
      slate.requests[0][0].weaponRecord = WeaponRecord(weapon.data(), weapon.size());
    PlanList plans;
    auto plan = std::make_unique<ScenePlan>();
    plan->kindCode = 2;
    plan->record = GetAnimationTable().Find(50001);
    for (int i : {0, 1, 2}) plan->AddRequest(i);
    plans.push_back(std::move(plan));
    BattlePreset block;
    RecordList made = MakeSceneRecords(block, slate, 0, plans);
    ASSERT_EQ(made.size(), 1u);
    const SceneRecord& record = *made[0];
    EXPECT_STREQ(record.files[0].name, c.file0);
    EXPECT_EQ(record.files[0].view, 0u);
    EXPECT_STREQ(record.files[1].name, "");
    EXPECT_STREQ(record.files[2].name, "sub_02");
    EXPECT_EQ(record.files[2].view, 2u) << "the override background";
    EXPECT_EQ(record.bgs[2].code, 0x1234u);
    EXPECT_EQ(record.bgs[0].code, 0u) << "the acting view keeps its own";
    // Two mobile units from position 0, the warship at 9.
    const std::pair<int, uint32_t> places[] = {{0, kMobile}, {1, kOtherMobile}, {9, kWarship}};
    for (const auto& [position, unit] : places) {
      EXPECT_EQ(record.units[position].unitId, unit) << position;
    }
    EXPECT_EQ(record.units[1].requestIndex, 2);
    EXPECT_EQ(record.units[9].requestIndex, 1);
    EXPECT_EQ(record.units[2].unitId, 0u);
    EXPECT_EQ(record.situationBits, 1u) << "an attack: situation 'A'";
  }
}

// Shot allocation over fixed sources: requests with weapons of a category
// and bullet counts, a condition record's category bytes and limits.
class ShotTablesTest : public ::testing::Test {
 protected:
  // `category`: the effect code's letter, 'a'..'f'.
  void AddUnit(char category, uint8_t hitBullets, uint8_t hitImpacts, int32_t hits) {
    weapons_.emplace_back(WeaponRecord::kSize, 0);
    std::vector<uint8_t>& w = weapons_.back();
    // The letter's low five bits above the numbers, as packed effect codes hold it.
    const uint32_t code = (static_cast<uint32_t>(category) & 0x1Fu) << 27 | 1020304u;
    std::memcpy(&w[4], &code, 4);
    w[12] = hitBullets;
    w[13] = hitImpacts;
    w[14] = hitBullets;
    w[15] = hitImpacts;
    SceneRequest q;
    q.hitCount = hits;
    slate_.requests[0].push_back(q);
  }
  void Allocate(uint32_t sceneKind, int count) {
    for (size_t i = 0; i < weapons_.size(); ++i)
      slate_.requests[0][i].weaponRecord = WeaponRecord(weapons_[i].data(), weapons_[i].size());
    ScenePlan plan;
    plan.record = SceneConditionRecord(condition_.data(), condition_.size());
    for (int i = count - 1; i >= 0; --i) plan.AddRequest(i);  // any order
    plan.targetIndex = 0;
    record_ = Scene::SceneRecord();
    record_.sceneKind = sceneKind;
    AllocateShots(&record_, slate_, plan);
  }
  void Category(char letter, uint8_t mode, uint8_t hitMax, uint8_t missMax) {
    const size_t at = F::kBulletCategories + 5 * static_cast<size_t>(letter - 'a');
    condition_[at] = mode;
    condition_[at + 2] = hitMax;
    condition_[at + 4] = missMax;
  }
  std::vector<int> Keys(const Scene::ShotEntry* entries, int count, int unit = -1) const {
    std::vector<int> keys;
    for (int i = 0; i < count; ++i)
      if (entries[i].key != 0 && (unit < 0 || entries[i].unitIndex == unit))
        keys.push_back(entries[i].key);
    return keys;
  }

  Slate slate_;
  std::vector<std::vector<uint8_t>> weapons_;
  std::vector<uint8_t> condition_ = std::vector<uint8_t>(SceneConditionRecord::kSize, 0);
  Scene::SceneRecord record_;
};

TEST_F(ShotTablesTest, SequentialPlacementNumbersACategoryAcrossUnits) {
  condition_[141] = 32;
  condition_[142] = 32;
  Category('b', 3, 31, 31);
  AddUnit('b', 3, 1, 1);
  AddUnit('b', 2, 0, 1);
  Allocate(3, 2);
  EXPECT_EQ(Keys(record_.shots.hitBullets, 32, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Keys(record_.shots.hitBullets, 32, 1), (std::vector<int>{4, 5}));
  EXPECT_EQ(Keys(record_.shots.impacts, 160), (std::vector<int>{1}));
  EXPECT_TRUE(Keys(record_.shots.missBullets, 32).empty());

  // The category's four slots bound both units together: the second unit
  // finds one slot left.
  Category('b', 3, 4, 31);
  Allocate(3, 2);
  EXPECT_EQ(Keys(record_.shots.hitBullets, 32, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Keys(record_.shots.hitBullets, 32, 1), (std::vector<int>{4}));
}

TEST_F(ShotTablesTest, AllSlotScenesShareTheCountersAndIgnoreClosedCategories) {
  Category('a', 0, 0, 0);  // closed outside all-slot scenes
  AddUnit('a', 1, 1, 0);
  AddUnit('c', 1, 1, 0);
  Allocate(6, 2);
  EXPECT_EQ(Keys(record_.shots.hitBullets, 32), (std::vector<int>{1, 2}))
      << "all-slot scenes count every bullet as hitting and share the slot numbers";
  EXPECT_EQ(Keys(record_.shots.impacts, 160), (std::vector<int>{1, 2}));

  Allocate(3, 2);  // a reaction: category 'a' has no slots, 'c' none either
  EXPECT_TRUE(Keys(record_.shots.missBullets, 32).empty());
  EXPECT_TRUE(Keys(record_.shots.impacts, 160).empty());
}

TEST_F(ShotTablesTest, PlacementStopsWhenATableIsFull) {
  // Six categories of 32 impacts each would need 192 entries; the record
  // holds 160. Limits read from the record (255) exceed the table too.
  condition_[141] = 255;
  for (char letter = 'a'; letter <= 'f'; ++letter) {
    Category(letter, 3, 31, 31);
    AddUnit(letter, 40, 40, 1);
  }
  Allocate(3, 6);
  EXPECT_EQ(Keys(record_.shots.impacts, 160).size(), 160u);
  EXPECT_EQ(Keys(record_.shots.hitBullets, 32).size(), 32u);
}

TEST_F(ShotTablesTest, AUnitWithoutAWeaponPlacesNothing) {
  Category('b', 3, 31, 31);
  condition_[141] = 32;
  SceneRequest q;
  q.hitCount = 2;
  slate_.requests[0].push_back(q);
  ScenePlan plan;
  plan.record = SceneConditionRecord(condition_.data(), condition_.size());
  plan.AddRequest(0);
  record_.sceneKind = 3;
  AllocateShots(&record_, slate_, plan);
  EXPECT_TRUE(Keys(record_.shots.hitBullets, 32).empty());
  EXPECT_TRUE(Keys(record_.shots.impacts, 160).empty());
}

}  // namespace
}  // namespace Btl
