// The "System" table's registration, the argument conventions and the
// waiting / skip / saved-value family, on a fake script context (no map).

#include "common/source/module/tmap/script/scriptfunctiontable.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/scriptbuffer.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/script/blinkaroundunit.h"
#include "common/source/module/tmap/script/blinkunit.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/module/tmap/view/shakecamera.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/sound/sound.h"
#include "native/testsupport/logcapture.h"

namespace {

using TMap::Script::Context;
using TMap::Script::SavedValues;
using TMap::Script::UnitFacts;

class FakeContext final : public Context {
 public:
  bool IsEventSkipping() const override { return skipping; }
  void EndEventSkip() override { ++endSkips; }
  void EnableEventSkip(bool allowed) override { skipAllowed = allowed; }
  float GetElapsedTime() const override { return elapsed; }
  bool IsTaskAlive(const void* handle) const override { return handle == &aliveTask; }
  bool IsTaskTypeLive(uint16_t typeId) const override { return liveTypes.count(typeId) != 0; }
  const void* StartWait(float seconds) override {
    waits.push_back(seconds);
    return &aliveTask;
  }
  SavedValues* GetSavedValues() override { return &values; }
  void StartScriptTutorial(int32_t id) override { tutorials.push_back(id); }
  // The unit list: an empty entry is a unit without a name and state 255.
  int32_t GetUnitCount() const override { return static_cast<int32_t>(units.size()); }
  bool GetUnitFacts(int32_t id, UnitFacts* facts) const override {
    const UnitFacts& unit = units.at(static_cast<size_t>(id));
    if (unit.mapState == kEmpty) return false;
    *facts = unit;
    return true;
  }
  // Near: within `range` cells along x on the same row (one-cell units).
  bool IsUnitNear(int32_t id, int32_t other, int32_t range) const override {
    const UnitFacts& a = units.at(static_cast<size_t>(id));
    const UnitFacts& b = units.at(static_cast<size_t>(other));
    const int32_t d = std::abs(a.x - b.x) + std::abs(a.y - b.y);
    return d >= 1 && d <= range;
  }
  const void* StartProcedure(TMap::Task* procedure) override {
    procedures.emplace_back(procedure);
    return procedure;
  }
  std::vector<TMap::Task*> FindLiveTasks(uint16_t typeId) const override {
    std::vector<TMap::Task*> found;
    for (const auto& task : procedures)
      if (task->GetTypeId() == typeId) found.push_back(task.get());
    return found;
  }
  TMap::Unit* GetUnitObject(int32_t id) const override {
    return id >= 0 && static_cast<size_t>(id) < unitObjects.size() ? unitObjects[id].get()
                                                                   : nullptr;
  }
  bool EndTaskOfType(uint16_t typeId) override {
    endedTypes.push_back(typeId);
    return true;
  }
  TMap::StageConditions* GetStageConditions() override { return &conditions; }
  int32_t GetTurn() const override { return turn; }
  void ShowConditionLimits(int32_t kind, int32_t turns, int32_t count) override {
    shownLimits.push_back({kind, turns, count});
  }
  TMap::ScriptSoundList* GetSoundList() override { return &sounds; }
  TMap::ScriptBuffer* GetScriptBuffer() override { return &buffer; }
  int32_t GetPhase() const override { return phase; }
  int32_t GetStageMusic() const override { return stageMusic + phase; }
  int32_t DrawRandom(int32_t count) override {
    draws.push_back(count);
    return count - 1;
  }
  // Groups by the id of any of their units: the raid order and the team
  // order of the members.
  bool GetGroupMemberIds(int32_t id, bool teamWalk, std::vector<int32_t>* ids) const override {
    for (const Group& group : groups) {
      if (std::find(group.units.begin(), group.units.end(), id) == group.units.end()) continue;
      const auto& walk = teamWalk || group.raid.empty() ? group.teams : group.raid;
      ids->insert(ids->end(), walk.begin(), walk.end());
      return true;
    }
    return false;
  }
  bool GetUnitsOnMap(int32_t mapIndex, std::vector<int32_t>* ids) const override {
    const auto found = maps.find(mapIndex);
    if (found == maps.end()) return false;
    *ids = found->second;
    return true;
  }
  bool IsUnitInArea(const std::string& area, int32_t id) const override {
    const auto found = areas.find(area);
    return found != areas.end() && found->second.count(id) != 0;
  }
  // Free: every cell with x >= freeFrom.
  bool FindFreeCell(int32_t x, int32_t y, int32_t radius, int32_t* freeX,
                    int32_t* freeY) const override {
    searches.push_back(radius);
    if (x + radius < freeFrom) return false;
    *freeX = std::max(x, freeFrom);
    *freeY = y;
    return true;
  }

