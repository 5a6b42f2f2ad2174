#include "common/source/module/battle/slate.h"

#include <cstring>
#include <string>

#include "common/source/module/battle/battlenaming.h"
#include "common/source/module/battle/cutins.h"
#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/scenecondition.h"
#include "common/source/module/battle/shottables.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/misctables.h"

namespace Btl {
namespace {

constexpr size_t kVoiceTextIdsAt = 48, kBgOverridesAt = 72, kFileViewsAt = 96,
                 kUnitAnimValueAt = 112;

const SceneRequest* RequestAt(const Slate& slate, int side, int index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  const std::vector<SceneRequest>& list = slate.requests[side];
  return static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}

template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  std::memset(out, 0, N);
  if (text != nullptr) std::strncpy(out, text, N - 1);
}

bool IsReactionKind(uint32_t kind) { return kind == 3 || kind == 7 || kind == 10; }
bool IsTargetKind(uint32_t kind) { return IsReactionKind(kind) || kind == 4; }

uint32_t Voice(const char* text) {
  uint32_t value = 0;
  VoiceCode::Parse(text, &value);
  return value;
}

// The background entry of a battle-background record; an index outside
// the master data gives an empty entry.
Scene::SceneBgEntry BgEntry(uint32_t bgIndex, const char* nameOverride = nullptr) {
  Scene::SceneBgEntry entry;
  if (bgIndex >= static_cast<uint32_t>(Database::GetBattleBackgroundCount())) return entry;
  const Database::BattleBackground bg =
      Database::GetBattleBackground(static_cast<int32_t>(bgIndex));
  if (!bg) return entry;
  const char* name =
      nameOverride != nullptr && nameOverride[0] != '\0' ? nameOverride : bg.GetName();
  if (name != nullptr) PackedBgCode::Parse(name, &entry.code);
  entry.dataA = bg.GetMapWipeName();
  entry.dataB = bg.GetBgChangeWipeName();
  return entry;
}

// Fills the fields every unit entry takes from its request and its
// information record. `role`: 0, 1 or 2 for the +0, +4 and +8 height
// columns; -1 leaves yOffset alone.
void FillUnitCommon(Scene::SceneUnitEntry* u, const SceneRecord& record, const SceneRequest& q,
                    int requestIndex, const InfoRecord& info, int role) {
  const InfomationTable& table = GetInfomationTable();
  u->requestIndex = requestIndex;
  u->voiceIds[0] = q.pilotVoiceId;
  for (int c = 0; c < 6; ++c) u->voiceIds[c + 1] = q.crewVoiceIds[static_cast<size_t>(c)];
  u->armyCode = q.armyCode;
  CopyText(u->motionSuffix,
           ChooseMotionSuffix(info, record.terrainFlags, static_cast<int>(record.sceneKind)));
  u->shadowVariation = info.ShadowVariation();
  u->shadowScaleX = info.ShadowScaleX();
  u->shadowScaleZ = info.ShadowScaleZ();
  for (int i = 0; i < 12; ++i) u->effectCodes[i] = static_cast<int32_t>(info.EffectCode(i));
  for (int g = 0; g < 3; ++g)
    for (int n = 0; n < 3; ++n) CopyText(u->seNames[g][n], table.NameText(info, g, n));
  if (role >= 0) {
    const uint32_t t = record.terrainFlags;
    const int row = u->motionSuffix[1] == 'g'                      ? 0
                    : (t == 2 || t == 16 || t == 128 || t == 1024) ? 2
                                                                   : 1;
    u->yOffset = q.modelOffset + info.YOffset(row, role);
  }
}

bool IsMobile(const SceneRequest& q) { return IsMobileUnitId(q.modelUnitId); }

void FillCastBlock(Scene::VoiceCast* cast, const SceneRecord& record, const Slate& slate, int block,
                   int rule) {
  const int side = block == 0 ? static_cast<int>(record.side) : 1 - static_cast<int>(record.side);
  for (int p = 0; p < 10; ++p) {
    const Scene::SceneUnitEntry& u = record.units[10 * block + p];
    if (u.unitId == 0) continue;
    const SceneRequest* q = RequestAt(slate, side, u.requestIndex);
    if (q == nullptr) continue;
    Scene::VoiceSpeaker& s = cast->speakers[10 * block + p];
    s.unitId = q->unitId;
    s.voiceId = q->pilotVoiceId;
    s.tensionLevel = q->tensionLevel;
    s.weaponNo = q->weaponNo;
    s.requestIndex = u.requestIndex;
    s.isFollower = static_cast<uint8_t>(rule == 2 || (rule == 1 && u.requestIndex != 0));
    s.isLeader = static_cast<uint8_t>(block == 0 && u.requestIndex == 0);
  }
  if (block != 0 || side < 0 || side > 1) return;
  const std::vector<SceneRequest>& list = slate.requests[side];
  for (size_t i = 0; i < list.size() && i < 10; ++i) {
    bool placed = false;
    for (int p = 0; p < 10; ++p) placed |= cast->speakers[p].requestIndex == static_cast<int>(i);
    if (placed) continue;
    for (int p = 0; p < 10; ++p) {
      Scene::VoiceSpeaker& s = cast->speakers[p];
      if (s.HoldsUnit()) continue;
      s.unitId = list[i].unitId;
      s.voiceId = list[i].pilotVoiceId;
      s.tensionLevel = list[i].tensionLevel;
      s.weaponNo = list[i].weaponNo;
      s.requestIndex = static_cast<int32_t>(i);
      s.isLeader = static_cast<uint8_t>(i == 0);
      s.isFollower = 0;
      break;
    }
  }
}

void PutSpeaker(Scene::VoiceSpeaker* s, const SceneRequest& q, int index, bool leader) {
  s->unitId = q.unitId;
  s->voiceId = q.pilotVoiceId;
  s->tensionLevel = q.tensionLevel;
  s->weaponNo = q.weaponNo;
  s->requestIndex = index;
  s->isLeader = static_cast<uint8_t>(leader);
  s->isFollower = 0;
}

// The other side's target into entry 10 (19 for a unit that is not mobile).
void PutOtherTarget(Scene::VoiceCast* cast, const SceneRecord& record, const Slate& slate) {
  const int other = 1 - static_cast<int>(record.side);
  const int index = record.side == 0 ? static_cast<int>(slate.supportIndex) : 0;
  if (const SceneRequest* q = RequestAt(slate, other, index))
    PutSpeaker(&cast->speakers[IsMobile(*q) ? 10 : 19], *q, index, false);
}

// Result and destruction scenes share the motion-class naming of the
// information record.
std::unique_ptr<SceneRecord> NewRecord() { return std::make_unique<SceneRecord>(); }

}  // namespace

