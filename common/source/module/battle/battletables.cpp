#include "common/source/module/battle/battletables.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "common/source/module/battle/tablebytes.h"
#include "common/source/system/random/sharedrandom.h"

namespace Btl {
namespace {

using TableBytes::CheckHeader;
using TableBytes::LogSizeError;

// The record count of a table whose header is followed by `recordSize`-byte
// records (the count is the header's word at 8); nothing, with the table's
// message, when the header is refused or the records run past the data.
std::optional<uint32_t> RecordCount(const char* name, const char* setter, const uint8_t* data,
                                    size_t size, size_t headerSize, uint32_t magic,
                                    uint32_t version, size_t recordSize) {
  if (!CheckHeader(name, setter, data, size, headerSize, magic, version)) return std::nullopt;
  const uint32_t count = TableBytes::U32(data + 8);
  if (headerSize + uint64_t{count} * recordSize > size) {
    LogSizeError(name, setter, size);
    return std::nullopt;
  }
  return count;
}

// Attaches the string table that follows a table's records; a table
// without a usable one keeps its records and reads every text as empty
// (the string table prints why it refused).
void SetStrings(Language::StringTable* strings, const uint8_t* data, size_t size, uint64_t end) {
  strings->ClearData();
  strings->setTable(data + end, size - static_cast<size_t>(end));
}

const char* TextOf(const Language::StringTable& strings, uint32_t textId) {
  const char* text = strings.Find(textId);
  return text != nullptr ? text : "";
}

bool InRange(int value, int count) { return value >= 0 && value < count; }

}  // namespace

uint8_t RecordView::U8(size_t at) const { return bytes_ != nullptr && at < size_ ? bytes_[at] : 0; }
uint16_t RecordView::U16(size_t at) const {
  return bytes_ != nullptr && at + 2 <= size_ ? TableBytes::U16(bytes_ + at) : 0;
}
uint32_t RecordView::U32(size_t at) const {
  return bytes_ != nullptr && at + 4 <= size_ ? TableBytes::U32(bytes_ + at) : 0;
}
float RecordView::F32(size_t at) const {
  return bytes_ != nullptr && at + 4 <= size_ ? TableBytes::F32(bytes_ + at) : 0.0f;
}

int MotionClassSlot(uint32_t motionKind) {
  switch (motionKind) {
    case 2:
    case 128:
      return 1;
    case 16:
    case 1024:
      return 2;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// IdSetTable

bool IdSetTable::AcceptBlob(uint8_t* data, size_t size, Blob* blob) {
  *blob = Blob();
  if (!CheckHeader("IdSetTable", "setData", data, size, kHeaderSize, kMagic, kVersion))
    return false;
  uint32_t counts[4];
  for (int i = 0; i < 4; ++i) counts[i] = TableBytes::U32(data + 8 + 4 * i);
  const uint64_t indexAt =
      kHeaderSize + (uint64_t{counts[0]} + counts[1] + counts[2]) * kRecordSize;
  const uint64_t dataAt = indexAt + uint64_t{counts[3]} * kIndexSize;
  if (dataAt > size) {
    LogSizeError("IdSetTable", "setData", size);
    return false;
  }
  for (uint32_t i = 0; i < counts[3]; ++i) {
    const uint8_t* entry = data + indexAt + uint64_t{i} * kIndexSize;
    const uint64_t end =
        dataAt + TableBytes::U32(entry + 8) + uint64_t{TableBytes::U32(entry + 4)} * kRecordSize;
    if (end > size) {
      LogSizeError("IdSetTable", "setData", size);
      return false;
    }
  }
  blob->data = data;
  blob->size = size;
  for (int i = 0; i < 4; ++i) blob->counts[i] = counts[i];
  return true;
}

bool IdSetTable::SetData(uint8_t* first, size_t firstSize, uint8_t* second, size_t secondSize) {
  const bool firstOk = AcceptBlob(first, firstSize, &blobs_[0]);
  const bool secondOk = AcceptBlob(second, secondSize, &blobs_[1]);
  return firstOk && secondOk;
}

void IdSetTable::Clear() {
  blobs_[0] = Blob();
  blobs_[1] = Blob();
}

const IdSetTable::Blob* IdSetTable::BlobOf(int set) const {
  if (set < 1 || set > kMaxSet) return nullptr;
  const Blob& blob = blobs_[set < kSecondBlobFirstSet ? 0 : 1];
  return blob.data != nullptr ? &blob : nullptr;
}

namespace {
// Membership bit of set n (bit n - 1 of the 16 words at bits).
bool HasSetBit(const uint8_t* bits, int set) {
  const int bit = set - 1;
  return (TableBytes::U32(bits + 4 * (bit / 32)) >> (bit % 32) & 1u) != 0;
}
}  // namespace

bool IdSetTable::InSection(int section, uint32_t key, int set) const {
  const Blob* blob = BlobOf(set);
  if (blob == nullptr) return false;
  uint64_t at = kHeaderSize;
  for (int s = 0; s < section; ++s) at += uint64_t{blob->counts[s]} * kRecordSize;
  for (uint32_t i = 0; i < blob->counts[section]; ++i, at += kRecordSize) {
    const uint8_t* record = blob->data + at;
    if (TableBytes::U32(record) == key) return HasSetBit(record + 4, set);
  }
  return false;
}

bool IdSetTable::InUnitSet(uint32_t key, int kind, int set) const {
  if (kind == 0 || kind == 1) return InSection(0, key, set);
  if (kind == 2 || kind == 3) return InSection(1, key, set);
  return false;
}

bool IdSetTable::InIdSet(uint32_t key, int set) const { return InSection(2, key, set); }

bool IdSetTable::InSubKeySet(uint32_t key, int subKey, int set) const {
  const Blob* blob = BlobOf(set);
  if (blob == nullptr || subKey < 0) return false;
  const uint64_t indexAt =
      kHeaderSize + (uint64_t{blob->counts[0]} + blob->counts[1] + blob->counts[2]) * kRecordSize;
  const uint64_t dataAt = indexAt + uint64_t{blob->counts[3]} * kIndexSize;
  for (uint32_t i = 0; i < blob->counts[3]; ++i) {
    const uint8_t* entry = blob->data + indexAt + uint64_t{i} * kIndexSize;
    if (TableBytes::U32(entry) != key) continue;
    const uint8_t* records = blob->data + dataAt + TableBytes::U32(entry + 8);
    const uint32_t count = TableBytes::U32(entry + 4);
    for (uint32_t r = 0; r < count; ++r) {
      const uint8_t* record = records + uint64_t{r} * kRecordSize;
      if (record[0] == subKey) return HasSetBit(record + 4, set);
    }
    return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// InfomationTable

float InfoRecord::YOffset(int row, int role) const {
  if (!InRange(row, 3) || !InRange(role, 3)) return 0.0f;
  return F32(8 + 12 * static_cast<size_t>(row) + 4 * static_cast<size_t>(role));
}
uint8_t InfoRecord::Category(int slot) const {
  return InRange(slot, 4) ? U8(56 + static_cast<size_t>(slot)) : 0;
}
uint32_t InfoRecord::EffectCode(int index) const {
  return InRange(index, 12) ? U32(60 + 4 * static_cast<size_t>(index)) : 0;
}
uint16_t InfoRecord::EvasionWeaponCond(int index) const {
  return InRange(index, 3) ? U16(200 + 2 * static_cast<size_t>(index)) : 0;
}
uint8_t InfoRecord::EvasionMinTension(int index) const {
  return InRange(index, 3) ? U8(206 + static_cast<size_t>(index)) : 0;
}
uint32_t InfoRecord::SceneKey(int index) const {
  return InRange(index, 4) ? U32(1404 + 4 * static_cast<size_t>(index)) : 0;
}

bool InfomationTable::SetData(uint8_t* data, size_t size) {
  Clear();
  const std::optional<uint32_t> count = RecordCount(
      "InfomationTable", "setData", data, size, kHeaderSize, kMagic, kVersion, InfoRecord::kSize);
  if (!count) return false;
  data_ = data;
  count_ = *count;
  SetStrings(&strings_, data, size, kHeaderSize + uint64_t{*count} * InfoRecord::kSize);
  return true;
}

void InfomationTable::Clear() {
  data_ = nullptr;
  count_ = 0;
  strings_.ClearData();
}

InfoRecord InfomationTable::Find(uint32_t unitId) const {
  // The key is the record's first word; the view is made for the match
  // only (the search runs for every unit of every battle).
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* record = data_ + kHeaderSize + uint64_t{i} * InfoRecord::kSize;
    if (TableBytes::U32(record) == unitId) return InfoRecord(record, InfoRecord::kSize);
  }
  return {};
}

const char* InfomationTable::Text(uint32_t textId) const { return TextOf(strings_, textId); }

const char* InfomationTable::NameText(const InfoRecord& record, int group, int index) const {
  if (!InRange(group, 3) || !InRange(index, 3)) return "";
  return Text(record.U32(212 + 12 * static_cast<size_t>(group) + 4 * static_cast<size_t>(index)));
}

const char* InfomationTable::WeaponNameText(const InfoRecord& record, int group, int index) const {
  if (!InRange(group, 3) || !InRange(index, 3)) return "";
  return Text(record.U32(1436 + 12 * static_cast<size_t>(group) + 4 * static_cast<size_t>(index)));
}

const char* InfomationTable::CockpitName(const InfoRecord& record, int tensionLevel) const {
  const int tension = record.CockpitTension();
  return Text(record.U32(tension != 0 && tensionLevel < tension + 2 ? 128 : 132));
}

const char* InfomationTable::DestructionName(const InfoRecord& record, uint32_t motionKind) const {
  return Text(record.U32(140 + 4 * static_cast<size_t>(MotionClassSlot(motionKind))));
}

const char* InfomationTable::ResultName(const InfoRecord& record, uint32_t motionKind,
                                        int resultState) const {
  if (!InRange(resultState, 3)) return "";
  return Text(record.U32(152 + 12 * static_cast<size_t>(MotionClassSlot(motionKind)) +
                         4 * static_cast<size_t>(2 - resultState)));
}

const char* InfomationTable::EvasionName(const InfoRecord& record, int index) const {
  return InRange(index, 3) ? Text(record.U32(188 + 4 * static_cast<size_t>(index))) : "";
}

const char* InfomationTable::ActionCode(const InfoRecord& record, int position, int index,
                                        bool support, int abilityClass) const {
  if (!InRange(position, 18) || !InRange(index, 2) || !InRange(abilityClass, 4)) return "";
  const size_t slot =
      static_cast<size_t>(((index * 4 + abilityClass) * 2 + (support ? 1 : 0)) * 18 + position);
  return Text(record.U32(248 + 4 * slot));
}

// ---------------------------------------------------------------------------
// WeaponTable

bool MatchLinkKey(uint16_t stored, uint16_t key) {
  return (stored & 0x8000u) != 0 && (key & 0x8000u) == 0 && (stored & 0x3FFu) == (key & 0x3FFu);
}

uint32_t WeaponRecord::SceneKey(int index) const {
  return InRange(index, 5) ? U32(20 + 4 * static_cast<size_t>(index)) : 0;
}

bool WeaponTable::SetData(uint8_t* data, size_t size) {
  Clear();
  if (!CheckHeader("WeaponTable", "setData", data, size, kHeaderSize, kMagic, kVersion))
    return false;
  const uint32_t records = TableBytes::U32(data + 8);
  const uint32_t units = TableBytes::U32(data + 12);
  const uint64_t end =
      kHeaderSize + uint64_t{units} * kIndexSize + uint64_t{records} * WeaponRecord::kSize;
  if (end > size) {
    LogSizeError("WeaponTable", "setData", size);
    return false;
  }
  // A unit's records must be records of the table.
  for (uint32_t u = 0; u < units; ++u) {
    const uint8_t* entry = data + kHeaderSize + uint64_t{u} * kIndexSize;
    if (uint64_t{TableBytes::U32(entry + 8)} + TableBytes::U32(entry + 4) > records) {
      LogSizeError("WeaponTable", "setData", size);
      return false;
    }
  }
  data_ = data;
  recordCount_ = records;
  unitCount_ = units;
  SetStrings(&strings_, data, size, end);
  return true;
}

void WeaponTable::Clear() {
  data_ = nullptr;
  recordCount_ = 0;
  unitCount_ = 0;
  strings_.ClearData();
}

WeaponRecord WeaponTable::Record(uint32_t index) const {
  return WeaponRecord(data_ + kHeaderSize + uint64_t{unitCount_} * kIndexSize +
                          uint64_t{index} * WeaponRecord::kSize,
                      WeaponRecord::kSize);
}

namespace {
// (first record, record count) of the unit's index entry; count 0 when the
// unit is not listed.
std::pair<uint32_t, uint32_t> UnitRange(const uint8_t* data, uint32_t units, uint32_t unitId) {
  for (uint32_t u = 0; u < units; ++u) {
    const uint8_t* entry = data + WeaponTable::kHeaderSize + uint64_t{u} * WeaponTable::kIndexSize;
    if (TableBytes::U32(entry) == unitId)
      return {TableBytes::U32(entry + 8), TableBytes::U32(entry + 4)};
  }
  return {0, 0};
}
}  // namespace

WeaponRecord WeaponTable::Find(uint32_t unitId, int weaponNo) const {
  if (data_ == nullptr) return {};
  const auto [first, count] = UnitRange(data_, unitCount_, unitId);
  for (uint32_t i = 0; i < count; ++i) {
    WeaponRecord record = Record(first + i);
    if (record.WeaponNo() == weaponNo) return record;
  }
  return {};
}

WeaponRecord WeaponTable::PickRandom(uint32_t unitId) const {
  if (data_ == nullptr) return {};
  const auto [first, count] = UnitRange(data_, unitCount_, unitId);
  std::vector<WeaponRecord> candidates;
  for (uint32_t i = 0; i < count; ++i) {
    WeaponRecord record = Record(first + i);
    if (record.AutoPick()) candidates.push_back(record);
  }
  if (candidates.empty()) return {};
  const int32_t pick =
      MersenneTwister::NextInt(GetSharedRandom(), 0, static_cast<int32_t>(candidates.size()) - 1);
  return candidates[static_cast<size_t>(pick)];
}

std::pair<uint32_t, WeaponRecord> WeaponTable::FindLinked(uint16_t linkKey) const {
  for (uint32_t u = 0; data_ != nullptr && u < unitCount_; ++u) {
    const uint8_t* entry = data_ + kHeaderSize + uint64_t{u} * kIndexSize;
    const uint32_t first = TableBytes::U32(entry + 8);
    const uint32_t count = TableBytes::U32(entry + 4);
    for (uint32_t i = 0; i < count; ++i) {
      WeaponRecord record = Record(first + i);
      if (MatchLinkKey(record.LinkKey(), linkKey)) return {TableBytes::U32(entry), record};
    }
  }
  return {0, {}};
}

const char* WeaponTable::Text(uint32_t textId) const { return TextOf(strings_, textId); }

const char* WeaponTable::NameText(const WeaponRecord& record, int group, int index) const {
  if (!InRange(group, 3) || !InRange(index, 3)) return "";
  return Text(record.U32(44 + 12 * static_cast<size_t>(group) + 4 * static_cast<size_t>(index)));
}

// ---------------------------------------------------------------------------
// AnimationTable

uint32_t SceneConditionRecord::NameId(int index) const {
  return InRange(index, 6) ? U32(24 + 4 * static_cast<size_t>(index)) : 0;
}

AnimationTable::AnimationTable() {
  // Two bullets either way, 32 at most of each, every weapon category
  // allowed without limit.
  std::memset(default_, 0, sizeof(default_));
  default_[140] = 2;
  default_[142] = 32;
  TableBytes::Put16(default_ + 146, 32);
  for (size_t c = 0; c < 6; ++c) {
    uint8_t* group = default_ + 148 + 5 * c;
    group[0] = 1;
    group[2] = 32;
    group[4] = 32;
  }
}

bool AnimationTable::SetData(uint8_t* data, size_t size) {
  Clear();
  const std::optional<uint32_t> count =
      RecordCount("AnimationTable", "setData", data, size, kHeaderSize, kMagic, kVersion,
                  SceneConditionRecord::kSize);
  if (!count) return false;
  data_ = data;
  count_ = *count;
  SetStrings(&strings_, data, size, kHeaderSize + uint64_t{*count} * SceneConditionRecord::kSize);
  return true;
}

void AnimationTable::Clear() {
  data_ = nullptr;
  count_ = 0;
  strings_.ClearData();
}

SceneConditionRecord AnimationTable::GetByIndex(uint32_t index) const {
  if (index >= count_) return {};
  return SceneConditionRecord(data_ + kHeaderSize + uint64_t{index} * SceneConditionRecord::kSize,
                              SceneConditionRecord::kSize);
}

SceneConditionRecord AnimationTable::Find(uint32_t key) const {
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* record = data_ + kHeaderSize + uint64_t{i} * SceneConditionRecord::kSize;
    if (TableBytes::U32(record) == key)
      return SceneConditionRecord(record, SceneConditionRecord::kSize);
  }
  return {};
}

std::vector<SceneConditionRecord> AnimationTable::FindGroup(uint32_t key) const {
  std::vector<SceneConditionRecord> records;
  if (key == 0) return records;
  if (key % 100 != 0) {
    if (SceneConditionRecord record = Find(key)) records.push_back(record);
    return records;
  }
  for (uint32_t i = 0; i < count_; ++i) {
    SceneConditionRecord record = GetByIndex(i);
    if (record.Key() / 100 == key / 100) records.push_back(record);
  }
  return records;
}

SceneConditionRecord AnimationTable::Default() const {
  return SceneConditionRecord(default_, SceneConditionRecord::kSize);
}

const char* AnimationTable::Text(uint32_t textId) const { return TextOf(strings_, textId); }

const char* AnimationTable::NameText(const SceneConditionRecord& record, int index) const {
  return InRange(index, 6) ? Text(record.NameId(index)) : "";
}

void AnimationTable::AddUse(const SceneConditionRecord& record) {
  // Only records of the table count their plays; the default record and
  // records of data since replaced are left alone.
  if (data_ == nullptr) return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(data_ + kHeaderSize);
  const uintptr_t at = reinterpret_cast<uintptr_t>(record.Bytes());
  if (at < first) return;
  const uint64_t offset = at - first;
  if (offset % SceneConditionRecord::kSize != 0 || offset / SceneConditionRecord::kSize >= count_)
    return;
  uint8_t* useCount = data_ + kHeaderSize + offset + 312;
  TableBytes::Put32(useCount, TableBytes::U32(useCount) + 1);
}

// ---------------------------------------------------------------------------
// CutinTable

bool CutinTable::SetData(uint8_t* data, size_t size) {
  Clear();
  const std::optional<uint32_t> count = RecordCount(
      "CutinTable", "setData", data, size, kHeaderSize, kMagic, kVersion, CutinRecord::kSize);
  if (!count) return false;
  data_ = data;
  count_ = *count;
  SetStrings(&strings_, data, size, kHeaderSize + uint64_t{*count} * CutinRecord::kSize);
  return true;
}

void CutinTable::Clear() {
  data_ = nullptr;
  count_ = 0;
  strings_.ClearData();
}

std::vector<CutinRecord> CutinTable::FindAll(uint32_t owner) const {
  std::vector<CutinRecord> records;
  for (uint32_t i = 0; i < count_; ++i) {
    CutinRecord record(data_ + kHeaderSize + uint64_t{i} * CutinRecord::kSize, CutinRecord::kSize);
    if (record.Owner() == owner) records.push_back(record);
  }
  return records;
}

const char* CutinTable::GetName(const CutinRecord& record) const {
  return TextOf(strings_, record.NameId());
}

// ---------------------------------------------------------------------------
// CutinSameTable

bool CutinSameTable::SetData(uint8_t* data, size_t size) {
  Clear();
  const std::optional<uint32_t> count = RecordCount("CutinSameTable", "SetData", data, size,
                                                    kHeaderSize, kMagic, kVersion, kPairSize);
  if (!count) return false;
  data_ = data;
  count_ = *count;
  return true;
}

void CutinSameTable::Clear() {
  data_ = nullptr;
  count_ = 0;
}

uint32_t CutinSameTable::Map(uint32_t id) const {
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* pair = data_ + kHeaderSize + uint64_t{i} * kPairSize;
    if (TableBytes::U32(pair) == id) return TableBytes::U32(pair + 4);
  }
  return id;
}

}  // namespace Btl
