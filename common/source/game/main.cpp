// Program entry: one instance at a time runs the game.
//
//   tavis                          the game
//   tavis --input-script FILE      a replayed run of the input script FILE
//                                  (see inputscript.h) on a fixed frame step
//   tavis --record-input FILE      the game on the fixed frame step, the
//                                  player's inputs written to FILE as an
//                                  input script (with --input-script too:
//                                  the script's inputs and the player's)
//   --checkpoint-folder DIR        with --input-script: the pictures of the
//                                  script's checkpoints kept in DIR
//   --render checkpoints           with --input-script: only the
//                                  checkpoints' frames rendered (a quick
//                                  run; "all", the default, renders every
//                                  frame for a player watching)
//
// A replayed run whose wait for work runs out or whose checkpoint fails
// ends with exit code 3.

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
  std::string checkpointFolder;
  bool onlyCheckpoints = false;
  bool replay = false;
  const auto usage = [&] {
    native::Log(
        "usage: %s [--input-script FILE [--checkpoint-folder DIR] [--render checkpoints]] "
        "[--record-input FILE]\n",
        argv[0]);
    return 2;
  };
  for (int i = 1; i < argc; i += 2) {
    const bool input = std::strcmp(argv[i], "--input-script") == 0;
    const bool record = std::strcmp(argv[i], "--record-input") == 0;
    const bool folder = std::strcmp(argv[i], "--checkpoint-folder") == 0;
    const bool render = std::strcmp(argv[i], "--render") == 0;
    if ((!input && !record && !folder && !render) || i + 1 >= argc || (input && replay) ||
        (record && !recordPath.empty()) || (folder && !checkpointFolder.empty()))
      return usage();
    if (render) {
      if (std::strcmp(argv[i + 1], "checkpoints") != 0 && std::strcmp(argv[i + 1], "all") != 0)
        return usage();
      onlyCheckpoints = std::strcmp(argv[i + 1], "checkpoints") == 0;
      continue;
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
    if (folder) {
      checkpointFolder = path.string();
      std::filesystem::create_directories(path, error);
      if (error) {
        native::Log("%s: %s\n", checkpointFolder.c_str(), error.message().c_str());
        return 2;
      }
      continue;
    }
    replay = true;
    std::vector<Game::ScriptEvent> events;
    std::vector<Game::ScriptCheckpoint> checkpoints;
    std::string reason;
    if (!Game::LoadInputScript(path.string(), &events, &reason, &checkpoints)) {
      native::Log("%s\n", reason.c_str());
      return 2;
    }
    scripted = std::make_unique<ScriptedRun>(std::move(events));
    scripted->SetCheckpoints(std::move(checkpoints));
  }
  // The checkpoint options belong to a replayed run.
  if ((!checkpointFolder.empty() || onlyCheckpoints) && !replay) return usage();
  if (scripted != nullptr) {
    scripted->SetCheckpointFolder(checkpointFolder);
    scripted->SetRenderedOnlyAtCheckpoints(onlyCheckpoints);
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
