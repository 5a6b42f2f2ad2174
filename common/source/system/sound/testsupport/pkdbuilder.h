#pragma once
// Test support: PKD package images built in memory (little-endian): the
// 20-byte header, the entry table (blob offset, size, name offset counted
// from byte 20), the names, then the blobs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace SoundTest {

inline void PutWord(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

inline std::string BuildPkd(const std::vector<std::pair<std::string, std::string>>& blobs) {
  const size_t table = 20;
  std::string names;
  std::vector<uint32_t> nameOffsets;
  const size_t tableSize = blobs.size() * 12;
  for (const auto& blob : blobs) {
    nameOffsets.push_back(static_cast<uint32_t>(tableSize + names.size()));
    names += blob.first;
    names.push_back('\0');
  }
  while (names.size() % 4 != 0) names.push_back('\0');
  std::string out(table + tableSize + names.size(), '\0');
  PutWord(out, 0, 0x504B4420u);
  PutWord(out, 4, 0x00030100u);
  PutWord(out, 8, static_cast<uint32_t>(blobs.size()));
  out.replace(table + tableSize, names.size(), names);
  for (size_t i = 0; i < blobs.size(); ++i) {
    const size_t offset = out.size();
    out += blobs[i].second;
    while (out.size() % 4 != 0) out.push_back('\0');
    PutWord(out, table + i * 12, static_cast<uint32_t>(offset));
    PutWord(out, table + i * 12 + 4, static_cast<uint32_t>(blobs[i].second.size()));
    PutWord(out, table + i * 12 + 8, nameOffsets[i]);
  }
  return out;
}

}  // namespace SoundTest
