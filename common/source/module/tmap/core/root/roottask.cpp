#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/root/battletasklauncher.h"

#include "common/source/module/tmap/core/root/conditionfacts.h"

#include "common/source/module/database/army.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/kpisendpoints.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/battle/play/battlepresentation.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/initialization.h"
#include "common/source/module/tmap/core/root/phaseflow.h"
#include "common/source/module/tmap/core/root/scriptmessage.h"
#include "common/source/module/tmap/core/root/stageclear.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/tmap/questcontext.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/log.h"

#include <limits>
#include <utility>

namespace TMap {

RootTask::RootTask() {
  // One seed per scene: a retry in place keeps it, a saved map brings its
  // own back.
  randomSeed_ = static_cast<uint32_t>(
      MersenneTwister::NextInt(GetSharedRandom(), 0, std::numeric_limits<int32_t>::max()));
  Input::ClearButtonState(buttons_);
  Input::ClearMouseState(mouse_);
  SetFlags(kFlagCameraFollow);
  InstallBattlePresentation();
  InstallBattleSceneLauncher();
  BattlePresentation presentation = GetBattlePresentation();
  presentation.addStageExperience = [](int32_t experience) {
    if (auto* root = dynamic_cast<RootTask*>(GetRoot())) root->AddStageExperience(experience);
  };
  SetBattlePresentation(presentation);
}

RootTask::~RootTask() {
  if (GetMapEffectList() == &residentLists_.effects) SetMapEffectList(nullptr);
  if (GetMapActAbilityEffectList() == &residentLists_.actAbilityEffects) {
    SetMapActAbilityEffectList(nullptr);
  }
  RemoveArmyRelations();
  questContext_.reset();
  DestroyAllTasks();
  if (GetRoot() == this) SetRoot(nullptr);
  if (MoviePlayer::GetMovieList() == &residentLists_.movies) MoviePlayer::SetMovieList(nullptr);
}

void RootTask::RegisterScene() {
  Scene::SetFactory(Scene::kTacticalMap, []() -> BaseTaskHandler* { return new RootTask; });
  // The stage talk's captions are the map's caption classes.
  InstallStageTalkCaptions();
}

void RootTask::Start() {
  const bool fresh = exitKind_ != kExitRetry;
  phase_ = kNoPhase;   // No phase entered yet
  InstallPhaseFlow();  // The phase change's banners, question, save and computer
  SetMapEffectList(&residentLists_.effects);  // The map tasks play effects by number
  SetMapActAbilityEffectList(&residentLists_.actAbilityEffects);
  experienceTotal_ = 0;
  pendingState_.clear();
  // A loaded main save's map state waits until the stage has loaded; it
  // is taken here, before the placeholder starts.
  if (fresh && GameFlow::HasLoadedMapState()) pendingState_ = GameFlow::TakeLoadedMapState();
  if (fresh) {
    SetRoot(this);
    InstallMessageHooks();  // The formatter asks the map for script values
    // The running map the main save asks (the placeholder), until the
    // map's own windows take it over.
    auto* map = new GameFlow::PlaceholderMap;
    if (AddChild(TaskCreateInfo(map, GameFlow::PlaceholderMap::kTaskName), 0)) {
      placeholder_ = map;
      map->SetStateWriter([this](SaveLoad::SaveStream& stream) { WriteMapState(stream); });
      // A save's information record shows the turn the stage task counts.
      map->SetTurnReader([this](int32_t* turn) {
        const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage));
        if (stage == nullptr) return false;
        *turn = stage->GetTurn();
        return true;
      });
    }
    // The map's message log lives as long as the map (a restart in place
    // keeps it and puts back its lines of the stage's start).
    if (FindTask(TaskType::kBacklog) == nullptr) {
      auto* log = new Backlog;
      const int32_t stageNumber = placeholder_ != nullptr ? placeholder_->GetStageNumber() : 0;
      const Database::Stage stage = Database::FindStage(stageNumber, false);
      const char* title = stage ? Database::GetStageTitle(stage) : nullptr;
      log->SetStage(stageNumber, title != nullptr ? title : "");
      // The log opened over an event silences its voices.
      log->SetOpenHook([this] {
        if (scriptSounds_ != nullptr) scriptSounds_->StopAllVoice();
      });
      AddTask(log, Task::kPriorityLast);
    }
    // Every file the map reads goes through its resource manager, which
    // lives as long as the map (a restart in place keeps it); the resident
    // tables and packages are read once per map.
    if (FindTask(TaskType::kResourceManager) == nullptr)
      AddTask(new ResourceManager, Task::kPriorityLast);
    residentLists_ = ResidentLists{};
    MoviePlayer::SetMovieList(&residentLists_.movies);
    Database::StartLoadCharacterConversionList();
    scriptSounds_ = std::make_unique<ScriptSoundList>();
    // The war record's counts as the campaign stands when the map begins.
    BriefingBuffer::GetUserWarRecord().Recount();
    InstallQuestContext();
  }
  Kpi::SendGameModeStart(0);
  // The stage of the number the game flow chose; the start-up task loads
  // it with everything the map needs, and ends the map back to the menu
  // when a file it needs is missing.
  int32_t number =
      NormalizeStageNumber(placeholder_ != nullptr ? placeholder_->GetStageNumber() : 0);
  const bool logOnly = IsLogOnlyMapState(pendingState_);
  if (pendingState_.size() >= 4 && !logOnly) {
    // The saved state names the stage it was taken on.
    number =
        static_cast<int32_t>(pendingState_[0] | pendingState_[1] << 8 | pendingState_[2] << 16 |
                             static_cast<uint32_t>(pendingState_[3]) << 24);
  }
  GetCurrentStageRecord().stageNumber = number;
  stageConditions_ = StageConditions{};
  StageConditions::SetFactsProvider(&ReadConditionFacts);
  // The stage's play time is counted from here (a map restored from a
  // save does not take it again).
  if (pendingState_.empty()) stageStartPlayMinutes_ = CurrentPlayMinutes();
  scriptBuffer_.Reset();
  restoring_ = !pendingState_.empty() && !logOnly;
  // The start-up reads the exit kind (a retry keeps the resident data).
  AddTask(new Initialization, Initialization::kPriority);
  // The camera (reads the exit kind as the start mode)
  StartCamera(fresh);
  exitKind_ = kExitNone;
  SetFlags(kFlagConfirmSkips);
  Drawing::TextureCache::SetCapacity(kIconCacheEntries);
}