Slate& GetSlate() {
  static Slate slate;
  return slate;
}

bool IsEnemySideArmy(uint32_t a, uint32_t b) { return a == 3 || a == 5 || (a == 4 && b != 3); }

uint32_t SceneKindOfPlan(uint32_t kindCode) {
  switch (kindCode) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
    case 5:
    case 7:
      return 3;
    case 4:
    case 6:
      return 4;
    case 8:
    case 9:
      return 6;
    case 10:
      return 7;
    case 11:
      return 8;
    case 12:
      return 9;
    case 14:
      return 10;
    default:
      return 0;
  }
}

int AbilityClassOf(uint32_t code) {
  if ((code >= 12 && code <= 14) || (code >= 17 && code <= 22)) return 3;
  switch (code) {
    case 1:
    case 2:
    case 7:
    case 8:
    case 15:
    case 16:
    case 23:
    case 25:
    case 30:
    case 31:
    case 32:
      return 1;
    default:
      return 0;
  }
}

bool FillSceneFiles(SceneRecord* record, const Slate& slate, const ScenePlan& plan) {
  const AnimationTable& table = GetAnimationTable();
  const SceneConditionRecord& r = plan.record;
  const SceneRequest* leader = RequestAt(slate, static_cast<int>(record->side), plan.Leader());
  bool any = false;
  for (int k = 0; k < SceneRecord::kFileCount; ++k) {
    std::string name;
    if (plan.kindCode == 7) {
      if (k == 0) name = plan.sceneName;
    } else if (plan.kindCode == 14) {
      if (k == 0) name = table.NameText(r, 3 - plan.targetIndex);
    } else {
      name = table.NameText(r, k);
      const size_t star = name.find('*');
      if (star != std::string::npos) {
        // A leader without a weapon record numbers the file 00.
        const unsigned number =
            leader != nullptr && leader->weaponRecord ? leader->weaponRecord.WeaponNo() % 100u : 0u;
        const char digits[3] = {static_cast<char>('0' + number / 10),
                                static_cast<char>('0' + number % 10), '\0'};
        name.replace(star, 1, digits);
      }
    }
    if (name.empty()) continue;
    Scene::SceneFileEntry& file = record->files[k];
    CopyText(file.name, name.c_str());
    file.voice = Voice(table.Text(r.U32(kVoiceTextIdsAt + 4 * static_cast<size_t>(k))));
    const uint8_t view = r.U8(kFileViewsAt + static_cast<size_t>(k));
    // A view byte naming no view falls back to the scene kind's view.
    file.view = view >= 1 && view <= 3 ? view - 1u : (IsTargetKind(record->sceneKind) ? 1u : 0u);
    any = true;
  }
  return any;
}

