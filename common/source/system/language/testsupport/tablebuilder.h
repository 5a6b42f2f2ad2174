#pragma once
// Test support: string-table and voice-text images built byte by byte.

#include <cstdint>
#include <string>
#include <vector>

namespace LanguageTest {

struct TableEntry {
  uint32_t id;
  std::string text;
};

inline void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutU64(std::string& out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}

// A ".tbl" image: header, entries, then the strings in entry order.
inline std::string BuildTable(const std::vector<TableEntry>& entries, uint32_t version = 0x00010100,
                              uint32_t magic = 0x53545254) {
  std::string out;
  PutU32(out, magic);
  PutU32(out, version);
  PutU32(out, static_cast<uint32_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(12 + 8 * entries.size());
  for (const TableEntry& e : entries) {
    PutU32(out, e.id);
    PutU32(out, offset);
    offset += static_cast<uint32_t>(e.text.size() + 1);
  }
  for (const TableEntry& e : entries) {
    out += e.text;
    out.push_back('\0');
  }
  return out;
}

struct VoiceRecord {
  uint64_t key;
  uint32_t textA;
  uint32_t textB;
};

// A voice text image: header, records, then the embedded table.
inline std::string BuildVoiceTable(const std::vector<VoiceRecord>& records,
                                   const std::string& table, uint32_t version = 0x00010100) {
  std::string out;
  PutU32(out, 0x454D5654);
  PutU32(out, version);
  PutU32(out, static_cast<uint32_t>(records.size()));
  PutU32(out, 0);
  for (const VoiceRecord& r : records) {
    PutU64(out, r.key);
    PutU32(out, r.textA);
    PutU32(out, r.textB);
  }
  return out + table;
}

inline const uint8_t* Bytes(const std::string& image) {
  return reinterpret_cast<const uint8_t*>(image.data());
}

}  // namespace LanguageTest
