#pragma once
// The sortie at the stage's start: once the stage's opening has run, and
// before its first phase, the player places his groups when the stage
// lets him (a point for an ordinary group and a crewed warship of his
// that is not yet on the map). The sortie music starts, the sortie's
// opening effect plays and the placement operation (type 123) runs; the
// first phase waits until it is gone. A map restored from a save does not
// deploy again. Main thread only.

namespace TMap {

// Music 14 over 0.8 s and the placement operation, added to the running
// map; false (nothing added) when the stage does not let the player
// deploy, on a stage that only plays its opening event, outside a running
// map, or while turned off.
bool StartStageSortie();
// Whether the stage start offers the sortie (on by default). Tests that
// start the sample stage to reach its phases turn it off, and back on.
void SetStageSortieEnabled(bool enabled);
bool IsStageSortieEnabled();
// The sortie's tasks are still there: the first phase waits.
bool IsStageSortieRunning();

}  // namespace TMap
