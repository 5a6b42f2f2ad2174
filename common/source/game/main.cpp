// Program entry: one instance at a time runs the game.
//
//   tavis                          the game
//   tavis --input-script FILE      a replayed run of the input script FILE
//                                  (see inputscript.h) on a fixed frame step

#include "common/source/game/gamemain.h"
#include "common/source/game/inputscript.h"
#include "common/source/game/scriptedrun.h"
#include "common/source/system/platform/processentry.h"
#include "native/window.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/platform/clock.h"
#include "native/log.h"
#include "native/process.h"

int main(int argc, char** argv) {
  std::unique_ptr<ScriptedRun> scripted;
  if (argc > 1) {
    if (argc != 3 || std::strcmp(argv[1], "--input-script") != 0) {
      native::Log("usage: %s [--input-script FILE]\n", argv[0]);
      return 2;
    }
    // Read before the working folder moves to the program's.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argv[2], error);
    std::vector<Game::ScriptEvent> events;
    std::string reason;
    if (error || !Game::LoadInputScript(path.string(), &events, &reason)) {
      native::Log("%s\n",
                  error ? (std::string(argv[2]) + ": " + error.message()).c_str() : reason.c_str());
      return 2;
    }
    scripted = std::make_unique<ScriptedRun>(std::move(events));
  }
  // The data folder, "config.ini" and "param.luac" lie beside the program;
  // relative data paths resolve from there wherever the program is started.
  const std::string folder = native::ExecutableDirectory();
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    native::Log("%s: %s\n", folder.c_str(), std::strerror(errno));
  }
  if (scripted != nullptr) {
    dav::SetFixedStep(true);
    SetScriptedRun(scripted.get());
  }
  const int code = Platform::RunProcess([] { GameMain(); }, [] { native::PostRaiseRequest(); }, {},
                                        [] { GameFinalize(); });
  const bool failed = scripted != nullptr && scripted->Failed();
  SetScriptedRun(nullptr);
  dav::SetFixedStep(false);
  return failed ? 3 : code;
}
