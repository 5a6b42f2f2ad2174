#include "engine/effect/definitionreader.h"

#include <cstring>

namespace dav::effect {

LayoutVersion CheckLayoutVersion(int8_t b0, int8_t b1, int8_t b2, int8_t b3) {
  if (b0 < 1) return LayoutVersion::kRejected;
  if (b1 >= 2 && b3 >= 0 && b2 >= 0) return LayoutVersion::kCurrent;
  if (b1 >= 1 && b3 >= 7 && b2 >= 0) return LayoutVersion::kLegacy;
  return LayoutVersion::kRejected;
}

bool DefinitionReader::Take(std::size_t bytes) {
  if (failed_ || bytes > size_ - position_) {
    failed_ = true;
    return false;
  }
  return true;
}

uint8_t DefinitionReader::Byte() {
  if (!Take(1)) return 0;
  return data_[position_++];
}

uint32_t DefinitionReader::U32() {
  if (!Take(4)) return 0;
  const uint8_t* p = data_ + position_;
  position_ += 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

float DefinitionReader::F32() {
  const uint32_t bits = U32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void DefinitionReader::Floats(float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = F32();
}

std::string DefinitionReader::String() {
  const uint32_t length = U32();
  if (!Take(length)) return {};
  std::string text(reinterpret_cast<const char*>(data_ + position_), length);
  position_ += length;
  return text;
}

void DefinitionReader::Skip(std::size_t bytes) {
  if (Take(bytes)) position_ += bytes;
}

bool DefinitionReader::CanHold(uint64_t count, uint64_t bytesEach) {
  if (failed_ || count > Remaining() / (bytesEach == 0 ? 1 : bytesEach)) {
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace dav::effect