std::pair<bool, bool> ComputeHitBits(const Slate& slate, int side, uint32_t sceneKind,
                                     const ScenePlan& plan) {
  if (!IsTargetKind(sceneKind)) return {false, false};
  bool hit = false, damage = false;
  if (sceneKind == 4) {
    if (side == 0 && slate.battleKind != 0) {
      hit = damage = Slate::FirstDefenderDamaged(slate);
    } else if (const SceneRequest* q = RequestAt(slate, side, plan.Leader())) {
      hit = q->hitCount > 0;
      damage = q->attackDamage > 0;
    }
  }
  for (int i = 0; i < plan.requestCount; ++i) {
    if (const SceneRequest* q = RequestAt(slate, side, plan.requestIndices[i])) {
      hit |= q->hitCount > 0;
      damage |= q->attackDamage > 0;
    }
  }
  return {hit, damage};
}

void ClearUnitShot(Scene::UnitShot* shot) { *shot = Scene::UnitShot(); }

void FillUnitShotFromInfo(Scene::UnitShot* shot, const InfoRecord& info) {
  const InfomationTable& table = GetInfomationTable();
  shot->effectCode = info.WeaponEffectCode();
  shot->bulletModel = 0;
  PackedMotionCode::Parse(table.WeaponText(info), &shot->bulletModel);
  for (int g = 0; g < 3; ++g)
    for (int n = 0; n < 3; ++n) CopyText(shot->names[g][n], table.WeaponNameText(info, g, n));
}

void FillUnitShotFromWeapon(Scene::UnitShot* shot, const WeaponRecord& weapon) {
  shot->effectCode = weapon.EffectCode();
  shot->bulletModel = weapon.BulletModel();
  for (int g = 0; g < 3; ++g)
    for (int n = 0; n < 3; ++n)
      CopyText(shot->names[g][n], GetWeaponTable().NameText(weapon, g, n));
}

void FillActingUnits(SceneRecord* record, const Slate& slate, const ScenePlan& plan) {
  const int side = static_cast<int>(record->side);
  const uint32_t kind = record->sceneKind;
  const uint32_t animValue = plan.record.U32(kUnitAnimValueAt);
  int nextMobile = 0;
  for (int i = 0; i < plan.requestCount; ++i) {
    const int index = plan.requestIndices[i];
    const SceneRequest* q = RequestAt(slate, side, index);
    if (q == nullptr) continue;
    bool listed = false;
    for (int p = 0; p < 10; ++p)
      listed |= record->units[p].unitId != 0 && record->units[p].requestIndex == index;
    if (listed) continue;
    const int position = IsMobile(*q) ? nextMobile : 9;
    if (position > 8 && IsMobile(*q)) continue;  // nine mobile places are full
    if (IsMobile(*q)) ++nextMobile;
    Scene::SceneUnitEntry& u = record->units[position];
    u.unitId = q->modelUnitId;
    ApplyIdAlias(&u.unitId, q->weaponNo, q->hitCount > 0);
    const bool withHeight = kind == 6 || kind == 8 || kind == 9;
    FillUnitCommon(&u, *record, *q, index, q->infoRecord, withHeight ? 2 : -1);
    FillActionCodes(u.actionCodes, q->infoRecord, static_cast<int>(kind), false, 0);
    if (animValue != 0) u.animValue = animValue;
    if (side == 0 && slate.battleKind != 0 && q->infoRecord.OwnWeapon())
      FillUnitShotFromInfo(&u.shot, q->infoRecord);
    else if (q->weaponRecord)
      FillUnitShotFromWeapon(&u.shot, q->weaponRecord);
  }
}

