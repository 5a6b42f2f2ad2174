#pragma once
// Whether a scene condition record (a record of the animation table) fits
// one situation of the battle: a scene kind, the acting side, a unit of
// that side (the actor) and a unit of the other side (the target). The
// checks run in a fixed order; the first that fails ends the test and
// writes one battle log line naming the record and the condition.
//
// A situation whose actor or target index names no request does not fit
// (nothing is logged: no condition was tested).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/scenerequest.h"

namespace Btl {

// Field offsets of the scene condition record.
namespace SceneField {
constexpr size_t kKey = 0, kBgMode = 5, kBgMask = 6, kStrikeSide = 8, kMainSub = 9, kPriority = 11,
                 kSubPriority = 12, kMaxPlays = 13, kMinHeight = 16, kHitMode = 20,
                 kAbilityMode = 21, kOutMode = 22, kWeaponCond = 102, kUnitCond = 104,
                 kCharaCond = 108, kMinUnitLevel = 116, kMinPilotLevel = 117, kMinTension = 118,
                 kNoGenericSoldier = 119, kTargetUnitCond = 120, kTargetHpMax = 124,
                 kTargetDamageMax = 125, kTargetWeaponCond = 126, kTargetCharaCond = 128,
                 kArmyMode = 132, kStageMode = 133, kStageCond = 136, kBulletMode = 140,
                 kHitBullets = 144, kMissBullets = 146, kBulletCategories = 148,
                 kUnitCategories = 177, kSecondCategories = 186, kComboEnabled = 236,
                 kComboMode = 237, kPartners = 264, kUseCount = 312;
constexpr int kPartnerCount = 3;
constexpr size_t kPartnerSize = 16;
}  // namespace SceneField

// The category number of a request: the entry of its information record's
// categories chosen by its terrain flags (other, g, gm, um).
uint8_t GetInfoTerrainByte(const SceneRequest& request);
// The weapon category letter 'a'.. of a request's weapon record; 0 none.
char WeaponCategory(const SceneRequest& request);

class SceneCondition {
 public:
  // The record's name in log lines: its scene number, or for key 0 the
  // text of its first name id.
  static std::string Label(const SceneConditionRecord& record);

  static bool Matches(const SceneConditionRecord& record, const Slate& slate, int kind, int side,
                      int actor, int target);
  static bool MatchesActor(const SceneConditionRecord& record, const Slate& slate, int side,
                           int actor);
  static bool MatchesTarget(const SceneConditionRecord& record, const Slate& slate, int kind,
                            int side, int target);

  // The request indices the scene shows, the leader first; empty when the
  // leader itself or the record's minima do not fit.
  static std::vector<int> AllocateBullets(const SceneConditionRecord& record,
                                          const std::vector<SceneRequest>& requests, int leader);

  // Fills the side-0 request index of each partner (-1 none); true when
  // every partner the record lists was found.
  static bool FindPartners(const SceneConditionRecord& record,
                           const std::vector<SceneRequest>& requests,
                           std::array<int, SceneField::kPartnerCount>* partners);
};

}  // namespace Btl
