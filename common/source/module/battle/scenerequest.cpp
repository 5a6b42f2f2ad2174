#include "common/source/module/battle/scenerequest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/source/module/battle/packedids.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/voicekey.h"

namespace Btl {
namespace {

using Slot = BattlePreset::UnitSlot;

// The pilot skill whose cut-ins show the pilot's picture.
constexpr uint16_t kTensionSkillCode = 3340;

std::string IdText(uint32_t packedId) { return Database::PackedSpecId{packedId}.ToString(); }

// One of the first three skills of the pilot's character spec is the
// tension skill.
bool PilotHasTensionSkill(uint32_t pilotId) {
  const std::string text = IdText(pilotId);
  if (text.empty()) return false;
  const Database::CharacterSpec spec = Database::FindCharacterSpecByText(text.c_str());
  if (!spec) return false;
  for (int i = 0; i < 3; ++i) {
    const Database::AbilityEffectSpec skill = spec.GetSkill(i);
    if (skill && skill.GetCode() == kTensionSkillCode) return true;
  }
  return false;
}

// The attribute byte of the weapon of that number of the slot's machine;
// 0 when the machine or the weapon is unknown.
uint8_t WeaponAttribute(uint32_t slotUnit, uint32_t weaponNo) {
  const std::string text = IdText(slotUnit);
  if (text.empty() || weaponNo > 0xFF) return 0;
  const Database::MachineSpec spec = Database::FindMachineSpecByText(text.c_str());
  if (!spec) return 0;
  const Database::WeaponSpec weapon = spec.FindWeapon(static_cast<uint8_t>(weaponNo));
  return weapon ? weapon.GetAttribute() : 0;
}

// The player's own character of pool index `indexPlusOne` - 1; null for 0
// and for an index outside the own characters.
const Military::Character* OwnCharacter(uint16_t indexPlusOne) {
  const Military::Buffers* pool = Military::Buffers::get(0);
  if (pool == nullptr || indexPlusOne == 0 || indexPlusOne > pool->ownCharacterCount())
    return nullptr;
  return pool->getCharacter(static_cast<uint16_t>(indexPlusOne - 1));
}

// A hit without damage whose attack ability carries effects shows no
// damage at all: its base damage is 0.
bool AttackAbilityHidesDamage(const SceneRequest& q) {
  if (q.attackDamage != 0 || q.hitCount <= 0 || IsAbilityFxFlagged(q.abilityFx.data()))
    return false;
  const Database::AbilitySpec ability =
      Database::FindAbilitySpec(AttackAbilityOfCode(q.abilityFx[0]));
  return ability && ability.AnyEffectWordSet();
}

// The information record scenes use for a unit: its alias's when it names
// one (the alias becomes the unit), else its model's when it names one.
InfoRecord SceneInfo(uint32_t slotUnit, uint32_t* unitId, uint32_t* modelUnitId) {
  const InfomationTable& table = GetInfomationTable();
  *unitId = slotUnit;
  InfoRecord record = table.Find(slotUnit);
  if (!record) return record;
  if (record.AliasUnitId() != 0) {
    *unitId = record.AliasUnitId();
    return table.Find(*unitId);
  }
  if (record.ModelUnitId() != 0) {
    *modelUnitId = record.ModelUnitId();
    return table.Find(*modelUnitId);
  }
  return record;
}

// The first battle background of that name in the master data; 0 when
// none has it.
uint32_t BattleBgIndex(const std::string& name) {
  const int32_t count = Database::GetBattleBackgroundCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::BattleBackground bg = Database::GetBattleBackground(i);
    const char* bgName = bg ? bg.GetName() : nullptr;
    if (bgName != nullptr && name == bgName) return static_cast<uint32_t>(i);
  }
  return 0;
}

void FillFromSlot(SceneRequest* q, Slot slot, int side, int index, const BattlePreset& block) {
  const uint32_t defenseKind = block.U32(BattlePreset::kDefenseKindAt);
  q->armyCode = slot.U32(Slot::kArmyCode);
  q->unitLevel = slot.U32(Slot::kUnitLevel);
  q->pilotId = slot.U32(Slot::kPilotId);
  q->pilotLevel = slot.U32(Slot::kPilotLevel);
  q->tensionLevel = slot.U32(Slot::kTension);
  for (int c = 0; c < BattlePreset::kCrew; ++c) {
    const size_t at = 4 * static_cast<size_t>(c);
    q->crewIds[c] = slot.U32(Slot::kCrewIds + at);
    const uint32_t picture = slot.U32(Slot::kCrewPictures + at);
    const uint32_t voice = slot.U32(Slot::kCrewVoices + at);
    q->crewPictureIds[c] = picture != 0 ? picture : q->crewIds[c];
    q->crewVoiceIds[c] = voice != 0 ? voice : q->crewIds[c];
  }
  q->weaponNo = slot.U32(Slot::kWeaponNo);
  q->terrainFlags = slot.U32(Slot::kTerrainFlags);
  if (slot.U8(Slot::kTensionSkill) != 0 && PilotHasTensionSkill(q->pilotId)) q->tensionSkill = 1;
  q->maxHp = slot.S32(Slot::kMaxHp);
  q->hp = slot.S32(Slot::kHp);
  if (side == 1 || defenseKind == 0) q->damage = slot.S32(Slot::kDamage);
  if (side == 0 || defenseKind == 0) {
    q->hitCount = slot.S32(Slot::kHitCount);
    if (q->hitCount != 0) q->attackDamage = slot.S32(Slot::kAttackDamage);
    q->hitResult = slot.U32(Slot::kHitResult);
    for (int i = 0; i < 4; ++i) q->abilityFx[i] = slot.U8(Slot::kAbilityFx + i);
  }
  q->slotUnitId = slot.U32(Slot::kUnitId);
  q->sceneUnitId = q->unitId;
  if (q->modelUnitId == 0) q->modelUnitId = q->unitId;
  const uint32_t picture = slot.U32(Slot::kPilotPicture);
  const uint32_t voice = slot.U32(Slot::kPilotVoice);
  q->pilotPictureId = picture != 0 ? picture : q->pilotId;
  q->pilotVoiceId = voice != 0 ? voice : q->pilotId;
  if (q->armyCode == 0 || q->armyCode == 6) {
    for (int c = 0; c < BattlePreset::kCrew; ++c)
      q->ownCharacters[c] =
          OwnCharacter(slot.U16(Slot::kOwnCharaIndex + 2 * static_cast<size_t>(c)));
  }
  q->destroyed = static_cast<uint8_t>(slot.U32(Slot::kDestroyed) != 0);
  q->stateFlagA = slot.U8(Slot::kStateFlagA);
  q->noCutin = slot.U8(Slot::kNoCutin);
  const uint32_t offsetBits = slot.U32(Slot::kModelOffset);
  std::memcpy(&q->modelOffset, &offsetBits, sizeof(float));
  if (slot.U8(Slot::kUsedWeapon) != 0 && q->weaponNo != 0)
    q->weaponAttribute = WeaponAttribute(q->slotUnitId, q->weaponNo);
  // In 64 bits: fourteen hostile 32-bit values must not overflow.
  int64_t fxSum = 0;
  for (int i = 0; i < BattlePreset::kFx; ++i) {
    q->fxDamage[i] = slot.S32(Slot::kFxDamage + 4 * static_cast<size_t>(i));
    q->fxIds[i] = slot.U16(Slot::kFxIds + 2 * static_cast<size_t>(i));
    fxSum += q->fxDamage[i];
  }
  const int64_t base = std::clamp<int64_t>(int64_t{q->attackDamage} - fxSum, 0, INT32_MAX);
  q->baseDamage = AttackAbilityHidesDamage(*q) ? 0 : static_cast<int32_t>(base);
  const uint32_t color = slot.U32(Slot::kColor);
  if (color != 0) {
    for (int i = 0; i < 4; ++i)
      q->color[i] = static_cast<float>((color >> (24 - 8 * i)) & 0xFFu) / 255.0f;
  } else {
    q->color = ArmyColor(q->armyCode);
  }
  q->slotIndex = static_cast<uint32_t>(index);
  q->hpNow = q->hp;
}

// Gives each request its weapon record; false when a side's first request
// has none where the battle needs one.
bool WeaponPass(Slate* slate, const BattlePreset& block) {
  const WeaponTable& weapons = GetWeaponTable();
  const uint32_t defenseKind = block.U32(BattlePreset::kDefenseKindAt);
  for (int side = 0; side < 2; ++side) {
    std::vector<SceneRequest>& list = slate->requests[side];
    for (size_t j = 0; j < list.size(); ++j) {
      SceneRequest& q = list[j];
      const bool picked = side == 0 && slate->battleKind != 0;
      WeaponRecord record = picked ? weapons.PickRandom(q.unitId)
                                   : weapons.Find(q.unitId, static_cast<int>(q.weaponNo));
      if (record) {
        q.weaponRecord = record;
        const auto [linkedUnit, linked] = weapons.FindLinked(record.LinkKey());
        if (linked) {
          q.weaponRecord = linked;
          q.sceneUnitId = linkedUnit;
        }
        q.weaponNo = q.weaponRecord.WeaponNo();
        continue;
      }
      if (j != 0) continue;
      if (defenseKind == 0) return false;
      if (picked && !q.infoRecord.OwnWeapon()) return false;
    }
  }
  return true;
}

}  // namespace

