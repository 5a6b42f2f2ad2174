// Decided battles on the running sample map: the control calls the stage
// script's "BeforeBattle" and "AfterBattle" around the battle, applies the
// resolved damage to the units and ends the attacker's action; a battle the
// script cancels changes nothing but still ends the attacker's action.
// The battle's score reaches the stage score through the score panel.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <functional>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/battle/play/abilityacquisition.h"
#include "common/source/module/tmap/battle/play/defeatsecretleadereffect.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/effect/holdabilityeffect.h"
#include "common/source/module/tmap/effect/layoutplayer.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/select/mapweaponoperation.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/module/tmap/window/selectweapon/groupattackpanel.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/client/platformclient.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

// The explanation of the first map weapon chosen.
constexpr int32_t kMapWeaponTutorial = 600160;

// The stage's battle hooks: each records its call; "BeforeBattle" cancels
// the battle while `cancel` is set.
constexpr const char* kBattleHooks =
    "calls = {}\n"
    "cancel = false\n"
    "function BeforeBattle()\n"
    "  calls[#calls + 1] = 'before'\n"
    "  coroutine.yield()\n"
    "  if cancel then System.CancelBattle() end\n"
    "end\n"
    "function AfterBattle()\n"
    "  calls[#calls + 1] = 'after'\n"
    "end\n"
    "function GetUniqueCharacterBgmNo()\n"
    "  calls[#calls + 1] = 'music'\n"
    "  return 10\n"
    "end\n"
    "function CheckChallengeEvent()\n"
    "  calls[#calls + 1] = 'check'\n"
    "  return 0\n"
    "end\n";

using TMapTest::ScriptChallengeConditions;

