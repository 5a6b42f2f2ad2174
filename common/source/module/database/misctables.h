#pragma once
// The remaining master tables: spec profiles ('SPPL'), series ('SERL'),
// tutorials ('TUTO'), terrain cell attributes ('CATL'), battle backgrounds
// ('BTBG'), dispatch missions ('GPSL', the lookups the profiles use), the
// on-demand character conversions ('CCVL'), gallery movies ('GMVL') and
// series profiles ('SRPL'), and the helpers of the staff-roll credit
// list.
//
// 'SPPL': 8, 12, 16 the unit, warship and character profile counts;
// 36-byte records from 20 in three runs (units, warships, characters),
// each sorted by the profile key at 0 (described entry at 8, stage id at
// 20, content pack at 24, text index at 28, quest id at 30, mission id at
// 32).
// 'SERL': 8 count, 12-byte records from 12 sorted by the int32 series
// word at 0, name text index at 8 ("MiscData").
// 'TUTO': 8 count, 16-byte records from 12 sorted by the id at 0 (also
// the message id of the title): text message id at 4, next tutorial id at
// 8, sort number at 12, flags at 14 (bit 0: available from the start).
// 'CATL': 8 count, 24-byte records from 12 sorted by the uint16 id at 4:
// battle-background indices at 6 and 8, three four-byte terrain tables at
// 10, 14 and 18, flag byte at 22, terrain bonus at 23.
// 'BTBG': 8 count, 16-byte records from 12: record-relative offsets of a
// payload at 0, a name text at 4 and further data at 8, flag bits at 12.
// 'GPSL': 8 count, 92-byte records from 12 sorted by the uint16 mission
// id at 70 (GroupSendingMission gives the layout).
// 'CCVL': 8 count, 20-byte records from 12 (character, converted
// character, kind byte, 3 zero bytes) sorted by (character, kind).
// 'GMVL': 8 count, 16-byte records from 12: group, movie count, and the
// record-relative offset of int32 self-relative offsets of the names.
// 'SRPL': 8 count, 8-byte records from 12 sorted by the series word, text
// index at 4 ("SeriesProfileList").

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/recordview.h"
#include "common/source/module/database/stagelist.h"

namespace Database {

// A dispatch mission ('GPSL' record, 92 bytes). Lists are (record-relative
// offset, count) pairs: requirements at 8 (16-byte entries), restrictions
// at 20 (12 bytes), unit and character rewards at 28 (12 bytes), skill
// rewards at 36 and ability and part rewards at 44 (4 bytes each), a byte
// list at 52. Further fields: difficulty at 0, the reference value of
// percentages at 4, money base at 16, content pack at 68, mission id at
// 70, category at 72, name and second text index at 74 and 76
// ("MiscData"), share base (int16) at 80, terrain kind at 87 (0..4 a
// terrain, 6 any), extra rolls (signed) at 88, their chance reduction in
// percent (signed) at 89. The table check keeps every list and every
// requirement's value list inside the table.
class GroupSendingMission : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 92;
  static constexpr size_t kRequirementSize = 16;
  static constexpr size_t kRestrictionSize = 12;
  static constexpr size_t kUnitRewardSize = 12;
  static constexpr size_t kItemRewardSize = 4;

  // 16 bytes: value list (int32 offset relative to the mission record,
  // int32 count of int32 values), bonus in percent at 8, kind at 12 (a
  // group kind character or a member test number).
  class Requirement {
   public:
    Requirement() = default;
    Requirement(const uint8_t* record, const uint8_t* entry) : record_(record), entry_(entry) {}
    explicit operator bool() const { return entry_ != nullptr; }
    int32_t GetValueCount() const;
    // Value i; 0 outside the list.
    int32_t GetValue(int32_t i) const;
    int32_t GetBonus() const { return entry_ ? ReadS32(entry_, 8) : 0; }
    uint8_t GetKind() const { return entry_ ? ReadU8(entry_, 12) : 0; }

   private:
    const uint8_t* record_ = nullptr;
    const uint8_t* entry_ = nullptr;
  };

  // 12 bytes: a SpecId (type 1) or an int32 at 4 (other types; types 2 and
  // 3 read its low 16 bits as an ability or skill id), level at 8, type at
  // 9 (1 unit or character, 2 ability or part, 3 skill, 4 and 5 plain
  // values), text index at 10 ("MiscData").
  class Restriction : public RecordView {
   public:
    using RecordView::RecordView;
    static constexpr uint8_t kUnit = 1;
    static constexpr uint8_t kAbility = 2;
    static constexpr uint8_t kSkill = 3;
    uint8_t GetLevel() const { return U8(8); }
    uint8_t GetType() const { return U8(9); }
    // The uint16 at 4: the ability or skill id of types 2 and 3.
    uint16_t GetItemId() const { return U16(4); }
    SpecId GetSpecId() const { return GetType() == kUnit ? Id(0) : SpecId{}; }
    MachineSpec GetMachineSpec() const;
    CharacterSpec GetCharacterSpec() const;
    AbilitySpec GetAbilitySpec() const;
    AbilityEffectSpec GetSkill() const;
    int32_t GetValue4() const { return GetType() == 4 ? S32(4) : 0; }
    int32_t GetValue5() const { return GetType() == 5 ? S32(4) : 0; }
    const char* GetText() const;
  };

