// A destroyed unit whose machine has a defeat form takes that form instead
// of leaving the map; the change waits while the stage script plays the
// destruction.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/system/task/testsupport/frametime.h"

namespace TMap {
namespace {

using TaskTest::kFrame;
constexpr uint8_t kDefeatForm = 6;

// The player's machine changes into the enemy's machine when defeated
// (ability 50 allows it).
constexpr const char* kDefeatFormPatch = R"(
src['machine_abilities'].append({'id': 50, 'name': 'Last Stand', 'always': True,
                                 'description': {'text': 'Fights on in another form.'}})
unit(src, 'G1300U00100')['abilities'] = unit(src, 'G1300U00100').get('abilities', []) + [50]
src['machine_conversions'].append(['G1300U00100', 'G1400U00100', 6])
)";

// The stage script's destruction effect: it plays (yields) for a given
// number of frames.
class YieldingScriptRunner final : public EventScriptRunner {
 public:
  explicit YieldingScriptRunner(int frames)
      : EventScriptRunner(false), state_(luaL_newstate()), frames_(frames) {}
  ~YieldingScriptRunner() override { lua_close(state_); }
  void Update(const TaskParam& param) override { (void)param; }
  void StartEventSkip() override {}
  lua_State* CreateFunctionThread(const char* name) override {
    (void)name;
    return state_;
  }
  int ResumeFunctionThread(lua_State* thread, int arguments) override {
    (void)thread;
    (void)arguments;
    ++resumed;
    return frames_-- > 0 ? 1 : 0;
  }
  void ReleaseFunctionThread(lua_State* thread) override { lua_settop(thread, 0); }
  int resumed = 0;

 private:
  lua_State* state_;
  int frames_;
};

class DefeatFormTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(kDefeatFormPatch); }
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(
        ShowPlainStage({{0, true, false, MoveTest::kPlayerUnit, 3, 2, "P", "G1300C00100"}}, 10, 6));
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    ASSERT_TRUE(map_->PlaceObjectAt(unit_, unit_->cell, false, 1, false, false));
  }
  TaskParam Param() { return TaskParam{&buttons_, &mouse_, kFrame, 0}; }

  Unit* unit_ = nullptr;
};

// With the defeat form allowed the change is made at once but held while
// the script plays; then the machine takes the form and the unit stays.
// Without it, the unit leaves the map.
TEST_F(DefeatFormTest, TheDefeatFormWaitsForTheScriptAndReplacesTheRemoval) {
  ASSERT_TRUE(unit_->CanChangeForm(kDefeatForm)) << "the patched machine has its defeat form";
  for (const bool noDefeatForm : {false, true}) {
    SCOPED_TRACE(noDefeatForm);
    if (unit_->placement != Unit::kPlaced) {
      ASSERT_TRUE(map_->PlaceObjectAt(unit_, {3, 2}, false, 1, false, false));
    }
    const Database::SpecId before = unit_->GetUnitRecord()->getSpecId();
    auto* runner = new YieldingScriptRunner(5);
    registry_.AddTask(runner, 10);
    auto* removal = new DisappearUnit(unit_, DisappearUnit::kKindDestroyed, noDefeatForm, true);
    registry_.AddTask(removal, Task::kPriorityLast);
    for (int i = 0; i < 5; ++i) {
      RunStageFrame(Param());
      ASSERT_EQ(removal->GetPhase(), DisappearUnit::kScript) << "frame " << i;
      const ChangeUnit* change = removal->GetFormChange();
      EXPECT_EQ(change != nullptr, !noDefeatForm);
      if (change != nullptr) {
        EXPECT_TRUE(change->IsHeld());
        EXPECT_LE(change->GetPhase(), ChangeUnit::kStartFade) << "held at the start of its fade";
      }
      EXPECT_EQ(unit_->GetUnitRecord()->getSpecId(), before);
      EXPECT_EQ(unit_->placement, Unit::kPlaced);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (registry_.HoldsTask(removal) && std::chrono::steady_clock::now() < limit) {
      RunStageFrame(Param());
    }
    ASSERT_FALSE(registry_.HoldsTask(removal)) << "the removal ends";
    EXPECT_EQ(runner->resumed, 6) << "five yields, then the end";
    if (noDefeatForm) {
      EXPECT_NE(unit_->placement, Unit::kPlaced) << "the unit left the map";
      EXPECT_EQ(unit_->GetUnitRecord()->getSpecId(), before);
    } else {
      EXPECT_EQ(unit_->placement, Unit::kPlaced) << "the defeat form stays on the map";
      EXPECT_TRUE(map_->ContainsObject(unit_));
      EXPECT_NE(unit_->GetUnitRecord()->getSpecId(), before) << "the machine took the form";
    }
    runner->End();
    RunStageFrame(Param());
  }
}

}  // namespace
}  // namespace TMap