void FillTargetUnits(SceneRecord* record, const Slate& slate, const ScenePlan& plan,
                     int abilityClass) {
  const int side = static_cast<int>(record->side);
  const int other = 1 - side;
  const uint32_t kind = record->sceneKind;
  const int role = kind == 3 ? 1 : (kind == 7 || kind == 10) ? 2 : 0;
  int targets[9];
  targets[0] = plan.targetIndex;
  for (int i = 0; i < 8; ++i) targets[i + 1] = plan.extraTargets[i];
  for (int index : targets) {
    const SceneRequest* q = RequestAt(slate, other, index);
    if (q == nullptr) continue;
    const InfoRecord info = GetInfomationTable().Find(q->modelUnitId);
    if (!info) continue;
    int position = 19;
    if (IsMobile(*q)) {
      position = 10;
      if (plan.kindCode == 10 || plan.kindCode == 14) {
        position = 18;
        for (int p = 10; p <= 18; ++p) {
          if (record->units[p].unitId == 0) {
            position = p;
            break;
          }
        }
      }
    }
    Scene::SceneUnitEntry& u = record->units[position];
    u = Scene::SceneUnitEntry();
    u.unitId = q->modelUnitId;
    ApplyIdAlias(&u.unitId, 0, false);
    FillUnitCommon(&u, *record, *q, index, info, role);
    FillActionCodes(u.actionCodes, info, static_cast<int>(kind), side == 0 && slate.supportFlag,
                    abilityClass);
    if (!record->anyDamage) {
      std::memcpy(u.actionCodes[2], u.actionCodes[1], 5);
      std::memcpy(u.actionCodes[4], u.actionCodes[3], 5);
    }
  }
}

void FillShotOnlyUnits(SceneRecord* record, const Slate& slate, const ScenePlan& plan) {
  const int side = static_cast<int>(record->side);
  if (side < 0 || side > 1) return;
  const std::vector<SceneRequest>& list = slate.requests[side];
  ScenePlan shotPlan = plan;
  shotPlan.requestCount = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const SceneRequest& q = list[i];
    bool hasUnit = false;
    for (int p = 0; p < 10; ++p) {
      Scene::SceneUnitEntry& u = record->units[p];
      if (u.unitId != 0 && u.requestIndex == static_cast<int>(i)) {
        ClearUnitShot(&u.shot);
        hasUnit = true;
        break;
      }
    }
    if (hasUnit) continue;
    for (int p = 0; p < 10; ++p) {
      Scene::SceneUnitEntry& u = record->units[p];
      if (u.unitId != 0 || u.shot.effectCode != 0 || u.shot.bulletModel != 0) continue;
      u.requestIndex = static_cast<int32_t>(i);
      if (record->isGroupBattle && q.infoRecord.OwnWeapon())
        FillUnitShotFromInfo(&u.shot, q.infoRecord);
      else if (q.weaponRecord)
        FillUnitShotFromWeapon(&u.shot, q.weaponRecord);
      break;
    }
    shotPlan.AddRequest(static_cast<int>(i));
  }
  AllocateShots(record, slate, shotPlan);
}

