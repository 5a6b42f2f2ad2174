// The stage script's quest hook: the quest check calls "CheckQuest" with
// the quest id on a thread of the stage's real Lua state.

#include "common/source/module/tmap/eventscriptexecuter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(EventScriptExecuterTest, TheQuestHookAsksTheStageScriptAndFailsClosed) {
  EXPECT_FALSE(Quests::QuestCheckHook(42));  // no stage script running
  {
    TMap::EventScriptExecuter executer;
    const char* script =
        "function CheckQuest(id) if id == 7 then error('broken') end return id == 42 end";
    std::string error;
    ASSERT_TRUE(executer.Load(script, std::strlen(script), "stage", &error)) << error;
    EXPECT_TRUE(Quests::QuestCheckHook(42));
    EXPECT_FALSE(Quests::QuestCheckHook(43));
    EXPECT_FALSE(Quests::QuestCheckHook(7));  // a failing call counts as false
    // The id arrives unsigned.
    const char* wide = "function CheckQuest(id) return id == 65535 end";
    ASSERT_TRUE(executer.Load(wide, std::strlen(wide), "stage", &error)) << error;
    EXPECT_TRUE(Quests::QuestCheckHook(65535));
    EXPECT_FALSE(executer.Load("function (", 10, "stage", &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(Quests::QuestCheckHook(42));
}

TEST(EventScriptExecuterTest, AStageScriptWithoutTheHookAnswersFalse) {
  TMap::EventScriptExecuter executer;
  EXPECT_FALSE(Quests::QuestCheckHook(1));
  const char* script = "CheckQuest = 5";
  ASSERT_TRUE(executer.Load(script, std::strlen(script), "stage", nullptr));
  EXPECT_FALSE(Quests::QuestCheckHook(1));
}

}  // namespace
