#include "common/source/module/tmap/core/stage/stagefile.h"

#include <cstdio>

#include "common/source/module/tmap/core/data/datareader.h"
#include "native/log.h"

namespace TMap {

namespace {

// Lower bounds of a record's size, used to refuse counts the bytes left
// cannot hold before anything is allocated.
constexpr size_t kMinStageMapBlockSize = 64;
constexpr size_t kMinStageUnitRecordSize = 100;

void PutStageWord(uint8_t* block, size_t at, uint16_t value) {
  block[at] = static_cast<uint8_t>(value);
  block[at + 1] = static_cast<uint8_t>(value >> 8);
}

bool ReadStageArea(DataReader& reader, uint32_t version, int32_t stageNumber, MapInfo* map) {
  const uint8_t kind = reader.ReadU8();
  switch (kind) {
    case 0: {
      auto area = std::make_unique<NonUnitSettings::HiddenAreaInfo>();
      area->x = reader.ReadU8();
      area->y = reader.ReadU8();
      area->width = reader.ReadU8();
      area->height = reader.ReadU8();
      area->name = reader.ReadText();
      map->areas.push_back(std::move(area));
      break;
    }
    case 1: {
      auto area = std::make_unique<NonUnitSettings::GoalAreaInfo>();
      const uint16_t n = reader.ReadU16();
      if (static_cast<size_t>(n) * 2 > reader.GetRemaining()) return false;
      area->cells.reserve(n);
      for (uint16_t i = 0; i < n; ++i) {
        const uint8_t x = reader.ReadU8();
        area->cells.emplace_back(x, reader.ReadU8());
      }
      area->tag = static_cast<int16_t>(reader.ReadU16());
      for (float& c : area->color) c = static_cast<float>(reader.ReadU8()) / 255.0f;
      area->name = reader.ReadText();
      area->show = reader.ReadU8();
      map->areas.push_back(std::move(area));
      break;
    }
    case 2: {
      SortiePosition p;
      p.x = reader.ReadU8();
      p.y = reader.ReadU8();
      p.direction = reader.ReadU8();
      p.slot = reader.ReadU8();
      if (version >= kStageFileExtraVersion) p.extra = reader.ReadU8();
      if (stageNumber / 10 * 10 == 90120) p.direction = 3;
      map->sortiePositions.push_back(p);
      break;
    }
    case 3: {
      IrregularPosition p;
      p.x = reader.ReadU8();
      p.y = reader.ReadU8();
      p.value2 = reader.ReadU8();
      p.value3 = reader.ReadU8();
      p.name = reader.ReadText();
      map->irregularPositions.push_back(std::move(p));
      break;
    }
    default:
      break;
  }
  return !reader.IsOverrun();
}

StageCrewRecord ReadStageCrew(DataReader& reader) {
  StageCrewRecord crew;
  crew.spec = reader.ReadText();
  crew.levelAdded = reader.ReadU8();
  crew.mpPercent = reader.ReadU16();
  for (uint16_t& percent : crew.statPercent) percent = reader.ReadU16();
  crew.genericClass = reader.ReadU8();
  crew.skillSeal = reader.ReadU8();
  return crew;
}

void ReadStageSetting1(DataReader& reader, Setting1* s) {
  s->cellX = reader.ReadU8();
  s->cellY = reader.ReadU8();
  s->name = reader.ReadText();
  s->label = reader.ReadText();
  s->value60 = reader.ReadU16();
  s->tag = reader.ReadU16();
  s->value64 = reader.ReadU16();
  s->byte66 = reader.ReadU8();
  s->byte67 = reader.ReadU8();
  s->byte68 = reader.ReadU8();
  s->carrierSlot = static_cast<int8_t>(reader.ReadU8());
  s->value72 = reader.ReadU32();
  s->value76 = reader.ReadU32();
  s->flags = reader.ReadU16();
}

void ReadStageUnit(DataReader& reader, uint8_t mapIndex, StageUnitRecord* u) {
  u->army = static_cast<uint8_t>(reader.ReadU8() + 1);
  u->groupHead = reader.ReadU8() != 0;
  u->newTeam = reader.ReadU8() != 0;
  u->machineSpec = reader.ReadText();
  const int crewCount = u->groupHead ? 6 : 1;
  for (int s = 0; s < crewCount && !reader.IsOverrun(); ++s)
    u->crew.push_back(ReadStageCrew(reader));
  if (u->groupHead) {
    for (int s = 0; s < 8 && !reader.IsOverrun(); ++s) u->slotSpecs.push_back(reader.ReadText());
  }
  ReadStageSetting1(reader, &u->setting);
  u->setting.mapIndex = mapIndex;
  u->direction = reader.ReadU8();
  u->auxWord = reader.ReadU8();
  u->restrictions = reader.ReadU16();
  u->machineLevelAdded = reader.ReadU8();
  u->hpPercent = reader.ReadU8();
  u->enPercent = reader.ReadU8();
  u->maxHpPercent = reader.ReadU16();
  u->maxEnPercent = reader.ReadU16();
  u->attackPercent = reader.ReadU16();
  u->defensePercent = reader.ReadU16();
  u->mobilityPercent = reader.ReadU16();
  auto& a = u->overridesA;
  auto& b = u->overridesB;
  auto& c = u->overridesC;
  auto& d = u->overridesD;
  a[0] = reader.ReadU8();
  a[1] = reader.ReadU8();
  u->sealedWeapons = reader.ReadU16();
  u->abilitySeal = reader.ReadU8();
  PutStageWord(a.data(), 2, reader.ReadU8());
  const uint8_t upgrades = reader.ReadU8();
  for (uint8_t i = 0; i < upgrades && !reader.IsOverrun(); ++i) {
    StageWeaponUpgrade w;
    w.weaponNumber = reader.ReadU8();
    w.value2 = reader.ReadU16();
    w.value4 = reader.ReadU8();
    w.rangeShape = reader.ReadU16();
    u->weaponUpgrades.push_back(w);
  }
  PutStageWord(a.data(), 4, reader.ReadU16());  // overridesA word 1
  b[0] = reader.ReadU8();
  b[5] = reader.ReadU8();
  for (size_t i = 0; i < 3; ++i) {
    b[6 + i] = reader.ReadU8();
    PutStageWord(b.data(), 10 + 2 * i, reader.ReadU16());
    b[16 + i] = reader.ReadU8();
    PutStageWord(b.data(), 20 + 2 * i, reader.ReadU16());
  }
  b[1] = reader.ReadU8();
  b[4] = reader.ReadU8();
  PutStageWord(b.data(), 2, reader.ReadU8());
  c[34] = reader.ReadU8();
  PutStageWord(c.data(), 36, reader.ReadU16());
  PutStageWord(c.data(), 38, reader.ReadU16());
  for (size_t k = 0; k < 9; ++k) {
    c[k] = reader.ReadU8();
    c[9 + k] = reader.ReadU8();
    c[18 + k] = reader.ReadU8();
  }
  c[27] = reader.ReadU8();
  c[40] = reader.ReadU8();
  PutStageWord(c.data(), 42, reader.ReadU16());
  c[28] = reader.ReadU8();
  PutStageWord(c.data(), 30, reader.ReadU16());
  PutStageWord(c.data(), 32, reader.ReadU16());
  for (size_t layer = 0; layer < 5; ++layer) c[44 + layer] = reader.ReadU8();
  const uint8_t f = reader.ReadU8();
  PutStageWord(c.data(), 50, f);
  d[0] = reader.ReadU8();
  d[1] = reader.ReadU8();
  d[2] = reader.ReadU8();
  PutStageWord(d.data(), 4, reader.ReadU16());
  for (size_t i = 0; i < 5; ++i) {
    d[6 + i] = reader.ReadU8();
    PutStageWord(d.data(), 12 + 2 * i, reader.ReadU16());
    d[22 + i] = reader.ReadU8();
  }
  // Values derived from the record.
  d[28] = f & 1u;
  d[32] = c[27] != 0 ? 1 : 0;
  uint8_t used = 9;
  for (uint8_t k = 0; k < 9; ++k) {
    if (c[k] == 0 && c[9 + k] == 0 && c[18 + k] == 0) {
      used = k;
      break;
    }
  }
  d[33] = used;
  d[38] = (f >> 3) & 1u;
}

bool ReadStageBody(DataReader& reader, uint32_t version, int32_t stageNumber, bool withUnits,
                   StageFile* out) {
  const uint32_t mapCount = reader.ReadU32();
  out->baseBonus = reader.ReadU8();
  if (reader.IsOverrun() ||
      static_cast<uint64_t>(mapCount) * kMinStageMapBlockSize > reader.GetRemaining()) {
    native::Log("[TMapStage] マップ数が不正です。(%u)\n", mapCount);
    return false;
  }
  out->maps.resize(mapCount);
  for (uint32_t m = 0; m < mapCount; ++m) {
    MapInfo& map = out->maps[m];
    if (!ReadMapInfo(reader, &map)) return false;
    map.noBonus = reader.ReadU8();
    const uint8_t areaCount = reader.ReadU8();
    for (uint8_t k = 0; k < areaCount; ++k) {
      if (!ReadStageArea(reader, version, stageNumber, &map)) return false;
    }
    if (reader.IsOverrun()) return false;
  }
  if (!withUnits) return true;
  out->unitBlocks.resize(mapCount);
  for (uint32_t m = 0; m < mapCount; ++m) {
    StageUnitBlock& block = out->unitBlocks[m];
    block.text = reader.ReadText();
    const uint16_t count = reader.ReadU16();
    if (reader.IsOverrun() ||
        static_cast<size_t>(count) * kMinStageUnitRecordSize > reader.GetRemaining()) {
      native::Log("[TMapStage] ユニット数が不正です。(map %u, %u)\n", m, count);
      return false;
    }
    block.units.resize(count);
    for (StageUnitRecord& unit : block.units) {
      ReadStageUnit(reader, static_cast<uint8_t>(m), &unit);
      if (reader.IsOverrun()) return false;
    }
    out->maps[m].unitText = block.text;
    out->maps[m].populated = 1;
  }
  return true;
}

std::string FormatStageFolderText(const char* prefix, int32_t number) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%03d_%03d", prefix, number / 1000, number % 1000);
  return text;
}

}  // namespace

