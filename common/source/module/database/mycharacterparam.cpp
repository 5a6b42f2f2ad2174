#include "common/source/module/database/mycharacterparam.h"

#include <algorithm>
#include <cstring>

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "native/log.h"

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

SpecId BBMyCharacterParam::GetSpecId() const {
  return record_ != nullptr ? ReadSpecId(record_, 0) : SpecId{};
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

void BBMyCharacterParam::SetBirthMonth(uint8_t month) {
  record_[kBirthMonthOffset] = std::clamp<uint8_t>(month, 1, 12);
}

void BBMyCharacterParam::SetBirthDay(uint8_t day) {
  static constexpr uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const uint8_t month = std::clamp<uint8_t>(record_[kBirthMonthOffset], 1, 12);
  record_[kBirthDayOffset] = day == 0 ? 1 : std::min(day, kDays[month - 1]);
}

void BBMyCharacterParam::SetValueC(uint16_t music) {
  WriteU16(record_ + kMusicNumberOffset, music);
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

namespace Database {

Military::Character* GetMyCharaList_CharaSpec(int index) {
  if (index < 0 || index >= kMyCharacterCount) {
    native::Log("GetMyCharaList_CharaSpec インデックスが不正です。(%d)\n", index);
    return nullptr;
  }
  const Military::Buffers* pool = Military::Buffers::get(0);
  Military::Character* c =
      pool != nullptr ? pool->getMyCharacter(static_cast<uint16_t>(index)) : nullptr;
  return c != nullptr && c->spec ? c : nullptr;
}

BBMyCharacterParam FindMyCharacterParam(const Military::Character* character) {
  const Military::Buffers* pool = Military::Buffers::get(0);
  if (pool == nullptr || character == nullptr) return BBMyCharacterParam(nullptr);
  const uint16_t own = pool->getMyCharacterIndex(character);
  return own != Military::kNoIndex ? GetMyCharacterParam(own) : BBMyCharacterParam(nullptr);
}

int32_t SetMyCharacter(const BBMyCharacterParam& param, int index) {
  const int32_t slot = Briefing::BBCharaList::CreateAddMyCharacter(&param, index);
  const BBMyCharacterParam target = GetMyCharacterParam(index);
  if (slot >= 0 && target.Data() != nullptr && target.Data() != param.Data())
    std::memmove(target.Data(), param.Data(), BBMyCharacterParam::kSize);
  return slot;
}

bool UpdateMyCharacterParam(const BBMyCharacterParam& param, int index) {
  const BBMyCharacterParam target = GetMyCharacterParam(index);
  if (param.Data() == nullptr || target.Data() == nullptr) return false;
  const Military::Buffers* pool = Military::Buffers::get(0);
  const Military::Character* c =
      pool != nullptr ? pool->getMyCharacter(static_cast<uint16_t>(index)) : nullptr;
  if (c == nullptr || !c->spec) return false;
  if (target.Data() != param.Data())
    std::memmove(target.Data(), param.Data(), BBMyCharacterParam::kSize);
  return true;
}

bool RemoveMyCharacter(int index) {
  if (index < 0 || index >= kMyCharacterCount) return false;
  const Military::Buffers* pool = Military::Buffers::get(0);
  const Military::Character* c =
      pool != nullptr ? pool->getMyCharacter(static_cast<uint16_t>(index)) : nullptr;
  if (c == nullptr || !c->spec) return false;
  const int32_t slot = Briefing::BBCharaList::IndexOf(c);
  if (slot != Military::kNoIndex) Briefing::BBCharaList::Remove(slot);
  GetMyCharacterParam(index).Reset();
  return true;
}

}  // namespace Database
