#include "common/source/module/tmap/battle/battlecontroltask.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <utility>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/battle/battlecontrolimpl.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr int32_t kHiddenHelpLine = -3;
constexpr char kBeforeBattleHook[] = "BeforeBattle";
constexpr char kAfterBattleHook[] = "AfterBattle";
constexpr char kUniqueMusicFunction[] = "GetUniqueCharacterBgmNo";
// At this tension level and above the pilot's second music plays.
constexpr int kHighTensionLevel = 4;
constexpr uint8_t kPlayerArmy = 0;
// The player's music assignments per pilot.
constexpr int kMusicSlots = 6;
// The fade of the battle's music.
constexpr float kBattleMusicFade = 0.8f;

BattlePresentation& Presentation() {
  static BattlePresentation presentation;
  return presentation;
}

EventScriptRunner* FindScriptRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

DisplayUnitInformation* FindUnitOverlay() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<DisplayUnitInformation*>(
                               root->FindTask(TaskType::kDisplayUnitInformation))
                         : nullptr;
}

Unit* UnitOf(const Combat::BattleParticipant& p) { return dynamic_cast<Unit*>(p.GetUnit()); }

// The script's unique music for the battle: its first result when it is an
// integer above 0, else -1.
int RunUniqueMusicFunction(EventScriptRunner* runner) {
  if (runner == nullptr) return -1;
  lua_State* thread = runner->CreateFunctionThread(kUniqueMusicFunction);
  if (thread == nullptr) return -1;
  int music = -1;
  if (runner->ResumeFunctionThread(thread, 0) == 0 && lua_gettop(thread) >= 1 &&
      lua_type(thread, 1) == LUA_TNUMBER && lua_tointeger(thread, 1) > 0) {
    music = static_cast<int>(lua_tointeger(thread, 1));
  }
  runner->ReleaseFunctionThread(thread);
  return music;
}

// The player's music slot of the battle: a draw of the shared generator
// for a crew or whole-side attack, else the attacking weapon's place in
// the unit's weapon list; -1 when it is not there.
int PlayerMusicSlot(const Combat::BattleParticipant& attacker, const Unit& unit) {
  if (attacker.IsAreaAction()) {
    return MersenneTwister::NextInt(GetSharedRandom(), 0, kMusicSlots - 1);
  }
  const uint8_t number = attacker.weapon.spec.GetNumber();
  const int count = unit.CountUsableWeapons();
  for (int n = 1; n <= count; ++n) {
    if (unit.GetUsableWeapon(n).spec.GetNumber() == number) return n - 1;
  }
  return -1;
}

}  // namespace

void SetBattlePresentation(const BattlePresentation& presentation) {
  Presentation() = presentation;
}

const BattlePresentation& GetBattlePresentation() { return Presentation(); }

BattleScoreGain BattleControlTask::MakeScoreGain(const int32_t (&words)[5]) {
  BattleScoreGain gain;
  gain.base = words[0];
  gain.critical = words[2];
  // Below 100 percent the word holds no multiplier: an unsigned tenth
  // count would show a large bogus one.
  gain.multiplier = static_cast<uint8_t>(std::clamp((words[4] - 100) / 10, 0, 255));
  gain.total = static_cast<int32_t>(std::clamp<int64_t>(
      static_cast<int64_t>(words[0]) + words[2] + words[3], INT32_MIN, INT32_MAX));
  return gain;
}

const char* TerrainCodeOfLayer(uint8_t layer) {
  static const char* const kCodes[] = {"s", "s", "g", "g", "um"};
  return layer < 5 ? kCodes[layer] : "s";
}

