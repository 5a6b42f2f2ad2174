#include "common/source/module/battle/voicetable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/source/module/battle/tablebytes.h"
#include "common/source/module/database/voicekey.h"
#include "native/log.h"

namespace Btl {

namespace {

// The use counters and army marks of the lines are written by the voice
// player on the main thread while a scene's line choices read them on the
// scene-loading thread: both go through this lock.
std::mutex& CounterLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace
namespace {

using TableBytes::F32;
using TableBytes::Put16;
using TableBytes::Put32;
using TableBytes::U16;
using TableBytes::U32;

constexpr uint8_t kPlainCategory = 'A';
constexpr int kArmies = 7;

}  // namespace

bool VoiceTable::SetData(uint8_t* data, size_t size) {
  Clear();
  if (!TableBytes::CheckHeader("VoiceTable", "setData", data, size, kHeaderSize, kMagic, kVersion))
    return false;
  // Every block and its lines must lie inside the data: the lookups walk
  // them without further checks.
  const uint64_t speakers = U32(data + 8);
  if (kHeaderSize + speakers * 4 > size) {
    native::Log("## VoiceTable::setData - size error (%zu)\n", size);
    return false;
  }
  for (uint64_t i = 0; i < speakers; ++i) {
    const uint64_t block = U32(data + kHeaderSize + i * 4);
    if (block + 8 > size || block + 8 + U32(data + block + 4) * uint64_t{kLineSize} > size) {
      native::Log("## VoiceTable::setData - block error (%u)\n", static_cast<unsigned>(i));
      return false;
    }
  }
  data_ = data;
  size_ = size;
  return true;
}

void VoiceTable::Clear() {
  data_ = nullptr;
  size_ = 0;
}

uint32_t VoiceTable::SpeakerCount() const { return data_ != nullptr ? U32(data_ + 8) : 0; }

uint8_t* VoiceTable::FindSpeaker(uint32_t speaker) const {
  const uint32_t count = SpeakerCount();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* block = data_ + U32(data_ + kHeaderSize + size_t{i} * 4);
    if (U32(block) == speaker) return block;
  }
  return nullptr;
}

uint8_t* VoiceTable::FindLineBytes(uint32_t speaker, uint32_t code, uint32_t mask) const {
  uint8_t* block = FindSpeaker(speaker);
  if (block == nullptr) return nullptr;
  const uint32_t lines = U32(block + 4);
  for (uint32_t i = 0; i < lines; ++i) {
    uint8_t* line = block + 8 + size_t{i} * kLineSize;
    if ((U32(line) & mask) == (code & mask)) return line;
  }
  return nullptr;
}

std::vector<VoiceTable::Record> VoiceTable::GetLines(uint32_t speaker) const {
  const std::lock_guard<std::mutex> lock(CounterLock());
  std::vector<Record> lines;
  const uint8_t* block = FindSpeaker(speaker);
  if (block == nullptr) return lines;
  const uint32_t count = U32(block + 4);
  lines.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* line = block + 8 + size_t{i} * kLineSize;
    Record r;
    r.code = U32(line);
    r.length = F32(line + 4);
    r.stageCond = U32(line + 8);
    r.flags = U16(line + 16);
    r.weaponCond = U16(line + 18);
    r.unitCond = U32(line + 20);
    r.leaderVoiceCond = U32(line + 24);
    r.followerVoiceCond = U32(line + 28);
    r.opponentUnitCond = U32(line + 32);
    r.opponentVoiceCond = U32(line + 36);
    r.minTension = line[40];
    r.preferB = line[41];
    r.preferA = line[42];
    r.useCount = U16(line + 44);
    lines.push_back(r);
  }
  return lines;
}

bool VoiceTable::FindLine(uint32_t speaker, uint32_t code, Line* line) const {
  const std::lock_guard<std::mutex> lock(CounterLock());
  const uint8_t* bytes = FindLineBytes(speaker, code, 0xFFFFFFu);
  if (bytes == nullptr) return false;
  if (line != nullptr) {
    line->code = U32(bytes);
    line->length = F32(bytes + 4);
    line->textId = U32(bytes + 12);
    line->useCount = U16(bytes + 44);
    line->usedByArmy = U32(bytes + 48);
  }
  return true;
}

std::pair<int32_t, float> VoiceTable::GetSubtitle(uint32_t speaker, uint32_t code) const {
  const uint8_t* bytes = FindLineBytes(speaker, code, 0xFFFFFFFFu);
  if (bytes == nullptr) return {-1, 0.0f};
  return {static_cast<int32_t>(U32(bytes + 12)), F32(bytes + 4)};
}

std::vector<uint32_t> VoiceTable::ListPlainLines(uint32_t speaker) const {
  std::vector<uint32_t> codes;
  const uint8_t* block = FindSpeaker(speaker);
  if (block == nullptr) return codes;
  const uint32_t lines = U32(block + 4);
  for (uint32_t i = 0; i < lines; ++i) {
    const uint8_t* line = block + 8 + size_t{i} * kLineSize;
    const uint32_t code = U32(line);
    if (((code >> 16) & 0xFF) != kPlainCategory) continue;
    bool plain = U32(line + 8) == 0 && U16(line + 18) == 0 && line[40] == 0 && line[42] == 0;
    for (size_t at = 20; at <= 36 && plain; at += 4) plain = U32(line + at) == 0;
    if (plain) codes.push_back(code);
  }
  return codes;
}

bool VoiceTable::MarkUsed(int army, uint32_t speaker, uint32_t code) {
  if (army < 0 || army >= kArmies) return false;
  const std::lock_guard<std::mutex> lock(CounterLock());
  uint8_t* line = FindLineBytes(speaker, code, 0xFFFFFFu);
  if (line == nullptr) return false;
  const uint32_t used = U32(line + 48);
  const uint32_t bit = 1u << army;
  if ((used & bit) != 0) return true;
  Put32(line + 48, used | bit);
  Put16(line + 44, static_cast<uint16_t>(U16(line + 44) + 1));
  return false;
}

void VoiceTable::ResetUse() {
  const std::lock_guard<std::mutex> lock(CounterLock());
  const uint32_t count = SpeakerCount();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* block = data_ + U32(data_ + kHeaderSize + size_t{i} * 4);
    const uint32_t lines = U32(block + 4);
    for (uint32_t l = 0; l < lines; ++l) Put32(block + 8 + size_t{l} * kLineSize + 48, 0);
  }
}

float VoiceTable::GetLength(const char* speaker, const char* code) const {
  Database::PackedSpecId id;
  uint32_t value = 0;
  if (!id.Parse(speaker) || !VoiceCode::Parse(code, &value)) return 0.0f;
  Line line;
  return FindLine(id.value, value, &line) ? line.length : 0.0f;
}

bool VoiceTable::MarkUsed(int army, const char* speaker, const char* code) {
  Database::PackedSpecId id;
  uint32_t value = 0;
  if (!id.Parse(speaker) || !VoiceCode::Parse(code, &value)) return false;
  return MarkUsed(army, id.value, value);
}

}  // namespace Btl
