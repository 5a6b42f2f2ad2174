#include "common/source/module/battle/battlepreset.h"

#include <cstring>

#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/tablebytes.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/file/file.h"
#include "native/log.h"

namespace Btl {

namespace {

// Attack abilities in rank order (rank = index + 1).
constexpr uint16_t kAttackAbilities[32] = {160, 165, 180, 190,  200, 210, 220, 230, 240,  241, 250,
                                           290, 291, 300, 310,  320, 330, 331, 340, 350,  360, 361,
                                           370, 211, 950, 1010, 130, 170, 260, 380, 1170, 1200};
constexpr uint16_t kGuardAbilities[6] = {190, 200, 210, 220, 230, 240};

// Role codes of a participant (its action kind).
constexpr uint8_t kRoleCrewAttack = 1;
constexpr uint8_t kRoleSideAttack = 2;
constexpr uint8_t kRoleEvade = 3;
constexpr uint8_t kRoleGuard = 4;
constexpr uint8_t kRoleCover = 6;
// The pilot ability the HUD marks once the tension reaches level 4.
constexpr uint16_t kTensionSkill = 3340;

uint32_t PackSpec(const Database::SpecId& id) {
  if (id.IsNone()) return 0;
  Database::PackedSpecId packed;
  packed.Parse(Database::formatSpecId(id).c_str());
  return packed.value;
}

// Level x 100 / 99 on the level as a signed 16-bit number, truncated.
uint32_t RescaleLevel(int level) {
  return static_cast<uint32_t>(static_cast<int16_t>(level) * 100 / 99);
}

uint32_t PackColor(const std::array<float, 4>& c) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const auto channel = static_cast<uint32_t>(static_cast<int32_t>(c[i] * 255.0f)) & 0xFFu;
    out |= channel << (24 - 8 * i);
  }
  return out;
}

}  // namespace

uint32_t TerrainCodeToFlags(const char* code) {
  if (code == nullptr) return 1;
  static const struct {
    const char* text;
    uint32_t flags;
  } kCodes[] = {{"s", 1}, {"g", 2}, {"um", 32}, {"sx", 64}, {"gx", 128}};
  for (const auto& c : kCodes) {
    if (std::strcmp(code, c.text) == 0) return c.flags;
  }
  return 1;
}

