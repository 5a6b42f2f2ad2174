// The stage-start state a retry or a give-up puts back.

#include <cstring>
#include <vector>

#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/system/save/savestream.h"

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "native/log.h"

namespace TMap {

namespace {
constexpr uint8_t kPlayerArmy = 0;
constexpr uint8_t kPlayerPool = 0;
}  // namespace

void RootTask::TakeStageStartSnapshot() {
  BriefingRestorationBuffer& buffer = restoration_.Get();
  buffer.KeepCaptureList();
  // A stage that only plays its opening event keeps the snapshot of the
  // stage before it.
  if (StageConditions::IsEventBattleStage(GetCurrentStageRecord().stageNumber)) return;
  std::vector<Military::Member*> members;
  if (const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage))) {
    for (const auto& unit : stage->GetUnits()) {
      if (Army::indexOf(unit->GetForce()) == kPlayerArmy) members.push_back(unit->GetMember());
    }
  }
  const bool flag =
      stageConditions_.GetStatus(StageConditions::kChallenge, StageConditions::kEventBattleSet) ==
      StageConditions::kAchieved;
  buffer.TakeStageStartSnapshot(members, GetScore(), flag);
}

void RootTask::RestoreStageStart(bool full) {
  BriefingRestorationBuffer& buffer = restoration_.Get();
  // The machines take their snapshot specs back: the form a unit kept to
  // return to on leaving the map no longer applies.
  if (const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage))) {
    for (const auto& unit : stage->GetUnits()) {
      const Military::Member* member = unit->GetMember();
      const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
      if (machine == nullptr) continue;
      for (const auto& kept : buffer.machines) {
        if (kept.machineIndex == machine->getIndex() && machine->owner == kPlayerPool &&
            !kept.spec.IsNone()) {
          unit->baseSpec = Database::SpecId();
        }
      }
    }
  }
  SetScore(buffer.Restore(full));
}

void RootTask::RestoreConditionFlag() {
  stageConditions_.SetEventBattleChallengeStatus(
      restoration_.Get().conditionFlag ? StageConditions::kAchieved : StageConditions::kPending);
}

void RootTask::KeepStageStartBacklog() {
  TMap::Backlog* log = Backlog::Find();
  std::vector<uint8_t>& image = restoration_.Get().backlogImage;
  image.clear();
  if (log == nullptr) return;
  // The image is exactly the log's stored form: the stream over it is
  // bounded by the size the log gives, and a log that writes another
  // size leaves no image.
  const int32_t size = log->GetSaveSize();
  if (size <= 0 || size > SaveLoad::CapacityOf(SaveLoad::kSaveTypeMap)) return;
  image.assign(static_cast<size_t>(size), 0);
  SaveLoad::SaveStream out;
  out.Begin(image.data(), SaveLoad::kSaveTypeMap);
  out.SetReadableLength(image.size());
  out.SetReading(false);
  if (!log->WriteState(out) || out.HasOverflowed() || out.GetUsed() != image.size()) {
    native::Log("## [TMap::RootTask] the dialogue log wrote %zu bytes of %zu\n", out.GetUsed(),
                image.size());
    image.clear();
  }
}

bool RootTask::RestoreStageStartBacklog() {
  TMap::Backlog* log = Backlog::Find();
  const std::vector<uint8_t>& image = restoration_.Get().backlogImage;
  if (log == nullptr || image.empty()) return false;
  SaveLoad::SaveStream in;
  in.Create(SaveLoad::kSaveTypeMap);
  if (image.size() > static_cast<size_t>(in.GetCapacity())) return false;
  std::memcpy(in.GetBuffer(), image.data(), image.size());
  in.SetReadableLength(image.size());
  in.SetReading(true);
  return log->LoadState(in);
}

}  // namespace TMap