BattleControlTask::BattleControlTask(std::unique_ptr<Combat::CombatResolver> resolver, bool onMap)
    : resolver_(std::move(resolver)), impl_(std::make_unique<Impl>()) {
  if (onMap) flags_ |= kFlagOnMap;
  impl_->battleData.resolver = resolver_.get();
  impl_->battleData.stageNo = GetCurrentStageRecord().stageNumber;
  impl_->battleData.describe = [](const Combat::BattleParticipant& p) {
    Btl::MapUnitFacts facts;
    if (const Unit* unit = UnitOf(p)) {
      facts.color = unit->GetSideColor();
      facts.terrainCode = TerrainCodeOfLayer(unit->GetTerrainLayer());
    }
    return facts;
  };
  SetBattleData(&impl_->battleData);
}

BattleControlTask::BattleControlTask(std::unique_ptr<Combat::CombatResolver> resolver,
                                     std::vector<CellPos> area, bool removeAbility700)
    : resolver_(std::move(resolver)),
      flags_(kFlagMapWeapon),
      mapWeaponArea_(std::move(area)),
      impl_(std::make_unique<Impl>()) {
  if (removeAbility700) flags_ |= kFlagRemoveAbility700;
}

BattleControlTask::~BattleControlTask() = default;

BattleControlTask* BattleControlTask::Running() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<BattleControlTask*>(root->FindTask(TaskType::kBattleControl))
             : nullptr;
}

BattleControlTask* BattleControlTask::Start(const BattleUnitStack& stack, bool onMap) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  auto resolver = std::make_unique<Combat::CombatResolver>(stack.GetStack());
  resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kContributions);
  auto* control = new BattleControlTask(std::move(resolver), onMap);
  root->AddTask(control, kPriorityLast);
  return control;
}

void BattleControlTask::Initialize(const TaskParam& param) {
  (void)param;
  if (DisplayUnitInformation* overlay = FindUnitOverlay()) {
    impl_->savedUnitInfoMode = overlay->displayMode;
    overlay->displayMode = DisplayUnitInformation::kModeNone;
  }
}

void BattleControlTask::Terminate(const TaskParam& param) {
  BattleControl::Terminate(param);
  // A shown task that outlives the control (the map ends them all) no
  // longer reports to it.
  if (TaskRegistry* root = GetRoot(); shown_ != nullptr && root != nullptr &&
                                      root->HoldsTask(shown_) && shown_->GetEventListener() == this)
    shown_->SetEventListener(nullptr);
  shown_ = nullptr;
  for (auto& task : impl_->subTasks) task->Terminate(param);
  impl_->subTasks.clear();
  if (DisplayUnitInformation* overlay = FindUnitOverlay()) {
    overlay->displayMode = impl_->savedUnitInfoMode;
  }
  if (ComControl* com = ComControl::Running()) com->NotifyActionFinished();
}

void BattleControlTask::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHiddenHelpLine;
}

bool BattleControlTask::IsShowing() const {
  const TaskRegistry* root = GetRoot();
  return shown_ != nullptr && root != nullptr && root->IsTaskAlive(shown_);
}

void BattleControlTask::Resume() {
  if (IsShowing()) return;
  shown_ = nullptr;
  BattleControl::Resume();
}

bool BattleControlTask::OnTaskEnd(Task* task) {
  if (task == shown_) shown_ = nullptr;
  return true;
}

void BattleControlTask::OnTaskRemoved(Task* task) {
  if (task == shown_) shown_ = nullptr;
}

void BattleControlTask::Show(Task* task) {
  TaskRegistry* root = GetRoot();
  root->AddTask(task, kPriorityLast);
  shown_ = task;
  if (task->GetEventListener() == nullptr) task->SetEventListener(this);
  Suspend();
}

namespace {

// After every battle the stage's pending conditions are checked with the
// battle's counts, before the script's "AfterBattle" hook reads them.
void RecheckConditions() {
  TaskRegistry* root = GetRoot();
  StageConditions* conditions = root != nullptr ? root->GetConditions() : nullptr;
  if (conditions == nullptr) return;
  const auto* stage = dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage));
  conditions->CheckAfterBattle(stage != nullptr ? stage->GetTurn() : -1);
}

}  // namespace

