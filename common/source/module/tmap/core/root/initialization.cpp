#include "common/source/module/tmap/core/root/initialization.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <lua.hpp>

#include "common/source/module/battle/battleresident.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/gridlinesview.h"
#include "common/source/module/tmap/core/root/mapconfig.h"
#include "common/source/module/tmap/core/root/mapdialog.h"
#include "common/source/module/tmap/core/root/mapeditbgm.h"
#include "common/source/module/tmap/core/root/mapsaveload.h"
#include "common/source/module/tmap/core/root/powerups.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/effect/unitmarkers.h"
#include "common/source/module/tmap/event/scoutcharactermessage.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/flow/residentlayout.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/captureunit.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/command/irradiateability.h"
#include "common/source/module/tmap/playerturn/command/mapnotice.h"
#include "common/source/module/tmap/playerturn/command/scatterability.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/displayunitcommandrange.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/motion/changetension.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/playerturn/motion/fadeobjects.h"
#include "common/source/module/tmap/playerturn/motion/unitlayeraction.h"
#include "common/source/module/tmap/playerturn/motion/verticalmoveunit.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/tmap/playerturn/skill/skillwindow.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/module/tmap/window/menu/announcewindow.h"
#include "common/source/module/tmap/window/menu/informationmessage.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/menu/systemcommandbar.h"
#include "common/source/module/tmap/window/menu/turnlimit.h"
#include "common/source/module/tmap/window/minimap/mapswitcher.h"
#include "common/source/module/tmap/window/minimap/minimap.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "common/source/module/tmap/window/sally/unitsallywindow.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {

namespace {

// The system menu's end-phase and give-up commands.
constexpr uint16_t kSystemEndPhase = 0;
constexpr uint16_t kSystemGiveUp = 14;
constexpr uint16_t kSystemVictoryConditions = 1;
constexpr uint16_t kSystemEventConditions = 2;
constexpr uint16_t kSystemSaveLoad = 18;
constexpr uint16_t kSystemTutorialList = 13;
// The notice of a map move that found no place: above the map's windows,
// closed with the decide button.
constexpr int32_t kMapMoveFailurePriority = 3000;
constexpr uint32_t kMapMoveNoticeButton = 0x80;
// The game flow's word that holds the level the stage was started at.
constexpr int kStageLevelWord = 2;
// A restored map starts under a cover of its own (type id and priority),
// which clears over a second once the start-up is done.
constexpr uint16_t kRestoreFadeType = 41;
constexpr int32_t kRestoreFadePriority = -100;
constexpr float kRestoreFadeInSeconds = 1.0f;
// The unit action end that closes a unit's action.
constexpr uint16_t kUnitActionEndType = 93;
// The system button runs before the map's other standing tasks.
constexpr int32_t kSystemBarPriority = -2147483647;
// A restored map's music comes in over a slower cross-fade; the setting
// before the map is given back when the start-up ends.
constexpr float kRestoreMusicCrossfadeSeconds = 4.0f;
// The camera scale kind of the standard view.
constexpr int kStandardViewScale = 3;

// The system menu's give-up: the game-over screen, asking first.
Task* MakeGiveUpStage(Unit* subject, Unit* other, uintptr_t data) {
  (void)subject;
  (void)other;
  (void)data;
  return new GameOver(true);
}

// The system menu's end of the phase: the phase change asks first while
// units can still act; it adds itself, so the menu gets no task back.
Task* EndPlayerPhase(Unit* subject, Unit* other, uintptr_t data) {
  (void)subject;
  (void)other;
  (void)data;
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->GetPhase() == 0) RequestPhaseEnd();
  return nullptr;
}

Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

// The stage talk's folder of the current stage record: its number's
// thousands and the remainder rounded down to tens.
std::string StageTalkFolder() {
  const int32_t n = GetCurrentStageRecord().stageNumber;
  char folder[64];
  std::snprintf(folder, sizeof folder, "data/stageComment/%03d_%03d/", n / 1000,
                n % 1000 / 10 * 10);
  return folder;
}