class BattleControlTest : public TMapTest::ScriptedMapTest {
 protected:
  void SetUp() override {
    TMapTest::ScriptedMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(LoadScript(kBattleHooks, "battle hooks"));
  }
  Unit* Labelled(const std::string& label) const {
    auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
    for (const auto& unit : stage->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  std::string Global(const char* name, const char* code = nullptr) {
    lua_State* thread = runner_->GetExecuter().CreateThread();
    if (code != nullptr) luaL_dostring(thread, code);
    lua_getglobal(thread, "table");
    lua_getfield(thread, -1, "concat");
    lua_getglobal(thread, name);
    lua_pushstring(thread, ";");
    lua_call(thread, 2, 1);
    std::string text = lua_tostring(thread, -1);
    runner_->GetExecuter().ReleaseThread(thread);
    return text;
  }
  void SetCancel(bool on) {
    RunChunk(on ? "cancel = true calls = {}" : "cancel = false calls = {}");
  }
  // A battle on the map in which `attacker` destroys `target` and takes
  // no damage. Call as ASSERT_NO_FATAL_FAILURE.
  void StartDestroyingBattle(Unit* attacker, Unit* target) {
    Combat::BattleUnitStack stack;
    stack.attackers.push_back(Armed(attacker));
    stack.targets.push_back(Armed(target));
    auto resolver = std::make_unique<Combat::CombatResolver>(stack);
    resolver->GetParticipantAt(0)->damageTaken = 0;
    Combat::BattleParticipant* defender = resolver->GetDefender(0);
    ASSERT_NE(defender, nullptr);
    defender->damageTaken = defender->hp;
    Map()->AddTask(new BattleControlTask(std::move(resolver), true), Task::kPriorityLast);
  }
  static BattleStackEntry Armed(Unit* unit) {
    BattleStackEntry entry;
    entry.unit = unit;
    entry.weapon = unit->GetUsableWeapon(1);
    return entry;
  }

  // The unit menu's `command`, by the pad: down to it, then decide once
  // the menu takes input (it opens over a few frames) until it has closed.
  void ChooseFromMenu(uint16_t command) {
    using Op = MapControllerOperation;
    const auto menu = [&] { return Menu(); };
    ASSERT_TRUE(RunUntil([&] { return menu() != nullptr && menu()->IsOpened(); }));
    for (int i = 0; i < 16 && menu()->GetCurrentCommand() != command; ++i) {
      Frame(Op::kPadDown);
      Frame();
    }
    ASSERT_EQ(menu()->GetCurrentCommand(), command);
    for (int i = 0; i < 30 && menu() != nullptr && menu()->IsOpened(); ++i) {
      Frame(Op::kPadDecide);
      Frame();
      Frame();
    }
    ASSERT_TRUE(RunUntil([&] { return menu() == nullptr; }));
  }
  CommandMenu* Menu() const {
    return dynamic_cast<CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
  }
};

TEST_F(BattleControlTest, TheHooksFrameTheResultsAndACancelledBattleOnlyEndsTheAction) {
  Unit* enemy = Labelled("EnemyMS");
  Unit* friendly = Labelled("FriendMS");
  Unit* guest = Labelled("GuestWS");
  ASSERT_NE(enemy, nullptr);
  ASSERT_NE(friendly, nullptr);
  ASSERT_NE(guest, nullptr);
  ASSERT_TRUE(static_cast<bool>(enemy->GetUsableWeapon(1)));
  ASSERT_TRUE(static_cast<bool>(guest->GetUsableWeapon(1)));
  // A battle not shown on the map asks the script for the enemy's music
  // first (the battle scene is not there: the map shows it all the same).
  // After every battle fought the stage's pending conditions are checked
  // before "AfterBattle" (here the script's challenge); the script's music
  // freeze keeps the battle from asking for music.
  const std::string conditions = ScriptChallengeConditions();
  ASSERT_TRUE(Map()->GetStageConditions().LoadFile(
      reinterpret_cast<const uint8_t*>(conditions.data()), conditions.size()));
  Map()->GetStageConditions().OpenCondition(StageConditions::kChallenge, 0, true, 1);
  struct Case {
    bool cancel;
    bool onMap;
    bool frozen;
    bool byGuest;  // the player's side destroys the enemy (1 HP left)
    const char* calls;
  } cases[] = {{true, true, false, false, "before"},
               {false, true, false, false, "before;check;after"},
               {false, false, false, false, "music;before;check;after"},
               {false, false, true, false, "before;check;after"},
               {false, true, false, true, "before;check;after"}};
  bool scored = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    Unit* attacker = c.byGuest ? guest : enemy;
    Unit* target = c.byGuest ? enemy : friendly;
    // The exchange's hits are drawn: the same draws every run.
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    Sound::Specific::GetBgm().StopAll();
    Map()->GetScriptBuffer().SetMusicFrozen(c.frozen);
    SetCancel(c.cancel);
    attacker->state &= ~(Unit::kStateFinished | UnitSetFinishedAction::kStateActed);
    auto* stack = new BattleUnitStack(1, 1, false, false, false);
    Map()->AddTask(stack, Task::kPriorityLast);
    ASSERT_EQ(stack->PushAttacker(Armed(attacker), false), 0);
    ASSERT_EQ(stack->PushTarget(Armed(target), false), 0);
    if (c.byGuest) target->SetHp(1);
    const int32_t targetHp = target->GetHp();
    const int32_t attackerHp = attacker->GetHp();
    const int32_t score = Map()->GetScore();
    BattleControlTask* control = BattleControlTask::Start(*stack, c.onMap);
    ASSERT_NE(control, nullptr);
    stack->End();
    const Combat::CombatResolver& resolver = control->GetResolver();
    const int32_t damage = resolver.GetSideB()[0].damageTaken;
    const int32_t counter = resolver.GetSideA()[0].damageTaken;
    const auto& words = resolver.GetRewards().values;
    const int32_t gain = BattleControlTask::MakeScoreGain(words).total;
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kBattleControl) == nullptr; }));
    ASSERT_TRUE(RunUntil([&] {
      return Map()->FindTask(UnitSetFinishedAction::kTypeId) == nullptr &&
             !runner_->IsRunningHook();
    }));
    EXPECT_EQ(Global("calls"), c.calls);
    EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), c.onMap || c.frozen ? -1 : 10);
    EXPECT_EQ(Map()->GetScore(), c.cancel ? score : score + std::max(0, gain));
    if (!c.cancel && gain > 0) {
      scored = true;
      const auto* panel = dynamic_cast<const Score*>(Map()->FindTask(Score::kTypeId));
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->GetLastGain().total, gain);
      EXPECT_EQ(panel->GetLastGain().base, words[0]);
    }
    if (c.cancel) {
      EXPECT_EQ(target->GetHp(), targetHp);
      EXPECT_EQ(attacker->GetHp(), attackerHp);
    } else {
      EXPECT_GT(damage + counter, 0) << "the sample battle exchanges damage";
      EXPECT_EQ(target->GetHp(), std::max(0, targetHp - damage));
      EXPECT_EQ(attacker->GetHp(), std::max(0, attackerHp - counter));
    }
    EXPECT_NE(attacker->state & UnitSetFinishedAction::kStateActed, 0u)
        << "the attacker's action ends";
  }
  EXPECT_TRUE(scored) << "the player's side scores for a destroyed enemy";
}

