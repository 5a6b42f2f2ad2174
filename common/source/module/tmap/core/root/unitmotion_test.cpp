// Units appearing on, leaving and changing maps on the running sample
// map: the removal runs the stage script's destruction or withdrawal
// effect with the unit's script id and flags before the unit leaves, an
// appearance keeps the unit hidden until its effect has begun, and a unit
// boards through a move area to the stage's other map.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/appearunit.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/client/platformclient.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/phasebanner.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

// The stage script's effects of a unit's removal, as a stage supplies
// them: each records its call and plays for three frames.
constexpr const char* kRemovalEffects =
    "calls = {}\n"
    "function DisappearExplodeEffect(id, notInBattle, master, value)\n"
    "  calls[#calls + 1] = string.format('explode %d %s %s %d', id, tostring(notInBattle),\n"
    "                                    tostring(master), value)\n"
    "  for i = 1, 3 do coroutine.yield() end\n"
    "end\n"
    "function DisappearNonExplodeEffect(id, notInBattle, escapes)\n"
    "  calls[#calls + 1] = string.format('withdraw %d %s %s', id, tostring(notInBattle),\n"
    "                                    tostring(escapes))\n"
    "  for i = 1, 3 do coroutine.yield() end\n"
    "end\n";

// An effect list whose default appearance effect (10022) is a sample
// package that plays for two seconds, beside the held-ability mark
// (10021) and the phase banners (50007..50010).
constexpr uint32_t kHeldAbilityMark = 10021;
std::string AppearanceEffectList() {
  std::string image = "LEMT";
  auto u32 = [&image](uint32_t v) {
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto entry = [&](uint32_t number, const std::string& name) {
    u32(number);
    image.push_back(static_cast<char>(name.size()));
    image += name;
  };
  u32(9);
  entry(AppearUnit::kUnitEffect, ModelSample::kPhaseBannerNames[3]);
  entry(kHeldAbilityMark, ModelSample::kHeldAbilityEffectName);
  // The stage's standing effects.
  for (uint32_t number : {10049u, 10050u, 10051u})
    entry(number, ModelSample::kSortieMarkerEffectName);
  for (uint32_t i = 0; i < 4; ++i) entry(50007 + i, ModelSample::kPhaseBannerNames[i]);
  u32(0);
  return image;
}

class UnitMotionTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    data_.Folder().Write(EffectList::kEffectListPath, AppearanceEffectList());
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    runner_ = dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner_, nullptr);
    std::string error;
    ASSERT_TRUE(runner_->GetExecuter().Load(kRemovalEffects,
                                            std::char_traits<char>::length(kRemovalEffects),
                                            "removal effects", &error))
        << error;
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const std::string& label) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label && unit->map == GetStage()->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  // The calls the script's removal effects recorded, joined by ";".
  std::string ScriptCalls() {
    lua_State* thread = runner_->GetExecuter().CreateThread();
    std::string text;
    lua_getglobal(thread, "calls");
    const lua_Integer n = luaL_len(thread, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(thread, -1, static_cast<int>(i));
      text += (text.empty() ? "" : ";") + std::string(lua_tostring(thread, -1));
      lua_pop(thread, 1);
    }
    runner_->GetExecuter().ReleaseThread(thread);
    return text;
  }
  bool Alive(uint16_t type) const { return Map()->FindTask(type) != nullptr; }
  static bool Visible(const Unit* unit) { return (unit->drawFlags & Unit::kDrawVisible) != 0; }

  StageScriptRunner* runner_ = nullptr;
};

TEST_F(UnitMotionTest, TheScriptPlaysTheRemovalBeforeTheUnitLeavesAfterAPause) {
  struct Case {
    const char* label;
    int32_t kind;
    uint8_t extraFlags;
    const char* call;  // %d: the unit's script id
    uint8_t placement;
    float pause;
  } cases[] = {
      {"EnemyMS", DisappearUnit::kKindDestroyed, 0, "explode %d true false 7", 2,
       DisappearUnit::kDestructionPause},
      {"EnemyMaster", DisappearUnit::kKindMasterDestroyed, DisappearUnit::kFlagInBattle,
       "explode %d false true 7", 2, DisappearUnit::kDestructionPause},
      {"FriendMS", 1, DisappearUnit::kFlagKeepPlacement, "withdraw %d true false", 3,
       DisappearUnit::kWithdrawalPause},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Unit* unit = Labelled(c.label);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->placement, Unit::kPlaced);
    TMap::Map* map = unit->map;
    const CellPos cell = unit->cell;
    ASSERT_EQ(map->GetCell(cell)->occupant, unit);
    auto* task = new DisappearUnit(unit, c.kind, true, true);
    task->disappearFlags |= c.extraFlags;
    task->scriptValue = 7;
    Map()->AddTask(task, Task::kPriorityLast);
    // While the script's effect plays the unit stays.
    Frame();
    Frame();
    EXPECT_EQ(task->GetPhase(), DisappearUnit::kScript);
    EXPECT_EQ(unit->map, map);
    char call[64];
    std::snprintf(call, sizeof call, c.call, GetUnitScriptId(unit));
    expected += (expected.empty() ? "" : ";") + std::string(call);
    EXPECT_EQ(ScriptCalls(), expected);
    ASSERT_TRUE(RunUntil([&] { return unit->map == nullptr; }));
    EXPECT_EQ(unit->placement, c.placement);
    EXPECT_EQ(map->GetCell(cell)->occupant, nullptr);
    EXPECT_TRUE(Alive(DisappearUnit::kTypeId)) << "the pause after the removal";
    EXPECT_TRUE(Alive(Wait::kTypeId));
    int frames = 0;
    ASSERT_TRUE(RunUntil([&] {
      ++frames;
      return !Alive(DisappearUnit::kTypeId);
    }));
    EXPECT_NEAR(static_cast<float>(frames) * kFrameSeconds, c.pause, 4 * kFrameSeconds);
  }
}

