#pragma once
// Process entry: console set-up and the single-instance guard around the
// game.

#include <functional>
#include <string>

#include "native/processexit.h"

namespace Platform {

// Name of the single-instance guard.
inline constexpr char kInstanceGuardName[] = "MUQZ-MultiplexStartingPreventionTest";

struct InstanceGuardSettings {
  std::string name = kInstanceGuardName;
  // Folder of the guard's lock and socket; "" for the user's runtime
  // folder. Tests use a private folder.
  std::string folder;
};

// Runs the program once:
//  - standard output becomes line-buffered and the character type follows
//    the environment's locale (UTF-8 where the environment is UTF-8; a
//    plain "C" environment gets C.UTF-8 when available);
//  - the single-instance guard is taken. When another instance holds it,
//    that instance is asked to raise its window and 0 is returned without
//    running `gameMain`;
//  - otherwise raise requests from later starts call `raiseWindow` on a
//    background thread (so it must be safe to call from any thread; it
//    should only hand the request to the main thread), the process exit
//    handling is installed (native/processexit.h), `gameMain` runs, the
//    guard is released and 0 is returned.
// `gameShutdown` is the game's ordered shutdown, for the ways out that do
// not return through `gameMain` (exit() called while the game runs); it
// must do nothing once the game's own shutdown has run. The guard is
// released after it on those ways too.
// `exit` sets the time the shutdown may take once a quit is requested.
// If the guard cannot be made at all, the game runs without it.
int RunProcess(const std::function<void()>& gameMain, const std::function<void()>& raiseWindow,
               const InstanceGuardSettings& guard = {},
               const std::function<void()>& gameShutdown = {},
               const native::ProcessExitSettings& exit = {});

}  // namespace Platform
