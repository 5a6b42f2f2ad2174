#pragma once
// Test support for the game rules: builders of the master tables the
// rules read (the ability list with its descriptions, machines, weapons,
// range shapes, machine growth, characters and the formula tables) from
// small records given in the test, written into a real data folder and
// loaded by the start-up load.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/testsupport/tablebytes.h"

namespace RulesTest {

using Database::SpecId;
using DatabaseTest::Image;
using DatabaseTest::TableHeader;

// A 132-byte description: 16-bit values and bytes by offset.
struct Description {
  std::map<size_t, int16_t> values;
  std::map<size_t, int8_t> bytes;

  Description& V(size_t offset, int16_t v) {
    values[offset] = v;
    return *this;
  }
  Description& B(size_t offset, int8_t v) {
    bytes[offset] = v;
    return *this;
  }
  void WriteTo(Image& image, size_t at) const {
    image.U8(at + 131, 0);
    for (const auto& [offset, v] : values) image.U16(at + offset, static_cast<uint16_t>(v));
    for (const auto& [offset, v] : bytes) image.U8(at + offset, static_cast<uint8_t>(v));
  }
};

// Records of the ability list; each carries its description.
struct MachineAbilityRecord {
  uint16_t id;
  uint8_t flags;  // bit 0 always active, bit 2 chain end
  Description d;
};
struct AbilityRecord {
  uint16_t id;
  uint8_t flags;  // bit 0 a fittable part
  uint16_t byte36;
  Description d;
  uint16_t price = 0;
};
struct EffectRecord {
  uint16_t code;
  uint8_t group;
  Description d;
  uint8_t textClass = 0;
  uint8_t useNote = 0xFF;
};
struct SkillRecord {
  uint16_t code;
  uint8_t useKind;
  uint8_t textKind;
  Description d;
};

inline std::string AbilityList(const std::vector<MachineAbilityRecord>& machine,
                               const std::vector<AbilityRecord>& abilities,
                               const std::vector<EffectRecord>& effects,
                               const std::vector<SkillRecord>& skills) {
  Image t = TableHeader(Database::kAbilitySpecList, 48);
  std::vector<const Description*> descriptions;
  size_t at = 48;
  for (const auto& m : machine) {
    t.U16(at, m.id).U16(at + 4, static_cast<uint16_t>(descriptions.size())).U8(at + 6, m.flags);
    t.U8(at + 7, 0);
    descriptions.push_back(&m.d);
    at += 8;
  }
  const size_t abilitiesAt = at;
  for (const auto& a : abilities) {
    t.U16(at, a.id).U16(at + 4, static_cast<uint16_t>(descriptions.size())).U8(at + 6, a.flags);
    t.U16(at + 8, a.price).U16(at + 36, a.byte36).U8(at + 39, 0);
    descriptions.push_back(&a.d);
    at += 40;
  }
  const size_t effectsAt = at;
  for (const auto& e : effects) {
    t.U16(at, e.code).U16(at + 4, static_cast<uint16_t>(descriptions.size())).U8(at + 33, e.group);
    t.U8(at + 9, e.textClass).U8(at + 10, e.useNote);
    descriptions.push_back(&e.d);
    at += 34;
  }
  const size_t skillsAt = at;
  for (const auto& s : skills) {
    t.U16(at, s.code)
        .U16(at + 4, static_cast<uint16_t>(descriptions.size()))
        .U8(at + 10, s.useKind);
    t.U8(at + 11, s.textKind).U8(at + 13, 0);
    descriptions.push_back(&s.d);
    at += 14;
  }
  const size_t descriptionsAt = at;
  for (const Description* d : descriptions) {
    d->WriteTo(t, at);
    at += 132;
  }
  t.S32(8, static_cast<int32_t>(machine.size())).S32(12, static_cast<int32_t>(abilities.size()));
  t.S32(16, static_cast<int32_t>(effects.size())).S32(20, static_cast<int32_t>(skills.size()));
  t.S32(24, static_cast<int32_t>(descriptions.size()));
  t.S32(28, static_cast<int32_t>(abilities.size()));
  t.U32(32, static_cast<uint32_t>(abilitiesAt)).U32(36, static_cast<uint32_t>(effectsAt));
  t.U32(40, static_cast<uint32_t>(skillsAt)).U32(44, static_cast<uint32_t>(descriptionsAt));
  return t.Bytes();
}

// Range shapes: cells and whether the shape ends its chain.
struct Shape {
  std::vector<std::pair<int8_t, int8_t>> cells;
  bool chainEnd;
};

inline std::string RangeShapes(const std::vector<Shape>& shapes) {
  Image t = TableHeader(Database::kRangeShapeList, 16);
  t.S32(8, static_cast<int32_t>(shapes.size())).U32(12, 16);
  size_t cellsAt = 16 + 8 * shapes.size();
  for (size_t i = 0; i < shapes.size(); ++i) {
    const size_t at = 16 + 8 * i;
    t.S32(at, static_cast<int32_t>(cellsAt - at))
        .U16(at + 4, static_cast<uint16_t>(shapes[i].cells.size()));
    t.U8(at + 6, shapes[i].chainEnd ? 4 : 0).U8(at + 7, 0);
    for (const auto& [x, y] : shapes[i].cells) {
      t.U8(cellsAt, static_cast<uint8_t>(x)).U8(cellsAt + 1, static_cast<uint8_t>(y));
      cellsAt += 2;
    }
  }
  return t.Bytes();
}

struct Weapon {
  uint16_t shape;
  int16_t power;  // hundreds
  int16_t en;
  int16_t mp;
  uint8_t number;
  uint8_t kind;
  uint8_t attribute;
  uint8_t tension;
  uint8_t minRange;
  uint8_t maxRange;
  uint8_t hit;
  uint8_t critical;
  uint8_t count;
  uint16_t terrain = 0xFFFF;  // suitability 3 everywhere
};

inline std::string Weapons(const std::vector<Weapon>& ordinary, const std::vector<Weapon>& map) {
  Image t = TableHeader(Database::kWeaponSpecList, 28);
  auto put = [&t](size_t at, const Weapon& w) {
    t.U16(at + 10, w.shape).U16(at + 12, static_cast<uint16_t>(w.power));
    t.U16(at + 14, static_cast<uint16_t>(w.en)).U16(at + 16, static_cast<uint16_t>(w.mp));
    t.U16(at + 18, w.terrain).U8(at + 20, w.number).U8(at + 21, w.kind).U8(at + 23, w.attribute);
    t.U8(at + 24, w.tension).U8(at + 28, w.minRange).U8(at + 29, w.maxRange);
    t.U8(at + 30, w.hit).U8(at + 31, w.critical).U8(at + 32, w.count).U8(at + 35, 0);
  };
  size_t at = 28;
  for (const Weapon& w : ordinary) {
    put(at, w);
    at += 36;
  }
  const size_t mapAt = at;
  for (const Weapon& w : map) {
    put(at, w);
    at += 36;
  }
  t.S32(8, static_cast<int32_t>(ordinary.size())).S32(12, static_cast<int32_t>(map.size()));
  t.U32(16, static_cast<uint32_t>(mapAt)).U32(20, static_cast<uint32_t>(at));
  t.U32(24, static_cast<uint32_t>(at)).S32(at, 0);
  return t.Bytes();
}

struct MachineRecord {
  SpecId id;
  SpecId profile;
  SpecId product;
  int32_t hp;
  int16_t en, attack, defense, mobility;
  int16_t expBase;
  uint16_t expValue;
  int16_t growthRate;
  uint16_t aptitudes;  // 3 bits per terrain
  uint16_t footprint;
  std::vector<uint16_t> abilities;  // machine-ability indices
  uint16_t firstWeapon;
  uint8_t weapons;
  uint16_t firstMapWeapon;
  uint8_t mapWeapons;
  uint8_t move;
  uint8_t size;
  uint8_t classByte;
  uint8_t flags100;
  uint16_t traits;  // units: trait bits; warships: carrying-capacity index
  uint8_t flags106;
};

// Units then warships (each list sorted by id); one carrying capacity of
// one team with four slots.
inline std::string Machines(const std::vector<MachineRecord>& units,
                            const std::vector<MachineRecord>& warships) {
  const size_t warshipsAt = 32 + 108 * units.size();
  const size_t capacityAt = warshipsAt + 108 * warships.size();
  Image t = TableHeader(Database::kMachineSpecList, 32);
  t.S32(8, static_cast<int32_t>(units.size())).S32(12, static_cast<int32_t>(warships.size()));
  t.S32(16, static_cast<int32_t>(units.size())).S32(20, static_cast<int32_t>(warships.size()));
  t.U32(24, static_cast<uint32_t>(warshipsAt)).U32(28, static_cast<uint32_t>(capacityAt));
  auto put = [&t](size_t at, const MachineRecord& m) {
    t.Id(at, m.id).Id(at + 8, m.profile).Id(at + 16, m.product.IsNone() ? m.id : m.product);
    t.S32(at + 24, m.hp).U16(at + 62, static_cast<uint16_t>(m.en));
    t.U16(at + 64, static_cast<uint16_t>(m.attack)).U16(at + 66, static_cast<uint16_t>(m.defense));
    t.U16(at + 68, static_cast<uint16_t>(m.mobility))
        .U16(at + 70, static_cast<uint16_t>(m.expBase));
    t.U16(at + 72, m.expValue).U16(at + 74, static_cast<uint16_t>(m.growthRate));
    t.U16(at + 76, m.aptitudes).U16(at + 78, m.footprint);
    for (size_t a = 0; a < 5; ++a)
      t.U16(at + 80 + 2 * a, a < m.abilities.size() ? m.abilities[a] : 0xFFFF);
    t.U16(at + 90, m.firstWeapon).U16(at + 92, m.firstMapWeapon).U8(at + 94, m.move);
    t.U8(at + 95, m.size).U8(at + 96, m.classByte).U8(at + 97, m.weapons);
    t.U8(at + 98, m.mapWeapons).U8(at + 99, 0).U8(at + 100, m.flags100);
    t.U16(at + 104, m.traits).U8(at + 106, m.flags106).U8(at + 107, 0);
  };
  for (size_t i = 0; i < units.size(); ++i) put(32 + 108 * i, units[i]);
  for (size_t i = 0; i < warships.size(); ++i) put(warshipsAt + 108 * i, warships[i]);
  t.S32(capacityAt, 1).U8(capacityAt + 4, 1).U8(capacityAt + 5, 4);
  return t.Bytes();
}

// Machine growth: rows (HP, code, EN, attack, defense, mobility) and the
// growth-point factor of every level 2..99.
inline std::string MachineGrowth(const std::vector<std::vector<int>>& rows, int16_t factor) {
  Image t = TableHeader(Database::kMachineGrowthList, 28);
  size_t at = 28;
  for (const auto& r : rows) {
    t.U16(at, static_cast<uint16_t>(r[0])).U8(at + 2, static_cast<uint8_t>(r[1]));
    for (size_t k = 0; k < 4; ++k) t.U8(at + 3 + k, static_cast<uint8_t>(r[2 + k]));
    t.U8(at + 7, 0);
    at += 8;
  }
  t.S32(8, static_cast<int32_t>(rows.size())).U32(20, static_cast<uint32_t>(at));
  for (size_t level = 2; level <= 99; ++level)
    t.U32(at + 4 * (level - 2), static_cast<uint16_t>(factor));
  at += 4 * 98;
  t.S32(16, 0).U32(24, static_cast<uint32_t>(at));
  return t.Bytes();
}

struct CharacterRecord {
  SpecId id;
  int16_t stats[11];
  int16_t expBase;
  uint16_t expValue;
  uint16_t skills[3];  // effect indices, 0xFFFF none
  uint8_t flags108 = 0;
};

// Characters (sorted by id) with one tension table (key 1, bands
// 40/30/30) at index 0; the preset range covers every character.
inline std::string Characters(const std::vector<CharacterRecord>& characters) {
  const size_t genericAt = 28 + 112 * characters.size();
  const size_t tensionAt = genericAt;
  Image t = TableHeader(Database::kCharacterSpecList, 28);
  t.S32(8, static_cast<int32_t>(characters.size())).S32(12, 0);
  t.U32(16, static_cast<uint32_t>(genericAt)).U32(20, static_cast<uint32_t>(tensionAt));
  t.U16(24, 0).U16(26, static_cast<uint16_t>(characters.size()));
  for (size_t c = 0; c < characters.size(); ++c) {
    const size_t at = 28 + 112 * c;
    const CharacterRecord& r = characters[c];
    t.Id(at, r.id).Id(at + 16, r.id);
    for (size_t k = 0; k < 11; ++k) t.U16(at + 32 + 2 * k, static_cast<uint16_t>(r.stats[k]));
    t.U16(at + 54, static_cast<uint16_t>(r.expBase)).U16(at + 56, r.expValue).U16(at + 58, 0);
    for (size_t s = 0; s < 3; ++s) t.U16(at + 60 + 2 * s, r.skills[s]);
    t.U8(at + 70, 0).U16(at + 106, 0xFFFF).U8(at + 108, r.flags108).U8(at + 111, 0);
  }
  t.S32(tensionAt, 1).U8(tensionAt + 4, 1).U8(tensionAt + 5, 40).U8(tensionAt + 6, 30);
  t.U8(tensionAt + 7, 30);
  return t.Bytes();
}

// The formula tables from rows of raw bytes per table (table 0 and 3..16).
inline std::string Formulas(const std::map<int, std::vector<std::vector<uint8_t>>>& tables) {
  Image t = TableHeader(Database::kCalcTable, 124);
  size_t at = 124;
  auto rows = [&tables](int k) {
    const auto found = tables.find(k);
    return found != tables.end() ? found->second : std::vector<std::vector<uint8_t>>{};
  };
  for (int k : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
    const auto r = rows(k);
    if (k == 0) {
      t.S32(8, static_cast<int32_t>(r.size()));
    } else {
      t.S32(12 + 4 * static_cast<size_t>(k - 3), static_cast<int32_t>(r.size()));
      t.U32(68 + 4 * static_cast<size_t>(k - 3), static_cast<uint32_t>(at));
    }
    for (const auto& row : r) {
      for (uint8_t b : row) t.U8(at++, b);
    }
  }
  return t.Bytes();
}

// Little-endian bytes of an int16.
inline std::vector<uint8_t> I16(int16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
}
// A row from int16 and byte parts, e.g. Row({I16(50), {3, 1}}).
inline std::vector<uint8_t> Row(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> row;
  for (const auto& p : parts) row.insert(row.end(), p.begin(), p.end());
  return row;
}

}  // namespace RulesTest
