// The stage script's map and cursor functions on the running sample map:
// the display switches the cursor and the grid read, the cursor's cell,
// and scripted cursor moves the script waits for, timed by distance and
// speed.

#include "common/source/module/tmap/core/root/scriptmapcursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/newdamageeffect.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/mapweaponeffect.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/range/goalarearenderer.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/rendernode.h"
#include "engine/scenegraph/scene.h"
#include "native/testsupport/logcapture.h"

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
  // A column past 16 bits is held at the edge of the map: it does not wrap
  // round onto the first column.
  const auto* cursorMap = CurrentStage()->GetCurrentMap();
  ASSERT_LT(cursorMap->GetXMin(), cursorMap->GetXMax());
  ASSERT_TRUE(RunChunk("System.SetCursorPosition(" + std::to_string(65536 + cursorMap->GetXMin()) +
                       ", " + std::to_string(from.y) + ")")
                  .ok);
  ASSERT_TRUE(RunUntil([&] { return ScriptMove() == nullptr; }));
  EXPECT_EQ(CursorCell(), (CellPos{cursorMap->GetXMax(), from.y}));
}

// The map's own state: a map switched off and on again (the links between
// maps follow), a cell given another terrain record (none for an id the
// table lacks or one past 16 bits), and a goal area hidden and shown.
TEST_F(MapCursorScriptTest, TheScriptEnablesMapsSetsCellTerrainAndHidesGoalAreas) {
  Stage* stage = CurrentStage();
  ASSERT_NE(stage, nullptr);
  ASSERT_NE(stage->GetMap(1), nullptr) << "the sample stage has a second map";
  const std::vector<int32_t> links = stage->GetMapLinks();
  ASSERT_TRUE(RunChunk("System.SetEnableMap(1, false)").ok);
  EXPECT_FALSE(stage->GetMap(1)->IsEnabled());
  EXPECT_NE(stage->GetMapLinks(), links) << "the disabled map leaves the links";
  ASSERT_TRUE(RunChunk("System.SetEnableMap(1, true) System.SetEnableMap(99, false)").ok);
  EXPECT_TRUE(stage->GetMap(1)->IsEnabled());
  EXPECT_EQ(stage->GetMapLinks(), links);

  // Two cells of different terrain on the current map.
  TMap::Map* map = stage->GetCurrentMap();
  const Cell* first = map->GetCellAt(0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->attribute);
  const uint16_t own = first->attribute.GetId();
  uint16_t other = own;
  for (int32_t y = 0; y < map->GetHeight() && other == own; ++y)
    for (int32_t x = 0; x < map->GetWidth() && other == own; ++x)
      if (const Cell* cell = map->GetCellAt(x, y); cell->attribute) other = cell->attribute.GetId();
  ASSERT_NE(other, own) << "the sample map has two kinds of terrain";
  const std::string index = std::to_string(stage->GetCurrentMapIndex());
  for (const int64_t refused : {int64_t{-1}, int64_t{65000}, int64_t{65536} + other}) {
    SCOPED_TRACE(refused);
    ASSERT_TRUE(
        RunChunk("System.SetCellAttribute(" + index + ", 0, 0, " + std::to_string(refused) + ")")
            .ok);
    EXPECT_EQ(first->attribute.GetId(), own);
  }
  ASSERT_TRUE(
      RunChunk("System.SetCellAttribute(" + index + ", 0, 0, " + std::to_string(other) + ")").ok);
  EXPECT_EQ(first->attribute.GetId(), other);
  ASSERT_TRUE(RunChunk("System.SetCellAttribute(" + index + ", 0, 0, " + std::to_string(own) +
                       ") System.SetCellAttribute(" + index + ", 999, 0, " + std::to_string(other) +
                       ")")
                  .ok);
  EXPECT_EQ(first->attribute.GetId(), own);

  // The goal area "goal": shown while enabled, hidden and shown again.
  ASSERT_TRUE(RunChunk("System.IsEnableArea('goal', true)").ok);
  const GoalAreaRangeRenderer* shown = GoalAreaRangeRenderer::Find("goal");
  ASSERT_NE(shown, nullptr);
  const auto goal = [&]() -> const NonUnitSettings::GoalAreaInfo* {
    for (const auto& area : map->GetInfo().areas)
      if (area->kind == NonUnitSettings::kGoal && area->name == "goal")
        return static_cast<const NonUnitSettings::GoalAreaInfo*>(area.get());
    return nullptr;
  };
  ASSERT_NE(goal(), nullptr);
  ASSERT_TRUE(
      RunChunk("System.IsVisibleArea('goal', false) System.IsVisibleArea('none', true)").ok);
  EXPECT_TRUE(shown->IsHidden());
  EXPECT_EQ(goal()->visible, 0);
  ASSERT_TRUE(RunChunk("System.IsVisibleArea('goal', true)").ok);
  EXPECT_FALSE(shown->IsHidden());
  EXPECT_EQ(goal()->visible, 1);
  ASSERT_TRUE(RunChunk("System.IsEnableArea('goal', false)").ok);
}