// The map's string folders per language index (any other index: the
// Japanese one).
const char* GetStringFolderName(int language) {
  static constexpr const char* kFolders[] = {"japanese/", "tchinese/tw/", "tchinese/hk/",
                                             "schinese/", "korean/",      "english/"};
  return language >= 1 && language <= 5 ? kFolders[language] : kFolders[0];
}

// A new scene begins in the map's log after the lines it holds (a log
// with no lines yet begins with its first scene already).
void MarkSceneInMapLog(RootTask* root) {
  (void)root;
  Backlog* log = Backlog::Find();
  if (log != nullptr && !log->GetLog().GetRecords().empty()) log->AddSceneMark();
}

}  // namespace

Initialization::Initialization(bool continueStage) : Task(TaskType::kNone, true) {
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  retry_ = root != nullptr && root->GetExitKind() == RootTask::kExitRetry;
  restoring_ = !retry_ && !continueStage && root != nullptr && root->IsRestoringMap();
  step_ = retry_ ? kStepStage : (continueStage ? kStepContinue : kStepMapTypes);
  // The battle tables load beside the start-up (a retry and the second
  // variant keep them).
  if (!retry_ && !continueStage) Btl::ResetResidentInit();
  // The power-ups' draws repeat for the same map.
  MersenneTwister::Seed(random_, root != nullptr ? root->GetRandomSeed() : 0u);
  const Sound::Specific::Bgm& music = Sound::Specific::GetBgm();
  savedMusicTime_ = music.CrossfadeTime();
  if (music.IsCrossfade()) flags_ |= kFlagMusicCrossfade;
}

Initialization::~Initialization() = default;

void Initialization::Initialize(const TaskParam& param) {
  (void)param;
  if (auto* overlay = CommonLayout::NowLoading::Get();
      overlay != nullptr && overlay->GetState() == CommonLayout::NowLoading::kHidden) {
    CommonLayout::NowLoading::Show();
    flags_ |= 1u;
  }
  SetPriority(kPriority);
  // The map opens at the standard view's zoom.
  if (auto* root = dynamic_cast<RootTask*>(GetRoot())) {
    const CameraControl* camera = GetCameraControl();
    const float scale =
        GetCameraScale(kStandardViewScale, camera != nullptr ? camera->ReadCameraOption()
                                                             : CameraControl::kDefaultCameraOption);
    // Constants that were never read give no scale to zoom to.
    if (scale > 0.0f) root->ZoomCamera(scale);
  }
}

void Initialization::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if ((flags_ & 1u) != 0) CommonLayout::NowLoading::Hide();
  Sound::SetBgmCrossfade((flags_ & kFlagMusicCrossfade) != 0, savedMusicTime_);
  if (scriptThread_ != nullptr) {
    TaskRegistry* root = GetRoot();
    if (auto* runner = root != nullptr ? dynamic_cast<StageScriptRunner*>(
                                             root->FindTask(TaskType::kEventScriptExecuter))
                                       : nullptr) {
      runner->ReleaseRunOnceThread(scriptThread_);
    }
    scriptThread_ = nullptr;
  }
}

void Initialization::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -3;
}

void Initialization::Fail(const char* why, const char* what) {
  native::Log("[TMapInitialize] %s(%s)\n", why, what);
  step_ = kStepFailed;
}

void Initialization::HandResidentFile(const uint8_t* data, uint32_t size, const char* path) {
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  ResidentLists& lists = root->GetResidentLists();
  switch (step_) {
    case kStepMapTypes:
      lists.mapTypes = MapTypeTable::Check(data, size);
      // Without its types no map knows its terrain layers.
      if (lists.mapTypes == nullptr) Fail("マップタイプ表を読めません。", path);
      return;
    case kStepEffectList:
      lists.effects.ReadEffectList(data, size);
      return;
    case kStepMapWeaponList:
      lists.effects.ReadMapWeaponList(data, size);
      return;
    case kStepScoutMessages:
      ScoutCharacterMessage::Load(data, size);
      return;
    case kStepMovieList:
      lists.movies.Read(data, size);
      return;
    case kStepActAbilityEffects:
      // A refused list leaves the map without it: the callers fall back to
      // their default effects.
      lists.actAbilityEffects.Read(data, size);
      return;
    case kStepStageConditions:
      // A refused file leaves every condition empty: the stage then has
      // none to check.
      root->GetStageConditions().LoadFile(data, size);
      if (retry_) root->RestoreConditionFlag();
      return;
    default:
      return;
  }
}

