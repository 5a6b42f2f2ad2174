#pragma once
// A battle table file image built in order, little-endian: header words,
// zeroed records filled in at their offsets, and the language string table
// that follows the records.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace BattleTest {

struct TableImage {
  std::string bytes;

  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
  }
  // The table's magic and version words, then its record count.
  template <typename Table>
  void Header(uint32_t count) {
    U32(Table::kMagic);
    U32(Table::kVersion);
    U32(count);
  }
  // A zeroed record; returns its offset.
  size_t Record(size_t size) {
    bytes.resize(bytes.size() + size, '\0');
    return bytes.size() - size;
  }
  // `width` bytes of the value at the offset.
  void Set(size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  // The string table: its header, an (id, offset) pair a string, then the
  // strings with their terminators.
  void Strings(const std::vector<std::pair<uint32_t, std::string>>& strings = {}) {
    U32(0x53545254);
    U32(0x10100);
    U32(static_cast<uint32_t>(strings.size()));
    size_t offset = 12 + 8 * strings.size();
    for (const auto& [id, text] : strings) {
      U32(id);
      U32(static_cast<uint32_t>(offset));
      offset += text.size() + 1;
    }
    for (const auto& entry : strings) bytes += entry.second + '\0';
  }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(bytes.data()); }
};

}  // namespace BattleTest