// The sample stage's enemies hold the abilities their power-ups give them:
// the guest warship that destroys one acquires its ability, and the
// acquisition screen (a guest's acquisitions all go to the ability stock)
// stocks it and says so before the battle ends.
TEST_F(BattleControlTest, DestroyingAnEnemyThatHoldsAnAbilityStocksIt) {
  // The package the held ability's flight plays, as the game's data has it.
  data_.Folder().Write(
      ModelSample::kRecoveryEffectPath,
      ModelSample::BuildSampleEffectPackage(ModelSample::kRecoveryEffectAnimations));
  Unit* guest = Labelled("GuestWS");
  ASSERT_NE(guest, nullptr);
  auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
  Unit* holder = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->map == stage->GetMap(0) && unit->placement == Unit::kPlaced && !unit->IsAboard() &&
        Army::indexOf(unit->GetForce()) >= 3 && unit->GetCurrentHeldAbility() != 0) {
      holder = unit.get();
      break;
    }
  }
  ASSERT_NE(holder, nullptr) << "no enemy on the map holds an ability";
  const uint16_t ability = holder->GetCurrentHeldAbility();
  // The ability's name, when the names are loaded.
  const char* name = Database::FindAbilityEffect(ability).GetName();
  // The campaign block as the program's start-up allocates it, with the
  // ability stock of a new campaign.
  allocateBriefingBuffers();
  Briefing::BBAbilityStockList::Clear();
  const int32_t stocked = Briefing::BBAbilityStockList::GetCount(ability);

  // The exchange destroys the holder and leaves the guest standing.
  ASSERT_NO_FATAL_FAILURE(StartDestroyingBattle(guest, holder));

  const auto screen = [&] {
    return dynamic_cast<CharacterAbilityAcquisition*>(
        Map()->FindTask(CharacterAbilityAcquisition::kTypeId));
  };
  // First the held ability flies from the destroyed holder to the guest
  // (the screen waits meanwhile), then the banner with its effects;
  // nothing can be equipped by a guest, so the ball shows the ability
  // going to the stock. Confirm skips it.
  const CellPos holderCell = holder->cell;
  bool flew = false;
  ASSERT_TRUE(RunUntil([&] {
    if (const auto* hold =
            dynamic_cast<const HoldAbilityEffect*>(Map()->FindTask(HoldAbilityEffect::kTypeId))) {
      flew = flew ||
             (hold->GetPhase() == HoldAbilityEffect::kFlying && hold->GetFlights().size() == 1 &&
              hold->GetFlights()[0].start == holderCell.ToWorld(true) &&
              hold->GetTargetPosition() == guest->cell.ToWorld(true));
      EXPECT_TRUE(screen() == nullptr ||
                  screen()->GetStep() < CharacterAbilityAcquisition::kBanner);
    }
    return screen() != nullptr && screen()->GetStep() == CharacterAbilityAcquisition::kBanner;
  }));
  EXPECT_TRUE(flew) << "the ability flies from the holder's cell to the guest";
  EXPECT_EQ(Map()->FindTask(HoldAbilityEffect::kTypeId), nullptr);
  ASSERT_NE(screen()->GetBanner(), nullptr);
  EXPECT_TRUE(screen()->GetBanner()->IsPlaying());
  EXPECT_NE(screen()->GetFlashEffect(), nullptr);
  EXPECT_NE(screen()->GetFlashTextEffect(), nullptr);
  EXPECT_NE(screen()->GetBallEffect(), nullptr);
  Frame(Input::kConfirm);
  for (int i = 0; i < 5 && screen()->GetStep() == CharacterAbilityAcquisition::kBanner; ++i)
    Frame();
  EXPECT_NE(screen()->GetStep(), CharacterAbilityAcquisition::kBanner);
  EXPECT_FALSE(screen()->GetBanner()->IsPlaying());
  ASSERT_TRUE(RunUntil([&] {
    return screen() != nullptr &&
           screen()->GetStep() == CharacterAbilityAcquisition::kStockNoticeOpen;
  }));
  EXPECT_NE(screen()->GetNoticeText().find(name != nullptr ? name : ""), std::string::npos)
      << screen()->GetNoticeText();
  EXPECT_FALSE(screen()->GetNoticeText().empty());
  EXPECT_EQ(stocked, -1);
  EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(ability), 1);
  ASSERT_TRUE(RunUntil([&] { return screen() == nullptr; }, Input::kConfirm));
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kBattleControl) == nullptr; }));
}