uint8_t AttackAbilityCode(uint16_t abilityId) {
  for (int i = 0; i < 32; ++i) {
    if (kAttackAbilities[i] == abilityId) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

uint8_t GuardAbilityCode(uint16_t abilityId) {
  for (int i = 0; i < 6; ++i) {
    if (kGuardAbilities[i] == abilityId) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

uint16_t AttackAbilityOfCode(uint8_t code) {
  return code >= 1 && code <= 32 ? kAttackAbilities[code - 1] : 0;
}

void RankAbilityEntries(const std::vector<Military::OptionPart>& entries, bool flagged,
                        uint8_t fx[4]) {
  // Ids 190..240 rank both ways; the entry's guard mark decides.
  for (const Military::OptionPart& entry : entries) {
    const uint16_t id = entry.getAbilityId();
    if (entry.isGuard()) {
      const uint8_t guard = GuardAbilityCode(id);
      if (guard > fx[1]) fx[1] = guard;
      continue;
    }
    const uint8_t attack = AttackAbilityCode(id);
    if (attack != 0) {
      if (attack > fx[0]) {
        fx[0] = attack;
        fx[3] = static_cast<uint8_t>((fx[3] & ~1u) | (flagged ? 1u : 0u));
      }
    } else if (id == 110) {
      fx[2] = 1;
    } else if (id == 120) {
      fx[2] = 2;
    }
  }
}

// ---- UnitSlot ----

uint32_t BattlePreset::UnitSlot::U32(size_t at) const { return TableBytes::U32(b_ + at); }
uint16_t BattlePreset::UnitSlot::U16(size_t at) const { return TableBytes::U16(b_ + at); }
void BattlePreset::UnitSlot::Put32(size_t at, uint32_t v) { TableBytes::Put32(b_ + at, v); }
void BattlePreset::UnitSlot::Put16(size_t at, uint16_t v) { TableBytes::Put16(b_ + at, v); }

void BattlePreset::UnitSlot::Clear() {
  Put32(kUnitId, 0);
  Put32(kPilotId, 0);
  Put32(kPilotVoice, 0);
  Put32(kPilotPicture, 0);
  for (int i = 0; i < kCrew; ++i) {
    Put32(kCrewIds + 4 * i, 0);
    Put32(kCrewVoices + 4 * i, 0);
    Put32(kCrewPictures + 4 * i, 0);
  }
}

std::string BattlePreset::UnitSlot::BgName() const {
  const auto* text = reinterpret_cast<const char*>(b_ + kBgName);
  return std::string(text, strnlen(text, kBgNameChars));
}

void BattlePreset::UnitSlot::SetBgName(const char* name) {
  std::memset(b_ + kBgName, 0, 8);
  if (name != nullptr) std::memcpy(b_ + kBgName, name, strnlen(name, kBgNameChars));
}

// ---- BattlePreset ----

uint32_t BattlePreset::U32(size_t at) const { return TableBytes::U32(bytes_.data() + at); }
void BattlePreset::Put32(size_t at, uint32_t v) { TableBytes::Put32(bytes_.data() + at, v); }

BattlePreset::UnitSlot BattlePreset::Slot(int side, int slot) {
  // Out-of-range indices stop at the last slot of the last side rather
  // than reaching the battle-wide fields behind the slots.
  side = side < 0 ? 0 : (side > 1 ? 1 : side);
  slot = slot < 0 ? 0 : (slot >= kSlotsPerSide ? kSlotsPerSide - 1 : slot);
  return UnitSlot(bytes_.data() + kSideOffset[side] + kSlotSize * static_cast<size_t>(slot));
}

void BattlePreset::Clear() {
  bytes_.fill(0);
  Put32(0, kMagic);
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < kSlotsPerSide; ++i) Slot(side, i).Clear();
  }
}

void BattlePreset::ClampSlotValues() {
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < kSlotsPerSide; ++i) {
      UnitSlot slot = Slot(side, i);
      if (slot.S32(UnitSlot::kHitCount) < 0) slot.PutS32(UnitSlot::kHitCount, 0);
    }
  }
}

bool BattlePreset::CopyFrom(const uint8_t* data, size_t size) {
  if (data == nullptr || size != kSize || TableBytes::U32(data) != kMagic) return false;
  std::memcpy(bytes_.data(), data, kSize);
  return true;
}

