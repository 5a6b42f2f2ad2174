// The unit parameter functions as a stage script calls them on the running
// sample stage: machine values, crew stats, specs and aptitudes; weapon
// overrides, forbidden weapons and abilities, and option parts of a
// computer-side machine. Bad ids and indices change nothing and never
// fail the script.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

class ScriptUnitParametersTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    RunningMapTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    runner_ = dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner_, nullptr);
    const Stage* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
    ASSERT_NE(stage, nullptr);
    // Two computer-side units with a machine and a pilot (every unit of the
    // sample stage is in the computer players' pool).
    const auto& units = stage->GetUnits();
    for (size_t i = 0; i < units.size() && other_ == nullptr; ++i) {
      Unit* unit = units[i].get();
      const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
      if (member == nullptr || unit->GetUnitRecord() == nullptr ||
          unit->GetCharacter(0) == nullptr || member->isWarship() || member->owner != 1)
        continue;
      (enemy_ == nullptr ? enemyId_ : otherId_) = static_cast<int32_t>(i);
      (enemy_ == nullptr ? enemy_ : other_) = unit;
    }
    ASSERT_NE(enemy_, nullptr);
    ASSERT_NE(other_, nullptr);
    ASSERT_EQ(Run("U = " + std::to_string(enemyId_) + " P = " + std::to_string(otherId_) +
                  " function par(t) return table.concat({t.Hp, t.MaxHp, t.En, t.MaxEn, t.Attack,"
                  " t.Defense, t.Mobility, t.Move}, ',') end return 'ok'"),
              "ok");
  }

  // Runs `code` as a chunk on a thread of the map's own runner; what it
  // returns as text ("nil" for nothing, "error: ..." when it failed).
  std::string Run(const std::string& code) {
    lua_State* L = runner_->CreateThread();
    if (L == nullptr) return "no thread";
    std::string result;
    if (luaL_dostring(L, code.c_str()) != LUA_OK) {
      result = std::string("error: ") + lua_tostring(L, -1);
    } else {
      const char* text = lua_gettop(L) > 0 ? lua_tostring(L, -1) : nullptr;
      result = text != nullptr ? text : "nil";
    }
    lua_settop(L, 0);
    runner_->ReleaseThread(L);
    return result;
  }

  StageScriptRunner* runner_ = nullptr;
  Unit* enemy_ = nullptr;
  Unit* other_ = nullptr;
  int32_t enemyId_ = -1;
  int32_t otherId_ = -1;
};

