#pragma once
// What the font renderer needs to know of a TrueType or OpenType font file:
// its full name (from the 'name' table) and which BMP characters its
// format-4 character maps cover (from the 'cmap' table). For a font
// collection ('ttcf') the first font is read.
//
// Every offset and count read from the file is checked against the file's
// size and the table's length: a table, subtable or name record that
// reaches past its bounds is left out, nothing outside the image is read.
// The reader copies what it keeps, so the image may be freed afterwards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dav {

class TrueTypeReader {
 public:
  struct TableRecord {
    uint32_t tag = 0;  // four letters, first letter in the high byte
    uint32_t checksum = 0;
    uint32_t offset = 0;  // from the start of the file
    uint32_t length = 0;
  };
  struct CmapSubtable {
    uint16_t platformId = 0;
    uint16_t encodingId = 0;
    uint16_t format = 0;
    uint16_t segCountX2 = 0;           // format 4 only
    std::vector<uint16_t> endCodes;    // format 4 only
    std::vector<uint16_t> startCodes;  // format 4 only
  };
  struct NameRecord {
    uint16_t platformId = 0;
    uint16_t encodingId = 0;
    uint16_t languageId = 0;
    uint16_t nameId = 0;
    std::string text;  // UTF-8; decoded for platform 3 only, else empty
  };

  // Name languages tried by GetName, in order: Japanese, US English,
  // Traditional Chinese.
  static constexpr uint16_t kNameLanguages[] = {0x0411, 0x0409, 0x0404};

  TrueTypeReader() = default;
  TrueTypeReader(const uint8_t* data, size_t size) { Parse(data, size); }

  // Replaces what was read before. False when the image has no readable
  // table directory (nothing is kept then).
  bool Parse(const uint8_t* data, size_t size);

  bool IsValid() const { return valid_; }
  bool HasCmap() const { return hasCmap_; }
  const std::vector<TableRecord>& GetTables() const { return tables_; }
  const std::vector<CmapSubtable>& GetCmapSubtables() const { return cmap_; }
  const std::vector<NameRecord>& GetNameRecords() const { return names_; }

  // The Windows-platform string of a name ID in the first of
  // kNameLanguages that has a non-empty one; empty when none has.
  std::string GetName(uint16_t nameId) const;
  // The string of the first record with that name, platform and language
  // (any encoding); empty when there is none.
  std::string FindName(uint16_t nameId, uint16_t platformId, uint16_t languageId) const;
  // Whether a format-4 character map (any platform) has a segment holding
  // the code point. Code points above U+FFFF never match.
  bool HasCharacter(uint32_t codePoint) const;

 private:
  void ReadTable(const uint8_t* data, size_t size, const TableRecord& table);
  void ReadCmap(const uint8_t* table, size_t length);
  void ReadName(const uint8_t* table, size_t length);

  bool valid_ = false;
  bool hasCmap_ = false;
  std::vector<TableRecord> tables_;
  std::vector<CmapSubtable> cmap_;
  std::vector<NameRecord> names_;
};

}  // namespace dav
