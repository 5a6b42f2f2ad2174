// The computer's phase on the running sample map, reached as the player
// reaches it (the system menu's end of the phase): the enemy's units go for
// the player's units, attack what they reach through the battle forecast
// (the player confirms it on the map) and the battle control, and the
// player's phase comes back with the next turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/system/input/inputstate.h"

namespace TMap {
namespace {

constexpr uint8_t kEnemy1Army = 3;

class ComTurnTest : public TMapTest::RunningMapTest {
 protected:
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  // The nearest distance in cells from `unit` to a unit of the player's
  // army on its map.
  int NearestPlayerDistance(const Unit* unit) const {
    int best = 1 << 30;
    for (const auto& other : GetStage()->GetUnits()) {
      if (Army::indexOf(other->GetForce()) != 0 || other->map != unit->map) continue;
      if (other->placement != Unit::kPlaced || other->IsAboard()) continue;
      best = std::min(best, static_cast<int>(CellDistance(unit->cell, other->cell)));
    }
    return best;
  }
};

TEST_F(ComTurnTest, TheEnemyMovesTowardThePlayerAttacksAndHandsTheTurnBack) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  RootTask* map = Map();
  Stage* stage = GetStage();
  // The sortie is not part of the program yet: the friendly group joins
  // the player's army, as it would by sortie.
  Military::Group* joined = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->settings.label == "FriendMS" && unit->map == stage->GetMap(0)) {
      joined = unit->GetGroupRecord();
    }
  }
  ASSERT_NE(joined, nullptr);
  Army::get(0)->addGroup(joined);

  // Where the enemy's units stand, and how far from the player's.
  struct Start {
    CellPos cell;
    int distance;
    int32_t hp;
  };
  std::map<const Unit*, Start> enemies;
  std::map<const Unit*, int32_t> players;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->placement != Unit::kPlaced || unit->map != stage->GetMap(0)) continue;
    const uint8_t army = Army::indexOf(unit->GetForce());
    if (army == 0) players[unit.get()] = unit->GetHp();
    if (army == kEnemy1Army && !unit->IsAboard() && !unit->IsCarrierPlatform()) {
      enemies[unit.get()] = {unit->cell, NearestPlayerDistance(unit.get()), unit->GetHp()};
    }
  }
  ASSERT_FALSE(enemies.empty());
  ASSERT_FALSE(players.empty());

  // The system menu's first item ends the phase; yes.
  Frame(Input::kStart);
  ASSERT_TRUE(RunUntil([&] {
    auto* menu = dynamic_cast<SystemCommandMenu*>(map->FindTask(SystemCommandMenu::kTypeId));
    return menu != nullptr && menu->GetMenuState() == SystemCommandMenu::kCommands;
  }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return map->FindTask(TaskType::kCommonDialog) != nullptr; }));
  const Task* dialog = map->FindTask(TaskType::kCommonDialog);
  ASSERT_TRUE(RunUntil([&] { return !map->IsTaskAlive(dialog); }, Input::kConfirm));

  // The computer's phases: every forecast of an attack on the player's
  // units is confirmed on the map (the accelerate button) as the player
  // would; what the enemy does is watched frame by frame.
  bool sawComputer = false;
  std::vector<uint8_t> attackers;
  const Task* lastControl = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (map->FindTask(TaskType::kComControl) != nullptr) sawComputer = true;
        // A battle started by the acting computer unit.
        const Task* control = map->FindTask(TaskType::kBattleControl);
        const auto* com = dynamic_cast<const ComControl*>(map->FindTask(TaskType::kComControl));
        if (control != nullptr && control != lastControl && com != nullptr &&
            com->GetActingUnit() != nullptr) {
          lastControl = control;
          attackers.push_back(Army::indexOf(com->GetActingUnit()->GetForce()));
        }
        return stage->GetTurn() == 2 && TMapTest::IsPlayerPhaseUnderWay(*map);
      },
      BattleConfirmation::kButtonOnMap))
      << "the computer's turn ends and the player's comes back";

  int moved = 0;
  int closer = 0;
  for (const auto& [unit, start] : enemies) {
    if (unit->cell != start.cell) ++moved;
    if (unit->GetHp() > 0 && NearestPlayerDistance(unit) < start.distance) ++closer;
  }
  int hurt = 0;
  for (const auto& [unit, hp] : players) hurt += unit->GetHp() < hp;
  struct Check {
    const char* what;
    bool holds;
  } checks[] = {
      {"the computer played a phase", sawComputer},
      {"an enemy unit moved", moved > 0},
      {"an enemy unit came closer to the player's units", closer > 0},
      {"an enemy unit attacked",
       std::find(attackers.begin(), attackers.end(), kEnemy1Army) != attackers.end()},
      {"the battle hurt a player's unit", hurt > 0},
      {"the computer's turn is over", map->FindTask(TaskType::kComControl) == nullptr},
      {"no battle is left", map->FindTask(TaskType::kBattleControl) == nullptr},
  };
  for (const Check& check : checks) {
    EXPECT_TRUE(check.holds) << check.what << " (moved " << moved << ", closer " << closer
                             << ", hurt " << hurt << ", battles " << attackers.size() << ")";
  }
}

}  // namespace
}  // namespace TMap