bool ParseStageFile(const uint8_t* image, size_t size, int32_t stageNumber, bool withUnits,
                    StageFile* out) {
  *out = StageFile{};
  DataReader reader(image, size);
  out->magic = reader.ReadU32();
  if (out->magic != kStageFileMagic) {
    native::Log("[TMapStage] 違うタイプのデータです。(FourCC = %X)\n", out->magic);
    return false;
  }
  out->version = reader.ReadU32();
  if (!reader.IsOverrun() && out->version <= kStageFileMapsAfterVersion) return true;
  if (reader.IsOverrun() || !ReadStageBody(reader, out->version, stageNumber, withUnits, out)) {
    native::Log("[TMapStage] データが途中で切れています。(%zu / %zu)\n", reader.GetOffset(),
                reader.GetSize());
    const uint32_t magic = out->magic;
    const uint32_t version = out->version;
    *out = StageFile{};
    out->magic = magic;
    out->version = version;
    return false;
  }
  return true;
}

std::string GetStageFolder(int32_t stageNumber) {
  return FormatStageFolderText("data/tmap/stage/", stageNumber);
}

std::string GetBaseStageFolder(int32_t stageNumber) {
  return FormatStageFolderText("data/tmap/stage/", stageNumber / 10 * 10 + 1);
}

std::string FormatStageCode(int32_t stageNumber) { return FormatStageFolderText("", stageNumber); }

std::string FormatBaseStageCode(int32_t stageNumber) {
  return FormatStageFolderText("", stageNumber / 10 * 10 + 1);
}

}  // namespace TMap
