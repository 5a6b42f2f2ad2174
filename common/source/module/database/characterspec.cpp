#include "common/source/module/database/characterspec.h"

#include <iterator>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"
#include "common/source/system/language/language.h"
#include "common/source/system/random/sharedrandom.h"

namespace Database {
namespace {

constexpr size_t kCharacterArray = 28;
constexpr size_t kGrowthIndices = 20;
constexpr int kGrowthLevels = 99;
constexpr size_t kGrowthTypeSize = 2 * kGrowthLevels;
constexpr size_t kPartsFirstArray = 40;
constexpr size_t kNameEntrySize = 6;
constexpr size_t kParts16Size = 16;
// Draws of a random name before the first name of the group is taken.
constexpr int kNameDraws = 1000;

constexpr SpecId kFixedGeneric[] = {MakeSpecId("G0880N09100"), MakeSpecId("G0880N09200"),
                                    MakeSpecId("G0890N01100"), MakeSpecId("G0890N01110")};
constexpr SpecId kNotRegular[] = {MakeSpecId("G9980N00100"), MakeSpecId("G9980N00101")};

RecordArray Characters() {
  const uint8_t* blob = GetTable(kCharacterSpecList);
  if (blob == nullptr) return {};
  return RecordArray{blob + kCharacterArray, ReadS32(blob, 8), CharacterSpec::kSize};
}

RecordArray Generics() {
  const uint8_t* blob = GetTable(kCharacterSpecList);
  if (blob == nullptr) return {};
  return RecordArray{blob + ReadS32(blob, 16), ReadS32(blob, 12), CharacterSpec::kGenericSize};
}

RecordArray Tensions() {
  const uint8_t* blob = GetTable(kCharacterSpecList);
  if (blob == nullptr) return {};
  const uint8_t* at = blob + ReadS32(blob, 20);
  return RecordArray{at + 4, ReadS32(at, 0), TensionTable::kSize};
}

RecordArray Parts(size_t countAt, size_t offsetAt, size_t size) {
  const uint8_t* blob = GetTable(kMyCharaPartsList);
  if (blob == nullptr) return {};
  const size_t offset =
      offsetAt == 0 ? kPartsFirstArray : static_cast<size_t>(ReadS32(blob, offsetAt));
  int32_t count = ReadS32(blob, countAt);
  if (size == MyCharaPart::kSize) count += ReadS32(blob, countAt + 4);
  return RecordArray{blob + offset, count, size};
}

RecordArray PartEntries() { return Parts(20, 36, MyCharaPart::kSize); }
RecordArray NameEntries() { return Parts(16, 32, kNameEntrySize); }

const uint8_t* FindIn(const RecordArray& a, const SpecId& id) {
  return Bisect(a.base, a.count, a.size,
                [&id](const uint8_t* r) { return compareSpecId(id, ReadSpecId(r, 0)); });
}

bool IsOneOf(const SpecId& id, const SpecId* ids, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

int CompareIds(const uint8_t* a, const uint8_t* b) {
  return compareSpecId(ReadSpecId(a, 0), ReadSpecId(b, 0));
}

bool KindsAre(const BlobView& blob, int64_t offset, int32_t count, size_t size, bool generic,
              std::string* why) {
  for (int32_t i = 0; i < count; ++i) {
    const char kind = static_cast<char>(blob.data[offset + static_cast<int64_t>(size) * i + 4]);
    if ((kind == 'N') != generic) {
      *why = std::string(generic ? "generic" : "character") + " record " + std::to_string(i) +
             " has kind '" + kind + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

const char* CharacterSpec::GetName() const {
  return r_ ? GetTableText(kCharacterText, GetNameIndex()) : nullptr;
}
const char* CharacterSpec::GetLongName() const {
  if (!r_) return nullptr;
  if (IsGeneric()) return GetName();
  const char* name = GetTableText(kCharacterText, U16(80));
  return name != nullptr ? name : GetName();
}
AbilityEffectSpec CharacterSpec::GetSkill(int i) const {
  if (!r_ || i < 0 || i >= kInnateSkillCount) return AbilityEffectSpec();
  return GetAbilityEffect(GetSkillIndex(i));
}
TensionTable CharacterSpec::GetTensionTable() const {
  return r_ ? Database::GetTensionTable(GetTensionTableIndex()) : TensionTable();
}
uint16_t CharacterSpec::GetSortKey() const {
  const int language = Language::GetLanguage();
  if (!r_ || IsGeneric() || language >= Language::kLanguageCount) return 0;
  return U16(82 + 2 * static_cast<size_t>(language));
}
bool CharacterSpec::IsFixedGeneric() const {
  return r_ && IsOneOf(GetId(), kFixedGeneric, std::size(kFixedGeneric));
}
bool CharacterSpec::IsRegular() const {
  return !r_ || !IsOneOf(GetId(), kNotRegular, std::size(kNotRegular));
}

SkillSpec SaqRecord::GetSkill(int i) const {
  return r_ && i >= 0 && i < kEntryCount ? Database::GetSkill(GetSkillIndex(i)) : SkillSpec();
}

const char* MyCharaPart::GetName() const {
  return r_ ? GetTableText(kCharacterText, U16(16)) : nullptr;
}

CharacterSpec FindCharacterSpec(const SpecId& id) {
  const uint8_t* r = FindIn(Characters(), id);
  return CharacterSpec(r ? r : FindIn(Generics(), id));
}
CharacterSpec FindCharacterSpecByText(const char* text) {
  return FindCharacterSpec(ParseSpecId(text));
}
CharacterSpec FindCharacterSpecExact(const SpecId& id) {
  return CharacterSpec(FindIn(Characters(), id));
}
CharacterSpec FindCharacterSpecExactByText(const char* text) {
  return FindCharacterSpecExact(ParseSpecId(text));
}
CharacterSpec GetCharacterSpec(int32_t index) { return CharacterSpec(Characters().At(index)); }
int32_t GetCharacterSpecCount() { return Characters().count; }
CharacterSpec GetGenericCharacterSpec(int32_t index) { return CharacterSpec(Generics().At(index)); }
int32_t GetGenericCharacterSpecCount() { return Generics().count; }

CharacterSpec GetPresetCharacterSpec(int32_t i) {
  const uint8_t* blob = GetTable(kCharacterSpecList);
  if (blob == nullptr || i < 0 || i >= GetPresetCharacterCount()) return CharacterSpec();
  return GetCharacterSpec(ReadS16(blob, 24) + i);
}
int32_t GetPresetCharacterCount() {
  const uint8_t* blob = GetTable(kCharacterSpecList);
  return blob != nullptr && ReadS16(blob, 26) > 0 ? ReadS16(blob, 26) : 0;
}

TensionTable FindTensionTable(uint8_t key) {
  const RecordArray a = Tensions();
  for (int32_t i = 0; i < a.count; ++i) {
    if (a.At(i)[0] == key) return TensionTable(a.At(i));
  }
  return TensionTable();
}
TensionTable GetTensionTable(int32_t index) { return TensionTable(Tensions().At(index)); }

CharacterGrowthRow GetCharacterGrowthRow(int32_t growthType, int level) {
  const uint8_t* blob = GetTable(kCharacterGrowthList);
  if (blob == nullptr || level > kGrowthLevels || growthType < 0 || growthType >= ReadS32(blob, 8))
    return CharacterGrowthRow();
  if (level < 1) level = 1;
  const size_t at = kGrowthIndices + kGrowthTypeSize * static_cast<size_t>(growthType) +
                    2 * static_cast<size_t>(level - 1);
  const RecordArray rows{blob + ReadS32(blob, 16), ReadS32(blob, 12), CharacterGrowthRow::kSize};
  return CharacterGrowthRow(rows.At(ReadU16(blob, at)));
}

SaqRecord GetSaq(int32_t index) {
  const uint8_t* blob = GetTable(kSaqList);
  if (blob == nullptr) return SaqRecord();
  return SaqRecord(RecordArray{blob + 12, ReadS32(blob, 8), SaqRecord::kSize}.At(index));
}
int32_t GetSaqCount() {
  const uint8_t* blob = GetTable(kSaqList);
  return blob != nullptr ? ReadS32(blob, 8) : 0;
}

MyCharaPart GetMyCharaPartsEntry(int32_t index) { return MyCharaPart(PartEntries().At(index)); }
MyCharaPart FindMyCharaPartsEntry(int16_t key) {
  const RecordArray a = PartEntries();
  for (int32_t i = 0; i < a.count; ++i) {
    if (ReadS16(a.At(i), 12) == key) return MyCharaPart(a.At(i));
  }
  return MyCharaPart();
}
int32_t GetMyCharaPartsCount() { return PartEntries().count; }
const uint8_t* GetMyCharaParts16(int32_t index) { return Parts(8, 0, kParts16Size).At(index); }
int32_t GetMyCharaParts16Count() { return Parts(8, 0, kParts16Size).count; }
const uint8_t* GetMyCharaPartsB16(int32_t index) { return Parts(12, 28, kParts16Size).At(index); }
int32_t GetMyCharaPartsB16Count() { return Parts(12, 28, kParts16Size).count; }

const char* GetRandomMyCharaName(int group) {
  const RecordArray names = NameEntries();
  const uint8_t* first = nullptr;
  for (int32_t i = 0; i < names.count && first == nullptr; ++i) {
    if ((names.At(i)[4] & 1) == group) first = names.At(i);
  }
  if (first == nullptr) return nullptr;
  const uint8_t* chosen = first;
  for (int draw = 0; draw < kNameDraws; ++draw) {
    const uint8_t* entry =
        names.At(MersenneTwister::NextInt(GetSharedRandom(), 0, names.count - 1));
    if (entry != nullptr && (entry[4] & 1) == group) {
      chosen = entry;
      break;
    }
  }
  return GetTableText(kCharacterText, ReadU16(chosen, 2));
}

bool CheckCharacterTables(Table table, const BlobView& blob, std::string* why) {
  switch (table) {
    case kCharacterSpecList: {
      if (blob.size < kCharacterArray) {
        *why = "header too short";
        return false;
      }
      int32_t characters = 0;
      int32_t generics = 0;
      const int64_t genericAt = ReadS32(blob.data, 16);
      const int64_t tensionAt = ReadS32(blob.data, 20);
      int32_t tensions = 0;
      if (!Check::Array(blob, 8, kCharacterArray, CharacterSpec::kSize, &characters, why,
                        "characters") ||
          !Check::Array(blob, 12, genericAt, CharacterSpec::kGenericSize, &generics, why,
                        "generic characters"))
        return false;
      if (tensionAt < 8 || tensionAt + 4 > static_cast<int64_t>(blob.size)) {
        *why = "tension table offset outside the table";
        return false;
      }
      if (!Check::Array(blob, static_cast<size_t>(tensionAt), tensionAt + 4, TensionTable::kSize,
                        &tensions, why, "tension tables"))
        return false;
      const int16_t presetFirst = ReadS16(blob.data, 24);
      const int16_t presetLength = ReadS16(blob.data, 26);
      if (presetLength > 0 && (presetFirst < 0 || presetFirst + presetLength > characters)) {
        *why = "preset range outside the characters";
        return false;
      }
      return KindsAre(blob, kCharacterArray, characters, CharacterSpec::kSize, false, why) &&
             KindsAre(blob, genericAt, generics, CharacterSpec::kGenericSize, true, why) &&
             Check::Sorted(blob.data + kCharacterArray, characters, CharacterSpec::kSize,
                           CompareIds, why, "characters") &&
             Check::Sorted(blob.data + genericAt, generics, CharacterSpec::kGenericSize, CompareIds,
                           why, "generic characters");
    }
    case kCharacterGrowthList: {
      if (blob.size < kGrowthIndices) {
        *why = "header too short";
        return false;
      }
      int32_t types = 0;
      int32_t rows = 0;
      return Check::Array(blob, 8, kGrowthIndices, kGrowthTypeSize, &types, why, "growth types") &&
             Check::Array(blob, 12, ReadS32(blob.data, 16), CharacterGrowthRow::kSize, &rows, why,
                          "stat rows");
    }
    case kSaqList: {
      int32_t count = 0;
      return Check::Array(blob, 8, 12, SaqRecord::kSize, &count, why, "records");
    }
    case kMyCharaPartsList: {
      if (blob.size < kPartsFirstArray) {
        *why = "header too short";
        return false;
      }
      int32_t count = 0;
      const int64_t runs = static_cast<int64_t>(ReadS32(blob.data, 20)) + ReadS32(blob.data, 24);
      if (ReadS32(blob.data, 20) < 0 || ReadS32(blob.data, 24) < 0) {
        *why = "part run count is negative";
        return false;
      }
      return Check::Array(blob, 8, kPartsFirstArray, kParts16Size, &count, why, "first entries") &&
             Check::Array(blob, 12, ReadS32(blob.data, 28), kParts16Size, &count, why,
                          "second entries") &&
             Check::Array(blob, 16, ReadS32(blob.data, 32), kNameEntrySize, &count, why,
                          "name entries") &&
             Check::ArrayOf(blob, runs, ReadS32(blob.data, 36), MyCharaPart::kSize, why,
                            "part entries");
    }
    default:
      *why = "not a character table";
      return false;
  }
}

}  // namespace Database