void BattleControlTask::Update(const TaskParam& param) {
  (void)param;
  switch (step_) {
    case 0:
      PrepareBattle();
      break;
    case 1:
      if (HookRunning()) return;
      if (IsCancelled()) {
        Combat::BattleParticipant* attacker = resolver_->GetParticipantAt(0);
        Unit* unit = attacker != nullptr ? UnitOf(*attacker) : nullptr;
        if (unit != nullptr && unit->IsPlaced() && Presentation().finishAction != nullptr) {
          Queue(Presentation().finishAction(unit, false, false));
        }
        step_ = 2;
      } else {
        step_ = 3;
      }
      break;
    case 2:
      if (RunNextSubTask()) step_ = 11;
      break;
    case 3:
      step_ = 4;
      CollectAbilityAcquisitions();
      Present();
      break;
    case 4:
      ApplyResults();
      step_ = 5;
      break;
    case 5:
      CheckSecretLeaders();
      step_ = 6;
      break;
    case 6:
      if (RunNextSubTask()) step_ = 7;
      break;
    case 7:
      RecheckConditions();
      // A battle that a running event started (its map weapon) cannot wait
      // for that event, which waits for the battle: its hook follows the
      // event instead.
      if (HookRunning()) {
        if (EventScriptRunner* runner = FindScriptRunner()) runner->QueueHook(kAfterBattleHook);
        step_ = 9;
        break;
      }
      StartHook(kAfterBattleHook);
      step_ = 8;
      break;
    case 8:
      if (!HookRunning()) step_ = 9;
      break;
    case 9:
      if (!impl_->acquiredAbilities.empty() && impl_->abilityPilot != nullptr &&
          GetBattlePresentation().abilityAcquisition != nullptr) {
        Queue(GetBattlePresentation().abilityAcquisition(
            impl_->abilityPilot, impl_->acquiredAbilities, impl_->abilitySources));
      }
      ApplyRewards();
      StirUnitRandomWords();
      step_ = 10;
      break;
    case 10:
      if (!RunNextSubTask()) break;
      if (GetBattlePresentation().addScore != nullptr)
        GetBattlePresentation().addScore(MakeScoreGain(impl_->score));
      step_ = 11;
      break;
    default:
      End();
      break;
  }
}

void BattleControlTask::PrepareBattle() {
  const Combat::BattleParticipant* attacker = resolver_->GetParticipantAt(0);
  if (attacker == nullptr || attacker->weapon.isMapWeapon()) {
    step_ = 3;
    return;
  }
  ChooseMusic();
  StartHook(kBeforeBattleHook);
  step_ = 1;
}

void BattleControlTask::ChooseMusic() {
  if (IsOnMap()) return;
  EventScriptRunner* runner = FindScriptRunner();
  if (runner != nullptr && runner->IsMusicKept()) return;
  const Combat::BattleParticipant* attacker = resolver_->GetParticipantAt(0);
  const Unit* unit = UnitOf(*attacker);
  const Military::Character* pilot = attacker->GetPilot();
  if (unit == nullptr || pilot == nullptr) return;
  int music = -1;
  if (Army::indexOf(unit->GetForce()) == kPlayerArmy) {
    // The player's own music for the pilot; it plays now, the battle being
    // shown on the map.
    const int slot = PlayerMusicSlot(*attacker, *unit);
    if (slot >= 0) music = Database::PlayBattleMusic(pilot, slot);
    if (music >= 0) return;
  } else {
    music = RunUniqueMusicFunction(runner);
  }
  if (music < 0) {
    music =
        pilot->getTensionLevel() < kHighTensionLevel ? pilot->getBgmNo() : pilot->getSecondBgmNo();
  }
  if (music >= 0) ScriptSound::PlayBgm(music, kBattleMusicFade);
}