// A battle that destroys a leader shows its fall on every unit of the
// SECRET army standing on the map, one after another: the cursor goes to
// the unit, effect 10012 plays on it, and it takes its leader-lost state
// (its status marker). An effect the list cannot give ends as failed and
// the unit still takes the state.
TEST_F(BattleControlTest, ALeadersFallMarksTheSecretArmysUnitsOneAfterAnother) {
  // The package the fall's effect plays, as the game's data has it.
  data_.Folder().Write(
      ModelSample::kRecoveryEffectPath,
      ModelSample::BuildSampleEffectPackage(ModelSample::kRecoveryEffectAnimations));
  Unit* guest = Labelled("GuestWS");
  Unit* ship = Labelled("FriendWS");
  Unit* member = Labelled("FriendMS");
  ASSERT_TRUE(guest != nullptr && ship != nullptr && member != nullptr);
  // The friendly group serves as the SECRET army.
  Army::get(BattleControlTask::kSecretArmy)->addGroup(member->GetMember()->getGroup());
  ASSERT_EQ(Army::indexOf(ship->GetForce()), BattleControlTask::kSecretArmy);
  ASSERT_EQ(Army::indexOf(member->GetForce()), BattleControlTask::kSecretArmy);
  const EffectList* sampleList = GetMapEffectList();
  ASSERT_NE(sampleList, nullptr);
  ASSERT_FALSE(sampleList->GetEffectName(DefeatSecretLeaderEffect::kEffectNumber).empty());
  const EffectList emptyList;
  struct ListScope {
    const EffectList* kept = GetMapEffectList();
    ~ListScope() { SetMapEffectList(kept); }
  } scope;
  struct Case {
    const char* what;
    const char* leader;
    bool effectListed;
  } cases[] = {{"the sample's effect", "EnemyMS", true},
               {"an effect the list lacks", "EnemyMaster", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMapEffectList(c.effectListed ? sampleList : &emptyList);
    for (Unit* unit : {ship, member}) unit->SetStatusMarker(false);
    Unit* leader = Labelled(c.leader);
    ASSERT_NE(leader, nullptr);
    leader->settings.flags |= BattleControlTask::kRoleLeader;
    guest->state &= ~(Unit::kStateFinished | UnitSetFinishedAction::kStateActed);
    ASSERT_NO_FATAL_FAILURE(StartDestroyingBattle(guest, leader));

    std::vector<const Unit*> shown;  // in the order their effects ran
    std::vector<EffectHandle> effects;
    bool cursorOnUnit = true;
    bool twoAtOnce = false;
    bool markedBeforeEffect = false;
    ASSERT_TRUE(RunUntil([&] {
      int live = 0;
      for (Task* task : Map()->GetLiveTasks()) {
        auto* fall = dynamic_cast<DefeatSecretLeaderEffect*>(task);
        if (fall == nullptr) continue;
        ++live;
        if (fall->GetStep() == DefeatSecretLeaderEffect::kEffect &&
            (shown.empty() || shown.back() != fall->GetUnit())) {
          shown.push_back(fall->GetUnit());
          effects.push_back(fall->GetEffect());
          const TMap::Map* map = fall->GetUnit()->map;
          cursorOnUnit = cursorOnUnit && map->GetCursorCell() == fall->GetUnit()->cell;
          markedBeforeEffect = markedBeforeEffect || fall->GetUnit()->HasStatusMarker();
        }
      }
      twoAtOnce = twoAtOnce || live > 1;
      // A first fall's explanation is closed as a player would.
      if (Map()->FindTask(TaskType::kTutorialDialog) != nullptr) Frame(Input::kConfirm);
      return Map()->FindTask(TaskType::kBattleControl) == nullptr;
    }));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), ship), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), member), shown.end());
    EXPECT_FALSE(twoAtOnce) << "one after another";
    EXPECT_TRUE(cursorOnUnit) << "the cursor is on the unit when its effect plays";
    EXPECT_FALSE(markedBeforeEffect);
    for (const EffectHandle& effect : effects) {
      EXPECT_TRUE(effect.IsDone());
      EXPECT_EQ(effect.IsFinished(), c.effectListed);
    }
    EXPECT_TRUE(ship->HasStatusMarker());
    EXPECT_TRUE(member->HasStatusMarker());
    EXPECT_TRUE(
        RunUntil([&] { return Map()->FindTask(UnitSetFinishedAction::kTypeId) == nullptr; }));
  }
}

