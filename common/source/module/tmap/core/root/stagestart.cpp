#include "common/source/module/tmap/core/root/stagestart.h"

#include <string>

#include "common/source/module/database/army.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/autosavetask.h"
#include "common/source/module/tmap/core/root/initialization.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/root/stagesortie.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/sally/playersallyeffect.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

namespace {

constexpr uint8_t kPlayerArmy = 0;
constexpr uint8_t kPlayerPhase = 0;

RootTask* MapRoot() { return dynamic_cast<RootTask*>(GetRoot()); }

StageScriptRunner* FindRunner(TaskRegistry* root) {
  return root != nullptr
             ? dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

Stage* FindStage(TaskRegistry* root) {
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

bool TutorialOpen(const TaskRegistry* root) {
  return root->FindTask(TaskType::kTutorialDialog) != nullptr;
}

// Two or more of the stage's maps are in play.
bool HasSeveralActiveMaps(const Stage* stage) {
  int active = 0;
  for (int32_t i = 0; stage != nullptr && i < stage->GetMapCount(); ++i) {
    const Map* map = stage->GetMap(i);
    if (map != nullptr && map->IsEnabled()) ++active;
  }
  return active >= 2;
}

}  // namespace

bool IsStartEventStage() {
  return StageConditions::IsEventBattleStage(GetCurrentStageRecord().stageNumber);
}

StageStart::StageStart()
    : SimpleTaskManager(kTypeId, true, -1.0f), eventStage_(IsStartEventStage()) {}

void StageStart::Initialize(const TaskParam& param) {
  SimpleTaskManager::Initialize(param);
  TaskRegistry* root = GetRoot();
  if (eventStage_ && root != nullptr && (root->GetFlags() & RootTask::kFlagSkipInAdvance) != 0) {
    // The opening event is skipped: the stage's main part is set up now.
    root->AddTask(new Initialization(true), Initialization::kPriority);
    End();
  }
}

void StageStart::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = step_ == kConditionTutorial ? kHelpLine : -3;
}

void StageStart::Update(const TaskParam& param) {
  // A step that falls through goes on in the same frame; a suspended or
  // ended task stops at once.
  while (GetState() != kEnded && GetState() != kSuspended && RunStep(param)) {
  }
}

void StageStart::ShowBanner() {
  RootTask* root = MapRoot();
  if (root == nullptr) return;
  const int32_t id = eventStage_ ? kEventBannerEffect : kBannerEffect;
  // A number the effect list lacks gives an empty name: the effect fails
  // to load and ends, and the sequence goes on without a banner.
  auto* banner =
      new EffectPlayer(root->GetEffectList().GetEffectName(static_cast<uint32_t>(id)), -1, -1, 0);
  banner_ = banner->GetHandle();
  root->AddTask(banner, 0);
}

bool StageStart::RunStep(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) {
    End();
    return false;
  }
  StageScriptRunner* runner = FindRunner(root);
  switch (step_) {
    case kWaitSkip:
      if (runner != nullptr && runner->IsEventSkipping()) return false;
      // An opening event deploys nothing: the player's groups are placed
      // once, by the stage's main part. Otherwise the sortie needs groups
      // the player can place (and the sortie on).
      step_ =
          !eventStage_ && IsStageSortieEnabled() && PlayerSallyOperation::CanDeploy(FindStage(root))
              ? kSortieEffect
              : kBanner;
      return true;
    case kSortieEffect:
      ScriptSound::PlayBgm(PlayerSallyOperation::kSortieBgm, PlayerSallyOperation::kBgmFade);
      root->AddTask(new PlayerSallyEffect, kPriorityLast);
      step_ = kSortie;
      Suspend();
      return false;
    case kSortie:
      root->AddTask(new PlayerSallyOperation, kPriorityLast);
      step_ = kBanner;
      Suspend();
      return false;
    case kBanner: {
      ScriptSound::StopBgm();
      if (RootTask* map = MapRoot()) map->TakeStageStartSnapshot();
      if (const Stage* stage = FindStage(root)) {
        for (const auto& unit : stage->GetUnits()) {
          if (unit != nullptr && Army::indexOf(unit->GetForce()) == kPlayerArmy &&
              !unit->IsAboard() && unit->placement == Unit::kPlaced) {
            unit->state |= UnitSetFinishedAction::kStateActed;
          }
        }
      }
      ShowBanner();
      step_ = kBannerPlaying;
      return true;
    }
    case kBannerPlaying: {
      EffectPlayer* banner = banner_.Get();
      if (banner == nullptr) {
        step_ = kConditions;
        return true;
      }
      if (!banner->IsPlaying() || banner->GetPlayTime() <= kJingleAfterSeconds) return false;
      Sound::Specific::GetBgm().PlayFile(eventStage_ ? kEventJinglePath : kJinglePath);
      banner->SetInputEnabled(true);
      step_ = kJingle;
      return false;
    }
    case kJingle: {
      const EffectPlayer* banner = banner_.Get();
      if (banner != nullptr && banner->IsPlaying()) return false;
      Sound::Specific::GetBgm().StopAll();
      step_ = kConditions;
      return true;
    }
    case kConditions:
      root->AddTask(new VictoryCondition, kPriorityLast);
      step_ = kConditionTutorial;
      return false;
    case kConditionTutorial:
      if (root->FindTask(VictoryCondition::kTypeId) != nullptr) return false;
      if (!IsTutorialShown(kConditionsTutorialId)) RequestTutorial(kConditionsTutorialId);
      step_ = kMapsTutorial;
      return false;
    case kMapsTutorial:
      if (TutorialOpen(root)) return false;
      if (!IsTutorialShown(kMapsTutorialId) && HasSeveralActiveMaps(FindStage(root)))
        RequestTutorial(kMapsTutorialId);
      step_ = kFirstPhase;
      return false;
    case kFirstPhase:
      if (TutorialOpen(root)) return false;
      // The hook that called StageStart may still be finishing: the first
      // "StartPhase" waits for it rather than being refused.
      if (runner != nullptr && runner->IsHookRunning()) return false;
      // The first phase is the player's: the sequence enters it without a
      // phase banner.
      if (root->GetPhase() == TaskRegistry::kNoPhase) root->SetPhase(kPlayerPhase);
      if (runner != nullptr) {
        runner->MarkStageStarted();
        runner->StartHookWithArg(kStartPhaseHook, root->GetPhase());
      }
      step_ = kTurnStartEffects;
      return false;
    case kTurnStartEffects:
      if (runner == nullptr || runner->GetHookState() != StageScriptRunner::kIdle) return false;
      TroopsInformation::BuildAllUnitsList();
      ApplyStageStartEffects(this);
      step_ = kPresentation;
      return true;
    case kPresentation:
      SimpleTaskManager::Update(param);
      if (GetScheduledCount() != 0 || GetPendingCount() != 0) return false;
      step_ = kFinish;
      return true;
    case kFinish: {
      // Each achieved quest shows its banner; the check runs again until
      // it finds nothing new.
      if (QuestList::CheckQuestProgress()) return false;
      Briefing::QuestStatusBuffer::SetFreeBuffer(0, 0);
      Briefing::QuestStatusBuffer::SetFreeBuffer(1, 0);
      if (Stage* stage = FindStage(root)) stage->AddTurn();
      root->AddTask(new AutoSaveTask, 0);
      End();
      return false;
    }
    default:
      return false;
  }
}

}  // namespace TMap
