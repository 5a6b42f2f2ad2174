#include "common/source/module/battle/scenerequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/testsupport/tableimage.h"
#include "common/source/module/battle/voiceselection.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"

namespace Btl {
namespace {

using Slot = BattlePreset::UnitSlot;

constexpr uint32_t kUnitA = 130000100u;  // plain
constexpr uint32_t kUnitB = 130000200u;  // alias of C
constexpr uint32_t kUnitC = 130000300u;  // plain
constexpr uint32_t kUnitD = 130000400u;  // shown with C's model
constexpr uint32_t kUnknown = 130000900u;
constexpr uint32_t kPilot = 0x80000000u | 130000100u;

using Image = BattleTest::TableImage;

// Information: A, B -> alias C, C (its own weapon), D -> model C.
// Weapons: A 2 (linked to C 7), C 1 and 7; D none.
void InstallTables(Image* info, Image* weapon) {
  info->Header<InfomationTable>(4);
  for (const auto& [unit, link] :
       std::vector<std::pair<uint32_t, std::pair<uint32_t, size_t>>>{{kUnitA, {0, 0}},
                                                                     {kUnitB, {kUnitC, 108}},
                                                                     {kUnitC, {1, 1402}},
                                                                     {kUnitD, {kUnitC, 112}}}) {
    const size_t at = info->Record(InfoRecord::kSize);
    info->Set(at, unit, 4);
    if (link.second == 1402)
      info->Set(at + 1402, 1, 1);
    else if (link.second != 0)
      info->Set(at + link.second, link.first, 4);
  }
  info->Strings();
  ASSERT_TRUE(GetInfomationTable().SetData(info->Data(), info->bytes.size()));

  struct W {
    uint32_t unit;
    uint8_t no;
    uint16_t link;
  };
  const std::vector<W> weapons = {{kUnitA, 2, 0x0005}, {kUnitC, 1, 0x0001}, {kUnitC, 7, 0x8005}};
  weapon->Header<WeaponTable>(3);
  weapon->U32(2);
  weapon->U32(kUnitA), weapon->U32(1), weapon->U32(0);
  weapon->U32(kUnitC), weapon->U32(2), weapon->U32(1);
  for (const W& w : weapons) {
    const size_t at = weapon->Record(WeaponRecord::kSize);
    weapon->Set(at, w.no, 1);
    weapon->Set(at + 2, w.link, 2);
  }
  weapon->Strings();
  ASSERT_TRUE(GetWeaponTable().SetData(weapon->Data(), weapon->bytes.size()));
}

// A filled slot with a pilot; weapon 0 and nothing else.
Slot Fill(BattlePreset* block, int side, int index, uint32_t unit) {
  Slot slot = block->Slot(side, index);
  slot.Put32(Slot::kInUse, 1);
  slot.Put32(Slot::kUnitId, unit);
  slot.Put32(Slot::kPilotId, kPilot);
  return slot;
}

class SceneRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallTables(&info_, &weapon_); }
  void TearDown() override {
    GetInfomationTable().Clear();
    GetWeaponTable().Clear();
  }

  Image info_;
  Image weapon_;
};

TEST_F(SceneRequestTest, ThePresetCheckRejectsUnknownLeadersAndDropsOtherUnknownUnits) {
  BattlePreset block;
  Fill(&block, 0, 0, kUnitA);
  Fill(&block, 1, 0, kUnitC);
  Fill(&block, 1, 2, kUnitD);
  Fill(&block, 1, 3, kUnknown);
  EXPECT_TRUE(Slate::ValidatePreset(&block));
  EXPECT_TRUE(block.Slot(1, 2).InUse());
  EXPECT_FALSE(block.Slot(1, 3).InUse());

  Fill(&block, 1, 0, kUnknown);
  EXPECT_FALSE(Slate::ValidatePreset(&block));
}