// The guest warship and its team make the sample stage's group attack: from
// the warship's menu through the target choice (the side panel slides in
// with the attack's name and the targets left to lock, the cursor counts
// the locked ones) to the forecast and the battle.
TEST_F(BattleControlTest, TheGuestWarshipsGroupAttackIsPlayedFromItsMenuToTheBattle) {
  using Op = MapControllerOperation;
  using Sel = SelectAttackTarget;
  Unit* ship = Labelled("GuestWS");
  Unit* member = Labelled("GuestMS");
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(member, nullptr);
  {
    std::vector<Unit*> partners;
    std::vector<Unit*> targets;
    const bool can = CollectGroupAttackPartners(ship, &partners, &targets);
    EXPECT_EQ(partners, std::vector<Unit*>{member});
    EXPECT_FALSE(can) << "no enemy within the captain's reach yet";
  }
  // An enemy comes beside the warship (as the enemies' advance brings
  // them): the group attack is offered on it.
  Unit* enemy = Labelled("EnemyMS");
  ASSERT_NE(enemy, nullptr);
  ASSERT_TRUE(ship->map->MoveUnitTo(enemy, ship->cell.x - 1, ship->cell.y, false, 0, false));
  {
    std::vector<Unit*> partners;
    std::vector<Unit*> targets;
    ASSERT_TRUE(CollectGroupAttackPartners(ship, &partners, &targets));
    EXPECT_EQ(targets, std::vector<Unit*>{enemy});
  }
  TMap::Map* map = ship->map;
  map->SetCursorCell(ship->cell);
  Frame();
  Frame(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(UnitCommand::kGroupAttack));
  Sel* selection = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    selection = dynamic_cast<Sel*>(Map()->FindTask(Sel::kTypeId));
    return selection != nullptr && selection->GetGroupPanel() != nullptr &&
           map->IsCursorIdle(true) && Map()->FindTask(MoveCursor::kTypeId) == nullptr;
  }));
  EXPECT_EQ(selection->GetGroupKind(), AttackChoice::kWarshipGroup);
  const int count = selection->GetGroupCount();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(map->GetCursor()->lockMax, count);
  EXPECT_EQ(map->GetCursor()->lockCount, 0);

  auto* panel =
      dynamic_cast<PlayerGroupAttackPanel*>(Map()->FindTask(PlayerGroupAttackPanel::kTypeId));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(RunUntil([&] {
    return panel->GetPanelState() == PlayerGroupAttackPanel::kShown &&
           panel->GetX() == 1920.0f - PlayerGroupAttackPanel::kSlideDistance;
  })) << "the panel slides in";
  const auto text = [&](const char* node) -> std::string {
    auto* t = panel->GetPackage()->FindNodeOfClass<LayoutAnime::LayoutNodeText>(
        PlayerGroupAttackPanel::kLayoutName, node);
    return t != nullptr && t->GetText() != nullptr ? t->GetText() : "";
  };
  EXPECT_EQ(text("WeaponName"), Database::GetMessageText(PlayerGroupAttackPanel::kWarshipLabel));
  EXPECT_EQ(text("LockValue"), ToFullWidthNumber(count, 0));
  // The power shows rounded down to a multiple of 100.
  const int32_t power = selection->GetGroupPower();
  ASSERT_GT(power, 0);
  EXPECT_EQ(text("PowerValue"), ToFullWidthNumber(power - power % 100, 0));
  EXPECT_EQ(text("MaxRange"), ToFullWidthNumber(ship->GetCaptainCommandRange(), 0));

  // The cursor onto the enemy: lock it and attack.
  map->SetCursorCell(enemy->cell);
  Frame();
  Frame();
  Frame(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return Menu() != nullptr; }));
  ASSERT_EQ(selection->GetChosenTargets().size(), 1u);
  EXPECT_EQ(map->GetCursor()->lockCount, 1);
  EXPECT_EQ(text("LockValue"), ToFullWidthNumber(count - 1, 0));
  ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(Sel::kAttackItem));
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(Sel::kForecastType) != nullptr; }));
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kBattleControl) != nullptr; },
                       Op::kPadModifier));
  EXPECT_NE(ship->state & (1u << 17), 0u) << "the warship has led its group attack";
  ASSERT_TRUE(RunUntil(
      [&] {
        return Map()->FindTask(TaskType::kBattleControl) == nullptr &&
               Map()->FindTask(PlayerGroupAttackPanel::kTypeId) == nullptr;
      },
      Input::kConfirm));
  EXPECT_EQ(map->GetCursor()->lockMax, 0);
}

