#include "common/source/module/battle/cutins.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/testsupport/tableimage.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace Btl {
namespace {

constexpr uint32_t kUnit = 130000100u;                   // G1300U00100
constexpr uint32_t kPilot = 0x80000000u | 130000100u;    // G1300C00100
constexpr uint32_t kPicture = 0x80000000u | 130000200u;  // G1300C00200
constexpr uint32_t kCrewA = 0x80000000u | 130000300u;    // G1300C00300
constexpr uint32_t kCrewB = 0x80000000u | 130000400u;    // G1300C00400
constexpr uint32_t kSame = 0x80000000u | 130000500u;     // the same as kCrewB
constexpr uint32_t kTargetPilot = 0x80000000u | 130000600u;

std::string Text(uint32_t id) { return Database::PackedSpecId{id}.ToString(); }

using Image = BattleTest::TableImage;

// One entry of the cut-in table.
struct Entry {
  uint32_t nameId;
  uint8_t type, mask, army, tension;
  uint16_t weaponCond;
  uint32_t owner, unitCond, targetCond, stageCond;
};

// A data folder with general-character packages for some ids, a cut-in
// table and the alias kSame -> kCrewB; the shared engine is restored after
// each test.
class CutinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetSharedRandom();
    Image same;
    same.Header<CutinSameTable>(1);
    same.U32(kSame);
    same.U32(kCrewB);
    same_ = same;
    ASSERT_TRUE(GetCutinSameTable().SetData(same_.Data(), same_.bytes.size()));
  }
  void TearDown() override {
    GetCutinTable().Clear();
    GetCutinSameTable().Clear();
    GetSharedRandom() = saved_;
  }
  void Package(uint32_t id) { folder_.Write(GeneralCutinPath(id), "zip"); }
  void Cutins(const std::vector<Entry>& entries) {
    cutins_ = Image();
    cutins_.Header<CutinTable>(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      const size_t at = cutins_.Record(CutinRecord::kSize);
      cutins_.Set(at, e.nameId, 4);
      cutins_.Set(at + 4, e.type, 1);
      cutins_.Set(at + 6, e.mask, 1);
      cutins_.Set(at + 7, e.army, 1);
      cutins_.Set(at + 8, e.tension, 1);
      cutins_.Set(at + 10, e.weaponCond, 2);
      cutins_.Set(at + 12, e.owner, 4);
      cutins_.Set(at + 16, e.unitCond, 4);
      cutins_.Set(at + 20, e.targetCond, 4);
      cutins_.Set(at + 24, e.stageCond, 4);
    }
    cutins_.Strings({{1, "ci_one"}, {2, "ci_two"}, {3, "ci_three"}});
    ASSERT_TRUE(GetCutinTable().SetData(cutins_.Data(), cutins_.bytes.size()));
  }
  static SceneRequest Request(uint32_t pilot) {
    SceneRequest q;
    q.unitId = q.sceneUnitId = q.modelUnitId = kUnit;
    q.pilotId = q.pilotVoiceId = pilot;
    q.pilotPictureId = kPicture;
    return q;
  }
  // A record of the scene kind whose unit 0 is kUnit.
  static Scene::SceneRecord UnitRecord(uint32_t sceneKind) {
    Scene::SceneRecord record;
    record.sceneKind = sceneKind;
    record.units[0].unitId = kUnit;
    return record;
  }
  // A slate of kPilot's request on side 0 against kTargetPilot's on side 1.
  static Slate PilotAgainstTarget() {
    Slate slate;
    slate.requests[0].push_back(Request(kPilot));
    slate.requests[1].push_back(Request(kTargetPilot));
    return slate;
  }

  ScriptTest::DataFolder folder_;
  MersenneTwister saved_;
  Image same_;
  Image cutins_;
};

