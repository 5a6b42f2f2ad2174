// The map's always-on displays as the running game shows them: the
// stage conditions' panel and the system button come with the map, the
// button opens the system menu with the pointer (the click is not a click
// on the map), the panel switches its form with the menu and the options,
// and both give way to the windows that take the screen; the options and
// the music editor open over the map from the system menu. On an ordinary
// stage the condition windows and the panel show the stage's event.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/commonlayout/warrecords.h"
#include "common/source/module/config/config.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/editbgm/editbgmscreens.h"
#include "common/source/module/editbgm/editbgmtask.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/mapconfig.h"
#include "common/source/module/tmap/core/root/mapeditbgm.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/displayunitcommandrange.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/module/tmap/window/menu/informationmessage.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/systemcommandbar.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/menu/turnlimit.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

class StandingDisplaysTest : public TMapTest::RunningMapTest {
 protected:
  void TearDown() override {
    SystemBuffer::GetConfigParameter() = savedOptions_;
    TMapTest::RunningMapTest::TearDown();
    GameFlags::SetWord(1, savedStage_);
  }
  // One frame with the pointer at (x, y): `pointer` pressed this frame,
  // or released.
  void PointerFrame(float x, float y, bool press, bool release) {
    Input::ButtonState buttons{};
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    mouse.x = x;
    mouse.y = y;
    if (press) mouse.triggered = mouse.held = Input::kFirstPointer;
    if (release) mouse.released = Input::kFirstPointer;
    LayoutAnime::GetGlobalManager().Update(kFrameSeconds, mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, kFrameSeconds});
    host_.Draw();
  }
  TurnLimit* Panel() const { return dynamic_cast<TurnLimit*>(Map()->FindTask(TurnLimit::kTypeId)); }
  SystemCommandBar* Bar() const {
    return dynamic_cast<SystemCommandBar*>(Map()->FindTask(SystemCommandBar::kTypeId));
  }
  const TMap::Map* CurrentMap() const {
    const auto* stage = dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
    return stage != nullptr ? stage->GetCurrentMap() : nullptr;
  }
  bool CursorOnUnit() const {
    const TMap::Map* map = CurrentMap();
    return map != nullptr && map->GetUnitAtCursor(false) != nullptr;
  }

  // On an empty cell: the system menu, its cursor down to `command`, decided.
  void ChooseSystemCommand(uint16_t command) {
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(SystemCommandMenu::kTypeId) != nullptr; }));
    auto* menu = dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
    ASSERT_TRUE(RunUntil([&] { return menu->GetMenuState() == SystemCommandMenu::kCommands; }));
    for (int i = 0; i < 12 && menu->GetCurrentCommand() != command; ++i) {
      Frame(0x10);
      Frame();
    }
    ASSERT_EQ(menu->GetCurrentCommand(), command);
    Frame(Input::kConfirm);
  }

  SystemBuffer::ConfigParameter savedOptions_ = SystemBuffer::GetConfigParameter();
  const uint32_t savedStage_ = GameFlags::GetWord(1);
};

// A machine's name as a text node holds it.
std::string NameText(const Military::Machine* machine) {
  const char* name = machine->getName();
  return name != nullptr ? name : "";
}

