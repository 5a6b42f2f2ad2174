// Map-weapon attacks on the running sample map, through the battle control
// the player's aiming (or the computer player) hands them to: the stage
// script's "MapWeaponEffect" runs first (the sample shakes the camera),
// then the area shows until the closing steps, the hits and numbers play,
// and the destroyed targets the battle may remove leave the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/shakecamera.h"
#include "native/log.h"

namespace TMap {
namespace {

constexpr char kBrokenEffect[] = "function MapWeaponEffect() error('broken shot') end\n";

class MapWeaponBattleTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    runner_ = dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner_, nullptr);
    previousSink_ = native::SetLogSink([this](std::string_view message) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.emplace_back(message);
    });
  }
  void TearDown() override {
    native::SetLogSink(previousSink_);
    TMapTest::RunningMapTest::TearDown();
  }
  Unit* Labelled(const std::string& label) const {
    auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
    for (const auto& unit : stage->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  static Military::MachineWeapon MapWeaponOf(const Unit* unit) {
    const Military::Machine* machine =
        unit->GetMember() != nullptr ? unit->GetMember()->getMachine() : nullptr;
    for (int i = 0; machine != nullptr && i < machine->getWeaponCount(); ++i) {
      Military::MachineWeapon weapon = machine->getWeapon(i);
      if (weapon.isMapWeapon()) return weapon;
    }
    return {};
  }
  std::vector<std::string> ErrorLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    std::vector<std::string> lines;
    for (const std::string& line : log_) {
      if (line.rfind("[TMapMapWeaponBattle] error : ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  StageScriptRunner* runner_ = nullptr;
  native::LogSink previousSink_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(MapWeaponBattleTest, TheScriptRunsThenTheAreaHitsAndRemovalsPlay) {
  Unit* ship = Labelled("EnemyWS");
  ASSERT_NE(ship, nullptr);
  const Military::MachineWeapon weapon = MapWeaponOf(ship);
  ASSERT_TRUE(weapon.isMapWeapon()) << "the sample enemy warship carries a map weapon";
  // The battle's own rule on a destroyed player unit is tested with a
  // friendly group taken into the player's army.
  Unit* friendly = Labelled("FriendMS");
  ASSERT_NE(friendly, nullptr);
  ASSERT_NE(friendly->GetCharacter(0), nullptr);
  Army::get(0)->addGroup(friendly->GetMember()->getGroup());
  ASSERT_EQ(Army::indexOf(friendly->GetForce()), 0);

  struct Case {
    const char* name;
    const char* target;  // null: the area holds no unit
    bool brokenScript;
    bool removed;
  } cases[] = {
      {"no defenders", nullptr, false, false},
      {"a destroyed enemy", "EnemyMS", false, true},
      {"a destroyed player unit with a pilot", "FriendMS", false, false},
      {"a script that fails", "EnemyMaster", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.brokenScript) {
      std::string error;
      ASSERT_TRUE(runner_->GetExecuter().Load(kBrokenEffect, sizeof kBrokenEffect - 1,
                                              "broken effect", &error))
          << error;
    }
    Unit* target = c.target != nullptr ? Labelled(c.target) : nullptr;
    ASSERT_EQ(c.target != nullptr, target != nullptr);
    ship->state &= ~(Unit::kStateFinished | UnitSetFinishedAction::kStateActed);
    Combat::BattleUnitStack stack;
    stack.attackers.push_back({ship, weapon});
    if (target != nullptr) {
      target->SetHp(1);
      stack.targets.push_back({target, {}});
    }
    auto resolver = std::make_unique<Combat::CombatResolver>(stack);
    resolver->Resolve(Combat::kWithAftermath,
                      Combat::ResolveFlag::kContributions | Combat::ResolveFlag::kAlwaysHit);
    if (target != nullptr) {
      ASSERT_TRUE(resolver->GetSideB()[0].IsDestroyed()) << "the shot destroys the target";
    }
    const std::vector<CellPos> area = {{4, 1}, {5, 2}, {6, 1}, {5, 3}, {6, 3}};
    Map()->AddTask(new BattleControlTask(std::move(resolver), area, false), Task::kPriorityLast);

    int areaFrames = 0;
    bool shook = false;
    bool areaBeforeScriptEnded = false;
    std::vector<Unit*> removed;
    ASSERT_TRUE(RunUntil([&] {
      auto* battle = dynamic_cast<MapWeaponBattle*>(Map()->FindTask(MapWeaponBattle::kTypeId));
      const bool area = Map()->FindTask(MapWeaponBattle::kAreaTypeId) != nullptr;
      if (battle != nullptr) {
        removed = battle->GetRemovedUnits();
        if (area && battle->GetPhase() == 0) areaBeforeScriptEnded = true;
      }
      if (area) ++areaFrames;
      shook = shook || Map()->FindTask(ShakeCamera::kType) != nullptr;
      return Map()->FindTask(TaskType::kBattleControl) == nullptr;
    }));
    ASSERT_TRUE(RunUntil([&] {
      return Map()->FindTask(UnitSetFinishedAction::kTypeId) == nullptr &&
             !runner_->IsRunningHook();
    }));
    EXPECT_FALSE(areaBeforeScriptEnded) << "the area shows once the script's effect is over";
    EXPECT_GT(areaFrames, 0);
    if (target == nullptr) {
      EXPECT_GE(areaFrames * kFrameSeconds, 1.0f) << "the area shows for a second";
    }
    EXPECT_EQ(Map()->FindTask(MapWeaponBattle::kAreaTypeId), nullptr) << "the area is gone";
    EXPECT_EQ(shook, !c.brokenScript) << "the sample's effect function shakes the camera";
    EXPECT_EQ(ErrorLines().size(), c.brokenScript ? 1u : 0u);
    if (c.brokenScript && !ErrorLines().empty()) {
      EXPECT_NE(ErrorLines()[0].find("broken shot"), std::string::npos) << ErrorLines()[0];
    }
    if (target != nullptr) {
      EXPECT_EQ(removed, c.removed ? std::vector<Unit*>{target} : std::vector<Unit*>{});
      EXPECT_EQ(target->placement == Unit::kPlaced, !c.removed);
    } else {
      EXPECT_TRUE(removed.empty());
    }
    EXPECT_NE(ship->state & UnitSetFinishedAction::kStateActed, 0u) << "the attacker's action ends";
  }
}

}  // namespace
}  // namespace TMap