std::string GetRequestCrewName(const SceneRequest& request, int crewSlot) {
  if (crewSlot < 0 || crewSlot >= BattlePreset::kCrew) return {};
  const size_t c = static_cast<size_t>(crewSlot);
  if (const Military::Character* own = request.ownCharacters[c]) {
    const char* name = own->getName();
    return name != nullptr ? name : "";
  }
  if (request.crewIds[c] == 0) return {};
  const std::string id = Database::PackedSpecId{request.crewIds[c]}.ToString();
  const Database::CharacterSpec spec = Database::FindCharacterSpecByText(id.c_str());
  const char* name = spec ? spec.GetName() : nullptr;
  return name != nullptr ? name : "";
}

std::array<float, 4> ArmyColor(uint32_t armyCode) {
  static constexpr float kColors[7][3] = {{50, 175, 255}, {95, 235, 250}, {115, 235, 120},
                                          {255, 61, 61},  {255, 200, 0},  {255, 80, 205},
                                          {225, 195, 255}};
  const float* rgb = kColors[armyCode < 7 ? armyCode : 0];
  return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
}

bool Slate::ValidatePreset(BattlePreset* block) {
  const InfomationTable& table = GetInfomationTable();
  for (int side = 0; side < 2; ++side) {
    Slot first = block->Slot(side, 0);
    if (first.U32(Slot::kUnitId) != 0 && !table.Find(first.U32(Slot::kUnitId))) return false;
  }
  for (int side = 0; side < 2; ++side) {
    for (int index = 1; index < BattlePreset::kSlotsPerSide; ++index) {
      Slot slot = block->Slot(side, index);
      if (slot.InUse() && !table.Find(slot.U32(Slot::kUnitId))) slot.Put32(Slot::kInUse, 0);
    }
  }
  return true;
}