  // 12 bytes: SpecId, chance reduction in percent, roll count (signed).
  class UnitReward : public RecordView {
   public:
    using RecordView::RecordView;
    SpecId GetSpecId() const { return Id(0); }
    int8_t GetReduction() const { return S8(8); }
    int8_t GetRollCount() const { return S8(9); }
  };

  // 4 bytes: id, chance reduction in percent, roll count (signed).
  class ItemReward : public RecordView {
   public:
    using RecordView::RecordView;
    uint16_t GetId() const { return U16(0); }
    int8_t GetReduction() const { return S8(2); }
    int8_t GetRollCount() const { return S8(3); }
  };

  uint16_t GetId() const { return U16(70); }
  uint16_t GetContentPack() const { return U16(68); }
  uint16_t GetCategory() const { return U16(72); }
  const char* GetName() const;
  const char* GetText() const;
  int32_t GetDifficulty() const { return S32(0); }
  int32_t GetReference() const { return S32(4); }
  int32_t GetMoneyBase() const { return S32(16); }
  int16_t GetShareBase() const { return S16(80); }
  uint8_t GetTerrainKind() const { return U8(87); }
  int8_t GetExtraRollCount() const { return S8(88); }
  int8_t GetExtraReduction() const { return S8(89); }
  // d <= 3400: (d - 1) / 200 + 4; else min((d - 3401) / 100 + 21, 40).
  int32_t GetRank() const;
  // truncate(x / reference x 100); 0 for a reference of 0 or below.
  int32_t GetPercentOf(int32_t x) const;
  // Byte i of the byte list; 7 outside it.
  uint8_t GetByte(int32_t i) const;

  int32_t GetRequirementCount() const { return ListCount(8); }
  Requirement GetRequirement(int32_t i) const;
  int32_t GetRestrictionCount() const { return ListCount(20); }
  Restriction GetRestriction(int32_t i) const {
    return Restriction(ListEntry(20, kRestrictionSize, i));
  }
  int32_t GetUnitRewardCount() const { return ListCount(28); }
  UnitReward GetUnitReward(int32_t i) const {
    return UnitReward(ListEntry(28, kUnitRewardSize, i));
  }
  int32_t GetSkillRewardCount() const { return ListCount(36); }
  ItemReward GetSkillReward(int32_t i) const {
    return ItemReward(ListEntry(36, kItemRewardSize, i));
  }
  int32_t GetAbilityRewardCount() const { return ListCount(44); }
  ItemReward GetAbilityReward(int32_t i) const {
    return ItemReward(ListEntry(44, kItemRewardSize, i));
  }

 private:
  // The count of the (offset, count) pair at `pairAt`, 0 when negative.
  int32_t ListCount(size_t pairAt) const;
  // Entry i of that list, null outside it.
  const uint8_t* ListEntry(size_t pairAt, size_t entrySize, int32_t i) const;
};

class SpecProfile : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 36;
  SpecId GetKey() const { return Id(0); }
  SpecId GetSubjectId() const { return Id(8); }
  uint16_t GetContentPack() const { return U16(24); }
  // A character's long name, else the machine's name.
  const char* GetSubjectName() const;
  const char* GetText() const;
  Stage GetStage() const;
  Quest GetQuest() const;
  GroupSendingMission GetMission() const;
  // Bit 0 of the flag byte: the entry has a status page.
  bool HasStatusPage() const { return r_ && (U8(34) & 1u) != 0; }
};

class Series : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 12;
  uint32_t GetWord() const { return U32(0); }
  uint16_t GetNameIndex() const { return U16(8); }
  // The series group the achievements count together (0: none).
  uint8_t GetGroup() const { return U8(10); }
  // Bit 0: the gallery lists the series in the base game.
  uint8_t GetFlags() const { return U8(11); }
};

class Tutorial : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 16;
  int32_t GetId() const { return S32(0); }
  int32_t GetTextId() const { return S32(4); }
  int32_t GetNextId() const { return S32(8); }
  uint16_t GetSortNumber() const { return U16(12); }
  uint16_t GetFlags() const { return U16(14); }
  // The messages of the two ids ("messagestring"); null without a record.
  const char* GetTitle() const;
  const char* GetText() const;
};

class BattleBackground : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 16;
  const char* GetName() const;
  const uint8_t* GetData() const { return r_ ? r_ + S32(8) : nullptr; }
  // The data's two texts: the name of the map wipe that hides the map
  // before a battle on this background, and the name of the wipe that
  // hides a change to it between two scenes; null without a record.
  const char* GetMapWipeName() const;
  const char* GetBgChangeWipeName() const;
  bool HasFlag(uint16_t mask) const { return (U16(12) & mask) != 0; }
  // The terrain bits the background suits (bits 0..11).
  uint16_t GetTerrainWord() const { return U16(12); }
};

