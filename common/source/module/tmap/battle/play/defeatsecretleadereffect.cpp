#include "common/source/module/tmap/battle/play/defeatsecretleadereffect.h"

#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"

namespace TMap {

namespace {

constexpr int32_t kHiddenHelpLine = -3;

const Map* CurrentMap() {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

}  // namespace

DefeatSecretLeaderEffect::DefeatSecretLeaderEffect(Unit* unit) : Task(), unit_(unit) {
  SetInputEnabled(true);
}

DefeatSecretLeaderEffect::~DefeatSecretLeaderEffect() {
  // A cursor move still running is not told about a task that is gone.
  TaskRegistry* root = GetRoot();
  if (cursor_ != nullptr && root != nullptr && root->HoldsTask(cursor_) &&
      cursor_->GetEventListener() == this)
    cursor_->SetEventListener(nullptr);
}

void DefeatSecretLeaderEffect::Update(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  switch (step_) {
    case kStart: {
      const Map* map = CurrentMap();
      if (unit_ == nullptr || root == nullptr || map == nullptr || unit_->map != map ||
          unit_->IsAboard()) {
        step_ = kMark;
        break;
      }
      auto* move = new MoveCursor(unit_->cell, kCursorSeconds, true, false);
      move->SetEventListener(this);
      cursor_ = move;
      root->AddTask(move, kPriorityLast);
      step_ = kCursor;
      break;
    }
    case kPlay: {
      const EffectList* list = GetMapEffectList();
      const std::string name = list != nullptr ? list->GetEffectName(kEffectNumber) : std::string();
      auto* effect = new EffectPlayer(name, unit_->cell.x, unit_->cell.y);
      effect_ = effect->GetHandle();
      if (root != nullptr) root->AddTask(effect, kPriorityLast);
      step_ = kEffect;
      break;
    }
    case kEffect:
      // Finished or failed: either way the unit takes its state.
      if (effect_.IsDone()) step_ = kMark;
      break;
    default:
      break;
  }
  if (step_ == kMark) {
    if (unit_ != nullptr) unit_->SetStatusMarker(true);
    End();
  }
}

void DefeatSecretLeaderEffect::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = kHiddenHelpLine;
}

bool DefeatSecretLeaderEffect::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void DefeatSecretLeaderEffect::OnTaskRemoved(Task* task) {
  if (task == cursor_) {
    cursor_ = nullptr;
    if (step_ == kCursor) step_ = kPlay;
  }
}

}  // namespace TMap
