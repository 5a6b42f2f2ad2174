#include "common/source/module/database/rostersort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"

namespace Briefing {
namespace {

// The outcome of one comparison: the natural order of the two values
// (negative: the first is smaller), and whether that order stands in
// either direction (free entries last, members without a group last ...).
struct Order {
  int sign = 0;
  bool fixed = false;
};

template <typename T>
Order Natural(T a, T b) {
  return {a < b ? -1 : (b < a ? 1 : 0), false};
}
Order Fixed(int sign) { return {sign, true}; }

// One comparator slot: an order function and whether the key puts larger
// values first.
template <typename Record>
struct Slot {
  std::function<Order(const Record&, const Record&)> compare;
  bool inverted = false;
};

template <typename Record>
struct Keys {
  std::vector<Slot<Record>> slots;  // at most three
  std::function<Order(const Record&, const Record&)> fallback;
  bool ascending = true;

  // Negative when a goes before b.
  int Compare(const Record& a, const Record& b) const {
    for (const Slot<Record>& slot : slots) {
      const Order o = slot.compare(a, b);
      if (o.sign == 0) continue;
      const bool up = ascending != slot.inverted;
      return o.fixed || up ? o.sign : -o.sign;
    }
    const Order o = fallback(a, b);
    return o.fixed || ascending ? o.sign : -o.sign;
  }
};

// Reorders the section's `count` entries of `size` bytes: used entries
// (resolved to records) in key order, then the free ones in their order.
template <typename Record>
void SortSection(int section, int count, size_t size,
                 const std::function<std::optional<Record>(const uint8_t*)>& resolve,
                 const Keys<Record>& keys) {
  uint8_t* base = GetSection(section);
  if (base == nullptr) return;
  struct Item {
    int index;
    std::optional<Record> record;
  };
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    items.push_back({i, resolve(base + size * static_cast<size_t>(i))});
  std::stable_sort(items.begin(), items.end(), [&keys](const Item& a, const Item& b) {
    if (!a.record || !b.record) return a.record.has_value() && !b.record.has_value();
    return keys.Compare(*a.record, *b.record) < 0;
  });
  std::vector<uint8_t> copy(base, base + size * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    std::memcpy(base + size * static_cast<size_t>(i),
                copy.data() + size * static_cast<size_t>(items[static_cast<size_t>(i)].index),
                size);
}

// ---- Machines --------------------------------------------------------------------

using MachineRef = const Military::Machine*;

std::optional<MachineRef> ResolveMachine(const uint8_t* entry) {
  const Military::Buffers* pool = Military::Buffers::get(0);
  const uint16_t index = Database::ReadU16(entry, 0);
  const Military::Machine* m =
      pool != nullptr && index != Military::kNoIndex ? pool->getMachine(index) : nullptr;
  return m != nullptr ? std::optional<MachineRef>(m) : std::nullopt;
}

int32_t Strength(const Military::Machine& m) {
  int32_t value = m.getMaxHp() / 100 + m.getMaxEn() + m.getMove();
  if (!m.isSfs()) value += m.getAttack() + m.getDefense() + m.getMobility();
  return value;
}

int32_t GroupIndexOf(const Military::Group* g) {
  const Military::Buffers* pool = Military::Buffers::get(0);
  return g != nullptr && pool != nullptr ? pool->indexOfGroup(g) : Military::kNoIndex;
}

// Group order: members without a group after every other.
Order ByGroup(int32_t a, int32_t b) {
  const bool noneA = a == Military::kNoIndex;
  const bool noneB = b == Military::kNoIndex;
  if (noneA || noneB) return Fixed(noneA == noneB ? 0 : (noneA ? 1 : -1));
  return Natural(a, b);
}

// The aptitude comparison over the terrains chosen by the first two
// aptitude keys (none chosen: the general aptitude, then the first
// terrain that differs).
Order ByAptitude(const Military::Machine& a, const Military::Machine& b, int k1, int k2) {
  auto apt = [](const Military::Machine& m, int t) { return m.getAptitude(t, false); };
  if (k1 >= 0) {
    const int sa = apt(a, k1) * 100 + (k2 >= 0 ? apt(a, k2) : 0);
    const int sb = apt(b, k1) * 100 + (k2 >= 0 ? apt(b, k2) : 0);
    if (sa != sb) return Natural(sa, sb);
    if (sa != 0) return {};
  }
  auto general = [&apt](const Military::Machine& m) {
    return apt(m, 0) >= 3 && (apt(m, 1) >= 3 || apt(m, 2) >= 3) ? apt(m, 0) + apt(m, 1) + apt(m, 2)
                                                                : 0;
  };
  const int ga = general(a), gb = general(b);
  if (ga != 0 || gb != 0) return Natural(ga, gb);
  for (int t = 0; t < 5; ++t) {
    if (apt(a, t) != 0 || apt(b, t) != 0) return Natural(apt(a, t), apt(b, t));
  }
  return {};
}

Keys<MachineRef> MachineKeys(std::span<const uint32_t> keys, bool ascending, bool units,
                             bool levelled) {
  Keys<MachineRef> k;
  k.ascending = ascending;
  k.fallback = [](MachineRef a, MachineRef b) {
    return Natural(a->spec.GetListOrder(), b->spec.GetListOrder());
  };
  // The two shared kinds: the first two chosen terrains, the first two
  // chosen size classes.
  auto terrains = std::make_shared<std::array<int, 2>>(std::array<int, 2>{-1, -1});
  auto classes = std::make_shared<std::array<int, 2>>(std::array<int, 2>{-1, -1});
  bool aptitudeSlot = false, sizeSlot = false;
  auto value = [&k](bool inverted, auto get) {
    k.slots.push_back(
        {[get](MachineRef a, MachineRef b) { return Natural(get(*a), get(*b)); }, inverted});
  };
  for (size_t i = 0; i < keys.size() && i < 3; ++i) {
    const uint32_t key = keys[i];
    if (key >= 100290 && key <= 100330 && (key - 100290) % 10 == 0) {
      const int terrain = static_cast<int>((key - 100290) / 10);
      if ((*terrains)[0] < 0) {
        (*terrains)[0] = terrain;
      } else if ((*terrains)[1] < 0) {
        (*terrains)[1] = terrain;
      }
      if (aptitudeSlot) continue;
      aptitudeSlot = true;
      k.slots.push_back({[terrains](MachineRef a, MachineRef b) {
                           return ByAptitude(*a, *b, (*terrains)[0], (*terrains)[1]);
                         },
                         true});
      continue;
    }
    static constexpr struct {
      uint32_t key;
      int sizeClass;
    } kSizeKeys[] = {{101231, 1}, {101241, 2}, {101251, 3}, {101261, 5}, {101271, 6}};
    const auto size = std::find_if(std::begin(kSizeKeys), std::end(kSizeKeys),
                                   [key](const auto& s) { return s.key == key; });
    if (units && size != std::end(kSizeKeys)) {
      if ((*classes)[0] < 0) {
        (*classes)[0] = size->sizeClass;
      } else if ((*classes)[1] < 0) {
        (*classes)[1] = size->sizeClass;
      }
      if (sizeSlot) continue;
      sizeSlot = true;
      k.slots.push_back({[classes](MachineRef a, MachineRef b) {
                           auto v = [&classes](const Military::Machine& m) {
                             const int c = m.getSizeClass();
                             if (c == (*classes)[0]) return 255;
                             if (c == (*classes)[1]) return 0;
                             return c;
                           };
                           return Natural(v(*a), v(*b));
                         },
                         false});
      continue;
    }
    switch (key) {
      case 100560:
        value(true, [](const Military::Machine& m) { return m.getMaxHp(); });
        break;
      case 100570:
        value(true, [](const Military::Machine& m) { return m.getMaxEn(); });
        break;
      case 100580:
        value(true, [](const Military::Machine& m) { return m.isSfs() ? 0 : m.getAttack(); });
        break;
      case 100590:
        value(true, [](const Military::Machine& m) { return m.isSfs() ? 0 : m.getDefense(); });
        break;
      case 100600:
        value(true, [](const Military::Machine& m) { return m.isSfs() ? 0 : m.getMobility(); });
        break;
      case 100610:
        value(true, [](const Military::Machine& m) { return m.getMove(); });
        break;
      case 107100:
        value(true, [](const Military::Machine& m) { return Strength(m); });
        break;
      case 107110:
        k.slots.push_back(
            {[](MachineRef a, MachineRef b) { return ByAptitude(*a, *b, -1, -1); }, true});
        break;
      case 101040:
        value(false, [](const Military::Machine& m) { return m.spec.GetSortKey(); });
        break;
      case 102210:
        if (levelled) value(true, [](const Military::Machine& m) { return m.level; });
        break;
      case 107120:
        value(false, [](const Military::Machine& m) { return m.getSpecId().series; });
        break;
      case 107242:
        k.slots.push_back({[](MachineRef a, MachineRef b) {
                             return ByGroup(GroupIndexOf(a->getGroup()),
                                            GroupIndexOf(b->getGroup()));
                           },
                           false});
        break;
      case 107061:
        if (units) value(false, [](const Military::Machine& m) { return m.getSizeClass(); });
        break;
      default:
        break;  // an unknown key leaves its slot empty
    }
  }
  return k;
}

void SortMachines(int section, int count, size_t size, std::span<const uint32_t> keys,
                  bool ascending, bool units, bool levelled) {
  SortSection<MachineRef>(section, count, size, &ResolveMachine,
                          MachineKeys(keys, ascending, units, levelled));
}

// ---- Characters ------------------------------------------------------------------

using CharaRef = const Military::Character*;

std::optional<CharaRef> ResolveCharacter(const uint8_t* entry) {
  const Military::Buffers* pool = Military::Buffers::get(0);
  const uint16_t index = Database::ReadU16(entry, 0);
  const Military::Character* c =
      pool != nullptr && index != Military::kNoIndex ? pool->getCharacter(index) : nullptr;
  return c != nullptr ? std::optional<CharaRef>(c) : std::nullopt;
}

Keys<CharaRef> CharacterKeys(std::span<const uint32_t> keys, bool ascending) {
  // Key id to stat index (Shot, Martial, Defense, Response, Awake,
  // Command, Assistance, Communication, Steering, Maintenance, Charm).
  static constexpr struct {
    uint32_t key;
    int stat;
  } kStats[] = {{100790, 0}, {100800, 1}, {100810, 2}, {100820, 3}, {100830, 4}, {100780, 5},
                {100840, 6}, {100841, 7}, {100842, 8}, {100843, 9}, {100850, 10}};
  Keys<CharaRef> k;
  k.ascending = ascending;
  k.fallback = [](CharaRef a, CharaRef b) {
    return Natural(a->spec.GetListOrder(), b->spec.GetListOrder());
  };
  for (size_t i = 0; i < keys.size() && i < 3; ++i) {
    const uint32_t key = keys[i];
    const auto stat = std::find_if(std::begin(kStats), std::end(kStats),
                                   [key](const auto& s) { return s.key == key; });
    if (stat != std::end(kStats)) {
      const int s = stat->stat;
      k.slots.push_back(
          {[s](CharaRef a, CharaRef b) { return Natural(a->getStat(s), b->getStat(s)); }, true});
      continue;
    }
    switch (key) {
      case 101040:
        // Own characters have no place in the name order: after all
        // others, in pool order among themselves.
        k.slots.push_back({[](CharaRef a, CharaRef b) {
                             const int ownA = a->getMyIndex(), ownB = b->getMyIndex();
                             if (ownA >= 0 || ownB >= 0) {
                               if (ownA >= 0 && ownB >= 0)
                                 return Fixed(ownA < ownB ? -1 : ownA > ownB);
                               return Fixed(ownA >= 0 ? 1 : -1);
                             }
                             return Natural(a->spec.GetSortKey(), b->spec.GetSortKey());
                           },
                           false});
        break;
      case 102210:
        k.slots.push_back(
            {[](CharaRef a, CharaRef b) { return Natural(a->level, b->level); }, true});
        break;
      case 107062:
        k.slots.push_back({[](CharaRef a, CharaRef b) {
                             int64_t sa = 0, sb = 0;
                             for (int s = 0; s < Military::Character::kStatCount; ++s) {
                               sa += a->getStat(s);
                               sb += b->getStat(s);
                             }
                             return Natural(sa, sb);
                           },
                           true});
        break;
      case 107120:
        k.slots.push_back({[](CharaRef a, CharaRef b) {
                             return Natural(a->getSpecId().series, b->getSpecId().series);
                           },
                           false});
        break;
      case 107242:
        k.slots.push_back({[](CharaRef a, CharaRef b) {
                             const Military::Member* ma = a->getMember();
                             const Military::Member* mb = b->getMember();
                             return ByGroup(GroupIndexOf(ma ? ma->getGroup() : nullptr),
                                            GroupIndexOf(mb ? mb->getGroup() : nullptr));
                           },
                           false});
        break;
      default:
        break;
    }
  }
  return k;
}

// ---- Option parts ------------------------------------------------------------------

using PartRef = const Military::OptionPart*;

std::optional<PartRef> ResolvePart(const uint8_t* entry) {
  const Military::Buffers* pool = Military::Buffers::get(0);
  const uint16_t index = Database::ReadU16(entry, 0);
  const Military::OptionPart* p =
      pool != nullptr && index != Military::kNoIndex ? pool->getOptionPart(index) : nullptr;
  return p != nullptr ? std::optional<PartRef>(p) : std::nullopt;
}

Database::AbilitySpec SpecOf(PartRef p) { return Database::FindAbilitySpec(p->getAbilityId()); }

// The effect category of a part: the first of these bits its effect
// carries, 128 when it carries none of them.
int EffectCategory(PartRef p) {
  static constexpr uint16_t kOrder[] = {1, 2, 4, 8, 16, 32, 64, 256, 128};
  const Database::AbilitySpec spec = SpecOf(p);
  for (uint16_t bit : kOrder)
    if (spec.testBits(bit)) return bit;
  return 128;
}

// The category chosen by an effect-category key; 0 for the key that
// chooses none, -1 for any other key.
int ChosenCategory(uint32_t key) {
  if (key >= 107063 && key <= 107069) return 1 << (key - 107063);
  if (key == 102710) return 128;
  if (key == 107240) return 0;
  return -1;
}

// The effect-category order: by category, except that parts of the
// category chosen in slot 0, then those of the one chosen in slot 1, come
// first.
Order ByEffectCategory(PartRef a, PartRef b, const std::array<int, 2>& chosen) {
  const int ca = EffectCategory(a), cb = EffectCategory(b);
  int sa = ca < cb ? -1 : (ca > cb ? 1 : 0);
  int sb = -sa;
  for (size_t slot = 0; slot < chosen.size(); ++slot) {
    if (chosen[slot] <= 0) continue;
    const int score = slot == 0 ? -3 : -2;
    if (ca == chosen[slot]) sa = score;
    if (cb == chosen[slot]) sb = score;
  }
  return Natural(sa, sb);
}

Keys<PartRef> PartKeys(std::span<const uint32_t> keys, bool ascending) {
  Keys<PartRef> k;
  k.ascending = ascending;
  k.fallback = [](PartRef a, PartRef b) {
    return Natural(static_cast<int16_t>(a->getAbilityId()),
                   static_cast<int16_t>(b->getAbilityId()));
  };
  auto types = std::make_shared<std::array<int, 2>>(std::array<int, 2>{-1, -1});
  bool typeSlot = false;
  auto type = [](PartRef p) { return static_cast<int>(SpecOf(p).GetPlacement()); };
  // The categories chosen in slots 0 and 1.
  auto categories = std::make_shared<std::array<int, 2>>(std::array<int, 2>{0, 0});
  for (size_t i = 0; i < keys.size() && i < 3; ++i) {
    const uint32_t key = keys[i];
    if (const int category = ChosenCategory(key); category >= 0) {
      if (k.slots.size() < categories->size()) (*categories)[k.slots.size()] = category;
      k.slots.push_back(
          {[categories](PartRef a, PartRef b) { return ByEffectCategory(a, b, *categories); },
           false});
      continue;
    }
    const int chosen = key == 100151 ? 1 : key == 102540 ? 2 : key == 102650 ? 3 : 0;
    if (chosen != 0) {
      if ((*types)[0] < 0) {
        (*types)[0] = chosen;
      } else if ((*types)[1] < 0) {
        (*types)[1] = chosen;
      }
      if (typeSlot) continue;
      typeSlot = true;
      k.slots.push_back({[types, type](PartRef a, PartRef b) {
                           auto v = [&](PartRef p) {
                             const int t = type(p);
                             if (t == (*types)[0]) return -1;
                             if (t == (*types)[1]) return 0;
                             return t;
                           };
                           return Natural(v(a), v(b));
                         },
                         false});
      continue;
    }
    switch (key) {
      case 107230:
        k.slots.push_back(
            {[type](PartRef a, PartRef b) { return Natural(type(a), type(b)); }, false});
        break;
      case 100990:
        k.slots.push_back({[](PartRef a, PartRef b) {
                             return Natural(SpecOf(a).GetPriceValue() * 100,
                                            SpecOf(b).GetPriceValue() * 100);
                           },
                           true});
        break;
      case 101040:
        k.slots.push_back({[](PartRef a, PartRef b) {
                             return Natural(SpecOf(a).GetLanguageValue(),
                                            SpecOf(b).GetLanguageValue());
                           },
                           false});
        break;
      case 107241:
        k.slots.push_back({[](PartRef a, PartRef b) {
                             const Military::Machine* ma = a->getMachine();
                             const Military::Machine* mb = b->getMachine();
                             return ByGroup(GroupIndexOf(ma ? ma->getGroup() : nullptr),
                                            GroupIndexOf(mb ? mb->getGroup() : nullptr));
                           },
                           true});
        break;
      default:
        break;
    }
  }
  return k;
}

// ---- Captures ------------------------------------------------------------------------

struct Capture {
  Database::SpecId id;
  bool isNew;
};

std::optional<Capture> ResolveCapture(const uint8_t* entry) {
  const Database::SpecId id = Database::ReadSpecId(entry, 0);
  if (id.IsNone()) return std::nullopt;
  return Capture{id, entry[8] != 0};
}

bool IsPart(const Capture& c) { return BBCaptureList::IsOptionPart(c.id); }

// A machine's grade: the strength of its spec with the spec's own ability
// bonuses.
int32_t SpecGrade(const Database::MachineSpec& s) {
  const int32_t hp = s.GetBaseHp() + s.GetAbilityHpBonus(s.GetBaseHp());
  int32_t grade = hp / 100 + s.GetBaseEn() + s.GetAbilityEnBonus(s.GetBaseEn()) + s.GetMove();
  if (!s.IsSfs())
    grade += s.GetBaseAttack() + s.GetAbilityAttackBonus(s.GetBaseAttack()) + s.GetBaseDefense() +
             s.GetAbilityDefenseBonus(s.GetBaseDefense()) + s.GetBaseMobility() +
             s.GetAbilityMobilityBonus(s.GetBaseMobility());
  return grade;
}
uint16_t PartId(const Capture& c) { return static_cast<uint16_t>(c.id.second); }

// Machines before option parts; within a kind the given values.
template <typename MachineValue, typename PartValue>
Order ByKind(const Capture& a, const Capture& b, MachineValue machine, PartValue part) {
  if (IsPart(a) != IsPart(b)) return Fixed(IsPart(a) ? 1 : -1);
  if (IsPart(a)) return Natural(part(a), part(b));
  return Natural(machine(Database::FindMachineSpec(a.id)),
                 machine(Database::FindMachineSpec(b.id)));
}

Keys<Capture> CaptureKeys(std::span<const uint32_t> keys, bool ascending) {
  Keys<Capture> k;
  k.ascending = ascending;
  auto listOrder = [](const Database::MachineSpec& s) { return s.GetListOrder(); };
  k.fallback = [listOrder](const Capture& a, const Capture& b) {
    return ByKind(a, b, listOrder, PartId);
  };
  for (size_t i = 0; i < keys.size() && i < 3; ++i) {
    switch (keys[i]) {
      case 101000:
        k.slots.push_back({[listOrder](const Capture& a, const Capture& b) {
                             if (a.isNew != b.isNew) return Fixed(a.isNew ? -1 : 1);
                             Order o = ByKind(a, b, listOrder, PartId);
                             o.fixed = true;
                             return o;
                           },
                           false});
        break;
      case 101040:
        k.slots.push_back({[](const Capture& a, const Capture& b) {
                             return ByKind(
                                 a, b,
                                 [](const Database::MachineSpec& s) { return s.GetSortKey(); },
                                 [](const Capture& c) {
                                   return Database::FindAbilitySpec(PartId(c)).GetLanguageValue();
                                 });
                           },
                           false});
        break;
      case 107071:
        k.slots.push_back({[](const Capture& a, const Capture& b) {
                             return ByKind(a, b, SpecGrade, [](const Capture& c) {
                               return Database::FindAbilitySpec(PartId(c)).GetCategory();
                             });
                           },
                           true});
        break;
      case 107072:
        k.slots.push_back(
            {[](const Capture& a, const Capture& b) {
               return ByKind(
                   a, b,
                   [](const Database::MachineSpec& s) { return s.GetPriceHundreds() * 100 / 2; },
                   [](const Capture& c) {
                     return Database::FindAbilitySpec(PartId(c)).GetPriceValue() * 10;
                   });
             },
             true});
        break;
      case 107120:
        k.slots.push_back(
            {[](const Capture& a, const Capture& b) {
               return ByKind(
                   a, b, [](const Database::MachineSpec& s) { return s.GetId().series; }, PartId);
             },
             false});
        break;
      default:
        break;
    }
  }
  return k;
}

}  // namespace

void SortUnitList(std::span<const uint32_t> keys, bool ascending) {
  SortMachines(kUnitList, BBUnitList::kCount, BBUnitList::kEntrySize, keys, ascending, true, true);
}
void SortWarshipList(std::span<const uint32_t> keys, bool ascending) {
  SortMachines(kWarshipList, BBWarshipList::kCount, BBWarshipList::kEntrySize, keys, ascending,
               false, true);
}
void SortSFSList(std::span<const uint32_t> keys, bool ascending) {
  SortMachines(kSfsList, BBSFSList::kCount, 6, keys, ascending, false, false);
}
void SortCharaList(std::span<const uint32_t> keys, bool ascending) {
  SortSection<CharaRef>(kCharaList, BBCharaList::kCount, 88, &ResolveCharacter,
                        CharacterKeys(keys, ascending));
}
void SortOPartsList(std::span<const uint32_t> keys, bool ascending) {
  SortSection<PartRef>(kOptionPartsList, BBOPartsList::kCount, 6, &ResolvePart,
                       PartKeys(keys, ascending));
}
void SortCaptureList(std::span<const uint32_t> keys, bool ascending) {
  SortSection<Capture>(kCaptureList, BBCaptureList::kCount, 16, &ResolveCapture,
                       CaptureKeys(keys, ascending));
}

CaptureComparator MakeCaptureComparator(std::span<const uint32_t> keys, bool ascending) {
  return [k = CaptureKeys(keys, ascending)](const Database::SpecId& a, bool aNew,
                                            const Database::SpecId& b, bool bNew) {
    return k.Compare(Capture{a, aNew}, Capture{b, bNew});
  };
}

}  // namespace Briefing
