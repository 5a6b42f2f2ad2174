#include "common/source/module/battle/shottables.h"

#include <algorithm>
#include <cstring>

#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/scenecondition.h"

namespace Btl {
namespace {

constexpr int kCategories = 6;
constexpr int kSlots = 32;
constexpr size_t kHitBulletLimitAt = 141, kMissBulletLimitAt = 142;

struct ShotSource {
  Scene::ShotEntry bullet;
  Scene::ShotEntry impact;
  int bulletCount = 0;
  int impactCount = 0;
};

void CopyName(char (&out)[5], const char* text) {
  std::memset(out, 0, sizeof(out));
  if (text != nullptr) std::strncpy(out, text, sizeof(out) - 1);
}

// The weapon category 0..5 of an effect code; -1 for none.
int CategoryOf(uint32_t effectCode) {
  if (effectCode < (1u << 27)) return -1;
  char letter = 0;
  int b = 0, c = 0;
  PackedMotionCode::Decode(effectCode, &letter, &b, &c);
  return letter >= 'a' && letter <= 'f' ? letter - 'a' : -1;
}

// A growing table of shot entries that refuses entries once full.
struct Table {
  Scene::ShotEntry* entries;
  int capacity;
  int count = 0;
  bool Add(const Scene::ShotEntry& entry) {
    if (count >= capacity) return false;
    entries[count++] = entry;
    return true;
  }
};

}  // namespace

void AllocateShots(Scene::SceneRecord* record, const Slate& slate, const ScenePlan& plan) {
  const SceneConditionRecord& r = plan.record;
  const int side = static_cast<int>(record->side);
  if (side < 0 || side > 1) return;
  const std::vector<SceneRequest>& requests = slate.requests[side];
  const uint32_t kind = record->sceneKind;
  const bool allSlots = kind >= 6 && kind <= 10;

  // Sources in ascending request index, each index once.
  std::vector<ShotSource> sources;
  for (int j = 0; j < 10; ++j) {
    bool named = false;
    for (int i = 0; i < plan.requestCount; ++i) named |= plan.requestIndices[i] == j;
    if (!named || static_cast<size_t>(j) >= requests.size()) continue;
    const SceneRequest& q = requests[static_cast<size_t>(j)];
    ShotSource s;
    s.bullet.mode = (q.hitCount != 0 || allSlots) ? 1 : 0;
    s.bullet.unitIndex = j;
    s.bullet.targetIndex = plan.targetIndex;
    std::memcpy(s.bullet.abilityFx, q.abilityFx.data(), 4);
    const InfomationTable& info = GetInfomationTable();
    if (allSlots && q.infoRecord && q.infoRecord.OwnWeapon()) {
      s.bullet.effectCode = q.infoRecord.WeaponEffectCode();
      PackedMotionCode::Parse(info.WeaponText(q.infoRecord), &s.bullet.bulletModel);
      s.bulletCount = q.infoRecord.BulletCount();
      s.impactCount = q.infoRecord.ImpactCount();
      for (int g = 0; g < 3; ++g)
        for (int n = 0; n < 3; ++n)
          CopyName(s.bullet.names[g][n], info.WeaponNameText(q.infoRecord, g, n));
    } else if (q.weaponRecord) {
      const WeaponRecord& w = q.weaponRecord;
      s.bullet.effectCode = w.EffectCode();
      s.bullet.bulletModel = w.BulletModel();
      s.bulletCount = s.bullet.mode == 1 ? w.HitBullets() : w.MissBullets();
      s.impactCount = s.bullet.mode == 1 ? w.HitImpacts() : w.MissImpacts();
      for (int g = 0; g < 3; ++g)
        for (int n = 0; n < 3; ++n)
          CopyName(s.bullet.names[g][n], GetWeaponTable().NameText(w, g, n));
    }
    s.impact = s.bullet;
    s.impact.mode = 2;
    sources.push_back(s);
  }

  // Free slots per category: bit i of a mask is slot i.
  uint32_t hitMask[kCategories] = {}, missMask[kCategories] = {}, impactMask[kCategories] = {};
  auto firstSlots = [](int count) -> uint32_t {
    count = std::min(count, 31);
    return count <= 0 ? 0u : (count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1u));
  };
  for (int k = 0; k < kCategories; ++k) {
    if (allSlots) {
      hitMask[k] = missMask[k] = impactMask[k] = 0xFFFFFFFFu;
      continue;
    }
    const size_t at = SceneField::kBulletCategories + 5 * static_cast<size_t>(k);
    if (r.U8(at) == 0) continue;
    hitMask[k] = firstSlots(r.U8(at + 2));
    missMask[k] = firstSlots(r.U8(at + 4));
    impactMask[k] = 0xFFFFFFFFu;
  }
  const int hitLimit = allSlots ? Scene::SceneShots::kHitBullets : r.U8(kHitBulletLimitAt);
  const int missLimit = allSlots ? Scene::SceneShots::kMissBullets : r.U8(kMissBulletLimitAt);
  Table hits{record->shots.hitBullets, Scene::SceneShots::kHitBullets};
  Table misses{record->shots.missBullets, Scene::SceneShots::kMissBullets};
  Table impacts{record->shots.impacts, Scene::SceneShots::kImpacts};
  int hitNext[kCategories] = {}, missNext[kCategories] = {}, impactNext[kCategories] = {};
  auto isFree = [](uint32_t mask, int slot) {
    return slot >= 0 && slot < kSlots && (mask >> slot) & 1u;
  };
  // A taken slot is no longer free: a category's slots bound the entries
  // all its units place together.
  auto Take = [](uint32_t* mask, int slot) { *mask &= ~(1u << slot); };

