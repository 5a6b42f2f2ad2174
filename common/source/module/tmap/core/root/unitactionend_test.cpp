// The end of a unit's action on the running sample map: the stage
// script's "BeforeEnd" hook runs for the unit (with its index in the
// stage's unit list) and holds the end while it runs, the unit is finished
// for this turn, and the phase goes on while a player unit can still act
// or ends (the phase change follows) once none can, unless the option
// keeps the phase going.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/testsupport/runningmap.h"

namespace TMap {
namespace {

// The hook records the index it is given and runs for three frames.
constexpr const char* kBeforeEnd =
    "ended = {}\n"
    "function BeforeEnd(index)\n"
    "  ended[#ended + 1] = index\n"
    "  for i = 1, 3 do coroutine.yield() end\n"
    "end\n";

class UnitActionEndTest : public TMapTest::RunningMapTest {
 protected:
  static constexpr size_t kOptionKeepPhase = UnitSetFinishedAction::kOptionNoAutoPhaseEnd;

  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    keptOption_ = SystemBuffer::GetConfigParameter().Get(kOptionKeepPhase);
    SystemBuffer::GetConfigParameter().Set(kOptionKeepPhase, 0);
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    runner_ = dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner_, nullptr);
    std::string error;
    ASSERT_TRUE(runner_->GetExecuter().Load(kBeforeEnd, std::char_traits<char>::length(kBeforeEnd),
                                            "before end", &error))
        << error;
  }
  void TearDown() override {
    SystemBuffer::GetConfigParameter().Set(kOptionKeepPhase, keptOption_);
    TMapTest::RunningMapTest::TearDown();
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const std::string& label) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label && unit->map == GetStage()->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  int64_t IndexOf(const Unit* unit) const {
    const auto& units = GetStage()->GetUnits();
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i].get() == unit) return static_cast<int64_t>(i);
    }
    return -1;
  }
  // The indices the hook was given, in order.
  std::vector<int64_t> Ended() {
    lua_State* thread = runner_->GetExecuter().CreateThread();
    std::vector<int64_t> out;
    lua_getglobal(thread, "ended");
    const lua_Integer n = luaL_len(thread, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(thread, -1, static_cast<int>(i));
      out.push_back(static_cast<int64_t>(lua_tointeger(thread, -1)));
      lua_pop(thread, 1);
    }
    runner_->GetExecuter().ReleaseThread(thread);
    return out;
  }
  // Ends `unit`'s action; whether the end waited for the hook.
  bool EndAction(Unit* unit) {
    auto* end = new UnitSetFinishedAction(unit, false, false);
    Map()->AddTask(end, Task::kPriorityLast);
    bool heldByHook = false;
    EXPECT_TRUE(RunUntil([&] {
      const bool alive = Map()->IsTaskAlive(end);
      heldByHook = heldByHook || (alive && runner_->IsRunningHook());
      return !alive;
    }));
    return heldByHook;
  }
  bool PhaseChangeFollows() {
    return RunUntil([&] { return Map()->FindTask(TaskType::kPhaseChange) != nullptr; });
  }

  StageScriptRunner* runner_ = nullptr;
  uint8_t keptOption_ = 0;
};

TEST_F(UnitActionEndTest, TheHookRunsForTheUnitAndThePhaseGoesOnWhileOthersCanAct) {
  Unit* member = Labelled("GuestMS");
  ASSERT_NE(member, nullptr);
  ASSERT_EQ(member->state & Unit::kStateFinished, 0u);
  EXPECT_TRUE(EndAction(member)) << "the end waits for the hook";
  EXPECT_EQ(Ended(), (std::vector<int64_t>{IndexOf(member)}));
  EXPECT_NE(member->state & Unit::kStateFinished, 0u);
  EXPECT_NE(member->state & UnitSetFinishedAction::kStateActed, 0u);
  EXPECT_EQ(Map()->GetFlags() & TaskRegistry::kFlagPhaseEnd, 0);
  EXPECT_EQ(Map()->FindTask(TaskType::kPhaseChange), nullptr);
  EXPECT_EQ(Map()->GetPhase(), 0);

  // A unit finished for this turn is not processed again: no hook.
  EXPECT_FALSE(EndAction(member));
  EXPECT_EQ(Ended().size(), 1u);
}

TEST_F(UnitActionEndTest, TheLastPlayerUnitsActionEndsThePhaseUnlessTheOptionKeepsIt) {
  Unit* ship = Labelled("GuestWS");
  ASSERT_NE(ship, nullptr);
  // Every other unit of the player's phase has acted.
  for (const auto& unit : GetStage()->GetUnits()) {
    if (unit.get() != ship && unit->GetPhase() == 0) unit->state |= Unit::kStateFinished;
  }
  ASSERT_EQ(CountActableUnits(), 1);

  SystemBuffer::GetConfigParameter().Set(kOptionKeepPhase, 1);
  EndAction(ship);
  EXPECT_EQ(CountActableUnits(), 0);
  EXPECT_EQ(Map()->GetFlags() & TaskRegistry::kFlagPhaseEnd, 0) << "the option keeps the phase";
  EXPECT_EQ(Map()->FindTask(TaskType::kPhaseChange), nullptr);

  SystemBuffer::GetConfigParameter().Set(kOptionKeepPhase, 0);
  ship->state &= ~Unit::kStateFinished;
  EndAction(ship);
  EXPECT_EQ(Ended(), (std::vector<int64_t>{IndexOf(ship), IndexOf(ship)}));
  EXPECT_TRUE(PhaseChangeFollows());
}

}  // namespace
}  // namespace TMap
