#include "common/source/module/tmap/core/root/scriptmovie.h"

#include <lua.hpp>

#include <cstdint>
#include <string>

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"

namespace TMap {
namespace {

// A number argument as an integer (see Script::ReadInt32); a bad number
// is refused by the movie name with its own message.
int32_t IntegerArgument(lua_State* L, int index) { return Script::ReadInt32(L, index); }

// Starts the movie task (which ends at once, after its message, for a
// bad number or kind) and answers its handle: the null handle while the
// event is skipped or without a running map. The movie is logged and
// registered as watched in every case.
int CreateMovie(lua_State* L) {
  const int32_t number = IntegerArgument(L, 1);
  const int32_t kind = IntegerArgument(L, 2);
  const std::string name = MoviePlayer::MakeMovieName(number, kind);
  const Script::Context* context = Script::GetContext(L);
  const bool skipping = Script::IsSkipping(context);
  MoviePlayer* movie = nullptr;
  if (TaskRegistry* root = GetRoot(); root != nullptr && !skipping) {
    movie = new MoviePlayer(name, number, kind, false);
    root->AddTask(movie, Task::kPriorityLast);
  }
  if (Backlog* log = Backlog::Find()) log->AddMovie(kind, number);
  Briefing::BBMovieProfileList::AddMovie(name.c_str());
  lua_pushlightuserdata(L, movie);
  return 1;
}

// The fade colour of the movie task (red, green, blue); nothing when none
// runs.
int SetMovieFadeColor(lua_State* L) {
  if (MoviePlayer* movie = MoviePlayer::Find(); movie != nullptr) {
    movie->SetFadeColour(Script::ReadFloat(L, 1), Script::ReadFloat(L, 2), Script::ReadFloat(L, 3));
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
  lua_pushboolean(L, MoviePlayer::Find() != nullptr ? 1 : 0);
  return 1;
}

// Ready: no movie task, or its movie is prepared (past the fade and the
// covering).
int IsReadyMovie(lua_State* L) {
  const MoviePlayer* movie = MoviePlayer::Find();
  lua_pushboolean(L, movie == nullptr || movie->GetStep() > MoviePlayer::kPreparing);
  return 1;
}

// FadeNowLoading (show): the now-loading indicator fades in or out.
int FadeNowLoading(lua_State* L) {
  if (Script::ReadBool(L, 1)) {
    CommonLayout::NowLoading::Show();
  } else {
    CommonLayout::NowLoading::Hide();
  }
  return 0;
}

// Idle: hidden and not fading. An indicator that is missing, or whose
// layout is not set up, shows nothing and is idle too, so that a script
// waiting for it goes on.
int IsIdleNowLoading(lua_State* L) {
  const CommonLayout::NowLoading* overlay = CommonLayout::NowLoading::Get();
  const auto state = overlay != nullptr ? overlay->GetState() : CommonLayout::NowLoading::kHidden;
  lua_pushboolean(
      L, state == CommonLayout::NowLoading::kHidden || state == CommonLayout::NowLoading::kSetup);
  return 1;
}

constexpr luaL_Reg kMovieFunctions[] = {
    {"CreateMovie", CreateMovie},           {"IsPlayingMovie", IsPlayingMovie},
    {"IsReadyMovie", IsReadyMovie},         {"SetMovieFadeColor", SetMovieFadeColor},
    {"AddProfileMovie", AddProfileMovie},   {"FadeNowLoading", FadeNowLoading},
    {"IsIdleNowLoading", IsIdleNowLoading},
};

}  // namespace

Script::Family MovieScriptFunctions() { return kMovieFunctions; }

}  // namespace TMap
