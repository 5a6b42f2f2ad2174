#pragma once
// The stage script's unit appearance, removal and motion functions of its
// "System" table. Each starts one of the player turn's unit motion tasks
// and answers its handle, or changes the unit at once:
// - Appear, AppearWithEffectId, AppearJump: the unit comes onto a map
//   (AppearJump on a cell kept inside the map's bounds, facing a
//   direction; the master carrier platform it rides turns with it);
// - Disappear, DisappearWithEffectId, DisappearWithoutClearSKill,
//   KillUnit: the unit leaves, withdrawn or destroyed, with or without
//   its effect, keeping its extra abilities or not;
// - MoveUnit: a straight glide or a route with one corner (a unit riding
//   a platform moves the platform); TurnAroundUnit turns a warship's
//   piece; TransformMachine changes the machine's form; FloatingEffect and
//   WaterEffect take off, land, surface and dive; SetKomaAnimation and
//   RemoveLoopPointKomaAnimation drive the piece's own animation.
// During an event skip each takes its fastest form: styles 0, moves at
// speed 100 without options, the form changed at once. A negative id or
// an empty entry starts nothing (the null handle). Main thread only.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

Script::Family UnitMotionScriptFunctions();

}  // namespace TMap
