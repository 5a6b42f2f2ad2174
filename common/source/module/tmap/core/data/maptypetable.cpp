#include "common/source/module/tmap/core/data/maptypetable.h"

#include <cstring>

#include "common/source/module/tmap/core/data/datareader.h"
#include "native/log.h"

namespace TMap {

namespace {

const std::string& EmptyMapTypeText() {
  static const std::string empty;
  return empty;
}

// The NUL-terminated text at `offset` from the record at `record`; empty
// when it starts or ends outside the image.
std::string MapTypeTextAt(const uint8_t* image, size_t size, size_t record, uint16_t offset) {
  const size_t start = record + offset;
  if (start >= size) return {};
  const void* nul = std::memchr(image + start, 0, size - start);
  if (nul == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(image + start),
                     static_cast<const uint8_t*>(nul) - (image + start));
}

}  // namespace

int32_t MapTypeRecord::GetLayerClass(int32_t layer) const {
  if (layer < 0 || layer > 4) return 0;
  return layerClasses_ >> (2 * layer) & 3;
}

const std::string& MapTypeRecord::GetTerrainText(int32_t layerClass) const {
  if (layerClass < 1 || layerClass > 3) return EmptyMapTypeText();
  return texts_[layerClass - 1];
}

const std::string& MapTypeRecord::GetBattleTerrainText(int32_t layer,
                                                       bool machinePassesTest) const {
  int32_t layerClass = GetLayerClass(layer);
  if (layerClass == 2 && machinePassesTest && (flags_ & kFlagClass1TextForMachine) != 0)
    layerClass = 1;
  return GetTerrainText(layerClass);
}

bool MapTypeRecord::HasLayerFlag(int32_t layer) const {
  return layer >= 0 && layer <= 4 && (flags_ >> layer & 1) != 0;
}

bool MapTypeRecord::ShowsPiecePart(int32_t part) const {
  return part >= 0 && part <= 7 && (flags_ >> (part + 5) & 1) != 0;
}

std::unique_ptr<MapTypeTable> MapTypeTable::Check(const uint8_t* image, size_t size) {
  DataReader reader(image, size);
  const uint32_t version = reader.ReadU32();
  const uint32_t magic = reader.ReadU32();
  if (magic != kMagic || !IsCompatibleVersion(kVersion, version)) return nullptr;
  const auto count = static_cast<int32_t>(reader.ReadU32());
  if (reader.IsOverrun() || count < 0 ||
      static_cast<size_t>(count) > (size - kHeaderSize) / kRecordSize) {
    native::Log("[TMapMapTypeTable] レコード数が不正です。(%d, %zu bytes)\n", count, size);
    return nullptr;
  }
  auto table = std::make_unique<MapTypeTable>();
  table->records_.resize(static_cast<size_t>(count));
  for (MapTypeRecord& record : table->records_) {
    const size_t at = reader.GetOffset();
    record.layerClasses_ = reader.ReadU16();
    uint16_t offsets[3];
    for (uint16_t& offset : offsets) offset = reader.ReadU16();
    record.flags_ = reader.ReadU16();
    record.id_ = reader.ReadU8();
    reader.ReadU8();
    for (int i = 0; i < 3; ++i) record.texts_[i] = MapTypeTextAt(image, size, at, offsets[i]);
  }
  return table;
}

const MapTypeRecord* MapTypeTable::Find(uint8_t id) const {
  for (const MapTypeRecord& record : records_) {
    if (record.id_ == id) return &record;
  }
  return nullptr;
}

bool IsDefaultPiecePart(int32_t part) {
  return part >= 0 && part < 11 && ((0x1860u >> 5) >> part & 1) != 0;
}

}  // namespace TMap