TEST_F(CutinTest, ATableEntryFitsOnlyWhenEveryConditionHolds) {
  struct Case {
    const char* name;
    Entry entry;
    uint8_t mask = 64;
    uint32_t army = 0;
    uint32_t tension = 0;
    uint8_t enemySide = 0;
    bool fits;
  };
  const Entry plain{1, 1, 64, 0, 0, 0, kPilot, 0, 0, 0};
  auto with = [&](auto change) {
    Entry e = plain;
    change(e);
    return e;
  };
  const Case cases[] = {
      {"a plain entry of the pilot", plain, 64, 0, 0, 0, true},
      {"no common mask bit", plain, 128, 0, 0, 0, false},
      {"type 2 on the enemy's half", with([](Entry& e) { e.type = 2; }), 64, 0, 0, 1, false},
      {"type 2 on the own half", with([](Entry& e) { e.type = 2; }), 64, 0, 0, 0, true},
      {"army 1 for the player", with([](Entry& e) { e.army = 1; }), 64, 6, 0, 0, true},
      {"army 1 for an enemy", with([](Entry& e) { e.army = 1; }), 64, 3, 0, 0, false},
      {"army 2 for the guest", with([](Entry& e) { e.army = 2; }), 64, 1, 0, 0, true},
      {"army 2 for the player", with([](Entry& e) { e.army = 2; }), 64, 0, 0, 0, false},
      {"army 3 for an enemy", with([](Entry& e) { e.army = 3; }), 64, 5, 0, 0, false},
      {"army 3 for the guest", with([](Entry& e) { e.army = 3; }), 64, 1, 0, 0, true},
      {"army 4 for the friend", with([](Entry& e) { e.army = 4; }), 64, 2, 0, 0, false},
      {"army 4 for an enemy", with([](Entry& e) { e.army = 4; }), 64, 4, 0, 0, true},
      {"tension 0 passes any tension byte", with([](Entry& e) { e.tension = 3; }), 64, 0, 0, 0,
       true},
      {"tension below the byte + 1", with([](Entry& e) { e.tension = 3; }), 64, 0, 3, 0, false},
      {"tension at the byte + 1", with([](Entry& e) { e.tension = 3; }), 64, 0, 4, 0, true},
      {"another unit", with([](Entry& e) { e.unitCond = kUnit + 100; }), 64, 0, 0, 0, false},
      {"the unit", with([](Entry& e) { e.unitCond = kUnit; }), 64, 0, 0, 0, true},
      {"another weapon", with([](Entry& e) { e.weaponCond = 4; }), 64, 0, 0, 0, false},
      {"the weapon", with([](Entry& e) { e.weaponCond = 3; }), 64, 0, 0, 0, true},
      {"the stage it names is excluded", with([](Entry& e) { e.stageCond = 1010; }), 64, 0, 0, 0,
       false},
      {"another stage", with([](Entry& e) { e.stageCond = 1011; }), 64, 0, 0, 0, true},
      {"the target's pilot", with([](Entry& e) { e.targetCond = kTargetPilot; }), 64, 0, 0, 0,
       true},
      {"another target pilot", with([](Entry& e) { e.targetCond = kPilot; }), 64, 0, 0, 0, false},
  };
  Slate slate;
  slate.stageNo = 1010;
  slate.requests[0].push_back(Request(kPilot));
  slate.requests[1].push_back(Request(kTargetPilot));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cutins({c.entry});
    Scene::SceneRecord record;
    record.isEnemySide = c.enemySide;
    SceneRequest q = Request(kPilot);
    q.weaponNo = 3;
    q.armyCode = c.army;
    q.tensionLevel = c.tension;
    ASSERT_EQ(GetCutinTable().FindAll(kPilot).size(), 1u);
    EXPECT_EQ(CutinMatches(GetCutinTable().FindAll(kPilot)[0], record, slate, q, c.mask), c.fits);
  }
}