void BattleControlTask::StartHook(const char* name) {
  if (EventScriptRunner* runner = FindScriptRunner()) runner->StartHook(name);
}

bool BattleControlTask::HookRunning() const {
  const EventScriptRunner* runner = FindScriptRunner();
  return runner != nullptr && runner->IsRunningHook();
}

void BattleControlTask::CheckSecretLeaders() {
  if ((flags_ & kFlagLeaderDestroyed) == 0 || Presentation().secretLeaderDefeat == nullptr) return;
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return;
  for (const auto& unit : stage->GetUnits()) {
    if (unit == nullptr || Army::indexOf(unit->GetForce()) != kSecretArmy ||
        unit->placement != Unit::kPlaced || unit->map == nullptr || unit->IsCarrierPlatform())
      continue;
    Queue(Presentation().secretLeaderDefeat(unit.get()));
  }
  // The explanation follows all of them (the queue runs from its back).
  if (!impl_->subTasks.empty() && !IsTutorialShown(kSecretLeaderTutorial) &&
      Presentation().tutorial != nullptr) {
    if (Task* tutorial = Presentation().tutorial(kSecretLeaderTutorial))
      impl_->subTasks.emplace(impl_->subTasks.begin(), tutorial);
  }
}

void BattleControlTask::Queue(Task* task) {
  if (task != nullptr) impl_->subTasks.emplace_back(task);
}

bool BattleControlTask::RunNextSubTask() {
  TaskRegistry* root = GetRoot();
  if (impl_->subTasks.empty() || root == nullptr) return true;
  Task* task = impl_->subTasks.back().release();
  impl_->subTasks.pop_back();
  Show(task);
  return false;
}

void BattleControlTask::Present() {
  // A map weapon plays its own presentation on the map; any other battle
  // with the battle animation on goes to the battle scene unless one of
  // its units cannot be shown there.
  TaskRegistry* root = GetRoot();
  Task* shown = nullptr;
  if (IsMapWeapon() && Presentation().showMapWeapon != nullptr) {
    shown = Presentation().showMapWeapon(*resolver_, mapWeaponArea_);
  } else if (!IsOnMap() && !IsMapWeapon() && Presentation().showScene != nullptr &&
             !Btl::CheckBattleUnits(&impl_->battleData)) {
    shown = Presentation().showScene(*resolver_);
  }
  if (shown == nullptr && Presentation().showOnMap != nullptr) {
    shown = Presentation().showOnMap(*resolver_);
  }
  if (root == nullptr || shown == nullptr) {
    delete shown;
    return;
  }
  Show(shown);
}

void BattleControlTask::CollectAbilityAcquisitions() {
  Combat::BattleParticipant* attacker = resolver_->GetParticipantAt(0);
  if (attacker == nullptr || attacker->member == nullptr) return;
  const uint8_t army = Army::indexOf(attacker->member->getArmy());
  Combat::BattleParticipant* receiver = nullptr;
  const std::vector<Combat::BattleParticipant>* opponents = nullptr;
  if (army == 0 || army == 1) {
    receiver = attacker;
    opponents = &resolver_->GetSideB();
  } else if (army >= 3 && army <= 5) {
    Combat::BattleParticipant* defender = resolver_->GetDefender(0);
    if (defender != nullptr && Combat::IsPlayerSide(*defender)) {
      receiver = defender;
      opponents = &resolver_->GetSideA();
    }
  }
  if (receiver == nullptr || receiver->IsDestroyed()) return;
  impl_->abilityPilot = receiver->GetPilot();
  for (const Combat::BattleParticipant& opponent : *opponents) {
    const Unit* unit = UnitOf(opponent);
    if (!opponent.IsDestroyed() || unit == nullptr) continue;
    const uint16_t held = unit->GetCurrentHeldAbility();
    if (held == 0) continue;
    impl_->acquiredAbilities.push_back(held);
    impl_->abilitySources.push_back(unit->cell);
  }
}

}  // namespace TMap
