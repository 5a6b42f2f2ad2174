// Unit settings a script may still call: ChangeZeal is kept for old
// scripts and has no effect.

#include "common/source/module/tmap/script/scriptfamilies.h"

namespace TMap::Script {
namespace {

constexpr luaL_Reg kUnitSettings[] = {
    {"ChangeZeal", NoEffect},
};

}  // namespace

Family UnitSettingFunctions() { return kUnitSettings; }

}  // namespace TMap::Script