  static constexpr uint8_t kEmpty = 255;
  struct Group {
    std::vector<int32_t> units, raid, teams;
  };
  std::vector<Group> groups;
  std::map<int32_t, std::vector<int32_t>> maps;
  std::map<std::string, std::set<int32_t>> areas;
  int32_t freeFrom = 0;
  TMap::ScriptSoundList sounds;
  TMap::ScriptBuffer buffer;
  TMap::StageConditions conditions;
  int32_t turn = 3;
  std::vector<std::array<int32_t, 3>> shownLimits;
  std::vector<std::unique_ptr<TMap::Unit>> unitObjects;
  std::vector<std::unique_ptr<TMap::Task>> procedures;
  std::vector<uint16_t> endedTypes;
  int32_t phase = 0;
  int32_t stageMusic = 30;
  mutable std::vector<int32_t> searches;
  std::vector<UnitFacts> units;
  std::vector<int32_t> draws;
  bool skipping = false;
  int endSkips = 0;
  bool skipAllowed = true;
  float elapsed = 0.25f;
  int aliveTask = 0;
  std::set<uint16_t> liveTypes;
  std::vector<float> waits;
  std::vector<int32_t> tutorials;
  SavedValues values;
};

// A sandboxed state with the context-only families as its System table.
class ScriptFamilyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lua_.Open(true), nullptr);
    const TMap::Script::Family families[] = {
        TMap::Script::UtilityFunctions(),     TMap::Script::StageConditionFunctions(),
        TMap::Script::UnitSettingFunctions(), TMap::Script::UnitQueryFunctions(),
        TMap::Script::SoundFunctions(),       TMap::Script::ScriptStateFunctions(),
        TMap::Script::ProcedureFunctions()};
    TMap::Script::RegisterSystemTable(lua_.Get(), families);
    TMap::Script::SetContext(lua_.Get(), &context_);
  }
  // Runs source text; true when it ran without error.
  bool Run(const std::string& source) {
    return lua_.DoBuffer(source.data(), source.size(), "test") == LUA_OK;
  }
  std::string Global(const char* name) {
    lua_getglobal(lua_.Get(), name);
    const char* text = luaL_tolstring(lua_.Get(), -1, nullptr);
    std::string value = text != nullptr ? text : "";
    lua_pop(lua_.Get(), 2);
    return value;
  }

  // The global holds the null handle (nothing was started).
  bool IsNullHandle(const char* name) {
    lua_getglobal(lua_.Get(), name);
    const bool none =
        lua_type(lua_.Get(), -1) == LUA_TLIGHTUSERDATA && lua_touserdata(lua_.Get(), -1) == nullptr;
    lua_pop(lua_.Get(), 1);
    return none;
  }

  LuaState lua_;
  FakeContext context_;
};

TEST(ScriptFunctionTableTest, TheNameListHoldsTheTableInOrderWithoutRepeats) {
  const auto names = TMap::Script::FunctionNames();
  ASSERT_EQ(names.size(), 256u);
  EXPECT_STREQ(names.front(), "Wait");
  EXPECT_STREQ(names[12], "GetUnit");
  EXPECT_STREQ(names.back(), "LoadScriptTable");
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(TMap::Script::FindFunctionIndex("ChangeSeVolume"), 253);
  EXPECT_EQ(TMap::Script::FindFunctionIndex("changesevolume"), -1);
  EXPECT_EQ(TMap::Script::FindFunctionIndex(nullptr), -1);
}

TEST(ScriptFunctionTableTest, FamiliesAreTakenInTableOrderAndStrangersRefused) {
  const luaL_Reg late[] = {{"LoadScriptTable", TMap::Script::NoEffect},
                           {"NotASystemFunction", TMap::Script::NoEffect}};
  const luaL_Reg early[] = {{"Wait", TMap::Script::NoEffect},
                            {"LoadScriptTable", TMap::Script::NoEffect},
                            {"GetUnit", TMap::Script::NoEffect}};
  const std::array<TMap::Script::Family, 2> families = {late, early};
  native::testing::LogCapture logged;
  const std::vector<luaL_Reg> entries = TMap::Script::CollectFunctions(families);
  std::vector<std::string> names;
  for (const luaL_Reg& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Wait", "GetUnit", "LoadScriptTable"}));
  EXPECT_NE(logged.Text().find("[ScriptInterface] NotASystemFunction is not a System function"),
            std::string::npos)
      << logged.Text();
  EXPECT_NE(logged.Text().find("[ScriptInterface] LoadScriptTable is registered twice"),
            std::string::npos)
      << logged.Text();
}

// Integers round half to even and clamp to 32 bits; anything that is no
// number reads 0.
TEST_F(ScriptFamilyTest, IntegerArgumentsRoundHalfToEvenAndClamp) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"1.6", 2},          {"2.5", 2},
      {"3.5", 4},          {"-2.5", -2},
      {"-1.4", -1},        {"7", 7},
      {"'12'", 12},        {"'x'", 0},
      {"nil", 0},          {"true", 0},
      {"{}", 0},           {"0/0", 0},
      {"1e10", INT32_MAX}, {"-1e10", INT32_MIN},
      {"1/0", INT32_MAX},  {"4294967297", INT32_MAX},
  };
  lua_State* L = lua_.Get();
  for (const Case& c : cases) {
    const std::string source = std::string("return ") + c.value;
    ASSERT_EQ(luaL_loadstring(L, source.c_str()), LUA_OK) << c.value;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << c.value;
    EXPECT_EQ(TMap::Script::ReadInt32(L, -1), c.expected) << c.value;
    lua_pop(L, 1);
  }
  // A number read as text is converted from a copy, never in place.
  lua_pushnumber(L, 42);
  EXPECT_STREQ(TMap::Script::ReadString(L, -1), "42");
  EXPECT_EQ(lua_type(L, -2), LUA_TNUMBER);
  lua_pop(L, 2);
  // A missing argument.
  EXPECT_EQ(TMap::Script::ReadInt32(L, 5), 0);
  EXPECT_STREQ(TMap::Script::ReadString(L, 5), "");
  EXPECT_FALSE(TMap::Script::ReadBool(L, 5));
}