// The unit presentation a script starts: an HP bar and a damage number
// over a unit of the list, each a task behind its handle; an id outside
// the list starts nothing.
TEST_F(MapCursorScriptTest, TheScriptShowsAUnitsHpBarAndDamageNumber) {
  const auto find = [&]<class T>(T*) -> const T* {
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (Task* task : *list)
        if (auto* found = dynamic_cast<const T*>(task)) return found;
    return nullptr;
  };
  const std::string past = std::to_string(CurrentStage()->GetUnits().size());
  EXPECT_EQ(
      Eval("System.FindProcedure(System.AnimateHpBar(-1, 10)) or "
           "System.FindProcedure(System.AnimateHpBar(" +
           past + ", 10)) or System.FindProcedure(System.PlayDamageValueEffect(" + past + ", 5))"),
      "false");
  EXPECT_EQ(find(static_cast<AnimateHpBar*>(nullptr)), nullptr);
  EXPECT_EQ(find(static_cast<NewDamageEffect*>(nullptr)), nullptr);

  ASSERT_TRUE(RunChunk("bar = System.AnimateHpBar(0, 100) "
                       "damage = System.PlayDamageValueEffect(0, 1234)")
                  .ok);
  const AnimateHpBar* bar = find(static_cast<AnimateHpBar*>(nullptr));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetKind(), AnimateHpBar::kHp);
  EXPECT_LT(bar->GetEndRatio(), bar->GetStartRatio()) << "the bar slides down by the amount";
  const NewDamageEffect* damage = find(static_cast<NewDamageEffect*>(nullptr));
  ASSERT_NE(damage, nullptr);
  EXPECT_EQ(damage->GetDamage(), 1234);
  EXPECT_EQ(Eval("System.FindProcedure(bar) and System.FindProcedure(damage)"), "true");
}

// What the map-weapon table says of a unit's machine: the sample's first
// warship's machine animates its piece, no sample machine fires the "mw088" effect;
// ids outside the list answer false. Without a map-weapon battle there
// are no cells.
TEST_F(MapCursorScriptTest, TheScriptReadsTheMapWeaponTableOfAUnitsMachine) {
  const auto& units = CurrentStage()->GetUnits();
  int animated = 0;
  for (size_t id = 0; id < units.size(); ++id) {
    const std::string n = std::to_string(id);
    animated += Eval("System.GetKomaAnimeMapEffect(" + n + ")") == "true";
    EXPECT_EQ(Eval("System.IsBoloMapWeapon(" + n + ")"), "false") << id;
  }
  // The warships of that machine do, the other units do not.
  EXPECT_GT(animated, 0);
  EXPECT_LT(static_cast<size_t>(animated), units.size());
  const std::string past = std::to_string(units.size());
  for (const std::string& id : {std::string("-1"), past}) {
    EXPECT_EQ(Eval("System.GetKomaAnimeMapEffect(" + id + ")"), "false") << id;
    EXPECT_EQ(Eval("System.IsBoloMapWeapon(" + id + ")"), "false") << id;
  }
  EXPECT_EQ(Eval("#System.GetMoveRangeWithMapWeapon()"), "0");
}

