#include "common/source/module/battle/battletasks.h"

#include "common/source/module/battle/battleflow.h"
#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/hud/ui.h"
#include "common/source/module/battle/slate.h"

namespace Btl {

namespace {
std::atomic<int32_t> g_assetLoaderState{0};
}  // namespace

int32_t GetAssetLoaderState() { return g_assetLoaderState.load(std::memory_order_acquire); }
void SetAssetLoaderState(int32_t state) {
  g_assetLoaderState.store(state, std::memory_order_release);
}
void BaseTask::Update(const TaskUpdateParam& param) {
  // The loader built the slate at its start, before adding this task.
  if (IsNew()) BeginBattleFlow(&GetSlate());
  if (UpdateBattleFlow(param.deltaTime, param.buttons, param.mouse)) RequestEnd();
}

void BaseTask::Draw() { DrawBattleFlow(); }

void BaseTask::End() { FinishBattleFlow(); }

void Ui::Start() { UiTaskStart(&GetSlate()); }

void Ui::Update(const TaskUpdateParam& param) {
  if (!UiTaskUpdate(param.deltaTime)) return;
  SetClosingFinished(true);
  RequestEnd();
}

void Ui::Draw() { UiTaskDraw(); }

void Ui::End() { UiTaskEnd(); }

}  // namespace Btl