TEST_F(CutinTest, ThePilotsFirstFittingEntryBecomesTheCharacterAndSpecialCutin) {
  Cutins({{1, 0, 64, 4, 0, 0, kPilot, 0, 0, 0},        // army 4: not for the player
          {2, 1, 64 | 128, 0, 0, 0, kPilot, 0, 0, 0},  // type 1: never mirrored
          {3, 0, 64, 0, 0, 0, kPilot, 0, 0, 0}});
  Slate slate = PilotAgainstTarget();
  Scene::SceneRecord record = UnitRecord(2);  // the focus unit leads: request 0
  record.isEnemySide = 1;
  BuildCutins(&record, slate);
  EXPECT_EQ(record.cutins.hasSpecial, 1);
  EXPECT_STREQ(record.cutins.special.name, "ci_two");
  ASSERT_EQ(record.cutins.slots[0].kind, 1u);
  EXPECT_STREQ(record.cutins.slots[0].chara.name, "ci_two");
  EXPECT_EQ(record.cutins.slots[0].chara.chara, kPilot);
  EXPECT_EQ(record.cutins.slots[0].mirror, 0) << "a type-1 cut-in is not mirrored";
  EXPECT_EQ(record.cutins.slots[1].kind, 0u);

  // A unit that shows no cut-ins gets none.
  slate.requests[0][0].noCutin = 1;
  Scene::SceneRecord none = UnitRecord(2);
  BuildCutins(&none, slate);
  EXPECT_EQ(none.cutins.hasSpecial, 0);
  EXPECT_EQ(none.cutins.slots[0].kind, 0u);
}