bool Initialization::ReadResidentFile(const char* path, bool required) {
  ResourceManager* manager = FindResourceManager(GetRoot());
  if (file_ == nullptr && manager != nullptr)
    file_ = manager->LoadBinary(path, step_ == kStepMapTypes || step_ == kStepActAbilityEffects);
  if (file_ == nullptr) {
    if (required) {
      Fail("ファイルを読み込めません。", path);
    } else {
      ++step_;
    }
    return true;
  }
  if (!file_->IsReady() && !file_->IsFailed()) return false;
  const uint8_t step = step_;
  if (file_->IsReady()) {
    HandResidentFile(file_->GetData(), file_->GetSize(), path);
  } else if (required) {
    Fail("ファイルを読み込めません。", path);
  }
  file_.reset();
  if (step_ == step) ++step_;
  return true;
}

void Initialization::ReloadStringTables() {
  const int32_t n = GetCurrentStageRecord().stageNumber;
  const bool second = n % 10 == 2;
  const int language = static_cast<int>(Language::GetLanguage());
  const std::string stageFolder = GetStageFolder(n);
  const std::string lang = GetStringFolderName(language);
  Language::ReloadTable(second ? "TMapStringTable2" : "TMapStringTable",
                        GetStageStringFolder(language, stageFolder).c_str());
  Language::ReloadTable(second ? "VoiceTable2" : "VoiceTable", (stageFolder + "/").c_str());
  Language::ReloadTable("ScoutMessageTable", ("data/tmap/stage/scoutMessage/" + lang).c_str());
  if (Language::FindTable("StageCommentStringTable") == nullptr) {
    const std::string talk = StageTalkFolder();
    Language::LoadTable("StageCommentStringTable", (talk + "stringTable/" + lang).c_str());
    Language::LoadTable("StageCommentVoiceTable", talk.c_str());
  }
}

std::string Initialization::GetStageStringFolder(int language, const std::string& stageFolder) {
  return stageFolder + "/stringTable/" + GetStringFolderName(language);
}

void Initialization::CreateScriptRunner() {
  TaskRegistry* root = GetRoot();
  Stage* stage = FindStage();
  if (root == nullptr || stage == nullptr) return;
  size_t size = 0;
  const uint8_t* image = stage->GetScriptImage(&size);
  if (image == nullptr || size == 0) {
    // Without a script the stage plays its first map.
    if (stage->GetMapCount() > 0) {
      stage->GetMap(0)->SetEnabled(true);
      stage->SwitchMap(0);
    }
    return;
  }
  const std::string name = GetStageFolder(GetCurrentStageRecord().stageNumber) + "/script.luac";
  root->AddTask(new StageScriptRunner(image, size, name.c_str()), kPriorityLast);
  ReloadStringTables();
}

