#include "common/source/module/database/misctables.h"

#include <algorithm>
#include <cstring>

#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/bootparam.h"

namespace Database {
namespace {

constexpr size_t kRecords = 12;
constexpr size_t kProfileRecords = 20;
// The series whose name is the program's own title.
constexpr uint32_t kTitleSeries = 0x004726FE;  // 'G' 9982
constexpr int32_t kTitleMessage = 100005;

RecordArray Records(Table table, size_t size) {
  const uint8_t* blob = GetTable(table);
  if (blob == nullptr) return {};
  return RecordArray{blob + kRecords, ReadS32(blob, 8), size};
}

// The run of profiles of a kind: 0 units, 1 warships, 2 characters.
RecordArray Profiles(int run) {
  const uint8_t* blob = GetTable(kSpecProfileList);
  if (blob == nullptr || run < 0 || run > 2) return {};
  int32_t first = 0;
  for (int i = 0; i < run; ++i) first += ReadS32(blob, 8 + 4 * static_cast<size_t>(i));
  return RecordArray{blob + kProfileRecords + SpecProfile::kSize * static_cast<size_t>(first),
                     ReadS32(blob, 8 + 4 * static_cast<size_t>(run)), SpecProfile::kSize};
}

int RunOf(char kind) {
  switch (kind) {
    case 'U':
      return 0;
    case 'W':
      return 1;
    case 'C':
      return 2;
    default:
      return -1;
  }
}

int CompareIds(const uint8_t* a, const uint8_t* b) {
  return compareSpecId(ReadSpecId(a, 0), ReadSpecId(b, 0));
}
int CompareS32At0(const uint8_t* a, const uint8_t* b) {
  return CompareKeys(ReadS32(a, 0), ReadS32(b, 0));
}
int CompareU32At0(const uint8_t* a, const uint8_t* b) {
  return CompareKeys(ReadU32(a, 0), ReadU32(b, 0));
}

// A simple list: count at 8, records from 12, optionally sorted.
bool CheckRecords(const BlobView& blob, size_t size, int (*compare)(const uint8_t*, const uint8_t*),
                  int32_t* count, std::string* why, const char* what) {
  if (!Check::Array(blob, 8, kRecords, size, count, why, what)) return false;
  return compare == nullptr ||
         Check::Sorted(blob.data + kRecords, *count, size, compare, why, what);
}

// A record-relative offset that must point inside the blob.
bool CheckPointer(const BlobView& blob, size_t recordAt, int32_t relative, std::string* why,
                  const char* what) {
  const int64_t at = static_cast<int64_t>(recordAt) + relative;
  if (at < 0 || at > static_cast<int64_t>(blob.size)) {
    *why = std::string(what) + " of the record at " + std::to_string(recordAt) +
           " points outside the table";
    return false;
  }
  return true;
}

}  // namespace

const char* GroupSendingMission::GetName() const {
  return r_ ? GetTableText(kMissionText, U16(74)) : nullptr;
}
const char* GroupSendingMission::GetText() const {
  return r_ ? GetTableText(kMissionText, U16(76)) : nullptr;
}

int32_t GroupSendingMission::GetRank() const {
  const int32_t d = GetDifficulty();
  if (d <= 3400) return (d - 1) / 200 + 4;
  return std::min((d - 3401) / 100 + 21, 40);
}

int32_t GroupSendingMission::GetPercentOf(int32_t x) const {
  const int32_t reference = GetReference();
  if (reference <= 0) return 0;
  return static_cast<int32_t>(static_cast<double>(x) / reference * 100.0);
}

uint8_t GroupSendingMission::GetByte(int32_t i) const {
  const uint8_t* entry = ListEntry(52, 1, i);
  return entry != nullptr ? *entry : 7;
}

int32_t GroupSendingMission::ListCount(size_t pairAt) const {
  const int32_t count = S32(pairAt + 4);
  return count > 0 ? count : 0;
}

const uint8_t* GroupSendingMission::ListEntry(size_t pairAt, size_t entrySize, int32_t i) const {
  if (!r_ || i < 0 || i >= ListCount(pairAt)) return nullptr;
  return r_ + S32(pairAt) + entrySize * static_cast<size_t>(i);
}

GroupSendingMission::Requirement GroupSendingMission::GetRequirement(int32_t i) const {
  const uint8_t* entry = ListEntry(8, kRequirementSize, i);
  return entry != nullptr ? Requirement(r_, entry) : Requirement();
}

int32_t GroupSendingMission::Requirement::GetValueCount() const {
  const int32_t count = entry_ ? ReadS32(entry_, 4) : 0;
  return count > 0 ? count : 0;
}

int32_t GroupSendingMission::Requirement::GetValue(int32_t i) const {
  if (i < 0 || i >= GetValueCount()) return 0;
  return ReadS32(record_ + ReadS32(entry_, 0), 4 * static_cast<size_t>(i));
}

MachineSpec GroupSendingMission::Restriction::GetMachineSpec() const {
  return GetType() == kUnit ? FindMachineSpec(Id(0)) : MachineSpec();
}
CharacterSpec GroupSendingMission::Restriction::GetCharacterSpec() const {
  return GetType() == kUnit ? FindCharacterSpec(Id(0)) : CharacterSpec();
}
AbilitySpec GroupSendingMission::Restriction::GetAbilitySpec() const {
  return GetType() == kAbility ? FindAbilitySpec(GetItemId()) : AbilitySpec();
}
AbilityEffectSpec GroupSendingMission::Restriction::GetSkill() const {
  return GetType() == kSkill ? FindAbilityEffect(GetItemId()) : AbilityEffectSpec();
}
const char* GroupSendingMission::Restriction::GetText() const {
  return r_ ? GetTableText(kMissionText, U16(10)) : nullptr;
}

const char* SpecProfile::GetSubjectName() const {
  if (!r_) return nullptr;
  const SpecId subject = GetSubjectId();
  if (subject.GetKind() == 'C') return FindCharacterSpecExact(subject).GetLongName();
  return FindMachineSpec(subject).GetName();
}
const char* SpecProfile::GetText() const {
  return r_ ? GetTableText(kProfileText, U16(28)) : nullptr;
}
Stage SpecProfile::GetStage() const { return r_ ? FindStage(S32(20), false) : Stage(); }
Quest SpecProfile::GetQuest() const { return r_ ? FindQuest(U16(30)) : Quest(); }
GroupSendingMission SpecProfile::GetMission() const {
  return r_ ? FindGroupSendingMission(U16(32)) : GroupSendingMission();
}

const char* Tutorial::GetTitle() const { return r_ ? GetMessageText(GetId()) : nullptr; }
const char* Tutorial::GetText() const { return r_ ? GetMessageText(GetTextId()) : nullptr; }

const char* BattleBackground::GetName() const {
  return r_ ? reinterpret_cast<const char*>(r_ + S32(4)) : nullptr;
}

const char* BattleBackground::GetMapWipeName() const {
  return r_ ? reinterpret_cast<const char*>(GetData()) : nullptr;
}
const char* BattleBackground::GetBgChangeWipeName() const {
  const char* map = GetMapWipeName();
  return map != nullptr ? map + std::strlen(map) + 1 : nullptr;
}

BattleBackground CellAttribute::GetBattleBackground1() const {
  return r_ ? GetBattleBackground(U16(6)) : BattleBackground();
}
BattleBackground CellAttribute::GetBattleBackground2() const {
  return r_ ? GetBattleBackground(U16(8)) : BattleBackground();
}

uint8_t CellAttribute::LookupTerrainValue(const uint8_t* table, uint8_t index) {
  constexpr uint8_t kNoEntry = 255;
  if (table == nullptr) return kNoEntry;
  return SelectByLayer(table[0], table[1], table[2], table[3], index);
}

const char* GalleryMovie::GetName(int32_t i) const {
  if (!r_ || i < 0 || i >= GetMovieCount()) return nullptr;
  const uint8_t* entry = r_ + S32(8) + 4 * static_cast<size_t>(i);
  return reinterpret_cast<const char*>(entry + ReadS32(entry, 0));
}

const char* SeriesProfile::GetSeriesName() const {
  return r_ ? Database::GetSeriesName(FindSeries(GetWord())) : nullptr;
}
const char* SeriesProfile::GetText() const {
  return r_ ? GetTableText(kSeriesProfileText, U16(4)) : nullptr;
}

GroupSendingMission FindGroupSendingMission(uint16_t id) {
  const RecordArray a = Records(kGroupSendingMissionList, GroupSendingMission::kSize);
  return GroupSendingMission(Bisect(
      a.base, a.count, a.size, [id](const uint8_t* r) { return CompareKeys(id, ReadU16(r, 70)); }));
}
GroupSendingMission GetGroupSendingMission(int32_t index) {
  return GroupSendingMission(
      Records(kGroupSendingMissionList, GroupSendingMission::kSize).At(index));
}
int32_t GetGroupSendingMissionCount() {
  return Records(kGroupSendingMissionList, GroupSendingMission::kSize).count;
}
std::vector<GroupSendingMission> GetGroupSendingMissionsOfCategory(uint16_t category) {
  constexpr size_t kMost = 4;
  std::vector<GroupSendingMission> missions;
  const RecordArray a = Records(kGroupSendingMissionList, GroupSendingMission::kSize);
  for (int32_t i = 0; i < a.count && missions.size() < kMost; ++i) {
    const GroupSendingMission mission(a.At(i));
    if (mission.GetCategory() == category) missions.push_back(mission);
  }
  return missions;
}

SpecProfile FindSpecProfile(const SpecId& id) {
  const RecordArray a = Profiles(RunOf(id.GetKind()));
  return SpecProfile(Bisect(a.base, a.count, a.size, [&id](const uint8_t* r) {
    return compareSpecId(id, ReadSpecId(r, 0));
  }));
}
SpecProfile GetUnitProfile(int32_t index) { return SpecProfile(Profiles(0).At(index)); }
SpecProfile GetWarshipProfile(int32_t index) { return SpecProfile(Profiles(1).At(index)); }
SpecProfile GetCharacterProfile(int32_t index) { return SpecProfile(Profiles(2).At(index)); }
int32_t GetUnitProfileCount() { return Profiles(0).count; }
int32_t GetWarshipProfileCount() { return Profiles(1).count; }
int32_t GetCharacterProfileCount() { return Profiles(2).count; }

Series FindSeries(uint32_t word) {
  const RecordArray a = Records(kSeriesList, Series::kSize);
  return Series(Bisect(a.base, a.count, a.size,
                       [word](const uint8_t* r) { return CompareKeys(word, ReadU32(r, 0)); }));
}
Series GetSeries(int32_t index) { return Series(Records(kSeriesList, Series::kSize).At(index)); }
int32_t GetSeriesCount() { return Records(kSeriesList, Series::kSize).count; }
const char* GetSeriesName(const Series& series) {
  if (!series) return nullptr;
  if (series.GetWord() == kTitleSeries) return GetMessageText(kTitleMessage);
  return GetTableText(kSeriesText, series.GetNameIndex());
}

Tutorial FindTutorial(int32_t id) {
  const RecordArray a = Records(kTutorialList, Tutorial::kSize);
  return Tutorial(Bisect(a.base, a.count, a.size,
                         [id](const uint8_t* r) { return CompareKeys(id, ReadS32(r, 0)); }));
}
Tutorial GetTutorial(int32_t index) {
  return Tutorial(Records(kTutorialList, Tutorial::kSize).At(index));
}
int32_t GetTutorialCount() { return Records(kTutorialList, Tutorial::kSize).count; }
int32_t GetTutorialIndex(const Tutorial& tutorial) {
  return Records(kTutorialList, Tutorial::kSize).IndexOf(tutorial.Data());
}

CellAttribute FindCellAttribute(uint16_t id) {
  const RecordArray a = Records(kCellAttributeList, CellAttribute::kSize);
  return CellAttribute(Bisect(a.base, a.count, a.size,
                              [id](const uint8_t* r) { return CompareKeys(id, ReadU16(r, 4)); }));
}
BattleBackground GetBattleBackground(int32_t index) {
  return BattleBackground(Records(kBattleBackgroundList, BattleBackground::kSize).At(index));
}
int32_t GetBattleBackgroundCount() {
  return Records(kBattleBackgroundList, BattleBackground::kSize).count;
}
const uint8_t* GetRecordPayload(const uint8_t* record) {
  return record != nullptr ? record + ReadS32(record, 0) : nullptr;
}

uint8_t SelectByLayer(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int layer) {
  switch (layer) {
    case 1:
      return b3;
    case 2:
      return b2;
    case 3:
      return b1;
    case 4:
    case 5:
      return b0;
    default:
      return 255;
  }
}

CharacterConversion FindCharacterConversion(const SpecId& id, uint8_t kind) {
  const RecordArray a = Records(kCharacterConversionList, CharacterConversion::kSize);
  return CharacterConversion(Bisect(a.base, a.count, a.size, [&](const uint8_t* r) {
    const int first = compareSpecId(id, ReadSpecId(r, 0));
    return first != 0 ? first : CompareKeys(static_cast<uint32_t>(kind), ReadU32(r, 16));
  }));
}
GalleryMovie GetGalleryMovie(int32_t index) {
  return GalleryMovie(Records(kGalleryMovieList, GalleryMovie::kSize).At(index));
}
int32_t GetGalleryMovieCount() { return Records(kGalleryMovieList, GalleryMovie::kSize).count; }
SeriesProfile FindSeriesProfile(uint32_t word) {
  const RecordArray a = Records(kSeriesProfileList, SeriesProfile::kSize);
  return SeriesProfile(Bisect(a.base, a.count, a.size, [word](const uint8_t* r) {
    return CompareKeys(word, ReadU32(r, 0));
  }));
}
const char* GetSeriesProfileText(int index) { return GetTableText(kSeriesProfileText, index); }

CreditList::CreditList(const uint8_t* data, size_t size) : data_(data) {
  if (data == nullptr || size < 8) return;
  const int32_t count = ReadS32(data, 4);
  const size_t fit = (size - 8) / kEntrySize;
  count_ = count <= 0 ? 0 : (static_cast<size_t>(count) > fit ? static_cast<int32_t>(fit) : count);
}

const uint8_t* CreditList::GetEntry(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  const uint8_t* entry = data_ + 8 + kEntrySize * static_cast<size_t>(index);
  return ReadU16(entry, 2) <= BootParam::GetRevisionNumber() ? entry : nullptr;
}

const char* CreditList::GetText(const uint8_t* entry, int i) {
  const Language::StringTable* table = Language::FindTable("CreditList");
  if (entry == nullptr || i < 0 || i >= kTextCount || table == nullptr) return "";
  const char* text = table->GetString(ReadS32(entry, 20 + 4 * static_cast<size_t>(i)));
  return text != nullptr ? text : "";
}

bool CheckMissionTable(const BlobView& blob, std::string* why) {
  struct List {
    size_t offsetAt;
    size_t entrySize;
    const char* what;
  };
  static constexpr List kLists[] = {{8, 16, "requirement list"},  {20, 12, "restriction list"},
                                    {28, 12, "unit reward list"}, {36, 4, "skill reward list"},
                                    {44, 4, "part reward list"},  {52, 1, "byte list"}};
  int32_t count = 0;
  if (!CheckRecords(
          blob, GroupSendingMission::kSize,
          [](const uint8_t* a, const uint8_t* b) {
            return CompareKeys(ReadU16(a, 70), ReadU16(b, 70));
          },
          &count, why, "missions"))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = kRecords + GroupSendingMission::kSize * static_cast<size_t>(i);
    for (const List& list : kLists) {
      if (!Check::RelativeList(blob, at, ReadS32(blob.data, at + list.offsetAt),
                               ReadS32(blob.data, at + list.offsetAt + 4), list.entrySize, why,
                               list.what))
        return false;
    }
    // Each requirement's values, also relative to the mission record.
    const int32_t requirements = ReadS32(blob.data, at + 12);
    for (int32_t r = 0; r < requirements; ++r) {
      const size_t entry =
          static_cast<size_t>(static_cast<int64_t>(at) + ReadS32(blob.data, at + 8)) +
          GroupSendingMission::kRequirementSize * static_cast<size_t>(r);
      if (!Check::RelativeList(blob, at, ReadS32(blob.data, entry), ReadS32(blob.data, entry + 4),
                               4, why, "requirement values"))
        return false;
    }
  }
  return true;
}

