#pragma once
// The battle director's view of the units of one battle: every filled
// unit slot of the set-up block becomes one SceneRequest, completed from
// the battle tables, and the slate keeps them in one list per side with
// the battle values the scene conditions read. Requests are plain values;
// their table records point into the loaded battle tables, which outlive
// the battle.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/scene/scenerecord.h"

namespace Military {
struct Character;
}  // namespace Military

namespace Btl {

struct SceneRequest {
  uint32_t armyCode = 0;
  uint32_t unitId = 0;  // the slot's unit or the alias of its information record
  uint32_t unitLevel = 0;
  uint32_t pilotId = 0;
  uint32_t pilotLevel = 0;
  uint32_t tensionLevel = 0;
  std::array<uint32_t, 6> crewIds{};
  uint32_t weaponNo = 0;
  int32_t maxHp = 0;
  int32_t hp = 0;
  int32_t damage = 0;
  int32_t hitCount = 0;
  int32_t attackDamage = 0;
  int32_t baseDamage = 0;  // attackDamage before the ability modifiers
  uint32_t hitResult = 0;
  std::array<uint8_t, 4> abilityFx{};
  uint32_t slotUnitId = 0;
  uint32_t sceneUnitId = 0;  // unitId, or the unit of a linked weapon record
  uint32_t modelUnitId = 0;
  uint32_t pilotPictureId = 0;
  uint32_t pilotVoiceId = 0;
  // The player's own character in each crew slot (player and group-master
  // armies only); not owned: records of the player's pool.
  std::array<const Military::Character*, 6> ownCharacters{};
  std::array<uint32_t, 6> crewPictureIds{};
  std::array<uint32_t, 6> crewVoiceIds{};
  uint8_t isSupportDefender = 0;
  uint8_t destroyed = 0;
  uint8_t stateFlagA = 0;
  uint8_t noCutin = 0;
  uint8_t tensionSkill = 0;  // the slot's mark, confirmed by the pilot's spec
  float modelOffset = 0.0f;
  uint8_t weaponAttribute = 0;  // of the used weapon's spec
  std::array<int32_t, 14> fxDamage{};
  std::array<uint32_t, 14> fxIds{};
  uint32_t terrainFlags = 0;
  uint32_t bgIndex = 0;
  std::array<float, 4> color{};
  uint32_t slotIndex = 0;
  WeaponRecord weaponRecord;
  InfoRecord infoRecord;
  uint8_t isDone = 0;   // already leads a scene plan
  uint8_t isTaken = 0;  // already takes part in a scene plan
  int32_t hpNow = 0;
};

struct Slate {
  // The scenes of the battle in play order (slate.h builds them).
  std::vector<std::unique_ptr<Scene::SceneRecord>> records;
  std::vector<SceneRequest> requests[2];
  uint32_t battleKind = 0;
  // Position of the support defender in side 1's list; 0 when none or
  // when side 0 hit nothing.
  uint32_t supportIndex = 0;
  int32_t hitTotals[2] = {0, 0};
  bool counterFlag = false;
  bool supportFlag = false;
  uint32_t defenseKind = 0;
  int32_t stageNo = 0;

  // Empties the block's slots whose unit the information table lacks;
  // false when that is slot 0 of a side.
  static bool ValidatePreset(BattlePreset* block);
  // Fills both request lists and the battle values from the block; false
  // when slot 0 of a side has no unit or pilot, or when a side's first
  // request has no weapon record where the battle needs one.
  static bool ExpandRequests(Slate* slate, BattlePreset* block);

  // Deletes the records, empties both request lists and resets the support
  // index, both flags and both hit totals.
  void Clear();
  // Expands the block's requests and chooses the scenes; true when at
  // least one record was made. The block is copied; the caller's stays
  // untouched.
  bool Build(const BattlePreset& block);
  // The state of the result unit: 0 destroyed, 1 below half its HP after
  // the exchange, 2 otherwise.
  int GetResultState() const;
  bool LastDefenderIsSupport() const {
    return !requests[1].empty() && requests[1].back().isSupportDefender != 0;
  }

  // The unit a side's scenes aim at on the other side: 0 for side 1, the
  // support defender's position for side 0.
  static uint32_t TargetIndex(const Slate& slate, int side) {
    return side == 1 ? 0u : slate.supportIndex;
  }
  // Whether side 1's first unit takes damage.
  static bool FirstDefenderDamaged(const Slate& slate) {
    return !slate.requests[1].empty() && slate.requests[1][0].damage > 0;
  }
};

// The name of the character in a crew slot (0..5) of the request: the
// player's own character's, else its character spec's; empty when neither
// exists.
std::string GetRequestCrewName(const SceneRequest& request, int crewSlot);

// The colour of an army code (R, G, B, A in 0..1) for slots without one.
std::array<float, 4> ArmyColor(uint32_t armyCode);

}  // namespace Btl
