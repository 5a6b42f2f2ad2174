#pragma once
// The bullets and impacts of a scene: for every unit of a scene plan that
// fires, its bullet and impact entries are cut from its weapon (or from its
// own weapon in group scenes) and given numbered slots of its weapon
// category, within the slots and limits the scene's condition record
// allows. The bullet and hit nodes of the scene look the entries up by
// table, slot and unit.

#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/sceneplan.h"
#include "common/source/module/battle/scenerequest.h"

namespace Btl {

// Fills the record's three shot tables for the plan's requests on the
// record's acting side, in the record's scene kind. Placement stops when a
// table is full.
void AllocateShots(Scene::SceneRecord* record, const Slate& slate, const ScenePlan& plan);

}  // namespace Btl