class CellAttribute : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 24;
  uint16_t GetId() const { return U16(4); }
  BattleBackground GetBattleBackground1() const;
  BattleBackground GetBattleBackground2() const;
  bool HasFlag(uint8_t mask) const { return (U8(22) & mask) != 0; }
  // The layer flags (bit k: terrain layer k) and the terrain value the
  // map's windows show.
  uint8_t GetLayerFlags() const { return U8(22); }
  uint8_t GetTerrainValue() const { return U8(23); }
  // The three four-byte terrain tables (bytes 10..21), one per movement
  // kind; table k (0..2) starts at byte 10 + 4k. Null without a record or
  // for another k.
  static constexpr int kTerrainTableCount = 3;
  const uint8_t* GetTerrainTable(int k) const {
    return r_ != nullptr && k >= 0 && k < kTerrainTableCount ? r_ + 10 + 4 * k : nullptr;
  }
  // A value of a terrain table by a grade of 0..5 (a machine's terrain
  // aptitude): 0, 6 and above, and a null table give 255 (no entry); 1
  // reads the table's fourth byte, 2 its third, 3 its second, 4 and 5 its
  // first.
  static uint8_t LookupTerrainValue(const uint8_t* table, uint8_t index);
};

class CharacterConversion : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 20;
  SpecId GetCharacter() const { return Id(0); }
  SpecId GetConverted() const { return Id(8); }
  uint8_t GetKind() const { return U8(16); }
};

class GalleryMovie : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 16;
  int32_t GetGroup() const { return S32(0); }
  int32_t GetMovieCount() const { return r_ && S32(4) > 0 ? S32(4) : 0; }
  // The i-th movie name; null outside.
  const char* GetName(int32_t i) const;
};

class SeriesProfile : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 8;
  uint32_t GetWord() const { return U32(0); }
  const char* GetSeriesName() const;
  const char* GetText() const;
};

GroupSendingMission FindGroupSendingMission(uint16_t id);
GroupSendingMission GetGroupSendingMission(int32_t index);
int32_t GetGroupSendingMissionCount();
// Up to four missions of the category, in index order.
std::vector<GroupSendingMission> GetGroupSendingMissionsOfCategory(uint16_t category);

// The run of the id's kind ('U', 'W', 'C'; any other: null), then bisection.
SpecProfile FindSpecProfile(const SpecId& id);
SpecProfile GetUnitProfile(int32_t index);
SpecProfile GetWarshipProfile(int32_t index);
SpecProfile GetCharacterProfile(int32_t index);
int32_t GetUnitProfileCount();
int32_t GetWarshipProfileCount();
int32_t GetCharacterProfileCount();

Series FindSeries(uint32_t word);
Series GetSeries(int32_t index);
int32_t GetSeriesCount();
// The window-title message for the series 'G' 9982, else its "MiscData"
// name.
const char* GetSeriesName(const Series& series);

Tutorial FindTutorial(int32_t id);
Tutorial GetTutorial(int32_t index);
int32_t GetTutorialCount();
// Index of a record, -1 outside the array.
int32_t GetTutorialIndex(const Tutorial& tutorial);

CellAttribute FindCellAttribute(uint16_t id);
BattleBackground GetBattleBackground(int32_t index);
int32_t GetBattleBackgroundCount();
// The record plus the record-relative offset at its start.
const uint8_t* GetRecordPayload(const uint8_t* record);

// Of the map presentation's four layer bytes: layer 0 gives 255, 1 b3, 2
// b2, 3 b1, 4 and 5 b0, above 5 255.
uint8_t SelectByLayer(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int layer);

CharacterConversion FindCharacterConversion(const SpecId& id, uint8_t kind);
GalleryMovie GetGalleryMovie(int32_t index);
int32_t GetGalleryMovieCount();
SeriesProfile FindSeriesProfile(uint32_t word);
const char* GetSeriesProfileText(int index);

// The staff-roll credit list: int32 count at 4, 32-byte entries from 8
// with the lowest revision (uint16) at entry offset 2 and three int32 text
// indices from entry offset 20 into the "CreditList" string table. The
// count is cut to the entries inside the image.
class CreditList {
 public:
  static constexpr size_t kEntrySize = 32;
  static constexpr int kTextCount = 3;

  CreditList(const uint8_t* data, size_t size);
  int32_t GetCount() const { return count_; }
  // Entry index when its lowest revision is not above the program's
  // revision, else null.
  const uint8_t* GetEntry(int32_t index) const;
  // The entry's i-th text; "" without the table.
  static const char* GetText(const uint8_t* entry, int i);

 private:
  const uint8_t* data_;
  int32_t count_ = 0;
};

}  // namespace Database
