#pragma once
// The stage script's map effect functions in its "System" table:
// - SetVisibleDonpachi (on): shows or hides the current map's ambient
//   effects; PositionMapSSA (name, x, y) moves the first placed map effect
//   of that name to the cell's centre, VisibleMapSSA (name, on) shows or
//   hides every one of that name. Nothing without a stage.
// - CreateMapWeaponEffect (unit, x, y, weapon): the unit's map-weapon
//   effect on the cell, held on its first frame (TMap::MapWeaponEffect),
//   as a handle; the null handle during an event skip or for no unit.
//   SetTerrainOffsetSSA (effect, unit) lifts it by that unit's offset;
//   GetDisappearTime (effect) gives the seconds its targets take to vanish
//   (0.8 for the effect "mw015", 2.0 for "mw028", else 0).
// - AnimateHpBar (unit, amount): the unit's HP bar slides down by the
//   amount (TMap::AnimateHpBar); PlayDamageValueEffect (unit, damage): the
//   damage number pops up over it (TMap::NewDamageEffect). Each returns the
//   task's handle; the null handle for an id outside the unit list. Not
//   held back by an event skip.
// - GetKomaAnimeMapEffect (unit) and IsBoloMapWeapon (unit): what the
//   map-weapon table says of the unit's machine (its piece animates; its
//   effect is "mw088"); false for an id outside the unit list.
//   GetMoveRangeWithMapWeapon (): the running map-weapon battle's cells as
//   the flat list {x1, y1, x2, y2, ...}, empty without one.
// - ShowWarningHp (unit): the warning text flashes over the unit
//   (TMap::WarningHp) and the unit keeps its warned mark; ShowWeaponRange
//   (unit, flag): the area of its first map weapon shows
//   (TMap::ShowWeaponRange) until HideWeaponRange () ends the first range
//   display or scripted map weapon live. Both give the task's handle; the
//   null handle during an event skip, for no unit and (the range) for a
//   unit not on the map. UseMapWeapon (unit, fire without targets): the
//   unit fires its map weapon (TMap::MapWeaponTask), during an event skip
//   too; the null handle for a unit not on the map.
// - PauseSSA (effect, on) pauses or resumes an effect the script made;
//   IsPlayingSSA (effect) answers whether it is live and playing.
// A handle whose effect has ended (finished or failed) is taken as no
// effect: the functions do nothing and answer false. Main thread only.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

Script::Family MapEffectScriptFunctions();

}  // namespace TMap
