#include "common/source/module/battle/cutins.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/voiceselection.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/random/sharedrandom.h"
#include "engine/platform/filesystem/path.h"

namespace Btl {
namespace {

constexpr size_t kCrossCutinAt = 238, kCrewCrossOrderAt = 239, kCrewCrossSlotsAt = 240;
constexpr uint8_t kSpecialMask = 128, kCharaMask = 64;
constexpr uint8_t kSituationMasks[6] = {2, 1, 32, 4, 8, 16};

const SceneRequest* RequestAt(const Slate& slate, int side, int index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  const std::vector<SceneRequest>& list = slate.requests[side];
  return static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}

bool GeneralPackageExists(uint32_t id) {
  const std::string path = GeneralCutinPath(id);
  return !path.empty() && dav::filesystem::Exists(dav::filesystem::Path(path));
}

// The first six characters of the cockpit name (the field is not
// terminated when all six are used; readers bound it).
void CopyCockpit(char (&out)[6], const SceneRequest& q) {
  std::memset(out, 0, sizeof(out));
  const char* name = q.infoRecord ? GetInfomationTable().CockpitName(
                                        q.infoRecord, static_cast<int>(q.tensionLevel))
                                  : "";
  std::memcpy(out, name, strnlen(name, sizeof(out)));
}

// The display name of the player's own character in a crew slot; null
// when the slot holds none (the name then comes from the character spec).
const char* OwnName(const SceneRequest& q, int crewSlot) {
  const Military::Character* own = q.ownCharacters[static_cast<size_t>(crewSlot)];
  return own != nullptr ? own->getName() : nullptr;
}

// The pilot's face in cut-ins: the picture for own characters and pilots
// with the tension skill, else the pilot; through the cut-in-same table.
uint32_t PilotFace(const SceneRequest& q) {
  const bool picture = q.tensionSkill != 0 || q.ownCharacters[0] != nullptr;
  return GetCutinSameTable().Map(picture ? q.pilotPictureId : q.pilotId);
}

void DrawLayouts(Scene::CutinSlot* slot) {
  slot->crossKindA = static_cast<uint32_t>(MersenneTwister::NextInt(GetSharedRandom(), 0, 2));
  slot->crossKindB = static_cast<uint32_t>(MersenneTwister::NextInt(GetSharedRandom(), 0, 2));
}

}  // namespace

std::string GeneralCutinPath(uint32_t charaId) {
  const std::string text = Database::PackedSpecId{charaId}.ToString();
  if (text.empty()) return text;
  return "data/battle/cutin/general_chara/" + text + "_lip.zip";
}

std::string GetCockpitBgName(uint32_t bgCode) {
  const Scene::SceneCockpitBgData* table = Scene::GetCockpitBgData();
  return table != nullptr ? table->Value(bgCode) : std::string();
}

SceneRequest MakeCutinRequest(const SceneRequest& q) {
  SceneRequest copy = q;
  copy.pilotId = PilotFace(q);
  return copy;
}

bool CutinMatches(const CutinRecord& entry, const Scene::SceneRecord& record, const Slate& slate,
                  const SceneRequest& q, uint8_t mask) {
  if ((entry.Mask() & mask) == 0) return false;
  if (entry.Type() == 2 && record.isEnemySide) return false;
  const uint32_t army = q.armyCode;
  switch (entry.Army()) {
    case 1:
      if (!(army == 0 || army == 2 || army == 6)) return false;
      break;
    case 2:
      if (army != 1) return false;
      break;
    case 3:
      if (army >= 3 && army <= 5) return false;
      break;
    case 4:
      if (army == 0 || army == 2 || army == 6) return false;
      break;
    default:
      break;
  }
  if (q.tensionLevel != 0 && q.tensionLevel < entry.Tension() + 1u) return false;
  if (entry.UnitCond() != 0 && !MatchIdOrSet(entry.UnitCond(), q.unitId)) return false;
  if (entry.WeaponCond() != 0 &&
      !MatchSubKeyOrSet(entry.WeaponCond(), q.unitId, static_cast<int>(q.weaponNo)))
    return false;
  if (!MatchIdOrSet(entry.Owner(), q.pilotId)) return false;
  if (entry.StageCond() != 0 &&
      MatchCodeOrSet(entry.StageCond(), static_cast<uint32_t>(slate.stageNo)))
    return false;
  if (entry.TargetCond() != 0) {
    const int side = static_cast<int>(record.side);
    const SceneRequest* target =
        RequestAt(slate, 1 - side, static_cast<int>(Slate::TargetIndex(slate, side)));
    if (target == nullptr || !MatchIdOrSet(entry.TargetCond(), target->pilotId)) return false;
  }
  return true;
}

bool FindCharaCutin(Scene::CharaCutin* out, const Scene::SceneRecord& record, const Slate& slate,
                    const SceneRequest& q, uint8_t mask, uint8_t* type) {
  const CutinTable& table = GetCutinTable();
  for (const CutinRecord& entry : table.FindAll(q.pilotId)) {
    if (!CutinMatches(entry, record, slate, q, mask)) continue;
    *out = Scene::CharaCutin();
    const char* name = table.GetName(entry);
    std::strncpy(out->name, name != nullptr ? name : "", sizeof(out->name) - 1);
    out->chara = q.pilotId;
    out->voiceChara = q.pilotVoiceId;
    out->displayName = OwnName(q, 0);
    CopyCockpit(out->cockpit, q);
    if (type != nullptr) *type = entry.Type();
    return true;
  }
  return false;
}

void BuildSpecialCutins(Scene::SceneRecord* record, const Slate& slate, const SceneRequest& q) {
  const uint32_t focus = record->targetIndex + (record->isReaction ? 10u : 0u);
  const bool leads =
      focus < Scene::SceneRecord::kUnitCount && record->units[focus].requestIndex == 0;
  const uint8_t tension = q.weaponRecord ? q.weaponRecord.CutinTension() : 0;
  if (!leads && tension != 1 && !(tension >= 2 && tension < q.tensionLevel)) return;
  if (FindCharaCutin(&record->cutins.special, *record, slate, q, kSpecialMask))
    record->cutins.hasSpecial = 1;
  uint8_t type = 0;
  Scene::CutinSlot& slot = record->cutins.slots[0];
  if (FindCharaCutin(&slot.chara, *record, slate, q, kCharaMask, &type)) {
    slot.kind = 1;
    slot.mirror = type == 1 ? 0 : record->isEnemySide;
  }
}

void BuildGeneralCutin(Scene::SceneRecord* record, const Slate& slate, const SceneRequest& q) {
  int slotIndex = 1;
  uint32_t situation = 0;
  switch (record->sceneKind) {
    case 3: {
      bool fired = false;
      for (const Scene::ShotEntry& e : record->shots.hitBullets)
        fired |= e.key != 0 && e.unitIndex == 0;
      for (const Scene::ShotEntry& e : record->shots.missBullets)
        fired |= e.key != 0 && e.unitIndex == 0;
      if (!fired) return;
      situation = record->anyDamage ? 1 : 0;
      break;
    }
    case 4:
      situation = record->anyDamage ? 1 : 0;
      break;
    case 5:
      situation = 2;
      break;
    case 11: {
      slotIndex = 0;
      const int state = slate.GetResultState();
      situation = state == 0 ? 5 : state == 1 ? 4 : 3;
      break;
    }
    default:
      return;
  }
  Scene::CutinSlot& slot = record->cutins.slots[slotIndex];
  if (FindCharaCutin(&slot.chara, *record, slate, q, kSituationMasks[situation])) {
    slot.kind = 1;
    slot.chara.hasGeneralKind = 1;
    slot.chara.generalKind = situation;
  } else if (q.pilotId != 0 && GeneralPackageExists(q.pilotId)) {
    slot.kind = 2;
    slot.generalChara = q.pilotId;
    slot.generalVoiceChara = q.pilotVoiceId;
    slot.generalName = OwnName(q, 0);
    CopyCockpit(slot.generalCockpit, q);
    slot.generalKind = situation;
  } else {
    return;
  }
  slot.mirror = slotIndex == 0 ? record->isEnemySide : !record->isEnemySide;
}

void BuildCrewCross(Scene::SceneRecord* record, const SceneRequest& q,
                    const SceneConditionRecord& animation) {
  Scene::CutinSlot cross;
  DrawLayouts(&cross);
  std::vector<int> order;
  const uint8_t mode = animation.U8(kCrewCrossOrderAt);
  if (mode == 1) {
    for (int c = 0; c < 6; ++c)
      if (animation.U32(kCrewCrossSlotsAt + 4 * static_cast<size_t>(c)) != 0) order.push_back(c);
  } else {
    order = {0, 1, 2, 3, 4, 5};
    if (mode == 0) {
      ShuffleShared(order);
    } else {
      std::vector<int> rest(order.begin() + 1, order.end());
      ShuffleShared(rest);
      std::copy(rest.begin(), rest.end(), order.begin() + 1);
    }
  }
  int taken = 0;
  for (int c : order) {
    if (taken >= 4) break;
    const size_t at = static_cast<size_t>(c);
    if (q.crewIds[at] == 0) continue;
    const bool picture = (c == 0 && q.tensionSkill != 0) || q.ownCharacters[at] != nullptr;
    const uint32_t face = GetCutinSameTable().Map(picture ? q.crewPictureIds[at] : q.crewIds[at]);
    if (!GeneralPackageExists(face)) continue;
    Scene::CrossChara& chara = cross.crossCharas[taken++];
    chara.present = 1;
    chara.chara = face;
    chara.voiceChara = q.crewVoiceIds[at];
    chara.displayName = OwnName(q, c);
    chara.voice = ChooseVoiceLine(GetVoiceTable(), record->voiceCast, 9, q.armyCode,
                                  chara.voiceChara, 0x4B0000u, 0, 5);
    CopyCockpit(chara.cockpit, q);
  }
  if (taken < 2) return;
  cross.kind = 3;
  cross.mirror = record->isEnemySide;
  record->cutins.slots[0] = cross;
}

void BuildUnitCross(Scene::SceneRecord* record, const Slate& slate) {
  Scene::CutinSlot cross;
  DrawLayouts(&cross);
  const std::vector<SceneRequest>& side0 = slate.requests[0];
  std::vector<int> order;
  for (int p = 0; p < 10; ++p) {
    const Scene::SceneUnitEntry& u = record->units[p];
    if (u.unitId != 0 && u.voiceIds[0] != 0) order.push_back(u.requestIndex);
  }
  for (size_t i = 0; i < side0.size(); ++i)
    if (std::find(order.begin(), order.end(), static_cast<int>(i)) == order.end())
      order.push_back(static_cast<int>(i));
  int taken = 0;
  for (int index : order) {
    if (taken >= 4) break;
    const SceneRequest* s = RequestAt(slate, 0, index);
    if (s == nullptr || s->noCutin) continue;
    const uint32_t face = PilotFace(*s);
    if (face == 0 || !GeneralPackageExists(face)) continue;
    Scene::CrossChara& chara = cross.crossCharas[taken++];
    chara.present = 1;
    chara.chara = face;
    chara.voiceChara = s->pilotVoiceId;
    chara.displayName = OwnName(*s, 0);
    chara.voice = ChooseUnitVoiceLine(GetVoiceTable(), record->voiceCast, index, s->armyCode,
                                      chara.voiceChara, index == 0 ? 0x550000u : 0x560000u, 1, 5);
    CopyCockpit(chara.cockpit, *s);
  }
  if (taken < 2) return;
  cross.kind = 3;
  cross.mirror = record->isEnemySide;
  record->cutins.slots[0] = cross;
}

void BuildCutins(Scene::SceneRecord* record, const Slate& slate) {
  const uint32_t focus = record->targetIndex + (record->isReaction ? 10u : 0u);
  if (focus >= Scene::SceneRecord::kUnitCount) return;
  const SceneRequest* found =
      RequestAt(slate, static_cast<int>(record->targetSide), record->units[focus].requestIndex);
  const uint32_t kind = record->sceneKind;
  if (kind == 8 || kind == 9) {
    BuildUnitCross(record, slate);
    return;
  }
  if (found == nullptr) return;
  SceneRequest q = *found;
  q.pilotId = GetCutinSameTable().Map(q.pilotId);
  if (kind == 2 || kind == 6) {
    if (!q.noCutin) BuildSpecialCutins(record, slate, q);
  } else if (kind == 4) {
    const int side = static_cast<int>(record->side);
    const SceneRequest* other =
        RequestAt(slate, 1 - side, side == 0 ? static_cast<int>(slate.supportIndex) : 0);
    if (other != nullptr && !other->noCutin)
      BuildGeneralCutin(record, slate, MakeCutinRequest(*other));
    if (!q.noCutin) BuildSpecialCutins(record, slate, q);
  } else if (!q.noCutin) {
    BuildGeneralCutin(record, slate, q);
  }
}

void BuildCutinsKind1(Scene::SceneRecord* record, const Slate& slate, const ScenePlan& plan) {
  const SceneRequest* q = RequestAt(slate, 0, record->units[record->targetIndex % 10].requestIndex);
  if (plan.record.U8(kCrossCutinAt) == 0) {
    if (plan.requestCount > 1) {
      BuildUnitCross(record, slate);
    } else if (q != nullptr && !q->noCutin) {
      BuildSpecialCutins(record, slate, MakeCutinRequest(*q));
    }
  } else if (q != nullptr && !q->noCutin) {
    BuildCrewCross(record, *q, plan.record);
  }
}

}  // namespace Btl