bool Slate::ExpandRequests(Slate* slate, BattlePreset* block) {
  const uint32_t defenseKind = block->U32(BattlePreset::kDefenseKindAt);
  const uint32_t hasSupport = block->U32(BattlePreset::kHasSupportAt);
  slate->battleKind = block->U32(BattlePreset::kBattleKindAt);
  uint32_t supportIndex = 0;
  for (int side = 0; side < 2; ++side) {
    slate->requests[side].clear();
    slate->hitTotals[side] = 0;
    for (int index = 0; index < BattlePreset::kSlotsPerSide; ++index) {
      Slot slot = block->Slot(side, index);
      if (slot.U32(Slot::kUnitId) == 0 || slot.U32(Slot::kPilotId) == 0) {
        if (index == 0) return false;
        continue;
      }
      if (index != 0 && !slot.InUse()) continue;
      const bool support = side == 1 && index == BattlePreset::kSupportSlot;
      if (support && hasSupport == 0) continue;
      SceneRequest q;
      q.infoRecord = SceneInfo(slot.U32(Slot::kUnitId), &q.unitId, &q.modelUnitId);
      if (!q.infoRecord) continue;
      FillFromSlot(&q, slot, side, index, *block);
      if (support) {
        q.isSupportDefender = 1;
        supportIndex = static_cast<uint32_t>(slate->requests[1].size());
      }
      if (side == 0 && slate->battleKind == 2 && index != 0 && !slate->requests[0].empty())
        q.bgIndex = slate->requests[0][0].bgIndex;
      else
        q.bgIndex = BattleBgIndex(slot.BgName());
      if (side == 0 || (defenseKind == 0 && !support))
        slate->hitTotals[side] += slot.S32(Slot::kHitCount);
      slate->requests[side].push_back(q);
    }
  }
  slate->supportIndex = slate->hitTotals[0] == 0 ? 0 : supportIndex;
  slate->counterFlag =
      defenseKind == 0 && !slate->requests[1].empty() && slate->requests[1][0].destroyed == 0;
  slate->supportFlag = defenseKind == 2 || hasSupport != 0;
  slate->defenseKind = defenseKind;
  slate->stageNo = static_cast<int32_t>(block->U32(BattlePreset::kStageNoAt));
  return WeaponPass(slate, *block);
}

}  // namespace Btl
