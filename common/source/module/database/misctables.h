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
// battle-background indices at 6 and 8, flag byte at 22.
// 'BTBG': 8 count, 16-byte records from 12: record-relative offsets of a
// payload at 0, a name text at 4 and further data at 8, flag bits at 12.
// 'GPSL': 8 count, 92-byte records from 12 sorted by the uint16 mission
// id at 70, name text index at 74; six (offset, count) lists.
// 'CCVL': 8 count, 20-byte records from 12 (character, converted
// character, kind byte, 3 zero bytes) sorted by (character, kind).
// 'GMVL': 8 count, 16-byte records from 12: group, movie count, and the
// record-relative offset of int32 self-relative offsets of the names.
// 'SRPL': 8 count, 8-byte records from 12 sorted by the series word, text
// index at 4 ("SeriesProfileList").

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/recordview.h"
#include "common/source/module/database/stagelist.h"

namespace Database {

class GroupSendingMission : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 92;
  uint16_t GetId() const { return U16(70); }
  uint16_t GetContentPack() const { return U16(68); }
  uint16_t GetCategory() const { return U16(72); }
  const char* GetName() const;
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
};

class Series : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 12;
  uint32_t GetWord() const { return U32(0); }
  uint16_t GetNameIndex() const { return U16(8); }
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
  bool HasFlag(uint16_t mask) const { return (U16(12) & mask) != 0; }
};

class CellAttribute : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 24;
  uint16_t GetId() const { return U16(4); }
  BattleBackground GetBattleBackground1() const;
  BattleBackground GetBattleBackground2() const;
  bool HasFlag(uint8_t mask) const { return (U8(22) & mask) != 0; }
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
