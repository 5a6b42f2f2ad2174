#include "common/source/module/tmap/com/comaction.h"

namespace TMap {

bool ComActionQueue::Step() {
  if (actions_.empty()) return false;
  ComAction* front = actions_.front().get();
  front->Update();
  if (front->WantsNewPlan()) return true;
  if (front->IsDone()) actions_.erase(actions_.begin());
  return false;
}

void ComActionQueue::FinishPlayerMove() {
  if (!actions_.empty() && actions_.front()->IsPlayerMove())
    actions_.front()->flags |= ComAction::kDone;
}

}  // namespace TMap
