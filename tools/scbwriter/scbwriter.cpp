#include "tools/scbwriter/scbwriter.h"

#include <cstring>

#include "middleware/mware/aura/sound/mwauraex_table.h"
#include "middleware/mware/base/mw_utf.h"
#include "tools/utfwriter/utfwriter.h"

namespace scbwriter {

std::vector<uint8_t> Write(const CueSheet& sheet) {
  using mwtest::UtfCell;
  using mwtest::UtfStorage;
  mwtest::UtfWriter w("CueSheet");
  w.AddColumn("Version", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Volume", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  std::vector<UtfCell> row = {UtfCell::Int(sheet.version), UtfCell::Str(sheet.name),
                              UtfCell::Int(sheet.volume100)};
  for (int32_t role = 0; role < MW_AURAEX_CUE_TABLE_COUNT; ++role) {
    w.AddColumn("Table" + std::to_string(role), MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
    const auto it = sheet.tables.find(role);
    row.push_back(UtfCell::Data(it != sheet.tables.end() ? it->second : std::vector<uint8_t>{}));
  }
  w.AddRow(std::move(row));
  return w.Build();
}

std::vector<uint8_t> BigEndian16(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> out;
  for (uint16_t v : values) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::vector<uint8_t> BigEndianFloats(const std::vector<float>& values) {
  std::vector<uint8_t> out;
  for (float f : values) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
  }
  return out;
}

}  // namespace scbwriter
