#pragma once
// The battle control's working state, shared by its step machine and its
// result rules (battlecontroltask.cpp, battleresults.cpp).

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"

namespace Military {
struct Character;
struct Member;
}  // namespace Military

namespace TMap {

struct BattleControlTask::Impl {
  // Presentation tasks waiting to be shown, the last first.
  std::vector<std::unique_ptr<Task>> subTasks;
  std::vector<Unit*> destroyedUnits;
  std::vector<Unit*> destroyedOwnUnits;
  uint8_t savedUnitInfoMode = 0;
  int32_t score[5] = {};
  Military::Character* abilityPilot = nullptr;
  std::vector<uint16_t> acquiredAbilities;
  std::vector<CellPos> abilitySources;
  // The player's members that took part (the achievement check).
  std::vector<Military::Member*> playerMembers;
  // What the battle scene is built from (the control's resolver).
  Btl::BattleData battleData;
};

}  // namespace TMap
