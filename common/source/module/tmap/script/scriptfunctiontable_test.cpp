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
#include <set>
#include <string>
#include <vector>

#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/system/script/luastate.h"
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
  int32_t DrawRandom(int32_t count) override {
    draws.push_back(count);
    return count - 1;
  }

  static constexpr uint8_t kEmpty = 255;
  std::vector<UnitFacts> units;
  std::vector<int32_t> draws;
  bool skipping = false;
  int endSkips = 0;
  bool skipAllowed = true;
  float elapsed = 0.25f;
  int aliveTask = 0;
  std::set<uint16_t> liveTypes;
  std::vector<float> waits;
  SavedValues values;
};

// A sandboxed state with the context-only families as its System table.
class ScriptFamilyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lua_.Open(true), nullptr);
    const std::array<TMap::Script::Family, 4> families = {
        TMap::Script::UtilityFunctions(), TMap::Script::StageConditionFunctions(),
        TMap::Script::UnitSettingFunctions(), TMap::Script::UnitQueryFunctions()};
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
