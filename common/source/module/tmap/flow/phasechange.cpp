#include "common/source/module/tmap/flow/phasechange.h"

#include <cstdint>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/conditiondisplay.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/recoverypresentation.h"
#include "common/source/module/tmap/flow/turnstartrecovery.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/sound/sound.h"

namespace TMap {
namespace {

constexpr uint8_t kPhaseCount = 5;
// Unit state bits (the unit's own names cover only some of them).
constexpr uint32_t kPhaseUnitFinished = 1u << 0;
constexpr uint32_t kPhaseUnitOutOfPlay = 1u << 1;
constexpr uint32_t kPhaseUnitNoAction = 1u << 4;
// Cleared for every unit when a turn starts: the no-action mark and the
// per-turn marks of actions, moves and skills.
constexpr uint32_t kPhaseTurnStateBits =
    (1u << 4) | (1u << 13) | (1u << 14) | (1u << 17) | (1u << 18) | (0x1Fu << 21);
// The draw-flag bit of the turn (the acted mark of the piece).
constexpr uint8_t kPhaseTurnDrawBit = 1u << 4;
// The ArmyColor entry of each phase (GUEST's entry 1 is never used).
constexpr uint8_t kPhaseColorEntry[kPhaseCount] = {0, 2, 3, 4, 5};

PhaseFlowFactories& PhaseFactories() {
  static PhaseFlowFactories factories;
  return factories;
}

Stage* FindPhaseStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? static_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

EventScriptRunner* FindPhaseScriptRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? static_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

DisplayUnitInformation* FindUnitOverlay() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<DisplayUnitInformation*>(
                               root->FindTask(TaskType::kDisplayUnitInformation))
                         : nullptr;
}

bool StageIsRunning(const EventScriptRunner* runner) {
  return runner != nullptr && runner->IsStageStarted() && !runner->IsStageDecided();
}

uint8_t CurrentPhase() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? root->GetPhase() : TaskRegistry::kNoPhase;
}

bool StandsOnEnabledMap(const Unit& unit) {
  return unit.map != nullptr && unit.map->IsEnabled() && unit.placement == Unit::kPlaced &&
         !unit.IsAboard() && (unit.state & kPhaseUnitOutOfPlay) == 0;
}

// A new turn counts one more turn for the computer player's stays and half
// moves that end after some turns (release kinds 2 and 3), for units on an
// enabled map, inside its bounds or aboard.
void CountComputerWaits(Unit& unit) {
  constexpr uint8_t kReleaseByTurns = 2;
  constexpr uint8_t kReleaseByEither = 3;
  if (unit.map == nullptr || !unit.map->IsEnabled()) return;
  if (!unit.IsAboard() && !unit.map->HasCell(unit.cell.x, unit.cell.y)) return;
  ComSettings& com = unit.com;
  const auto counts = [](uint8_t release) {
    return release == kReleaseByTurns || release == kReleaseByEither;
  };
  if (counts(com.stayRelease) && com.stayCounter < UINT16_MAX) ++com.stayCounter;
  if (counts(com.halfMoveRelease) && com.halfMoveCounter < UINT16_MAX) ++com.halfMoveCounter;
}

// The banners show the phase's index; SECRET (4) and "none yet" (5) share
// index 5.
int32_t BannerIndexOf(uint8_t phase) { return phase == 4 ? 5 : phase; }

}  // namespace

void SetPhaseFlowFactories(PhaseFlowFactories factories) {
  PhaseFactories() = std::move(factories);
}

const PhaseFlowFactories& GetPhaseFlowFactories() { return PhaseFactories(); }

bool RequestPhaseEnd() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || root->FindTask(TaskType::kPhaseChange) != nullptr) return false;
  root->AddTask(new PhaseChange, Task::kPriorityLast);
  return true;
}

bool StartFirstPhase() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || root->GetPhase() != TaskRegistry::kNoPhase) return false;
  if (!StageIsRunning(FindPhaseScriptRunner())) return false;
  return RequestPhaseEnd();
}