TEST_F(ScriptFamilyTest, SavedValuesGoOutAsIntegersAndComeBackIntoTheTable) {
  native::testing::LogCapture logged;
  ASSERT_TRUE(
      Run("System.SaveScriptTable({ a = 1.6, b = 'x', [3] = -2.5, [{}] = 9 })\n"
          "System.SaveScriptTable(5)"));
  std::set<std::pair<std::string, int32_t>> saved(context_.values.begin(), context_.values.end());
  EXPECT_EQ(saved, (std::set<std::pair<std::string, int32_t>>{{"a", 2}, {"b", 0}, {"3", -2}}));
  // What cannot be saved as it is is said, once each.
  const std::string said = logged.Text();
  EXPECT_NE(said.find("\"b\" holds a string, saved as 0"), std::string::npos) << said;
  EXPECT_NE(said.find("a table key cannot be saved"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  // They go out in the order of their keys, whatever the table's order
  // (which follows the interpreter's per-run hashing): one game saves the
  // same bytes in every run.
  context_.values = {{"before", 1}};
  ASSERT_TRUE(Run("System.SaveScriptTable({ m = 1, c = 2, x = 3, a = 4, q = 5, f = 6, z = 7 })"));
  EXPECT_EQ(
      context_.values,
      (TMap::Script::SavedValues{
          {"before", 1}, {"a", 4}, {"c", 2}, {"f", 6}, {"m", 1}, {"q", 5}, {"x", 3}, {"z", 7}}));
  // Later pairs of one key win; the table given is the table returned.
  context_.values = {{"count", 4}, {"count", 5}, {"flag", -1}};
  ASSERT_TRUE(
      Run("local t = { keep = 'yes' }\n"
          "same = System.LoadScriptTable(t) == t\n"
          "count, flag, keep = t.count, t.flag, t.keep\n"
          "other = System.LoadScriptTable('text')"));
  EXPECT_EQ(Global("same"), "true");
  EXPECT_EQ(Global("count"), "5");
  EXPECT_EQ(Global("flag"), "-1");
  EXPECT_EQ(Global("keep"), "yes");
  EXPECT_EQ(Global("other"), "text");
  // Nothing saved: the table stays as it was.
  context_.values.clear();
  ASSERT_TRUE(
      Run("local t = { v = 1 }\nSystem.LoadScriptTable(t)\nv = t.v\nn = 0\n"
          "for _ in pairs(t) do n = n + 1 end"));
  EXPECT_EQ(Global("v"), "1");
  EXPECT_EQ(Global("n"), "1");
}

TEST_F(ScriptFamilyTest, WaitsAndTheSkipFollowTheContext) {
  ASSERT_TRUE(
      Run("h = System.Wait(0.5)\nalive = System.FindProcedure(h)\n"
          "ssa = System.IsExistSSA(h)\n"
          "none = System.FindProcedure(nil)\nbad = System.FindProcedure(5)"));
  EXPECT_EQ(context_.waits, (std::vector<float>{0.5f}));
  EXPECT_EQ(Global("alive"), "true");
  EXPECT_EQ(Global("ssa"), "true");
  EXPECT_EQ(Global("none"), "false");
  EXPECT_EQ(Global("bad"), "false");
  // During a skip a wait starts nothing and its null handle is not alive.
  context_.skipping = true;
  ASSERT_TRUE(
      Run("h = System.Wait(3)\nnull = h == nil and 'nil' or tostring(h)\n"
          "alive = System.FindProcedure(h)\nskip = System.IsEventSkip()\n"
          "System.EndEventSkip()\nSystem.EnableEventSkip()"));
  EXPECT_EQ(context_.waits.size(), 1u);
  EXPECT_EQ(Global("alive"), "false");
  EXPECT_EQ(Global("skip"), "true");
  EXPECT_EQ(context_.endSkips, 1);
  EXPECT_FALSE(context_.skipAllowed) << "a missing boolean is false";
  // The asynchronous procedures and a script's tutorial by task type.
  ASSERT_TRUE(Run("async = System.WaitAllAsyncProcedures()\ntut = System.IsShowTutorial()"));
  EXPECT_EQ(Global("async"), "false");
  EXPECT_EQ(Global("tut"), "false");
  context_.liveTypes = {TMap::Script::kAsyncProcedureType, TMap::Script::kScriptTutorialType};
  ASSERT_TRUE(
      Run("async = System.WaitAllAsyncProcedures()\ntut = System.IsShowTutorial()\n"
          "t = System.GetElapsedTime()\nr = System.GetRandomValue()\n"
          "size = System.GetScreenSize()\nsx = type(size.X)\n"
          "lang = type(System.GetLanguageType())\n"
          "System.SetVictoryCondition(1, 2)\nSystem.ChangeZeal('x')"));
  EXPECT_EQ(Global("async"), "true");
  EXPECT_EQ(Global("tut"), "true");
  // A script names a tutorial by its number; nothing is returned.
  ASSERT_TRUE(Run("System.ShowTutorial(170)\nshown = System.ShowTutorial(20)"));
  EXPECT_EQ(context_.tutorials, (std::vector<int32_t>{600170, 600020}));
  EXPECT_EQ(Global("shown"), "nil");
  EXPECT_EQ(Global("t"), "0.25");
  EXPECT_GE(std::stoll(Global("r")), 0);
  EXPECT_EQ(Global("sx"), "number");
  EXPECT_EQ(Global("lang"), "number");
  native::testing::LogCapture logged;
  ASSERT_TRUE(Run("System.DebugPrint('hello')\nSystem.DebugPrint(12)\nSystem.DebugPrint()"));
  EXPECT_EQ(logged.Text(), "hello\n12\n\n");
}

TEST_F(ScriptFamilyTest, WithoutAContextEveryFunctionGivesItsEmptyResult) {
  TMap::Script::SetContext(lua_.Get(), nullptr);
  ASSERT_TRUE(
      Run("h = System.Wait(1)\nalive = System.FindProcedure(h)\n"
          "skip = System.IsEventSkip()\nt = System.GetElapsedTime()\n"
          "System.EndEventSkip()\nSystem.EnableEventSkip(true)\n"
          "System.SaveScriptTable({ a = 1 })\n"
          "local t = {}\nback = System.LoadScriptTable(t) == t"));
  EXPECT_EQ(Global("alive"), "false");
  EXPECT_EQ(Global("skip"), "false");
  EXPECT_EQ(Global("t"), "0");
  EXPECT_EQ(Global("back"), "true");
  EXPECT_TRUE(context_.values.empty());
  EXPECT_TRUE(context_.waits.empty());
}

}  // namespace

namespace {

// Unit queries over a small list: 0 a player unit on the map, 1 an empty
// entry, 2 a destroyed enemy, 3 a player SFS aboard (its warship's cell),
// 4 a player unit not yet placed, 5 an enemy two cells from unit 0 with a
// two-cell footprint, 6 a withdrawn unit without a name. Ids past the
// list's end, negative ids and the empty entry are no unit for every
// function.
TEST_F(ScriptFamilyTest, UnitQueriesNameUnitsByIdAndAnIdOutsideTheListIsNoUnit) {
  const auto unit = [](const char* name, uint16_t admiral, uint8_t state, int32_t x, int32_t y) {
    UnitFacts u;
    u.name = name;
    u.admiral = admiral;
    u.mapState = state;
    u.x = x;
    u.y = y;
    u.toolX = x + 10;
    u.toolY = y + 20;
    u.playerPhase = true;
    u.mapEnabled = true;
    u.machineId = std::string("G0001U0000") + name;
    return u;
  };
  context_.units = {
      unit("Argo", 7, UnitFacts::kOnMap, 3, 4),        {},
      unit("Lancer", 9, UnitFacts::kDestroyed, 1, 1),  unit("Sfs", 7, UnitFacts::kOnMap, 3, 4),
      unit("Later", 7, UnitFacts::kNotPlaced, -1, -1), unit("Rook", 9, UnitFacts::kOnMap, 5, 4),
      unit("", 9, UnitFacts::kWithdrawn, 0, 0)};
  context_.units[1].mapState = FakeContext::kEmpty;
  context_.units[2].beforeX = 1;
  context_.units[2].beforeY = 2;
  context_.units[3].aboard = true;
  context_.units[3].sfs = true;
  context_.units[5].playerPhase = false;
  context_.units[5].right = 1;
  context_.units[0].characterId = "G1300C00100";
  const struct {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"System.GetUnit(7)", "7"},
      {"System.GetUnit(2.5)", "2"},
      {"System.GetUnit('Rook')", "5"},
      {"System.GetUnit('rook')", "-1"},
      {"System.GetUnit('')", "6"},
      {"System.GetUnit(true)", "-1"},
      {"list(System.GetAllUnits(0, 0))", "0,2,3,4,5,6"},
      {"list(System.GetAllUnits(0, 1))", "4"},
      {"list(System.GetAllUnits(0, 2))", "0,3,5"},
      {"list(System.GetAllUnits(0, 3))", "2"},
      {"list(System.GetAllUnits(0, 4))", "3"},
      {"list(System.GetAllUnits(0, 9))", ""},
      {"list(System.GetUnitsByAdmiId(7, 2))", "0,3"},
      {"list(System.GetUnitsByAdmiId(9, 0))", "2,5,6"},
      {"list(System.FindAroundUnit(0, 2))", "5"},
      {"list(System.FindAroundUnit(0, 1))", ""},
      {"list(System.FindAroundUnit(0, 0))", ""},
      {"list(System.FindAroundUnit(1, 9))", ""},
      {"list(System.FindAroundUnit(99, 9))", ""},
      {"System.GetUnitName(5)", "Rook"},
      {"System.GetUnitName(1) .. '|' .. System.GetUnitName(-1) .. '|' .. System.GetUnitName(7)",
       "||"},
      {"System.GetMachineId(0) .. '|' .. System.GetCharacterId(0)", "G0001U0000Argo|G1300C00100"},
      {"System.GetCharacterId(1e9)", ""},
      {"xy(System.GetUnitPosition(3))", "3,4"},
      {"xy(System.GetUnitPosition(99))", "-1,-1"},
      {"xy(System.GetUnitToolPosition(0))", "13,24"},
      {"xy(System.GetUnitPositionBeforeExplosion(2))", "1,2"},
      {"xy(System.GetUnitPositionBeforeExplosion(1))", "-1,-1"},
      {"range(System.GetOccupiedRange(5))", "0,0,1,0"},
      {"range(System.GetOccupiedRange(0))", "0,0,0,0"},
      {"range(System.GetOccupiedRange(-1))", "nil,nil,nil,nil"},
  };
  ASSERT_TRUE(
      Run("function list(t) local s = {} for i, v in ipairs(t) do s[i] = tostring(v) end "
          "return table.concat(s, ',') end\n"
          "function xy(p) return p.X .. ',' .. p.Y end\n"
          "function range(r) return tostring(r.Left) .. ',' .. tostring(r.Top) .. ',' .. "
          "tostring(r.Right) .. ',' .. tostring(r.Bottom) end"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    ASSERT_TRUE(Run(std::string("result = ") + c.expression));
    EXPECT_EQ(Global("result"), c.expected);
  }
  // The draw is among the usable player units (0 only: 3 is an SFS, 4 is
  // not placed, 5 acts in another phase), then none once 0 is unusable.
  ASSERT_TRUE(Run("drawn = System.GetRandomPlayerUnit()"));
  EXPECT_EQ(Global("drawn"), "0");
  EXPECT_EQ(context_.draws, std::vector<int32_t>{1});
  context_.units[0].warshipLost = true;
  ASSERT_TRUE(Run("drawn = System.GetRandomPlayerUnit()"));
  EXPECT_EQ(Global("drawn"), "-1");
  context_.units[0].warshipLost = false;
  context_.units[5].playerPhase = true;
  ASSERT_TRUE(Run("drawn = System.GetRandomPlayerUnit()"));
  EXPECT_EQ(Global("drawn"), "5") << "the draw's index picks among the candidates in list order";
}

}  // namespace

namespace {

// Groups, maps and areas: 0 the warship "Fleet" on the map, 1 its member
// aboard, 2 a destroyed member, 3 a member not yet placed, 4 a raid
// group's first unit (not a warship) "Raid", 5 the raid's other member
// aboard, 6 an SFS on map 1. The group's walk gives the warship's team
// members with -1 for a member without a unit.
TEST_F(ScriptFamilyTest, GroupMapAndAreaQueriesListUnitsInTheirOwnOrder) {
  const auto unit = [](const char* group, uint8_t state, bool warship, bool aboard) {
    UnitFacts u;
    u.group = group;
    u.mapState = state;
    u.warship = warship;
    u.aboard = aboard;
    return u;
  };
  context_.units = {unit("Fleet", UnitFacts::kOnMap, true, false),
                    unit("Fleet", UnitFacts::kOnMap, false, true),
                    unit("Fleet", UnitFacts::kDestroyed, false, false),
                    unit("Fleet", UnitFacts::kNotPlaced, false, false),
                    unit("Raid", UnitFacts::kOnMap, false, false),
                    unit("Raid", UnitFacts::kOnMap, false, true),
                    unit("", UnitFacts::kOnMap, false, false)};
  context_.units[6].sfs = true;
  context_.groups = {{{0, 1, 2, 3}, {}, {1, -1, 2, 3}}, {{4, 5}, {5, 4}, {4, 5}}};
  context_.maps = {{0, {5, 0, 1, 4}}, {1, {4, 6, 5}}};
  context_.areas = {{"Goal", {4, 1}}};
  context_.freeFrom = 7;
  const struct {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"list(System.GetUnitsByGroupName('Fleet', 0))", "0,1,-1,2,3"},
      {"list(System.GetUnitsByGroupName('Fleet', 1))", "3"},
      {"list(System.GetUnitsByGroupName('Fleet', 2))", "0,1"},
      {"list(System.GetUnitsByGroupName('Fleet', 3))", "2"},
      {"list(System.GetUnitsByGroupName('Fleet', 4))", "1"},
      {"list(System.GetUnitsByGroupName('Fleet', 9))", ""},
      // Not a warship: only its members, and nothing for kind 4.
      {"list(System.GetUnitsByGroupName('Raid', 0))", "5,4"},
      {"list(System.GetUnitsByGroupName('Raid', 2))", "5,4"},
      {"list(System.GetUnitsByGroupName('Raid', 4))", ""},
      {"list(System.GetUnitsByGroupName('fleet', 0))", ""},
      {"list(System.GetUnitsByMapIndex(0, false))", "5,0,1,4"},
      {"list(System.GetUnitsByMapIndex(1, true))", "6,4,5"},
      {"list(System.GetUnitsByMapIndex(2, true))", ""},
      {"list(System.GetUnitsByArea('Goal'))", "1,4"},
      {"list(System.GetUnitsByArea('goal'))", ""},
      {"xy(System.GetNoUnitCell(2, 3))", "7,3"},
      {"xy(System.GetNoUnitCell(9, 3))", "9,3"},
      {"xy(System.GetNoUnitCell(-200, 3))", "-1,-1"},
  };
  ASSERT_TRUE(
      Run("function list(t) local s = {} for i, v in ipairs(t) do s[i] = tostring(v) end "
          "return table.concat(s, ',') end\n"
          "function xy(p) return p.X .. ',' .. p.Y end"));
  native::testing::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    ASSERT_TRUE(Run(std::string("result = ") + c.expression));
    EXPECT_EQ(Global("result"), c.expected);
  }
  EXPECT_EQ(log.Text(),
            "[ScriptInterface] 指定されたグループ識別名(fleet)のユニットが見つかりません。\n");
  EXPECT_EQ(context_.searches, (std::vector<int32_t>{100, 100, 100}))
      << "the free cell is looked for within 100 cells";
}

}  // namespace

