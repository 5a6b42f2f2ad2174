#pragma once
// Questions about the map's running tasks that the windows, scripts and
// commands ask before they act (the running map's registry answers them;
// outside the map every answer is false).

namespace TMap {

// A live piece that shows an ability without a target.
bool IsNonTargetAbilityKomaAlive();
// A live piece that turns a unit in place.
bool IsRotationKomaAlive();

}  // namespace TMap
