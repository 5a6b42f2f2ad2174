#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"

#include <algorithm>
#include <utility>

#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

namespace {
// The unit's placement flag that keeps it facing its own way.
constexpr uint32_t kSettingNoTurn = 0x100;

void PlaySupportSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }
}  // namespace

SelectSupportUnit::SelectSupportUnit(std::vector<Unit*> candidates, int32_t messageId,
                                     std::string hoverSound, int32_t flag)
    : MapControllerOperation(kTypeId),
      options(flag == 0 ? kOptionFirstPick : 0),
      candidates_(std::move(candidates)),
      hoverSound_(std::move(hoverSound)),
      messageId_(messageId) {}

SelectSupportUnit::~SelectSupportUnit() = default;

void SelectSupportUnit::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  if (Map* map = GetCurrentMap()) {
    map->SetUnitsBright(candidates_, true, (options & kOptionFirstPick) == 0, true);
  }
  dark_ = std::make_unique<DarkRangeRenderer>(std::vector<CellPos>{});
}

bool SelectSupportUnit::IsCandidate(const Unit* unit) const {
  return unit != nullptr &&
         std::find(candidates_.begin(), candidates_.end(), unit) != candidates_.end();
}

Unit* SelectSupportUnit::Resolve(Unit* unit) {
  if (unit == nullptr) return nullptr;
  Unit* self = unit->GetRiderOrSelf();
  if ((self->drawFlags & Unit::kDrawBright) == 0 && self->mount != nullptr) return self->mount;
  return self;
}

LockonEffectRenderer* SelectSupportUnit::GetMarker() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->IsTaskAlive(marker_) ? marker_ : nullptr;
}

void SelectSupportUnit::DropMarker() {
  if (LockonEffectRenderer* marker = GetMarker()) marker->End();
  marker_ = nullptr;
}

void SelectSupportUnit::Update(const TaskParam& param) {
  MapControllerOperation::Update(param);
  Map* map = GetCurrentMap();
  TaskRegistry* root = GetRoot();
  if (GetState() != kRunning || map == nullptr || root == nullptr || !map->IsCursorIdle(true)) {
    return;
  }
  Unit* at = Resolve(map->GetUnitAtCursor(false));
  if (at != hovered_) {
    hovered_ = at;
    DropMarker();
    if (IsCandidate(at)) {
      marker_ = new LockonEffectRenderer(std::vector<Unit*>{at});
      root->AddTask(marker_, kPriorityLast);
      if (!hoverSound_.empty()) PlaySupportSound(hoverSound_.c_str());
    }
  }
  if (dark_ != nullptr) dark_->Update(param);
}

void SelectSupportUnit::Draw(const TaskParam& param) {
  if (dark_ != nullptr) dark_->Draw(param);
}

void SelectSupportUnit::Jump(bool forward) {
  Map* map = GetCurrentMap();
  TaskRegistry* root = GetRoot();
  if (map == nullptr || root == nullptr || candidates_.empty()) return;
  const Unit* next = FindNextUnitInReadingOrder(candidates_, map->GetCursorCell(), forward,
                                                (options & kOptionSkillChoice) == 0);
  if (next == nullptr) return;
  ResetCameraReturnPoint();
  root->AddTask(new MoveCursor(next, kJumpSeconds, true, false, true, 0.0f), kPriorityLast);
}

void SelectSupportUnit::OnDecide(Unit* unit) {
  Unit* chosen = Resolve(unit);
  if (chosen == nullptr || chosen != hovered_ || !IsCandidate(hovered_)) {
    PlaySupportSound("sa00070.hqa");
    return;
  }
  PlaySupportSound("sa00010.hqa");
  End();
  // Picked while a battle is being set up (a counter action): the unit
  // turns to the side that attacks.
  const TaskRegistry* root = GetRoot();
  const auto* stack =
      root != nullptr ? dynamic_cast<const BattleUnitStack*>(root->FindTask(BattleUnitStack::kType))
                      : nullptr;
  if (stack == nullptr || (hovered_->settings.flags & kSettingNoTurn) != 0) return;
  const BattleStackEntry* first = stack->GetAttackerSideEntry(0);
  if (const auto* attacker = first != nullptr ? dynamic_cast<const Unit*>(first->unit) : nullptr)
    hovered_->TurnTowardsUnit(attacker, false);
}

void SelectSupportUnit::OnCancel(Unit* unit) {
  (void)unit;
  PlaySupportSound("sa00040.hqa");
  hovered_ = nullptr;
  End();
}

void SelectSupportUnit::OnPointerSecondary(const Input::MouseState& mouse) {
  (void)mouse;
  OnCancel(nullptr);
}

void SelectSupportUnit::OnPointerInput(const Input::MouseState& mouse) {
  // The base first: it sees the release that ends a drag (and the click
  // after it), which neither picks nor moves the cursor here.
  const bool afterDrag = GetPointerDragState() != 0;
  MapControllerOperation::OnPointerInput(mouse);
  Map* map = GetCurrentMap();
  TaskRegistry* root = GetRoot();
  if (afterDrag || map == nullptr || root == nullptr || IsSystemBarClick(mouse)) return;
  // A click on the cursor's own cell decides on its unit; any other click
  // brings the cursor there.
  const CellPos cell = ScreenToCell(mouse);
  if (cell == CellPos::None()) return;
  if (cell == map->GetCursorCell()) {
    if (Unit* unit = map->GetUnitAtCursor(false)) OnDecide(unit);
    return;
  }
  root->AddTask(new MoveCursor(cell, kPointerMoveSeconds, true, false, map), kPriorityLast);
}

void SelectSupportUnit::Terminate(const TaskParam& param) {
  MapControllerOperation::Terminate(param);
  DropMarker();
  if (dark_ != nullptr) dark_->Terminate(param);
}

void SelectSupportUnit::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = messageId_;
}

}  // namespace TMap
