#include "common/source/module/tmap/playerturn/motion/disappearunit.h"

#include <lua.hpp>

#include <vector>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/army.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "native/log.h"

namespace TMap {
namespace {

// Placement of a unit taken off: gone for this stage, or kept to come
// back (it keeps its place in its group).
constexpr uint8_t kRemovedPlacement = 2;
// The map root's flag while an event skip runs the map fast.
constexpr uint16_t kDisappearSkipFlag = 0x0004;
constexpr uint8_t kRemovedKeptPlacement = 3;
// Setting1 flag: the unit counts as a master of its own.
constexpr uint32_t kRemovalOwnMasterFlag = 1u << 9;
// The skills whose value an escaping unit's HP comes back to when the
// escape ability gives none, in the order asked.
constexpr uint16_t kRemovalEscapeSkills[] = {3550, 3820, 3830};
constexpr uint16_t kRemovalEscapeAbility = 740;
// Size class from which a destruction pauses longer.
constexpr uint8_t kRemovalLargeSizeClass = 5;
// A warship of these armies takes its group off the map with it.
constexpr uint8_t kRemovalFirstGroupArmy = 3;
constexpr uint8_t kRemovalLastGroupArmy = 5;
constexpr uint8_t kRemovalTensionCeiling = 2;
constexpr uint32_t kRemovalNoShipMark = 1u << 5;

EventScriptRunner* RemovalScriptRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

uint8_t RemovalArmyIndex(const Unit* unit) { return Army::indexOf(unit->GetForce()); }

// A map effect by its number in the running map's effect list on a cell.
EffectPlayer* MakeRemovalEffect(uint32_t number, CellPos cell) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(number) : std::string();
  return new EffectPlayer(name, cell.x, cell.y);
}

}  // namespace

int32_t GetUnitScriptId(const Unit* unit) {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (unit == nullptr || stage == nullptr) return -1;
  const auto& units = stage->GetUnits();
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].get() == unit) return static_cast<int32_t>(i);
  }
  return -1;
}

DisappearUnit::DisappearUnit(Unit* unit, int32_t kind, bool noDefeatForm, bool noEscape)
    : SimpleTaskManager(kTypeId, true, -1.0f), unit_(unit), kind_(kind) {
  if (noDefeatForm) disappearFlags |= kFlagNoDefeatForm;
  if (noEscape) disappearFlags |= kFlagNoEscape;
}

DisappearUnit::~DisappearUnit() = default;

void DisappearUnit::Initialize(const TaskParam& param) {
  SimpleTaskManager::Initialize(param);
  const bool escapes =
      (disappearFlags & kFlagNoEscape) == 0 && unit_ != nullptr && unit_->HasAbility740();
  disappearFlags = static_cast<uint8_t>(escapes ? disappearFlags | kFlagEscapes
                                                : disappearFlags & ~kFlagEscapes);
  if (RemovalScriptRunner() == nullptr || kind_ == kKindAtOnce || unit_ == nullptr) {
    phase_ = kFinish;
    if (!escapes) RemoveFromMap();
    return;
  }
  if (kind_ == kKindDestroyed && escapes) {
    Add(new Wait(kEscapePause));
    Add(MakeRemovalEffect(kEscapeEffect, unit_->cell));
  } else if (kind_ == kKindDestroyed && (disappearFlags & kFlagNoDefeatForm) == 0 &&
             unit_->CanChangeForm(kDefeatForm)) {
    formChange_ = std::make_unique<ChangeUnit>(unit_, kDefeatForm);
    formChange_->Initialize(param);
    formChange_->SetHeld(true);
  }
  StartScript();
}

