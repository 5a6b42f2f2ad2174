#include "common/source/module/tmap/battle/play/simplebattle.h"

#include "common/source/module/database/combatresolver.h"

namespace TMap {

namespace {
constexpr float kSequential = -1.0f;
constexpr int32_t kHideHelpLine = -3;
}  // namespace

SimpleBattle::SimpleBattle(const Combat::CombatResolver& resolver, bool afterScene)
    : SimpleTaskManager(TaskType::kNone, true, kSequential), afterScene_(afterScene) {
  (void)resolver;
  SetManagerFlags(kFlagEndWhenEmpty);
}

SimpleBattle::~SimpleBattle() = default;

void SimpleBattle::Initialize(const TaskParam& param) {
  SimpleTaskManager::Initialize(param);
  if (GetScheduledCount() == 0 && GetPendingCount() == 0) End();
}

void SimpleBattle::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = kHideHelpLine;
}

}  // namespace TMap
