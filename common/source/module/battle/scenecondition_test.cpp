#include "common/source/module/battle/scenecondition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace Btl {
namespace {

namespace F = SceneField;

constexpr uint32_t kUnitA = 130000100u;                 // G1300U00100
constexpr uint32_t kUnitB = 130000200u;                 // G1300U00200
constexpr uint32_t kWarship = 0x40000000u | 1000300u;   // G0010W00300
constexpr uint32_t kPilotA = 0x80000000u | 130000100u;  // G1300C00100
constexpr uint32_t kGeneric = 0xC0000000u | 500u;       // G0000N00500

// Little-endian bytes of a fixed-size table record under test.
struct Bytes {
  std::vector<uint8_t> b;
  explicit Bytes(size_t size) : b(size, 0) {}
  void U8(size_t at, uint8_t v) { b[at] = v; }
  void U16(size_t at, uint16_t v) {
    for (int i = 0; i < 2; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void F32(size_t at, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    U32(at, bits);
  }
};

// Two units a side that fit a record of all zeros: side 0 hits, side 1
// takes damage; the records a test needs are built in place.
struct Battle {
  Bytes record{SceneConditionRecord::kSize};
  Bytes info{InfoRecord::kSize};
  Bytes warshipInfo{InfoRecord::kSize};
  Bytes weapons[5] = {Bytes(WeaponRecord::kSize), Bytes(WeaponRecord::kSize),
                      Bytes(WeaponRecord::kSize), Bytes(WeaponRecord::kSize),
                      Bytes(WeaponRecord::kSize)};
  Slate slate;

  Battle() {
    record.U32(F::kKey, 12301);
    record.U8(F::kTargetHpMax, 100);
    info.F32(20, 10.0f);  // height
    info.U8(56, 1);       // category, terrain other
    info.U8(57, 3);       // category, g terrain
    warshipInfo.U8(56, 4);
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < 2; ++i) {
        SceneRequest q;
        q.unitId = q.sceneUnitId = q.modelUnitId = i == 0 ? kUnitA : kUnitB;
        q.pilotId = kPilotA;
        q.armyCode = side == 0 ? 0 : 3;
        q.unitLevel = q.pilotLevel = 50;
        q.tensionLevel = 2;
        q.terrainFlags = 1;
        q.maxHp = 1000;
        q.hp = 1000;
        q.infoRecord = InfoRecord(info.b.data(), info.b.size());
        slate.requests[side].push_back(q);
      }
    }
    slate.requests[0][0].hitCount = 2;
    slate.requests[1][0].damage = 200;
    slate.hitTotals[0] = 2;
    slate.stageNo = 5;
  }
  SceneConditionRecord Record() const {
    return SceneConditionRecord(record.b.data(), record.b.size());
  }
  SceneRequest& Actor() { return slate.requests[0][0]; }
  SceneRequest& Target() { return slate.requests[1][0]; }
};

TEST(SceneConditionTest, EachConditionPassesOrFailsWithItsLoggedName) {
  using Setup = std::function<void(Battle&)>;
  struct Case {
    const char* name;
    Setup setup;
    int kind;
    int side;
    int actor;
    const char* failure;  // nullptr: the record fits
  };
  const Case cases[] = {
      {"no conditions", [](Battle&) {}, 2, 0, 0, nullptr},
      {"an HP limit of 0 rejects a healthy target",
       [](Battle& b) { b.record.U8(F::kTargetHpMax, 0); }, 2, 0, 0, "被弾側HP"},
      {"side 0 only, side 1 acts", [](Battle& b) { b.record.U8(F::kStrikeSide, 1); }, 2, 1, 0,
       "先攻/後攻"},
      {"side 0 only, side 0 acts", [](Battle& b) { b.record.U8(F::kStrikeSide, 1); }, 2, 0, 0,
       nullptr},
      {"side 1 only, side 0 acts", [](Battle& b) { b.record.U8(F::kStrikeSide, 2); }, 2, 0, 0,
       "先攻/後攻"},
      {"played as often as allowed",
       [](Battle& b) {
         b.record.U8(F::kMaxPlays, 2);
         b.record.U32(F::kUseCount, 2);
       },
       2, 0, 0, "再生回数"},
      {"one play left",
       [](Battle& b) {
         b.record.U8(F::kMaxPlays, 2);
         b.record.U32(F::kUseCount, 1);
       },
       2, 0, 0, nullptr},
      {"stage equal",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 1);
         b.record.U32(F::kStageCond, 5);
       },
       2, 0, 0, nullptr},
      {"stage not equal",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 1);
         b.record.U32(F::kStageCond, 6);
       },
       2, 0, 0, "ステージ"},
      {"stage at least, below",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 2);
         b.record.U32(F::kStageCond, 6);
       },
       2, 0, 0, "ステージ"},
      {"stage at least compares unsigned",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 2);
         b.record.U32(F::kStageCond, 6);
         b.slate.stageNo = -1;
       },
       2, 0, 0, nullptr},
      {"stage at most, equal",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 3);
         b.record.U32(F::kStageCond, 5);
       },
       2, 0, 0, nullptr},
      {"stage at most, above",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 3);
         b.record.U32(F::kStageCond, 4);
       },
       2, 0, 0, "ステージ"},
      {"stage must differ",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 4);
         b.record.U32(F::kStageCond, 5);
       },
       2, 0, 0, "ステージ"},
      {"unknown stage mode passes",
       [](Battle& b) {
         b.record.U8(F::kStageMode, 7);
         b.record.U32(F::kStageCond, 9);
       },
       2, 0, 0, nullptr},
      {"player army wanted, enemy actor",
       [](Battle& b) {
         b.record.U8(F::kArmyMode, 1);
         b.Actor().armyCode = 4;
       },
       2, 0, 0, "軍"},
      {"player army wanted, group master",
       [](Battle& b) {
         b.record.U8(F::kArmyMode, 1);
         b.Actor().armyCode = 6;
       },
       2, 0, 0, nullptr},
      {"allied army wanted, player actor", [](Battle& b) { b.record.U8(F::kArmyMode, 2); }, 2, 0, 0,
       "軍"},
      {"player or allied, army 2",
       [](Battle& b) {
         b.record.U8(F::kArmyMode, 4);
         b.Actor().armyCode = 2;
       },
       2, 0, 0, nullptr},
      {"reactions test the target's army", [](Battle& b) { b.record.U8(F::kArmyMode, 1); }, 3, 0, 0,
       "軍"},
      {"enemy army wanted in a reaction", [](Battle& b) { b.record.U8(F::kArmyMode, 3); }, 3, 0, 0,
       nullptr},
      {"army mode outside 1..4 passes", [](Battle& b) { b.record.U8(F::kArmyMode, 9); }, 2, 0, 0,
       nullptr},
      {"group scene, category allowed",
       [](Battle& b) {
         b.Actor().terrainFlags = 2;  // category 3
         b.record.U8(F::kUnitCategories + 3, 12);
       },
       8, 0, 0, nullptr},
      {"group scene, category not allowed",
       [](Battle& b) {
         b.Actor().terrainFlags = 2;
         b.record.U8(F::kUnitCategories + 1, 12);
       },
       8, 0, 0, "ユニットカテゴリ"},
      {"a category number beyond the tables reads no other field",
       [](Battle& b) {
         b.info.U8(56, 100);
         b.record.U8(F::kUnitCategories + 100, 1);  // a byte of the partner list
       },
       8, 0, 0, "ユニットカテゴリ"},
      {"warships read the second category table",
       [](Battle& b) {
         b.Actor().unitId = kWarship;
         b.Actor().infoRecord = InfoRecord(b.warshipInfo.b.data(), b.warshipInfo.b.size());
         b.record.U8(F::kUnitCategories + 4, 1);
       },
       9, 0, 0, "ユニットカテゴリ"},
      {"warship category in the second table",
       [](Battle& b) {
         b.Actor().unitId = kWarship;
         b.Actor().infoRecord = InfoRecord(b.warshipInfo.b.data(), b.warshipInfo.b.size());
         b.record.U8(F::kSecondCategories + 4, 1);
       },
       9, 0, 0, nullptr},
      {"attack scenes skip the category", [](Battle&) {}, 2, 0, 0, nullptr},
      {"target group scene tests the target's category",
       [](Battle& b) {
         b.record.U8(F::kUnitCategories + 1, 0);
         b.Target().terrainFlags = 2;
         b.record.U8(F::kUnitCategories + 3, 1);
       },
       10, 0, 0, nullptr},
      {"other unit", [](Battle& b) { b.record.U32(F::kUnitCond, kUnitB); }, 2, 0, 0, "ユニットID"},
      {"same unit", [](Battle& b) { b.record.U32(F::kUnitCond, kUnitA); }, 2, 0, 0, nullptr},
      {"other pilot", [](Battle& b) { b.record.U32(F::kCharaCond, kGeneric); }, 2, 0, 0,
       "キャラID"},
      {"unit level below the minimum", [](Battle& b) { b.record.U8(F::kMinUnitLevel, 51); }, 2, 0,
       0, "ユニットレベル"},
      {"unit level at the minimum", [](Battle& b) { b.record.U8(F::kMinUnitLevel, 50); }, 2, 0, 0,
       nullptr},
      {"pilot level below the minimum", [](Battle& b) { b.record.U8(F::kMinPilotLevel, 51); }, 2, 0,
       0, "キャラレベル"},
      {"levels count only for the player's armies",
       [](Battle& b) {
         b.record.U8(F::kMinUnitLevel, 99);
         b.Actor().armyCode = 1;
       },
       2, 0, 0, nullptr},
      {"other weapon number",
       [](Battle& b) {
         b.record.U16(F::kWeaponCond, 5);
         b.Actor().weaponNo = 4;
       },
       2, 0, 0, "武装"},
      {"same weapon number",
       [](Battle& b) {
         b.record.U16(F::kWeaponCond, 5);
         b.Actor().weaponNo = 5;
       },
       2, 0, 0, nullptr},
      {"generic soldier barred",
       [](Battle& b) {
         b.record.U8(F::kNoGenericSoldier, 1);
         b.Actor().pilotId = kGeneric;
       },
       2, 0, 0, "一般兵禁止"},
      {"named pilot with the bar", [](Battle& b) { b.record.U8(F::kNoGenericSoldier, 1); }, 2, 0, 0,
       nullptr},
      {"tension 2 under a minimum of 1", [](Battle& b) { b.record.U8(F::kMinTension, 1); }, 2, 0, 0,
       "テンション"},
      {"tension 3 meets a minimum of 1",
       [](Battle& b) {
         b.record.U8(F::kMinTension, 1);
         b.Actor().tensionLevel = 3;
       },
       2, 0, 0, nullptr},
      {"tension 0 under any minimum",
       [](Battle& b) {
         b.record.U8(F::kMinTension, 1);
         b.Actor().tensionLevel = 0;
       },
       2, 0, 0, "テンション"},
      {"actor terrain without a common bit",
       [](Battle& b) {
         b.record.U8(F::kBgMode, 1);
         b.record.U16(F::kBgMask, 2 | 16);
       },
       2, 0, 0, "背景判別子"},
      {"target terrain only: actor terrain ignored",
       [](Battle& b) {
         b.record.U8(F::kBgMode, 2);
         b.record.U16(F::kBgMask, 2);
         b.Target().terrainFlags = 2;
       },
       2, 0, 0, nullptr},
      {"target terrain without a common bit",
       [](Battle& b) {
         b.record.U8(F::kBgMode, 2);
         b.record.U16(F::kBgMask, 2);
       },
       2, 0, 0, "背景判別子"},
      {"both terrains, both share a bit",
       [](Battle& b) {
         b.record.U8(F::kBgMode, 3);
         b.record.U16(F::kBgMask, 1 | 2);
         b.Target().terrainFlags = 2;
       },
       2, 0, 0, nullptr},
      {"main actor wanted, sub acts", [](Battle& b) { b.record.U8(F::kMainSub, 1); }, 2, 0, 1,
       "メイン/サブ"},
      {"sub actor wanted, main acts", [](Battle& b) { b.record.U8(F::kMainSub, 2); }, 2, 0, 0,
       "メイン/サブ"},
      {"sub actor wanted, sub acts",
       [](Battle& b) {
         b.record.U8(F::kMainSub, 2);
         b.slate.requests[0][1].hitCount = 1;
       },
       2, 0, 1, nullptr},
      {"hit wanted, missed",
       [](Battle& b) {
         b.record.U8(F::kHitMode, 1);
         b.Actor().hitCount = 0;
       },
       2, 0, 0, "ヒット/ミス"},
      {"group battle: side 0 hits when the first defender takes damage",
       [](Battle& b) {
         b.record.U8(F::kHitMode, 1);
         b.Actor().hitCount = 0;
         b.slate.battleKind = 1;
       },
       2, 0, 0, nullptr},
      {"group battle: no damage to the first defender is a miss",
       [](Battle& b) {
         b.record.U8(F::kHitMode, 1);
         b.slate.battleKind = 1;
         b.Target().damage = 0;
       },
       2, 0, 0, "ヒット/ミス"},
      {"miss wanted, hit", [](Battle& b) { b.record.U8(F::kHitMode, 2); }, 2, 0, 0, "ヒット/ミス"},
      {"hit without ability wanted, ability shown",
       [](Battle& b) {
         b.record.U8(F::kHitMode, 3);
         b.Actor().abilityFx[2] = 1;
       },
       2, 0, 0, "ヒット/ミス"},
      {"hit without ability; byte 3 is no ability",
       [](Battle& b) {
         b.record.U8(F::kHitMode, 3);
         b.Actor().abilityFx[3] = 1;
       },
       2, 0, 0, nullptr},
      {"miss with ability",
       [](Battle& b) {
         b.record.U8(F::kHitMode, 4);
         b.Actor().hitCount = 0;
         b.Actor().abilityFx[1] = 3;
       },
       2, 0, 0, nullptr},
      {"side without hits wanted, side hit", [](Battle& b) { b.record.U8(F::kHitMode, 5); }, 2, 0,
       0, "ヒット/ミス"},
      {"side without hits",
       [](Battle& b) {
         b.record.U8(F::kHitMode, 5);
         b.slate.hitTotals[0] = 0;
       },
       2, 0, 0, nullptr},
      {"ability wanted, none shown", [](Battle& b) { b.record.U8(F::kAbilityMode, 1); }, 2, 0, 0,
       "アビリティ"},
      {"destroyed target wanted", [](Battle& b) { b.record.U8(F::kOutMode, 1); }, 2, 0, 0,
       "アウト"},
      {"surviving target wanted, destroyed",
       [](Battle& b) {
         b.record.U8(F::kOutMode, 2);
         b.Target().destroyed = 1;
       },
       2, 0, 0, "アウト"},
      {"kind 4: target too low", [](Battle& b) { b.record.F32(F::kMinHeight, 12.0f); }, 4, 0, 0,
       "Yオフセット"},
      {"kind 4: target high enough", [](Battle& b) { b.record.F32(F::kMinHeight, 10.0f); }, 4, 0, 0,
       nullptr},
      {"kind 4: a NaN minimum never fits", [](Battle& b) { b.record.F32(F::kMinHeight, NAN); }, 4,
       0, 0, "Yオフセット"},
      {"other kinds ignore the height", [](Battle& b) { b.record.F32(F::kMinHeight, 12.0f); }, 2, 0,
       0, nullptr},
      {"other target unit", [](Battle& b) { b.record.U32(F::kTargetUnitCond, kUnitB); }, 2, 0, 0,
       "被弾側ユニット"},
      {"kind 14 ignores the target's ids",
       [](Battle& b) {
         b.record.U32(F::kTargetUnitCond, kUnitB);
         b.record.U32(F::kTargetCharaCond, kGeneric);
         b.record.U8(F::kUnitCategories + 1, 1);
       },
       14, 0, 0, nullptr},
      {"other target pilot", [](Battle& b) { b.record.U32(F::kTargetCharaCond, kGeneric); }, 2, 0,
       0, "被弾側キャラ"},
      {"target HP above the percentage",
       [](Battle& b) {
         b.record.U8(F::kTargetHpMax, 50);
         b.Target().hp = 510;
       },
       2, 0, 0, "被弾側HP"},
      {"target HP at the percentage",
       [](Battle& b) {
         b.record.U8(F::kTargetHpMax, 50);
         b.Target().hp = 509;
       },
       2, 0, 0, nullptr},
      {"damage share of maximum HP at the limit",
       [](Battle& b) {
         b.record.U8(F::kTargetDamageMax, static_cast<uint8_t>(-50));
         b.Target().damage = 500;
       },
       2, 0, 0, nullptr},
      {"damage share of maximum HP above the limit",
       [](Battle& b) {
         b.record.U8(F::kTargetDamageMax, static_cast<uint8_t>(-50));
         b.Target().damage = 510;
       },
       2, 0, 0, "被弾側ダメージ"},
      {"damage share of current HP above the limit",
       [](Battle& b) {
         b.record.U8(F::kTargetDamageMax, 30);
         b.Target().hp = 100;
         b.Target().damage = 31;
       },
       2, 0, 0, "被弾側ダメージ"},
      {"target weapon without the machine's record",
       [](Battle& b) { b.record.U16(F::kTargetWeaponCond, 1); }, 2, 0, 0, "被弾側武装"},
      {"kinds 11 and 12 skip the target",
       [](Battle& b) {
         b.record.U8(F::kOutMode, 1);
         b.record.U8(F::kUnitCategories + 1, 1);
       },
       11, 0, 0, nullptr},
      {"only the first failure is logged",
       [](Battle& b) {
         b.record.U8(F::kStrikeSide, 2);
         b.record.U8(F::kMaxPlays, 1);
         b.record.U32(F::kUseCount, 1);
       },
       2, 0, 0, "先攻/後攻"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle battle;
    c.setup(battle);
    native::testing::LogCapture log;
    const bool fits =
        SceneCondition::Matches(battle.Record(), battle.slate, c.kind, c.side, c.actor, 0);
    EXPECT_EQ(fits, c.failure == nullptr);
    if (c.failure == nullptr) {
      EXPECT_EQ(log.Text(), "");
    } else {
      EXPECT_EQ(log.Text(), std::string("@0>   #00123_01 : ") + c.failure + "条件の不一致\n");
    }
  }
}

