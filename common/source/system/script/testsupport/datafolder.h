#pragma once
// Test support: a temporary working folder with a "data" folder, served by
// the real file layer (middleware file system and the "File Manager"
// thread), and Lua chunks compiled in-process (which the host refuses).

#include <gtest/gtest.h>
#include <unistd.h>
#include <lua.hpp>

#include <climits>
#include <string>
#include <vector>

#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace ScriptTest {

// Compiles Lua source into a binary chunk, as luac does: what the script
// host refuses to load.
inline std::string CompileChunk(const std::string& source) {
  lua_State* L = luaL_newstate();
  std::string out;
  if (luaL_loadbufferx(L, source.data(), source.size(), "fixture", "t") != LUA_OK) {
    ADD_FAILURE() << "fixture does not compile: " << lua_tostring(L, -1);
  } else {
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* user) -> int {
          static_cast<std::string*>(user)->append(static_cast<const char*>(p), size);
          return 0;
        },
        &out);
  }
  lua_close(L);
  return out;
}

// The lines of a log that the script host printed for Lua errors
// ("## lua_error ..."), without their line feeds.
inline std::vector<std::string> ErrorLines(const std::string& logged) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < logged.size()) {
    size_t end = logged.find('\n', start);
    if (end == std::string::npos) end = logged.size();
    const std::string line = logged.substr(start, end - start);
    if (line.rfind("## lua_", 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Makes a fresh temporary folder the working folder for the lifetime of
// the object, with the file layer running over it; data paths ("data/...")
// then name files below Root(). The audio library alone runs unless a
// test asks for the whole engine (device output, voices, server thread).
class DataFolder {
 public:
  explicit DataFolder(MwCore::AudioEngine engine = MwCore::AudioEngine::kLibraryOnly) {
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof(previous)) != nullptr) previous_ = previous;
    if (chdir(temp_.Path().c_str()) != 0) ADD_FAILURE() << "chdir failed";
    temp_.MakeFolder("data");
    started_ = MwCore::Initialize(engine);
    if (!started_) ADD_FAILURE() << "middleware did not start";
    File::Manager::Start();
  }
  ~DataFolder() {
    File::Manager::Stop();
    MwCore::Finalize();
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::string& Root() const { return temp_.Path(); }
  // Writes a file relative to the working folder ("data/x.lua").
  void Write(const std::string& name, const std::string& content) const {
    temp_.WriteFile(name, content);
  }
  std::string Absolute(const std::string& name) const { return temp_ / name; }

 private:
  dav::filesystem::test::TempFolder temp_;
  std::string previous_;
  bool started_ = false;
};

}  // namespace ScriptTest