namespace {

// The sound functions over the program's channel pool and players (the
// audio engine is not up: channels play silently until stopped).
class ScriptSoundFamilyTest : public ScriptFamilyTest {
 protected:
  void TearDown() override {
    context_.sounds.StopAll();
    Sound::Specific::GetBgm().StopAll();
    Sound::Specific::GetBgm().GetParams().fadeTime = -1.0f;
    Sound::Specific::GetSe().SetVolume(1.0f);
    for (int frame = 0; frame < 100; ++frame) Sound::Update(0.1f);
  }
  int CurrentMusic() const { return Sound::Specific::GetBgm().CurrentTrack(); }
};

TEST_F(ScriptSoundFamilyTest, MusicFollowsThePhaseTheSkipAndTheFreeze) {
  Sound::Specific::GetBgm().StopAll();
  context_.phase = 2;
  const struct {
    const char* script;
    bool skipping;
    int music;  // the music player's current number afterwards
  } steps[] = {
      {"System.PlayBGM(5, 1.0)", false, 5},
      {"System.PlayBGM(0, 1.0)", false, 5},
      {"System.PlayBGM(6, 0)", true, 5},
      {"System.PlayBGMIgnoreEventSkip(6, 0)", true, 6},
      {"System.StopBGM(1.0)", true, 6},
      {"System.SetNoChangeBGM(true) System.PlayBGM(7, 0)", false, 6},
      {"System.PlayBGMIgnoreEventSkip(7, 0)", false, 6},
      {"System.StopBGM(1.0)", false, 6},
      {"System.SetNoChangeBGM(false) System.StopBGM(2.0)", false, -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.script);
    context_.skipping = step.skipping;
    ASSERT_TRUE(Run(std::string(step.script) + " current = System.GetCurrentBgmNo()"));
    EXPECT_EQ(CurrentMusic(), step.music);
    EXPECT_EQ(Global("current"), std::to_string(step.music));
  }
  EXPECT_FLOAT_EQ(Sound::Specific::GetBgm().GetParams().fadeTime, 2.0f)
      << "the stop's fade stays for the map's later stops";
  EXPECT_FALSE(Sound::Specific::GetBgm().GetParams().pause);

  // The phase music the script chose, else the stage's own for the phase;
  // a phase outside 0..4 is ignored.
  ASSERT_TRUE(
      Run("own = System.GetMapBgmNo() System.SetMapBgmNo(2, 14) System.SetMapBgmNo(7, 3) "
          "System.SetMapBgmNo(-1, 3) chosen = System.GetMapBgmNo()"));
  EXPECT_EQ(Global("own"), "32");
  EXPECT_EQ(Global("chosen"), "14");
  context_.phase = 1;
  ASSERT_TRUE(Run("other = System.GetMapBgmNo()"));
  EXPECT_EQ(Global("other"), "31");
  EXPECT_EQ(context_.buffer.GetPhaseMusic(2), 14);
  for (const int32_t phase : {0, 1, 3, 4}) EXPECT_EQ(context_.buffer.GetPhaseMusic(phase), -1);

  ASSERT_TRUE(Run("System.EnableCrossfade(true)"));
  EXPECT_TRUE(Sound::Specific::GetBgm().IsCrossfade());
  ASSERT_TRUE(Run("System.EnableCrossfade(false)"));
  EXPECT_FALSE(Sound::Specific::GetBgm().IsCrossfade());
}

TEST_F(ScriptSoundFamilyTest, VoicesAndEffectsAreFoundByTheirOwnKindOfHandle) {
  ASSERT_TRUE(
      Run("v = System.PlayVoiceFromPath('data/sound/voice/EVT/S100_01A_0000')\n"
          "held = System.IsPrepareVoice(v)\n"
          "System.StopSE(v, 0) System.PauseSE(v, true)\n"
          "System.PauseVoice(v, false)\n"
          "playing = System.IsPlayingVoice(v) and not System.IsPrepareVoice(v)\n"
          "asEffect = System.IsPlayingSE(v)\n"
          "e = System.PlaySE('no such effect', false, false, true)\n"
          "effect = tostring(e ~= nil) .. ',' .. tostring(System.IsPlayingSE(e)) .. ',' .. "
          "tostring(System.IsReadySE(e))\n"
          "empty = System.PlaySE('', false, false, false)"));
  EXPECT_EQ(Global("held"), "true");
  EXPECT_EQ(Global("playing"), "true") << "an effect function did not touch the voice";
  EXPECT_EQ(Global("asEffect"), "false");
  EXPECT_EQ(Global("effect"), "true,false,true") << "an effect no bank holds waits for nothing";
  EXPECT_TRUE(IsNullHandle("empty"));
  EXPECT_EQ(context_.sounds.GetVoiceCount(), 1u);
  EXPECT_EQ(context_.sounds.GetSeCount(), 1u);

  // Stopped: the handle answers until the list's next clean-up drops it.
  ASSERT_TRUE(Run("System.StopVoice(v, 0)"));
  for (int frame = 0; frame < 20; ++frame) Sound::Update(0.1f);
  ASSERT_TRUE(Run("after = System.IsPlayingVoice(v)"));
  EXPECT_EQ(Global("after"), "false");
  context_.sounds.Update();
  EXPECT_EQ(context_.sounds.GetVoiceCount(), 0u);
  ASSERT_TRUE(Run("System.StopAllSE()"));
  EXPECT_EQ(context_.sounds.GetSeCount(), 0u);

  // During a skip nothing starts and the waits on the null handle end.
  context_.skipping = true;
  ASSERT_TRUE(
      Run("n = System.PlayVoice(1, false, false) p = System.PlayVoiceFromPath('a/b')\n"
          "s = System.PlaySE('x', false, false, false)\n"
          "skipped = tostring(System.IsPlayingVoice(n)) .. tostring(System.IsPrepareSE(s)) .. "
          "tostring(System.IsReadySE(s))"));
  EXPECT_TRUE(IsNullHandle("n"));
  EXPECT_TRUE(IsNullHandle("p"));
  EXPECT_TRUE(IsNullHandle("s"));
  EXPECT_EQ(Global("skipped"), "falsefalsetrue");
  EXPECT_EQ(context_.sounds.GetVoiceCount() + context_.sounds.GetSeCount(), 0u);
}

TEST_F(ScriptSoundFamilyTest, TheEffectVolumeStepsByTenthsButASilencedPlayerStaysSilent) {
  Sound::Specific::Se& effects = Sound::Specific::GetSe();
  const struct {
    float from;
    const char* step;
    float to;
  } cases[] = {{1.0f, "-3", 0.7f}, {1.0f, "20", 1.0f}, {0.5f, "-9", 0.0f},
               {0.0f, "1", 0.0f},  {0.0f, "0", 0.0f},  {0.2f, "1", 0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.step);
    effects.SetVolume(c.from);
    ASSERT_TRUE(Run(std::string("System.ChangeSeVolume(") + c.step + ")"));
    EXPECT_NEAR(effects.GetVolume(), c.to, 1e-6f);
  }
}

TEST_F(ScriptFamilyTest, BattleFlagsAndArmyHostilityLiveInTheScriptState) {
  ASSERT_TRUE(
      Run("before = System.GetBattleFlag(40)\n"
          "System.SetBattleFlag(40, true) System.SetBattleFlag(255, 1)\n"
          "System.SetBattleFlag(256, true) System.SetBattleFlag(-1, true)\n"
          "flags = tostring(System.GetBattleFlag(40)) .. tostring(System.GetBattleFlag(255)) .. "
          "tostring(System.GetBattleFlag(256)) .. tostring(System.GetBattleFlag(41))\n"
          "System.SetBattleFlag(40, false) cleared = System.GetBattleFlag(40)\n"
          "System.SetEnableEnemyBattle(false)\n"
          "System.SetOpponentArmyFlag(5, 0, false) System.SetOpponentArmyFlag(2, 9, true)\n"
          "System.SetOpponentArmyFlag(1, 2, true)"));
  EXPECT_EQ(Global("before"), "false");
  EXPECT_EQ(Global("flags"), "truetruefalsefalse");
  EXPECT_EQ(Global("cleared"), "false");
  const TMap::ScriptBuffer& buffer = context_.buffer;
  EXPECT_FALSE(buffer.IsHostile(3, 4));
  EXPECT_FALSE(buffer.IsHostile(4, 3));
  EXPECT_FALSE(buffer.IsHostile(0, 5));
  EXPECT_TRUE(buffer.IsHostile(1, 5));
  EXPECT_TRUE(buffer.IsHostile(2, 1));
  EXPECT_TRUE(buffer.IsHostile(3, 0));
}

}  // namespace

