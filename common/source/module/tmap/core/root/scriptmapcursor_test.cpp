// The stage script's map and cursor functions on the running sample map:
// the display switches the cursor and the grid read, the cursor's cell,
// and scripted cursor moves the script waits for, timed by distance and
// speed.

#include "common/source/module/tmap/core/root/scriptmapcursor.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"

namespace TMap {
namespace {

class MapCursorScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  void TearDown() override {
    GetCursorDisplayState() = CursorDisplayState{};
    GetScriptCursorColor() = ScriptCursorColor{};
    GetMapDisplaySwitches().gridLinesVisible = true;
    GetOccupiedSquareSwitches().squaresVisible = true;
    TMapTest::ScriptedMapTest::TearDown();
  }
  std::string Eval(const std::string& expression) {
    const TMapTest::ChunkResult result = RunChunk("return tostring((" + expression + "))");
    return result.ok ? result.top.value_or("(none)") : "(error)";
  }
  Stage* CurrentStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  CellPos CursorCell() const { return CurrentStage()->GetCurrentMap()->GetCursorCell(); }
  // The first scripted cursor move the map holds.
  const MoveCursor* ScriptMove() const {
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (Task* task : *list)
        if (auto* move = dynamic_cast<const MoveCursor*>(task); move != nullptr) return move;
    return nullptr;
  }
};

TEST_F(MapCursorScriptTest, TheScriptSetsTheCursorAndGridSwitchesAndReadsTheMap) {
  const Stage* stage = CurrentStage();
  ASSERT_NE(stage, nullptr);
  const struct Case {
    std::string expression;
    std::string answer;
  } reads[] = {
      {"System.GetMapIndex()", std::to_string(stage->GetCurrentMapIndex())},
      {"System.IsReadyMap()", "true"},
      {"System.GridSize() == " + std::to_string(GetMapConstants().gridSize), "true"},
      {"System.GetIrregularPosition('no such place').X", "-1"},
  };
  for (const Case& c : reads) EXPECT_EQ(Eval(c.expression), c.answer) << c.expression;
  // No unit: no move.
  ASSERT_TRUE(RunChunk("System.MoveCursorToUnit(-1) System.MoveCursorToBetweenUnit(0, -1, 2)").ok);
  EXPECT_EQ(ScriptMove(), nullptr);

  ASSERT_TRUE(RunChunk("System.SetCursorVisible(false) System.SetCursorOffset(true, false) "
                       "System.IsVisibleGridAndSquare(false) "
                       "System.SetScriptCursorColor(true, 0.5, 0.25, 1)")
                  .ok);
  EXPECT_FALSE(GetCursorDisplayState().visible);
  EXPECT_TRUE(GetCursorDisplayState().groundLift);
  EXPECT_FALSE(GetCursorDisplayState().flyingLift);
  EXPECT_FALSE(GetMapDisplaySwitches().gridLinesVisible);
  EXPECT_FALSE(GetOccupiedSquareSwitches().squaresVisible);
  EXPECT_TRUE(GetScriptCursorColor().enabled);
  EXPECT_FLOAT_EQ(GetScriptCursorColor().rgba[1], 0.25f);
  EXPECT_FLOAT_EQ(GetScriptCursorColor().rgba[3], 1.0f);
  // Off keeps the colour; on again takes the new one at full alpha.
  ASSERT_TRUE(RunChunk("System.SetScriptCursorColor(false)").ok);
  EXPECT_FALSE(GetScriptCursorColor().enabled);
  EXPECT_FLOAT_EQ(GetScriptCursorColor().rgba[1], 0.25f);
}

TEST_F(MapCursorScriptTest, AScriptedCursorMoveTakesTheDistanceOverTheSpeed) {
  RootTask* map = Map();
  const CellPos from = CursorCell();
  EXPECT_EQ(Eval("System.GetCursorPosition().X"), std::to_string(from.x));
  EXPECT_EQ(Eval("System.GetCursorPosition().Y"), std::to_string(from.y));
  // Four cells across at two cells a second: two seconds, a procedure the
  // script waits for.
  const int16_t x =
      from.x >= 4 ? static_cast<int16_t>(from.x - 4) : static_cast<int16_t>(from.x + 4);
  LoadScript(("local move = nil\n"
              "function StartMove() move = System.SetCursorPosition(" +
              std::to_string(x) + ", " + std::to_string(from.y) +
              ", 2) end\n"
              "function Moving() return System.FindProcedure(move) end\n")
                 .c_str(),
             "cursor move");
  ASSERT_TRUE(RunChunk("StartMove()").ok);
  const MoveCursor* move = ScriptMove();
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetTypeId(), Script::kAsyncProcedureType);
  EXPECT_FLOAT_EQ(move->GetDuration(), 2.0f);
  EXPECT_EQ(Eval("Moving()"), "true");
  ASSERT_TRUE(RunUntil([&] { return Eval("Moving()") == "false"; }));
  EXPECT_EQ(map->FindTask(Script::kAsyncProcedureType), nullptr);
  EXPECT_EQ(CursorCell(), (CellPos{x, from.y}));
  // Without a speed the cursor goes at once.
  ASSERT_TRUE(RunChunk("System.SetCursorPosition(" + std::to_string(from.x) + ", " +
                       std::to_string(from.y) + ")")
                  .ok);
  move = ScriptMove();
  ASSERT_NE(move, nullptr);
  EXPECT_FLOAT_EQ(move->GetDuration(), 0.0f);
  ASSERT_TRUE(RunUntil([&] { return ScriptMove() == nullptr; }));
  EXPECT_EQ(CursorCell(), from);
}

}  // namespace
}  // namespace TMap
