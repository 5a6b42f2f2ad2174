// The end of the map mode in the subsystems beside the map: the battle
// module, the event script and the script's sounds. Each step runs even
// when the one before it failed.

#include "common/source/module/tmap/core/root/mapendservices.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"

namespace TMap {

void RootTask::StopScriptSounds() {
  if (scriptSounds_ == nullptr) return;
  RunEndStep("script sounds", [this] { MapEndServices::Get().StopScriptSounds(*scriptSounds_); });
}

void RootTask::EndNeighbours() {
  MapEndServices& services = MapEndServices::Get();
  RunEndStep("battle shutdown", [&services] { services.ShutdownBattle(); });
  RunEndStep("event script lists", [&services] { services.ClearEventScriptLists(); });
  // Lists the map mode owns
  stageConditions_ = StageConditions{};
  StopScriptSounds();
  scriptSounds_.reset();
}

}  // namespace TMap
