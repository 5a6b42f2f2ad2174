#include "common/source/module/database/warrecord.h"

#include <algorithm>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/savedform.h"

namespace BriefingBuffer {
namespace {

constexpr size_t kPlayTimeAt = 0;
constexpr size_t kTurnsAt = 8;
constexpr size_t kDamageAt = 12;
constexpr size_t kDestroyedAt = 16;
constexpr size_t kEarnedAt = 24;
constexpr size_t kDispatchAt = 32;
static_assert(kDispatchAt + 8 == UserWarRecord::kStoredSize);
constexpr uint64_t kShownTimeMax = 35999999000000ull;  // 9999:59:59
constexpr uint64_t kMicrosPerSecond = 1000000;

int32_t AddClamped(int32_t value, int32_t n, int32_t max) {
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) + n, 0, max));
}

void PutU64(uint8_t* p, size_t at, uint64_t v) {
  Military::Saved::PutU32(p, at, static_cast<uint32_t>(v));
  Military::Saved::PutU32(p, at + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t ReadU64(const uint8_t* p, size_t at) {
  return Database::ReadU32(p, at) | static_cast<uint64_t>(Database::ReadU32(p, at + 4)) << 32;
}

}  // namespace

void UserWarRecord::Clear() {
  Database::SetPlayTime(0);
  turns_ = maxDamage_ = destroyed_ = dispatch_ = 0;
  earned_ = static_cast<uint64_t>(std::max(Briefing::GetCapital(), 0));
}

void UserWarRecord::ToBytes(uint8_t* out) const {
  std::fill(out, out + kStoredSize, uint8_t{0});
  PutU64(out, kPlayTimeAt, Database::GetPlayTime());
  Military::Saved::PutS32(out, kTurnsAt, turns_);
  Military::Saved::PutS32(out, kDamageAt, maxDamage_);
  Military::Saved::PutS32(out, kDestroyedAt, destroyed_);
  PutU64(out, kEarnedAt, earned_);
  Military::Saved::PutS32(out, kDispatchAt, dispatch_);
}

bool UserWarRecord::IsValid(const uint8_t* in) {
  auto within = [](int32_t v, int32_t max) { return v >= 0 && v <= max; };
  return ReadU64(in, kPlayTimeAt) <= Database::kPlayTimeMax &&
         within(Database::ReadS32(in, kTurnsAt), kCountMax) &&
         within(Database::ReadS32(in, kDamageAt), kDamageMax) &&
         within(Database::ReadS32(in, kDestroyedAt), kCountMax) &&
         ReadU64(in, kEarnedAt) <= kEarnedMax &&
         within(Database::ReadS32(in, kDispatchAt), kCountMax);
}

bool UserWarRecord::FromBytes(const uint8_t* in) {
  if (!IsValid(in)) return false;
  Database::SetPlayTime(ReadU64(in, kPlayTimeAt));
  turns_ = Database::ReadS32(in, kTurnsAt);
  maxDamage_ = Database::ReadS32(in, kDamageAt);
  destroyed_ = Database::ReadS32(in, kDestroyedAt);
  earned_ = ReadU64(in, kEarnedAt);
  dispatch_ = Database::ReadS32(in, kDispatchAt);
  return true;
}

void UserWarRecord::Write(SaveLoad::SaveStream& stream) const {
  uint8_t bytes[kStoredSize];
  ToBytes(bytes);
  stream.WriteBytes(bytes, kStoredSize);
}

void UserWarRecord::Serialize(SaveLoad::SaveStream& stream) {
  uint8_t bytes[kStoredSize];
  if (stream.IsReading()) {
    if (stream.ReadBytes(bytes, kStoredSize)) FromBytes(bytes);
  } else {
    Write(stream);
  }
}

bool UserWarRecord::GetPlayTime(uint16_t* hours, uint8_t* minutes, uint8_t* seconds) const {
  const uint64_t micros = Database::GetPlayTime();
  if (micros == 0) return false;
  const uint64_t total = std::min(micros, kShownTimeMax) / kMicrosPerSecond;
  if (hours != nullptr) *hours = static_cast<uint16_t>(total / 3600);
  if (minutes != nullptr) *minutes = static_cast<uint8_t>(total / 60 % 60);
  if (seconds != nullptr) *seconds = static_cast<uint8_t>(total % 60);
  return true;
}

void UserWarRecord::AddTurns(int32_t n) { turns_ = AddClamped(turns_, n, kCountMax); }

void UserWarRecord::UpdateMaxDamage(int32_t value, bool keepMax) {
  if (keepMax) value = std::max(value, maxDamage_);
  maxDamage_ = std::clamp(value, 0, kDamageMax);
}

void UserWarRecord::AddDestroyed(int32_t n) { destroyed_ = AddClamped(destroyed_, n, kCountMax); }

void UserWarRecord::AddDispatchCount(int32_t n) { dispatch_ = AddClamped(dispatch_, n, kCountMax); }

void UserWarRecord::AddEarned(int64_t gain) {
  const int64_t sum = static_cast<int64_t>(std::min(earned_, kEarnedMax)) + gain;
  earned_ = static_cast<uint64_t>(std::clamp<int64_t>(sum, 0, static_cast<int64_t>(kEarnedMax)));
}

uint64_t UserWarRecord::GetEarned() const { return std::min(earned_, kEarnedMax); }

uint64_t UserWarRecord::GetSpent() const {
  const int64_t spent = static_cast<int64_t>(GetEarned()) - Briefing::GetCapital();
  return static_cast<uint64_t>(std::clamp<int64_t>(spent, 0, static_cast<int64_t>(kEarnedMax)));
}

UserWarRecord& GetUserWarRecord() {
  static UserWarRecord record;
  return record;
}

}  // namespace BriefingBuffer