// The guest warship's wide beam from its unit menu on the sample stage:
// Attack, the weapon list, the beam chosen, turned right and back up with
// the pad (only the pieces turn), confirmed in its menu; the resolved
// attack on the two enemies the beam covers goes to the battle control.
TEST_F(BattleControlTest, TheGuestWarshipsWideBeamIsAimedFromItsMenuToTheBattleControl) {
  using Op = MapControllerOperation;
  Unit* ship = Labelled("GuestWS");
  Unit* master = Labelled("EnemyMaster");
  Unit* soldier = Labelled("EnemyMS");
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(master, nullptr);
  ASSERT_NE(soldier, nullptr);
  TMap::Map* map = ship->map;
  ship->SetDirection(0, true);
  map->SetCursorCell(ship->cell);
  Frame();
  Frame(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(UnitCommand::kAttack));
  SelectWeaponWindow* window = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    window =
        dynamic_cast<SelectWeaponWindow*>(Map()->FindTask(MapWeaponOperation::kWeaponWindowType));
    return window != nullptr && window->IsActive() && !window->IsSliding();
  }));
  for (int i = 0;
       i < window->GetEntryCount() && !window->GetEntryWeapon(window->GetCursor()).isDirectional();
       ++i) {
    Frame(Op::kPadDown);
    Frame();
  }
  ASSERT_TRUE(window->GetEntryWeapon(window->GetCursor()).isDirectional()) << "the wide beam";
  EXPECT_EQ(window->GetEntryError(window->GetCursor()), 0);
  // The first map weapon chosen is explained before the aiming takes the
  // keys; the page closes with a press.
  data_.Folder().Write(CommonLayout::kTutorialDialogPath,
                       LayoutSample::BuildTutorialDialogPackage());
  ASSERT_FALSE(IsTutorialShown(kMapWeaponTutorial));
  Frame(Op::kPadDecide);
  const auto page = [&] {
    return dynamic_cast<TutorialDialog*>(Map()->FindTask(TutorialDialog::kTypeId));
  };
  ASSERT_TRUE(RunUntil([&] {
    return page() != nullptr && page()->GetViewer() != nullptr &&
           page()->GetViewer()->GetState() == CommonLayout::TutorialDialog::kShown;
  }));
  EXPECT_EQ(page()->GetShownId(), kMapWeaponTutorial);
  EXPECT_EQ(Map()->GetFocusTask(), page());
  Frame(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return page() == nullptr; }));
  EXPECT_TRUE(TutorialQueue().empty());
  MapWeaponOperation* aim = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    aim = dynamic_cast<MapWeaponOperation*>(Map()->FindTask(MapWeaponOperation::kTypeId));
    return aim != nullptr && aim->HasFocus();
  }));
  EXPECT_EQ(window->GetState(), Task::kSuspended);
  const std::vector<Unit*> covered{soldier, master};
  EXPECT_EQ(aim->GetActiveArea()->targets, covered);
  Frame(Op::kPadNextA);
  Frame();
  EXPECT_EQ(aim->GetDirection(), 1);
  EXPECT_TRUE(aim->GetActiveArea()->targets.empty()) << "only the guests' own unit lies right";
  Frame(Op::kPadPrevA);
  Frame();
  EXPECT_EQ(aim->GetDirection(), 0);
  EXPECT_EQ(ship->direction, 0);
  Frame(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(MapWeaponOperation::kAttackItem));
  BattleControlTask* control = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    control = dynamic_cast<BattleControlTask*>(Map()->FindTask(TaskType::kBattleControl));
    return control != nullptr;
  }));
  EXPECT_TRUE(control->IsMapWeapon());
  std::vector<Unit*> defenders;
  for (const Combat::BattleParticipant& p : control->GetResolver().GetSideB())
    defenders.push_back(dynamic_cast<Unit*>(p.GetUnit()));
  EXPECT_EQ(defenders, covered);
  ASSERT_EQ(control->GetResolver().GetSideA().size(), 1u);
  EXPECT_EQ(control->GetResolver().GetSideA()[0].GetUnit(), ship);
  EXPECT_EQ(Map()->FindTask(MapWeaponOperation::kTypeId), nullptr);
  EXPECT_EQ(Map()->FindTask(MapWeaponOperation::kWeaponWindowType), nullptr);
}

}  // namespace
}  // namespace TMap