void BattlePreset::FillSlot(UnitSlot slot, const Combat::BattleParticipant& p,
                            const BattleData& data) {
  const Military::Member* m = p.member;
  slot.Put32(UnitSlot::kInUse, 1);
  const MapUnitFacts facts = data.describe ? data.describe(p) : MapUnitFacts{};
  slot.Put32(UnitSlot::kColor, PackColor(facts.color));
  slot.Put32(UnitSlot::kTension, p.tensionLevel <= 5 ? p.tensionLevel : 2);
  uint32_t terrain = TerrainCodeToFlags(facts.terrainCode.c_str());
  const GameState::MapUnit* unit = p.GetUnit();
  const Database::CellAttribute cell =
      unit != nullptr ? unit->GetCellAttribute() : Database::CellAttribute();
  if (cell && cell.HasFlag(8)) {
    if (terrain == 1) terrain = 8;
    if (terrain == 2) terrain = 16;
  }
  slot.Put32(UnitSlot::kTerrainFlags, terrain);
  if (cell) {
    const Database::BattleBackground bg =
        terrain == 32 ? cell.GetBattleBackground2() : cell.GetBattleBackground1();
    if (bg && bg.GetName() != nullptr) slot.SetBgName(bg.GetName());
  }
  slot.Put32(UnitSlot::kDestroyed, p.IsDestroyed() ? 1 : 0);
  slot.Put8(UnitSlot::kStateFlagA, (p.resultFlags & 0x04) != 0 ? 1 : 0);
  slot.Put8(UnitSlot::kNoCutin,
            unit != nullptr && (unit->GetSecondStateByte() & 0x04) != 0 ? 0 : 1);
  slot.PutS32(UnitSlot::kDamage, p.damageTaken);
  const Database::WeaponSpec& weapon = p.weapon.spec;
  slot.Put32(UnitSlot::kWeaponNo, weapon ? weapon.GetNumber() : 0);
  slot.Put32(UnitSlot::kWeaponShots, weapon ? weapon.GetCount() : 1);
  if (m == nullptr) return;

  slot.Put32(UnitSlot::kUnitId, PackSpec(m->getMachineSpecId()));
  slot.Put32(UnitSlot::kPilotId, PackSpec(m->getPilotSpecId()));
  slot.Put32(UnitSlot::kUnitLevel, RescaleLevel(m->getMachineLevel()));
  slot.Put32(UnitSlot::kPilotLevel, RescaleLevel(m->getPilotLevel()));
  for (int crew = 0; crew < kCrew; ++crew) {
    const Military::Character* c = m->getCharacter(crew);
    if (c == nullptr) continue;
    const uint32_t voice = PackSpec(c->getVoiceId());
    const uint32_t picture = PackSpec(c->getPictureId());
    if (crew == 0) {
      slot.Put32(UnitSlot::kPilotVoice, voice);
      slot.Put32(UnitSlot::kPilotPicture, picture);
      slot.Put8(UnitSlot::kTensionSkill,
                c->hasEffect(kTensionSkill) && c->getTensionLevel() >= 4 ? 1 : 0);
    }
    slot.Put32(UnitSlot::kCrewVoices + 4 * crew, voice);
    slot.Put32(UnitSlot::kCrewPictures + 4 * crew, picture);
    slot.Put32(UnitSlot::kCrewIds + 4 * crew, PackSpec(c->getSpecId()));
    if (c->isMyCharacter()) {
      slot.Put16(UnitSlot::kOwnCharaIndex + 2 * crew, static_cast<uint16_t>(c->getMyIndex() + 1));
    }
  }
  slot.Put32(UnitSlot::kArmyCode,
             m->isGroupMaster() ? 6u : static_cast<uint32_t>(Army::indexOf(m->getArmy())));
  const Military::Machine* machine = m->getMachine();
  if (unit != nullptr) {
    slot.PutS32(UnitSlot::kMaxHp, unit->GetMaxHp());
    slot.PutS32(UnitSlot::kHp, unit->GetHp());
  } else if (machine != nullptr) {
    slot.PutS32(UnitSlot::kMaxHp, machine->getMaxHp());
    slot.PutS32(UnitSlot::kHp, machine->getCurrentHp());
  }
}

void BattlePreset::ApplyRecords(const Combat::CombatResolver& resolver,
                                const int (&slotOf)[2][kSlotsPerSide]) {
  const uint32_t kind = U32(kBattleKindAt);
  const bool areaAttack = kind == 1 || kind == 2;
  for (int r = 0; r < resolver.GetAttackRecordCount(); ++r) {
    const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(r);
    if (record == nullptr) continue;
    for (int side = 0; side < 2; ++side) {
      if (side == 0 && areaAttack) continue;
      const auto& list = side == 0 ? resolver.GetSideA() : resolver.GetSideB();
      for (size_t j = 0; j < list.size() && j < kSlotsPerSide; ++j) {
        const int target = slotOf[side][j];
        if (target < 0) continue;
        const Combat::BattleParticipant* p = &list[j];
        std::vector<UnitSlot> into;
        if (record->attacker == p) into.push_back(Slot(side, target));
        if (areaAttack && side == 1 && record->defender == p) into.push_back(Slot(0, target));
        for (size_t k = 0; k < into.size(); ++k) {
          UnitSlot slot = into[k];
          slot.PutS32(UnitSlot::kHitCount, record->hits);
          slot.PutS32(UnitSlot::kAttackDamage, record->damage);
          if ((record->flags & Combat::AttackFlag::kCritical) != 0) {
            slot.Put32(UnitSlot::kHitResult, 1);
          } else if ((record->flags & Combat::AttackFlag::kCriticalMax) != 0) {
            slot.Put32(UnitSlot::kHitResult, 2);
          }
          for (int fx = 0; fx < kRecordFx; ++fx) {
            const bool has = static_cast<size_t>(fx) < record->effectsA.size();
            slot.Put16(UnitSlot::kFxIds + 2 * fx, has ? record->effectsA[fx].GetCode() : 0);
            slot.PutS32(UnitSlot::kFxDamage + 4 * fx, record->attackerContribution[fx]);
          }
          if (record->attacker != p || k != 0) continue;
          slot.Put8(UnitSlot::kUsedWeapon,
                    (record->flags & Combat::AttackFlag::kSpecial) != 0 ? 1 : 0);
          uint8_t fxBytes[4] = {0, 0, 0, 0};
          RankAbilityEntries(record->partsUsed, (record->flags & Combat::AttackFlag::kReduced) != 0,
                             fxBytes);
          for (int b = 0; b < 4; ++b) slot.Put8(UnitSlot::kAbilityFx + b, fxBytes[b]);
        }
      }
    }
  }
}

