#include "common/source/module/tmap/playerturn/skill/selectskilltarget.h"

#include <algorithm>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/skilltargets.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/tmap/playerturn/skill/skillwindow.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

namespace {
constexpr uint32_t kPointerConfirm = 0x1;
constexpr uint32_t kPointerCancel = 0x2;
constexpr const char* kHoverSound = "sb10140.hqa";
constexpr const char* kRefusedSound = "sa00070.hqa";

void PlaySkillSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool IsReturnCode(uint16_t code) {
  return code == ExecuteSkill::kCodeReturnA || code == ExecuteSkill::kCodeReturnB ||
         code == ExecuteSkill::kCodeReturnC;
}

bool IsAboard(const Unit* unit) { return (unit->state & Unit::kStateAboard) != 0; }

void SetCursorCounters(Map* map, uint8_t mode, int32_t first, int32_t second) {
  Cursor* cursor = map != nullptr ? map->GetCursor() : nullptr;
  if (cursor == nullptr) return;
  cursor->SetMode(mode);
  cursor->lockCount = static_cast<uint8_t>(std::clamp(first, 0, 255));
  cursor->lockMax = static_cast<uint8_t>(std::clamp(second, 0, 255));
}
}  // namespace

SelectSkillTarget::SelectSkillTarget(const Military::SkillRef& skill, Unit* user)
    : Task(TaskType::kNone, true), skill_(skill), user_(user) {}

SelectSkillTarget::~SelectSkillTarget() = default;

bool SelectSkillTarget::IsPickKind() const {
  const uint8_t kind = skill_.getTargetKind();
  return kind == kSkillKindPickOne || kind == kSkillKindPickRepeated;
}

void SelectSkillTarget::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  TaskRegistry* root = GetRoot();
  RangeArea* area = nullptr;
  CommandAllRangeRenderer* all = nullptr;
  candidates_ = CollectSkillTargets(user_, skill_, &area, &all);
  area_.reset(area);
  if (all != nullptr) {
    all->SetTypeId(kAllRangeRendererType);
    if (root != nullptr) {
      root->AddTask(all, kPriorityLast);
    } else {
      delete all;
    }
  }
  if (candidates_.empty() || user_ == nullptr || user_->map == nullptr) {
    // Nothing to aim at any more: the window takes the player back
    // rather than staying suspended.
    BackToWindow();
    End();
    return;
  }
  user_->map->SetUnitsBright(candidates_, true, false, true);

  const uint8_t kind = skill_.getTargetKind();
  const bool raid = user_->IsRaidGroupMember();
  switch (kind) {
    case kSkillKindPickOne:
      messageId_ = raid ? kRaidPickMessage : kPickMessage;
      break;
    case kSkillKindPickRepeated:
      messageId_ = raid ? -1 : kPickMessage;
      break;
    case kSkillKindAllInRange:
    case kSkillKindWholeMap:
    case kSkillKindAll:
      messageId_ = kAllMessage;
      break;
    default:
      messageId_ = -1;
      break;
  }
  if (kind == kSkillKindPickRepeated) {
    if (IsReturnCode(skill_.getEffectCode())) {
      usesLeft_ = usesTotal_ = Database::ScaleByPercent(skill_.getValue(), 0, 0);
    }
    SetCursorCounters(user_->map, kCursorModeRepeat, usesLeft_, usesLeft_);
  }
}

void SelectSkillTarget::StartPick(int32_t flag) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* pick = new SelectSupportUnit(candidates_, messageId_, kHoverSound, flag);
  pick->options |= SelectSupportUnit::kOptionSkillChoice;
  pick->SetEventListener(this);
  root->AddTask(pick, kPriorityLast);
}

void SelectSkillTarget::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (area_ != nullptr) {
    if (!area_->Step()) return;
    auto* range = new CommandRangeRenderer(user_, area_->GetResults(), kSkillRangeScale);
    range->SetTypeId(kRangeRendererType);
    root->AddTask(range, kPriorityLast);
    if (IsPickKind()) StartPick(0);
    area_.reset();
    return;
  }
  MapControllerOperation::ScrollCamera(param, false, true);
  const Input::ButtonState* b = param.buttons;
  const Input::MouseState* m = param.mouse;
  const bool cancel = (b != nullptr && (b->triggered & Input::kCancel) != 0) ||
                      (m != nullptr && (m->released & kPointerCancel) != 0);
  const bool confirm = (b != nullptr && (b->triggered & Input::kConfirm) != 0) ||
                       (m != nullptr && (m->released & kPointerConfirm) != 0);
  if (cancel) {
    BackToWindow();
    End();
    return;
  }
  if (!confirm) return;
  const bool anyBright = std::any_of(candidates_.begin(), candidates_.end(), [](const Unit* u) {
    return (u->drawFlags & Unit::kDrawBright) != 0;
  });
  if (!anyBright) {
    PlaySkillSound(kRefusedSound);
    return;
  }
  EndWindow();
  root->AddTask(new ExecuteSkill(skill_, user_, candidates_), kPriorityLast);
  End();
}

