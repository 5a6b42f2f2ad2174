#include "tools/seqasm/seqasm.h"

#include <cstring>
#include <stdexcept>

namespace seqasm {

Stream& Stream::Begin(uint16_t code) {
  if (is_open_) throw std::logic_error("seqasm: a command is already open");
  bytes_.push_back(static_cast<uint8_t>(code >> 8));
  bytes_.push_back(static_cast<uint8_t>(code & 0xFF));
  open_ = bytes_.size();
  bytes_.push_back(0);
  is_open_ = true;
  return *this;
}

Stream& Stream::PutU8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

Stream& Stream::PutU16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
  return *this;
}

Stream& Stream::PutU32(uint32_t v) {
  PutU16(static_cast<uint16_t>(v >> 16));
  return PutU16(static_cast<uint16_t>(v & 0xFFFF));
}

Stream& Stream::PutF32(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return PutU32(bits);
}

Stream& Stream::PutU64(uint64_t v) {
  PutU32(static_cast<uint32_t>(v >> 32));
  return PutU32(static_cast<uint32_t>(v & 0xFFFFFFFFu));
}

Stream& Stream::End() {
  if (!is_open_) throw std::logic_error("seqasm: no command is open");
  const size_t length = bytes_.size() - open_ - 1;
  if (length > 255) throw std::length_error("seqasm: a payload holds at most 255 bytes");
  bytes_[open_] = static_cast<uint8_t>(length);
  is_open_ = false;
  return *this;
}

Stream& Stream::Command(uint16_t code, std::initializer_list<uint8_t> payload) {
  Begin(code);
  for (uint8_t b : payload) bytes_.push_back(b);
  return End();
}

Stream& Stream::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Stream& Stream::Note(uint16_t target, uint16_t sound) {
  return Begin(2000).PutU16(target).PutU16(sound).End();
}
Stream& Stream::NoteFor(uint16_t target, uint16_t sound, int32_t duration) {
  return Begin(2004).PutU16(target).PutU16(sound).PutS32(duration).End();
}
Stream& Stream::Wait(int32_t ms) { return Begin(2001).PutS32(ms).End(); }
Stream& Stream::Jump(int32_t ms) { return Begin(999).PutS32(ms).End(); }
Stream& Stream::RandomJump(std::initializer_list<int32_t> ms, uint16_t previous) {
  Begin(998).PutU16(static_cast<uint16_t>(ms.size())).PutU16(previous);
  for (int32_t v : ms) PutS32(v);
  return End();
}
Stream& Stream::LoopStart(uint16_t id, int16_t count) {
  return Begin(1201).PutU16(id).PutS16(count).End();
}
Stream& Stream::LoopEnd(uint16_t id, int32_t length_ms) {
  return Begin(1200).PutU16(id).PutS32(length_ms).End();
}
Stream& Stream::Callback(int32_t value) { return Begin(1251).PutS32(value).End(); }
Stream& Stream::Tempo(float bpm, uint8_t beats_per_bar, uint32_t sync_mask) {
  return Begin(98).PutF32(bpm).PutU8(beats_per_bar).PutU8(0).PutU32(sync_mask).End();
}
Stream& Stream::EndTrack() { return Command(4000, {}); }
Stream& Stream::EndBlock() { return Command(4050, {}); }
Stream& Stream::Stop() { return Command(0, {}); }

}  // namespace seqasm