void BuildVoiceCast(SceneRecord* record, const Slate& slate) {
  Scene::VoiceCast cast;
  cast.stageNo = static_cast<uint32_t>(slate.stageNo);
  cast.isOpening = static_cast<uint8_t>(record->sceneKind == 1);
  const int side = static_cast<int>(record->side);
  if (record->sceneKind == 4) {
    FillCastBlock(&cast, *record, slate, 0, 1);
    FillCastBlock(&cast, *record, slate, 1, record->units[0].requestIndex != 0 ? 2 : 0);
  } else if (record->sceneKind == 5) {
    if (const SceneRequest* q = RequestAt(slate, side, 0))
      PutSpeaker(&cast.speakers[0], *q, 0, true);
    PutOtherTarget(&cast, *record, slate);
  } else if (record->isReaction != 0) {
    int lowest = -1;
    auto note = [&](const Scene::ShotEntry* entries, int count) {
      for (int i = 0; i < count; ++i)
        if (entries[i].key != 0 && entries[i].unitIndex >= 0 && entries[i].unitIndex < 10 &&
            (lowest < 0 || entries[i].unitIndex < lowest))
          lowest = entries[i].unitIndex;
    };
    note(record->shots.hitBullets, Scene::SceneShots::kHitBullets);
    note(record->shots.missBullets, Scene::SceneShots::kMissBullets);
    note(record->shots.impacts, Scene::SceneShots::kImpacts);
    if (lowest >= 0)
      if (const SceneRequest* q = RequestAt(slate, side, lowest))
        PutSpeaker(&cast.speakers[0], *q, lowest, lowest == 0);
    FillCastBlock(&cast, *record, slate, 1, lowest == 0 ? 0 : 2);
  } else {
    FillCastBlock(&cast, *record, slate, 0, 1);
    PutOtherTarget(&cast, *record, slate);
  }
  record->voiceCast = cast;
}

void FillClosingUnit(SceneRecord* record, const Slate& slate, int side, int requestIndex) {
  const SceneRequest* q = RequestAt(slate, side, requestIndex);
  if (q == nullptr) return;
  record->bgs[0] = BgEntry(q->bgIndex);
  record->withSupportDefender = static_cast<uint8_t>(side == 1 && slate.supportIndex != 0);
  record->terrainFlags = q->terrainFlags;
  record->targetIndex = IsMobile(*q) ? 0 : 9;
  Scene::SceneUnitEntry& u = record->units[record->targetIndex + (record->isReaction ? 10 : 0)];
  u.unitId = q->modelUnitId;
  FillUnitCommon(&u, *record, *q, requestIndex, q->infoRecord, 2);
  FillActionCodes(u.actionCodes, q->infoRecord, 11, false, 0);
  BuildVoiceCast(record, slate);
}

