#pragma once
// The battle module's state that lives beside the tactical map: what the
// map and a battle scene exchange (the battle origin and the hand-over
// word, see battleloader.h). Main thread only.

namespace Btl {

// The map mode ends: the words go back to no battle, so that a battle the
// map left half handed over does not reach the next map.
void Shutdown();

}  // namespace Btl
