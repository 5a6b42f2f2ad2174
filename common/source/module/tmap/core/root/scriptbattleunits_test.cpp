// The battle queries of the stage script outside a battle: every one gives
// its empty answer through the real runner.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/script/luastate.h"

namespace TMap {
namespace {

class BattleUnitScriptTest : public TMapTest::TaskRegistryFixture {};

TEST_F(BattleUnitScriptTest, WithoutABattleEveryQueryGivesItsEmptyAnswer) {
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case cases[] = {
      {"#System.AllBattleUnits()", "0"},
      {"System.MainAttacker()", "0"},
      {"System.MainTarget()", "0"},
      {"#System.TargetUnits()", "0"},
      {"#System.DeadUnits()", "0"},
      {"System.ContainBattleUnit(0)", "false"},
      {"System.ContainBattleUnit(-1)", "false"},
      {"System.ContainDeadUnit(0)", "false"},
      {"System.GetDamage(0)", "0"},
      {"System.IsHitTarget(0)", "false"},
      {"System.IsHitTarget(1e9)", "false"},
      {"System.VSSingle('')", "false"},
      {"System.VSDouble('a', 'b')", "false"},
      {"System.VSDestroy('a')", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string script = std::string("answer = tostring(") + c.call + ")\n";
    auto* runner = new StageScriptRunner(reinterpret_cast<const uint8_t*>(script.data()),
                                         script.size(), "test");
    registry_.AddTask(runner, Task::kPriorityLast);
    registry_.MergeNewTasks();
    lua_State* L = runner->GetExecuter().GetState();
    ASSERT_NE(L, nullptr);
    PushGlobalRaw(L, "answer");
    const char* text = lua_tostring(L, -1);
    EXPECT_EQ(std::string(text != nullptr ? text : "(none)"), c.answer);
    lua_pop(L, 1);
    runner->End();
    registry_.MergeNewTasks();
    RunRegistryFrame(1.0f / 60.0f, 0);
  }
}

}  // namespace
}  // namespace TMap