TEST_F(CutinTest, GeneralCutinsNeedThePackageAndNeverGoToUnitsWithoutCutins) {
  Package(kPilot);
  Military::Character own;
  struct Case {
    const char* name;
    uint32_t sceneKind;
    uint8_t noCutin;
    bool ownPilot;
    uint32_t slot;
    uint32_t situation;
  };
  // Kind 5: a destruction (slot 1, situation 2); kind 11: a result whose
  // unit ends in state 2 (situation 3); kind 3: a reaction whose leader
  // fired (situation 0 without damage).
  const Case cases[] = {
      {"destruction", 5, 0, false, 1, 2}, {"destruction, no cut-ins", 5, 1, false, 0, 0},
      {"result", 11, 0, true, 0, 3},      {"result, no cut-ins", 11, 1, true, 0, 0},
      {"reaction", 3, 0, false, 1, 0},    {"reaction, no cut-ins", 3, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slate slate = PilotAgainstTarget();
    SceneRequest& q = slate.requests[0][0];
    q.noCutin = c.noCutin;
    q.hp = 1000;
    if (c.ownPilot) q.ownCharacters[0] = &own;
    Scene::SceneRecord record = UnitRecord(c.sceneKind);
    record.side = record.targetSide = 0;
    if (c.sceneKind == 3) {
      // The reaction stages the other side; its focus is entry 10.
      record.side = 1;
      record.isReaction = 1;
      record.units[10].unitId = kUnit;
      record.shots.hitBullets[0].key = 1;
      record.shots.hitBullets[0].unitIndex = 0;
    }
    BuildCutins(&record, slate);
    for (uint32_t s = 0; s < 2; ++s) {
      const Scene::CutinSlot& slot = record.cutins.slots[s];
      if (c.noCutin != 0 || s != c.slot) {
        EXPECT_EQ(slot.kind, 0u) << "slot " << s;
        continue;
      }
      ASSERT_EQ(slot.kind, 2u) << "slot " << s;
      EXPECT_EQ(slot.generalChara, kPilot);
      EXPECT_EQ(slot.generalKind, c.situation);
    }
  }
}

TEST_F(CutinTest, MakeCutinRequestShowsThePictureOfOwnCharactersAndTensionSkills) {
  Military::Character own;
  struct Case {
    const char* name;
    bool ownPilot;
    uint8_t tensionSkill;
    uint32_t pilot;
    uint32_t shown;
  };
  const Case cases[] = {
      {"a plain pilot", false, 0, kPilot, kPilot},
      {"an own character", true, 0, kPilot, kPicture},
      {"the tension skill", false, 1, kPilot, kPicture},
      {"through the alias table", false, 0, kSame, kCrewB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneRequest q = Request(c.pilot);
    q.tensionSkill = c.tensionSkill;
    if (c.ownPilot) q.ownCharacters[0] = &own;
    EXPECT_EQ(Text(MakeCutinRequest(q).pilotId), Text(c.shown));
  }
}

TEST_F(CutinTest, CrossCutinsTakeTheCrewWithPackagesAndAlwaysDrawTheirTwoLayouts) {
  Package(kCrewA);
  Package(kCrewB);
  Package(kPicture);
  Military::Character own;
  // Listed crew slots in slot order: 0 (kPilot, no package), 2 and 4.
  std::vector<uint8_t> animation(SceneConditionRecord::kSize, 0);
  animation[239] = 1;
  for (int c : {0, 2, 4}) animation[240 + 4 * static_cast<size_t>(c)] = 1;
  const SceneConditionRecord record(animation.data(), animation.size());
  struct Case {
    const char* name;
    uint32_t crew2, crew4;
    bool ownCrew4;
    std::vector<uint32_t> faces;  // empty: no cross cut-in
  };
  const Case cases[] = {
      {"two crew members with packages", kCrewA, kSame, false, {kCrewA, kCrewB}},
      {"only one package", kCrewA, kTargetPilot, false, {}},
      {"an own character shows its picture", kCrewA, kTargetPilot, true, {kCrewA, kPicture}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneRequest q = Request(kPilot);
    q.crewIds = {kPilot, 0, c.crew2, 0, c.crew4, 0};
    q.crewVoiceIds = q.crewIds;
    q.crewPictureIds = {kPilot, 0, c.crew2, 0, kPicture, 0};
    if (c.ownCrew4) q.ownCharacters[4] = &own;
    Scene::SceneRecord scene;
    scene.isEnemySide = 1;
    MersenneTwister::Seed(GetSharedRandom(), 7u);
    MersenneTwister reference(7u);
    const int32_t kindA = MersenneTwister::NextInt(reference, 0, 2);
    const int32_t kindB = MersenneTwister::NextInt(reference, 0, 2);
    BuildCrewCross(&scene, q, record);
    EXPECT_EQ(MersenneTwister::Next(GetSharedRandom()), MersenneTwister::Next(reference))
        << "exactly the two layout draws";
    const Scene::CutinSlot& slot = scene.cutins.slots[0];
    if (c.faces.empty()) {
      EXPECT_EQ(slot.kind, 0u);
      EXPECT_EQ(slot.crossCharas[0].present, 0) << "nothing is stored";
      continue;
    }
    ASSERT_EQ(slot.kind, 3u);
    EXPECT_EQ(slot.crossKindA, static_cast<uint32_t>(kindA));
    EXPECT_EQ(slot.crossKindB, static_cast<uint32_t>(kindB));
    EXPECT_EQ(slot.mirror, 1);
    for (size_t i = 0; i < 4; ++i) {
      const bool present = i < c.faces.size();
      EXPECT_EQ(slot.crossCharas[i].present, present ? 1 : 0) << i;
      if (present) {
        EXPECT_EQ(Text(slot.crossCharas[i].chara), Text(c.faces[i])) << i;
      }
    }
  }
}

// A length-delimited protobuf field (tags and lengths below 16384).
std::string Field(uint32_t number, const std::string& value) {
  std::string out;
  auto varint = [&out](uint32_t v) {
    while (v >= 0x80) {
      out += static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    out += static_cast<char>(v);
  };
  varint(number << 3 | 2);
  varint(static_cast<uint32_t>(value.size()));
  return out + value;
}

TEST_F(CutinTest, CockpitBackgroundsComeFromTheResidentTableWithinSixCharacters) {
  const uint32_t ab = uint32_t{'A'} << 24 | uint32_t{'B'} << 16;
  EXPECT_EQ(GetCockpitBgName(ab | 12), "") << "no table loaded";
  auto row = [](const std::string& key, const std::string& value) {
    return Field(1000, Field(1, key) + Field(2, value));
  };
  folder_.Write(Scene::kCockpitBgTablePath, row("AB_012", "cb_006") + row("AB_013", "seven_7"));
  Scene::LoadResidentTables();
  EXPECT_EQ(GetCockpitBgName(ab | 12), "cb_006");
  EXPECT_EQ(GetCockpitBgName(ab | 13), "") << "seven characters are too many";
  EXPECT_EQ(GetCockpitBgName(ab | 14), "") << "no row";
  Scene::ReleaseResidentTables();
}

TEST_F(CutinTest, AnAuthoredCutinOfTheSituationComesBeforeTheGeneralOne) {
  Package(kPilot);
  // A result whose unit ends in state 2: situation 3, mask 4.
  Cutins({{1, 0, 8, 0, 0, 0, kPilot, 0, 0, 0}, {2, 0, 4, 0, 0, 0, kPilot, 0, 0, 0}});
  Slate slate = PilotAgainstTarget();
  Scene::SceneRecord record = UnitRecord(11);
  record.isEnemySide = 1;
  BuildCutins(&record, slate);
  const Scene::CutinSlot& slot = record.cutins.slots[0];
  ASSERT_EQ(slot.kind, 1u);
  EXPECT_STREQ(slot.chara.name, "ci_two");
  EXPECT_EQ(slot.chara.hasGeneralKind, 1);
  EXPECT_EQ(slot.chara.generalKind, 3u);
  EXPECT_EQ(slot.mirror, 1) << "slot 0 follows the record's half";
}

TEST_F(CutinTest, AnAttackOnTheTargetGivesTheTargetAGeneralCutinAndTheAttackerItsOwn) {
  Package(kTargetPilot);
  Cutins({{1, 0, 64, 0, 0, 0, kPilot, 0, 0, 0}});
  Slate slate = PilotAgainstTarget();
  Scene::SceneRecord record = UnitRecord(4);
  record.anyDamage = 1;
  BuildCutins(&record, slate);
  EXPECT_EQ(record.cutins.slots[0].kind, 1u) << "the attacker's character cut-in";
  const Scene::CutinSlot& target = record.cutins.slots[1];
  ASSERT_EQ(target.kind, 2u);
  EXPECT_EQ(target.generalChara, kTargetPilot);
  EXPECT_EQ(target.generalKind, 1u) << "the attack did damage";
  EXPECT_EQ(target.mirror, 1) << "slot 1 opposes the record's half";

  slate.requests[1][0].noCutin = 1;
  Scene::SceneRecord quiet = UnitRecord(4);
  BuildCutins(&quiet, slate);
  EXPECT_EQ(quiet.cutins.slots[1].kind, 0u);
  EXPECT_EQ(quiet.cutins.slots[0].kind, 1u);
}

TEST_F(CutinTest, AUnitCrossCutinTakesTheShownPilotsFirstAndAtMostFour) {
  // Requests 0..6 of side 0; the record shows 3 and 1 (positions 0, 1).
  // Request 2 shows no cut-ins, request 4's pilot has no package.
  const uint32_t pilots[] = {kPilot, kCrewA, kCrewB, kSame, kTargetPilot, kPicture, kCrewA};
  for (uint32_t id : {kPilot, kCrewA, kCrewB, kPicture}) Package(id);
  Slate slate;
  for (uint32_t pilot : pilots) slate.requests[0].push_back(Request(pilot));
  slate.requests[0][2].noCutin = 1;
  slate.requests[0][5].pilotPictureId = kCrewB;  // a plain pilot shows its own face
  slate.requests[1].push_back(Request(kTargetPilot));
  Scene::SceneRecord record = UnitRecord(8);
  record.units[0].requestIndex = 3;
  record.units[0].voiceIds[0] = kSame;
  record.units[1].unitId = kUnit;
  record.units[1].requestIndex = 1;
  record.units[1].voiceIds[0] = kCrewA;
  BuildCutins(&record, slate);
  const Scene::CutinSlot& slot = record.cutins.slots[0];
  ASSERT_EQ(slot.kind, 3u);
  // 3 (kSame: kCrewB), 1, then 0 and 5; 2 shows none, 4 has no package;
  // 6 would be the fifth.
  const uint32_t faces[] = {kCrewB, kCrewA, kPilot, kPicture};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(slot.crossCharas[i].present, 1) << i;
    EXPECT_EQ(Text(slot.crossCharas[i].chara), Text(faces[i])) << i;
  }
  EXPECT_EQ(slot.crossCharas[0].voiceChara, kSame) << "the voice stays the pilot's own";
}

}  // namespace
}  // namespace Btl