TEST_F(ScriptUnitParametersTest, MachineValuesCrewStatsSpecsAndAptitudesFollowTheScript) {
  Military::Machine* machine = enemy_->GetUnitRecord();
  const std::string start = Run("return par(System.GetParameter(U))");
  ASSERT_EQ(start.find("error"), std::string::npos) << start;

  // Each row runs on the state the one before left.
  const struct {
    const char* code;
    std::string expected;
  } rows[] = {
      {"System.SetParameter(U, System.GetParameter(U)) return par(System.GetParameter(U))", start},
      {"System.SetParameter(U, {Hp = 50000, MaxHp = 1234, En = 60, MaxEn = 150, Attack = 300,"
       " Move = 7}) local t = System.GetParameter(U)"
       " return table.concat({t.Hp, t.MaxHp, t.En, t.MaxEn, t.Attack}, ',')",
       "1230,1230,60,150,300"},
      {"local c = System.GetCharacterParameter(U, 0) System.SetCharacterParameter(U, 0, c)"
       " local d = System.GetCharacterParameter(U, 0) for k, v in pairs(c) do"
       " if d[k] ~= v then return k end end return tostring(c.Charm ~= nil)",
       "true"},
      {"local t = System.GetCharacterParameter(U, 5) return tostring(next(t))", "nil"},
      {"System.ChangeMachineSpec(U, 'G1300U00300') local t = System.GetParameter(U)"
       " return System.GetMachineId(U) .. ',' .. tostring(t.Hp == t.MaxHp and t.En == t.MaxEn)",
       "G1300U00300,true"},
      {"System.ChangeMachineSpec(U, 'NOTHING') return System.GetMachineId(U)", "G1300U00300"},
      {"System.ChangeCharacterSpec(U, System.GetCharacterId(P)) return tostring("
       "System.GetCharacterId(U) == System.GetCharacterId(P))",
       "true"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    if (std::string(row.code).find("ChangeCharacterSpec") != std::string::npos) {
      const int16_t level = enemy_->GetCharacter(0)->level;
      EXPECT_EQ(Run(row.code), row.expected);
      EXPECT_EQ(enemy_->GetCharacter(0)->level, level);
      continue;
    }
    EXPECT_EQ(Run(row.code), row.expected);
  }
  EXPECT_EQ(enemy_->moveOverride, 7);

  // Every value from an empty table: HP and EN 0, the machine's own
  // values at their floor, the machine's own move.
  EXPECT_EQ(Run("System.SetParameter(U, {}) return System.GetParameter(U).Hp"), "0");
  EXPECT_EQ(enemy_->GetEn(), 0);
  EXPECT_EQ(machine->getBaseHp(), 10);
  EXPECT_EQ(machine->getBaseEn(), 10);
  EXPECT_EQ(machine->getBaseAttack(), 10);
  EXPECT_EQ(machine->getBaseDefense(), 10);
  EXPECT_EQ(machine->getBaseMobility(), 10);
  EXPECT_EQ(enemy_->moveOverride, 0);

  // Terrain aptitude: terrains 0..4 take any byte; others change nothing.
  EXPECT_EQ(Run("System.SetLandAptitude(U, 2, 4) System.SetLandAptitude(U, 5, 1)"
                " System.SetLandAptitude(U, -1, 1) return 'ok'"),
            "ok");
  EXPECT_EQ(enemy_->GetAptitudeOverride(2), 4);
  EXPECT_EQ(Run("System.SetLandAptitude(U, 2, 6) return 'ok'"), "ok");
  EXPECT_EQ(enemy_->GetAptitudeOverride(2), 6);
}

TEST_F(ScriptUnitParametersTest, BadUnitIdsChangeNothingAndGettersGiveEmptyTables) {
  const std::string start = Run("return par(System.GetParameter(U))");
  native::testing::LogCapture logged;
  for (const char* id : {"-1", "1e9"}) {
    SCOPED_TRACE(id);
    const std::string calls =
        std::string("local id = ") + id +
        " System.SetParameter(id, {}) System.SetCharacterParameter(id, 0, {})"
        " System.SetOptionParts(id, 0, 100) System.ChangeMachineSpec(id, 'G1300U00300')"
        " System.ChangeCharacterSpec(id, 'G1300C00100') System.SetLandAptitude(id, 0, 1)"
        " System.SetWeaponParameter(id, 1, 100, 100) System.SetAllWeaponPower(id, 2, 100)"
        " System.ForbidWeapon(id, 1, true) System.ForbidAbility(id, 1, true)"
        " return tostring(next(System.GetParameter(id))) .. ','"
        " .. tostring(next(System.GetCharacterParameter(id, 0)))";
    EXPECT_EQ(Run(calls), "nil,nil");
  }
  // A table that is not one, and an empty crew slot: said, nothing set.
  EXPECT_EQ(Run("System.SetParameter(U, 5) System.SetCharacterParameter(U, 5, {}) return 'ok'"),
            "ok");
  EXPECT_EQ(Run("return par(System.GetParameter(U))"), start);
  EXPECT_NE(
      logged.Text().find("[ScriptInterface] SetParameter: unit 1000000000 is not on the unit"),
      std::string::npos)
      << logged.Text();
  EXPECT_NE(logged.Text().find("[ScriptInterface] SetParameter: argument 2 is not a table"),
            std::string::npos);
  EXPECT_NE(logged.Text().find("[ScriptInterface] SetCharacterParameter: crew slot 5 holds no"),
            std::string::npos);
}

TEST_F(ScriptUnitParametersTest, WeaponOverridesAndForbiddenWeaponsAndAbilities) {
  // A machine with three abilities of its own.
  ASSERT_EQ(Run("System.ChangeMachineSpec(U, 'G1300U03301') return System.GetMachineId(U)"),
            "G1300U03301");
  ASSERT_GE(enemy_->CountUsableWeapons(), 2);
  const Military::MachineWeapon first = enemy_->GetUsableWeapon(1);
  const Military::MachineWeapon second = enemy_->GetUsableWeapon(2);
  ASSERT_FALSE(first.spec.IsMapWeapon());
  const uint8_t n = first.getWeaponNumber();
  const int32_t base = first.spec.GetPowerHundreds() * 100;
  const int32_t hit = first.spec.GetHitValue();
  const std::string number = std::to_string(n);

  // Power truncated to hundreds and capped (the change at what the
  // override's 16 bits keep); hit capped at 100; a second call replaces
  // both; scaling all keeps the hit.
  const struct {
    std::string code;
    int32_t power, hit;
  } rows[] = {
      {"System.SetWeaponParameter(U, " + number + ", 1250, 150)", 1200 - base, 100 - hit},
      {"System.SetWeaponParameter(U, " + number + ", 500099, -5)", std::min(99900 - base, 32700),
       0 - hit},
      {"System.SetWeaponParameter(U, " + number + ", 1250, 60)", 1200 - base, 60 - hit},
      {"System.SetAllWeaponPower(U, 1.5, 0)", base / 2 / 100 * 100, 60 - hit},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    ASSERT_EQ(Run(row.code + " return 'ok'"), "ok");
    const GameState::WeaponUpgrade* entry = enemy_->FindWeaponUpgrade(n);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->powerBonus, row.power);
    EXPECT_EQ(entry->hitBonus, row.hit);
  }
  const GameState::WeaponUpgrade* other = enemy_->FindWeaponUpgrade(second.getWeaponNumber());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->hitBonus, 0);
  EXPECT_EQ(other->rangeShape, 0xFFFF);
  EXPECT_EQ(enemy_->weaponUpgrades.size(), 2u);
  EXPECT_EQ(Run("System.SetWeaponParameter(U, 99, 100, 100) return 'ok'"), "ok");
  EXPECT_EQ(enemy_->weaponUpgrades.size(), 2u);

  // The forbid mask: each form owns 16 bits; a number past them is
  // refused rather than reaching the other form's bits.
  const struct {
    bool alternate;
    const char* call;
    uint32_t mask;
  } forbid[] = {
      {false, "System.ForbidWeapon(U, 1, true)", 0x1},
      {false, "System.ForbidWeapon(U, 16, true)", 0x8001},
      {false, "System.ForbidWeapon(U, 17, true)", 0x8001},
      {false, "System.ForbidWeapon(U, 33, true)", 0x8001},
      {false, "System.ForbidWeapon(U, 0, true)", 0x8001},
      {false, "System.ForbidWeapon(U, 16, false)", 0x1},
      {true, "System.ForbidWeapon(U, 1, true)", 0x10001},
      {true, "System.ForbidWeapon(U, 16, true)", 0x80010001},
      {true, "System.ForbidWeapon(U, 17, true)", 0x80010001},
      {true, "System.ForbidWeapon(U, 1, false)", 0x80000001},
  };
  const uint32_t state = enemy_->state;
  enemy_->sealedWeapons = 0;
  for (const auto& row : forbid) {
    SCOPED_TRACE(row.call);
    enemy_->state =
        row.alternate ? state | Unit::kStateAltWeapons : state & ~Unit::kStateAltWeapons;
    ASSERT_EQ(Run(std::string(row.call) + " return 'ok'"), "ok");
    EXPECT_EQ(enemy_->sealedWeapons, row.mask);
  }
  enemy_->state = state;
  // The first weapon forbidden in the normal form is no longer listed.
  EXPECT_NE(enemy_->GetUsableWeapon(1).getWeaponNumber(), n);

  // Abilities by their position in the machine's list: once each, the
  // rest moving up when one is allowed again; positions past five none.
  const Database::MachineSpec spec = enemy_->GetUnitRecord()->spec;
  const uint16_t a = spec.GetAbility(0).GetId(), b = spec.GetAbility(1).GetId(),
                 c = spec.GetAbility(2).GetId();
  ASSERT_TRUE(a != 0 && b != 0 && c != 0);
  enemy_->sealedAbilities = {};
  EXPECT_EQ(Run("for _, i in ipairs({1, 1, 2, 3, 6, 0}) do System.ForbidAbility(U, i, true) end"
                " return 'ok'"),
            "ok");
  EXPECT_EQ(enemy_->sealedAbilities, (std::array<uint16_t, 5>{a, b, c, 0, 0}));
  EXPECT_EQ(Run("System.ForbidAbility(U, 1, false) return 'ok'"), "ok");
  EXPECT_EQ(enemy_->sealedAbilities, (std::array<uint16_t, 5>{b, c, 0, 0, 0}));
}

