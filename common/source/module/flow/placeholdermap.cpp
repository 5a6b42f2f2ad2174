#include "common/source/module/flow/placeholdermap.h"

#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/system/input/inputstate.h"

namespace GameFlow {
namespace {

constexpr int kStageWord = 1;

}  // namespace

PlaceholderMap* PlaceholderMap::GetRunning() {
  return dynamic_cast<PlaceholderMap*>(GetRunningMap());
}

void PlaceholderMap::Start() { SetRunningMap(this); }

void PlaceholderMap::Update(const TaskUpdateParam& param) {
  UpdateChildren(param);
  // During an event the button is the talk and caption windows'; the
  // map's own use of it (a unit's status, the minimap) comes first.
  if (param.buttons != nullptr && param.buttons->IsTriggered(Input::kShowDetail) &&
      !TMap::IsScriptEventRunning() && !TMap::IsStatusButtonTaken())
    TMap::Backlog::Open();
}

void PlaceholderMap::End() {
  if (GetRunningMap() == this) SetRunningMap(nullptr);
  KillAllChildren();
}

int32_t PlaceholderMap::GetStageNumber() const {
  return static_cast<int32_t>(GameFlags::GetWord(kStageWord));
}

bool PlaceholderMap::GetTurnCounter(int32_t* turn) const {
  *turn = 0;
  return turnReader_ && turnReader_(turn);
}

void PlaceholderMap::WriteState(SaveLoad::SaveStream& stream) {
  if (stateWriter_) stateWriter_(stream);
}

}  // namespace GameFlow
