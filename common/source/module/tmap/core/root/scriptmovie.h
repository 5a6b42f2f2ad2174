#pragma once
// The stage script's movie functions, in its "System" table: CreateMovie
// (number, kind) plays the event movie EVBTL%03d (kind 0) or EVCPT%03d
// (kind 1) on the running map, logs it in the map's dialogue log (so that
// the player can replay it) and registers it as watched; IsPlayingMovie
// answers whether a movie plays, IsReadyMovie whether none waits to be
// prepared; SetMovieFadeColor (red, green, blue) sets the colour the
// screen fades to around the movie playing; AddProfileMovie (number, kind)
// only registers the movie as watched. Without a running map, or while
// the runner skips the event, CreateMovie plays nothing (it still logs and
// registers). Main thread only.

struct lua_State;

namespace TMap {

class EventScriptRunner;

// Adds the functions to the state's "System" table (made when missing);
// the runner (may be null) must outlive the state.
void RegisterMovieScriptFunctions(lua_State* state, const EventScriptRunner* runner);

}  // namespace TMap
