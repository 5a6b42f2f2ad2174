#include "common/source/module/tmap/core/root/scriptmovie.h"

#include <lua.hpp>

#include <cstdint>
#include <string>

#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/movieplayer.h"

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

MoviePlayer* LiveMovie() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<MoviePlayer*>(root->FindTask(MoviePlayer::kType)) : nullptr;
}

// Starts the movie task (which ends at once, after its message, for a
// bad number or kind) and answers its handle: the null handle while the
// event is skipped or without a running map. The movie is logged and
// registered as watched in every case.
int CreateMovie(lua_State* L) {
  const int32_t number = IntegerArgument(L, 1);
  const int32_t kind = IntegerArgument(L, 2);
  const std::string name = MoviePlayer::MakeMovieName(number, kind);
  const auto* runner =
      static_cast<const EventScriptRunner*>(lua_touserdata(L, lua_upvalueindex(1)));
  const bool skipping = runner != nullptr && runner->IsSkippingEvent();
  MoviePlayer* movie = nullptr;
  if (TaskRegistry* root = GetRoot(); root != nullptr && !skipping) {
    movie = new MoviePlayer(name, number, kind, false);
    root->AddTask(movie, Task::kPriorityLast);
  }
  if (GameFlow::PlaceholderMap* map = RunningPlaceholder();
      map != nullptr && map->GetBacklog() != nullptr)
    map->GetBacklog()->AddMovie(kind, number);
  Briefing::BBMovieProfileList::AddMovie(name.c_str());
  lua_pushlightuserdata(L, movie);
  return 1;
}

// The fade colour of the movie task (red, green, blue); nothing when none
// runs.
int SetMovieFadeColor(lua_State* L) {
  if (MoviePlayer* movie = LiveMovie(); movie != nullptr) {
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
  const std::string name = MoviePlayer::MakeMovieName(IntegerArgument(L, 1), IntegerArgument(L, 2));
  if (!name.empty()) Briefing::BBMovieProfileList::AddMovie(name.c_str());
  return 0;
}

int IsPlayingMovie(lua_State* L) {
  lua_pushboolean(L, LiveMovie() != nullptr ? 1 : 0);
  return 1;
}

// Ready: no movie task, or its movie is prepared (past the fade and the
// covering).
int IsReadyMovie(lua_State* L) {
  const MoviePlayer* movie = LiveMovie();
  lua_pushboolean(L, movie == nullptr || movie->GetStep() > MoviePlayer::kPreparing);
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