// A map-weapon effect's disappear time follows its effect's number: 0.8 s
// for "mw015", 2.0 s for "mw028", none for other names or other handles.
TEST_F(MapCursorScriptTest, AMapWeaponEffectsDisappearTimeFollowsItsEffectNumber) {
  const Unit* unit = CurrentStage()->GetUnits().front().get();
  ASSERT_NE(unit, nullptr);
  const std::string key = Database::formatSpecId(unit->GetMember()->getMachineSpecId());
  const EffectList* previous = GetMapEffectList();
  const struct Case {
    const char* effect;
    const char* seconds;
  } cases[] = {{"mw015", "0.8"}, {"mw028", "2.0"}, {"mw016", "0.0"}, {"mw_ridge", "0.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    TMapTest::ListBytes weapons;
    weapons.Magic("TMMW").U32(1).Text(key).Text(c.effect).U8(0).U8(1).U8(0).U8(0);
    EffectList list;
    ASSERT_TRUE(list.ReadMapWeaponList(weapons.Data(), weapons.Size()));
    SetMapEffectList(&list);
    // Read while the effect is still loading (its package is missing).
    EXPECT_EQ(Eval("string.format('%.1f', System.GetDisappearTime("
                   "System.CreateMapWeaponEffect(0, 1, 1, 0)))"),
              c.seconds);
    SetMapEffectList(previous);
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(MapWeaponEffect::kType) == nullptr; }));
  }
  EXPECT_EQ(Eval("string.format('%.1f', System.GetDisappearTime(System.Wait(1)))"), "0.0");
}

// A map-weapon effect of the sample (the ship's) stands lifted by its
// firing unit's offset for its terrain layer; the script lifts it by
// another unit's instead once it plays, and ids without a unit leave it.
TEST_F(MapCursorScriptTest, TheScriptLiftsAMapWeaponEffectByAUnitsTerrainOffset) {
  // The heights come from the sample's map constants.
  ResetMapConstants();
  ASSERT_TRUE(::LoadMapConstants());
  struct ConstantsReset {
    ~ConstantsReset() { ResetMapConstants(); }
  } constantsReset;
  const auto& units = CurrentStage()->GetUnits();
  int32_t shooter = -1;
  for (size_t i = 0; i < units.size() && shooter < 0; ++i) {
    const Unit* unit = units[i].get();
    if (unit != nullptr && unit->GetMember() != nullptr &&
        !GetMapEffectList()
             ->GetMapWeaponEffectName(Database::formatSpecId(unit->GetMember()->getMachineSpecId()))
             .empty())
      shooter = static_cast<int32_t>(i);
  }
  ASSERT_GE(shooter, 0) << "the sample has a machine with a map-weapon effect";
  const Unit* firing = units[static_cast<size_t>(shooter)].get();
  int32_t other = -1;
  for (size_t i = 0; i < units.size() && other < 0; ++i) {
    const Unit* unit = units[i].get();
    if (unit != nullptr && unit->GetPieceOffset(unit->GetTerrainLayer()) !=
                               firing->GetPieceOffset(firing->GetTerrainLayer()))
      other = static_cast<int32_t>(i);
  }
  ASSERT_GE(other, 0) << "a unit drawn at another height";
  const std::string id = std::to_string(shooter);
  ASSERT_TRUE(RunChunk("fx = System.CreateMapWeaponEffect(" + id + ", 3, 2, 0)").ok);
  MapWeaponEffect* effect = nullptr;
  for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
    for (Task* task : *list)
      if (auto* found = dynamic_cast<MapWeaponEffect*>(task)) effect = found;
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
  const EffectPlayerBase* engine = effect->GetEnginePlayer();
  ASSERT_NE(engine, nullptr);
  const dav::math::Vector3 base = effect->GetBasePosition();
  const auto lifted = [&](const Unit& unit) {
    const dav::math::Vector3 offset = unit.GetPieceOffset(unit.GetTerrainLayer());
    return dav::math::Vector3{base.x + offset.x, base.y + offset.y, base.z + offset.z};
  };
  const auto expectAt = [&](const dav::math::Vector3& at) {
    EXPECT_FLOAT_EQ(engine->position.x, at.x);
    EXPECT_FLOAT_EQ(engine->position.y, at.y);
    EXPECT_FLOAT_EQ(engine->position.z, at.z);
  };
  expectAt(lifted(*firing));
  ASSERT_TRUE(RunChunk("System.SetTerrainOffsetSSA(fx, " + std::to_string(other) + ")").ok);
  expectAt(lifted(*units[static_cast<size_t>(other)]));
  ASSERT_TRUE(RunChunk("System.SetTerrainOffsetSSA(fx, -1) System.SetTerrainOffsetSSA(fx, " +
                       std::to_string(units.size()) + ")")
                  .ok);
  expectAt(lifted(*units[static_cast<size_t>(other)]));
}

