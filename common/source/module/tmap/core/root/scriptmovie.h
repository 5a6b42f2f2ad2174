#pragma once
// The stage script's movie functions, in its "System" table: CreateMovie
// (number, kind) starts the map's movie task (TMap::MoviePlayer: EVBTL%03d
// kind 0, EVCPT%03d kind 1, M%02d kind 2) and answers its handle (a light
// userdata of the task; the null handle during an event skip or without
// a running map), logs the movie in the map's dialogue log (so
// that the player can replay it) and registers it as watched;
// IsPlayingMovie answers whether a movie task runs, IsReadyMovie whether
// none waits to be prepared; SetMovieFadeColor (red, green, blue) sets the
// colour the screen fades to around the movie task running;
// AddProfileMovie (number, kind) only registers the movie as watched;
// FadeNowLoading (show) fades the now-loading indicator in or out, and
// IsIdleNowLoading answers whether it is hidden and still. Main thread
// only.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

// The family's entries for the "System" table.
Script::Family MovieScriptFunctions();

}  // namespace TMap