TEST_F(SceneRequestTest, FilledSlotsBecomeRequestsWithTheirTableRecordsAndValues) {
  BattlePreset block;
  Slot a = Fill(&block, 0, 0, kUnitA);
  a.Put32(Slot::kWeaponNo, 2);
  a.PutS32(Slot::kHitCount, 3);
  a.PutS32(Slot::kAttackDamage, 1000);
  a.PutS32(Slot::kFxDamage + 0, 300);
  a.PutS32(Slot::kFxDamage + 4, 300);
  a.PutS32(Slot::kFxDamage + 8, 500);
  a.Put16(Slot::kFxIds + 2, 0xFFFF);
  a.Put32(Slot::kColor, 0x80FF0000u);
  a.Put32(Slot::kCrewIds + 4, kPilot + 1);
  a.Put32(Slot::kCrewVoices + 4, kPilot + 2);
  a.Put32(Slot::kPilotVoice, kPilot + 3);
  a.Put32(Slot::kArmyCode, 0);
  a.Put32(Slot::kUnitLevel, 61);
  a.Put32(Slot::kPilotLevel, 42);
  a.Put32(Slot::kTension, 5);
  a.Put32(Slot::kTerrainFlags, 128);
  a.Put32(Slot::kModelOffset, 0x3FC00000u);  // 1.5
  a.Put8(Slot::kStateFlagA, 1);
  a.Put8(Slot::kNoCutin, 1);
  Slot b = Fill(&block, 1, 0, kUnitB);
  b.Put32(Slot::kArmyCode, 3);
  b.Put32(Slot::kWeaponNo, 1);
  b.PutS32(Slot::kDamage, 700);
  b.PutS32(Slot::kHitCount, 2);
  b.Put32(Slot::kDestroyed, 1);
  Fill(&block, 1, 1, kUnitD).PutS32(Slot::kHitCount, 4);
  Fill(&block, 1, 2, kUnitA).Put32(Slot::kInUse, 0);  // empty slot
  Fill(&block, 1, 3, kUnknown);                       // no information record
  Fill(&block, 1, 9, kUnitC);                         // support defender not announced
  block.Put32(BattlePreset::kStageNoAt, 12);

  Slate slate;
  ASSERT_TRUE(Slate::ExpandRequests(&slate, &block));
  ASSERT_EQ(slate.requests[0].size(), 1u);
  ASSERT_EQ(slate.requests[1].size(), 2u);

  const SceneRequest& q = slate.requests[0][0];
  EXPECT_EQ(q.unitId, kUnitA);
  EXPECT_EQ(q.slotUnitId, kUnitA);
  EXPECT_EQ(q.modelUnitId, kUnitA);
  EXPECT_EQ(q.sceneUnitId, kUnitC) << "the linked weapon record's unit";
  EXPECT_EQ(q.weaponNo, 7u);
  EXPECT_EQ(q.weaponRecord.WeaponNo(), 7);
  EXPECT_EQ(q.hitCount, 3);
  EXPECT_EQ(q.attackDamage, 1000);
  EXPECT_EQ(q.baseDamage, 0) << "1000 - 1100 stops at 0";
  EXPECT_EQ(q.fxIds[1], 0xFFFFu);
  EXPECT_NEAR(q.color[0], 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(q.color[1], 1.0f);
  EXPECT_EQ(q.color[3], 0.0f) << "the slot's alpha, 0 included";
  EXPECT_EQ(q.crewIds[1], kPilot + 1);
  EXPECT_EQ(q.crewVoiceIds[1], kPilot + 2);
  EXPECT_EQ(q.crewPictureIds[1], kPilot + 1) << "no picture: the crew id";
  EXPECT_EQ(q.pilotVoiceId, kPilot + 3);
  EXPECT_EQ(q.pilotPictureId, kPilot);
  EXPECT_EQ(q.unitLevel, 61u);
  EXPECT_EQ(q.pilotLevel, 42u);
  EXPECT_EQ(q.tensionLevel, 5u);
  EXPECT_EQ(q.terrainFlags, 128u);
  EXPECT_EQ(q.modelOffset, 1.5f);
  EXPECT_EQ(q.stateFlagA, 1);
  EXPECT_EQ(q.noCutin, 1);
  EXPECT_EQ(q.tensionSkill, 0) << "the slot does not mark it";

  const SceneRequest& defender = slate.requests[1][0];
  EXPECT_EQ(defender.unitId, kUnitC) << "the alias";
  EXPECT_EQ(defender.slotUnitId, kUnitB);
  EXPECT_EQ(defender.infoRecord.UnitId(), kUnitC);
  EXPECT_EQ(defender.damage, 700);
  EXPECT_EQ(defender.hitCount, 2) << "defense kind 0 counters";
  EXPECT_EQ(defender.weaponNo, 1u);
  EXPECT_EQ(defender.destroyed, 1);
  EXPECT_EQ(defender.color, ArmyColor(3));
  EXPECT_EQ(defender.hpNow, defender.hp);
  const SceneRequest& modelled = slate.requests[1][1];
  EXPECT_EQ(modelled.unitId, kUnitD);
  EXPECT_EQ(modelled.modelUnitId, kUnitC);
  EXPECT_EQ(modelled.infoRecord.UnitId(), kUnitC);
  EXPECT_EQ(modelled.slotIndex, 1u);
  EXPECT_FALSE(modelled.weaponRecord) << "later requests may lack a weapon";

  EXPECT_EQ(slate.hitTotals[0], 3);
  EXPECT_EQ(slate.hitTotals[1], 6);
  EXPECT_FALSE(slate.counterFlag) << "the first defender is destroyed";
  EXPECT_FALSE(slate.supportFlag);
  EXPECT_EQ(slate.stageNo, 12);
}

TEST_F(SceneRequestTest, ADefenderWithoutCounterOnlyTakesDamageAndTheSupportIsRemembered) {
  BattlePreset block;
  Fill(&block, 0, 0, kUnitA).Put32(Slot::kWeaponNo, 2);
  Fill(&block, 0, 0, kUnitA).PutS32(Slot::kHitCount, 1);
  Slot b = Fill(&block, 1, 0, kUnitC);
  b.PutS32(Slot::kDamage, 300);
  b.PutS32(Slot::kHitCount, 2);
  b.PutS32(Slot::kAttackDamage, 50);
  b.Put32(Slot::kHitResult, 1);
  b.Put8(Slot::kAbilityFx, 4);
  Fill(&block, 1, 9, kUnitD);
  block.Put32(BattlePreset::kDefenseKindAt, 2);
  block.Put32(BattlePreset::kHasSupportAt, 1);

  Slate slate;
  ASSERT_TRUE(Slate::ExpandRequests(&slate, &block));
  const SceneRequest& defender = slate.requests[1][0];
  EXPECT_EQ(defender.damage, 300);
  EXPECT_EQ(defender.hitCount, 0);
  EXPECT_EQ(defender.attackDamage, 0);
  EXPECT_EQ(defender.hitResult, 0u);
  EXPECT_EQ(defender.abilityFx[0], 0);
  ASSERT_EQ(slate.requests[1].size(), 2u);
  EXPECT_EQ(slate.requests[1][1].isSupportDefender, 1);
  EXPECT_EQ(slate.supportIndex, 1u);
  EXPECT_EQ(slate.hitTotals[1], 0);
  EXPECT_TRUE(slate.supportFlag);
  EXPECT_EQ(Slate::TargetIndex(slate, 0), 1u);
  EXPECT_EQ(Slate::TargetIndex(slate, 1), 0u);

  // Without a side-0 hit the support defender is no target.
  block.Slot(0, 0).PutS32(Slot::kHitCount, 0);
  ASSERT_TRUE(Slate::ExpandRequests(&slate, &block));
  EXPECT_EQ(slate.supportIndex, 0u);
}

TEST_F(SceneRequestTest, ExpansionFailsWithoutALeaderOrItsWeaponWhereTheBattleNeedsOne) {
  struct Case {
    const char* name;
    uint32_t side0Unit;
    uint32_t side0Pilot;
    uint32_t weaponNo;
    uint32_t defenseKind;
    uint32_t battleKind;
    bool expanded;
  };
  const Case cases[] = {
      {"leader with its weapon", kUnitA, kPilot, 2, 0, 0, true},
      {"leader without a pilot", kUnitA, 0, 2, 0, 0, false},
      {"leader without a unit", 0, kPilot, 2, 0, 0, false},
      {"leader's weapon missing, the defender counters", kUnitA, kPilot, 9, 0, 0, false},
      {"leader's weapon missing, no counter", kUnitA, kPilot, 9, 1, 0, true},
      {"group battle, no weapon to pick", kUnitA, kPilot, 0, 1, 1, false},
      {"group battle, the unit's own weapon", kUnitB, kPilot, 0, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BattlePreset block;
    Slot a = Fill(&block, 0, 0, c.side0Unit);
    a.Put32(Slot::kPilotId, c.side0Pilot);
    a.Put32(Slot::kWeaponNo, c.weaponNo);
    Fill(&block, 1, 0, kUnitC).Put32(Slot::kWeaponNo, 1);
    block.Put32(BattlePreset::kDefenseKindAt, c.defenseKind);
    block.Put32(BattlePreset::kBattleKindAt, c.battleKind);
    Slate slate;
    EXPECT_EQ(Slate::ExpandRequests(&slate, &block), c.expanded);
  }
}

uint32_t Packed(const char* text) {
  Database::PackedSpecId id;
  id.Parse(text);
  return id.value;
}

// The rules data set's master data, with two changes: the crew
// character's first skill is the tension skill (effect 3340), and attack
// ability 180 (attack code 3) carries an effect word. The unit of the
// rules data set has a battle information record.
class SceneRequestMasterDataTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    std::string& abilities = tables[Database::kAbilitySpecList];
    auto u32 = [](const std::string& b, size_t at) {
      uint32_t v = 0;
      std::memcpy(&v, b.data() + at, 4);
      return v;
    };
    auto u16 = [](const std::string& b, size_t at) {
      return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                     << 8);
    };
    const size_t abilitiesAt = u32(abilities, 32), effectsAt = u32(abilities, 36);
    for (uint32_t i = 0; i < u32(abilities, 12); ++i)
      if (u16(abilities, abilitiesAt + 40 * i) == 180) abilities[abilitiesAt + 40 * i + 18] = 7;
    // 3360 becomes 3340: the effect list stays sorted.
    uint16_t tensionEffect = 0xFFFF;
    for (uint32_t i = 0; i < u32(abilities, 16); ++i) {
      const size_t at = effectsAt + 34 * i;
      if (u16(abilities, at) != 3360) continue;
      abilities[at] = static_cast<char>(3340 & 0xFF);
      abilities[at + 1] = static_cast<char>(3340 >> 8);
      tensionEffect = static_cast<uint16_t>(i);
    }
    EXPECT_NE(tensionEffect, 0xFFFF);
    std::string& characters = tables[Database::kCharacterSpecList];
    const size_t crewSkill = 28 + 112 * 1 + 60;  // the second record: kCrew
    characters[crewSkill] = static_cast<char>(tensionEffect & 0xFF);
    characters[crewSkill + 1] = static_cast<char>(tensionEffect >> 8);
    return tables;
  }
  void SetUp() override {
    RulesTest::RulesFixture::SetUp();
    info_.Header<InfomationTable>(1);
    info_.Set(info_.Record(InfoRecord::kSize), Packed("G1300U00100"), 4);
    info_.Strings();
    ASSERT_TRUE(GetInfomationTable().SetData(info_.Data(), info_.bytes.size()));
  }
  void TearDown() override {
    GetInfomationTable().Clear();
    RulesTest::RulesFixture::TearDown();
  }

  Image info_;
};

