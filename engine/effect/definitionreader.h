#pragma once
// Bounded reader of the effect definition stream: little-endian words,
// single bytes and length-prefixed strings with no padding anywhere. The
// stream carries no lengths of its own, so every read is checked against
// the end of the data: a read past it yields zero (an empty string) and
// latches the failure, which the parser tests before it trusts a count.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dav::effect {

// How the four version bytes at the head of a definition classify.
enum class LayoutVersion { kRejected, kCurrent, kLegacy };
LayoutVersion CheckLayoutVersion(int8_t b0, int8_t b1, int8_t b2, int8_t b3);

class DefinitionReader {
 public:
  DefinitionReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint8_t Byte();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();
  void Floats(float* out, int count);
  // A u32 length and that many bytes; a length beyond the data fails.
  std::string String();
  void Skip(std::size_t bytes);

  // Whether `count` records of at least `bytesEach` bytes can still follow;
  // fails the reader when not. Checked before anything is allocated for a
  // count read from the stream.
  bool CanHold(uint64_t count, uint64_t bytesEach);

  bool Failed() const { return failed_; }
  void Fail() { failed_ = true; }
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return size_ - position_; }

  // Set when the head names the legacy layout.
  bool legacy = false;
  // Entry and force-field counts from the head, and the force-field
  // records read so far.
  uint32_t entryCount = 0;
  uint32_t forceFieldCount = 0;
  uint32_t forceFieldsRead = 0;

 private:
  bool Take(std::size_t bytes);

  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace dav::effect
