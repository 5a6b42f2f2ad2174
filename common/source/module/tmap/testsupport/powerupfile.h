#pragma once
// Builders of power-up list images for tests: records as the list file
// holds them (little-endian, length-prefixed texts) behind the "DLUP"
// magic and a record count.

#include <cstdint>
#include <functional>
#include <string>

namespace TMapTest {

// Appends one record: its stage, level, spec text and value, and the
// ability; the other fields take fixed values (tension code 20).
inline void PutRecord(std::string* out, uint32_t stage, uint8_t level, const std::string& spec,
                      uint32_t specValue, uint16_t ability) {
  auto u8 = [out](uint8_t v) { out->push_back(static_cast<char>(v)); };
  auto u16 = [&](uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  };
  auto text = [&](const std::string& t) {
    u8(static_cast<uint8_t>(t.size()));
    out->append(t);
  };
  u32(stage);
  u8(level);
  text(spec);
  u32(specValue);
  text("E0001");
  u32(500);
  u16(10);
  for (int i = 0; i < 5; ++i) u16(static_cast<uint16_t>(i));
  for (int i = 0; i < 5; ++i) u8(0);
  u8(20);  // tension code 20
  u8(1);
  u8(0);
  u8(0);
  u16(ability);
  u16(0);
}

// The file: the magic, `count` (which need not match what `records`
// writes) and the records.
inline std::string PowerUpFile(const std::function<void(std::string*)>& records, uint32_t count) {
  std::string out = "DLUP";
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
  records(&out);
  return out;
}

}  // namespace TMapTest
