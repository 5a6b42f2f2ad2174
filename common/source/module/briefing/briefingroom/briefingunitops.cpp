#include "common/source/module/briefing/briefingroom/briefingunitops.h"

#include <algorithm>

#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/system/random/sharedrandom.h"

namespace BriefingRoom {
namespace {

// Byte offset of a development entry's required level.
constexpr size_t kDevelopLevelAt = 8;
constexpr int32_t kFirstSeriesGroup = 1;
constexpr int32_t kLastSeriesGroup = 4;

// A larger unit takes more team slots: from below 5 to 5 or more, or from
// 5 to 6.
bool NeedsMoreSlots(uint8_t from, uint8_t to) {
  return (from < 5 && to >= 5) || (from == 5 && to >= 6);
}

void SetFormLock(Military::Machine* machine, const Database::MachineSpec& target) {
  if (target.FollowsPilot())
    machine->lock |= kFormLockBit;
  else
    machine->lock &= static_cast<uint8_t>(~kFormLockBit);
}

}  // namespace

// ---- Design ---------------------------------------------------------------------------

Database::MachineSpec FindDesignResult(const Military::Machine* a, const Military::Machine* b) {
  if (a == nullptr || b == nullptr || !a->spec || !b->spec) return {};
  const Database::MachineDesign design =
      Database::MachineDesignList::Find(a->getProductId(), b->getProductId());
  if (!design) return {};
  return Database::FindMachineSpec(design.GetDesignedId());
}

std::vector<DesignEntry> BuildDesignEntries() {
  std::vector<DesignEntry> entries;
  // The used slots once, so the pair loop does not ask the roster again.
  std::vector<std::pair<int32_t, Military::Machine*>> units;
  for (int32_t slot = 0; slot < Briefing::BBUnitList::kCount; ++slot) {
    if (Military::Machine* machine = Briefing::BBUnitList::GetMachine(slot))
      units.emplace_back(slot, machine);
  }
  for (size_t i = 0; i < units.size(); ++i) {
    for (size_t j = i + 1; j < units.size(); ++j) {
      const Database::MachineSpec result = FindDesignResult(units[i].second, units[j].second);
      if (!result || Briefing::IsInProductList(result.GetId(), true)) continue;
      const bool listed = std::any_of(entries.begin(), entries.end(), [&](const DesignEntry& e) {
        return e.result.GetId() == result.GetId();
      });
      if (listed) continue;
      DesignEntry entry;
      entry.ordinal = static_cast<int32_t>(entries.size());
      entry.indexA = units[i].first;
      entry.indexB = units[j].first;
      entry.machineA = units[i].second;
      entry.machineB = units[j].second;
      entry.result = result;
      entries.push_back(entry);
    }
  }
  return entries;
}

bool IsDesignRegistered(const Database::MachineSpec& result) {
  return result && Briefing::ProductListUnits::Get().ContainsMachine(result.GetProductId());
}

bool RegisterDesignResult(const Database::MachineSpec& result) {
  if (!result || IsDesignRegistered(result)) return false;
  return Briefing::RegisterUnitProduct(result.GetProductId(), true);
}

int32_t RegisterDesignResults(const std::vector<DesignEntry>& entries) {
  int32_t registered = 0;
  for (const DesignEntry& entry : entries) {
    if (RegisterDesignResult(entry.result)) ++registered;
  }
  if (registered > 0) Achievement::OnDesignRegistered(Briefing::GetCampaignRecords());
  return registered;
}

// ---- Development ----------------------------------------------------------------------

std::vector<DevelopTarget> GetDevelopTargets(const Military::Machine* machine) {
  std::vector<DevelopTarget> targets;
  if (machine == nullptr || !machine->spec) return targets;
  const Database::MachineDevelop record =
      Database::MachineDevelopList::Find(machine->getProductId());
  if (!record) return targets;
  for (int i = 0; i < record.GetEntryCount(); ++i) {
    const uint8_t* entry = record.GetEntry(i);
    if (entry == nullptr) break;  // past the table's end
    targets.push_back({record.GetEntryId(i), static_cast<int8_t>(entry[kDevelopLevelAt])});
  }
  return targets;
}

bool CanDevelop(const Military::Machine* machine, const DevelopTarget& target) {
  return machine != nullptr && target.level <= machine->level;
}

Database::MachineSpec ConfirmDevelopment(const DevelopTarget& target) {
  const Database::MachineSpec spec = Database::FindMachineSpec(target.id);
  if (!spec) return {};
  if (!Briefing::IsUnitInProductList(spec.GetId()))
    Briefing::RegisterUnitProduct(spec.GetId(), true);
  return spec;
}

void RemoveUnequippableParts(Military::Machine* machine) {
  if (machine == nullptr) return;
  for (int slot = 0; slot < Military::Machine::kPartSlots; ++slot) {
    const Military::OptionPart* part = machine->getOptionPart(slot);
    if (part != nullptr && !machine->canTakeOptionPart(part)) machine->clearSlot(slot);
  }
}

uint8_t ChangeMachineSpec(Military::Machine* machine, const Database::MachineSpec& target,
                          uint8_t resetMask) {
  if (machine == nullptr || !target) return kSeatNone;
  const uint8_t oldSize = machine->getSizeClass();
  const uint8_t newSize = target.GetSizeClass();
  if (oldSize != newSize) {
    if (NeedsMoreSlots(oldSize, newSize)) {
      const int32_t slot = Briefing::BBUnitList::IndexOf(machine);
      if (slot >= 0 && slot < Briefing::BBUnitList::kCount)
        Briefing::BBGroupSaveList::RemoveTeamMachine(Briefing::BBUnitList::PoolIndexOf(machine));
    }
    if (Military::Member* member = machine->getMember()) {
      member->dropMachine();
      SetFormLock(machine, target);
      machine->setSpecPointer(target, false);
      machine->reset(resetMask);
      RemoveUnequippableParts(machine);
      bool moved = false;
      if (!member->setMachine(machine, false, &moved, false)) return kSeatNone;
      return moved ? kSeatMoved : kSeatKept;
    }
  }
  SetFormLock(machine, target);
  machine->setSpecPointer(target, true);
  machine->reset(resetMask);
  RemoveUnequippableParts(machine);
  return kSeatKept;
}

uint8_t ApplyDevelopment(Military::Machine* machine, const Database::SpecId& target) {
  const Database::MachineSpec spec = Database::FindMachineSpec(target);
  if (machine == nullptr || !spec) return kSeatNone;
  Achievement::OnDevelop(Briefing::GetCampaignRecords());
  return ChangeMachineSpec(machine, spec, 2);
}

// ---- Exchange -------------------------------------------------------------------------

int32_t GetSpecExchangeValue(const Database::MachineSpec& spec) {
  if (!spec) return 0;
  const float sum =
      static_cast<float>(spec.GetBaseHp()) / 100.0f + static_cast<float>(spec.GetBaseEn()) +
      static_cast<float>(spec.GetBaseAttack()) + static_cast<float>(spec.GetBaseDefense()) +
      static_cast<float>(spec.GetBaseMobility());
  return static_cast<int32_t>(sum);
}

ExchangePool BuildExchangePool() {
  ExchangePool pool;
  const int32_t count = Database::GetUnitSpecCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::MachineSpec spec = Database::GetUnitSpec(i);
    if (!spec || spec.IsWarship() || spec.IsSfs() || !spec.IsSellable() || !spec.IsExchangeable())
      continue;
    const int32_t value = GetSpecExchangeValue(spec);
    auto group = std::find_if(pool.begin(), pool.end(),
                              [value](const ExchangePoolGroup& g) { return g.value == value; });
    if (group == pool.end()) {
      pool.push_back({value, {}});
      group = std::prev(pool.end());
    }
    group->specs.push_back(spec);
  }
  std::stable_sort(
      pool.begin(), pool.end(),
      [](const ExchangePoolGroup& a, const ExchangePoolGroup& b) { return a.value < b.value; });
  return pool;
}

