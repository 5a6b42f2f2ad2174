// Program entry: one instance at a time runs the game.

#include "common/source/game/gamemain.h"
#include "common/source/system/platform/processentry.h"
#include "native/window.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "native/log.h"
#include "native/process.h"

int main() {
  // The data folder, "config.ini" and "param.luac" lie beside the program;
  // relative data paths resolve from there wherever the program is started.
  const std::string folder = native::ExecutableDirectory();
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    native::Log("%s: %s\n", folder.c_str(), std::strerror(errno));
  }
  return Platform::RunProcess([] { GameMain(); }, [] { native::PostRaiseRequest(); }, {},
                              [] { GameFinalize(); });
}