void RootTask::InstallQuestContext() {
  questContext_ = std::make_unique<QuestContext>(
      QuestContext::MapSource([this](std::vector<GameState::MapUnit*>* units) {
        const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage));
        if (stage == nullptr) return;
        for (const auto& unit : stage->GetUnits())
          if (unit != nullptr) units->push_back(unit.get());
      }));
  questContext_->SetSources(
      [this]() -> const Combat::CombatResolver* {
        const auto* battle =
            dynamic_cast<const BattleControlTask*>(FindTask(TaskType::kBattleControl));
        return battle != nullptr ? &battle->GetResolver() : nullptr;
      },
      [this](int32_t* stageId, int32_t* turn) {
        const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage));
        if (stage == nullptr) return false;
        if (stageId != nullptr) *stageId = GetCurrentStageRecord().stageNumber;
        if (turn != nullptr) *turn = stage->GetTurn();
        return true;
      },
      [this] { return FindTask(StageClear::kTypeId) != nullptr; });
  questContext_->SetAchievedLog([](uint16_t questId, int kind) {
    if (Backlog* log = Backlog::Find()) log->AddQuest(questId, kind);
  });
}

int32_t RootTask::CurrentPlayMinutes() {
  uint16_t hours = 0;
  uint8_t minutes = 0;
  if (!BriefingBuffer::GetUserWarRecord().GetPlayTime(&hours, &minutes, nullptr)) return 0;
  return hours * 60 + minutes;
}