namespace {

// Procedures go to the map with a handle each; no blink starts for a
// negative id or during a skip; the camera shake is ended by its type.
TEST_F(ScriptFamilyTest, ProceduresAreStartedWithAHandleOrNoneAtAll) {
  ASSERT_TRUE(
      Run("blink = System.BlinkUnit(3, 0.25, 1.5)\n"
          "none = System.BlinkUnit(-1, 0.25, 1.5)\n"
          "shake = select('#', System.StartShakeCamera())\n"
          "System.EndShakeCamera()"));
  EXPECT_TRUE(IsNullHandle("none"));
  EXPECT_EQ(Global("shake"), "0") << "the shake gives no handle";
  ASSERT_EQ(context_.procedures.size(), 2u);
  EXPECT_NE(dynamic_cast<TMap::BlinkUnit*>(context_.procedures[0].get()), nullptr);
  EXPECT_EQ(context_.procedures[1]->GetTypeId(), TMap::ShakeCamera::kType);
  EXPECT_EQ(context_.endedTypes, std::vector<uint16_t>{TMap::ShakeCamera::kType});
  lua_getglobal(lua_.Get(), "blink");
  EXPECT_EQ(lua_touserdata(lua_.Get(), -1), context_.procedures[0].get());
  lua_pop(lua_.Get(), 1);
  context_.skipping = true;
  ASSERT_TRUE(Run("skipped = System.BlinkUnit(3, 0.25, 1.5)"));
  EXPECT_TRUE(IsNullHandle("skipped"));
  EXPECT_EQ(context_.procedures.size(), 2u);
}

}  // namespace