void ApplyStageStartEffects(SimpleTaskManager* parent) {
  Stage* stage = FindPhaseStage();
  if (stage == nullptr || parent == nullptr) return;
  const std::vector<Unit*> units = CollectTurnStartUnits(*stage);
  const TurnStartSupport support = BuildSupportLists(units);
  const PhaseFlowFactories& factories = PhaseFactories();
  const uint8_t animation =
      factories.readOption ? factories.readOption(RecoveryEffects::kOptionMapAnimation) : 0;
  RecoveryPresentation presentation(parent, animation);
  for (Unit* unit : units)
    presentation.Show(*unit, ApplyTurnStartEffects(*unit, support, stage->GetTurn()));
  presentation.Finish();
}

std::vector<Unit*> CollectPhaseUnits(uint8_t phase) {
  std::vector<Unit*> units;
  const Stage* stage = FindPhaseStage();
  if (stage == nullptr) return units;
  for (const auto& unit : stage->GetUnits()) {
    if (unit != nullptr && unit->GetPhase() == phase && StandsOnEnabledMap(*unit)) {
      units.push_back(unit.get());
    }
  }
  return units;
}

int32_t CountActableUnits() {
  const PhaseFlowFactories& factories = PhaseFactories();
  const bool platformsCount =
      !factories.readOption || factories.readOption(PhaseChange::kOptionIdlePlatforms) == 0;
  int32_t count = 0;
  for (const Unit* unit : CollectPhaseUnits(CurrentPhase())) {
    if ((unit->state & (kPhaseUnitFinished | kPhaseUnitNoAction)) != 0) continue;
    if ((unit->restrictions & Unit::kRestrictNoAct) != 0) continue;
    if (!unit->IsAboard() && !unit->map->HasCell(unit->cell.x, unit->cell.y)) continue;
    if (unit->IsCarrierPlatform() && !(platformsCount && Army::indexOf(unit->GetForce()) == 0)) {
      continue;
    }
    ++count;
  }
  return count;
}

PhaseChange::PhaseChange() : SimpleTaskManager(TaskType::kPhaseChange, true, -1.0f) {}

PhaseChange::~PhaseChange() {
  for (PhaseBanner* banner : banners_) banner->SetEventListener(nullptr);
}

void PhaseChange::Initialize(const TaskParam& param) {
  SimpleTaskManager::Initialize(param);
  TaskRegistry* root = GetRoot();
  if (root != nullptr) root->ClearFlags(TaskRegistry::kFlagPhaseEnd);
  if (!StageIsRunning(FindPhaseScriptRunner())) {
    End();
    return;
  }
  step_ = 1;
  HideUnitDisplays();
  if (CurrentPhase() != 0) return;
  const int32_t actable = CountActableUnits();
  const PhaseFlowFactories& factories = PhaseFactories();
  if (actable < 1 || !factories.makeConfirmWindow || root == nullptr) return;
  PhaseConfirmWindow* window = factories.makeConfirmWindow(actable);
  if (window == nullptr) return;
  window->SetEventListener(this);
  root->AddTask(window, kPriorityLast);
  step_ = 0;
}

void PhaseChange::HideUnitDisplays() {
  DisplayUnitInformation* overlay = FindUnitOverlay();
  if (overlay == nullptr || displaysHidden_) return;
  savedDisplayMode_ = overlay->displayMode;
  overlay->displayMode = DisplayUnitInformation::kModeNone;
  displaysHidden_ = true;
}

void PhaseChange::RestoreUnitDisplays() {
  // A phase change that ended at once never took the mode: nothing to give.
  if (!displaysHidden_) return;
  displaysHidden_ = false;
  DisplayUnitInformation* overlay = FindUnitOverlay();
  if (overlay != nullptr) overlay->displayMode = savedDisplayMode_;
}