bool SelectSkillTarget::OnTaskEnd(Task* task) {
  if (task == nullptr || GetState() == kEnded) return true;
  if (task->GetTypeId() == SelectSupportUnit::kTypeId) {
    OnPickEnded(static_cast<SelectSupportUnit*>(task)->GetPicked());
  } else if (task->GetTypeId() == ExecuteSkill::kTypeId) {
    OnExecutionEnded();
  }
  return true;
}

void SelectSkillTarget::OnPickEnded(Unit* picked) {
  TaskRegistry* root = GetRoot();
  Map* map = user_ != nullptr ? user_->map : nullptr;
  if (picked == nullptr) {
    BackToWindow();
    if (user_ != nullptr) FocusCameraOnCell(user_->cell, false, true);
    End();
    return;
  }
  auto* execution = new ExecuteSkill(skill_, user_, picked);
  execution->countUse = usesLeft_ == usesTotal_;
  EndWindow();
  --usesLeft_;
  const bool again = usesLeft_ > 0 && skill_.getTargetKind() == kSkillKindPickRepeated;
  if (again) {
    execution->SetEventListener(this);
    if (root != nullptr) root->SuspendTask(kRangeRendererType);
    if (map != nullptr && map->GetCursor() != nullptr) map->GetCursor()->SetMode(0);
  }
  if (root != nullptr) {
    root->AddTask(execution, kPriorityLast);
  } else {
    delete execution;
  }
  if (map != nullptr) map->SetAllUnitsBright(true);
  if (!again) End();
}

void SelectSkillTarget::OnExecutionEnded() {
  TaskRegistry* root = GetRoot();
  Unit* next = nullptr;
  if (user_ != nullptr && !IsAboard(user_)) {
    const auto it = std::find_if(candidates_.begin(), candidates_.end(),
                                 [](const Unit* u) { return !IsAboard(u); });
    if (it != candidates_.end()) next = *it;
  }
  if (next == nullptr || root == nullptr) {
    End();
    return;
  }
  // Units that went aboard are no longer offered.
  candidates_.erase(std::remove_if(candidates_.begin(), candidates_.end(), IsAboard),
                    candidates_.end());
  StartPick(1);
  root->ResumeTask(kRangeRendererType);
  SetCursorCounters(user_->map, kCursorModePick, usesLeft_,
                    user_->map != nullptr && user_->map->GetCursor() != nullptr
                        ? user_->map->GetCursor()->lockMax
                        : 0);
  if (user_->map != nullptr) user_->map->SetUnitsBright(candidates_, true, true, true);
}

void SelectSkillTarget::BackToWindow() {
  TaskRegistry* root = GetRoot();
  auto* window =
      root != nullptr ? dynamic_cast<SkillSet*>(root->FindTask(SkillSet::kTypeId)) : nullptr;
  if (window == nullptr) return;
  window->Resume();
  window->ReopenPanel();
}

void SelectSkillTarget::EndWindow() {
  if (TaskRegistry* root = GetRoot()) root->EndTask(SkillSet::kTypeId);
}

void SelectSkillTarget::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (TaskRegistry* root = GetRoot()) {
    root->EndTask(kRangeRendererType);
    root->EndTask(kAllRangeRendererType);
    root->EndTask(SelectSupportUnit::kTypeId);
  }
  Map* map = user_ != nullptr ? user_->map : nullptr;
  if (map == nullptr) return;
  map->SetAllUnitsBright(true);
  if (MapControllerOperation::IsCameraScrolled())
    MapControllerOperation::RestoreScrolledCamera(map);
  SetCursorCounters(map, 0, 0, 0);
}

void SelectSkillTarget::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = messageId_;
}

}  // namespace TMap