void DisappearUnit::StartScript() {
  const bool destruction = (kind_ == kKindDestroyed || kind_ == kKindMasterDestroyed) &&
                           (disappearFlags & kFlagEscapes) == 0;
  const char* hook = destruction ? kDestructionHook : kWithdrawalHook;
  EventScriptRunner* runner = RemovalScriptRunner();
  thread_ = runner != nullptr ? runner->CreateFunctionThread(hook) : nullptr;
  if (destruction) {
    waitTime_ =
        unit_->GetSizeClass() < kRemovalLargeSizeClass ? kDestructionPause : kLargeDestructionPause;
  } else {
    waitTime_ = kWithdrawalPause;
  }
  phase_ = kScript;
  if (thread_ == nullptr) return;  // no such function: played at once
  lua_pushinteger(thread_, GetUnitScriptId(unit_));
  lua_pushboolean(thread_, (disappearFlags & kFlagInBattle) == 0 ? 1 : 0);
  if (destruction) {
    const bool master = unit_->IsGroupMaster() ||
                        (unit_->settings.flags & kRemovalOwnMasterFlag) != 0 ||
                        kind_ == kKindMasterDestroyed;
    lua_pushboolean(thread_, master ? 1 : 0);
    lua_pushinteger(thread_, scriptValue);
    argumentCount_ = 4;
  } else {
    lua_pushboolean(thread_, (disappearFlags & kFlagEscapes) != 0 ? 1 : 0);
    argumentCount_ = 3;
  }
}

void DisappearUnit::FinishScript() {
  if (thread_ != nullptr) {
    if (EventScriptRunner* runner = RemovalScriptRunner()) runner->ReleaseFunctionThread(thread_);
    thread_ = nullptr;
  }
  phase_ = (disappearFlags & kFlagEscapes) != 0 ? kEscape : kRemove;
}

void DisappearUnit::Update(const TaskParam& param) {
  if (formChange_ != nullptr && formChange_->GetState() != kEnded) formChange_->Update(param);
  switch (phase_) {
    case kScript: {
      EventScriptRunner* runner = RemovalScriptRunner();
      if (thread_ != nullptr && runner != nullptr) {
        const int result = runner->ResumeFunctionThread(thread_, argumentCount_);
        argumentCount_ = 0;
        if (result == 1) return;
        if (result < 0) native::Log("[TMapDisappear] script effect failed (%d)\n", -result);
      }
      FinishScript();
      return;
    }
    case kEscape:
      SimpleTaskManager::Update(param);
      if (GetScheduledCount() == 0 && GetPendingCount() == 0) phase_ = kFinish;
      return;
    case kRemove:
      if (formChange_ != nullptr) {
        // The defeat form replaces the removal once its effects have begun.
        if (formChange_->GetState() != kEnded && formChange_->GetPhase() < ChangeUnit::kStartFade) {
          return;
        }
        formChange_->SetHeld(false);
      } else {
        RemoveFromMap();
      }
      if (TaskRegistry* root = GetRoot()) root->AddTask(new Wait(waitTime_), kPriorityLast);
      phase_ = kPause;
      return;
    case kPause: {
      const TaskRegistry* root = GetRoot();
      if (formChange_ != nullptr && formChange_->GetState() != kEnded) return;
      if (root != nullptr && root->FindTask(Wait::kTypeId) != nullptr) return;
      phase_ = kFinish;
      return;
    }
    case kFinish: {
      RestoreHp();
      TaskRegistry* root = GetRoot();
      if (root != nullptr && (root->GetFlags() & kDisappearSkipFlag) == 0 &&
          (disappearFlags & kFlagTutorial) != 0 && !IsTutorialShown(kRemovalTutorial) &&
          root->FindTask(TaskType::kTutorialDialog) == nullptr) {
        auto* dialog = new TutorialDialog(kRemovalTutorial);
        dialog->SetEventListener(this);
        root->AddTask(dialog, kPriorityLast);
        phase_ = kTutorial;
        return;
      }
      End();
      return;
    }
    case kTutorial:
      // The dialog's end (OnTaskEnd) ends this task.
      return;
    default:
      End();
      return;
  }
}

void DisappearUnit::Draw(const TaskParam& param) {
  if (formChange_ != nullptr && formChange_->GetState() != kEnded) formChange_->Draw(param);
  if (phase_ == kEscape) SimpleTaskManager::Draw(param);
}