TEST_F(SceneRequestMasterDataTest, TheTensionSkillOwnCharactersWeaponAttributeAndBaseDamage) {
  Military::Character* own = Pool(0)->getCharacter(2);
  ASSERT_NE(own, nullptr);
  const std::string name = Database::GetMyCharacterParam(2).GetName();
  struct Restore {
    const std::string& name;
    ~Restore() { Database::GetMyCharacterParam(2).SetName(name.c_str()); }
  } const restore{name};
  Database::GetMyCharacterParam(2).SetName("Own Pilot");
  struct Case {
    const char* name;
    const char* pilot;
    uint8_t tensionMark;
    uint8_t usedWeapon;
    uint32_t army;
    uint16_t ownIndex;  // crew slot 1, index + 1
    int32_t attackDamage;
    uint8_t attackCode;
    uint8_t flaggedAttack;
    // Expected:
    uint8_t tensionSkill;
    uint8_t attribute;
    bool ownCharacter;
    int32_t baseDamage;
  };
  const Case cases[] = {
      {"everything set", "G1300C00200", 1, 1, 0, 3, 0, 3, 0, 1, 24, true, 0},
      {"the pilot's spec lacks the skill", "G1300C00100", 1, 1, 0, 3, 0, 3, 0, 0, 24, true, 0},
      {"the slot does not mark the skill", "G1300C00200", 0, 1, 0, 3, 0, 3, 0, 0, 24, true, 0},
      {"no weapon used", "G1300C00200", 1, 0, 0, 3, 0, 3, 0, 1, 0, true, 0},
      {"an enemy's crew is nobody's own", "G1300C00200", 1, 1, 3, 3, 0, 3, 0, 1, 24, false, 0},
      {"the group master's army", "G1300C00200", 1, 1, 6, 3, 0, 3, 0, 1, 24, true, 0},
      {"an own index beyond the own characters", "G1300C00200", 1, 1, 0, 26, 0, 3, 0, 1, 24, false,
       0},
      {"an attack ability without effects", "G1300C00200", 1, 1, 0, 0, 0, 1, 0, 1, 24, false, 800},
      {"a flagged attack", "G1300C00200", 1, 1, 0, 0, 0, 3, 1, 1, 24, false, 800},
      {"the attack did damage", "G1300C00200", 1, 1, 0, 0, 1000, 3, 0, 1, 24, false, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BattlePreset block;
    Slot a = block.Slot(0, 0);
    a.Put32(Slot::kInUse, 1);
    a.Put32(Slot::kUnitId, Packed("G1300U00100"));
    a.Put32(Slot::kPilotId, Packed(c.pilot));
    a.Put32(Slot::kCrewIds + 4, Packed("G1300C00100"));
    a.Put32(Slot::kArmyCode, c.army);
    a.Put8(Slot::kTensionSkill, c.tensionMark);
    a.Put8(Slot::kUsedWeapon, c.usedWeapon);
    a.Put32(Slot::kWeaponNo, 5);  // the bomb, attribute 24
    a.Put16(Slot::kOwnCharaIndex + 2, c.ownIndex);
    a.PutS32(Slot::kHitCount, 2);
    a.PutS32(Slot::kAttackDamage, c.attackDamage);
    a.Put8(Slot::kAbilityFx, c.attackCode);
    a.Put8(Slot::kAbilityFx + 3, c.flaggedAttack);
    a.PutS32(Slot::kFxDamage, -800);
    Slot b = block.Slot(1, 0);
    b.Put32(Slot::kUnitId, Packed("G1300U00100"));
    b.Put32(Slot::kPilotId, Packed("G1300C00100"));
    block.Put32(BattlePreset::kDefenseKindAt, 1);  // no weapon records needed

    Slate slate;
    ASSERT_TRUE(Slate::ExpandRequests(&slate, &block));
    const SceneRequest& q = slate.requests[0][0];
    EXPECT_EQ(q.tensionSkill, c.tensionSkill);
    EXPECT_EQ(q.weaponAttribute, c.attribute);
    EXPECT_EQ(q.ownCharacters[0], nullptr);
    EXPECT_EQ(q.ownCharacters[1], c.ownCharacter ? own : nullptr);
    if (c.ownCharacter) {
      EXPECT_STREQ(q.ownCharacters[1]->getName(), "Own Pilot");
    }
    EXPECT_EQ(q.baseDamage, c.baseDamage);
  }
}

TEST(ArmyColorTest, ArmiesHaveTheirColoursAndUnknownCodesTheFirst) {
  EXPECT_EQ(ArmyColor(3), (std::array<float, 4>{1.0f, 61 / 255.0f, 61 / 255.0f, 1.0f}));
  EXPECT_EQ(ArmyColor(6), (std::array<float, 4>{225 / 255.0f, 195 / 255.0f, 1.0f, 1.0f}));
  EXPECT_EQ(ArmyColor(9), ArmyColor(0));
  EXPECT_EQ(ArmyColor(0), (std::array<float, 4>{50 / 255.0f, 175 / 255.0f, 1.0f, 1.0f}));
}

// The game state's master data with a character text table, an own
// character "Kai" in own slot 3, and the battle tables above.
class CrewNameTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    Language::SetCurrentLanguage(Language::kJapanese);
    folder_.Write("data/language/japanese/CharacterSpecList_ps.tbl",
                  LanguageTest::BuildTable({{1, "Hale"}}));
    GameStateFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    InstallTables(&info_, &weapon_);
    own_.assign(Database::kMyCharacterCount * Database::BBMyCharacterParam::kSize, 0);
    Database::SetMyCharacterSection(own_.data());
    Database::GetMyCharacterParam(3).SetName("Kai");
    Military::Character* kai = Pool(0)->getMyCharacter(3);
    kai->flags |= Military::kInUse;
    kai->setSpec(Database::FindCharacterSpec(GameStateTest::kPilot), false);
  }
  void TearDown() override {
    GetSlate().Clear();
    Database::SetMyCharacterSection(nullptr);
    GetInfomationTable().Clear();
    GetWeaponTable().Clear();
    GameStateFixture::TearDown();
  }

  Image info_;
  Image weapon_;
  std::vector<uint8_t> own_;
};