TEST_F(ScriptUnitParametersTest, OptionPartsChangeOnlyOnComputerMachinesAndOnlyWhenTheyFit) {
  Military::Machine* machine = enemy_->GetUnitRecord();
  Military::Buffers* pool = machine->pool();
  ASSERT_NE(pool, nullptr);
  const auto slotId = [&](int slot) {
    const Military::OptionPart* part = machine->getOptionPart(slot);
    return part != nullptr ? part->getAbilityId() : 0;
  };
  ASSERT_EQ(Run("System.SetOptionParts(U, 0, 100) System.SetOptionParts(U, 9, 110) return 'ok'"),
            "ok");
  EXPECT_EQ(slotId(0), 100);
  EXPECT_EQ(slotId(2), 110);
  Military::OptionPart* fitted = machine->getOptionPart(0);

  // A part the machine refuses (not a fittable part), an unknown ability:
  // the old part stays, the taken record goes back to the pool.
  Military::OptionPart* next = pool->allocOptionPart();
  ASSERT_NE(next, nullptr);
  next->release();
  native::testing::LogCapture logged;
  EXPECT_EQ(Run("System.SetOptionParts(U, 0, 200) System.SetOptionParts(U, 0, 9999) return 'ok'"),
            "ok");
  EXPECT_EQ(machine->getOptionPart(0), fitted);
  EXPECT_TRUE(fitted->isInUse());
  EXPECT_FALSE(next->isInUse());
  EXPECT_NE(logged.Text().find("[ScriptInterface] SetOptionParts: ability 200 does not fit"),
            std::string::npos)
      << logged.Text();

  // A fitting part replaces the old one, whose record is released.
  EXPECT_EQ(Run("System.SetOptionParts(U, 0, 150) return 'ok'"), "ok");
  EXPECT_EQ(slotId(0), 150);
  EXPECT_FALSE(fitted->isInUse());

  // A machine of another pool never changes: the unit is moved to the
  // player's pool for the call, then put back, when the same part fits.
  Military::Member* member = enemy_->GetMember();
  const uint8_t owner = member->owner;
  member->owner = 0;
  EXPECT_EQ(Run("System.SetOptionParts(U, 0, 100) return 'ok'"), "ok");
  member->owner = owner;
  EXPECT_EQ(slotId(0), 150);
  EXPECT_EQ(Run("System.SetOptionParts(U, 0, 100) return 'ok'"), "ok");
  EXPECT_EQ(slotId(0), 100);
}

}  // namespace
}  // namespace TMap
