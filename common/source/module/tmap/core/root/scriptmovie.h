#pragma once
// The stage script's movie functions, in its "System" table: CreateMovie
// (number, kind) starts the map's movie task (TMap::MoviePlayer: EVBTL%03d
// kind 0, EVCPT%03d kind 1, M%02d kind 2) and answers its handle (a light
// userdata of the task; the null handle while the runner skips the event
// or without a running map), logs the movie in the map's dialogue log (so
// that the player can replay it) and registers it as watched;
// IsPlayingMovie answers whether a movie task runs, IsReadyMovie whether
// none waits to be prepared; SetMovieFadeColor (red, green, blue) sets the
// colour the screen fades to around the movie task running;
// AddProfileMovie (number, kind) only registers the movie as watched. Main
// thread only.

struct lua_State;

namespace TMap {

class EventScriptRunner;

// Adds the functions to the state's "System" table (made when missing);
// the runner (may be null) must outlive the state.
void RegisterMovieScriptFunctions(lua_State* state, const EventScriptRunner* runner);

}  // namespace TMap