RecordList MakeSceneRecords(const BattlePreset& block, const Slate& slate, int side,
                            const PlanList& plans) {
  RecordList out;
  if (side < 0 || side > 1 || plans.empty()) return out;
  const int other = 1 - side;
  for (const std::unique_ptr<ScenePlan>& planPtr : plans) {
    const ScenePlan& plan = *planPtr;
    const uint32_t kind = SceneKindOfPlan(plan.kindCode);
    if (kind == 0) continue;
    auto record = NewRecord();
    record->sceneKind = kind;
    record->side = static_cast<uint32_t>(side);
    if (!FillSceneFiles(record.get(), slate, plan)) continue;
    const uint32_t v = record->files[0].view;
    if (v <= 1) {
      const int viewSide = static_cast<int>(v) ^ side;
      const int viewIndex = v == 0 ? plan.Leader() : plan.targetIndex;
      if (const SceneRequest* q = RequestAt(slate, viewSide, viewIndex))
        record->terrainFlags = q->terrainFlags;
    }
    const auto [hit, damage] = ComputeHitBits(slate, side, kind, plan);
    record->anyHit = hit;
    record->anyDamage = damage;
    if (side == 0) {
      record->isGroupBattle = block.U32(BattlePreset::kBattleKindAt) != 0;
      record->attackerFlag = block.U32(BattlePreset::kAttackerFlagAt) != 0;
    }
    const SceneRequest* first = RequestAt(slate, side, 0);
    const uint32_t a = first != nullptr ? first->armyCode : 0;
    const int t = plans.front()->kindCode == 14 ? plans.front()->targetIndex
                                                : static_cast<int>(Slate::TargetIndex(slate, side));
    const SceneRequest* armyTarget = RequestAt(slate, other, t);
    const uint32_t b = armyTarget != nullptr ? armyTarget->armyCode : 0;
    const SceneRequest* leader = RequestAt(slate, side, plan.Leader());
    const SceneRequest* target = RequestAt(slate, other, plan.targetIndex);
    if (IsReactionKind(kind)) {
      record->isReaction = 1;
      record->targetSide = static_cast<uint32_t>(other);
      record->targetIndex = target == nullptr || IsMobile(*target) ? 0 : 9;
      record->isEnemySide = !IsEnemySideArmy(b, a);
      AllocateShots(record.get(), slate, plan);
    } else {
      record->targetSide = static_cast<uint32_t>(side);
      record->targetIndex = leader == nullptr || IsMobile(*leader) ? 0 : 9;
      record->isEnemySide = IsEnemySideArmy(a, b);
      if (leader != nullptr) record->bgs[0] = BgEntry(leader->bgIndex);
      FillActingUnits(record.get(), slate, plan);
      if (kind == 6 || kind == 9) FillShotOnlyUnits(record.get(), slate, plan);
    }
    uint8_t strongest = 0;
    for (int i = 0; i < plan.requestCount; ++i) {
      if (const SceneRequest* q = RequestAt(slate, side, plan.requestIndices[i])) {
        if (q->abilityFx[2] != 0) record->hasSpecialFx = 1;
        strongest = std::max(strongest, q->abilityFx[0]);
      }
    }
    if (IsTargetKind(kind)) {
      record->targetDestroyed = target != nullptr && target->destroyed != 0;
      record->withSupportDefender = side == 0 && block.U32(BattlePreset::kHasSupportAt) != 0;
      if (target != nullptr) {
        const char* override = "";
        if (target->infoRecord) override = GetInfomationTable().Text(target->infoRecord.U32(136));
        record->bgs[1] = BgEntry(target->bgIndex, override);
      }
      FillTargetUnits(record.get(), slate, plan, AbilityClassOf(strongest));
    }
    for (int k = 0; k < SceneRecord::kFileCount; ++k) {
      const uint32_t code = plan.record.U32(kBgOverridesAt + 4 * static_cast<size_t>(k));
      if (code == 0 || record->files[k].name[0] == '\0') continue;
      const uint32_t view = record->files[k].view < 3 ? record->files[k].view : 0;
      record->bgs[2].code = code;
      record->bgs[2].dataA = record->bgs[view].dataA;
      record->bgs[2].dataB = record->bgs[view].dataB;
      record->files[k].view = 2;
    }
    if (kind == 2 || kind == 4)
      record->situationBits = 1;
    else if (IsReactionKind(kind))
      record->situationBits = !hit ? 2 : !damage ? 128 : 12;
    else if (kind == 6)
      record->situationBits = 32;
    BuildVoiceCast(record.get(), slate);
    if (block.U8(BattlePreset::kSimpleModeAt) == 0) {
      if (kind == 1)
        BuildCutinsKind1(record.get(), slate, plan);
      else
        BuildCutins(record.get(), slate);
    }
    out.push_back(std::move(record));
  }
  return out;
}

