#include "common/source/module/database/briefingconstants.h"

#include <cmath>

#include "common/source/module/database/generalimage.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/script/luastate.h"
#include "native/log.h"

namespace Briefing {
namespace {

int32_t g_constants[kConstantCount] = {};

std::vector<int32_t>& BloodTypes() {
  static std::vector<int32_t> list;
  return list;
}

// The value on top of the stack as an integer: a number rounded to the
// nearest integer (kept within 32 bits), anything else 0.
int32_t TopAsInteger(lua_State* L) {
  if (lua_type(L, -1) != LUA_TNUMBER) return 0;
  const double value = lua_tonumberx(L, -1, nullptr);
  if (!(value == value)) return 0;  // NaN
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::lround(value));
}

}  // namespace

const char* const kConstantNames[kConstantCount] = {
    "StartCapital",
    "CorrectionHP_Max",
    "CorrectionEN_Max",
    "CorrectionATK_Max",
    "CorrectionDEF_Max",
    "CorrectionAGI_Max",
    "CorrectionMOV_Max",
    "CorrectionShoot_Max",
    "CorrectionFight_Max",
    "CorrectionGuard_Max",
    "CorrectionResponse_Max",
    "CorrectionKf_Max",
    "CorrectionCommand_Max",
    "CorrectionAssist_Max",
    "CorrectionReporter_Max",
    "CorrectionSteer_Max",
    "CorrectionMechanic_Max",
    "CorrectionCharm_Max",
    "CorrectionPow_Max",
    "CorrectionEn_ReductionMax",
    "CorrectionHP_RecoveryMax",
    "CorrectionEN_Recovery_Max",
    "CorrectionEWAC_Max",
    "MS_ListMax",
    "WS_ListMax",
    "SFS_ListMax",
    "Chara_ListMax",
    "OParts_ListMax",
    "Capture_ListMax",
    "Ability_ListMax",
};

int32_t GetConstant(int constant) {
  return constant >= 0 && constant < kConstantCount ? g_constants[constant] : 0;
}

const std::vector<int32_t>& GetCorrectionBloodTypes() { return BloodTypes(); }

void ResetConstants() {
  for (int32_t& value : g_constants) value = 0;
  BloodTypes().clear();
  Database::SetGeneralImageSpecs({});
}

}  // namespace Briefing

bool BriefingConstants() {
  using namespace Briefing;
  g_constants[kSFS_ListMax] = 0;
  Script::DataBuffer file;
  if (!Script::ReadDataFile(kSystemConstantsPath, &file)) {
    native::Log("[BriefingConstants] ファイル読み込み失敗\n");
    return false;
  }
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr) return false;
  // A chunk that is refused, fails or is stopped by the script budget is
  // damaged data: its diagnostic is printed and nothing of it is read.
  if (lua.DoBuffer(file.Data(), file.Size(), kSystemConstantsPath) != LUA_OK) return false;
  for (int i = 0; i < kConstantCount; ++i) {
    PushGlobalRaw(L, kConstantNames[i]);
    g_constants[i] = TopAsInteger(L);
    lua_pop(L, 1);
  }
  PushGlobalRaw(L, "CorrectionBloodTypes");
  if (lua_type(L, -1) == LUA_TTABLE) {
    const int n = static_cast<int>(lua_rawlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      BloodTypes().push_back(TopAsInteger(L));
      lua_pop(L, 1);
    }
  }
  // The machines shown by their picture besides the large ones: the
  // first entries of "GeneralImageSpecs", each an 11-character spec id
  // text; anything else in those places is skipped with a line.
  std::vector<Database::SpecId> named;
  PushGlobalRaw(L, "GeneralImageSpecs");
  if (lua_type(L, -1) == LUA_TTABLE) {
    for (lua_Integer i = 1; i <= static_cast<lua_Integer>(Database::kMaxGeneralImageSpecs); ++i) {
      lua_rawgeti(L, -1, i);
      const Database::SpecId id = lua_type(L, -1) == LUA_TSTRING
                                      ? Database::ParseSpecId(lua_tolstring(L, -1, nullptr))
                                      : Database::kNoSpecId;
      if (id.series != 0 && id.second != 0) {
        named.push_back(id);
      } else if (lua_type(L, -1) != LUA_TNIL) {
        native::Log("[BriefingConstants] GeneralImageSpecs[%d]: not a spec id\n",
                    static_cast<int>(i));
      }
      lua_pop(L, 1);
    }
  }
  Database::SetGeneralImageSpecs(named);
  lua_settop(L, 0);
  return true;
}