TEST_F(UnitMotionTest, ForKindZeroTheUnitLeavesAtOnceWithoutTheScript) {
  Unit* unit = Labelled("EnemyMS");
  ASSERT_NE(unit, nullptr);
  unit->extraAbilities[0] = 1;
  auto* task = new DisappearUnit(unit, DisappearUnit::kKindAtOnce, true, true);
  Map()->AddTask(task, Task::kPriorityLast);
  Frame();
  EXPECT_EQ(unit->map, nullptr);
  EXPECT_EQ(unit->placement, 2);
  EXPECT_EQ(unit->extraAbilities[0], 0) << "the extra abilities go with the unit";
  EXPECT_TRUE(RunUntil([&] { return !Alive(DisappearUnit::kTypeId); }));
  EXPECT_EQ(ScriptCalls(), "");
}

TEST_F(UnitMotionTest, AnAppearingUnitShowsOnceItsEffectHasBegun) {
  Unit* unit = Labelled("EnemyMS");
  ASSERT_NE(unit, nullptr);
  // Taken off to come back.
  auto* off = new DisappearUnit(unit, DisappearUnit::kKindAtOnce, true, true);
  off->disappearFlags |= DisappearUnit::kFlagKeepPlacement;
  Map()->AddTask(off, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return !Alive(DisappearUnit::kTypeId); }));
  ASSERT_EQ(unit->map, nullptr);

  const CellPos free{4, 4};
  auto* task = new AppearUnit(unit, free, 1, -1);
  Map()->AddTask(task, Task::kPriorityLast);
  Frame();
  EXPECT_EQ(unit->map, GetStage()->GetMap(0)) << "placed at once";
  EXPECT_EQ(unit->cell, free);
  EXPECT_FALSE(Visible(unit)) << "hidden until the effect shows it";
  const EffectPlayer* effect = task->GetEffect().Get();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetName(), ModelSample::kPhaseBannerNames[3]);
  bool hiddenWhilePlaying = false;
  ASSERT_TRUE(RunUntil([&] {
    if (const EffectPlayer* playing = task->GetEffect().Get();
        playing != nullptr && playing->IsPlaying() && playing->GetPlayTime() > 0.0f &&
        playing->GetPlayTime() < AppearUnit::kShowSeconds)
      hiddenWhilePlaying = hiddenWhilePlaying || !Visible(unit);
    return !Alive(AppearUnit::kTypeId);
  }));
  EXPECT_TRUE(hiddenWhilePlaying);
  EXPECT_TRUE(Visible(unit));
  EXPECT_EQ(unit->placement, Unit::kPlaced);
  EXPECT_EQ(GetStage()->GetMap(0)->GetCell(free)->occupant, unit);
}

TEST_F(UnitMotionTest, AnAppearanceOnATakenCellFailsAndLeavesTheUnitHidden) {
  Unit* unit = Labelled("EnemyMS");
  Unit* other = Labelled("EnemyMaster");
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(other, nullptr);
  auto* off = new DisappearUnit(unit, DisappearUnit::kKindAtOnce, true, true);
  off->disappearFlags |= DisappearUnit::kFlagKeepPlacement;
  Map()->AddTask(off, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return !Alive(DisappearUnit::kTypeId); }));

  Map()->AddTask(new AppearUnit(unit, other->cell, 1, -1), Task::kPriorityLast);
  {
    native::testing::LogCapture log;
    ASSERT_TRUE(RunUntil([&] { return !Alive(AppearUnit::kTypeId); }));
    EXPECT_TRUE(log.Contains("[TMapAppear] 出現処理中にエラーが発生しました。\n")) << log.Text();
  }
  EXPECT_EQ(unit->map, nullptr);
  EXPECT_FALSE(Visible(unit));

  // Style 0 shows the unit at once, with no effect.
  const CellPos free{4, 4};
  Map()->AddTask(new AppearUnit(unit, free, 0, -1), Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return !Alive(AppearUnit::kTypeId); }));
  EXPECT_FALSE(Alive(EffectPlayer::kType));
  EXPECT_EQ(unit->cell, free);
  EXPECT_TRUE(Visible(unit));
}

