#include "common/source/module/battle/battletasks.h"

#include "common/source/module/battle/battleloader.h"
#include "native/log.h"

namespace Btl {

namespace {
std::atomic<int32_t> g_assetLoaderState{0};
int32_t g_mapWipeLoadState = 0;
}  // namespace

int32_t GetAssetLoaderState() { return g_assetLoaderState.load(std::memory_order_acquire); }
void SetAssetLoaderState(int32_t state) {
  g_assetLoaderState.store(state, std::memory_order_release);
}
int32_t GetMapWipeLoadState() { return g_mapWipeLoadState; }
void SetMapWipeLoadState(int32_t state) { g_mapWipeLoadState = state; }

void MapWipe::Update(const TaskUpdateParam& param) {
  (void)param;
  SetMapWipeCovered(true);
  RequestEnd();
}

void BaseTask::Update(const TaskUpdateParam& param) {
  (void)param;
  if (GetHandOverState() != kHandOverReleased) return;
  native::Log("[Btl::BaseTask] no battle scene can be played; the battle ends\n");
  RequestEnd();
}

void Ui::Update(const TaskUpdateParam& param) {
  (void)param;
  if (!IsMapRestored()) return;
  SetClosingFinished(true);
  RequestEnd();
}

}  // namespace Btl
