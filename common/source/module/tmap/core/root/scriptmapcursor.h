#pragma once
// The stage script's map and cursor functions of its "System" table: the
// stage's current map (GetMapIndex, SetMapIndex, IsReadyMap), the
// background's animation and parts (PauseMapAnimation, PauseNodeAnimation,
// SetVisibleNode: a part by number n is "a" with n in at least two
// digits), a map's floating object (SetVisibleFloatingObject), named
// positions (GetIrregularPosition), the cursor's display
// switches (SetCursorVisible, SetScriptCursorColor, SetCursorOffset) and
// cell (GetCursorPosition), scripted cursor moves the script can wait for
// (SetCursorPosition, MoveCursorToUnit, MoveCursorToBetweenUnit: a cursor
// move of the asynchronous procedure type, its duration the distance in
// cells over the speed, none during an event skip), the grid size and the
// grid and squares switch (GridSize, IsVisibleGridAndSquare), the torch
// light over a cell or a unit (SetTorchLight). Without a
// stage, a map or a cursor each does nothing and answers its default.
// Main thread only.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

Script::Family MapCursorScriptFunctions();

}  // namespace TMap