TEST_F(StandingDisplaysTest, PanelAndSystemButtonFollowTheMenuTheOptionsAndTheCursor) {
  // The options' default for the panel: the expanded form.
  SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, 0);
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  ASSERT_NE(Panel(), nullptr);
  ASSERT_NE(Bar(), nullptr);
  // The cursor brought onto a unit with the pad: the unit status window
  // slides in with it.
  auto* status = dynamic_cast<SimpleStatus*>(Map()->FindTask(SimpleStatus::kTypeId));
  ASSERT_NE(status, nullptr);
  const Unit* under = nullptr;
  std::vector<Unit*> units;
  CurrentMap()->CollectUnits(&units);
  for (const Unit* u : units) {
    if (u->placement == Unit::kPlaced && !u->IsAboard()) {
      under = u;
      break;
    }
  }
  ASSERT_NE(under, nullptr);
  // The unit holds two abilities; below the stage level that shows both,
  // its popup names the first alone.
  Unit* holder = const_cast<Unit*>(under)->GetRiderOrSelf();
  ASSERT_GT(Database::GetAbilityEffectCount(), 1);
  const Database::AbilityEffectSpec firstAbility = Database::GetAbilityEffect(0);
  const Database::AbilityEffectSpec secondAbility = Database::GetAbilityEffect(1);
  holder->value16E = firstAbility.GetCode();
  holder->value16F = secondAbility.GetCode();
  holder->state |= Unit::kStateSelectValueE;
  ASSERT_LT(GameFlags::GetWord(2), 3u);
  for (int i = 0; i < 64 && CurrentMap()->GetCursorCell() != under->cell; ++i) {
    ASSERT_TRUE(RunUntil([&] { return CurrentMap()->IsCursorIdle(true); }));
    const CellPos at = CurrentMap()->GetCursorCell();
    Frame(at.x < under->cell.x   ? Input::kRight
          : at.x > under->cell.x ? Input::kLeft
          : at.y < under->cell.y ? Input::kDown
                                 : Input::kUp);
  }
  ASSERT_TRUE(RunUntil([&] { return CurrentMap()->IsCursorIdle(true); }));
  ASSERT_EQ(CurrentMap()->GetUnitAtCursor(false), under);
  ASSERT_TRUE(RunUntil(
      [&] { return status->GetStatusState() == SimpleStatus::kShown && !status->IsSliding(); }));
  EXPECT_EQ(status->GetUnit(), under);
  EXPECT_FLOAT_EQ(status->GetSlideX(), SimpleStatus::kScreenWidth - SimpleStatus::kSlideWidth);
  LayoutAnime::LayAniPackage* statusPackage =
      LayoutAnime::GetGlobalManager().FindPackage(SimpleStatus::kLayout);
  ASSERT_NE(statusPackage, nullptr);
  const Military::Machine* machine = const_cast<Unit*>(under)->GetRiderOrSelf()->GetUnitRecord();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(std::string(statusPackage->GetNodeText(SimpleStatus::kLayout, "HPValue")->GetText()),
            Language::ToFullWidthNumber(machine->getCurrentHp(), 0, false, true));
  EXPECT_EQ(std::string(statusPackage->GetNodeText(SimpleStatus::kLayout, "UnitLevel")->GetText()),
            Language::ToFullWidthNumber(machine->level, 0, false, true));
  EXPECT_TRUE(statusPackage->GetNodeBase(SimpleStatus::kLayout, "Root")->IsVisible());
  // The unit's machine changed in place (as a form change converts it):
  // the window slides out and back in with the new machine, and again
  // when it changes back.
  {
    Unit* shown = const_cast<Unit*>(under);
    Military::Machine* record = shown->GetUnitRecord();
    ASSERT_NE(record, nullptr);
    const Database::SpecId before = record->getSpecId();
    const Military::Machine* another = nullptr;
    for (const Unit* u : units) {
      const Military::Machine* m = u->GetUnitRecord();
      if (m != nullptr && m->getSpecId() != before && m->getSizeClass() == record->getSizeClass()) {
        another = m;
        break;
      }
    }
    ASSERT_NE(another, nullptr) << "the sample stage has two machines of one size";
    // The skill row holds nine icons: with more skills the ninth is marked.
    const auto abilities = holder->extraAbilities;
    const uint16_t skillIds[] = {730, 2100, 2200, 2120, 510, 670, 720, 4700, 2170, 730, 2100, 2200};
    struct Pass {
      Database::SpecId spec;
      size_t skills;
      int marked;  // "IsEnableIcon" of the last icon drawn
    };
    for (const Pass pass : {Pass{another->getSpecId(), 12, 1}, Pass{before, 9, 0}}) {
      const Database::SpecId spec = pass.spec;
      SCOPED_TRACE(spec == before ? "back" : "changed");
      holder->extraAbilities.fill(0);
      std::copy_n(skillIds, pass.skills, holder->extraAbilities.begin());
      std::vector<Database::SkillSpec> held;
      holder->CollectExtraAbilities(&held);
      ASSERT_EQ(held.size(), pass.skills) << "the sample data's skills";
      shown->SetMachineSpec(spec, true);
      ASSERT_EQ(record->getSpecId(), spec);
      ASSERT_TRUE(RunUntil([&] { return status->IsSliding(); })) << "the window shows it again";
      ASSERT_TRUE(RunUntil([&] {
        return status->GetStatusState() == SimpleStatus::kShown && !status->IsSliding();
      }));
      EXPECT_EQ(status->GetUnit(), under);
      EXPECT_EQ(
          std::string(statusPackage->GetNodeText(SimpleStatus::kLayout, "UnitName")->GetText()),
          NameText(record));
      Frame();
      EXPECT_EQ(statusPackage->GetNodeLoop(SimpleStatus::kLayout, "SkillLoop")->GetLoopCount(),
                SimpleStatus::kSkillIcons);
      EXPECT_EQ(
          statusPackage->GetNodeSwitch(SimpleStatus::kLayout, "IsEnableIcon")->GetSwitchIndex(),
          pass.marked);
    }
    holder->extraAbilities = abilities;
  }
  // The popup of the unit's held ability comes with it; an enemy's
  // command radius is not shown.
  auto* command =
      dynamic_cast<DisplayUnitCommandRange*>(Map()->FindTask(DisplayUnitCommandRange::kTypeId));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetUnit(), holder);
  ASSERT_FALSE(Army::isPlayerSide(holder->GetForce())) << "the sample's first unit";
  ASSERT_GT(holder->GetCommandRange(), 0);
  ASSERT_NE(command->GetPopup(), nullptr);
  ASSERT_TRUE(RunUntil([&] { return command->GetPopup()->GetLayout() != nullptr; }));
  {
    LayoutAnime::LayAniObject* popup = command->GetPopup()->GetLayout();
    EXPECT_TRUE(popup->FindNode("PopupSingle")->IsVisible());
    EXPECT_FALSE(popup->FindNode("PopupDouble")->IsVisible());
    auto* label =
        LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeEffectText>(popup->FindNode("SLabel"));
    ASSERT_NE(label, nullptr);
    // (The map's runs here have no ability names loaded: an empty name.)
    const char* name = firstAbility.GetName();
    EXPECT_STREQ(label->GetText(), name != nullptr ? name : "");
  }
  EXPECT_EQ(command->GetRenderer(), nullptr);
  // The option that turns the window off sends it out at once, the cursor
  // still on the unit; turned on again, the window comes back with it.
  SystemBuffer::GetConfigParameter().Set(SimpleStatus::kOptionByte, 1);
  ASSERT_TRUE(RunUntil(
      [&] { return status->GetStatusState() == SimpleStatus::kHidden && !status->IsSliding(); }));
  EXPECT_EQ(status->GetUnit(), nullptr);
  EXPECT_FALSE(statusPackage->GetNodeBase(SimpleStatus::kLayout, "Root")->IsVisible());
  SystemBuffer::GetConfigParameter().Set(SimpleStatus::kOptionByte, 0);
  ASSERT_TRUE(RunUntil(
      [&] { return status->GetStatusState() == SimpleStatus::kShown && !status->IsSliding(); }));
  EXPECT_EQ(status->GetUnit(), under);
  // A cursor standing on a unit keeps the button away: step off it.
  for (int i = 0; i < 12 && CursorOnUnit(); ++i) {
    ASSERT_TRUE(RunUntil([&] { return CurrentMap()->IsCursorIdle(true); }));
    Frame(Input::kLeft);
  }
  ASSERT_FALSE(CursorOnUnit());
  // Off the unit the popup goes.
  ASSERT_TRUE(
      RunUntil([&] { return command->GetUnit() == nullptr && command->GetPopup() == nullptr; }));
  // A player's warship with a command radius: its range, without popup
  // (it holds no ability); the range-display option at 2 takes it away.
  {
    const TMap::Map* map = CurrentMap();
    Unit* warship = nullptr;
    for (Unit* u : units) {
      Unit* self = u->GetRiderOrSelf();
      if (u->placement == Unit::kPlaced && !u->IsAboard() && self->IsWarship() &&
          Army::isPlayerSide(self->GetForce()) && self->GetCommandRange() > 0) {
        warship = u;
      }
    }
    ASSERT_NE(warship, nullptr);
    ASSERT_EQ(warship->GetRiderOrSelf()->GetCurrentHeldAbility(), 0);
    for (int i = 0; i < 64 && map->GetCursorCell() != warship->cell; ++i) {
      ASSERT_TRUE(RunUntil([&] { return map->IsCursorIdle(true); }));
      const CellPos at = map->GetCursorCell();
      Frame(at.x < warship->cell.x   ? Input::kRight
            : at.x > warship->cell.x ? Input::kLeft
            : at.y < warship->cell.y ? Input::kDown
                                     : Input::kUp);
    }
    ASSERT_TRUE(RunUntil([&] { return command->GetRenderer() != nullptr; }));
    EXPECT_EQ(command->GetUnit(), warship->GetRiderOrSelf());
    EXPECT_GT(command->GetRenderer()->GetRunCount(), 0u);
    EXPECT_FALSE(command->GetRenderer()->options & CommandRangeRenderer::kOptionPulse);
    EXPECT_EQ(command->GetPopup(), nullptr);
    SystemBuffer::GetConfigParameter().Set(DisplayUnitCommandRange::kRangeOption, 2);
    ASSERT_TRUE(RunUntil([&] { return command->GetRenderer() == nullptr; }));
    SystemBuffer::GetConfigParameter().Set(DisplayUnitCommandRange::kRangeOption, 0);
    for (int i = 0; i < 12 && CursorOnUnit(); ++i) {
      ASSERT_TRUE(RunUntil([&] { return map->IsCursorIdle(true); }));
      Frame(Input::kLeft);
    }
    ASSERT_FALSE(CursorOnUnit());
  }
  // Off the unit, the window slides out and hides.
  ASSERT_TRUE(RunUntil(
      [&] { return status->GetStatusState() == SimpleStatus::kHidden && !status->IsSliding(); }));
  EXPECT_EQ(status->GetUnit(), nullptr);
  EXPECT_FLOAT_EQ(status->GetSlideX(), SimpleStatus::kScreenWidth);
  EXPECT_FALSE(statusPackage->GetNodeBase(SimpleStatus::kLayout, "Root")->IsVisible());
  ASSERT_TRUE(RunUntil(
      [&] { return Panel()->GetPanelState() == TurnLimit::kShown && Bar()->GetAlpha() >= 1.0f; }));

  // The sample stage is its opening event battle: the expanded form lists
  // the victory that the stage script opened and the challenge, each with
  // its short text.
  LayoutAnime::LayAniPackage* panel =
      LayoutAnime::GetGlobalManager().FindPackage(TurnLimit::kLayoutName);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(Panel()->IsCompact());
  const std::vector<uint8_t> listed = {StageConditions::kVictory, StageConditions::kChallenge};
  EXPECT_EQ(Panel()->GetListedKinds(), listed);
  EXPECT_STREQ(panel->GetNodeScript(TurnLimit::kLayoutName, "VictoryConditionText")->GetText(),
               "Destroy 3 enemies");
  EXPECT_STREQ(panel->GetNodeScript(TurnLimit::kLayoutName, "ChallengeConditionText")->GetText(),
               "3 enemies in 5 turns");
  // The challenge's limits (5 turns from its opening turn, here never
  // opened: turn 0; 3 units); the victory's open slot counts its 3 units
  // and has no turn limit.
  const auto* stage = dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(Panel()->GetLimitByte(StageConditions::kChallenge, 0), 5 - stage->GetTurn());
  EXPECT_EQ(Panel()->GetLimitByte(StageConditions::kChallenge, 1), 3);
  EXPECT_EQ(Panel()->GetLimitByte(StageConditions::kVictory, 0), 255);
  EXPECT_EQ(Panel()->GetLimitByte(StageConditions::kVictory, 1), 3);
  EXPECT_EQ(Panel()->GetLimitByte(4, 0), 0);

  // A click on the system button opens the menu and leaves the cursor.
  LayoutAnime::LayAniPackage* button =
      LayoutAnime::GetGlobalManager().FindPackage(SystemCommandBar::kLayoutName);
  ASSERT_NE(button, nullptr);
  const LayoutAnime::Rect rect =
      button->GetNodeButton(SystemCommandBar::kLayoutName, "Button")->GetScreenRect();
  const float x = (rect.left + rect.right) / 2.0f;
  const float y = (rect.top + rect.bottom) / 2.0f;
  Input::MouseState at;
  Input::ClearMouseState(at);
  at.x = x;
  at.y = y;
  EXPECT_TRUE(Bar()->HitTest(at));
  const CellPos cursor = CurrentMap()->GetCursorCell();
  PointerFrame(x, y, false, false);
  PointerFrame(x, y, true, false);
  PointerFrame(x, y, false, true);
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(SystemCommandMenu::kTypeId) != nullptr; }));
  EXPECT_EQ(CurrentMap()->GetCursorCell(), cursor);
  // The menu holds the focus: the button goes; the panel stays expanded.
  ASSERT_TRUE(RunUntil([&] { return Bar()->GetAlpha() <= 0.0f; }));
  EXPECT_FALSE(Bar()->HitTest(at));
  EXPECT_FALSE(Panel()->IsCompact());

  // Closing the menu goes back to the compact form only when the options
  // ask for it; the challenge stays listed for its limits.
  struct Case {
    const char* what;
    uint8_t option;
    bool compact;
    std::vector<uint8_t> kinds;
  };
  const Case cases[] = {
      {"expanded by the options", 0, false, listed},
      {"compact by the options", 1, true, listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (Map()->FindTask(SystemCommandMenu::kTypeId) == nullptr) {
      ASSERT_TRUE(RunUntil([&] { return Bar()->GetAlpha() >= 1.0f; }));
      Frame(Input::kConfirm);  // on an empty cell: the system menu
      ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(SystemCommandMenu::kTypeId) != nullptr; }));
    }
    auto* menu = dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
    ASSERT_TRUE(RunUntil([&] { return menu->GetMenuState() == SystemCommandMenu::kCommands; }));
    EXPECT_FALSE(Panel()->IsCompact());
    SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, c.option);
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(SystemCommandMenu::kTypeId) == nullptr; }));
    EXPECT_EQ(Panel()->IsCompact(), c.compact);
    EXPECT_EQ(Panel()->GetListedKinds(), c.kinds);
    // The free cursor has the focus again: the button comes back.
    ASSERT_TRUE(RunUntil([&] { return Bar()->GetAlpha() >= 1.0f; }));
  }

  // The condition windows: the victory window from its shortcut, the event
  // window from the system menu; the panel gives way to both.
  constexpr uint32_t kModifier = 0x200, kPrevA = 0x400;
  constexpr size_t kPrevAShortcut = 28;
  const std::string challenge = "Destroy the 3 enemy units within 5 turns";
  const std::string victory = "Destroy the 3 enemy units";
  {
    SystemBuffer::GetConfigParameter().Set(kPrevAShortcut, 5);
    PadFrame(kPrevA, kModifier | kPrevA, 0);
    PadFrame(0, 0, kModifier | kPrevA);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(VictoryCondition::kTypeId) != nullptr; }));
    auto* window = dynamic_cast<VictoryCondition*>(Map()->FindTask(VictoryCondition::kTypeId));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunUntil([&] {
      return window->GetWindowState() == ConditionWindow::kOpen &&
             Panel()->GetPanelState() == TurnLimit::kHidden;
    }));
    // The opening event battle: its open victory slot; the challenge
    // below.
    EXPECT_EQ(window->GetMode(), 0);
    EXPECT_EQ(window->GetUpperLines(), std::vector<std::string>{victory});
    EXPECT_EQ(window->GetLowerLines(), std::vector<std::string>{challenge});
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(VictoryCondition::kTypeId) == nullptr; }));
  }
  {
    // Stage group 50010 but its first stage: while the triggered event
    // runs, the victory window writes the challenge's status into the
    // script's saved table and zeroes its enemy count.
    auto* runner =
        dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner, nullptr);
    StageConditions* conditions = Map()->GetConditions();
    const int32_t stageNumber = GetCurrentStageRecord().stageNumber;
    const bool triggered = conditions->IsTriggeredEvent();
    struct TableCase {
      int32_t stage;
      bool triggered;
      bool written;
    };
    const TableCase tableCases[] = {
        {50012, true, true}, {50011, true, false}, {50012, false, false}, {50020, true, false}};
    for (const TableCase& c : tableCases) {
      SCOPED_TRACE(testing::Message() << "stage " << c.stage << " triggered " << c.triggered);
      GetCurrentStageRecord().stageNumber = c.stage;
      conditions->SetTriggeredEvent(c.triggered);
      conditions->SetStatus(StageConditions::kChallenge, StageConditions::kFailed);
      lua_State* L = runner->CreateThread();
      ASSERT_NE(L, nullptr);
      ASSERT_EQ(luaL_dostring(L, "SaveTable = { Challenge_flag = 7, challenge_ene = 3 }"), LUA_OK);
      SystemBuffer::GetConfigParameter().Set(kPrevAShortcut, 5);
      PadFrame(kPrevA, kModifier | kPrevA, 0);
      PadFrame(0, 0, kModifier | kPrevA);
      ASSERT_TRUE(RunUntil([&] {
        auto* window = dynamic_cast<VictoryCondition*>(Map()->FindTask(VictoryCondition::kTypeId));
        return window != nullptr && window->GetWindowState() == ConditionWindow::kOpen;
      }));
      ASSERT_TRUE(luaL_dostring(L, "return SaveTable.Challenge_flag, SaveTable.challenge_ene") ==
                  LUA_OK);
      EXPECT_EQ(lua_tointeger(L, -2), c.written ? StageConditions::kFailed : 7);
      EXPECT_EQ(lua_tointeger(L, -1), c.written ? 0 : 3);
      runner->ReleaseThread(L);
      Frame(Input::kConfirm);
      ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(VictoryCondition::kTypeId) == nullptr; }));
    }
    GetCurrentStageRecord().stageNumber = stageNumber;
    conditions->SetTriggeredEvent(triggered);
  }
  {
    ASSERT_TRUE(RunUntil([&] { return Bar()->GetAlpha() >= 1.0f; }));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(SystemCommandMenu::kTypeId) != nullptr; }));
    auto* menu = dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
    ASSERT_TRUE(RunUntil([&] { return menu->GetMenuState() == SystemCommandMenu::kCommands; }));
    Frame(0x10);  // down to the conditions
    Frame();
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(EventCondition::kTypeId) != nullptr; }));
    auto* window = dynamic_cast<EventCondition*>(Map()->FindTask(EventCondition::kTypeId));
    ASSERT_TRUE(RunUntil([&] { return window->GetWindowState() == ConditionWindow::kOpen; }));
    LayoutAnime::LayAniPackage* layout =
        LayoutAnime::GetGlobalManager().FindPackage(EventCondition::kLayoutName);
    ASSERT_NE(layout, nullptr);
    // The open victory and defeat slots; on the opening event battle the
    // event line is the challenge.
    EXPECT_EQ(window->GetUpperLines(), std::vector<std::string>{victory});
    EXPECT_EQ(window->GetLowerLines(), std::vector<std::string>{"The friendly warship falls"});
    EXPECT_EQ(
        std::string(layout->GetNodeScript(EventCondition::kLayoutName, "EventText")->GetText()),
        challenge);
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(EventCondition::kTypeId) == nullptr; }));
  }

  // The map's message log from the system menu's command (its third) and
  // from shortcut 8: it opens over the map, the score panel gives way while
  // it shows, and Cancel closes it.
  {
    const std::string package = LayoutSample::BuildBacklogPackage();
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                              package.size(), CommonLayout::Backlog::kPackageName);
    ASSERT_NE(TMap::Backlog::Find(), nullptr);
    const auto* score = dynamic_cast<const Score*>(Map()->FindTask(Score::kTypeId));
    ASSERT_NE(score, nullptr);
    for (const bool fromMenu : {true, false}) {
      SCOPED_TRACE(fromMenu ? "system menu" : "shortcut 8");
      ASSERT_TRUE(RunUntil([&] {
        return CurrentMap()->IsCursorIdle(true) && Bar()->GetAlpha() >= 1.0f &&
               TMap::Backlog::Find()->PollLayout();
      }));
      EXPECT_FALSE(score->IsHidden());
      if (fromMenu) {
        Frame(Input::kConfirm);  // on an empty cell: the system menu
        ASSERT_TRUE(
            RunUntil([&] { return Map()->FindTask(SystemCommandMenu::kTypeId) != nullptr; }));
        auto* menu = dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
        ASSERT_TRUE(RunUntil([&] { return menu->GetMenuState() == SystemCommandMenu::kCommands; }));
        for (int i = 0; i < 2; ++i) {
          Frame(0x10);
          Frame();
        }
        Frame(Input::kConfirm);
      } else {
        SystemBuffer::GetConfigParameter().Set(kPrevAShortcut, 8);
        PadFrame(kPrevA, kModifier | kPrevA, 0);
        PadFrame(0, kModifier, kPrevA);
        PadFrame(0, 0, kModifier);
      }
      ASSERT_TRUE(RunUntil([&] { return TMap::Backlog::Find()->GetLog().IsFullyShown(); }));
      EXPECT_TRUE(TMap::Backlog::Find()->IsShowing());
      EXPECT_TRUE(score->IsHidden());
      EXPECT_EQ(Map()->FindTask(SystemCommandMenu::kTypeId), nullptr);
      Frame(Input::kCancel);
      ASSERT_TRUE(RunUntil([&] { return !TMap::Backlog::Find()->IsShowing(); }));
      EXPECT_FALSE(score->IsHidden());
    }
  }

  // The music editor from the system menu's seventh command: it opens over
  // the map on the map's help line and holds the map still; leaving it
  // plays the assignment the map played last, or, without one or with one
  // that cannot be played, the music that played when it opened.
  {
    UserBgm::MusicSlot assigned;
    assigned.source = 7u << 2 | UserBgm::kGameTrackAlt;
    assigned.active = 1;
    // An own track whose file has gone.
    UserBgm::MusicSlot gone;
    gone.source = 9u << 2 | UserBgm::kGameTrackAlt;
    gone.active = 0;
    struct Case {
      const char* what;
      UserBgm::MusicSlot* last;
      bool played;
    };
    const Case cases[] = {{"no assignment played", nullptr, false},
                          {"an assignment played", &assigned, true},
                          {"an assignment that cannot be played", &gone, false}};
    // The editor's layouts, as the game's data holds them.
    LayoutSample::PutBuiltSamplePackage(data_.Folder(), LayoutSample::kEditBgmPackagePath,
                                        LayoutSample::BuildEditBgmPackage);
    auto* line = dynamic_cast<InformationMessage*>(Map()->FindTask(InformationMessage::kTypeId));
    ASSERT_NE(line, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      UserBgm::SetCurrentSlot(c.last);
      ASSERT_TRUE(
          RunUntil([&] { return CurrentMap()->IsCursorIdle(true) && Bar()->GetAlpha() >= 1.0f; }));
      const int stageMusic = Sound::Specific::GetBgm().CurrentTrack();
      ASSERT_GE(stageMusic, 0);
      ASSERT_NE(stageMusic, EditBGM::EditBGMTask::kMusic);
      constexpr uint16_t kEditBgmCommand = 23;
      ASSERT_NO_FATAL_FAILURE(ChooseSystemCommand(kEditBgmCommand));
      auto host = [&] { return dynamic_cast<EditBgm*>(Map()->FindTask(EditBgm::kType)); };
      auto editorMenu = [&]() -> EditBGM::EditBGMMenu* {
        EditBGM::EditBGMTask* editor = host() != nullptr ? host()->GetEditor() : nullptr;
        return editor != nullptr
                   ? dynamic_cast<EditBGM::EditBGMMenu*>(editor->GetTask(EditBGM::kScreenMenu))
                   : nullptr;
      };
      // The first time the editor explains itself; decide closes the box.
      ASSERT_TRUE(RunUntil(
          [&] {
            return editorMenu() != nullptr &&
                   editorMenu()->GetState() == EditBGM::EditBGMMenu::kStateInput;
          },
          Input::kConfirm));
      EditBGM::EditBGMTask* editor = host()->GetEditor();
      EXPECT_TRUE(editor->IsFromMap());
      EXPECT_EQ(editor->GetBorrowedInformation(), &line->GetLine());
      Frame();
      EXPECT_EQ(line->GetLine().GetMessageId(), 5600) << "the editor's help on the map's line";
      EXPECT_TRUE(host()->HasFocus());
      EXPECT_EQ(Map()->FindTask(SystemCommandMenu::kTypeId), nullptr);
      EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), EditBGM::EditBGMTask::kMusic);
      const CellPos cursor = CurrentMap()->GetCursorCell();
      Frame(Input::kCancel);  // leaves the editor
      ASSERT_TRUE(RunUntil([&] { return host() == nullptr; }));
      EXPECT_EQ(CurrentMap()->GetCursorCell(), cursor) << "the map took no input meanwhile";
      EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), c.played ? 7 : stageMusic);
    }
    UserBgm::SetCurrentSlot(nullptr);
  }

  // The options from the system menu's command 17: the screen opens over
  // the map in its map form and holds the map still, the panel gives way,
  // a zoom set on the screen moves the map's camera at once, and leaving
  // without changes leaves the camera and the panel's form as they were.
  {
    data_.Folder().Write(::Config::kPackagePath, LayoutSample::BuildConfigPackage());
    CameraControl* camera = GetCameraControl();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(
        RunUntil([&] { return CurrentMap()->IsCursorIdle(true) && Bar()->GetAlpha() >= 1.0f; }));
    const float height = camera->GetPosition().y;
    const bool compact = Panel()->IsCompact();
    constexpr uint16_t kConfigCommand = 17;
    ASSERT_NO_FATAL_FAILURE(ChooseSystemCommand(kConfigCommand));
    auto host = [&] { return dynamic_cast<Config*>(Map()->FindTask(Config::kType)); };
    ASSERT_TRUE(RunUntil([&] {
      return host() != nullptr && host()->GetScreen() != nullptr &&
             host()->GetScreen()->GetState() == ::Config::kPageInput;
    }));
    EXPECT_TRUE(host()->HasFocus());
    EXPECT_EQ(Map()->FindTask(SystemCommandMenu::kTypeId), nullptr);
    ASSERT_TRUE(RunUntil([&] { return Panel()->GetPanelState() == TurnLimit::kHidden; }));
    // The zoom row's value, live: the camera follows while the screen is
    // open, and comes back with the value.
    auto& options = SystemBuffer::GetConfigParameter();
    const uint8_t zoom = options.Get(SystemBuffer::ConfigParameter::kCamera);
    options.Set(SystemBuffer::ConfigParameter::kCamera, 10);
    Frame();
    EXPECT_NE(camera->GetPosition().y, height);
    options.Set(SystemBuffer::ConfigParameter::kCamera, zoom);
    Frame();
    EXPECT_FLOAT_EQ(camera->GetPosition().y, height);
    const CellPos cursor = CurrentMap()->GetCursorCell();
    Frame(Input::kCancel);  // leaves the options, nothing changed
    ASSERT_TRUE(RunUntil([&] { return host() == nullptr; }));
    EXPECT_EQ(Map()->FindTask(CameraAction::kTypeZoom), nullptr) << "no zoom back";
    EXPECT_FLOAT_EQ(camera->GetPosition().y, height);
    EXPECT_EQ(Panel()->IsCompact(), compact);
    EXPECT_EQ(CurrentMap()->GetCursorCell(), cursor) << "the map took no input meanwhile";
    ASSERT_TRUE(RunUntil([&] { return Panel()->GetPanelState() == TurnLimit::kShown; }));
  }

  // Changed and kept (leaving, the screen asks whether to keep the
  // change): once the screen has gone the panel takes its form from the
  // options, and the camera, left zoomed by a script's event, zooms back
  // to the standard view.
  {
    ASSERT_TRUE(
        RunUntil([&] { return CurrentMap()->IsCursorIdle(true) && Bar()->GetAlpha() >= 1.0f; }));
    const bool compact = Panel()->IsCompact();
    CameraControl* camera = GetCameraControl();
    ASSERT_NE(camera, nullptr);
    // The view scales, as the game reads them when it starts (automatic
    // zoom is on: the standard view has its own scale).
    ASSERT_TRUE(::LoadMapConstants());
    const float standard = GetCameraScale(3, camera->ReadCameraOption());
    constexpr float kEventZoom = 1.5f;
    ASSERT_GT(standard, 0.0f);
    ASSERT_NE(standard, kEventZoom);
    {
      auto* runner =
          dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
      ASSERT_NE(runner, nullptr);
      lua_State* L = runner->CreateThread();
      ASSERT_NE(L, nullptr);
      ASSERT_EQ(luaL_dostring(L, "System.CameraZoom(1.5, 0.1)"), LUA_OK);
      runner->ReleaseThread(L);
      ASSERT_TRUE(RunUntil([&] {
        return camera->GetZoom() == kEventZoom &&
               Map()->FindTask(CameraAction::kTypeZoom) == nullptr;
      }));
    }
    constexpr uint16_t kConfigCommand = 17;
    ASSERT_NO_FATAL_FAILURE(ChooseSystemCommand(kConfigCommand));
    auto host = [&] { return dynamic_cast<Config*>(Map()->FindTask(Config::kType)); };
    ASSERT_TRUE(RunUntil([&] {
      return host() != nullptr && host()->GetScreen() != nullptr &&
             host()->GetScreen()->GetState() == ::Config::kPageInput;
    }));
    SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, compact ? 0 : 1);
    Frame();
    EXPECT_EQ(Panel()->IsCompact(), compact) << "not while the screen is open";
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return host() == nullptr; }, Input::kConfirm));
    EXPECT_EQ(camera->GetZoom(), kEventZoom) << "not while the screen is open";
    // The window is reaped (and puts the map in order) in the next frame.
    Frame();
    EXPECT_EQ(Panel()->IsCompact(), !compact);
    auto zoomedTo = [&](float zoom) {
      return camera->GetZoom() == zoom && Map()->FindTask(CameraAction::kTypeZoom) == nullptr;
    };
    EXPECT_TRUE(RunUntil([&] { return zoomedTo(standard); })) << "the zoom back";
    SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, compact ? 1 : 0);
    Panel()->ApplyOption();
    ResetMapConstants();
  }

  // The shortcuts of the modified shoulder buttons (the options choose
  // them): the display mode, the war records, the information windows and
  // the group's next unit.
  // The war records need their layout, as the game's data holds it.
  data_.Folder().Write(CommonLayout::WarRecordsPanel::kPackagePath,
                       LayoutSample::BuildWarRecordPackage());
  auto* overlay =
      dynamic_cast<DisplayUnitInformation*>(Map()->FindTask(TaskType::kDisplayUnitInformation));
  ASSERT_NE(overlay, nullptr);
  struct Shortcut {
    int number;
    const char* refused;  // the diagnostic, or null
    uint16_t window;      // the window it opens (which takes the input), or none
  };
  const Shortcut shortcuts[] = {
      {4, nullptr, TaskType::kNone},
      {9, nullptr, WarRecordsPanel::kTypeId},
      {7, nullptr, TroopsInformation::kTypeId},
      {12, nullptr, TaskType::kNone},
  };
  for (const Shortcut& shortcut : shortcuts) {
    SCOPED_TRACE(shortcut.number);
    ASSERT_TRUE(RunUntil([&] { return CurrentMap()->IsCursorIdle(true); }));
    SystemBuffer::GetConfigParameter().Set(kPrevAShortcut, static_cast<uint8_t>(shortcut.number));
    const uint8_t mode = overlay->displayMode;
    const CellPos before = CurrentMap()->GetCursorCell();
    native::testing::LogCapture log;
    PadFrame(kPrevA, kModifier | kPrevA, 0);
    // The shoulder's release steps through the group's units, except after
    // shortcuts 4 and 7 while the modifier stays held.
    PadFrame(0, kModifier, kPrevA);
    PadFrame(0, 0, kModifier);
    ASSERT_TRUE(RunUntil([&] { return CurrentMap()->IsCursorIdle(true); }));
    if (shortcut.refused != nullptr) {
      EXPECT_TRUE(log.Contains(shortcut.refused)) << log.Text();
    } else {
      EXPECT_FALSE(log.Contains("this map has no window")) << log.Text();
    }
    EXPECT_EQ(overlay->displayMode, shortcut.number == 4 ? (mode + 1) & 3 : mode);
    const bool opened = shortcut.window != TaskType::kNone;
    EXPECT_EQ(CurrentMap()->GetCursorCell() != before,
              shortcut.number != 4 && shortcut.number != 7 && !opened);
    if (opened) {
      // The window loads its layout and opens for browsing; Cancel closes it.
      ASSERT_TRUE(RunUntil([&] {
        Task* window = Map()->FindTask(shortcut.window);
        if (auto* troops = dynamic_cast<TroopsInformation*>(window))
          return troops->state == TroopsInformation::kInput;
        auto* panel = dynamic_cast<WarRecordsPanel*>(window);
        return panel == nullptr ||
               (panel->GetPanel() != nullptr &&
                panel->GetPanel()->GetState() == CommonLayout::WarRecordsPanel::kBrowsing);
      }));
      ASSERT_NE(Map()->FindTask(shortcut.window), nullptr) << log.Text();
      Frame(Input::kCancel);
      ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(shortcut.window) == nullptr; }));
    }
  }

  // The options can hide the panel altogether.
  SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, 2);
  ASSERT_TRUE(RunUntil([&] { return Panel()->GetPanelState() == TurnLimit::kHidden; }));
}

