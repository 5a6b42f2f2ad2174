#pragma once
// The battle director's plan for one battle: the ordered scene records the
// battle plays, made from the scene plans chosen for the exchange, then the
// destruction and the result scenes. The launcher builds it once at its
// start and clears it at its end; the battle task hands each record to a
// scene player, which copies it.
//
// Records are plain values (Scene::SceneRecord): their only references
// point into the battle tables and the master data, which outlive them.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/sceneplan.h"
#include "common/source/module/battle/scenerequest.h"

namespace Btl {

using SceneRecord = Scene::SceneRecord;
using RecordList = std::vector<std::unique_ptr<SceneRecord>>;

// The process-wide slate the launcher builds.
Slate& GetSlate();
// Clears the slate, then builds it from the block; false when the block is
// missing or rejected, or no scene was chosen.
bool BuildSlate(const BattlePreset* block);

// Whether army a stands on the enemy's half against army b.
bool IsEnemySideArmy(uint32_t a, uint32_t b);
// The record's scene kind (1..10) for a plan's kind code; 0 for a code
// that makes no record.
uint32_t SceneKindOfPlan(uint32_t kindCode);
// The ability class of an ability code: 3, 1 or 0.
int AbilityClassOf(uint32_t code);

bool FillSceneFiles(SceneRecord* record, const Slate& slate, const ScenePlan& plan);
// (anyHit, anyDamage) for reaction and kind-4 records; both false for the
// others.
std::pair<bool, bool> ComputeHitBits(const Slate& slate, int side, uint32_t sceneKind,
                                     const ScenePlan& plan);
void FillActingUnits(SceneRecord* record, const Slate& slate, const ScenePlan& plan);
void FillTargetUnits(SceneRecord* record, const Slate& slate, const ScenePlan& plan,
                     int abilityClass);
void FillShotOnlyUnits(SceneRecord* record, const Slate& slate, const ScenePlan& plan);
void FillClosingUnit(SceneRecord* record, const Slate& slate, int side, int requestIndex);
void FillUnitShotFromInfo(Scene::UnitShot* shot, const InfoRecord& info);
void FillUnitShotFromWeapon(Scene::UnitShot* shot, const WeaponRecord& weapon);
void ClearUnitShot(Scene::UnitShot* shot);
// Fills the record's cast of speakers from its unit entries and shots.
void BuildVoiceCast(SceneRecord* record, const Slate& slate);

// One record per plan that yields one, in plan order.
RecordList MakeSceneRecords(const BattlePreset& block, const Slate& slate, int side,
                            const PlanList& plans);
std::unique_ptr<SceneRecord> MakeDestructionScene(const Slate& slate, bool simple);
std::unique_ptr<SceneRecord> MakeResultScene(const Slate& slate, bool simple);
// The voice code of a result scene of request q of `side` in state 1 or 2.
uint32_t ChooseResultVoice(const Slate& slate, int side, const SceneRequest& q);

}  // namespace Btl
