#include "common/source/module/battle/battleloader.h"

#include "native/log.h"

namespace Btl {

namespace {
int32_t g_battleOrigin = kOriginNone;
int32_t g_handOverState = kHandOverIdle;
}  // namespace

int32_t GetBattleOrigin() { return g_battleOrigin; }
void SetBattleOrigin(int32_t origin) { g_battleOrigin = origin; }
int32_t GetHandOverState() { return g_handOverState; }
void SetHandOverState(int32_t state) { g_handOverState = state; }

void Loader::Start() {
  native::Log(">> [Btl::Loader] battle scenes not built yet; only the hand-over runs\n");
  SetHandOverState(kHandOverRelease);
}

void Loader::Update(const TaskUpdateParam& param) {
  (void)param;
  switch (GetHandOverState()) {
    case kHandOverReleased:
      SetHandOverState(kHandOverReload);
      waitedFrames_ = 0;
      return;
    case kHandOverReloaded:
      SetHandOverState(kHandOverDone);
      RequestEnd();
      return;
    default:
      break;
  }
  if (++waitedFrames_ < kAnswerFrames) return;
  native::Log("[Btl::Loader] the map did not answer the hand-over (state %d); the battle ends\n",
              static_cast<int>(GetHandOverState()));
  SetHandOverState(kHandOverDone);
  RequestEnd();
}

}  // namespace Btl
