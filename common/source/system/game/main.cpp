// Program entry: one instance at a time runs the game.

#include "common/source/system/game/gamemain.h"
#include "common/source/system/platform/processentry.h"
#include "platform/window.h"

int main() { return Platform::RunProcess([] { GameMain(); }, [] { native::PostRaiseRequest(); }); }
