#pragma once
// The player's 25 own characters (section 18 of the campaign block): one
// 2708-byte record each, stored little-endian in place because the block is
// saved byte for byte.
//
// Record layout: 0 SpecId of the character spec (8 bytes), 8 SpecId of the
// picture, 16 SpecId of the second picture, 24 name (198 bytes, at most 28
// characters and a zero), 222 variant, 223 birth month 1..12, 224 birth
// day, 225 type index, 226..228 appearance choices A, B, C, 229 zero, 230
// profile text (2460 bytes, at most 400 characters with line feeds kept),
// 2690 int16 growth type, 2692 int16 skill acquisition index, 2694 uint16
// music number, 2696 nine zero bytes, 2705 three unused bytes.
//
// The campaign block hands its section over with SetMyCharacterSection;
// until then there are no records and the resets do nothing.

#include <cstddef>
#include <cstdint>

#include "common/source/module/database/specid.h"

namespace Military {
struct Character;
}

namespace Database {

inline constexpr int kMyCharacterCount = 25;
// Message ids of the default name and profile text.
inline constexpr int32_t kDefaultMyCharacterNameId = 102320;
inline constexpr int32_t kDefaultMyCharacterProfileId = 102310;

// A view of one record in the campaign block.
class BBMyCharacterParam {
 public:
  static constexpr size_t kSize = 2708;
  // The picture's SpecId, then the second SpecId, which carries the own
  // character's voices.
  static constexpr size_t kPictureIdOffset = 8;
  static constexpr size_t kVoiceIdOffset = 16;
  static constexpr size_t kNameOffset = 24;
  static constexpr size_t kNameBytes = 198;
  static constexpr size_t kNameMaxChars = 28;
  static constexpr size_t kVariantOffset = 222;
  static constexpr size_t kBirthMonthOffset = 223;
  static constexpr size_t kBirthDayOffset = 224;
  static constexpr size_t kTypeOffset = 225;
  static constexpr size_t kAppearanceOffset = 226;
  static constexpr size_t kProfileOffset = 230;
  static constexpr size_t kProfileBytes = 2460;
  static constexpr size_t kProfileMaxChars = 400;
  static constexpr size_t kGrowthTypeOffset = 2690;
  static constexpr size_t kSkillIndexOffset = 2692;
  static constexpr size_t kMusicNumberOffset = 2694;
  static constexpr size_t kTrailerOffset = 2696;
  static constexpr size_t kTrailerBytes = 9;

  explicit BBMyCharacterParam(uint8_t* record) : record_(record) {}

  // Defaults: ids zero, the default name and profile of the current
  // language, variant 0, born on 1 January, type 0, choices 0, growth type
  // and skill index 0, music number 1.
  void Reset();
  // Zeroes the field and copies the text cut to 28 characters.
  void SetName(const char* text);
  // Zeroes the field and copies the text cut to 400 characters, line
  // feeds kept.
  void SetProfile(const char* text);

  const char* GetName() const { return reinterpret_cast<const char*>(record_ + kNameOffset); }
  const char* GetProfile() const { return reinterpret_cast<const char*>(record_ + kProfileOffset); }
  uint8_t GetBirthMonth() const { return record_[kBirthMonthOffset]; }
  uint8_t GetBirthDay() const { return record_[kBirthDayOffset]; }
  uint16_t GetMusicNumber() const;
  uint8_t GetVariant() const { return record_[kVariantOffset]; }
  uint8_t GetType() const { return record_[kTypeOffset]; }
  SpecId GetSpecId() const;
  // The character spec the own character takes.
  void SetSpecId(const SpecId& id);
  // 0 gives 1, above 12 gives 12.
  void SetBirthMonth(uint8_t month);
  // 0 gives 1; otherwise at most the days of the stored month (February
  // has 29).
  void SetBirthDay(uint8_t day);
  void SetAppearanceA(uint8_t value) { record_[kAppearanceOffset] = value; }
  void SetAppearanceB(uint8_t value) { record_[kAppearanceOffset + 1] = value; }
  void SetAppearanceC(uint8_t value) { record_[kAppearanceOffset + 2] = value; }
  // The music number.
  void SetValueC(uint16_t music);
  // The growth type and the skill acquisition index.
  void SetFirstParameter(int16_t growthType);
  void SetSecondParameter(int16_t skillIndex);
  uint8_t* Data() const { return record_; }

 private:
  uint8_t* record_;
};

// Section 18 of the campaign block (kMyCharacterCount records of
// BBMyCharacterParam::kSize bytes); null detaches it.
void SetMyCharacterSection(uint8_t* records);
// The record of own index 0..24; an invalid view (null data) for any other
// index or without a section.
BBMyCharacterParam GetMyCharacterParam(int index);

// The own character of an index in pool 0 when it has a spec, else null
// (an index out of range prints its line).
Military::Character* GetMyCharaList_CharaSpec(int index);
// The record of the own character, an invalid view for any other.
BBMyCharacterParam FindMyCharacterParam(const Military::Character* character);
// Own character `index` takes the record's spec and joins the character
// roster; on success the record is copied into slot `index`. Roster slot
// or -1.
int32_t SetMyCharacter(const BBMyCharacterParam& param, int index);
// Copies the record into slot `index` when that own character has a spec.
bool UpdateMyCharacterParam(const BBMyCharacterParam& param, int index);
// Takes the own character out of the roster and resets its record; false
// above 24 or when it has no spec.
bool RemoveMyCharacter(int index);

// Resets all 25 records to their defaults. Installed as the language
// layer's switch hook, since the defaults are texts of "messagestring".
void ResetMyCharacterParams();

}  // namespace Database
