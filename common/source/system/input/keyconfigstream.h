#pragma once
// A cursor over a byte buffer that the key configuration is read from or
// written to, in 32-bit little-endian words, with the direction and the
// data version of the save it belongs to. The save layer's stream hands
// one of these over its buffer at its own cursor and moves its cursor on
// by what this one consumed.

#include <cstddef>
#include <cstdint>

namespace Input {

class KeyConfigStream {
 public:
  // A writing stream over `size` bytes at `data`.
  KeyConfigStream(uint8_t* data, size_t size, uint32_t version)
      : read_(data), write_(data), size_(size), version_(version) {}
  // A reading stream.
  KeyConfigStream(const uint8_t* data, size_t size, uint32_t version)
      : read_(data), size_(size), version_(version) {}

  bool IsReading() const { return write_ == nullptr; }
  // Save-data version: 1200 for system data 12.0.
  uint32_t GetVersion() const { return version_; }
  size_t GetCursor() const { return cursor_; }
  size_t GetSize() const { return size_; }
  size_t GetRemaining() const { return size_ - cursor_; }

  // Reads the word at the cursor and moves on by 4; false (cursor kept)
  // when fewer than 4 bytes are left.
  bool ReadWord(uint32_t* value) {
    if (GetRemaining() < 4) return false;
    const uint8_t* p = read_ + cursor_;
    *value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    cursor_ += 4;
    return true;
  }
  // Writes a word at the cursor and moves on by 4; false (nothing
  // written) on a reading stream or when fewer than 4 bytes are left.
  bool WriteWord(uint32_t value) {
    if (IsReading() || GetRemaining() < 4) return false;
    uint8_t* p = write_ + cursor_;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
    cursor_ += 4;
    return true;
  }

 private:
  const uint8_t* read_ = nullptr;
  uint8_t* write_ = nullptr;
  size_t size_ = 0;
  size_t cursor_ = 0;
  uint32_t version_ = 0;
};

}  // namespace Input