// Own characters are named by the player's record, other crews by their
// character spec; the speakers of a scene are found on either side by
// unit and request index.
TEST_F(CrewNameTest, CrewSlotsNameTheirOwnCharacterOrTheirSpec) {
  const uint32_t crewSpec = 0x80000000u | 130000200u;  // G1300C00200
  BattlePreset block;
  Slot player = Fill(&block, 0, 0, kUnitA);
  player.Put32(Slot::kWeaponNo, 2);
  player.Put32(Slot::kArmyCode, 6);
  player.Put16(Slot::kOwnCharaIndex, 4);  // own slot 3
  player.Put32(Slot::kCrewIds, kPilot);
  player.Put32(Slot::kCrewIds + 4, crewSpec);
  player.Put32(Slot::kCrewIds + 8, 0x80000000u | 130000900u);  // no such spec
  Slot enemy = Fill(&block, 1, 0, kUnitC);
  enemy.Put32(Slot::kWeaponNo, 1);
  enemy.Put32(Slot::kArmyCode, 3);
  enemy.Put16(Slot::kOwnCharaIndex, 4);  // an enemy has no own characters
  enemy.Put32(Slot::kCrewIds, crewSpec);
  ASSERT_TRUE(Slate::ExpandRequests(&GetSlate(), &block));
  const SceneRequest& q = GetSlate().requests[0][0];
  const SceneRequest& e = GetSlate().requests[1][0];
  EXPECT_EQ(e.ownCharacters[0], nullptr);

  const struct {
    const SceneRequest* request;
    int slot;
    const char* name;
  } cases[] = {
      {&q, 0, "Kai"}, {&q, 1, "Hale"}, {&q, 2, ""},     {&q, 3, ""},
      {&q, 6, ""},    {&q, -1, ""},    {&e, 0, "Hale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(GetRequestCrewName(*c.request, c.slot), c.name);
  }
  EXPECT_EQ(GetSpeakerName(q.unitId, 0, 0), "Kai");
  EXPECT_EQ(GetSpeakerName(e.unitId, 0, 1), "") << "side 1's unit, its empty slot";
  EXPECT_EQ(GetSpeakerName(e.unitId, 0, 0), "Hale");
  EXPECT_EQ(GetSpeakerName(kUnitD, 0, 0), "") << "no request of that unit";
  EXPECT_EQ(GetSpeakerName(q.unitId, 1, 0), "") << "no request at that index";
}

}  // namespace
}  // namespace Btl