std::unique_ptr<SceneRecord> MakeDestructionScene(const Slate& slate, bool simple) {
  int d = -1, index = 0;
  if (const SceneRequest* q = RequestAt(slate, 0, 0); q != nullptr && q->destroyed) {
    d = 0;
  } else if (const SceneRequest* s = RequestAt(slate, 1, static_cast<int>(slate.supportIndex));
             s != nullptr && s->destroyed) {
    d = 1;
    index = static_cast<int>(slate.supportIndex);
  }
  if (d < 0) return nullptr;
  const SceneRequest& q = *RequestAt(slate, d, index);
  const std::string name = GetInfomationTable().DestructionName(q.infoRecord, q.terrainFlags);
  if (name.empty()) return nullptr;
  auto record = NewRecord();
  record->sceneKind = 5;
  record->side = static_cast<uint32_t>(1 - d);
  record->isReaction = 1;
  record->targetSide = static_cast<uint32_t>(d);
  record->targetDestroyed = 1;
  record->situationBits = 16;
  const SceneRequest* opponent = RequestAt(slate, 1 - d, 0);
  record->isEnemySide = !IsEnemySideArmy(q.armyCode, opponent != nullptr ? opponent->armyCode : 0);
  CopyText(record->files[0].name, (name + "a").c_str());
  CopyText(record->files[1].name, (name + "b").c_str());
  FillClosingUnit(record.get(), slate, d, index);
  if (!simple) BuildCutins(record.get(), slate);
  return record;
}

uint32_t ChooseResultVoice(const Slate& slate, int side, const SceneRequest& q) {
  // A unit without HP counts as wholly lost rather than dividing by zero.
  auto ratio = [](int64_t damage, int64_t hp) {
    if (hp <= 0) return damage > 0 ? 1.0 : 0.0;
    return static_cast<double>(damage) / static_cast<double>(hp);
  };
  const double r = ratio(q.damage, q.hp);
  if (!slate.counterFlag && (slate.battleKind == 1 || slate.battleKind == 2) && side >= 0 &&
      side <= 1) {
    int64_t damage = 0, hp = 0;
    for (const SceneRequest& each : slate.requests[side]) {
      damage += each.damage;
      hp += each.hp;
    }
    const double all = ratio(damage, hp);
    if (r == 0.0 && all == 0.0) return Voice("C0001");
    if (r < 0.6 && (r < 0.3 || all < 0.3)) return Voice("C0003");
    return Voice("C0004");
  }
  if (q.damage == 0) return Voice("C0001");
  const double f =
      q.hp > 0 ? static_cast<double>(int64_t{q.hp} - q.damage) / static_cast<double>(q.hp) : 0.0;
  if (f > 0.7) return Voice("C0002");
  if (f > 0.4) return Voice("C0003");
  return Voice("C0004");
}

std::unique_ptr<SceneRecord> MakeResultScene(const Slate& slate, bool simple) {
  const int c = slate.counterFlag ? 1 : 0;
  const int state = slate.GetResultState();
  int side = 0, index = 0, otherSide = 0;
  if (state == 0) {
    side = c;
    otherSide = 1 - c;
  } else {
    side = 1 - c;
    index = c != 0 ? 0 : static_cast<int>(slate.supportIndex);
    otherSide = c;
  }
  const SceneRequest* q = RequestAt(slate, side, index);
  if (q == nullptr) return nullptr;
  const std::string name = GetInfomationTable().ResultName(q->infoRecord, q->terrainFlags, state);
  if (name.empty()) return nullptr;
  const SceneRequest* opponent = RequestAt(slate, otherSide, 0);
  auto record = NewRecord();
  record->sceneKind = 11;
  record->side = record->targetSide = static_cast<uint32_t>(side);
  CopyText(record->files[0].name, name.c_str());
  record->isEnemySide = IsEnemySideArmy(q->armyCode, opponent != nullptr ? opponent->armyCode : 0);
  record->resultVoice = state == 0 ? Voice("C0009") : ChooseResultVoice(slate, side, *q);
  FillClosingUnit(record.get(), slate, side, index);
  if (!simple) BuildCutins(record.get(), slate);
  return record;
}

int Slate::GetResultState() const {
  const SceneRequest* q =
      counterFlag ? RequestAt(*this, 0, 0) : RequestAt(*this, 1, static_cast<int>(supportIndex));
  if (q == nullptr) return 2;
  if (q->destroyed) return 0;
  return q->hp - q->damage < q->hp / 2 ? 1 : 2;
}

void Slate::Clear() {
  records.clear();
  requests[0].clear();
  requests[1].clear();
  supportIndex = 0;
  counterFlag = false;
  supportFlag = false;
  hitTotals[0] = hitTotals[1] = 0;
}

