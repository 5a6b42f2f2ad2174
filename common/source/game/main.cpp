// Program entry: one instance at a time runs the game.
//
//   tavis                          the game
//   tavis --input-script FILE      a replayed run of the input script FILE
//                                  (see inputscript.h) on a fixed frame step
//   tavis --record-input FILE      the game on the fixed frame step, the
//                                  player's inputs written to FILE as an
//                                  input script (with --input-script too:
//                                  the script's inputs and the player's)

#include "common/source/game/gamemain.h"
#include "common/source/game/inputrecording.h"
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
  std::string recordPath;
  bool replay = false;
  for (int i = 1; i < argc; i += 2) {
    const bool input = std::strcmp(argv[i], "--input-script") == 0;
    const bool record = std::strcmp(argv[i], "--record-input") == 0;
    if ((!input && !record) || i + 1 >= argc || (input && replay) ||
        (record && !recordPath.empty())) {
      native::Log("usage: %s [--input-script FILE] [--record-input FILE]\n", argv[0]);
      return 2;
    }
    // Named before the working folder moves to the program's.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argv[i + 1], error);
    if (error) {
      native::Log("%s: %s\n", argv[i + 1], error.message().c_str());
      return 2;
    }
    if (record) {
      recordPath = path.string();
      continue;
    }
    replay = true;
    std::vector<Game::ScriptEvent> events;
    std::string reason;
    if (!Game::LoadInputScript(path.string(), &events, &reason)) {
      native::Log("%s\n", reason.c_str());
      return 2;
    }
    scripted = std::make_unique<ScriptedRun>(std::move(events));
  }
  // A recording alone runs on the fixed step too, with no script's input.
  if (scripted == nullptr && !recordPath.empty())
    scripted = std::make_unique<ScriptedRun>(std::vector<Game::ScriptEvent>{});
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
  std::unique_ptr<InputRecording> recording;
  if (!recordPath.empty()) recording = std::make_unique<InputRecording>(scripted.get());
  const int code = Platform::RunProcess([] { GameMain(); }, [] { native::PostRaiseRequest(); }, {},
                                        [] { GameFinalize(); });
  bool failed = scripted != nullptr && scripted->Failed();
  if (recording != nullptr) {
    std::string reason;
    if (!recording->Write(recordPath, &reason)) {
      native::Log("%s\n", reason.c_str());
      failed = true;
    }
    recording.reset();
  }
  SetScriptedRun(nullptr);
  dav::SetFixedStep(false);
  return failed ? 3 : code;
}
