#pragma once
// Writes cue-sheet images for the audio engine's tests: a header "@UTF"
// table of one row (format version, name, volume x 100) whose data columns
// hold the sub-tables by role, in the order the cue-sheet tables read them
// (sound/mwauraex_table.h). The sub-tables themselves are built with the
// "@UTF" table writer (tools/utfwriter), column by column as each table's
// reader expects.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scbwriter {

struct CueSheet {
  uint32_t version = 0x01260000;
  std::string name = "sheet";
  uint16_t volume100 = 0;  // 0 reads as 1.0
  // Sub-table images by role (MwAuraExCueTableRole); missing roles are
  // empty data columns.
  std::map<int32_t, std::vector<uint8_t>> tables;
};

std::vector<uint8_t> Write(const CueSheet& sheet);

// Big-endian helpers for the data columns of the sub-tables.
std::vector<uint8_t> BigEndian16(const std::vector<uint16_t>& values);
std::vector<uint8_t> BigEndianFloats(const std::vector<float>& values);

}  // namespace scbwriter