TEST(SceneConditionTest, MissingRequestsNeverFitAndLogNothing) {
  Battle battle;
  battle.record.U8(F::kUnitCategories + 1, 1);
  native::testing::LogCapture log;
  EXPECT_FALSE(SceneCondition::Matches(battle.Record(), battle.slate, 2, 0, 5, 0));
  EXPECT_FALSE(SceneCondition::Matches(battle.Record(), battle.slate, 3, 0, 0, 7));
  EXPECT_FALSE(SceneCondition::Matches(battle.Record(), battle.slate, 2, 2, 0, 0));
  EXPECT_TRUE(SceneCondition::Matches(battle.Record(), battle.slate, 11, 0, 0, 7));
  EXPECT_EQ(log.Text(), "");
}

// Side 0 of `battle` grows to `count` requests, each firing a weapon of
// category 'a' with `bullets` bullets whether it hits or misses.
void ArmSide(Battle* battle, int count, uint8_t bullets) {
  std::vector<SceneRequest>& side = battle->slate.requests[0];
  const SceneRequest member = side[1];
  side.resize(static_cast<size_t>(count), member);
  for (int i = 0; i < count; ++i) {
    Bytes& weapon = battle->weapons[i];
    weapon.U32(4, 1u << 27);  // effect code with the letter 'a'
    weapon.U8(12, bullets);
    weapon.U8(14, bullets);
    side[static_cast<size_t>(i)].weaponRecord = WeaponRecord(weapon.b.data(), weapon.b.size());
    side[static_cast<size_t>(i)].hitCount = 1;
  }
}