void PhaseChange::Update(const TaskParam& param) {
  switch (step_) {
    case 0:
      return;  // the confirmation window is open
    case 1:
      SelectNextPhase();
      return;
    case 2:
      BeginPhase();
      return;
    case 3: {
      const EventScriptRunner* runner = FindPhaseScriptRunner();
      if (runner == nullptr || !runner->IsMusicKept()) Sound::Specific::GetBgm().StopAll();
      ShowBanners();
      step_ = 4;
      return;
    }
    case 4:
      for (const PhaseBanner* banner : banners_) {
        if (!banner->IsPlaying()) return;
      }
      Sound::Specific::GetBgm().PlayFile(kJinglePath);
      step_ = 5;
      return;
    case 5: {
      const bool skip =
          (param.buttons->triggered & kSkipButton) != 0 || (param.mouse->released & 1u) != 0;
      if (!banners_.empty() && !skip) return;
      for (PhaseBanner* banner : banners_) banner->Stop();
      Sound::Specific::GetBgm().StopAll();
      step_ = GetScheduledCount() + GetPendingCount() == 0 ? 7 : 6;
      return;
    }
    case 6:
      SimpleTaskManager::Update(param);
      if (GetScheduledCount() + GetPendingCount() != 0) return;
      step_ = 7;
      [[fallthrough]];
    case 7:
      PlayPhaseMusic();
      CallStartPhaseHook();
      step_ = 8;
      return;
    case 8: {
      const EventScriptRunner* runner = FindPhaseScriptRunner();
      if (runner != nullptr && runner->IsEventRunning()) return;
      step_ = CurrentPhase() == 0 ? 9 : 10;
      if (runner != nullptr && runner->IsStageDecided()) End();
      return;
    }
    case 9: {
      TaskRegistry* root = GetRoot();
      if (root == nullptr) {
        step_ = 10;
        return;
      }
      if (root->FindTask(TaskType::kAutoSave) != nullptr) return;
      // The save holds the overlay's own mode, not the hidden one.
      RestoreUnitDisplays();
      const PhaseFlowFactories& factories = PhaseFactories();
      if (factories.makeAutoSave) root->AddTask(factories.makeAutoSave(), 0);
      step_ = 10;
      return;
    }
    case 10:
      if (StartComputerPlayers()) End();
      return;
    default:
      End();
      return;
  }
}

void PhaseChange::Draw(const TaskParam& param) {
  if (step_ == 6) SimpleTaskManager::Draw(param);
}

void PhaseChange::Terminate(const TaskParam& param) {
  SimpleTaskManager::Terminate(param);
  RestoreUnitDisplays();
  // Banners and the window outlive this task in the root: they must not
  // call back into it.
  for (PhaseBanner* banner : banners_) banner->SetEventListener(nullptr);
  banners_.clear();
  TaskRegistry* root = GetRoot();
  if (root != nullptr) {
    Task* window = root->FindTask(TaskType::kPhaseChangeWindow);
    if (window != nullptr && window->GetEventListener() == this) window->SetEventListener(nullptr);
  }
}

void PhaseChange::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

bool PhaseChange::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void PhaseChange::OnTaskRemoved(Task* task) {
  if (task->GetTypeId() == TaskType::kEffectPlayer) {
    std::erase(banners_, static_cast<PhaseBanner*>(task));
  } else if (task->GetTypeId() == TaskType::kPhaseChangeWindow && step_ == 0) {
    if (static_cast<PhaseConfirmWindow*>(task)->IsConfirmed()) {
      step_ = 1;
    } else {
      End();
    }
  }
}

void PhaseChange::SelectNextPhase() {
  TaskRegistry* root = GetRoot();
  previousPhase_ = CurrentPhase();
  for (Unit* unit : CollectPhaseUnits(previousPhase_)) unit->state &= ~kPhaseUnitFinished;
  step_ = 2;
  if (root == nullptr) return;
  if (previousPhase_ >= TaskRegistry::kNoPhase) {
    root->SetPhase(0);
    return;
  }
  for (uint8_t k = 1; k <= kPhaseCount; ++k) {
    const uint8_t candidate = static_cast<uint8_t>((previousPhase_ + k) % kPhaseCount);
    for (const Unit* unit : CollectPhaseUnits(candidate)) {
      // A carrier platform with a rider stands for its rider, who is
      // counted in its own right.
      if (unit->rider != nullptr) continue;
      root->SetPhase(candidate);
      Suspend();
      return;
    }
  }
}