// The parts of the sample field ("a01" ground, "a02" turning cube)
// by name and by number: shown and hidden with the map's hidden-part mask
// (bit n - 1 for part n), their animation paused and resumed, the whole
// model's animation too; a part the model lacks says so and changes
// nothing.
TEST_F(MapCursorScriptTest, TheScriptShowsHidesAndPausesTheBackgroundsParts) {
  Stage* stage = CurrentStage();
  ASSERT_NE(stage, nullptr);
  // The sample field is the second map's background.
  ASSERT_TRUE(RunChunk("System.SetMapIndex(1)").ok);
  ASSERT_TRUE(
      RunUntil([&] { return !stage->IsSwitchPending() && Eval("System.IsReadyMap()") == "true"; }));
  ASSERT_EQ(stage->GetCurrentMapIndex(), 1);
  Background* background = stage->GetBackground();
  ASSERT_NE(background, nullptr);
  ASSERT_NE(background->GetModel(), nullptr);
  dav::Scene* scene = background->GetModel()->GetScene();
  ASSERT_NE(scene, nullptr);
  dav::RenderNode* cube = scene->FindNode("a02");
  ASSERT_NE(cube, nullptr);
  const uint32_t& hidden = stage->GetCurrentMap()->GetInfo().savedValue2;
  const uint32_t others = hidden & ~2u;

  ASSERT_TRUE(RunChunk("System.SetVisibleNode('a02', false)").ok);
  EXPECT_FALSE(cube->visible);
  EXPECT_FALSE(background->IsPartShown(1));
  EXPECT_EQ(hidden, others | 2u);
  ASSERT_TRUE(RunChunk("System.SetVisibleNode(2, true)").ok);
  EXPECT_TRUE(cube->visible);
  EXPECT_TRUE(background->IsPartShown(1));
  EXPECT_EQ(hidden, others);

  ASSERT_TRUE(RunChunk("System.PauseNodeAnimation(2, true)").ok);
  EXPECT_EQ(cube->animationSpeed, 0.0f);
  ASSERT_TRUE(RunChunk("System.PauseNodeAnimation('a02', false)").ok);
  EXPECT_EQ(cube->animationSpeed, 1.0f);
  ASSERT_NE(scene->GetRoot(), nullptr);
  ASSERT_TRUE(RunChunk("System.PauseMapAnimation(true)").ok);
  EXPECT_EQ(scene->GetRoot()->animationSpeed, 0.0f);
  ASSERT_TRUE(RunChunk("System.PauseMapAnimation(false)").ok);
  EXPECT_EQ(scene->GetRoot()->animationSpeed, 1.0f);

  for (const char* call :
       {"System.SetVisibleNode('a31', false)", "System.SetVisibleNode(31, false)",
        "System.PauseNodeAnimation('a31', true)"}) {
    native::testing::LogCapture log;
    ASSERT_TRUE(RunChunk(call).ok) << call;
    EXPECT_TRUE(log.Contains("[TMapBackground] 指定されたノード(a31)が見つかりません。\n"))
        << call << ": " << log.Text();
    EXPECT_EQ(hidden, others) << call;
  }
}

// Only names "a1".."a32" (any number of leading zeros) name a bit of the
// hidden-part mask; others name no bit (a shift of -1 or past 31 bits
// would be no bit at all).
TEST(BackgroundPartNumberTest, OnlyPartsOneToThirtyTwoHaveABit) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"a01", 1}, {"a1", 1},  {"a32", 32}, {"a012", 12}, {"a00", 0}, {"a0", 0},
               {"a33", 0}, {"a-1", 0}, {"a", 0},    {"b01", 0},   {"", 0},    {nullptr, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(Background::ReadPartNumber(c.name), c.number) << (c.name ? c.name : "(null)");
}

}  // namespace
}  // namespace TMap
