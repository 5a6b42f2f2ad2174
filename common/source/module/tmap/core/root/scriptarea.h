#pragma once
// The stage script's area and background switches in its "System"
// table:
// IsEnableArea(name, on [, map index]) enables or disables every area of
// that name on the map (the current one when no index is given). A goal
// area takes the flag and, enabled, shows its renderer (one per name);
// disabled, its live renderer fades out and ends. A hidden area takes the
// flag, the map's playable bounds are computed again and the background
// redraws its grid when it shows that map. A bad index or no stage does
// nothing.
// The background's script operations: PauseMapAnimation(pause) stops or
// restarts the whole model's animation; PauseNodeAnimation(node, pause)
// and SetVisibleNode(node, visible) act on one part of the model, named
// by its text or by its number n ("a" and n in two digits); a part the
// model lacks prints the background's one line. IsVisibleGridAndSquare(on)
// shows or hides the grid lines and the units' squares together. Main
// thread only.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

Script::Family AreaScriptFunctions();

}  // namespace TMap