void DisappearUnit::Terminate(const TaskParam& param) {
  SimpleTaskManager::Terminate(param);
  if (formChange_ != nullptr) formChange_->Terminate(param);
  // A dialog that outlives this task no longer reports to it.
  if (const TaskRegistry* root = GetRoot(); root != nullptr && phase_ == kTutorial) {
    for (const std::vector<Task*>* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
      for (Task* task : *list) {
        if (task->GetEventListener() == this) task->SetEventListener(nullptr);
      }
    }
  }
  if (thread_ != nullptr) {
    if (EventScriptRunner* runner = RemovalScriptRunner()) runner->ReleaseFunctionThread(thread_);
    thread_ = nullptr;
  }
}

void DisappearUnit::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)messageId;
  (void)hideCount;
}

bool DisappearUnit::OnTaskEnd(Task* task) {
  if (phase_ == kTutorial && task != nullptr && task->GetTypeId() == TaskType::kTutorialDialog) {
    End();
    return true;
  }
  return false;
}

void DisappearUnit::OnTaskRemoved(Task* task) { (void)task; }

void DisappearUnit::RemoveFromMap() {
  Unit* unit = unit_;
  if (unit == nullptr) return;
  const uint8_t army = RemovalArmyIndex(unit);
  const bool keep = army != 0 || (raidFlags & kRaidMember) != 0;
  const bool keepPlacement = (disappearFlags & kFlagKeepPlacement) != 0;
  if (Map* map = unit->map; map != nullptr) {
    if (keepPlacement) {
      map->RemoveObject(unit, kRemovedKeptPlacement, keep);
    } else {
      unit->SetStatusMarker(false);
      map->RemoveObject(unit, kRemovedPlacement, keep);
    }
  }
  if ((disappearFlags & kFlagKeepAbilities) == 0) unit->extraAbilities.fill(0);
  unit->ReleasePiece();
  // A destroyed warship of these armies takes the units aboard with it;
  // its units outside lose their ship.
  if (unit->IsWarship() && (unit->settings.flags & kRemovalOwnMasterFlag) == 0 &&
      army >= kRemovalFirstGroupArmy && army <= kRemovalLastGroupArmy) {
    std::vector<Unit*> group;
    unit->CollectGroupUnits(&group);
    for (Unit* member : group) {
      if (member == unit || member->placement != Unit::kPlaced) continue;
      if (member->IsAboard()) {
        if (!keepPlacement) {
          member->SetHp(0);
          member->state &= ~Unit::kStateAboard;
        }
        member->placement = keepPlacement ? kRemovedKeptPlacement : kRemovedPlacement;
        member->SetMap(nullptr);
        member->ReleasePiece();
      } else if (member->map != nullptr && !member->IsCarrierPlatform()) {
        member->SetStatusMarker(true);
        if ((member->restrictions & Unit::kRestrictNoStatusMarker) == 0) {
          member->state |= kRemovalNoShipMark;
        }
      }
      if (!member->IsAboard() && !member->IsCarrierPlatform()) {
        const Military::Character* pilot = member->GetCharacter(0);
        if (pilot != nullptr && pilot->getTensionLevel() > kRemovalTensionCeiling) {
          member->SetTensionLevel(kRemovalTensionCeiling);
        }
      }
    }
  }
  unit_ = nullptr;
}

void DisappearUnit::RestoreHp() {
  if ((disappearFlags & kFlagEscapes) == 0 || unit_ == nullptr) return;
  int32_t hp = 0;
  if (const Database::SkillSpec ability = unit_->FindExtraAbility(kRemovalEscapeAbility)) {
    hp = Database::ScaleByPercent(ability.GetDescription().GetValue(), unit_->GetMaxHp(), 0);
  }
  if (hp == 0) {
    for (uint16_t skill : kRemovalEscapeSkills) {
      if (const Military::SkillRef found = unit_->FindPilotSkill(skill)) {
        hp = found.getValue();
        break;
      }
    }
  }
  unit_->SetHp(hp);
}

}  // namespace TMap
