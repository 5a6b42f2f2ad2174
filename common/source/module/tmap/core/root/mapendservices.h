#pragma once
// What the end of the map mode asks of the subsystems beside the map, in
// the order the root task asks it: once the map's tasks are gone the
// script's sounds stop; then the battle module's map-side data and the
// event script's global lists go; the script sound list stops again before
// it is deleted; after the screen is given back the map windows' unit list
// is emptied. A step that fails (throws) is reported in one line and the
// end goes on with the next: the map always ends. Main thread only.

#include <functional>

namespace TMap {

class ScriptSoundList;

class MapEndServices {
 public:
  virtual ~MapEndServices() = default;

  virtual void StopScriptSounds(ScriptSoundList& sounds);
  virtual void ShutdownBattle();
  virtual void ClearEventScriptLists();
  virtual void ClearWindowLists();

  // The services the root task uses; Install (null: the real ones) lets a
  // test watch them.
  static MapEndServices& Get();
  static void Install(MapEndServices* services);
};

// Runs one step of the end; a failure prints
// "[TMap::RootTask] end: <what> failed: <reason>" and returns.
void RunEndStep(const char* what, const std::function<void()>& step);

}  // namespace TMap
