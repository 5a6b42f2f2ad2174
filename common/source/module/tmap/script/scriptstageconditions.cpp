// The stage's condition setters: the conditions come from the stage's
// condition file, so these accept anything and change nothing.

#include "common/source/module/tmap/script/scriptfamilies.h"

namespace TMap::Script {
namespace {

constexpr luaL_Reg kStageConditions[] = {
    {"SetVictoryCondition", NoEffect},
    {"SetDefeatCondition", NoEffect},
    {"SetEventCondition", NoEffect},
    {"SetChallengeCondition", NoEffect},
};

}  // namespace

int NoEffect(lua_State* L) {
  (void)L;
  return 0;
}

Family StageConditionFunctions() { return kStageConditions; }

}  // namespace TMap::Script
