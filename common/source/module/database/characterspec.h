#pragma once
// The character tables of the character spec package ("CharacterSpecList"
// + "_ps" + ".pkd"): character specs ('CHSL'), growth ('CHGR'), skill
// acquisition ('SAQL') and own-character parts ('MCHC'). Names come from
// the "CharacterSpecList_ps" string table.
//
// 'CHSL': 8 int32 character count (112-byte records from 28), 12 generic
// count (72-byte records, kind 'N'), 16 offset of the generic array, 20
// offset of the tension tables (int32 count, 4-byte entries: key byte,
// three band bytes), 24 int16 first index and 26 int16 length of the
// own-character preset range; both arrays sorted by id. A generic record
// is the first 72 bytes of the character layout.
//
// 'CHGR': 8 growth-type count, 12 stat-row count, 16 offset of the stat
// rows (11 signed bytes, one per stat), from 20 per growth type 99 uint16
// row indices for levels 1..99.
//
// 'SAQL': 8 count, 36-byte records from 12: nine 4-byte entries (uint16
// index of a skill record of the ability list, int16 level from which it
// is held).
//
// 'MCHC': 8 count of 16-byte entries from 40, 12 count of 16-byte entries
// at the offset in 28, 16 count of 6-byte name entries (uint16, uint16
// text index, flags with the group in bit 0, 1 byte) at the offset in 32,
// 20 and 24 the counts of the two runs of 20-byte part entries at the
// offset in 36. A part entry is also a music track: float start time in
// seconds at 8 (where the track's highlight begins), int16 key at 12 (the
// track number), content pack at 14, text index at 16, flags at 18 (bit
// 0: a track with its own start-position settings, bit 1: not listed).

#include <cstdint>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/recordview.h"

namespace Database {

// A tension table: a key byte and three bands (x 10 each).
class TensionTable : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 4;
  uint8_t GetKey() const { return U8(0); }
  // Band 1..3; 0 outside.
  uint8_t GetBand(int i) const { return i >= 1 && i <= 3 ? U8(static_cast<size_t>(i)) : 0; }
};

class CharacterSpec : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 112;
  static constexpr size_t kGenericSize = 72;
  static constexpr int kStatCount = 11;
  static constexpr int kInnateSkillCount = 3;

  SpecId GetId() const { return Id(0); }
  SpecId GetSecondId() const { return Id(8); }
  // The profile key: the second id, as for machines.
  SpecId GetProfileId() const { return GetSecondId(); }
  SpecId GetPictureId() const { return Id(16); }
  uint16_t GetContentPack() const { return U16(26); }
  uint16_t GetNameIndex() const { return U16(28); }
  const char* GetName() const;
  // Generic characters: the name; others the long name when present.
  const char* GetLongName() const;
  // Stat k in the order Shot, Martial, Defense, Response, Awake, Command,
  // Assistance, Communication, Steering, Maintenance, Charm; 0 outside.
  int16_t GetBaseStat(int k) const {
    return k >= 0 && k < kStatCount ? S16(32 + 2 * static_cast<size_t>(k)) : 0;
  }
  int16_t GetExperienceBase() const { return S16(54); }
  uint16_t GetExperienceValue() const { return U16(56); }
  uint16_t GetGrowthType() const { return U16(58); }
  // Innate skill i (0..2): an index into the ability list's effects.
  uint16_t GetSkillIndex(int i) const {
    return i >= 0 && i < kInnateSkillCount ? U16(60 + 2 * static_cast<size_t>(i)) : 0;
  }
  AbilityEffectSpec GetSkill(int i) const;
  int16_t GetMusicNo() const { return S16(66); }
  int16_t GetSecondMusicNo() const { return S16(68); }
  uint8_t GetTensionTableIndex() const { return U8(70); }
  TensionTable GetTensionTable() const;

  bool IsGeneric() const { return r_ && GetId().GetKind() == 'N'; }
  CharacterSpec AsNamed() const { return r_ && !IsGeneric() ? *this : CharacterSpec(); }
  // The fields of named characters (generic records end before them).
  SpecId GetLinkedId() const { return IsGeneric() ? SpecId{} : Id(72); }
  bool HasLinkedId() const { return !GetLinkedId().IsNone(); }
  uint16_t GetSortKey() const;
  // The spec's place in the character list order.
  int16_t GetListOrder() const { return S16(24); }
  int32_t GetCost() const { return IsGeneric() ? 0 : S16(104) * 100; }
  uint16_t GetSaqIndex() const { return r_ && !IsGeneric() ? U16(106) : 0xFFFF; }
  bool GetGalleryFlag() const { return !IsGeneric() && (U8(108) & 1u); }
  bool IsPresetGroup() const { return !IsGeneric() && (U8(108) & 2u); }
  // One of four fixed generic characters.
  bool IsFixedGeneric() const;
  // False for the two fixed non-regular characters.
  bool IsRegular() const;
};