// The boarding area of a map of the sample stage ("gate0", "gate1").
const EnterUnit::Area* Gate(const TMap::Map* map) {
  std::vector<const MapOtherSettings*> records;
  map->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &records);
  return records.empty() ? nullptr : static_cast<const EnterUnit::Area*>(records[0]);
}

TEST_F(UnitMotionTest, AUnitBoardsThroughTheGateAndACancelledMenuTakesItBack) {
  Unit* ship = Labelled("GuestWS");
  ASSERT_NE(ship, nullptr);
  TMap::Map* first = GetStage()->GetMap(0);
  TMap::Map* second = GetStage()->GetMap(1);
  const EnterUnit::Area* gate = Gate(first);
  ASSERT_NE(gate, nullptr);
  ASSERT_EQ(ship->cell, (CellPos{7, 7}));
  // The command is offered from the area's cell under the unit.
  ASSERT_EQ(EnterUnit::FindAreaCell(ship, gate), ship->GetCurrentCell());
  EXPECT_TRUE(UnitCommandServices().AcceptsBoarding(*ship, *gate));
  // Far from the area there is none.
  EXPECT_EQ(EnterUnit::FindAreaCell(Labelled("FriendWS"), gate), nullptr);

  // The unit's command menu offers it, with the area.
  auto* input =
      dynamic_cast<FirstCommandOperation*>(Map()->FindTask(TaskType::kFirstCommandOperation));
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->OpenCommandMenu(0, ship));
  ASSERT_TRUE(RunUntil([&] { return Alive(CommandMenu::kTypeId); }));
  const auto* menu = dynamic_cast<const CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
  ASSERT_NE(menu, nullptr);
  bool offered = false;
  for (const CommandMenu::Item& item : menu->GetItems()) {
    offered = offered || (item.id == UnitCommand::kBoard &&
                          item.data == reinterpret_cast<uintptr_t>(gate) && item.enabled);
  }
  EXPECT_TRUE(offered);
  ASSERT_TRUE(RunUntil([&] { return !Alive(CommandMenu::kTypeId); }, Input::kCancel));
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));

  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kBoard);
  ASSERT_NE(make, nullptr);
  // The running map's attack command opens the weapon list.
  EXPECT_EQ(MapControllerOperation::GetCommandTaskFactory(UnitCommand::kAttack),
            &SelectWeaponWindow::Make);
  auto* task = static_cast<EnterUnit*>(make(ship, nullptr, reinterpret_cast<uintptr_t>(gate)));
  ASSERT_NE(task, nullptr);
  Map()->AddTask(task, Task::kPriorityLast);
  // On the other map, in the middle of its gate, with the command menu.
  ASSERT_TRUE(RunUntil([&] { return task->GetMoveState() == MapMoveUnit::kPlaced; }));
  EXPECT_EQ(GetStage()->GetCurrentMap(), second);
  EXPECT_EQ(ship->map, second);
  EXPECT_EQ(ship->cell, (CellPos{3, 3}));
  EXPECT_EQ(second->GetCursorCell(), (CellPos{3, 3}));
  EXPECT_FALSE(first->ContainsObject(ship));
  ASSERT_TRUE(RunUntil([&] { return Alive(CommandMenu::kTypeId); }));

  // Cancelling the menu brings the unit back where it was.
  ASSERT_TRUE(RunUntil([&] { return !Alive(CommandMenu::kTypeId); }, Input::kCancel));
  ASSERT_TRUE(RunUntil([&] { return !Map()->IsTaskAlive(task); }));
  EXPECT_EQ(GetStage()->GetCurrentMap(), first);
  EXPECT_EQ(ship->map, first);
  EXPECT_EQ(ship->cell, (CellPos{7, 7}));
  EXPECT_FALSE(second->ContainsObject(ship));
}

TEST_F(UnitMotionTest, WithoutAPlaceOnTheOtherMapTheNoticeShowsAndTheUnitStays) {
  Unit* ship = Labelled("GuestWS");
  ASSERT_NE(ship, nullptr);
  TMap::Map* first = GetStage()->GetMap(0);
  const EnterUnit::Area* gate = Gate(first);
  ASSERT_NE(gate, nullptr);
  // No area of the other map carries the name the gate leads to.
  auto* destination = const_cast<EnterUnit::Area*>(Gate(GetStage()->GetMap(1)));
  ASSERT_NE(destination, nullptr);
  destination->text1 = "closed";
  CellPos out;
  EXPECT_FALSE(EnterUnit::FindEntryCell(ship, gate, &out));

  auto* task = new EnterUnit(MapMoveUnit::kTypeId, ship, gate);
  Map()->AddTask(task, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return Alive(TaskType::kCommonDialog); }));
  EXPECT_EQ(task->GetMoveState(), MapMoveUnit::kDialogOpen);
  EXPECT_EQ(ship->map, first);
  // Closing the notice switches back and ends the move.
  ASSERT_TRUE(RunUntil([&] { return !Map()->IsTaskAlive(task); }, Input::kConfirm));
  EXPECT_EQ(GetStage()->GetCurrentMap(), first);
  EXPECT_EQ(ship->map, first);
  EXPECT_EQ(ship->cell, (CellPos{7, 7}));
}

}  // namespace
}  // namespace TMap
