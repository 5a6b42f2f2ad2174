#include "common/source/module/tmap/core/piece/piececonfig.h"

#include <algorithm>

#include "common/source/system/script/luastate.h"
#include "native/log.h"

namespace TMap {

namespace {

// Per-motion lists longer than this are read only this far: motion
// numbers come from unit variants (at most 255 - 9).
constexpr lua_Unsigned kPieceConfigMaxMotions = 256;
// Cue and loop lists longer than this are cut (a package names a few).
constexpr lua_Unsigned kPieceConfigMaxEntries = 4096;

std::optional<float> PieceConfigNumber(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
  return static_cast<float>(lua_tonumberx(L, index, nullptr));
}

// The value at `index` as a pair {x, z}; empty unless a table whose first
// two entries are numbers.
std::optional<std::array<float, 2>> PieceConfigPair(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return std::nullopt;
  const int table = lua_absindex(L, index);
  lua_rawgeti(L, table, 1);
  lua_rawgeti(L, table, 2);
  const std::optional<float> x = PieceConfigNumber(L, -2);
  const std::optional<float> z = PieceConfigNumber(L, -1);
  lua_pop(L, 2);
  if (!x || !z) return std::nullopt;
  return std::array<float, 2>{*x, *z};
}

void ReadPieceConfigPairs(lua_State* L, const char* name, PieceConfig::PairList* out) {
  PushGlobalRaw(L, name);
  if (lua_type(L, -1) == LUA_TTABLE) {
    for (int i = 0; i < 8; ++i) {
      lua_rawgeti(L, -1, i + 1);
      (*out)[static_cast<size_t>(i)] = PieceConfigPair(L, -1);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

void ReadPieceConfigNumbers(lua_State* L, const char* name, PieceConfig::NumberList* out) {
  PushGlobalRaw(L, name);
  if (lua_type(L, -1) == LUA_TTABLE) {
    for (int i = 0; i < 8; ++i) {
      lua_rawgeti(L, -1, i + 1);
      (*out)[static_cast<size_t>(i)] = PieceConfigNumber(L, -1);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// A list indexed by motion number (Lua index = motion).
template <typename T, typename Read>
void ReadPieceConfigMotions(lua_State* L, const char* name, std::vector<std::optional<T>>* out,
                            Read read) {
  out->clear();
  PushGlobalRaw(L, name);
  if (lua_type(L, -1) == LUA_TTABLE) {
    const lua_Unsigned count = std::min<lua_Unsigned>(lua_rawlen(L, -1), kPieceConfigMaxMotions);
    out->resize(static_cast<size_t>(count) + 1);
    for (lua_Unsigned i = 1; i <= count; ++i) {
      lua_rawgeti(L, -1, static_cast<int>(i));
      (*out)[static_cast<size_t>(i)] = read(L, -1);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

void ReadPieceConfigCues(LuaState& lua, PieceConfig* config) {
  lua_State* L = lua.Get();
  if (!CallGlobalForTable(lua, "GetPlaySe")) return;
  const lua_Unsigned count = std::min<lua_Unsigned>(lua_rawlen(L, -1), kPieceConfigMaxEntries);
  for (lua_Unsigned i = 1; i <= count; ++i) {
    lua_rawgeti(L, -1, static_cast<int>(i));
    if (lua_type(L, -1) == LUA_TTABLE) {
      const int entry = lua_absindex(L, -1);
      for (int k = 1; k <= 4; ++k) lua_rawgeti(L, entry, k);
      const std::optional<float> motion = PieceConfigNumber(L, -4);
      const std::optional<float> time = PieceConfigNumber(L, -3);
      const bool named = lua_type(L, -2) == LUA_TSTRING;
      const bool loop = lua_type(L, -1) == LUA_TBOOLEAN  ? lua_toboolean(L, -1) != 0
                        : lua_type(L, -1) == LUA_TNUMBER ? lua_tonumberx(L, -1, nullptr) != 0
                                                         : false;
      if (motion && time && named) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -2, &length);
        config->cues.push_back(
            {static_cast<int32_t>(*motion), *time, std::string(text, length), loop});
      }
      lua_pop(L, 4);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void ReadPieceConfigLoops(LuaState& lua, PieceConfig* config) {
  lua_State* L = lua.Get();
  if (!CallGlobalForTable(lua, "GetLoopPoint")) return;
  const lua_Unsigned count = std::min<lua_Unsigned>(lua_rawlen(L, -1), kPieceConfigMaxEntries);
  for (lua_Unsigned i = 1; i <= count; ++i) {
    lua_rawgeti(L, -1, static_cast<int>(i));
    if (lua_type(L, -1) == LUA_TTABLE) {
      const int entry = lua_absindex(L, -1);
      for (int k = 1; k <= 3; ++k) lua_rawgeti(L, entry, k);
      const std::optional<float> motion = PieceConfigNumber(L, -3);
      const std::optional<float> start = PieceConfigNumber(L, -2);
      const std::optional<float> end = PieceConfigNumber(L, -1);
      if (motion && start && end) {
        config->loopPoints.push_back({static_cast<int32_t>(*motion), *start, *end});
      }
      lua_pop(L, 3);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace

PieceConfig ReadPieceConfig(const uint8_t* bytes, size_t size, const char* name) {
  PieceConfig config;
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr || bytes == nullptr) return config;
  if (lua.DoBuffer(bytes, size, name) != LUA_OK) {
    native::Log(
        "[TMapKoma] %s: the piece configuration does not run; the piece keeps its "
        "defaults\n",
        name != nullptr ? name : "config.luac");
    return config;
  }
  lua_settop(L, 0);
  config.loaded = true;

  static constexpr const char* kLayerKeys[5] = {"SpaceSE", "SkySE", "GroundSE", "SurfaceSE",
                                                "WaterSE"};
  for (size_t i = 0; i < 5; ++i) {
    PushGlobalRaw(L, kLayerKeys[i]);
    if (lua_type(L, -1) == LUA_TSTRING) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      config.layerSounds[i].assign(text, length);
    }
    lua_pop(L, 1);
  }
  PushGlobalRaw(L, "isVisibleUseMapWeapon");
  if (lua_type(L, -1) == LUA_TBOOLEAN) config.visibleUseMapWeapon = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  PushGlobalRaw(L, "IsStopSe");
  if (lua_type(L, -1) == LUA_TNUMBER) {
    config.stopSeMask = static_cast<uint32_t>(static_cast<int64_t>(lua_tonumberx(L, -1, nullptr)));
  }
  lua_pop(L, 1);

  ReadPieceConfigPairs(L, "AdjustPosition", &config.adjustPosition);
  ReadPieceConfigPairs(L, "ShadowAdjustPosition", &config.shadowAdjustPosition);
  ReadPieceConfigPairs(L, "AdjustScale", &config.adjustScale);
  ReadPieceConfigPairs(L, "ShadowAdjustScale", &config.shadowAdjustScale);
  ReadPieceConfigNumbers(L, "AdjustRotation", &config.adjustRotation);
  ReadPieceConfigNumbers(L, "ShadowAdjustRotation", &config.shadowAdjustRotation);
  ReadPieceConfigNumbers(L, "ShadowAlpha", &config.shadowAlpha);

  ReadPieceConfigMotions(L, "EventAdjustPosition", &config.eventAdjustPosition, PieceConfigPair);
  ReadPieceConfigMotions(L, "EventShadowAdjustPosition", &config.eventShadowAdjustPosition,
                         PieceConfigPair);
  ReadPieceConfigMotions(L, "EventAdjustScale", &config.eventAdjustScale, PieceConfigPair);
  ReadPieceConfigMotions(L, "EventShadowAdjustScale", &config.eventShadowAdjustScale,
                         PieceConfigPair);
  ReadPieceConfigMotions(L, "EventAdjustRotation", &config.eventAdjustRotation, PieceConfigNumber);
  ReadPieceConfigMotions(L, "EventShadowAdjustRotation", &config.eventShadowAdjustRotation,
                         PieceConfigNumber);
  ReadPieceConfigMotions(L, "EventShadowAlpha", &config.eventShadowAlpha, PieceConfigNumber);

  ReadPieceConfigCues(lua, &config);
  ReadPieceConfigLoops(lua, &config);
  return config;
}

}  // namespace TMap
