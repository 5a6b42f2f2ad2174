#pragma once
// Builds map data-file images for tests: little-endian integers, texts as
// a length byte and the bytes, magics as the four letters reversed.

#include <cstdint>
#include <string>

namespace TMapTest {

class ListBytes {
 public:
  // The magic 'ABCD' as the file stores it ("DCBA").
  ListBytes& Magic(const char (&letters)[5]) {
    for (int i = 3; i >= 0; --i) out_.push_back(letters[i]);
    return *this;
  }
  ListBytes& U8(uint32_t v) {
    out_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  ListBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  ListBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  ListBytes& Text(const std::string& text) {
    U8(static_cast<uint32_t>(text.size()));
    out_ += text;
    return *this;
  }
  const std::string& Get() const { return out_; }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(out_.data()); }
  size_t Size() const { return out_.size(); }

 private:
  std::string out_;
};

}  // namespace TMapTest
