#include "common/source/module/tmap/core/stage/mapinfo.h"

#include "common/source/module/tmap/core/data/datareader.h"
#include "native/log.h"

namespace TMap {

namespace {

void ReadMapColor(DataReader& reader, float* rgba) {
  for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>(reader.ReadU8()) / 255.0f;
}

float ReadMapSigned(DataReader& reader) {
  return static_cast<float>(static_cast<int16_t>(reader.ReadU16()));
}

std::unique_ptr<MapOtherSettings> ReadOtherSettings(DataReader& reader, uint8_t kind) {
  switch (kind) {
    case MapOtherSettings::kChangeTexture: {
      auto s = std::make_unique<MapOtherSettings::ChangeTextureInfo>();
      s->text1 = reader.ReadText();
      s->text2 = reader.ReadText();
      return s;
    }
    case MapOtherSettings::kSamePositionMove: {
      auto s = std::make_unique<MapOtherSettings::SamePositionMoveInfo>();
      s->value8 = reader.ReadU32();
      s->value16 = reader.ReadU8();
      s->targetMap = reader.ReadU8();
      return s;
    }
    case MapOtherSettings::kAnyPositionMove: {
      auto s = std::make_unique<MapOtherSettings::AnyPositionMoveInfo>();
      s->value8 = reader.ReadU32();
      s->value16 = reader.ReadU8();
      s->value17 = reader.ReadU8();
      s->value18 = reader.ReadU8();
      s->value19 = reader.ReadU8();
      s->value20 = reader.ReadU8();
      ReadMapColor(reader, s->color);
      s->text1 = reader.ReadText();
      s->targetMap = reader.ReadU8();
      s->text2 = reader.ReadText();
      return s;
    }
    case MapOtherSettings::kDonpachi: {
      auto s = std::make_unique<MapOtherSettings::DonpachiInfo>();
      s->scaleX = ReadMapSigned(reader) / 100.0f;
      s->scaleY = ReadMapSigned(reader) / 100.0f;
      s->value16 = reader.ReadU8();
      s->value17 = reader.ReadU8();
      s->name = reader.ReadText();
      s->value18 = reader.ReadU16();
      s->value20 = reader.ReadU16();
      s->value23 = reader.ReadU8();
      s->value24 = reader.ReadU16();
      s->value26 = reader.ReadU16();
      s->value28 = reader.ReadU16();
      s->value30 = reader.ReadU16();
      s->value32 = reader.ReadU8();
      s->value22 = reader.ReadU8();
      return s;
    }
    case MapOtherSettings::kSsa: {
      auto s = std::make_unique<MapOtherSettings::MapSSAInfo>();
      s->value10 = reader.ReadU16();
      s->value12 = reader.ReadU16();
      s->value16 = reader.ReadU32();
      s->value20 = reader.ReadU16();
      s->value22 = reader.ReadU16();
      s->text1 = reader.ReadText();
      s->text2 = reader.ReadText();
      return s;
    }
    case MapOtherSettings::kGradation: {
      auto s = std::make_unique<MapOtherSettings::GradationInfo>();
      for (auto& color : s->colors) ReadMapColor(reader, color);
      return s;
    }
    default:
      // An unknown kind is only its kind byte.
      return std::make_unique<MapOtherSettings>(kind);
  }
}

}  // namespace

int32_t MapOtherSettings::GetTargetMap() const {
  if (kind == kSamePositionMove) return static_cast<const SamePositionMoveInfo*>(this)->targetMap;
  if (kind == kAnyPositionMove) return static_cast<const AnyPositionMoveInfo*>(this)->targetMap;
  return -1;
}

bool ReadMapInfo(DataReader& reader, MapInfo* info) {
  info->typeId = reader.ReadU8();
  info->height = reader.ReadU8();
  info->width = reader.ReadU8();
  info->mapName = reader.ReadText();
  info->text2 = reader.ReadText();
  info->value80 = static_cast<float>(reader.ReadU16()) / 100.0f;
  info->value84 = ReadMapSigned(reader);
  info->value88 = ReadMapSigned(reader);
  info->value92 = ReadMapSigned(reader);
  info->value96 = static_cast<float>(reader.ReadU32()) / 1000.0f;
  info->value100 = reader.ReadU32();
  info->value104 = reader.ReadU32();
  for (auto& color : info->colors) ReadMapColor(reader, color);
  const size_t cellCount = static_cast<size_t>(info->height) * info->width;
  // Four bytes a cell: a grid the file cannot hold is refused before it is
  // allocated.
  if (reader.IsOverrun() || cellCount * 4 > reader.GetRemaining()) {
    native::Log("[TMapMap] マップデータが途中で切れています。(%ux%u)\n", info->width, info->height);
    return false;
  }
  info->cells.resize(cellCount);
  for (MapCellRecord& cell : info->cells) {
    cell.attributeId = reader.ReadU16();
    cell.value12 = reader.ReadU8();
    cell.armyMask = reader.ReadU8();
  }
  const uint8_t exemptCount = reader.ReadU8();
  info->exemptSpecs.clear();
  for (uint8_t i = 0; i < exemptCount && !reader.IsOverrun(); ++i) {
    const std::string text = reader.ReadText();
    Database::SpecId id{};
    Database::parseSpecId(text.c_str(), &id);
    info->exemptSpecs.push_back(id);
  }
  for (MapPointColor& point : info->pointColors) {
    point.kind = reader.ReadU8();
    for (float& v : point.point) v = ReadMapSigned(reader);
    ReadMapColor(reader, point.color);
  }
  const uint8_t settingsCount = reader.ReadU8();
  info->otherSettings.clear();
  info->floatingName.clear();
  info->floatingShown = 0;
  for (uint8_t i = 0; i < settingsCount && !reader.IsOverrun(); ++i) {
    const uint8_t kind = reader.ReadU8();
    if (kind == MapOtherSettings::kFloatingObject) {
      info->floatingName = reader.ReadText();
      info->floatingShown = reader.ReadU8() != 0 ? 1 : 0;
      continue;
    }
    info->otherSettings.push_back(ReadOtherSettings(reader, kind));
  }
  info->savedValue1 = 0;
  info->savedValue2 = info->value100;
  if (reader.IsOverrun()) {
    native::Log("[TMapMap] マップデータが途中で切れています。(%s)\n", info->mapName.c_str());
    return false;
  }
  return true;
}

}  // namespace TMap