bool CheckMiscTables(Table table, const BlobView& blob, std::string* why) {
  int32_t count = 0;
  switch (table) {
    case kSpecProfileList: {
      if (blob.size < kProfileRecords) {
        *why = "header too short";
        return false;
      }
      int64_t total = 0;
      for (size_t run = 0; run < 3; ++run) {
        const int32_t n = ReadS32(blob.data, 8 + 4 * run);
        if (n < 0) {
          *why = "profile count is negative";
          return false;
        }
        total += n;
      }
      if (!Check::ArrayOf(blob, total, kProfileRecords, SpecProfile::kSize, why, "profiles"))
        return false;
      int64_t first = 0;
      for (size_t run = 0; run < 3; ++run) {
        const int32_t n = ReadS32(blob.data, 8 + 4 * run);
        if (!Check::Sorted(blob.data + kProfileRecords + SpecProfile::kSize * first, n,
                           SpecProfile::kSize, CompareIds, why, "profiles"))
          return false;
        first += n;
      }
      return true;
    }
    case kSeriesList:
      return CheckRecords(blob, Series::kSize, CompareU32At0, &count, why, "series");
    case kTutorialList:
      return CheckRecords(blob, Tutorial::kSize, CompareS32At0, &count, why, "tutorials");
    case kCellAttributeList:
      return CheckRecords(
          blob, CellAttribute::kSize,
          [](const uint8_t* a, const uint8_t* b) {
            return CompareKeys(ReadU16(a, 4), ReadU16(b, 4));
          },
          &count, why, "cell attributes");
    case kBattleBackgroundList: {
      if (!CheckRecords(blob, BattleBackground::kSize, nullptr, &count, why, "backgrounds"))
        return false;
      for (int32_t i = 0; i < count; ++i) {
        const size_t at = kRecords + BattleBackground::kSize * static_cast<size_t>(i);
        if (!CheckPointer(blob, at, ReadS32(blob.data, at), why, "payload") ||
            !CheckPointer(blob, at, ReadS32(blob.data, at + 8), why, "data") ||
            !Check::Text(blob, static_cast<int64_t>(at) + ReadS32(blob.data, at + 4), why, "name"))
          return false;
        // The data holds the two wipe names, one after the other.
        const int64_t mapWipe = static_cast<int64_t>(at) + ReadS32(blob.data, at + 8);
        if (!Check::Text(blob, mapWipe, why, "map wipe name")) return false;
        const int64_t bgChange =
            mapWipe +
            static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(blob.data + mapWipe))) +
            1;
        if (!Check::Text(blob, bgChange, why, "background-change wipe name")) return false;
      }
      return true;
    }
    case kCharacterConversionList:
      return CheckRecords(
          blob, CharacterConversion::kSize,
          [](const uint8_t* a, const uint8_t* b) {
            const int first = compareSpecId(ReadSpecId(a, 0), ReadSpecId(b, 0));
            return first != 0 ? first : CompareKeys(ReadU32(a, 16), ReadU32(b, 16));
          },
          &count, why, "conversions");
    case kGalleryMovieList: {
      if (!CheckRecords(blob, GalleryMovie::kSize, nullptr, &count, why, "movie groups"))
        return false;
      for (int32_t i = 0; i < count; ++i) {
        const size_t at = kRecords + GalleryMovie::kSize * static_cast<size_t>(i);
        const int32_t movies = ReadS32(blob.data, at + 4);
        const int64_t list = static_cast<int64_t>(at) + ReadS32(blob.data, at + 8);
        if (!Check::RelativeList(blob, at, ReadS32(blob.data, at + 8), movies, 4, why,
                                 "movie list"))
          return false;
        for (int32_t m = 0; m < movies; ++m) {
          const int64_t entry = list + 4 * m;
          if (!Check::Text(blob, entry + ReadS32(blob.data, static_cast<size_t>(entry)), why,
                           "movie name"))
            return false;
        }
      }
      return true;
    }
    case kSeriesProfileList:
      return CheckRecords(blob, SeriesProfile::kSize, CompareU32At0, &count, why,
                          "series profiles");
    default:
      *why = "not a listed table";
      return false;
  }
}

}  // namespace Database
