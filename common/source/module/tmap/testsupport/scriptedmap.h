#pragma once
// The running sample map at the player's first phase with its stage script
// at hand (ScriptedMapTest): scripts loaded beside the stage's own and
// chunks run on a fresh thread of it (also as expressions, and during an
// event skip). ScriptChallengeConditions is a
// condition file whose only slots are the challenges the script decides.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <optional>
#include <string>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/testsupport/runningmap.h"

namespace TMapTest {

// A condition file whose only slots are the challenges of the event-battle
// set and of the normal set, decided by the script (type 99), without
// limits of their own.
inline std::string ScriptChallengeConditions() {
  const auto texts = [] {
    std::string out;
    for (int i = 0; i < TMap::StageConditionRecord::kLanguageCount; ++i)
      out += std::string(1, '\1') + "c";
    return out;
  };
  std::string image = "CSMT";
  image += std::string{static_cast<char>(TMap::StageConditions::kVersion), '\0'};
  for (const char header : {'\x21', '\xA1'}) {
    image += std::string{header, '\0'};
    image += texts();
    image += std::string{99, 0, 0, 0, 0, 0, 0};  // type, turn limit, four empty lists, count
    image += texts();
  }
  return image;
}

// What a chunk run on the stage script gave: whether it ran without error,
// and the text of the value it left on top (none when it left nothing, or
// a value without a text form).
struct ChunkResult {
  bool ok = false;
  std::optional<std::string> top;
};

class ScriptedMapTest : public RunningMapTest {
 protected:
  void SetUp() override {
    RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    runner_ = dynamic_cast<TMap::StageScriptRunner*>(
        Map()->FindTask(TMap::TaskType::kEventScriptExecuter));
    ASSERT_NE(runner_, nullptr);
  }
  // Loads `code` into the stage script; call as
  // ASSERT_NO_FATAL_FAILURE(LoadScript(...)).
  void LoadScript(const char* code, const char* name) {
    std::string error;
    ASSERT_TRUE(
        runner_->GetExecuter().Load(code, std::char_traits<char>::length(code), name, &error))
        << error;
  }
  ChunkResult RunChunk(const std::string& code) {
    lua_State* thread = runner_->GetExecuter().CreateThread();
    ChunkResult result;
    result.ok = luaL_dostring(thread, code.c_str()) == LUA_OK;
    if (result.ok && lua_gettop(thread) > 0) {
      if (const char* value = lua_tostring(thread, -1); value != nullptr) result.top = value;
    }
    runner_->GetExecuter().ReleaseThread(thread);
    return result;
  }
  // The text of a Lua expression's value; "(error)" when it fails.
  std::string Eval(const std::string& expression) {
    const ChunkResult result = RunChunk("return tostring((" + expression + "))");
    return result.ok ? result.top.value_or("(none)") : "(error)";
  }
  // RunChunk while the map runs an event skip.
  ChunkResult RunSkipping(const std::string& code) {
    Map()->SetFlags(TMap::RootTask::kFlagEventSkipRunning);
    const ChunkResult result = RunChunk(code);
    Map()->ClearFlags(TMap::RootTask::kFlagEventSkipRunning);
    return result;
  }

  TMap::StageScriptRunner* runner_ = nullptr;
};

}  // namespace TMapTest
