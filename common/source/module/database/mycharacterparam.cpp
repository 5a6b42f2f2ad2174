#include "common/source/module/database/mycharacterparam.h"

#include <algorithm>
#include <cstring>

#include "common/source/module/database/messagetext.h"

namespace Database {
namespace {

uint8_t* g_section = nullptr;

void WriteU16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Zeroes a text field and copies at most maxChars characters of text into
// it, leaving at least one zero byte. When the characters need more room
// than the field has (line feeds are not counted), the text ends at the
// last whole character that fits, never inside one.
void SetText(uint8_t* field, size_t fieldBytes, const char* text, size_t maxChars,
             bool keepNewlines) {
  std::memset(field, 0, fieldBytes);
  if (text == nullptr) return;
  const size_t room = fieldBytes - 1;
  size_t length = GetPrefixByteLength(text, maxChars, keepNewlines);
  if (length > room) {
    size_t end = 0;
    for (size_t at = 0; at < room;) {
      const size_t step = GetCharsByteLength(text + at, 1, true);
      if (step == 0 || at + step > room) break;
      at += step;
      end = at;
    }
    length = end;
  }
  std::memcpy(field, text, length);
}

}  // namespace

void BBMyCharacterParam::Reset() {
  std::memset(record_, 0, kSize);
  SetName(GetMessageText(kDefaultMyCharacterNameId));
  record_[kBirthMonthOffset] = 1;
  record_[kBirthDayOffset] = 1;
  SetProfile(GetMessageText(kDefaultMyCharacterProfileId));
  WriteU16(record_ + kMusicNumberOffset, 1);
}

void BBMyCharacterParam::SetName(const char* text) {
  SetText(record_ + kNameOffset, kNameBytes, text, kNameMaxChars, true);
}

void BBMyCharacterParam::SetProfile(const char* text) {
  SetText(record_ + kProfileOffset, kProfileBytes, text, kProfileMaxChars, true);
}

uint16_t BBMyCharacterParam::GetMusicNumber() const {
  return static_cast<uint16_t>(record_[kMusicNumberOffset] |
                               (record_[kMusicNumberOffset + 1] << 8));
}

void BBMyCharacterParam::SetSpecId(const SpecId& id) {
  for (size_t i = 0; i < 4; ++i) {
    record_[i] = static_cast<uint8_t>(id.series >> (8 * i));
    record_[4 + i] = static_cast<uint8_t>(id.second >> (8 * i));
  }
}

void BBMyCharacterParam::SetFirstParameter(int16_t growthType) {
  WriteU16(record_ + kGrowthTypeOffset, static_cast<uint16_t>(growthType));
}

void BBMyCharacterParam::SetSecondParameter(int16_t skillIndex) {
  WriteU16(record_ + kSkillIndexOffset, static_cast<uint16_t>(skillIndex));
}

void SetMyCharacterSection(uint8_t* records) { g_section = records; }

BBMyCharacterParam GetMyCharacterParam(int index) {
  if (g_section == nullptr || index < 0 || index >= kMyCharacterCount)
    return BBMyCharacterParam(nullptr);
  return BBMyCharacterParam(g_section + static_cast<size_t>(index) * BBMyCharacterParam::kSize);
}

void ResetMyCharacterParams() {
  if (g_section == nullptr) return;
  for (int i = 0; i < kMyCharacterCount; ++i) GetMyCharacterParam(i).Reset();
}

}  // namespace Database