  if (allSlots || r.BulletMode() == 1) {
    for (int pass = 0; pass < kSlots; ++pass) {
      for (ShotSource& s : sources) {
        const int c = CategoryOf(s.bullet.effectCode);
        if (c >= 0 && s.bulletCount > 0) {
          const bool hit = s.bullet.mode == 1;
          Table& table = hit ? hits : misses;
          int* next = hit ? hitNext : missNext;
          uint32_t& mask = hit ? hitMask[c] : missMask[c];
          const int limit = hit ? hitLimit : missLimit;
          if (table.count < limit && isFree(mask, next[c])) {
            s.bullet.key = next[c] + 1;
            if (table.Add(s.bullet)) {
              Take(&mask, next[c]);
              ++next[c];
              --s.bulletCount;
            }
          }
        }
        const int ci = CategoryOf(s.impact.effectCode);
        if (ci >= 0 && s.impactCount > 0 && impactNext[ci] < kSlots &&
            isFree(impactMask[ci], impactNext[ci])) {
          s.impact.key = impactNext[ci] + 1;
          if (impacts.Add(s.impact)) {
            Take(&impactMask[ci], impactNext[ci]);
            ++impactNext[ci];
            --s.impactCount;
          }
        }
        if (allSlots) {
          for (int k = 0; k < kCategories; ++k) {
            hitNext[k] = hits.count;
            missNext[k] = misses.count;
            impactNext[k] = impacts.count;
          }
        }
      }
    }
    return;
  }
  for (ShotSource& s : sources) {
    const int c = CategoryOf(s.bullet.effectCode);
    if (c < 0) continue;
    const bool hit = s.bullet.mode == 1;
    Table& table = hit ? hits : misses;
    int* next = hit ? hitNext : missNext;
    uint32_t& mask = hit ? hitMask[c] : missMask[c];
    const int limit = hit ? hitLimit : missLimit;
    for (int i = 0; i < kSlots && s.bulletCount > 0; ++i) {
      if (!isFree(mask, i) || table.count >= limit) continue;
      s.bullet.key = next[c] + 1;
      if (!table.Add(s.bullet)) break;
      Take(&mask, i);
      ++next[c];
      --s.bulletCount;
    }
    for (int i = 0; i < kSlots && s.impactCount > 0 && impactNext[c] < kSlots; ++i) {
      if (!isFree(impactMask[c], i)) continue;
      s.impact.key = impactNext[c] + 1;
      if (!impacts.Add(s.impact)) break;
      Take(&impactMask[c], i);
      ++impactNext[c];
      --s.impactCount;
    }
  }
}

}  // namespace Btl