int32_t GetSeriesGroup(const Database::MachineSpec& spec) {
  if (!spec) return 0;
  const Database::Series series = Database::FindSeries(spec.GetId().series);
  return series ? series.GetGroup() : 0;
}

int32_t GetMachineWorth(Military::Machine* machine) {
  if (machine == nullptr) return 0;
  // Measured on the product's spec; the machine's own spec pointer goes
  // back afterwards whether or not the product's spec was found.
  const Database::MachineSpec own = machine->spec;
  if (const Database::MachineSpec product = Database::FindUnitSpec(machine->getProductId()))
    machine->setSpecPointer(product, false);
  const int32_t worth = Database::CalcTable::ComputeLevelledValue(machine);
  machine->setSpecPointer(own, false);
  return worth;
}

Database::MachineSpec DrawOffer(Military::Machine* machine, const ExchangePool& pool,
                                int32_t seriesGroup) {
  if (machine == nullptr || !machine->spec) return {};
  const int32_t worth = GetMachineWorth(machine);
  const auto holdsGroup = [seriesGroup](const ExchangePoolGroup& g) {
    return std::any_of(g.specs.begin(), g.specs.end(), [seriesGroup](const auto& spec) {
      return GetSeriesGroup(spec) == seriesGroup;
    });
  };
  std::vector<const ExchangePoolGroup*> kept;
  for (const ExchangePoolGroup& group : pool) {
    if (group.value > worth) break;
    if (holdsGroup(group)) kept.push_back(&group);
  }
  if (kept.empty()) {
    for (auto it = pool.rbegin(); it != pool.rend(); ++it)
      if (holdsGroup(*it)) kept.push_back(&*it);
  }
  const Database::SpecId product = machine->getProductId();
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    std::vector<Database::MachineSpec> candidates;
    for (const Database::MachineSpec& spec : (*it)->specs) {
      if (spec.GetId() != product && GetSeriesGroup(spec) == seriesGroup)
        candidates.push_back(spec);
    }
    if (candidates.empty()) continue;
    const int16_t seed = static_cast<int16_t>(Briefing::BBUnitList::GetValueSeed(machine));
    MersenneTwister engine(static_cast<uint32_t>(static_cast<int32_t>(seed)));
    return candidates[MersenneTwister::NextIndex(engine, static_cast<uint32_t>(candidates.size()))];
  }
  return {};
}

std::vector<Database::MachineSpec> DrawOffers(Military::Machine* machine,
                                              const ExchangePool& pool) {
  std::vector<Database::MachineSpec> offers;
  for (int32_t group = kFirstSeriesGroup; group <= kLastSeriesGroup; ++group) {
    if (const Database::MachineSpec offer = DrawOffer(machine, pool, group))
      offers.push_back(offer);
  }
  return offers;
}

uint8_t ApplyExchange(Military::Machine* machine, const Database::MachineSpec& target) {
  if (machine == nullptr || !target) return kSeatNone;
  Briefing::AddUnitProfile(target.GetId());
  Achievement::OnExchange(Briefing::GetCampaignRecords());
  return ChangeMachineSpec(machine, target, 4);
}

}  // namespace BriefingRoom