void Initialization::CreateStandingTasks() {
  TaskRegistry* root = GetRoot();
  UnitLayerAction::InstallCommandTasks();
  // A background shared by the next map rises while the objects fade.
  Background::SetObjectFadeFactory([]() -> Task* { return new FadeObjects; });
  root->AddTask(new FirstCommandOperation, kPriorityLast);
  root->AddTask(new SimpleStatus, kPriorityLast);
  root->AddTask(new AnnounceWindow, kPriorityLast);
  // The always-on displays: the conditions' panel and the system button.
  root->AddTask(new TurnLimit, kPriorityLast);
  root->AddTask(new DisplayUnitCommandRange, DisplayUnitCommandRange::kPriority);
  root->AddTask(new Score, kPriorityLast);
  // The battle flow's and windows' frequent layouts stay loaded.
  root->AddTask(new ResidentLayout, kPriorityLast);
  root->AddTask(new SystemCommandBar, kSystemBarPriority);
  MapControllerOperation::SetCommandTaskFactory(kSystemGiveUp, &MakeGiveUpStage);
  MapControllerOperation::SetCommandTaskFactory(kSystemEndPhase, &EndPlayerPhase);
  // The first-time explanations the map's tasks ask for, and the list of
  // the system menu that shows them again.
  TutorialDialog::InstallFactory();
  // The whole-map view the sortie placement opens on an empty cell.
  MiniMap::InstallFactory();
  MapControllerOperation::SetCommandTaskFactory(
      kSystemTutorialList, [](Unit*, Unit*, uintptr_t) -> Task* { return new Tutorial; });
  // The condition windows of the system menu and the shortcuts.
  MapControllerOperation::SetCommandTaskFactory(
      kSystemVictoryConditions,
      [](Unit*, Unit*, uintptr_t) -> Task* { return new VictoryCondition; });
  MapControllerOperation::SetCommandTaskFactory(
      kSystemEventConditions, [](Unit*, Unit*, uintptr_t) -> Task* { return new EventCondition; });
  // The quest list (the shortcut's lists the stage's quests, its data 1)
  // and the war records.
  InstallInformationPanelTasks();
  // The options and the music editor, over the map.
  InstallConfigCommand();
  InstallEditBgmCommand();
  // The save/load screen: the system menu opens its small menu, the
  // shortcuts pass the list they open as the command's data.
  MapControllerOperation::SetCommandTaskFactory(
      kSystemSaveLoad, [](Unit*, Unit*, uintptr_t screenMode) -> Task* {
        return new MapSaveLoad(static_cast<int32_t>(screenMode), true);
      });
  for (uint16_t move : {UnitCommand::kMove, UnitCommand::kRiderMove, UnitCommand::kGroupMove}) {
    MapControllerOperation::SetCommandTaskFactory(move, &SelectUnitDestination::Make);
  }
  // The launch command lists the units aboard the group's warship.
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kLaunch, &UnitSallyWindow::Make);
  // The status row shows the unit's full status.
  MapControllerOperation::SetCommandTaskFactory(
      UnitCommand::kStatus,
      [](Unit* unit, Unit*, uintptr_t) -> Task* { return new StatusPanel(unit, true, 1, 0); });
  // Wait ends the unit's action.
  MapControllerOperation::InstallWaitCommand();
  // The attack command opens the weapon list, which leads to the target.
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kAttack, &SelectWeaponWindow::Make);
  // Boarding through a move area to another map, and its failure notice.
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kBoard, &EnterUnit::Make);
  // The move through a same-position link to the stage's other map.
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kVerticalMove,
                                                &VerticalMoveUnit::Make);
  // Capture, scatter, irradiation and the form changes; the notices their
  // commands raise.
  CaptureUnit::InstallCommandTask();
  ScatterAbility::InstallCommandTask();
  IrradiateAbility::InstallCommandTask();
  ChangeUnit::InstallCommandTasks();
  // The Skill row opens the skill window, which leads to the targets.
  SkillSet::InstallCommandTask();
  // A skill that raises a pilot's tension level shows the change.
  ExecuteSkill::SetTensionDisplayFactory(&ChangeTension::Make);
  SetMapNoticeFactory([](const char* messageKey) -> Task* {
    return new CommonDialog(kMapMoveFailurePriority, messageKey, 1, kMapMoveNoticeButton,
                            CommonLayout::CommonDialog::DefaultPosition,
                            CommonLayout::CommonDialog::DefaultPosition, true, true);
  });
  // The sortie screen asks its questions with the map's dialog and hands
  // the map over to the briefing room through the root.
  PlayerSally::SetMapHooks(
      [](int32_t priority, const char* messageKey) -> Task* {
        return new CommonDialog(priority, messageKey, 1, Input::kConfirm, 2, Input::kCancel,
                                CommonLayout::CommonDialog::DefaultPosition,
                                CommonLayout::CommonDialog::DefaultPosition, true, true);
      },
      [](const Task* question) -> int8_t {
        const auto* dialog = dynamic_cast<const CommonDialog*>(question);
        return dialog != nullptr ? dialog->GetResult() : 0;
      },
      [](intptr_t groupIndex) {
        if (auto* mapRoot = dynamic_cast<RootTask*>(GetRoot())) mapRoot->GoToBriefing(groupIndex);
      });
  MapMoveUnit::SetFailureDialogFactory([]() -> Task* {
    return new CommonDialog(kMapMoveFailurePriority, MapMoveUnit::kFailureMessage, 1,
                            kMapMoveNoticeButton, CommonLayout::CommonDialog::DefaultPosition,
                            CommonLayout::CommonDialog::DefaultPosition, true, true);
  });
  // The ground and grid lines until the map background draws them.
  root->AddTask(new GridLinesView, kPriorityLast);
  // The stage's display switches start from their defaults.
  GetCursorDisplayState() = CursorDisplayState{};
  GetOccupiedSquareSwitches() = OccupiedSquareSwitches{};
  CreateScriptRunner();
  root->AddTask(new InformationMessage, kPriorityLast);
  // The camera keeps to the stage's current map and looks at its cursor
  // until the stage start's own camera work exists.
  auto* mapRoot = dynamic_cast<RootTask*>(root);
  const Map* map = mapRoot != nullptr ? mapRoot->GetCurrentMap() : nullptr;
  if (CameraControl* camera = GetCameraControl(); camera != nullptr && map != nullptr) {
    camera->ClampToMap(map);
    FocusCameraOnCell(map->GetCursorCell(), false, true);
  }
}

