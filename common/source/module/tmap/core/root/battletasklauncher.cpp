#include "common/source/module/tmap/core/root/battletasklauncher.h"

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/play/simplebattle.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

namespace {

constexpr int32_t kHiddenHelpLine = -3;
constexpr int32_t kCameraMargin = -2;

// The cell of the first destroyed participant of the side that has a unit.
CellPos FirstDestroyedCell(const std::vector<Combat::BattleParticipant>& side) {
  for (const Combat::BattleParticipant& p : side) {
    const auto* unit = dynamic_cast<const Unit*>(p.GetUnit());
    if (unit != nullptr && p.IsDestroyed()) return unit->cell;
  }
  return CellPos::None();
}

}  // namespace

BattleTaskLauncher::BattleTaskLauncher() : Task(kType, true) {}

BattleTaskLauncher::~BattleTaskLauncher() {
  // A manager still alive must not call back an observer that is gone.
  if (manager_ != nullptr) {
    manager_->SetEventListener(nullptr);
    manager_->End();
  }
}

void BattleTaskLauncher::Initialize(const TaskParam& param) {
  (void)param;
  if (auto* root = dynamic_cast<RootTask*>(GetRoot())) root->StartBattleScene();
  Sound::Specific::GetSe().Play(kStartSe, nullptr);
}

void BattleTaskLauncher::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = kHiddenHelpLine;
}

void BattleTaskLauncher::Update(const TaskParam& param) {
  (void)param;
  Advance();
}

void BattleTaskLauncher::Advance() {
  const int32_t state = Btl::GetHandOverState();
  if (answering_) {
    // Nothing held resources: the launcher gives the loader its answers.
    if (state == Btl::kHandOverRelease) Btl::SetHandOverState(Btl::kHandOverReleased);
    if (step_ == 2) OnResourcesReloaded();
  }
  switch (step_) {
    case 0:
      if (state == Btl::kHandOverRelease) {
        OnFadeOutEnd(nullptr);
        step_ = 1;
      } else if (state == Btl::kHandOverDone) {
        // The battle ended without needing the map's resources.
        OnFadeInEnd(nullptr);
        End();
      }
      break;
    case 1:
      if (state != Btl::kHandOverReload && state != Btl::kHandOverDone) break;
      FocusOnDestroyedUnit();
      step_ = 2;
      break;
    case 2:
      // The reload manager rebuilds the map; OnResourcesReloaded moves on.
      break;
    case 3: {
      if (!Btl::IsClosingFinished()) break;
      auto* fade = new Fade(Fade::kFadeIn, kFadeInSeconds, true);
      fade->listener = this;
      if (TaskRegistry* root = GetRoot()) {
        root->AddTask(fade, kPriorityLast);
      } else {
        delete fade;
      }
      step_ = 4;
      break;
    }
    case 4:
      if (GetRoot() == nullptr || GetRoot()->FindTask(Fade::kType) == nullptr) step_ = 5;
      break;
    default:
      End();
      break;
  }
}

void BattleTaskLauncher::FocusOnDestroyedUnit() {
  if (SystemBuffer::GetConfigParameter().Get(kOptionFocusDestroyed) == 0) return;
  const BattleControlTask* control = BattleControlTask::Running();
  if (control == nullptr) return;
  const Combat::CombatResolver& resolver = control->GetResolver();
  CellPos cell = FirstDestroyedCell(resolver.GetSideA());
  if (cell.x < 0 || cell.y < 0) cell = FirstDestroyedCell(resolver.GetSideB());
  if (cell.x < 0 || cell.y < 0) return;
  const CameraControl* camera = GetCameraControl();
  if (camera == nullptr || camera->IsCellInView(cell, kCameraMargin, 0.0f, 0.0f)) return;
  FocusCameraOnCell(cell, true, true);
}

void BattleTaskLauncher::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (TaskRegistry* root = GetRoot(); root != nullptr && root->FindTask(Fade::kType) != nullptr) {
    root->EndTask(Fade::kType);
  }
}

void BattleTaskLauncher::OnFadeOutEnd(Fade* fade) {
  (void)fade;
  TaskRegistry* root = GetRoot();
  if (root == nullptr || manager_ != nullptr) return;
  manager_ = new ResourceReloadManager(this);
  manager_->SetEventListener(this);
  root->AddTask(manager_, kPriorityLast);
}

void BattleTaskLauncher::OnFadeInEnd(Fade* fade) {
  (void)fade;
  const BattleControlTask* control = BattleControlTask::Running();
  TaskRegistry* root = GetRoot();
  if (control == nullptr || root == nullptr) return;
  root->AddTask(new SimpleBattle(control->GetResolver(), true), kPriorityLast);
}

void BattleTaskLauncher::OnReloadTick() {
  managerCalledBack_ = true;
  Advance();
}

void BattleTaskLauncher::OnResourcesReleased() { Btl::SetHandOverState(Btl::kHandOverReleased); }

void BattleTaskLauncher::OnResourcesReloaded() {
  // A loader that gave up waiting has gone on; its state is not answered.
  if (Btl::GetHandOverState() == Btl::kHandOverReload) {
    Btl::SetHandOverState(Btl::kHandOverReloaded);
  }
  step_ = 3;
}

bool BattleTaskLauncher::OnTaskEnd(Task* task) {
  (void)task;
  return false;  // stays to hear of the reaping
}

void BattleTaskLauncher::OnTaskRemoved(Task* task) {
  if (task != manager_) return;
  manager_ = nullptr;
  // A manager that ended before its first update found nothing to
  // release: from now on the launcher answers the loader itself.
  if (!managerCalledBack_) answering_ = true;
}

void InstallBattleSceneLauncher() {
  BattlePresentation presentation = GetBattlePresentation();
  presentation.showScene = [](const Combat::CombatResolver& resolver) -> Task* {
    (void)resolver;
    return new BattleTaskLauncher;
  };
  SetBattlePresentation(presentation);
  Btl::LoaderHooks hooks;
  hooks.readOption = [](int index) -> uint8_t {
    return index >= 0 ? SystemBuffer::GetConfigParameter().Get(static_cast<size_t>(index)) : 0;
  };
  hooks.stageNo = [] { return GetCurrentStageRecord().stageNumber; };
  Btl::SetLoaderHooks(hooks);
}

}  // namespace TMap