namespace {

// The condition functions on the stage's conditions: statuses of the
// event and challenge, the triggered-event flag, opening a slot (its
// limits go to the turn-limit display) and checking a kind.
TEST_F(ScriptFamilyTest, ConditionFunctionsReachTheStagesConditions) {
  ASSERT_TRUE(
      Run("System.SetEventStatus(2) System.SetChallengeStatus(1)\n"
          "statuses = System.GetEventStatus() .. System.GetChallengeStatus()\n"
          "set = tostring(System.IsTriggeredEvent(true))\n"
          "flag = tostring(System.IsTriggeredEvent())\n"
          "System.SetOpenCondition(1, 2, true) System.SetOpenCondition(1, 3, true)\n"
          "check = System.CheckCondition(2) .. System.CheckCondition(0) .. "
          "System.CheckCondition(9)"));
  using C = TMap::StageConditions;
  EXPECT_EQ(Global("statuses"), "21");
  EXPECT_EQ(context_.conditions.GetStatus(C::kEvent, C::kCurrentSet), C::kFailed);
  EXPECT_EQ(Global("set"), "false") << "setting the flag answers false";
  EXPECT_EQ(Global("flag"), "true");
  EXPECT_TRUE(context_.conditions.IsTriggeredEvent());
  ASSERT_NE(context_.conditions.GetRecord(C::kDefeat, 2), nullptr);
  EXPECT_TRUE(context_.conditions.GetRecord(C::kDefeat, 2)->open);
  EXPECT_EQ(context_.conditions.GetRecord(C::kDefeat, 2)->openedTurn, 3);
  ASSERT_FALSE(context_.shownLimits.empty());
  EXPECT_EQ(context_.shownLimits[0], (std::array<int32_t, 3>{1, -1, -1}))
      << "a slot without limits shows none";
  EXPECT_EQ(Global("check"), "200") << "a decided event stays; empty slots are pending";
  TMap::Script::SetContext(lua_.Get(), nullptr);
  ASSERT_TRUE(Run("none = System.CheckCondition(2) .. tostring(System.IsTriggeredEvent())"));
  EXPECT_EQ(Global("none"), "0false");
}

}  // namespace