bool Initialization::ContinueStage(RootTask* root) {
  // The unit whose action ends the first variant finishes it first.
  if (root->FindTask(kUnitActionEndType) != nullptr) return false;
  // The battle that won it finishes too, with everything it shows (the
  // abilities its pilots acquired, their level-ups): the start-up gives up
  // the focus meanwhile, so that what the battle shows takes the player's
  // keys, and takes it back once the battle is over. The battle goes on
  // from here only once the task it shows is over (it keeps itself
  // suspended until then).
  Task* battle = root->FindTask(TaskType::kBattleControl);
  SetInputEnabled(battle == nullptr);
  if (battle != nullptr) {
    battle->Resume();
    return false;
  }
  if (auto* banner = dynamic_cast<AnnounceWindow*>(root->FindTask(AnnounceWindow::kTypeId))) {
    banner->Reset();
  }
  // A first variant won in a computer player's phase ends that phase
  // here: its control, left running, would end its turn into the second
  // variant's runner and start the next army's phase before the second
  // variant's own stage start (its battles fought before any sortie).
  if (Task* com = root->FindTask(TaskType::kComControl)) com->End();
  int32_t& number = GetCurrentStageRecord().stageNumber;
  number = number / 10 * 10 + 2;
  if (Task* runner = root->FindTask(TaskType::kEventScriptExecuter)) runner->End();
  Stage* stage = FindStage();
  if (stage == nullptr) return true;
  stage->SetTurn(0);
  root->SetPhase(0);
  root->GetScriptBuffer().Reset();
  root->SetFlags(RootTask::kFlagConfirmSkips);
  GetCursorDisplayState() = CursorDisplayState{};
  GetOccupiedSquareSwitches() = OccupiedSquareSwitches{};
  GetMapDisplaySwitches().gridLinesVisible = true;
  if (auto* panel = dynamic_cast<TurnLimit*>(root->FindTask(TurnLimit::kTypeId))) {
    for (int32_t kind = 0; kind < TurnLimit::kKinds; ++kind) panel->SetLimitOverride(kind, 0, 0);
  }
  const float* colour = GetMapConstants().armyColor[0];
  for (int32_t i = 0; i < stage->GetMapCount(); ++i) {
    Map* map = stage->GetMap(i);
    if (map->IsEnabled()) {
      // Every unit placed on the map leaves it, the units aboard a warship
      // (which are not map objects) first, while they still know the map
      // their ship stands on: a warship that leaves first takes them off
      // the map but leaves them placed, and the second variant would find
      // them there.
      std::vector<Unit*> units;
      for (const auto& unit : stage->GetUnits()) {
        if (unit != nullptr && unit->IsPlaced() && unit->IsAboard() && unit->map == map)
          units.push_back(unit.get());
      }
      std::vector<Unit*> objects;
      map->CollectUnits(&objects);
      for (Unit* unit : objects) {
        if (unit->IsPlaced() && std::find(units.begin(), units.end(), unit) == units.end())
          units.push_back(unit);
      }
      for (Unit* unit : units) {
        root->AddTask(new DisappearUnit(unit, DisappearUnit::kKindAtOnce, true, true),
                      kPriorityLast);
      }
      map->SetEnabled(false);
    }
    map->SetCursorColor(colour[0], colour[1], colour[2], colour[3]);
  }
  stage->LoadVariantScript();
  return true;
}

