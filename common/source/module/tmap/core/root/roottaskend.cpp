// The end of the map mode for the player's units and in the subsystems
// beside the map: the battle module, the event script and the script's
// sounds. Each step beside the map runs even when the one before it
// failed.

#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/tmap/core/root/mapendservices.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"

namespace TMap {

namespace {
constexpr uint8_t kPlayerPool = 0;
constexpr uint16_t kNotInPool = 0xFFFF;
}  // namespace

void RootTask::GiveBackPlayerUnits() {
  const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage));
  const Military::Buffers* player = Military::Buffers::get(kPlayerPool);
  if (stage == nullptr || player == nullptr) return;
  for (const auto& unit : stage->GetUnits()) {
    Military::Member* member = unit->GetMember();
    if (member == nullptr || player->indexOfMember(member) == kNotInPool) continue;
    Military::Machine* machine = member->getMachine();
    // A spec the database does not know leaves the machine as it is.
    const Database::MachineSpec base = unit->baseSpec.IsNone()
                                           ? Database::MachineSpec()
                                           : Database::FindMachineSpec(unit->baseSpec);
    if (base && machine != nullptr) {
      machine->setSpecPointer(base, false);
      unit->baseSpec = Database::SpecId();
    }
    if (member->isSfs()) member->setRider(nullptr);
  }
}

void RootTask::StopScriptSounds() {
  if (scriptSounds_ == nullptr) return;
  RunEndStep("script sounds", [this] { MapEndServices::Get().StopScriptSounds(*scriptSounds_); });
}

void RootTask::EndNeighbours() {
  MapEndServices& services = MapEndServices::Get();
  RunEndStep("battle shutdown", [&services] { services.ShutdownBattle(); });
  RunEndStep("event script lists", [&services] { services.ClearEventScriptLists(); });
  // Lists the map mode owns
  residentLists_ = ResidentLists{};
  stageConditions_ = StageConditions{};
  scriptBuffer_.Reset();
  StopScriptSounds();
  scriptSounds_.reset();
}

}  // namespace TMap
