#include "common/source/module/tmap/battle/play/unitlevelup.h"

#include <string>

#include "common/source/module/commonlayout/unitlevelup.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint32_t kUnitLevelupPadDecide = 0x80;

bool HasPanelPackages() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  return manager.FindPackage(CommonLayout::UnitLevelup::kPackageName) != nullptr &&
         manager.FindPackage(CommonLayout::UnitLevelup::kEffectPackageName) != nullptr;
}

}  // namespace

UnitLevelup::UnitLevelup(Unit* unit, int32_t levelBefore)
    : Task(kTypeId, true), unit_(unit), levelBefore_(levelBefore) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(kEffect) : std::string();
  TaskRegistry* root = GetRoot();
  if (unit == nullptr || name.empty() || root == nullptr) return;
  auto* effect = new EffectPlayer(name, unit->cell.x, unit->cell.y, 0);
  effect->SetInputEnabled(false);
  effect->flags |= EffectPlayer::kFlagStartPaused;
  effect->priorityOverride = kEffectPriority;
  effect_ = effect->GetHandle();
  root->AddTask(effect, kPriorityLast);
}

UnitLevelup::~UnitLevelup() {
  if (panel_ != nullptr) panel_->Release();
}

void UnitLevelup::Initialize(const TaskParam& param) {
  (void)param;
  if (unit_ == nullptr || unit_->GetUnitRecord() == nullptr) {
    // A paused effect left behind would stay on the map for good.
    if (EffectPlayer* effect = effect_.Get()) effect->End();
    End();
  }
}

void UnitLevelup::Update(const TaskParam& param) {
  switch (state_) {
    case kEffectLoading: {
      EffectPlayer* effect = effect_.Get();
      if (effect == nullptr) {
        native::Log("[UnitLevelup] SSAの読み込みに失敗しました。\n");
        state_ = kOpenPanel;
        break;
      }
      if (!effect->IsPlaying()) break;
      effect->SetPaused(false);
      state_ = kEffectPlaying;
      break;
    }
    case kEffectPlaying: {
      EffectPlayer* effect = effect_.Get();
      if (effect == nullptr) {
        state_ = kOpenPanel;
        break;
      }
      const bool decide =
          param.buttons != nullptr && (param.buttons->triggered & kUnitLevelupPadDecide) != 0;
      const bool click =
          param.mouse != nullptr && (param.mouse->released & Input::kFirstPointer) != 0;
      if (decide || click) effect->Stop();
      break;
    }
    case kOpenPanel: {
      Military::Machine* machine = unit_->GetUnitRecord();
      if (machine == nullptr || !HasPanelPackages()) {
        native::Log("[UnitLevelup] レベルアップ画面を開けません。\n");
        End();
        return;
      }
      panel_ =
          std::make_unique<CommonLayout::UnitLevelup>(machine, levelBefore_, kPanelPriority, true);
      state_ = kPanelShown;
      break;
    }
    case kPanelShown: {
      const TaskUpdateParam frame{param.buttons, param.mouse, param.deltaTime};
      if (panel_ != nullptr) panel_->Update(&frame);
      if (panel_ == nullptr || panel_->GetState() == CommonLayout::UnitLevelup::kFinished) End();
      break;
    }
    default:
      break;
  }
}

void UnitLevelup::Draw(const TaskParam& param) {
  (void)param;
  if (panel_ != nullptr) panel_->Draw();
}

void UnitLevelup::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (EffectPlayer* effect = effect_.Get(); effect != nullptr && state_ == kEffectLoading)
    effect->End();
  if (panel_ != nullptr) {
    panel_->Release();
    panel_.reset();
  }
  // The HP again, against the new maximum.
  if (unit_ != nullptr) unit_->SetHp(unit_->GetHp());
}

void UnitLevelup::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpMessage;
}

}  // namespace TMap
