#include "common/source/module/tmap/com/comconstants.h"

#include <cmath>

#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/script/luastate.h"
#include "native/log.h"

namespace TMap {
namespace {

constexpr const char* kComConstantPath = "data/tmap/resident/comConstant.luac";
constexpr int32_t kMaxStageLevel = 3;
// A roll draws 0..100: an entry of 100 still fails one draw in 101.
constexpr int32_t kRollTop = 100;

// Machine spec flags of the weapon-trend rules.
constexpr uint32_t kTrendShortFlag = 512;
constexpr uint32_t kTrendLongFlag = 1024;
constexpr uint32_t kTrendOtherFlag = 2048;

// Personality kinds and the preference index they start from.
constexpr int32_t kPreferBaseStrong = 2;  // kinds 1 and 4
constexpr int32_t kPreferBaseMiddle = 1;  // kinds 2 and 5
constexpr int32_t kPreferBaseWeak = 0;    // kind 6
constexpr int32_t kPreferBaseOther = 3;

struct TableSpec {
  const char* name;
  int first;
  int count;
  bool runningSum;
};

// In the order they are read.
constexpr TableSpec kTables[] = {
    {"MSSupportPercent", ComConstantValues::kMsSupportPercent, 4, false},
    {"WSSupportPercent", ComConstantValues::kWsSupportPercent, 4, false},
    {"GroupAttackPercent", ComConstantValues::kGroupAttackPercent, 4, false},
    {"AttackPreferDamage", ComConstantValues::kAttackPreferDamage, 4, false},
    {"CounterPreferDamage", ComConstantValues::kCounterPreferDamage, 4, false},
    {"CharacterAddWeaponTrend", ComConstantValues::kCharacterAddWeaponTrend, 6, false},
    {"MSAddWeaponTrend", ComConstantValues::kMsAddWeaponTrend, 3, true},
};

int32_t& StageLevel() {
  static int32_t level = 0;
  return level;
}

// The value on top of the stack as an integer; 0 for anything that is not
// a whole number within 32 bits.
int32_t TopInteger(lua_State* L) {
  if (lua_type(L, -1) != LUA_TNUMBER) return 0;
  const double value = lua_tonumberx(L, -1, nullptr);
  if (!std::isfinite(value) || value != std::floor(value) || value < INT32_MIN ||
      value > INT32_MAX) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

bool Roll(int index) {
  const int32_t r = MersenneTwister::NextInt(GetSharedRandom(), 0, kRollTop);
  return r < GetComConstants().values[index + GetComStageLevel()];
}

}  // namespace

ComConstantValues& GetComConstants() {
  static ComConstantValues block;
  return block;
}

bool ComConstants() { return LoadComConstants(kComConstantPath); }

bool LoadComConstants(const std::string& path) {
  Script::DataBuffer file;
  if (!Script::ReadDataFile(path.c_str(), &file)) {
    native::Log("[ComConstants] ファイル読み込み失敗\n");
    return false;
  }
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr) return false;
  // A chunk that is refused or fails prints its own diagnostic; the array
  // keeps its values.
  if (lua.DoBuffer(file.Data(), file.Size(), path.c_str()) != LUA_OK) return false;
  ComConstantValues read;
  for (const TableSpec& table : kTables) {
    PushGlobalRaw(L, table.name);
    if (lua_type(L, -1) == LUA_TTABLE) {
      // Only the entries the array has room for are read, however long
      // the list.
      for (int k = 0; k < table.count; ++k) {
        lua_rawgeti(L, -1, k + 1);
        int32_t value = TopInteger(L);
        lua_pop(L, 1);
        if (table.runningSum && k > 0) value += read.values[table.first + k - 1];
        read.values[table.first + k] = value;
      }
    }
    lua_pop(L, 1);
  }
  lua_settop(L, 0);
  GetComConstants() = read;
  return true;
}

void SetComStageLevel(int64_t level) {
  StageLevel() = static_cast<int32_t>(level < 0 ? 0 : level > kMaxStageLevel ? kMaxStageLevel : level);
}

int32_t GetComStageLevel() { return StageLevel(); }

bool RollGroupAttack() { return Roll(ComConstantValues::kGroupAttackPercent); }
bool RollUnitSupport() { return Roll(ComConstantValues::kMsSupportPercent); }
bool RollWarshipSupport() { return Roll(ComConstantValues::kWsSupportPercent); }

bool IsUnitSupportValue(int32_t value) {
  return value < GetComConstants().values[ComConstantValues::kMsSupportPercent + GetComStageLevel()];
}

bool IsWarshipSupportValue(int32_t value) {
  return value < GetComConstants().values[ComConstantValues::kWsSupportPercent + GetComStageLevel()];
}

bool RollAttackPreference(uint8_t kind) {
  int32_t base = kPreferBaseOther;
  if (kind == 1 || kind == 4) {
    base = kPreferBaseStrong;
  } else if (kind == 2 || kind == 5) {
    base = kPreferBaseMiddle;
  } else if (kind == 6) {
    base = kPreferBaseWeak;
  }
  int32_t index = base - GetComStageLevel();
  if (index < 1) index = 0;
  const int32_t r = MersenneTwister::NextInt(GetSharedRandom(), 0, kRollTop);
  return r < GetComConstants().values[ComConstantValues::kAttackPreferDamage + index];
}

int32_t WeaponTrendThreshold(uint32_t attribute) {
  const auto& v = GetComConstants().values;
  switch (attribute) {
    case kTrendShortFlag:
      return v[ComConstantValues::kMsAddWeaponTrend];
    case kTrendLongFlag:
      return v[ComConstantValues::kMsAddWeaponTrend + 1];
    case kTrendOtherFlag:
      return v[ComConstantValues::kMsAddWeaponTrend + 2];
    default:
      return 0;
  }
}

}  // namespace TMap
