#include "common/source/module/battle/scenecondition.h"

#include "common/source/module/battle/battlelog.h"
#include "common/source/module/battle/battlenaming.h"
#include "common/source/module/battle/packedids.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/voicekey.h"

namespace Btl {
namespace {

namespace F = SceneField;

// Logs the first failed condition of the record; always false.
bool Fail(const SceneConditionRecord& record, const char* condition) {
  Log(0, "  %s : %s条件の不一致", SceneCondition::Label(record).c_str(), condition);
  return false;
}

const SceneRequest* RequestAt(const Slate& slate, int side, int index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  const std::vector<SceneRequest>& list = slate.requests[side];
  return static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}

bool ArmyFits(uint8_t mode, uint32_t army) {
  switch (mode) {
    case 1:
      return IsPlayerArmyCode(army);
    case 2:
      return IsAlliedArmyCode(army);
    case 3:
      return IsEnemyArmyCode(army);
    case 4:
      return IsPlayerArmyCode(army) || IsAlliedArmyCode(army);
    default:
      return true;
  }
}

bool StageFits(uint8_t mode, uint32_t cond, int32_t stageNo) {
  const uint32_t stage = static_cast<uint32_t>(stageNo);
  switch (mode) {
    case 1:
      return MatchCodeOrSet(cond, stage);
    case 2:
      return stage >= cond;
    case 3:
      return stage <= cond;
    case 4:
      return !MatchCodeOrSet(cond, stage);
    default:
      return true;
  }
}

bool IdFits(uint32_t cond, uint32_t id) { return cond == 0 || MatchIdOrSet(cond, id); }
bool WeaponFits(uint16_t cond, uint32_t unit, uint32_t weaponNo) {
  return cond == 0 || MatchSubKeyOrSet(cond, unit, static_cast<int>(weaponNo));
}

bool HitState(const Slate& slate, int side, const SceneRequest& actor) {
  if (side == 0 && slate.battleKind != 0) return Slate::FirstDefenderDamaged(slate);
  return actor.hitCount != 0;
}

// One of the target machine's weapons (map weapons of kind 7 count as
// absent) matches the condition with the target's unit id.
bool TargetWeaponFits(uint16_t cond, uint32_t unitId) {
  const std::string text = Database::PackedSpecId{unitId}.ToString();
  if (text.empty()) return false;
  const Database::MachineSpec spec = Database::FindMachineSpecByText(text.c_str());
  if (!spec) return false;
  for (int i = 0; i < spec.GetWeaponTotal(); ++i) {
    const Database::WeaponSpec weapon = spec.GetWeapon(i);
    if (!weapon || weapon.GetKind() == Database::WeaponSpec::kMapWeaponKind) continue;
    if (MatchSubKeyOrSet(cond, unitId, weapon.GetNumber())) return true;
  }
  return false;
}

}  // namespace

uint8_t GetInfoTerrainByte(const SceneRequest& request) {
  switch (request.terrainFlags) {
    case 2:
    case 128:
      return request.infoRecord.Category(1);
    case 16:
    case 1024:
      return request.infoRecord.Category(2);
    case 32:
    case 2048:
      return request.infoRecord.Category(3);
    default:
      return request.infoRecord.Category(0);
  }
}

char WeaponCategory(const SceneRequest& request) {
  const uint32_t code = request.weaponRecord.EffectCode();
  if (code < 0x8000000u) return 0;
  return static_cast<char>((code >> 27) + 0x60);
}

std::string SceneCondition::Label(const SceneConditionRecord& record) {
  if (record.Key() != 0) return FormatSceneNumber(record.Key());
  return GetAnimationTable().NameText(record, 0);
}

bool SceneCondition::Matches(const SceneConditionRecord& r, const Slate& slate, int kind, int side,
                             int actor, int target) {
  const uint8_t strike = r.U8(F::kStrikeSide);
  if ((strike == 1 && side == 1) || (strike == 2 && side == 0)) return Fail(r, "先攻/後攻");
  const uint8_t maxPlays = r.U8(F::kMaxPlays);
  if (maxPlays != 0 && r.UseCount() >= maxPlays) return Fail(r, "再生回数");
  const uint32_t stageCond = r.U32(F::kStageCond);
  if (stageCond != 0 && !StageFits(r.U8(F::kStageMode), stageCond, slate.stageNo))
    return Fail(r, "ステージ");

  const bool targetTested = kind == 3 || kind == 5 || kind == 7 || kind == 10 || kind == 14;
  const SceneRequest* tested =
      targetTested ? RequestAt(slate, 1 - side, target) : RequestAt(slate, side, actor);
  if (tested == nullptr) return false;
  if (!ArmyFits(r.U8(F::kArmyMode), tested->armyCode)) return Fail(r, "軍");
  if (kind >= 8 && kind <= 14 && kind != 13) {
    const uint8_t c = GetInfoTerrainByte(*tested);
    // Category numbers outside 1..9 name no entry of the tables.
    const bool unitKind = tested->unitId < 0x40000000u;
    const uint8_t allowed =
        c >= 1 && c <= 9 ? r.U8((unitKind ? F::kUnitCategories : F::kSecondCategories) + c) : 0;
    if (allowed < 1) return Fail(r, "ユニットカテゴリ");
  }
  return MatchesActor(r, slate, side, actor) && MatchesTarget(r, slate, kind, side, target);
}

bool SceneCondition::MatchesActor(const SceneConditionRecord& r, const Slate& slate, int side,
                                  int actorIndex) {
  const SceneRequest* actor = RequestAt(slate, side, actorIndex);
  if (actor == nullptr) return false;
  if (!IdFits(r.U32(F::kUnitCond), actor->unitId)) return Fail(r, "ユニットID");
  if (!IdFits(r.U32(F::kCharaCond), actor->pilotId)) return Fail(r, "キャラID");
  if (IsPlayerArmyCode(actor->armyCode)) {
    if (actor->unitLevel < r.U8(F::kMinUnitLevel)) return Fail(r, "ユニットレベル");
    if (actor->pilotLevel < r.U8(F::kMinPilotLevel)) return Fail(r, "キャラレベル");
  }
  if (!WeaponFits(r.U16(F::kWeaponCond), actor->sceneUnitId, actor->weaponNo))
    return Fail(r, "武装");
  if (r.U8(F::kNoGenericSoldier) == 1 && (actor->pilotId >> 30) == 3) return Fail(r, "一般兵禁止");
  const uint8_t minTension = r.U8(F::kMinTension);
  if (minTension != 0 &&
      static_cast<int64_t>(minTension) > static_cast<int64_t>(actor->tensionLevel) - 2)
    return Fail(r, "テンション");
  const uint8_t bgMode = r.U8(F::kBgMode);
  if ((bgMode == 1 || bgMode == 3) && (r.U16(F::kBgMask) & actor->terrainFlags) == 0)
    return Fail(r, "背景判別子");
  const uint8_t mainSub = r.U8(F::kMainSub);
  if ((mainSub == 1 && actorIndex != 0) || (mainSub == 2 && actorIndex == 0))
    return Fail(r, "メイン/サブ");
  const bool h = HitState(slate, side, *actor);
  const bool e = HasAbilityFx(actor->abilityFx.data());
  bool hitFits = true;
  switch (r.U8(F::kHitMode)) {
    case 1:
      hitFits = h;
      break;
    case 2:
      hitFits = !h;
      break;
    case 3:
      hitFits = h && !e;
      break;
    case 4:
      hitFits = !h && e;
      break;
    case 5:
      hitFits = slate.hitTotals[side] <= 0;
      break;
    default:
      break;
  }
  if (!hitFits) return Fail(r, "ヒット/ミス");
  if (r.U8(F::kAbilityMode) != 0 && !e) return Fail(r, "アビリティ");
  return true;
}

bool SceneCondition::MatchesTarget(const SceneConditionRecord& r, const Slate& slate, int kind,
                                   int side, int targetIndex) {
  if (kind == 11 || kind == 12) return true;
  const SceneRequest* target = RequestAt(slate, 1 - side, targetIndex);
  if (target == nullptr) return false;
  const uint8_t bgMode = r.U8(F::kBgMode);
  if ((bgMode == 2 || bgMode == 3) && (r.U16(F::kBgMask) & target->terrainFlags) == 0)
    return Fail(r, "背景判別子");
  const uint8_t outMode = r.U8(F::kOutMode);
  if ((outMode == 1 && target->destroyed == 0) || (outMode == 2 && target->destroyed != 0))
    return Fail(r, "アウト");
  if (kind == 4 && !(r.F32(F::kMinHeight) <= target->infoRecord.Height()))
    return Fail(r, "Yオフセット");
  if (kind != 14) {
    if (!IdFits(r.U32(F::kTargetUnitCond), target->unitId)) return Fail(r, "被弾側ユニット");
    if (!IdFits(r.U32(F::kTargetCharaCond), target->pilotId)) return Fail(r, "被弾側キャラ");
  }
  // Percentages in 64 bits: HP and damage are whole 32-bit values.
  if (target->maxHp > 0 &&
      int64_t{target->hp} * 100 / target->maxHp > int64_t{r.U8(F::kTargetHpMax)})
    return Fail(r, "被弾側HP");
  const int d = r.S8(F::kTargetDamageMax);
  if ((d > 0 && target->hp > 0 && int64_t{target->damage} * 100 / target->hp > d) ||
      (d < 0 && target->maxHp > 0 && int64_t{target->damage} * 100 / target->maxHp > -d))
    return Fail(r, "被弾側ダメージ");
  const uint16_t weaponCond = r.U16(F::kTargetWeaponCond);
  if (weaponCond != 0 && !TargetWeaponFits(weaponCond, target->unitId))
    return Fail(r, "被弾側武装");
  return true;
}

std::vector<int> SceneCondition::AllocateBullets(const SceneConditionRecord& r,
                                                 const std::vector<SceneRequest>& requests,
                                                 int leader) {
  struct Limit {
    bool inForce = false;
    int min = 0;
    int max = 0;
  };
  auto limitOf = [&](size_t at) {
    const int16_t value = static_cast<int16_t>(r.U16(at));
    Limit limit;
    if (value != 9999) limit = {true, value / 100, value % 100};
    return limit;
  };
  Limit hits = limitOf(F::kHitBullets);
  Limit misses = limitOf(F::kMissBullets);
  struct Group {
    uint8_t mode;
    int hitMin, hitMax, missMin, missMax;
  };
  Group groups[6];
  for (int g = 0; g < 6; ++g) {
    const size_t at = F::kBulletCategories + 5 * static_cast<size_t>(g);
    groups[g] = {r.U8(at), r.U8(at + 1), r.U8(at + 2), r.U8(at + 3), r.U8(at + 4)};
  }
  const int count = static_cast<int>(requests.size());
  if (leader < 0 || leader >= count) return {};
  std::vector<int> order;
  if (leader == 0) {
    order.push_back(0);
  } else {
    for (int i = leader; i < count; ++i) order.push_back(i);
    for (int i = 1; i < leader; ++i) order.push_back(i);
  }
  const uint8_t abilityMode = r.U8(F::kAbilityMode);
  const uint8_t bulletMode = r.U8(F::kBulletMode);
  const SceneRequest& lead = requests[static_cast<size_t>(leader)];
  std::vector<int> result;
  for (int i : order) {
    const SceneRequest& q = requests[static_cast<size_t>(i)];
    if (q.isTaken != 0 || q.isSupportDefender != 0 || !q.weaponRecord) continue;
    bool fits = true;
    if (abilityMode != 0) {
      fits = HasAbilityFx(q.abilityFx.data()) &&
             (abilityMode != 2 || i == leader || q.abilityFx == lead.abilityFx);
    }
    const bool hit = q.hitCount != 0;
    Limit& limit = hit ? hits : misses;
    if (fits && limit.inForce && limit.max < 1) fits = false;
    const char category = WeaponCategory(q);
    Group* group = category >= 'a' && category <= 'f' ? &groups[category - 'a'] : nullptr;
    if (fits && (group == nullptr || (group->hitMax < 1 && group->missMax < 1))) fits = false;
    int n = hit ? q.weaponRecord.HitBullets() : q.weaponRecord.MissBullets();
    if (fits && bulletMode == 3) {
      const int groupMax = hit ? group->hitMax : group->missMax;
      if ((limit.inForce && limit.max - n < 0) || groupMax - n < 0) fits = false;
    }
    if (!fits) {
      if (i == leader) {
        Fail(r, "バレット");
        return {};
      }
      continue;
    }
    limit.min -= n;
    if (bulletMode == 1) n = 1;
    limit.max -= n;
    (hit ? group->hitMax : group->missMax) -= n;
    (hit ? group->hitMin : group->missMin) -= n;
    result.push_back(i);
  }
  if ((hits.inForce && hits.min >= 1) || (misses.inForce && misses.min >= 1)) {
    Fail(r, "最小バレット数");
    return {};
  }
  for (const Group& g : groups) {
    if ((g.mode == 2 && g.hitMin > 0 && g.missMin > 0) || (g.mode == 3 && g.hitMin > 0) ||
        (g.mode == 4 && g.missMin > 0)) {
      Fail(r, "バレットカテゴリ");
      return {};
    }
  }
  return result;
}

bool SceneCondition::FindPartners(const SceneConditionRecord& r,
                                  const std::vector<SceneRequest>& requests,
                                  std::array<int, SceneField::kPartnerCount>* partners) {
  partners->fill(-1);
  for (int p = 0; p < F::kPartnerCount; ++p) {
    const size_t at = F::kPartners + F::kPartnerSize * static_cast<size_t>(p);
    const uint32_t unitCond = r.U32(at);
    const uint32_t pilotCond = r.U32(at + 4);
    const uint16_t weaponCond = r.U16(at + 12);
    if (unitCond == 0 && pilotCond == 0 && weaponCond == 0) break;
    for (size_t i = 1; i < requests.size() && (*partners)[p] < 0; ++i) {
      const int index = static_cast<int>(i);
      bool taken = false;
      for (int earlier = 0; earlier < p; ++earlier) taken |= (*partners)[earlier] == index;
      const SceneRequest& q = requests[i];
      if (!taken && IdFits(unitCond, q.unitId) && IdFits(pilotCond, q.pilotId) &&
          WeaponFits(weaponCond, q.unitId, q.weaponNo))
        (*partners)[p] = index;
    }
    if ((*partners)[p] < 0) return false;
  }
  return true;
}

}  // namespace Btl
