#pragma once
// The map's resident tables, read once when the map starts (the start-up
// task TMap::Initialization reads them through the resource manager) and
// held by the root task for the whole map: the map types table, the
// effect and map-weapon list, the movie list and the act-ability effect
// list.

#include <memory>

#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/resource/actabilityeffectlist.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/movielist.h"

namespace TMap {

struct ResidentLists {
  std::unique_ptr<MapTypeTable> mapTypes;
  EffectList effects;
  MovieList movies;
  ActAbilityEffectList actAbilityEffects;
};

}  // namespace TMap