TEST(SceneConditionTest, BulletsAreAllocatedWithinTheRecordsLimits) {
  using Setup = std::function<void(Battle&)>;
  struct Case {
    const char* name;
    Setup setup;
    int leader;
    std::vector<int> expected;
    const char* failure;
  };
  auto categoryA = [](Battle& b, uint8_t mode, uint8_t hitMin, uint8_t hitMax) {
    b.record.U8(F::kBulletCategories + 0, mode);
    b.record.U8(F::kBulletCategories + 1, hitMin);
    b.record.U8(F::kBulletCategories + 2, hitMax);
    b.record.U8(F::kBulletCategories + 4, 9);
  };
  const Case cases[] = {
      {"no limits: the leader, the requests after it, then those before it but 0",
       [&](Battle& b) { categoryA(b, 1, 0, 9); },
       2,
       {2, 3, 1},
       nullptr},
      {"leader 0 stands alone", [&](Battle& b) { categoryA(b, 1, 0, 9); }, 0, {0}, nullptr},
      {"203 takes at least 2 and at most 3 hitting bullets",
       [&](Battle& b) {
         categoryA(b, 1, 0, 9);
         b.record.U16(F::kHitBullets, 203);
         b.record.U16(F::kMissBullets, 9999);
         ArmSide(&b, 5, 1);
       },
       1,
       {1, 2, 3},
       nullptr},
      {"203 with a single hitting request",
       [&](Battle& b) {
         categoryA(b, 1, 0, 9);
         b.record.U16(F::kHitBullets, 203);
         b.record.U16(F::kMissBullets, 9999);
         for (size_t i = 2; i < 4; ++i) b.slate.requests[0][i].hitCount = 0;
       },
       1,
       {},
       "最小バレット数"},
      {"mode 1: 3 bullets count 3 against the minimum, 1 against the maxima",
       [&](Battle& b) {
         categoryA(b, 1, 0, 2);
         b.record.U8(F::kBulletMode, 1);
         b.record.U16(F::kHitBullets, 302);
         b.record.U16(F::kMissBullets, 9999);
         ArmSide(&b, 3, 3);
       },
       1,
       {1, 2},
       nullptr},
      {"mode 3: a leader firing more than the maximum fails the allocation",
       [&](Battle& b) {
         categoryA(b, 1, 0, 9);
         b.record.U8(F::kBulletMode, 3);
         b.record.U16(F::kHitBullets, 2);
         b.record.U16(F::kMissBullets, 9999);
         ArmSide(&b, 3, 3);
       },
       1,
       {},
       "バレット"},
      {"a later request that does not fit is left out",
       [&](Battle& b) {
         categoryA(b, 1, 0, 9);
         b.weapons[2].U32(4, 0);  // no category letter
       },
       1,
       {1, 3},
       nullptr},
      {"taken, support and weaponless requests are passed over",
       [&](Battle& b) {
         categoryA(b, 1, 0, 9);
         ArmSide(&b, 5, 1);
         b.slate.requests[0][2].isTaken = 1;
         b.slate.requests[0][3].isSupportDefender = 1;
         b.slate.requests[0][4].weaponRecord = WeaponRecord();
       },
       1,
       {1},
       nullptr},
      {"ability mode 2: members carry the leader's effects",
       [&](Battle& b) {
         categoryA(b, 1, 0, 9);
         b.record.U8(F::kAbilityMode, 2);
         for (size_t i = 1; i < 4; ++i) b.slate.requests[0][i].abilityFx = {5, 0, 0, 0};
         b.slate.requests[0][3].abilityFx = {5, 0, 0, 1};
       },
       1,
       {1, 2},
       nullptr},
      {"ability mode 1: a leader without effects fails",
       [&](Battle& b) {
         categoryA(b, 1, 0, 9);
         b.record.U8(F::kAbilityMode, 1);
       },
       1,
       {},
       "バレット"},
      {"category without room",
       [&](Battle& b) {
         categoryA(b, 1, 0, 0);
         b.record.U8(F::kBulletCategories + 4, 0);
       },
       1,
       {},
       "バレット"},
      {"category wanting more hits than shown",
       [&](Battle& b) { categoryA(b, 3, 4, 9); },
       1,
       {},
       "バレットカテゴリ"},
      {"category minimum met", [&](Battle& b) { categoryA(b, 3, 3, 9); }, 1, {1, 2, 3}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle battle;
    battle.record.U16(F::kHitBullets, 9999);
    battle.record.U16(F::kMissBullets, 9999);
    ArmSide(&battle, 4, 1);
    c.setup(battle);
    native::testing::LogCapture log;
    EXPECT_EQ(SceneCondition::AllocateBullets(battle.Record(), battle.slate.requests[0], c.leader),
              c.expected);
    EXPECT_EQ(log.Text(), c.failure == nullptr
                              ? std::string()
                              : std::string("@0>   #00123_01 : ") + c.failure + "条件の不一致\n");
  }
}

TEST(SceneConditionTest, PartnersAreFoundInOrderWithoutTakingARequestTwice) {
  Battle battle;
  std::vector<SceneRequest>& side = battle.slate.requests[0];
  const SceneRequest member = side[1];
  side.resize(4, member);
  side[3].unitId = kUnitA;
  side[3].weaponNo = 2;
  // Partner 0: any unit B; partner 1: unit B again; partner 2: unit A
  // with weapon 2 (request 0 is the leader, never a partner).
  battle.record.U32(F::kPartners, kUnitB);
  battle.record.U32(F::kPartners + 16, kUnitB);
  battle.record.U32(F::kPartners + 32, kUnitA);
  battle.record.U16(F::kPartners + 32 + 12, 2);
  std::array<int, F::kPartnerCount> partners{};
  EXPECT_TRUE(SceneCondition::FindPartners(battle.Record(), side, &partners));
  EXPECT_EQ(partners, (std::array<int, 3>{1, 2, 3}));

  side[3].weaponNo = 1;
  EXPECT_FALSE(SceneCondition::FindPartners(battle.Record(), side, &partners));
  EXPECT_EQ(partners, (std::array<int, 3>{1, 2, -1}));

  // An empty partner entry ends the list.
  battle.record.U32(F::kPartners + 16, 0);
  EXPECT_TRUE(SceneCondition::FindPartners(battle.Record(), side, &partners));
  EXPECT_EQ(partners, (std::array<int, 3>{1, -1, -1}));
}

}  // namespace
}  // namespace Btl
