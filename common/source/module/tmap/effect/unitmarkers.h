#pragma once
// The effects the map's units keep on themselves, made by the map's
// effect players: the status marker (the effect the map's effect list
// names for 10015, played at the unit's cell) and the low-HP sparks
// (PiriPiriEffect, effect 10016). InstallUnitEffects takes the names
// from the running map's effect list and installs the units' effect
// factory (SetUnitEffectFactory); an effect list without an entry leaves
// that effect unmade. Main thread only.

#include "common/source/module/tmap/core/piece/uniteffect.h"

namespace TMap {

class EffectList;

void InstallUnitEffects(const EffectList& effects);
// The factory itself (for callers that install their own names).
std::unique_ptr<UnitEffect> MakeMapUnitEffect(UnitEffect::Kind kind, uint32_t effectNumber,
                                              Unit* unit);

}  // namespace TMap
