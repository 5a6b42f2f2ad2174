#include "common/source/module/tmap/core/data/datareader.h"

namespace TMap {

DataReader::DataReader(const uint8_t* buffer, size_t size, ReleaseFunction release, bool swap)
    : base_(buffer),
      cursor_(buffer),
      end_(buffer != nullptr ? buffer + size : nullptr),
      release_(release),
      swap_(swap) {}

DataReader::~DataReader() {
  if (release_ != nullptr) release_(base_);
}

const uint8_t* DataReader::Take(size_t count) {
  if (count > static_cast<size_t>(end_ - cursor_)) {
    overrun_ = true;
    return nullptr;
  }
  const uint8_t* at = cursor_;
  cursor_ += count;
  return at;
}

uint8_t DataReader::ReadU8() {
  const uint8_t* at = Take(1);
  return at != nullptr ? at[0] : 0;
}

uint16_t DataReader::ReadU16() {
  const uint8_t* at = Take(2);
  if (at == nullptr) return 0;
  const auto value = static_cast<uint16_t>(at[0] | at[1] << 8);
  return swap_ ? static_cast<uint16_t>(value >> 8 | value << 8) : value;
}

uint32_t DataReader::ReadU32() {
  const uint8_t* at = Take(4);
  if (at == nullptr) return 0;
  const uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  if (!swap_) return value;
  return value >> 24 | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | value << 24;
}

std::string DataReader::ReadString(size_t length) {
  const uint8_t* at = Take(length);
  return at != nullptr ? std::string(reinterpret_cast<const char*>(at), length) : std::string();
}

bool DataReader::Skip(size_t count) { return Take(count) != nullptr; }

bool IsSafeDataName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace TMap