namespace {

// The frame around a unit: on starts one and keeps its mark; on again
// fades the old frame and replaces the mark; off fades it and drops the
// mark; no unit does nothing.
TEST_F(ScriptFamilyTest, TheFrameAroundAUnitIsKeptAsAMarkOfTheScriptState) {
  context_.unitObjects.push_back(std::make_unique<TMap::Unit>());
  context_.unitObjects.push_back(std::make_unique<TMap::Unit>());
  const auto frames = [&] {
    std::vector<TMap::BlinkAroundUnitClass*> out;
    for (TMap::Task* task : context_.FindLiveTasks(TMap::BlinkAroundUnitClass::kType))
      out.push_back(static_cast<TMap::BlinkAroundUnitClass*>(task));
    return out;
  };
  ASSERT_TRUE(Run("System.BlinkAroundUnit(1, true, 2, 1, 0.5, 0)"));
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(frames()[0]->GetUnit(), context_.unitObjects[1].get());
  ASSERT_EQ(context_.buffer.GetMarks().size(), 1u);
  const TMap::ScriptBuffer::Mark mark = context_.buffer.GetMarks()[0];
  EXPECT_EQ(mark.unitId, 1u);
  EXPECT_EQ(mark.blink, 2);
  EXPECT_EQ(mark.rgba, (std::array<float, 4>{1.0f, 0.5f, 0.0f, 1.0f}));

  ASSERT_TRUE(Run("System.BlinkAroundUnit(1, true, 1, 0, 0, 1)"));
  ASSERT_EQ(frames().size(), 2u);
  EXPECT_TRUE(frames()[0]->IsFading());
  EXPECT_FALSE(frames()[1]->IsFading());
  ASSERT_EQ(context_.buffer.GetMarks().size(), 1u) << "one mark per unit";
  EXPECT_EQ(context_.buffer.GetMarks()[0].blink, 1);

  ASSERT_TRUE(Run("System.BlinkAroundUnit(0, false, 1, 1, 1, 1)"));
  EXPECT_FALSE(frames()[1]->IsFading()) << "another unit's frame";
  ASSERT_TRUE(
      Run("System.BlinkAroundUnit(1, false, 1, 1, 1, 1) "
          "System.BlinkAroundUnit(-1, true, 1, 1, 1, 1) "
          "System.BlinkAroundUnit(7, true, 1, 1, 1, 1)"));
  EXPECT_TRUE(frames()[1]->IsFading());
  EXPECT_TRUE(context_.buffer.GetMarks().empty());
  EXPECT_EQ(frames().size(), 2u);
}

}  // namespace
