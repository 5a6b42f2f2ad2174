#include "common/source/system/script/luastate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/source/system/script/datafile.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace {

using ScriptTest::CompileChunk;
using ScriptTest::DataFolder;
using ScriptTest::ErrorLines;

// Runs source text in the state; returns what was printed.
std::string RunScript(LuaState& state, const std::string& source) {
  native::testing::LogCapture logged;
  state.DoBuffer(source.data(), source.size(), "test");
  return logged.Text();
}

std::string GlobalString(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const char* text = lua_tostring(L, -1);
  std::string value = text != nullptr ? text : "(nil)";
  lua_pop(L, 1);
  return value;
}

class LuaStateTest : public testing::Test {
 protected:
  void SetUp() override { LuaChunkRegistry::Clear(); }
  void TearDown() override { LuaChunkRegistry::Clear(); }
};

TEST(DataFolderPathTest, AcceptsOnlyRelativePathsBelowData) {
  struct Case {
    const char* path;
    bool inside;
  } cases[] = {
      {"data/a.lua", true},
      {"data\\sub\\a.luac", true},
      {"./data/a.lua", true},
      {"data//x/./a.lua", true},
      {"data", false},
      {"data/", false},
      {"", false},
      {"a.lua", false},
      {"database/a.lua", false},
      {"Data/a.lua", false},
      {"/data/a.lua", false},
      {"\\data\\a.lua", false},
      {"../data/a.lua", false},
      {"data/../a.lua", false},
      {"data/x/../../a.lua", false},
      {"data\\..\\a.lua", false},
      {"c:/data/a.lua", false},
      {"MWFSMEM:data/a.lua", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Script::IsDataFolderPath(c.path), c.inside) << c.path;
  EXPECT_FALSE(Script::IsDataFolderPath(std::string_view("data/a\0/../../x", 15)));
}

TEST_F(LuaStateTest, OpensOnlyTheScriptLibrariesAndBareStatesHaveNone) {
  LuaState full;
  ASSERT_NE(full.Open(true), nullptr);
  EXPECT_TRUE(full.Owns());
  const char* present[] = {"print",  "pairs", "pcall",  "setmetatable", "load",  "loadfile",
                           "dofile", "table", "string", "math",         "bit32", "coroutine"};
  const char* absent[] = {"io", "os", "package", "debug", "require", "module", "libc"};
  for (const char* name : present) {
    lua_getglobal(full.Get(), name);
    EXPECT_FALSE(lua_isnil(full.Get(), -1)) << name;
    lua_pop(full.Get(), 1);
  }
  for (const char* name : absent) {
    lua_getglobal(full.Get(), name);
    EXPECT_TRUE(lua_isnil(full.Get(), -1)) << name;
    lua_pop(full.Get(), 1);
  }
  // The libraries work.
  EXPECT_EQ(RunScript(full,
                      "r = string.format('%d', bit32.band(7, 12)) .. table.concat({'a', 'b'}) .. "
                      "math.floor(2.5)"),
            "");
  EXPECT_EQ(GlobalString(full.Get(), "r"), "4ab2");

  LuaState bare;
  ASSERT_NE(bare.Open(false), nullptr);
  for (const char* name : {"print", "string", "table", "load", "libc"}) {
    lua_getglobal(bare.Get(), name);
    EXPECT_TRUE(lua_isnil(bare.Get(), -1)) << name;
    lua_pop(bare.Get(), 1);
  }
}

TEST_F(LuaStateTest, ErrorsArePrintedInOneFormatAndSwallowed) {
  LuaState state;
  state.Open(true);
  EXPECT_EQ(RunScript(state, "error('boom')"), "## lua_error 2: [string \"test\"]:1: boom\n");
  EXPECT_EQ(lua_gettop(state.Get()), 0);
  // A syntax error is reported with the load status.
  EXPECT_EQ(RunScript(state, "x = = 1"),
            "## lua_error 3: [string \"test\"]:1: unexpected symbol near '='\n");
  EXPECT_EQ(lua_gettop(state.Get()), 0);
  // A non-string error object.
  EXPECT_EQ(RunScript(state, "error({})"), "## lua_error 2: (error object is not a string)\n");

  // PCall with arguments and results.
  ASSERT_EQ(RunScript(state, "function add(a, b) return a + b end"), "");
  lua_getglobal(state.Get(), "add");
  lua_pushinteger(state.Get(), 2);
  lua_pushinteger(state.Get(), 3);
  ASSERT_EQ(state.PCall(2, 1, 0), LUA_OK);
  EXPECT_EQ(lua_tointeger(state.Get(), -1), 5);
}

TEST_F(LuaStateTest, ScriptPrintLogsOneTabSeparatedLine) {
  LuaState state;
  state.Open(true);
  const std::string longText(5000, 'x');  // longer than the buffer's first block
  struct Case {
    std::string source;
    std::string logged;
  } cases[] = {
      {"print('a', 1, nil, true, 2.5)", "a\t1\tnil\ttrue\t2.5\n"},
      {"print()", "\n"},
      {"print(setmetatable({}, {__tostring = function() return 'T' end}), 'u')", "T\tu\n"},
      {"print(string.rep('x', 5000), 'y')", longText + "\ty\n"},
      {"print('a\\0b')", std::string("a\0b\n", 4)},
      // What came before a value without text is logged, then the error.
      {"print('x', setmetatable({}, {__tostring = function() return {} end}), 'z')",
       "x## lua_error 2: [string \"test\"]:1: 'tostring' must return a string to 'print'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(RunScript(state, c.source), c.logged);
    EXPECT_EQ(lua_gettop(state.Get()), 0);
  }
  native::testing::LogCapture logged;
  state.DoBuffer("print(1, 2)", 11, "test");
  EXPECT_EQ(logged.Messages(), std::vector<std::string>{"1\t2\n"});  // one message per line
}

TEST_F(LuaStateTest, AttachAndCloseFollowOwnership) {
  lua_State* raw = luaL_newstate();
  {
    LuaState borrowed(raw, false);
    borrowed.Close();
    EXPECT_EQ(borrowed.Get(), nullptr);
  }
  // Still usable: the wrapper did not own it.
  lua_pushinteger(raw, 1);
  EXPECT_EQ(lua_gettop(raw), 1);
  LuaState owner;
  owner.Attach(raw, true);
  EXPECT_TRUE(owner.Owns());
  owner.Close();  // closes raw (ASan reports a leak otherwise)
  EXPECT_FALSE(owner.Owns());
}

TEST_F(LuaStateTest, PreloadedChunksRunInOrderInEveryFullState) {
  static std::vector<std::string> installed;
  installed.clear();
  const std::string first = "order = 'first'";
  const std::string second = "order = order .. ',second'";
  const int a = LuaChunkRegistry::Add(first.data(), first.size(), "one", [](LuaState& s) {
    installed.push_back(GlobalString(s.Get(), "order"));
  });
  const int b = LuaChunkRegistry::Add(second.data(), second.size(), nullptr, nullptr);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(LuaChunkRegistry::Count(), 2u);

  for (int round = 0; round < 2; ++round) {
    LuaState state;
    state.Open(true);
    EXPECT_EQ(GlobalString(state.Get(), "order"), "first,second");
    EXPECT_EQ(lua_gettop(state.Get()), 0);
  }
  EXPECT_EQ(installed, (std::vector<std::string>{"first", "first"}));

  LuaState bare;
  bare.Open(false);
  EXPECT_EQ(GlobalString(bare.Get(), "order"), "(nil)");

  // A failing chunk is reported and the next still runs; its name is used.
  LuaChunkRegistry::Clear();
  const std::string bad = "error('bad chunk')";
  LuaChunkRegistry::Add(bad.data(), bad.size(), "broken", nullptr);
  LuaChunkRegistry::Add(second.data(), second.size(), nullptr, nullptr);
  native::testing::LogCapture logged;
  LuaState state;
  state.Open(true);
  EXPECT_EQ(logged.Text(),
            "## lua_error 2: [string \"broken\"]:1: bad chunk\n"
            "## lua_error 2: [string \"noname\"]:1: attempt to concatenate global 'order' (a nil "
            "value)\n");
  EXPECT_GT(LuaChunkRegistry::Add(nullptr, 0, nullptr, nullptr), b);  // ids never repeat
}

TEST_F(LuaStateTest, FileAccessOfScriptsStaysInsideTheDataFolder) {
  DataFolder folder;
  folder.Write("data/ok.lua", "loaded = (loaded or 0) + 1 return 'ok'");
  folder.Write("data/sub/bin.luac", "loaded = (loaded or 0) + 10 return 'bin'");
  // Files that exist but lie outside the data folder.
  folder.Write("outside.lua", "loaded = 1000 return 'outside'");
  folder.Write("data2/x.lua", "loaded = 1000 return 'outside'");

  LuaState state;
  state.Open(true);
  lua_State* L = state.Get();

  // Allowed paths, through every entry.
  EXPECT_EQ(RunScript(state, "r1 = dofile('data/ok.lua')"), "");
  EXPECT_EQ(RunScript(state, "r2 = loadfile('./data/sub/bin.luac')()"), "");
  EXPECT_EQ(RunScript(state, "r3 = loadfile('data\\\\ok.lua', 't')()"), "");
  EXPECT_EQ(GlobalString(L, "r1") + GlobalString(L, "r2") + GlobalString(L, "r3"), "okbinok");
  ASSERT_EQ(state.LoadFile("data/sub/bin.luac"), LUA_OK);
  ASSERT_EQ(state.PCall(0, 0, 0), LUA_OK);
  EXPECT_EQ(GlobalString(L, "loaded"), "22");
  // loadfile keeps its mode and environment arguments.
  EXPECT_EQ(RunScript(state,
                      "f, e = loadfile('data/sub/bin.luac', 'b') r4 = tostring(f) .. ' ' .. "
                      "tostring(e ~= nil)"),
            "");
  EXPECT_EQ(GlobalString(L, "r4"), "nil true");
  EXPECT_EQ(RunScript(state, "env = {} loadfile('data/ok.lua', 'bt', env)() r5 = env.loaded"), "");
  EXPECT_EQ(GlobalString(L, "r5"), "1");

  // Refused paths: absolute (even to a data file), escaping, outside.
  const std::vector<std::string> refused = {
      folder.Absolute("data/ok.lua"),
      folder.Absolute("outside.lua"),
      "../outside.lua",
      "outside.lua",
      "data/../outside.lua",
      "data2/x.lua",
      "data\\..\\outside.lua",
      "/etc/passwd",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    lua_pushstring(L, path.c_str());
    lua_setglobal(L, "p");
    EXPECT_EQ(RunScript(state, "f, e = loadfile(p) r = tostring(f) .. ' ' .. tostring(e)"), "");
    EXPECT_EQ(GlobalString(L, "r"),
              "nil cannot open " + path + ": not a path inside the data folder");
    EXPECT_EQ(RunScript(state, "ok, e = pcall(dofile, p) r = tostring(ok)"), "");
    EXPECT_EQ(GlobalString(L, "r"), "false");
    EXPECT_EQ(state.LoadFile(path.c_str()), LUA_ERRFILE);
    lua_pop(L, 1);
  }
  EXPECT_EQ(GlobalString(L, "loaded"), "22");  // nothing outside ran

  // dofile and loadfile never read standard input.
  EXPECT_EQ(
      RunScript(state, "f, e = loadfile() ok = pcall(dofile) r = tostring(f) .. tostring(ok)"), "");
  EXPECT_EQ(GlobalString(L, "r"), "nilfalse");
  // A missing data file.
  RunScript(state, "f, e = loadfile('data/none.lua') r = e");  // the file layer reports the miss
  EXPECT_EQ(GlobalString(L, "r"), "cannot read data/none.lua");
}

TEST_F(LuaStateTest, LoadAcceptsSourceTextButNoPrecompiledChunks) {
  LuaState state;
  state.Open(true);
  lua_State* L = state.Get();
  EXPECT_EQ(RunScript(state, "r = load('return 1 + 1')()"), "");
  EXPECT_EQ(GlobalString(L, "r"), "2");
  EXPECT_EQ(RunScript(state, "env = {} load('x = 5', 'chunk', 'bt', env)() r = env.x"), "");
  EXPECT_EQ(GlobalString(L, "r"), "5");
  // Binary chunks are refused whatever mode is asked for, also through a
  // reader function.
  EXPECT_EQ(
      RunScript(
          state,
          "local bin = string.dump(function() return 1 end)\n"
          "local f1, e1 = load(bin)\n"
          "local f2 = load(bin, 'b', 'b')\n"
          "local given = false\n"
          "local f3 = load(function() if given then return nil end given = true return bin end)\n"
          "r = tostring(f1) .. tostring(f2) .. tostring(f3) .. ' ' .. e1"),
      "");
  EXPECT_EQ(GlobalString(L, "r"), "nilnilnil attempt to load a binary chunk (mode is 't')");
  lua_getglobal(L, "loadstring");
  if (!lua_isnil(L, -1)) {
    EXPECT_EQ(RunScript(state, "r = tostring(loadstring(string.dump(function() end)))"), "");
    EXPECT_EQ(GlobalString(L, "r"), "nil");
  }
  lua_pop(L, 1);
}

TEST_F(LuaStateTest, ScriptLibraryProvidesIncludeInsideTheDataFolder) {
  DataFolder folder;
  folder.Write("data/resident/libc.luac", "libc = { version = 3 }");
  folder.Write("data/inc/defs.lua",
               "function Twice(x) return 2 * x end counter = (counter or 0) + 1");
  folder.Write("data/inc/fails.lua", "counter = counter + 100 error('inside include')");
  folder.Write("outside.lua", "counter = -1");

  const int id = LoadScriptLibrary();
  EXPECT_GT(id, 0);
  LuaState state;
  state.Open(true);
  lua_State* L = state.Get();
  EXPECT_EQ(RunScript(state, "r = libc.version .. type(libc.include)"), "");
  EXPECT_EQ(GlobalString(L, "r"), "3function");

  // The included chunk runs with the caller's globals.
  EXPECT_EQ(RunScript(state, "libc.include('data/inc/defs.lua') r = Twice(21) .. ',' .. counter"),
            "");
  EXPECT_EQ(GlobalString(L, "r"), "42,1");
  // An error inside is printed once and the caller goes on.
  EXPECT_EQ(RunScript(state, "libc.include('data/inc/fails.lua') after = counter"),
            "## lua_error 2: [string \"data/inc/fails.lua\"]:1: inside include\n");
  EXPECT_EQ(GlobalString(L, "after"), "101");
  // Outside the data folder nothing runs.
  EXPECT_EQ(RunScript(state, "libc.include('outside.lua') libc.include('" +
                                 folder.Absolute("data/inc/defs.lua") + "') after = counter"),
            "## lua_error 7: cannot open outside.lua: not a path inside the data folder\n"
            "## lua_error 7: cannot open " +
                folder.Absolute("data/inc/defs.lua") + ": not a path inside the data folder\n");
  EXPECT_EQ(GlobalString(L, "after"), "101");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStateTest, MissingScriptLibraryStillGivesInclude) {
  DataFolder folder;
  folder.Write("data/inc.lua", "included = true");
  LoadScriptLibrary();
  EXPECT_EQ(LuaChunkRegistry::Count(), 1u);
  LuaState state;
  state.Open(true);
  EXPECT_EQ(RunScript(state, "libc.include('data/inc.lua') r = tostring(included)"), "");
  EXPECT_EQ(GlobalString(state.Get(), "r"), "true");
}

TEST_F(LuaStateTest, PrecompiledChunksAreRefusedByEveryLoad) {
  DataFolder folder;
  const std::string binary = CompileChunk("ran = true");
  // A chunk damaged past its signature is refused the same way.
  std::string damaged = binary;
  for (size_t i = 20; i < 24 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(0xFF);
  folder.Write("data/bin.luac", binary);
  folder.Write("data/damaged.luac", damaged);
  LoadScriptLibrary();  // no libc file: an empty library with include
  const std::string refused = ": precompiled chunk refused; scripts are read as source text only";

  struct Case {
    std::string script;  // run as source text
    std::string logged;
  } cases[] = {
      {"dofile('data/bin.luac')", "## lua_error 2: data/bin.luac" + refused + "\n"},
      {"f, e = loadfile('data/damaged.luac') assert(f == nil) print(e)",
       "data/damaged.luac" + refused + "\n"},
      {"libc.include('data/bin.luac') print('caller goes on')",
       "## lua_error 3: data/bin.luac" + refused + "\ncaller goes on\n"},
  };
  LuaState state;
  state.Open(true);
  lua_State* L = state.Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(RunScript(state, c.script), c.logged);
    EXPECT_EQ(GlobalString(L, "ran"), "(nil)");
    EXPECT_EQ(lua_gettop(L), 0);
  }
  // The host's own loads.
  {
    native::testing::LogCapture logged;
    EXPECT_EQ(state.DoBuffer(damaged.data(), damaged.size(), "SystemConstants"), LUA_ERRSYNTAX);
    EXPECT_EQ(logged.Text(), "## lua_error 3: SystemConstants" + refused + "\n");
  }
  EXPECT_EQ(state.LoadFile("data/bin.luac"), LUA_ERRSYNTAX);
  EXPECT_EQ(GlobalString(L, "ran"), "(nil)");
  EXPECT_EQ(std::string(lua_tostring(L, -1)), "data/bin.luac" + refused);
  lua_pop(L, 1);
  // A preloaded chunk.
  LuaChunkRegistry::Add(binary.data(), binary.size(), "preloaded", nullptr);
  native::testing::LogCapture logged;
  LuaState preloaded;
  preloaded.Open(true);
  EXPECT_EQ(logged.Text(), "## lua_error 3: preloaded" + refused + "\n");
  EXPECT_EQ(GlobalString(preloaded.Get(), "ran"), "(nil)");
}

TEST_F(LuaStateTest, EveryRunStopsAtItsInstructionBudgetAndMemoryLimit) {
  DataFolder folder;
  folder.Write("data/loop.lua", "while true do end");
  LoadScriptLibrary();
  const std::string stopped =
      "## lua_error 2: [string \"test\"]:1: script stopped: it ran past its budget of 10000000 "
      "instructions";
  const std::string memory = "## lua_error 4: not enough memory";
  struct Case {
    const char* source;
    std::string line;  // the start of the one line printed
  } cases[] = {
      {"while true do end", stopped},
      {"local function f() return f() end f()", stopped},
      // The script catches its own stop and tries again.
      {"while true do pcall(function() while true do end end) end", stopped},
      {"while true do xpcall(function() while true do end end, function() while true do end end) "
       "end",
       stopped},
      {"while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
       stopped},
      {"local co = coroutine.wrap(function() while true do coroutine.yield() end end) "
       "while true do co() end",
       "## lua_error 2: [string \"test\"]:1: "},
      // Inside an included file the run stops once, and the caller with it.
      {"libc.include('data/loop.lua') after = true", stopped},
      {"local t = {} while true do t[#t + 1] = string.rep('x', 4000000) .. #t end", memory},
      {"s = string.rep('x', 2 ^ 30)", memory},
      // Finalizers would run with the budget's hook off.
      {"setmetatable({}, {__gc = function() while true do end end})",
       "## lua_error 2: [string \"test\"]:1: setmetatable: finalizers (__gc) are not allowed"},
  };
  // A run the budget does not stop never ends; one that stops takes a
  // second or so, several under ThreadSanitizer on a loaded machine.
  constexpr auto kStopWithin = std::chrono::seconds(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto limit = std::chrono::steady_clock::now() + kStopWithin;
    LuaState state;
    state.Open(true);
    native::testing::LogCapture logged;
    EXPECT_NE(state.DoBuffer(c.source, std::strlen(c.source), "test"), LUA_OK);
    const std::vector<std::string> lines = ErrorLines(logged.Text());
    ASSERT_EQ(lines.size(), 1u) << logged.Text();
    EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line);
    EXPECT_EQ(GlobalString(state.Get(), "after"), "(nil)");
    // The next run has a whole budget and room again.
    logged.Clear();
    const char* next = "x = 0 for i = 1, 1000000 do x = x + i end s = string.rep('y', 1000000)";
    EXPECT_EQ(state.DoBuffer(next, std::strlen(next), "next"), LUA_OK);
    EXPECT_EQ(logged.Text(), "");
    EXPECT_EQ(GlobalString(state.Get(), "x"), "500000500000");
    EXPECT_LT(std::chrono::steady_clock::now(), limit);
  }

  // The budget is per run: runs that together exceed it each finish.
  LuaState state;
  state.Open(true);
  const char* busy = "local x = 0 for i = 1, 2000000 do x = x + i end";
  for (int run = 0; run < 4; ++run)
    EXPECT_EQ(state.DoBuffer(busy, std::strlen(busy), "busy"), LUA_OK);
}

// A resume is a run of its own (a fresh budget), or continues the last
// run's budget; a coroutine made inside inherits the budget, and the
// memory limit holds while it runs.
TEST_F(LuaStateTest, ResumesRunUnderTheBudgetFreshOrContinued) {
  LuaState state;
  ASSERT_NE(state.Open(true), nullptr);
  const char* script =
      "function Stretches() for f = 1, 3 do\n"
      "  local n = 0 for i = 1, 2000000 do n = n + i end coroutine.yield(f) end return 'end' end\n"
      "function Nested() coroutine.wrap(function() while true do end end)() end\n"
      "function Greedy() local t = {} while true do t[#t + 1] = string.rep('x', 4000000) .. #t "
      "end end\n";
  ASSERT_EQ(state.DoBuffer(script, std::strlen(script), "test"), LUA_OK);
  struct Case {
    const char* function;
    bool continued;             // the later resumes share the first one's budget
    std::vector<int> statuses;  // of each resume, until one is not a yield
    const char* message;        // of the last, when it failed
  } cases[] = {
      {"Stretches", false, {LUA_YIELD, LUA_YIELD, LUA_YIELD, LUA_OK}, nullptr},
      {"Stretches", true, {LUA_YIELD, LUA_YIELD, LUA_ERRRUN}, "ran past its budget"},
      {"Nested", false, {LUA_ERRRUN}, "ran past its budget"},
      {"Greedy", false, {LUA_ERRMEM}, "not enough memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    lua_State* thread = lua_newthread(state.Get());
    lua_getglobal(thread, c.function);
    LuaState wrapper(thread, false);
    std::vector<int> statuses;
    int status = LUA_YIELD;
    for (int resume = 0; status == LUA_YIELD && resume < 10; ++resume) {
      status = wrapper.Resume(0, c.continued && resume > 0);
      statuses.push_back(status);
      if (status == LUA_YIELD) lua_settop(thread, 0);
    }
    EXPECT_EQ(statuses, c.statuses);
    if (c.message != nullptr) {
      const char* message = lua_tostring(thread, -1);
      ASSERT_NE(message, nullptr);
      EXPECT_NE(std::string(message).find(c.message), std::string::npos) << message;
    }
    lua_pop(state.Get(), 1);  // the thread
  }
  // The state runs on afterwards with a whole budget.
  const char* next = "x = 0 for i = 1, 1000000 do x = x + i end";
  EXPECT_EQ(state.DoBuffer(next, std::strlen(next), "next"), LUA_OK);
}

TEST_F(LuaStateTest, RawReadsOfAScriptsResultsRunNoScriptCode) {
  LuaState state;
  state.Open(true);
  lua_State* L = state.Get();
  ASSERT_EQ(RunScript(state,
                      "t = setmetatable({x = 1}, {__index = function() while true do end end}) "
                      "setmetatable(_G, {__index = function() error('trap') end})"),
            "");
  PushGlobalRaw(L, "missing");
  EXPECT_TRUE(lua_isnil(L, -1));
  PushGlobalRaw(L, "t");
  ASSERT_TRUE(lua_istable(L, -1));
  PushFieldRaw(L, -1, "x");
  EXPECT_EQ(lua_tointeger(L, -1), 1);
  PushFieldRaw(L, -2, "y");
  EXPECT_TRUE(lua_isnil(L, -1));
  PushFieldRaw(L, -1, "z");  // not a table
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_settop(L, 0);
}

}  // namespace
