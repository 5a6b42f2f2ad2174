#include "common/source/module/tmap/questcontext.h"

#include "common/source/module/database/army.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/records.h"

namespace TMap {

QuestContext::QuestContext(const GameState::Map* map)
    : QuestContext(MapSource([map](std::vector<GameState::MapUnit*>* units) {
        if (map != nullptr) map->CollectUnits(units);
      })) {}

QuestContext::QuestContext(MapSource source) : source_(std::move(source)) {
  Quests::SetMapContext(this);
}

QuestContext::~QuestContext() { Quests::SetMapContext(nullptr); }

void QuestContext::SetStage(int32_t stageId, int32_t turn) {
  hasStage_ = true;
  stageId_ = stageId;
  turn_ = turn;
}

bool QuestContext::GetStage(int32_t* stageId, int32_t* turn) const {
  if (stageSource_) return stageSource_(stageId, turn);
  if (!hasStage_) return false;
  if (stageId != nullptr) *stageId = stageId_;
  if (turn != nullptr) *turn = turn_;
  return true;
}

void QuestContext::CollectUnits(std::vector<Quests::MapUnitView>* units) const {
  if (units == nullptr || !source_) return;
  std::vector<GameState::MapUnit*> live;
  source_(&live);
  units->reserve(units->size() + live.size());
  for (const GameState::MapUnit* unit : live) {
    if (unit == nullptr) continue;
    Quests::MapUnitView view;
    view.member = unit->GetMember();
    // A unit without a member or army belongs to no force the quests know.
    view.force = view.member != nullptr ? Army::indexOf(view.member->getArmy()) : Army::kNone;
    view.deployed = unit->GetDeployedByte();
    // The map's state flags, where bit 31 marks a unit that stood on the
    // field at the start or ended an action here.
    view.stateWord = unit->GetFlags();
    view.getGauge = unit->GetGetGauge();
    view.battleCounter = unit->GetBattleCounter();
    units->push_back(view);
  }
}

void QuestContext::RecordAchieved(uint16_t questId) {
  if (log_) log_(questId, kAchievedEntry);
}

}  // namespace TMap
