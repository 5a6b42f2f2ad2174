#include "common/source/module/tmap/com/plan/complanner.h"

namespace TMap {

// The scripted movement (stay, berserk, patrol, follow) is not planned yet:
// a unit with such a setting is planned as any other.
void ComPlanner::StepScripted() {
  planFlags_ &= static_cast<uint8_t>(~kPlanScripted);
  state_ = kStateGroupAttack;
}

}  // namespace TMap