// The sample stage's main part is an ordinary stage: while its event is
// pending, the stage start's victory window shows the event above the
// challenge; the expanded panel lists the event's row and the system
// menu's conditions window its line. Each reads the stage's own event.
TEST_F(StandingDisplaysTest, AnOrdinaryStageShowsItsEventInTheWindowsAndThePanel) {
  const std::string event = "Destroy the enemy warship";
  SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, 0);  // the expanded form
  GameFlags::SetWord(1, TMapTest::SampleMapData::kStage + 1);
  StartRoot();
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  ASSERT_NE(Map(), nullptr);
  ASSERT_FALSE(StageConditions::IsEventBattleStage(GetCurrentStageRecord().stageNumber));
  VictoryCondition* victory = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    TMapTest::ReadStageTalk(*Map());
    victory = dynamic_cast<VictoryCondition*>(Map()->FindTask(VictoryCondition::kTypeId));
    return victory != nullptr && victory->GetWindowState() == ConditionWindow::kOpen;
  }));
  EXPECT_EQ(victory->GetMode(), 1);
  EXPECT_EQ(victory->GetUpperLines(), std::vector<std::string>{event});
  EXPECT_EQ(victory->GetLowerLines(),
            std::vector<std::string>{"Destroy the 3 enemy units within 5 turns"});
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));

  ASSERT_TRUE(RunUntil([&] { return Panel()->GetPanelState() == TurnLimit::kShown; }));
  const std::vector<uint8_t> listed = Panel()->GetListedKinds();
  EXPECT_NE(std::find(listed.begin(), listed.end(), StageConditions::kEvent), listed.end());
  LayoutAnime::LayAniPackage* panel =
      LayoutAnime::GetGlobalManager().FindPackage(TurnLimit::kLayoutName);
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->GetNodeScript(TurnLimit::kLayoutName, "EventConditionText")->GetText(),
               "Enemy warship");

  constexpr uint16_t kConditionsCommand = 2;
  ASSERT_NO_FATAL_FAILURE(ChooseSystemCommand(kConditionsCommand));
  ASSERT_TRUE(RunUntil([&] {
    const auto* window = dynamic_cast<EventCondition*>(Map()->FindTask(EventCondition::kTypeId));
    return window != nullptr && window->GetWindowState() == ConditionWindow::kOpen;
  }));
  LayoutAnime::LayAniPackage* layout =
      LayoutAnime::GetGlobalManager().FindPackage(EventCondition::kLayoutName);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(std::string(layout->GetNodeScript(EventCondition::kLayoutName, "EventText")->GetText()),
            event);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(EventCondition::kTypeId) == nullptr; }));
}

