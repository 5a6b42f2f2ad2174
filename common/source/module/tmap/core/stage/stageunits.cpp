#include "common/source/module/tmap/core/stage/stageunits.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"

namespace TMap {

namespace {

constexpr uint8_t kStageUnitPool = 1;
constexpr uint8_t kGuestArmy = 1;
constexpr uint8_t kFriendArmy = 2;

// base x percent / 100 - base, the product taken in 64 bits.
int32_t StagePercentDelta(int32_t base, int32_t percent) {
  return static_cast<int32_t>(static_cast<int64_t>(base) * percent / 100 - base);
}

int32_t StagePercentOf(int32_t value, int32_t percent) {
  return static_cast<int32_t>(static_cast<int64_t>(value) * percent / 100);
}

// Takes the unit's member, machine and crew back into the pool.
void ReleaseStageMember(Military::Member* member) {
  if (member == nullptr) return;
  Military::Machine* machine = member->getMachine();
  Military::Character* crew[Military::kCrewSlots] = {};
  for (int s = 0; s < Military::kCrewSlots; ++s) crew[s] = member->getCharacter(s);
  member->release();
  if (machine != nullptr) machine->reset(Military::Machine::kResetAll);
  for (Military::Character* c : crew) {
    if (c != nullptr) c->reset(false);
  }
}

}  // namespace

StageLevelBonus StageLevelBonus::Compute(int32_t difficulty, const Database::Stage& record,
                                         uint8_t baseBonus, bool noBonus) {
  StageLevelBonus bonus;
  if (noBonus) return bonus;
  const int32_t d = std::clamp(difficulty, 0, 3);
  bonus.base = baseBonus;
  if (d > 0 && record) {
    bonus.stage = record.GetLevelValue(d - 1);
    static constexpr int32_t kAllyWarship[] = {20, 35, 40};
    static constexpr int32_t kStats[] = {50, 150, 250};
    bonus.allyWarship = kAllyWarship[d - 1];
    if (bonus.stage > 0) bonus.stats = kStats[d - 1];
  }
  return bonus;
}

int32_t StageLevelBonus::MachineLevel(int32_t added, uint8_t army, bool warship) const {
  const bool ally = warship && (army == kGuestArmy || army == kFriendArmy);
  return added + base + (ally ? allyWarship : stage);
}

int32_t StageLevelBonus::CrewLevel(int32_t added) const {
  return added + base + (stage > 0 ? stage : 0);
}

struct StageUnitBuilder::BlockState {
  Military::Group* group = nullptr;
  int32_t team = -1;
  int32_t offset = 0;
};

StageUnitBuilder::StageUnitBuilder(uint32_t seed) : rng_(seed) {
  for (int32_t c = 1; c <= kGenericClassCount; ++c) {
    const auto size = static_cast<int32_t>(GetGenericClass(c).size());
    // A list of one entry starts at 0 without a draw.
    genericNext_[static_cast<size_t>(c - 1)] = MersenneTwister::NextInt(rng_, 0, size - 1);
  }
}

int32_t StageUnitBuilder::DrawRandomClass(int32_t slot0Class) {
  for (;;) {
    const int32_t c = MersenneTwister::NextInt(rng_, 1, 9);
    if (c == 4 || c == 6 || c == 7 || c == 9 || c == slot0Class) continue;
    return c;
  }
}

Military::Group* StageUnitBuilder::StartGroup(uint8_t army) {
  Military::Buffers* pool = Military::Buffers::get(kStageUnitPool);
  Military::Group* group = pool != nullptr ? pool->allocGroup() : nullptr;
  if (group == nullptr) return nullptr;
  if (const Army* a = Army::get(army); a != nullptr) a->addGroup(group);
  groups_.push_back(group);
  return group;
}

bool StageUnitBuilder::PlaceInGroup(BlockState& st, Military::Member* member, Unit* unit) {
  if (st.team < 0) st.team = 0;
  for (;;) {
    Military::GroupTeam* team = st.group->getTeam(st.team);
    // A taken slot refuses the member: placing never evicts a unit
    // already standing in the group.
    if (team != nullptr && team->getMember(st.offset, false) == nullptr &&
        team->setMember(st.offset, member)) {
      st.offset += member->getSlotWidth();
      return true;
    }
    if (st.group->getWarship() != nullptr) return false;
    if (st.team < 1) {
      ++st.team;
      st.offset = 0;
      continue;
    }
    Military::Group* next = StartGroup(st.group->army);
    if (next == nullptr) return false;
    st.group = next;
    st.team = 0;
    st.offset = 0;
    unit->state |= Unit::kStateOverflowGroup;
  }
}

void StageUnitBuilder::ApplyGenericCrew(const StageUnitRecord& record, Unit* unit) {
  const Military::Member* member = unit->GetMember();
  int32_t slot0Class = 0;
  for (size_t s = 0; s < record.crew.size(); ++s) {
    int32_t generic = record.crew[s].genericClass;
    const Military::Character* c = member->getCharacter(static_cast<int>(s));
    if (generic == 0 || c == nullptr || !c->spec.IsGeneric()) continue;
    if (generic == 10) generic = DrawRandomClass(slot0Class);
    const auto list = GetGenericClass(generic);
    if (list.empty()) continue;
    int32_t& next = genericNext_[static_cast<size_t>(generic - 1)];
    unit->specSlots[s] = list[static_cast<size_t>(next) % list.size()];
    next = (next + 1) % static_cast<int32_t>(list.size());
    if (s == 0) slot0Class = generic;
  }
  unit->overridesD[42] = static_cast<uint8_t>(slot0Class);
}

void StageUnitBuilder::BuildBlock(const StageUnitBlock& block, uint8_t mapIndex,
                                  const StageLevelBonus& bonus,
                                  std::vector<std::unique_ptr<Unit>>* out) {
  Military::Buffers* pool = Military::Buffers::get(kStageUnitPool);
  if (pool == nullptr) return;
  BlockState st;
  const size_t firstNew = out->size();
  for (const StageUnitRecord& record : block.units) {
    if (record.groupHead) {
      Military::Group* group = StartGroup(record.army);
      if (group == nullptr) break;
      st = BlockState{group, -1, 0};
    }
    Military::Member* member = pool->allocMember();
    if (member == nullptr) break;
    const Database::MachineSpec spec = Database::FindMachineSpecByText(record.machineSpec.c_str());
    if (!record.machineSpec.empty() && spec) {
      if (Military::Machine* machine = pool->allocMachine(); machine != nullptr) {
        machine->setSpec(spec, false);
        member->setMachine(machine, false, nullptr, true);
      }
    }
    auto unit = std::make_unique<Unit>();
    member->setUnit(unit.get());
    for (size_t s = 0; s < record.crew.size(); ++s) {
      const StageCrewRecord& crew = record.crew[s];
      const Database::CharacterSpec cs = Database::FindCharacterSpecByText(crew.spec.c_str());
      if (crew.spec.empty() || !cs) continue;
      Military::Character* c = pool->allocCharacter();
      if (c == nullptr) continue;
      member->setCharacter(c, static_cast<int>(s), false);
      c->setSpec(cs, false);
      c->setLevel(std::clamp(bonus.CrewLevel(crew.levelAdded), 1, Military::Character::kMaxLevel),
                  true);
      for (int stat = 0; stat < 6; ++stat) {
        const int32_t value = c->getStat(stat);
        c->training[stat] = StagePercentDelta(value, crew.statPercent[static_cast<size_t>(stat)]);
      }
      if (bonus.stats > 0) {
        for (int stat = 0; stat < Military::Character::kStatCount; ++stat) {
          if (stat == Military::Character::kAwake && c->getStat(stat) <= 0) continue;
          c->training[stat] += bonus.stats;
        }
      }
      if (s == 0)
        unit->SetTension(static_cast<int16_t>(StagePercentOf(c->getTensionMax(), crew.mpPercent)));
      // Only personal skills 0..2 exist to be sealed.
      for (int l = 0; l < 3; ++l) {
        if ((crew.skillSeal >> l & 1u) != 0) unit->SetCrewSkillSealed(static_cast<int>(s), l, true);
      }
    }
    bool dropped = false;
    Military::Machine* machine = member->getMachine();
    if (record.groupHead) {
      if (machine != nullptr) st.group->setWarship(member);
      for (size_t slot = 0; slot < record.slotSpecs.size(); ++slot) {
        const Database::MachineSpec slotSpec =
            Database::FindMachineSpecByText(record.slotSpecs[slot].c_str());
        if (record.slotSpecs[slot].empty() || !slotSpec) continue;
        Military::Member* slotMember = pool->allocMember();
        Military::Machine* slotMachine = slotMember != nullptr ? pool->allocMachine() : nullptr;
        if (slotMachine == nullptr) {
          if (slotMember != nullptr) slotMember->release();
          continue;
        }
        slotMachine->setSpec(slotSpec, false);
        slotMember->setMachine(slotMachine, false, nullptr, true);
        Military::GroupTeam* team = st.group->getTeam(static_cast<int>(slot / 4));
        if (team == nullptr || team->getMember(static_cast<int>(slot % 4), false) != nullptr ||
            !team->setMember(static_cast<int>(slot % 4), slotMember)) {
          ReleaseStageMember(slotMember);
          continue;
        }
        auto slotUnit = std::make_unique<Unit>();
        slotMember->setUnit(slotUnit.get());
        slotUnit->settings.mapIndex = mapIndex;
        slotMachine->setLevel(
            std::clamp(bonus.MachineLevel(0, record.army, false), 1, Military::Machine::kMaxLevel),
            true);
        slotUnit->SetHp(slotUnit->GetMaxHp());
        slotUnit->SetEn(slotUnit->GetMaxEn());
        out->push_back(std::move(slotUnit));
      }
    } else {
      if (st.group == nullptr) st = BlockState{StartGroup(record.army), -1, 0};
      if (st.group == nullptr) {
        dropped = true;
      } else if (record.setting.flags & Setting1::kFlagMaster) {
        dropped = st.group->getMaster() != nullptr || !st.group->setMaster(member);
      } else {
        if (record.newTeam) {
          ++st.team;
          st.offset = 0;
          if (st.team > 1 && st.group->getWarship() == nullptr) {
            Military::Group* next = StartGroup(record.army);
            if (next != nullptr) st = BlockState{next, 0, 0};
          }
        }
        dropped = !PlaceInGroup(st, member, unit.get());
      }
    }
    if (dropped || machine == nullptr) {
      ReleaseStageMember(member);
      continue;
    }
    // The record's values, in file order.
    unit->settings = record.setting;
    unit->settings.mapIndex = mapIndex;
    unit->cell = {record.setting.cellX, record.setting.cellY};
    unit->direction = record.direction;
    unit->auxWord = record.auxWord;
    unit->restrictions = record.restrictions;
    if (member->isTeamLeader() && (record.setting.flags & Setting1::kFlagNoFormChange) == 0 &&
        machine->hasConversion(8)) {
      unit->ChangeForm(8);
    }
    const int32_t level =
        bonus.MachineLevel(record.machineLevelAdded, record.army, machine->isWarship());
    machine->setLevel(std::clamp(level, 1, Military::Machine::kMaxLevel), true);
    machine->setHp(StagePercentDelta(machine->getMaxHp(), record.maxHpPercent));
    unit->SetHp(StagePercentOf(machine->getMaxHp(), record.hpPercent));
    machine->enPoints = StagePercentDelta(machine->getMaxEn(), record.maxEnPercent);
    unit->SetEn(StagePercentOf(machine->getMaxEn(), record.enPercent));
    machine->attackPoints = StagePercentDelta(machine->getAttack(), record.attackPercent);
    machine->defensePoints = StagePercentDelta(machine->getDefense(), record.defensePercent);
    machine->mobilityPoints = StagePercentDelta(machine->getMobility(), record.mobilityPercent);
    unit->sealedWeapons = record.sealedWeapons;
    // The seal names the machine's ability slots; the unit keeps the
    // ability ids they hold in its sealed list, which its save carries and
    // which a lifted seal empties (the machine's slots stay switched on).
    const Database::MachineSpec sealedSpec = member->getMachineSpec();
    for (int j = 0; j < Database::MachineSpec::kAbilityCount; ++j) {
      if ((record.abilitySeal >> j & 1u) == 0) continue;
      const Database::MachineAbility ability = sealedSpec.GetAbility(j);
      if (ability) unit->SealAbility(ability.GetId());
    }
    for (const StageWeaponUpgrade& w : record.weaponUpgrades) {
      unit->weaponUpgrades.push_back({w.weaponNumber, static_cast<int16_t>(w.value2),
                                      static_cast<int8_t>(w.value4), w.rangeShape});
    }
    unit->overridesA = record.overridesA;
    unit->overridesB = record.overridesB;
    unit->overridesC = record.overridesC;
    unit->overridesD = record.overridesD;
    ApplyGenericCrew(record, unit.get());
    unit->ReadComSettingsFromBlocks();
    // A carrier named by slot takes this unit's start placement.
    if ((record.auxWord & 1u) == 0 && record.setting.carrierSlot >= 0 &&
        record.setting.carrierSlot < 8 && st.group != nullptr) {
      Military::Member* carrier = st.group->getTeamMember(record.setting.carrierSlot, true);
      for (size_t i = firstNew; carrier != nullptr && i < out->size(); ++i) {
        Unit* other = (*out)[i].get();
        if (other->GetMember() != carrier) continue;
        other->SetCell(unit->cell);
        other->direction = unit->direction;
        other->settings.flags = (other->settings.flags & ~Setting1::kFlagPlaceAtStart) |
                                (unit->settings.flags & Setting1::kFlagPlaceAtStart);
        other->auxWord = static_cast<uint16_t>((other->auxWord & ~1u) | (unit->auxWord & 1u));
      }
    }
    // The square follows the record's cell, group and script flags.
    if (OccupiedRangeRenderer* square = unit->GetOccupiedRenderer()) {
      square->Refresh();
      square->UpdateTexture();
    }
    out->push_back(std::move(unit));
  }
}

void StageUnitBuilder::MarkRaidGroups() {
  for (Military::Group* group : groups_) group->setRaid(group->getWarship() == nullptr);
}

void StageUnitBuilder::ReleaseAll(std::vector<std::unique_ptr<Unit>>* units) {
  // Only the map's own pool holds records the stage made (or a save of
  // them); the player's units that joined the list keep their records.
  const Military::Buffers* own = Military::Buffers::get(kStageUnitPool);
  for (auto& unit : *units) {
    Military::Member* member = unit->GetMember();
    if (own != nullptr && member != nullptr && own->indexOfMember(member) != 0xFFFF)
      ReleaseStageMember(member);
  }
  units->clear();
  for (Military::Group* group : groups_) group->release();
  groups_.clear();
}

}  // namespace TMap
