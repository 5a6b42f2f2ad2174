#include "common/source/module/tmap/core/root/mapendservices.h"

#include <exception>

#include "common/source/module/battle/battleresident.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "native/log.h"

namespace TMap {

namespace {
MapEndServices* g_installed = nullptr;
}  // namespace

void MapEndServices::StopScriptSounds(ScriptSoundList& sounds) { sounds.StopAll(); }

void MapEndServices::ShutdownBattle() { Btl::Shutdown(); }

void MapEndServices::ClearEventScriptLists() {
  // The script keeps no list beyond the map's own objects yet; the step
  // keeps its place in the end for the script functions that will.
}

void MapEndServices::ClearWindowLists() { TroopsInformation::ClearAllUnitsList(); }

MapEndServices& MapEndServices::Get() {
  static MapEndServices real;
  return g_installed != nullptr ? *g_installed : real;
}

void MapEndServices::Install(MapEndServices* services) { g_installed = services; }

void RunEndStep(const char* what, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    native::Log("[TMap::RootTask] end: %s failed: %s\n", what, e.what());
  } catch (...) {
    native::Log("[TMap::RootTask] end: %s failed\n", what);
  }
}

}  // namespace TMap
