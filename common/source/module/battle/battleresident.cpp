#include "common/source/module/battle/battleresident.h"

#include "common/source/module/battle/battleloader.h"

namespace Btl {

void Shutdown() {
  SetBattleOrigin(kOriginNone);
  SetHandOverState(kHandOverIdle);
}

}  // namespace Btl