// The cursor sent quickly along a row over the guest warship and its team
// member (which holds an ability) builds no range and no popup on the way;
// resting on the member then shows its popup, on the warship its range.
TEST_F(StandingDisplaysTest, AGlidingCursorBuildsNothingUntilItRests) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  const TMap::Map* map = CurrentMap();
  ASSERT_NE(map, nullptr);
  auto* command =
      dynamic_cast<DisplayUnitCommandRange*>(Map()->FindTask(DisplayUnitCommandRange::kTypeId));
  ASSERT_NE(command, nullptr);
  const CellPos shipCell{7, 7};
  const CellPos memberCell{8, 7};
  const Unit* ship = map->GetCell(shipCell)->occupant;
  Unit* member = map->GetCell(memberCell)->occupant;
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(ship->IsWarship() && Army::isPlayerSide(ship->GetForce()));
  ASSERT_GT(ship->GetCommandRange(), 0);
  ASSERT_GT(Database::GetAbilityEffectCount(), 0);
  member->value16E = Database::GetAbilityEffect(0).GetCode();
  member->state |= Unit::kStateSelectValueE;
  ASSERT_NE(member->GetCurrentHeldAbility(), 0);
  // Step by step to `cell`, resting after every step.
  const auto walkTo = [&](CellPos cell) {
    for (int i = 0; i < 64 && map->GetCursorCell() != cell; ++i) {
      ASSERT_TRUE(RunUntil([&] { return map->IsCursorIdle(true); }));
      const CellPos at = map->GetCursorCell();
      Frame(at.x < cell.x   ? Input::kRight
            : at.x > cell.x ? Input::kLeft
            : at.y < cell.y ? Input::kDown
                            : Input::kUp);
    }
    ASSERT_TRUE(RunUntil([&] { return map->IsCursorIdle(true); }));
    ASSERT_EQ(map->GetCursorCell(), cell);
  };
  const CellPos start{4, 7};
  const CellPos end{9, 7};
  for (int x = start.x; x <= end.x; ++x) {
    const Cell* cell = map->GetCellAt(x, 7);
    ASSERT_NE(cell, nullptr) << x;
    if (x != shipCell.x && x != memberCell.x) {
      ASSERT_EQ(cell->occupant, nullptr) << x;
    }
  }
  ASSERT_NO_FATAL_FAILURE(walkTo(start));
  ASSERT_TRUE(RunUntil([&] { return command->GetUnit() == nullptr; }));

  // Right pressed again every frame: the cursor never rests on the way.
  std::vector<int16_t> crossed;
  for (int i = 0; i < 600 && map->GetCursorCell() != end; ++i) {
    Frame(Input::kRight);
    const int16_t x = map->GetCursorCell().x;
    if (crossed.empty() || crossed.back() != x) crossed.push_back(x);
    ASSERT_EQ(command->GetUnit(), nullptr) << "over x = " << x;
    ASSERT_EQ(command->GetRenderer(), nullptr) << "over x = " << x;
    ASSERT_EQ(command->GetPopup(), nullptr) << "over x = " << x;
  }
  ASSERT_EQ(map->GetCursorCell(), end);
  EXPECT_NE(std::find(crossed.begin(), crossed.end(), shipCell.x), crossed.end());
  EXPECT_NE(std::find(crossed.begin(), crossed.end(), memberCell.x), crossed.end());
  ASSERT_TRUE(RunUntil([&] { return map->IsCursorIdle(true); }));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(command->GetUnit(), nullptr);
  EXPECT_EQ(command->GetPopup(), nullptr);

  // Resting on the member: its popup; on the warship: its range.
  ASSERT_NO_FATAL_FAILURE(walkTo(memberCell));
  ASSERT_TRUE(RunUntil([&] { return command->GetPopup() != nullptr; }));
  EXPECT_EQ(command->GetUnit(), member);
  ASSERT_NO_FATAL_FAILURE(walkTo(shipCell));
  ASSERT_TRUE(RunUntil([&] { return command->GetRenderer() != nullptr; }));
  EXPECT_EQ(command->GetUnit(), ship);
  EXPECT_EQ(command->GetPopup(), nullptr) << "the warship holds no ability";
}

}  // namespace
}  // namespace TMap
