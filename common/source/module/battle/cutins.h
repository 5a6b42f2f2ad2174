#pragma once
// The cut-ins a scene may show, decided once when its record is made: the
// special and character cut-ins authored for a pilot (found in the cut-in
// table by mask and conditions), the general cut-in built from a pilot's
// picture when a general-character package exists for it, and the cross
// cut-ins of a unit's crew or of the attacking units. The cut-in manager
// and nodes only play what the record holds.
//
// Random layout draws use the shared engine, in a fixed order.

#include <cstdint>
#include <string>

#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/sceneplan.h"
#include "common/source/module/battle/scenerequest.h"

namespace Btl {

// "data/battle/cutin/general_chara/<id text>_lip.zip"; empty for an id
// without a text form.
std::string GeneralCutinPath(uint32_t charaId);
// The cockpit background the resident cockpit-background table gives a
// packed background code: empty when the table is not loaded, the code has
// no row, or the row's name is longer than six characters.
std::string GetCockpitBgName(uint32_t bgCode);
// A copy of the request whose pilot is the cut-in character.
SceneRequest MakeCutinRequest(const SceneRequest& q);
bool CutinMatches(const CutinRecord& entry, const Scene::SceneRecord& record, const Slate& slate,
                  const SceneRequest& q, uint8_t mask);
// The first of the pilot's cut-ins that fits, copied into `out`; false
// when none fits.
bool FindCharaCutin(Scene::CharaCutin* out, const Scene::SceneRecord& record, const Slate& slate,
                    const SceneRequest& q, uint8_t mask, uint8_t* type = nullptr);

void BuildSpecialCutins(Scene::SceneRecord* record, const Slate& slate, const SceneRequest& q);
void BuildGeneralCutin(Scene::SceneRecord* record, const Slate& slate, const SceneRequest& q);
void BuildCrewCross(Scene::SceneRecord* record, const SceneRequest& q,
                    const SceneConditionRecord& animation);
void BuildUnitCross(Scene::SceneRecord* record, const Slate& slate);
// The cut-in set of a record of any kind but 1, and of a kind-1 record.
void BuildCutins(Scene::SceneRecord* record, const Slate& slate);
void BuildCutinsKind1(Scene::SceneRecord* record, const Slate& slate, const ScenePlan& plan);

}  // namespace Btl
