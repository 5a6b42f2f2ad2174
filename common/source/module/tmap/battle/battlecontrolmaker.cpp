#include <memory>
#include <utility>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"

namespace TMap {

// The one place a resolved battle becomes the task that plays it.
Task* MakeBattleControl(std::unique_ptr<Combat::CombatResolver> resolver, bool onMap) {
  return new BattleControlTask(std::move(resolver), onMap);
}

}  // namespace TMap
