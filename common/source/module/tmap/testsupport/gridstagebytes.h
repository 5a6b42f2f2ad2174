#pragma once
// Test support: the bytes of a stage file written field by field (maps of
// given cell attributes, unit records of given machines and cells), for
// the tests that build a real stage of their own units.

#include <cstdint>
#include <string>
#include <vector>

namespace TMapTest {

struct GridStageBytes {
  std::string b;
  GridStageBytes& U8(uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  GridStageBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  GridStageBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  GridStageBytes& Text(const std::string& t) {
    U8(static_cast<uint32_t>(t.size()));
    b += t;
    return *this;
  }
  // A map record of map type `type` with the cell attribute ids row by
  // row (cells[y][x]); the army mask of every cell is `armyMask`; a
  // `floating` name adds the record of a floating object shown from the
  // start.
  GridStageBytes& Map(uint8_t type, const std::vector<std::vector<uint16_t>>& cells,
                      uint8_t armyMask = 0, const std::vector<std::string>& exempt = {},
                      const std::string& floating = "") {
    const auto h = static_cast<uint32_t>(cells.size());
    const auto w = static_cast<uint32_t>(cells.empty() ? 0 : cells[0].size());
    U8(type).U8(h).U8(w).Text("grid").Text("").U16(100).U16(0).U16(0).U16(0);
    U32(1000).U32(7).U32(0);
    for (int i = 0; i < 16; ++i) U8(255);
    for (const auto& row : cells) {
      for (uint16_t id : row) U16(id).U8(0).U8(armyMask);
    }
    U8(static_cast<uint32_t>(exempt.size()));
    for (const auto& spec : exempt) Text(spec);
    for (int i = 0; i < 3; ++i) U8(0).U16(0).U16(0).U16(0).U32(0xFFFFFFFF);
    // One SSA record (its active byte is saved).
    U8(floating.empty() ? 1 : 2).U8(4).U16(1).U16(2).U32(3).U16(4).U16(5).Text("a").Text("b");
    if (!floating.empty()) U8(6).Text(floating).U8(1);
    return *this;
  }
  GridStageBytes& Crew(const std::string& spec) {
    Text(spec).U8(0);
    for (int i = 0; i < 7; ++i) U16(100);
    return U8(0).U8(0);
  }
  // One unit record: army index (0..5), group head, new team, machine, cell.
  GridStageBytes& Unit(uint8_t army, bool head, bool newTeam, const std::string& machine, uint8_t x,
                       uint8_t y, const std::string& label, uint32_t flags = 0x80,
                       uint8_t auxWord = 0, const std::string& pilot = "") {
    U8(army - 1u).U8(head ? 1 : 0).U8(newTeam ? 1 : 0).Text(machine);
    Crew(pilot);
    if (head) {
      for (int i = 0; i < 5; ++i) Crew("");
      for (int i = 0; i < 8; ++i) Text("");
    }
    U8(x).U8(y).Text("").Text(label).U16(0).U16(0).U16(0).U8(0).U8(0).U8(0).U8(0xFF);
    U32(0).U32(0).U16(flags);
    U8(2).U8(auxWord).U16(0).U8(1).U8(100).U8(100);
    for (int i = 0; i < 5; ++i) U16(100);
    U8(0).U8(0).U16(0).U8(0).U8(0).U8(0).U16(0).U8(0).U8(0);
    for (int i = 0; i < 3; ++i) U8(0).U16(0).U8(0).U16(0);
    U8(0).U8(0).U8(0).U8(0).U16(0).U16(0);
    for (int i = 0; i < 27; ++i) U8(0);
    U8(0).U8(0).U16(0).U8(0).U16(0).U16(0);
    for (int i = 0; i < 5; ++i) U8(6);
    U8(0).U8(0).U8(0).U8(0).U16(0);
    for (int i = 0; i < 5; ++i) U8(0).U16(0).U8(0);
    return *this;
  }
  std::vector<uint8_t> Bytes() const { return {b.begin(), b.end()}; }
};

}  // namespace TMapTest
