#include "common/source/module/tmap/event/scriptbuffer.h"

#include <algorithm>
#include <cmath>

#include "common/source/system/save/savestream.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr std::array<uint8_t, ScriptBuffer::kArmyCount> kDefaultHostility = {0x38, 0x38, 0x38,
                                                                             0x17, 0x0F, 0x07};
constexpr float kColourScale = 255.0f;

bool IsArmy(int32_t army) { return army >= 0 && army < ScriptBuffer::kArmyCount; }

uint8_t ColourByte(float value) {
  return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * kColourScale);
}

}  // namespace

void ScriptBuffer::Reset() {
  phaseMusic_.fill(kStageMusic);
  flags_.fill(0);
  hostility_ = kDefaultHostility;
  musicFrozen_ = 0;
  marks_.clear();
}

int32_t ScriptBuffer::GetPhaseMusic(int32_t phase) const {
  return phase >= 0 && phase < kPhaseCount ? phaseMusic_[static_cast<size_t>(phase)] : kStageMusic;
}

void ScriptBuffer::SetPhaseMusic(int32_t phase, int32_t music) {
  if (phase >= 0 && phase < kPhaseCount) phaseMusic_[static_cast<size_t>(phase)] = music;
}

bool ScriptBuffer::GetFlag(int32_t flag) const {
  if (flag < 0 || flag >= kFlagCount) return false;
  return (flags_[static_cast<size_t>(flag / 32)] >> (flag % 32) & 1u) != 0;
}

void ScriptBuffer::SetFlag(int32_t flag, bool on) {
  if (flag < 0 || flag >= kFlagCount) return;
  uint32_t& word = flags_[static_cast<size_t>(flag / 32)];
  const uint32_t bit = 1u << (flag % 32);
  word = on ? word | bit : word & ~bit;
}

bool ScriptBuffer::IsHostile(int32_t a, int32_t b) const {
  return IsArmy(a) && IsArmy(b) && (hostility_[static_cast<size_t>(a)] >> b & 1u) != 0;
}

void ScriptBuffer::SetHostile(int32_t a, int32_t b, bool on) {
  if (!IsArmy(a) || !IsArmy(b)) return;
  const auto set = [on](uint8_t& row, int32_t column) {
    const auto bit = static_cast<uint8_t>(1u << column);
    row = static_cast<uint8_t>(on ? row | bit : row & ~bit);
  };
  set(hostility_[static_cast<size_t>(a)], b);
  set(hostility_[static_cast<size_t>(b)], a);
}

bool ScriptBuffer::AddMark(const Mark& mark) {
  if (marks_.size() >= kMaxMarks) {
    native::Log("[ScriptBuffer] %zu units are marked already; unit %u gets no mark\n", kMaxMarks,
                static_cast<unsigned>(mark.unitId));
    return false;
  }
  marks_.push_back(mark);
  return true;
}

void ScriptBuffer::RemoveMarks(uint32_t unitId) {
  std::erase_if(marks_, [unitId](const Mark& mark) { return mark.unitId == unitId; });
}

void ScriptBuffer::Serialize(SaveLoad::SaveStream& stream) {
  // Read into a copy: a block that ends early changes nothing.
  ScriptBuffer copy = *this;
  for (int32_t& music : copy.phaseMusic_) stream.SerializeValue(&music);
  for (uint32_t& word : copy.flags_) stream.SerializeValue(&word);
  for (uint8_t& row : copy.hostility_) stream.SerializeValue(&row);
  stream.SerializeValue(&copy.musicFrozen_);
  uint8_t count = static_cast<uint8_t>(std::min(copy.marks_.size(), kMaxMarks));
  stream.SerializeValue(&count);
  if (stream.IsReading()) copy.marks_.assign(count, Mark{});
  for (size_t i = 0; i < count && !stream.HasOverflowed(); ++i) {
    Mark& mark = copy.marks_[i];
    std::array<uint8_t, 4> colour{};
    for (size_t c = 0; c < colour.size(); ++c) colour[c] = ColourByte(mark.rgba[c]);
    stream.SerializeValue(&mark.unitId);
    for (uint8_t& channel : colour) stream.SerializeValue(&channel);
    stream.SerializeValue(&mark.blink);
    for (size_t c = 0; c < colour.size(); ++c)
      mark.rgba[c] = static_cast<float>(colour[c]) / kColourScale;
  }
  if (stream.HasOverflowed()) return;
  if (stream.IsReading()) *this = std::move(copy);
}

}  // namespace TMap
