#include "common/source/module/tmap/core/root/scriptmovie.h"

#include <lua.hpp>

#include <cstdint>
#include <string>

#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/mapmovie.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/eventscriptrunner.h"

namespace TMap {
namespace {

constexpr const char* kSystemTable = "System";

GameFlow::PlaceholderMap* RunningPlaceholder() {
  return dynamic_cast<GameFlow::PlaceholderMap*>(GameFlow::GetRunningMap());
}

// A number argument as an integer; anything else (or a number too large
// for one) is 0, which the movie name refuses with its own message.
int32_t IntegerArgument(lua_State* L, int index) {
  int isInteger = 0;
  const lua_Integer value = lua_tointegerx(L, index, &isInteger);
  if (isInteger == 0 || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

int CreateMovie(lua_State* L) {
  const int32_t number = IntegerArgument(L, 1);
  const int32_t kind = IntegerArgument(L, 2);
  const std::string name = GameFlow::MapMovie::MakeMovieName(number, kind);
  // While the event is skipped the movie is only logged and registered.
  const auto* runner =
      static_cast<const EventScriptRunner*>(lua_touserdata(L, lua_upvalueindex(1)));
  const bool skipping = runner != nullptr && runner->IsSkippingEvent();
  bool started = false;
  if (GameFlow::PlaceholderMap* map = RunningPlaceholder(); map != nullptr) {
    started = !name.empty() && !skipping && map->PlayMovie(number, kind);
    if (map->GetBacklog() != nullptr) map->GetBacklog()->AddMovie(kind, number);
  }
  Briefing::BBMovieProfileList::AddMovie(name.c_str());
  lua_pushboolean(L, started ? 1 : 0);
  return 1;
}

// The fade colour of the movie playing (red, green, blue); nothing when
// none plays.
int SetMovieFadeColor(lua_State* L) {
  GameFlow::PlaceholderMap* map = RunningPlaceholder();
  GameFlow::MapMovie* movie = map != nullptr ? map->GetMovie() : nullptr;
  if (movie != nullptr) {
    movie->SetFadeColour(static_cast<float>(lua_tonumberx(L, 1, nullptr)),
                         static_cast<float>(lua_tonumberx(L, 2, nullptr)),
                         static_cast<float>(lua_tonumberx(L, 3, nullptr)));
  }
  return 0;
}

// Registers the movie (number, kind) as watched without playing or
// logging it; a bad number or kind is said by the movie name and
// registers nothing.
int AddProfileMovie(lua_State* L) {
  const std::string name =
      GameFlow::MapMovie::MakeMovieName(IntegerArgument(L, 1), IntegerArgument(L, 2));
  if (!name.empty()) Briefing::BBMovieProfileList::AddMovie(name.c_str());
  return 0;
}

int IsPlayingMovie(lua_State* L) {
  const GameFlow::PlaceholderMap* map = RunningPlaceholder();
  lua_pushboolean(L, map != nullptr && map->GetMovie() != nullptr ? 1 : 0);
  return 1;
}

int IsReadyMovie(lua_State* L) {
  const GameFlow::PlaceholderMap* map = RunningPlaceholder();
  const GameFlow::MapMovie* movie = map != nullptr ? map->GetMovie() : nullptr;
  lua_pushboolean(L, movie == nullptr || movie->GetStep() > GameFlow::MapMovie::kPreparing);
  return 1;
}

}  // namespace

void RegisterMovieScriptFunctions(lua_State* L, const EventScriptRunner* runner) {
  if (L == nullptr) return;
  lua_getglobal(L, kSystemTable);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, kSystemTable);
  }
  static const luaL_Reg kFunctions[] = {
      {"CreateMovie", CreateMovie},         {"IsPlayingMovie", IsPlayingMovie},
      {"IsReadyMovie", IsReadyMovie},       {"SetMovieFadeColor", SetMovieFadeColor},
      {"AddProfileMovie", AddProfileMovie}, {nullptr, nullptr}};
  lua_pushlightuserdata(L, const_cast<EventScriptRunner*>(runner));
  luaL_setfuncs(L, kFunctions, 1);
  lua_pop(L, 1);
}

}  // namespace TMap