void RootTask::Update(const TaskUpdateParam& param) {
  UpdateChildren(param);
  MergeNewTasks();
  if (param.buttons != nullptr) {
    buttons_ = *param.buttons;
  } else {
    Input::ClearButtonState(buttons_);
  }
  if (param.mouse != nullptr) {
    mouse_ = *param.mouse;
  } else {
    Input::ClearMouseState(mouse_);
  }
  TaskParam frame;
  frame.buttons = &buttons_;
  frame.mouse = &mouse_;
  frame.deltaTime = param.deltaTime;
  HandleSkipRequests(frame);
  RunPasses(frame);
  // Camera follow and shake
  UpdateCamera();
  if (scriptSounds_ != nullptr) scriptSounds_->Update();
  RestorePendingState();
  InstallArmyRelations();
  if (restartPending_) {
    restartPending_ = false;
    const Task* resources = FindTask(TaskType::kResourceManager);
    const Task* resident = FindTask(TaskType::kResidentLayout);
    const Task* log = FindTask(TaskType::kBacklog);
    // The campaign as the stage began, before the units let go of it.
    RestoreStageStart(true);
    restoration_.Get().RestoreCaptureList();
    GiveBackPlayerUnits();
    DestroyTasks({resources, resident, log});
    StopScriptSounds();
    Start();
  }
}

void RootTask::Draw() {
  DrawChildren();
  DrawTasks(IsEventFadeCovering() ? TaskParam::kFlagCovered : 0);
}

void RootTask::DestroyAllTasks() {
  GiveBackPlayerUnits();
  // The resource manager goes last: the other tasks let go of their
  // loaders first.
  DestroyTasks({FindTask(TaskType::kResourceManager)});
  DestroyTasks();
  StopScriptSounds();
}

void RootTask::End() {
  RemoveArmyRelations();
  // The quests stop seeing the map before its tasks and units go.
  questContext_.reset();
  KillAllChildren();
  placeholder_ = nullptr;
  DestroyAllTasks();
  EndNeighbours();
  EndCamera();
  FinishMapMode();
  RemoveMessageHooks();
  ExecuteSkill::SetTensionDisplayFactory(nullptr);
  if (GetRoot() == this) SetRoot(nullptr);
  Kpi::SendGameModeEnd(0);
}

void RootTask::RestorePendingState() {
  if (pendingState_.empty()) return;
  // The placeholder and the log started with the root; the start-up
  // creates the stage, which loads over frames (when it cannot, the
  // start-up ends the map and the state is dropped with it).
  const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage));
  if (stage == nullptr || !stage->IsReady()) return;
  // The state ends with the stage script's values, for its runner, which
  // the start-up makes once the stage is ready.
  size_t scriptSize = 0;
  if (stage->GetScriptImage(&scriptSize) != nullptr && scriptSize > 0 &&
      FindTask(TaskType::kEventScriptExecuter) == nullptr) {
    return;
  }
  const std::vector<uint8_t> image = std::exchange(pendingState_, {});
  if (!RestoreMapState(image)) EndScene(kExitGameOverMenu);
}

void RootTask::InstallArmyRelations() {
  if (relationsInstalled_) return;
  const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage));
  if (stage == nullptr || !stage->IsReady()) return;
  // The map's rules read the script state's hostility rows for as long as
  // the map runs: a script that makes two armies allies (or enemies)
  // changes who may attack whom at once, and a saved map brings its rows
  // back.
  SetArmyRelationTable(&scriptBuffer_.GetHostilityRows());
  relationsInstalled_ = true;
}

void RootTask::RemoveArmyRelations() {
  if (!relationsInstalled_) return;
  if (GetArmyRelationTable() == &scriptBuffer_.GetHostilityRows()) SetArmyRelationTable(nullptr);
  relationsInstalled_ = false;
}

Map* RootTask::GetCurrentMap() const {
  const auto* stage = dynamic_cast<const Stage*>(FindTask(TaskType::kStage));
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

void RootTask::AddStageExperience(int32_t n) {
  const auto sum =
      static_cast<int32_t>(static_cast<uint32_t>(experienceTotal_) + static_cast<uint32_t>(n));
  experienceTotal_ = sum >= 0 ? sum : (n <= 0 ? 0 : INT32_MAX);
}

int32_t RootTask::GetExperienceBonus(int32_t rank, bool half) const {
  static constexpr double kShares[] = {0.2, 0.1, 0.05};
  if (rank < 1 || rank > 3) return 0;
  const double bonus = experienceTotal_ * kShares[rank - 1] * (half ? 0.5 : 1.0);
  return static_cast<int32_t>(bonus);
}

void RootTask::EndScene(ExitKind kind) {
  exitKind_ = kind;
  RequestEnd();
}

void RootTask::RestartStage() {
  exitKind_ = kExitRetry;
  restartPending_ = true;
}

}  // namespace TMap