namespace {

// Moves the entries whose first plan is an attack (kind 1 or 2) ahead of
// the others, from the first entry that another request than 0 leads on;
// the entries led by request 0 before it go last, in their order.
void OrderPlanLists(std::vector<PlanList>* lists) {
  if (lists->size() < 2) return;
  size_t h = 0;
  for (size_t i = 0; i < lists->size(); ++i) {
    if ((*lists)[i].front()->Leader() != 0) {
      h = i;
      break;
    }
  }
  std::vector<PlanList> attacks, others;
  for (size_t i = h; i < lists->size(); ++i) {
    const uint32_t kind = (*lists)[i].front()->kindCode;
    ((kind == 1 || kind == 2) ? attacks : others).push_back(std::move((*lists)[i]));
  }
  std::vector<PlanList> ordered;
  for (PlanList& list : attacks) ordered.push_back(std::move(list));
  for (PlanList& list : others) ordered.push_back(std::move(list));
  for (size_t i = 0; i < h; ++i) ordered.push_back(std::move((*lists)[i]));
  *lists = std::move(ordered);
}

void Append(RecordList* to, RecordList from) {
  for (auto& record : from) to->push_back(std::move(record));
}

}  // namespace

bool Slate::Build(const BattlePreset& source) {
  BattlePreset block;
  block.Clear();
  if (!block.CopyFrom(source.Bytes(), BattlePreset::kSize)) return false;
  if (!ValidatePreset(&block) || !ExpandRequests(this, &block)) return false;
  const bool simple = block.U8(BattlePreset::kSimpleModeAt) != 0;
  if (battleKind == 0) {
    std::vector<PlanList> lists[2];
    if (std::unique_ptr<ScenePlan> opening = ScenePlanner::PlanBattle(*this)) {
      PlanList only;
      only.push_back(std::move(opening));
      lists[0].push_back(std::move(only));
    }
    for (int side = 0; side < 2; ++side) {
      if (side == 1 && !counterFlag) break;
      for (size_t i = 0; i < requests[side].size(); ++i) {
        const SceneRequest& q = requests[side][i];
        if (q.isDone || q.isSupportDefender) continue;
        PlanList plans = ScenePlanner::PlanForRequest(this, side, static_cast<int>(i));
        if (!plans.empty()) lists[side].push_back(std::move(plans));
      }
    }
    OrderPlanLists(&lists[0]);
    OrderPlanLists(&lists[1]);
    ScenePlanner::CompleteSide(this, 0, &lists[0]);
    ScenePlanner::CompleteSide(this, 1, &lists[1]);
    for (int side = 0; side < 2; ++side)
      for (const PlanList& list : lists[side])
        Append(&records, MakeSceneRecords(block, *this, side, list));
  } else if (battleKind == 1 || battleKind == 2) {
    PlanList group =
        battleKind == 1 ? ScenePlanner::PlanGroupKind1(this) : ScenePlanner::PlanGroupKind2(this);
    Append(&records, MakeSceneRecords(block, *this, 0, group));
    if (counterFlag) {
      for (size_t i = 1; i < requests[1].size(); ++i)
        requests[1][i].isDone = requests[1][i].isTaken = 1;
      std::vector<PlanList> lists;
      PlanList plans = ScenePlanner::PlanForRequest(this, 1, 0);
      if (!plans.empty()) lists.push_back(std::move(plans));
      ScenePlanner::CompleteSide(this, 1, &lists);
      for (const PlanList& list : lists) Append(&records, MakeSceneRecords(block, *this, 1, list));
    }
  } else {
    return false;
  }
  if (auto destruction = MakeDestructionScene(*this, simple))
    records.push_back(std::move(destruction));
  if ((block.U8(BattlePreset::kPresetFlagsAt) & BattlePreset::kFlagNoResult) == 0)
    if (auto result = MakeResultScene(*this, simple)) records.push_back(std::move(result));
  return !records.empty();
}

bool BuildSlate(const BattlePreset* block) {
  Slate& slate = GetSlate();
  slate.Clear();
  return block != nullptr && slate.Build(*block);
}

}  // namespace Btl