void PhaseChange::BeginPhase() {
  step_ = 3;
  const uint8_t phase = CurrentPhase();
  if (phase >= kPhaseCount) return;
  Stage* stage = FindPhaseStage();
  if (stage != nullptr && !CollectPhaseUnits(phase).empty()) {
    const float* c = GetMapConstants().armyColor[kPhaseColorEntry[phase]];
    for (int32_t i = 0; i < stage->GetMapCount(); ++i) {
      Map* map = stage->GetMap(i);
      if (map != nullptr) map->SetPhaseColor({c[0], c[1], c[2], c[3]});
    }
  }
  if (phase == 0) StartTurn();
}

void PhaseChange::StartTurn() {
  Stage* stage = FindPhaseStage();
  if (stage == nullptr) return;
  stage->AddTurn();
  BriefingBuffer::GetUserWarRecord().AddTurns(1);
  // Conditions whose turns have run out leave the conditions' panel.
  TaskRegistry* root = GetRoot();
  if (auto* panel = root != nullptr
                        ? dynamic_cast<ConditionDisplay*>(root->FindTask(ConditionDisplay::kTypeId))
                        : nullptr) {
    panel->HideReachedLimits();
  }
  const std::vector<Unit*> units = CollectTurnStartUnits(*stage);
  const TurnStartSupport support = BuildSupportLists(units);
  const PhaseFlowFactories& factories = PhaseFactories();
  const uint8_t animation =
      factories.readOption ? factories.readOption(RecoveryEffects::kOptionMapAnimation) : 0;
  RecoveryPresentation presentation(this, animation);
  for (Unit* unit : units) {
    ApplyBaseRecovery(*unit);
    CountComputerWaits(*unit);
    unit->RemoveExtraAbilityGroup(TurnStart::kOneTurnAbilities);
    unit->SetPerTurnCount(unit->CalcPerTurnCount());
    unit->state &= ~kPhaseTurnStateBits;
    unit->drawFlags = static_cast<uint8_t>(unit->drawFlags & ~kPhaseTurnDrawBit);
    presentation.Show(*unit, ApplyTurnStartEffects(*unit, support, stage->GetTurn()));
  }
  presentation.Finish();
}

void PhaseChange::ShowBanners() {
  const PhaseFlowFactories& factories = PhaseFactories();
  TaskRegistry* root = GetRoot();
  if (!factories.makeBanner || root == nullptr) return;
  for (const int32_t id : kBannerIds) {
    int32_t index = -1;
    if (id == kBannerIds[1]) index = BannerIndexOf(previousPhase_);
    if (id == kBannerIds[2]) index = BannerIndexOf(CurrentPhase());
    PhaseBanner* banner = factories.makeBanner(id, index);
    if (banner == nullptr) continue;
    banner->SetEventListener(this);
    root->AddTask(banner, 0);
    banners_.push_back(banner);
  }
}

void PhaseChange::PlayPhaseMusic() {
  const EventScriptRunner* runner = FindPhaseScriptRunner();
  const PhaseFlowFactories& factories = PhaseFactories();
  if ((runner == nullptr || !runner->IsMusicKept()) && factories.playPhaseMusic) {
    factories.playPhaseMusic(CurrentPhase());
  }
}

void PhaseChange::CallStartPhaseHook() {
  EventScriptRunner* runner = FindPhaseScriptRunner();
  if (runner != nullptr) runner->StartHookWithArg(kStartPhaseHook, CurrentPhase());
}

bool PhaseChange::StartComputerPlayers() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return true;
  if (root->FindTask(TaskType::kBattleControl) != nullptr) return false;
  const uint8_t phase = CurrentPhase();
  const PhaseFlowFactories& factories = PhaseFactories();
  for (uint8_t index = 0; index < 6; ++index) {
    const Army* army = Army::get(index);
    if (army == nullptr || army->phase != phase || Army::isPlayerSide(army)) continue;
    if (factories.makeComputerPlayer) root->AddTask(factories.makeComputerPlayer(index), 0);
    break;
  }
  return true;
}

}  // namespace TMap