// A growth row: the stats gained at one level.
class CharacterGrowthRow : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 11;
  int8_t GetStat(int k) const { return k >= 0 && k < 11 ? S8(static_cast<size_t>(k)) : 0; }
};

// A skill acquisition record: nine (skill, level) entries.
class SaqRecord : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 36;
  static constexpr int kEntryCount = 9;
  uint16_t GetSkillIndex(int i) const {
    return i >= 0 && i < kEntryCount ? U16(4 * static_cast<size_t>(i)) : 0xFFFF;
  }
  int16_t GetLevel(int i) const {
    return i >= 0 && i < kEntryCount ? S16(4 * static_cast<size_t>(i) + 2) : 0;
  }
  // The 14-byte skill record of entry i.
  SkillSpec GetSkill(int i) const;
};

// An own-character part entry (20 bytes).
class MyCharaPart : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 20;
  static constexpr uint8_t kSettingsTrack = 1;  // flag bit 0
  static constexpr uint8_t kNotListed = 2;      // flag bit 1
  float GetStartSeconds() const { return F32(8); }
  int16_t GetKey() const { return S16(12); }
  uint16_t GetContentPack() const { return U16(14); }
  const char* GetName() const;
  uint8_t GetFlags() const { return U8(18); }
  // A track of the music assignments' own-character parts list: one with
  // settings that is listed.
  bool IsSettingsTrack() const {
    return (GetFlags() & (kSettingsTrack | kNotListed)) == kSettingsTrack;
  }
};

CharacterSpec FindCharacterSpec(const SpecId& id);  // characters, then generics
CharacterSpec FindCharacterSpecByText(const char* text);
CharacterSpec FindCharacterSpecExact(const SpecId& id);  // characters only
CharacterSpec FindCharacterSpecExactByText(const char* text);
CharacterSpec GetCharacterSpec(int32_t index);
int32_t GetCharacterSpecCount();
CharacterSpec GetGenericCharacterSpec(int32_t index);
int32_t GetGenericCharacterSpecCount();
// Record (first preset index + i) of the character array.
CharacterSpec GetPresetCharacterSpec(int32_t i);
int32_t GetPresetCharacterCount();
TensionTable FindTensionTable(uint8_t key);
TensionTable GetTensionTable(int32_t index);

// The stat row of a growth type at a level: level 1 and below use level
// 1's row; above 99, an unknown type or a row index beyond the rows: null.
CharacterGrowthRow GetCharacterGrowthRow(int32_t growthType, int level);

SaqRecord GetSaq(int32_t index);
int32_t GetSaqCount();

// Part entries over both runs.
MyCharaPart GetMyCharaPartsEntry(int32_t index);
MyCharaPart FindMyCharaPartsEntry(int16_t key);
int32_t GetMyCharaPartsCount();
// The two 16-byte arrays.
const uint8_t* GetMyCharaParts16(int32_t index);
int32_t GetMyCharaParts16Count();
const uint8_t* GetMyCharaPartsB16(int32_t index);
int32_t GetMyCharaPartsB16Count();
// The text of a name entry of the group (0 or 1) drawn from the shared
// random generator; null when the table has no entry of the group.
const char* GetRandomMyCharaName(int group);

}  // namespace Database