bool BattlePreset::BuildFromMap(const BattleData* data) {
  if (data == nullptr || data->resolver == nullptr) return false;
  const Combat::CombatResolver& resolver = *data->resolver;
  Clear();
  Put32(kStageNoAt, static_cast<uint32_t>(data->stageNo));
  int slotOf[2][kSlotsPerSide];
  for (int side = 0; side < 2; ++side) {
    const auto& list = side == 0 ? resolver.GetSideA() : resolver.GetSideB();
    int running = 0;
    for (int j = 0; j < kSlotsPerSide; ++j) slotOf[side][j] = -1;
    for (size_t j = 0; j < list.size() && j < kSlotsPerSide; ++j) {
      const Combat::BattleParticipant& p = list[j];
      int target = running;
      if (side == 1 && j > 0 && p.action == kRoleGuard) target = kSupportSlot;
      // A participant with no slot left is not shown.
      if (target >= kSlotsPerSide || (target == kSupportSlot && Slot(side, target).InUse())) {
        continue;
      }
      slotOf[side][j] = target;
      FillSlot(Slot(side, target), p, *data);
      if (target != kSupportSlot) ++running;
    }
  }
  if (!resolver.GetSideA().empty()) {
    const Combat::BattleParticipant& first = resolver.GetSideA().front();
    const uint32_t kind = first.action == kRoleCrewAttack   ? 1u
                          : first.action == kRoleSideAttack ? 2u
                                                            : 0u;
    Put32(kBattleKindAt, kind);
    Put32(kAttackerFlagAt, first.HasPowerFlag() ? 1u : 0u);
    if (kind != 0) {
      for (int i = 0; i < kSlotsPerSide; ++i) Slot(0, i).Put32(UnitSlot::kWeaponShots, 1);
    }
  }
  if (!resolver.GetSideB().empty()) {
    const Combat::BattleParticipant& first = resolver.GetSideB().front();
    uint32_t defense = 3;
    if (first.action == Combat::kWeaponAttack || first.action == kRoleCrewAttack) defense = 0;
    if (first.action == kRoleEvade) defense = 1;
    if (first.action == kRoleGuard) defense = 2;
    if (first.action == kRoleCover) {
      const GameState::MapUnit* unit = first.GetUnit();
      defense = unit != nullptr && (unit->GetStateWord() & 0x10u) != 0 ? 3u : 4u;
    }
    Put32(kDefenseKindAt, defense);
  }
  ApplyRecords(resolver, slotOf);
  Put32(kHasSupportAt, Slot(1, kSupportSlot).U32(UnitSlot::kUnitId) != 0 ? 1u : 0u);
  return true;
}

std::string PresetPath(const char* name) {
  return std::string("data/tmap/battlePreset/") + (name != nullptr ? name : "") + ".bvp";
}

bool LoadPresetFile(const char* path, BattlePreset* out) {
  uint32_t size = 0;
  uint8_t* bytes = File::LoadWholeFileSync(path, &size);
  if (bytes == nullptr) {
    native::Log("## Btl::BattlePreset - %s could not be read\n", path);
    return false;
  }
  const bool ok = out->CopyFrom(bytes, size);
  File::FreeBuffer(bytes);
  if (!ok) {
    native::Log("## Btl::BattlePreset - %s is no battle preset (size %u)\n", path,
                static_cast<unsigned>(size));
  }
  return ok;
}

}  // namespace Btl