bool Initialization::RunStep(RootTask* root) {
  ResourceManager* manager = FindResourceManager(GetRoot());
  switch (step_) {
    case kStepMapTypes:
      return ReadResidentFile(MapTypeTable::kPath, true);
    case kStepEffectList:
      return ReadResidentFile(EffectList::kEffectListPath, true);
    case kStepMapWeaponList:
      return ReadResidentFile(EffectList::kMapWeaponListPath, true);
    case kStepScoutMessages:
      return ReadResidentFile(ScoutCharacterMessage::kPath, false);
    case kStepMovieList:
      return ReadResidentFile(MovieList::kPath, false);
    case kStepActAbilityEffects: {
      const std::string path = GetResidentPath(ActAbilityEffectList::kFileName);
      return ReadResidentFile(path.c_str(), true);
    }
    case kStepCharacterConversion:
      if (!Database::PollCharacterConversionList()) return false;
      if (Database::GetTable(Database::kCharacterConversionList) == nullptr) {
        Fail("キャラクター変換表がありません。", "CharacterConversionList.cdb");
      } else {
        step_ = kStepPackages;
      }
      return true;
    case kStepPackages:
      if (manager == nullptr) {
        Fail("リソースマネージャーがありません。", "TMap::ResourceManager");
        return true;
      }
      manager->LoadTextureDictionary(ResourceManager::kCommonDictionary, true, false,
                                     ResourceManager::kDictionaryMap);
      manager->LoadZip(ResourceManager::kCommonLuaPath, nullptr, 0, true);
      manager->LoadPkd(ResourceManager::kLayoutPackagePath, true);
      step_ = kStepEffectPackage;
      return true;
    case kStepEffectPackage:
      if (manager == nullptr || manager->GetLoadingCount() != 0) return false;
      manager->LoadPkd(ResourceManager::kEffectPackagePath, true);
      step_ = kStepMiniMap;
      return true;
    case kStepMiniMap:
      if (manager == nullptr || manager->GetLoadingCount() != 0) return false;
      manager->LoadTextureDictionary(
          FormatBaseStageCode(GetCurrentStageRecord().stageNumber).c_str(), true, false,
          ResourceManager::kDictionaryMiniMap);
      step_ = kStepStage;
      return true;
    case kStepStage: {
      if (manager == nullptr || manager->GetLoadingCount() != 0) return false;
      if (restoring_) {
        auto* fade = new Fade(kRestoreFadeInSeconds, 0.0f, true);
        fade->SetTypeId(kRestoreFadeType);
        root->AddTask(fade, kRestoreFadePriority);
        ReloadStringTables();
      } else if (!retry_) {
        // The player's pool as the stage begins, for a retry and the
        // stage's results.
        Military::Buffers* from = Military::Buffers::get(0);
        Military::Buffers* to = Military::Buffers::get(2);
        if (from != nullptr && to != nullptr) to->copyFrom(*from);
      }
      // The units' status markers and sparks, made as the units come.
      InstallUnitEffects(root->GetResidentLists().effects);
      // The computer players' probabilities (a file that cannot be read
      // keeps the values the program has) and the level that picks them;
      // a damaged save's level is clamped to the levels the tables have.
      ComConstants();
      SetComStageLevel(GameFlags::GetWord(kStageLevelWord));
      Stage::Options options;
      options.stageNumber = GetCurrentStageRecord().stageNumber;
      // The level chosen on the stage start screen (the stage clamps it).
      options.difficulty = static_cast<int32_t>(GameFlags::GetWord(kStageLevelWord));
      options.seed = root->GetRandomSeed();
      options.restoring = restoring_;
      options.mapTypes = &root->GetResidentLists().mapTypes;
      // The strip of map thumbnails the stage makes when it starts.
      MiniMiniMap::InstallFactory();
      root->AddTask(new Stage(options), kPriorityLast);
      // The overlay exists before the stage is ready: a restored map state
      // reads its display mode as soon as the stage has loaded.
      root->AddTask(new DisplayUnitInformation(root->GetResidentLists().effects.GetEffectName(
                        DisplayUnitInformation::kHeldAbilityEffect)),
                    kPriorityLast);
      step_ = kStepStageConditions;
      return true;
    }
    case kStepStageConditions: {
      const std::string path =
          GetBaseStageFolder(GetCurrentStageRecord().stageNumber) + StageConditions::kFileName;
      return ReadResidentFile(path.c_str(), false);
    }
    case kStepStandingTasks: {
      Stage* stage = FindStage();
      if (stage == nullptr) {
        const std::string folder = GetBaseStageFolder(GetCurrentStageRecord().stageNumber);
        Fail("ステージを読み込めません。", folder.c_str());
        return true;
      }
      if (!stage->IsReady()) return false;
      CreateStandingTasks();
      if (restoring_) Sound::SetBgmCrossfade(true, kRestoreMusicCrossfadeSeconds);
      // A retry starts again from the log of the stage's first turn. A
      // fresh start opens the map's scene in the log after the lines the
      // scene before it handed on (a log with no lines yet begins with its
      // first scene already).
      if (retry_) {
        root->RestoreStageStartBacklog();
      } else if (!restoring_) {
        MarkSceneInMapLog(root);
      }
      step_ = restoring_ ? kStepRestoredLinks : kStepPowerUps;
      return true;
    }
    case kStepPowerUps: {
      if (powerUps_ == nullptr) powerUps_ = std::make_unique<PowerUpList>();
      powerUps_->Load();
      // A list that cannot be read gives no power-ups; the stage goes on.
      if (powerUps_->GetState() != PowerUpList::kDone &&
          powerUps_->GetState() != PowerUpList::kFailed) {
        return false;
      }
      const int32_t n = GetCurrentStageRecord().stageNumber;
      const auto level = static_cast<int32_t>(GameFlags::GetWord(kStageLevelWord));
      std::vector<Unit*> units;
      if (Stage* stage = FindStage()) {
        for (const auto& unit : stage->GetUnits()) units.push_back(unit.get());
      }
      ApplyPowerUps(
          powerUps_->Find(static_cast<uint32_t>(n / 10 * 10), static_cast<uint32_t>(level)), units,
          level, &random_);
      powerUps_.reset();
      step_ = kStepNextFrame;
      return true;
    }
    case kStepNextFrame:
      step_ = kStepWaitReady;
      return false;
    case kStepContinue:
      if (!ContinueStage(root)) return false;
      step_ = kStepContinueScript;
      return true;
    case kStepContinueScript: {
      Stage* stage = FindStage();
      if (stage == nullptr) {
        const std::string folder = GetStageFolder(GetCurrentStageRecord().stageNumber);
        Fail("ステージを読み込めません。", folder.c_str());
        return true;
      }
      if (!stage->IsReady()) return false;
      CreateScriptRunner();
      // The second variant is a scene of its own in the log, after the
      // event battle's lines.
      MarkSceneInMapLog(root);
      step_ = kStepWaitReady;
      return true;
    }
    case kStepRestoredLinks: {
      // The saved state (the script's values with it) is restored first.
      if (root->IsRestorePending()) return false;
      // The restored conditions' limits go to the panel once it is set up.
      auto* panel = dynamic_cast<TurnLimit*>(root->FindTask(TurnLimit::kTypeId));
      if (panel != nullptr && !panel->IsSetUp() && !panel->IsLayoutFailed()) return false;
      if (panel != nullptr) {
        const Stage* stage = FindStage();
        const int32_t turn = stage != nullptr ? stage->GetTurn() : -1;
        for (int32_t kind = 0; kind < TurnLimit::kKinds; ++kind) {
          const StageConditions::Limits limits = root->GetStageConditions().GetLimits(kind, turn);
          panel->SetLimitOverride(kind, limits.turns, limits.count);
        }
      }
      if (Stage* stage = FindStage()) stage->UpdateMapLinks();
      auto* runner =
          dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
      if (runner != nullptr) scriptThread_ = runner->CreateRunOnceThread("LoadScriptTable");
      step_ = kStepLoadScriptTable;
      return true;
    }
    case kStepLoadScriptTable: {
      auto* runner =
          dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
      if (scriptThread_ != nullptr && runner != nullptr) {
        const int result = runner->ResumeRunOnceThread(scriptThread_);
        if (result > 0) return false;
        if (result < 0) {
          native::Log("[TMapInitialize] error : %d \"%s\" \n", -result,
                      runner->GetLastError().c_str());
        }
        runner->ReleaseRunOnceThread(scriptThread_);
      }
      scriptThread_ = nullptr;
      step_ = kStepWaitReady;
      return true;
    }
    case kStepWaitReady: {
      Stage* stage = FindStage();
      if (stage == nullptr) {
        Fail("ステージがありません。", "TMap::Stage");
        return true;
      }
      // The background has moved past its load on the first turn (the
      // stage start uncovers it); on a later turn it is at rest.
      // A stage that shows no map has no background to wait for.
      const Background* background = stage->GetBackground();
      if (background->GetMap() != nullptr &&
          (stage->GetTurn() == 0 ? !background->IsSwitchable()
                                 : background->GetState() != Background::kShown)) {
        return false;
      }
      if (!residentDone_) return false;
      // The overlay is ready once its effect plays or has failed.
      const auto* overlay = dynamic_cast<const DisplayUnitInformation*>(
          root->FindTask(TaskType::kDisplayUnitInformation));
      if (overlay != nullptr && !overlay->IsReady()) return false;
      // The score panel takes the stage's score once no gain shows. Its
      // layout is not waited for: the panel comes in sliding from above
      // the screen, and shows the score it keeps once the layout is there.
      auto* score = dynamic_cast<Score*>(root->FindTask(Score::kTypeId));
      if (score != nullptr && score->IsBusy()) return false;
      if (score != nullptr) score->SetScoreQuiet(0);
      // The log as the stage begins, for a retry.
      if (stage->GetTurn() == 0) root->KeepStageStartBacklog();
      step_ = kStepStartup;
      return true;
    }
    case kStepStartup: {
      // The units the stage starts with, for the cursor's jumps from unit
      // to unit (the stage's opening sequence is not part of the map yet).
      TroopsInformation::BuildAllUnitsList();
      auto* runner =
          dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
      if (runner != nullptr) {
        runner->SetRestored(restoring_);
        // A map saved before its first phase enters it.
        if (restoring_) StartFirstPhase();
        if (!restoring_) {
          runner->StartHook("Startup");
          if (retry_ || (root->GetFlags() & RootTask::kFlagSkipInAdvance) != 0) {
            runner->EnableEventSkip(true);
            runner->StartEventSkip();
          }
        }
      }
      root->ClearFlags(RootTask::kFlagSkipInAdvance);
      step_ = kStepEnd;
      return true;
    }
    case kStepEnd: {
      // A restored map's cover goes once it is whole (its fade out takes
      // no time), so the map shows up from black.
      auto* fade = restoring_ ? dynamic_cast<Fade*>(root->FindTask(kRestoreFadeType)) : nullptr;
      if (fade != nullptr && fade->IsHolding()) {
        if (fade->alpha < 1.0f) return false;
        fade->ReleaseHold();
      } else {
        root->ClearExitKind();
      }
      End();
      return false;
    }
    case kStepFailed:
      if (!failed_) {
        failed_ = true;
        // Back to the menu: the scene switch takes over.
        Scene::SetSceneResultCode(Scene::kResultDefault);
        root->EndScene(RootTask::kExitGameOverMenu);
      }
      return false;
    default:
      End();
      return false;
  }
}

void Initialization::Update(const TaskParam& param) {
  (void)param;
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  if (root == nullptr) {
    End();
    return;
  }
  residentDone_ = !Btl::InitializeResidentData();
  while (GetState() != kEnded && RunStep(root)) {
  }
}

}  // namespace TMap
