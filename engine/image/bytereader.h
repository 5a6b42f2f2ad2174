#pragma once
// A cursor over bytes in memory for the image parsers. Every read is
// checked against the end: a read past it yields 0 (or null), leaves the
// cursor at the end and marks the reader failed, so a parser can read a
// whole header and test Ok() once.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dav::image {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size, size_t position = 0)
      : data_(data),
        size_(size),
        position_(position <= size ? position : size),
        ok_(position <= size) {}

  bool Ok() const { return ok_; }
  size_t Position() const { return position_; }
  size_t Remaining() const { return size_ - position_; }

  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t U16Le() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
  }
  uint32_t U32Le() {
    const uint8_t* p = Take(4);
    return p ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
             : 0;
  }
  uint16_t U16Be() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] << 8 | p[1]) : 0;
  }
  uint32_t U32Be() {
    const uint8_t* p = Take(4);
    return p ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]})
             : 0;
  }
  void Read(uint8_t* field) { *field = U8(); }
  void Read(uint16_t* field) { *field = U16Le(); }
  void Skip(size_t n) { Take(n); }

  // Pointer to the next n bytes, advancing past them; null when fewer
  // remain.
  const uint8_t* Take(size_t n) {
    if (n > size_ - position_) {
      position_ = size_;
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + position_;
    position_ += n;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_;
  bool ok_;
};

}  // namespace dav::image
