#include "engine/font/truetypereader.h"

#include "engine/platform/textencoding.h"

namespace dav {
namespace {

constexpr uint32_t Tag(char a, char b, char c, char d) {
  return (uint32_t{static_cast<uint8_t>(a)} << 24) | (uint32_t{static_cast<uint8_t>(b)} << 16) |
         (uint32_t{static_cast<uint8_t>(c)} << 8) | uint32_t{static_cast<uint8_t>(d)};
}

// Big-endian reads of a bounded byte range; a read past the end fails and
// leaves the value 0.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size, size_t position = 0)
      : data_(data), size_(size), position_(position) {}

  bool Fits(size_t bytes) const { return position_ <= size_ && bytes <= size_ - position_; }
  bool U16(uint16_t* value) {
    if (!Fits(2)) return false;
    *value = static_cast<uint16_t>((data_[position_] << 8) | data_[position_ + 1]);
    position_ += 2;
    return true;
  }
  bool U32(uint32_t* value) {
    if (!Fits(4)) return false;
    *value = (uint32_t{data_[position_]} << 24) | (uint32_t{data_[position_ + 1]} << 16) |
             (uint32_t{data_[position_ + 2]} << 8) | uint32_t{data_[position_ + 3]};
    position_ += 4;
    return true;
  }
  bool Skip(size_t bytes) {
    if (!Fits(bytes)) return false;
    position_ += bytes;
    return true;
  }
  bool U16Array(size_t count, std::vector<uint16_t>* out) {
    if (count > size_ / 2 || !Fits(count * 2)) return false;
    out->resize(count);
    for (size_t i = 0; i < count; ++i) U16(&(*out)[i]);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_;
};

}  // namespace

bool TrueTypeReader::Parse(const uint8_t* data, size_t size) {
  valid_ = false;
  hasCmap_ = false;
  tables_.clear();
  cmap_.clear();
  names_.clear();
  if (data == nullptr) return false;

  Cursor header(data, size);
  uint32_t version = 0;
  if (!header.U32(&version)) return false;
  size_t directory = 0;
  if (version == Tag('t', 't', 'c', 'f')) {
    // Collection header: tag, version, font count, then the offsets of the
    // fonts' table directories.
    uint32_t collectionVersion = 0, fontCount = 0, firstOffset = 0;
    if (!header.U32(&collectionVersion) || !header.U32(&fontCount) || fontCount == 0 ||
        !header.U32(&firstOffset)) {
      return false;
    }
    directory = firstOffset;
  }
  Cursor cursor(data, size, directory);
  uint16_t tableCount = 0;
  if (!cursor.U32(&version) || !cursor.U16(&tableCount) || !cursor.Skip(6)) return false;
  for (uint16_t i = 0; i < tableCount; ++i) {
    TableRecord table;
    if (!cursor.U32(&table.tag) || !cursor.U32(&table.checksum) || !cursor.U32(&table.offset) ||
        !cursor.U32(&table.length)) {
      break;  // a directory cut short keeps the records read so far
    }
    tables_.push_back(table);
  }
  valid_ = true;
  for (const TableRecord& table : tables_) ReadTable(data, size, table);
  return true;
}

void TrueTypeReader::ReadTable(const uint8_t* data, size_t size, const TableRecord& table) {
  if (table.tag != Tag('c', 'm', 'a', 'p') && table.tag != Tag('n', 'a', 'm', 'e')) return;
  // A table must lie wholly inside the file.
  if (table.offset > size || table.length > size - table.offset) return;
  const uint8_t* start = data + table.offset;
  if (table.tag == Tag('c', 'm', 'a', 'p')) {
    hasCmap_ = true;
    ReadCmap(start, table.length);
  } else {
    ReadName(start, table.length);
  }
}

void TrueTypeReader::ReadCmap(const uint8_t* table, size_t length) {
  Cursor cursor(table, length);
  uint16_t version = 0, count = 0;
  if (!cursor.U16(&version) || !cursor.U16(&count)) return;
  for (uint16_t i = 0; i < count; ++i) {
    CmapSubtable subtable;
    uint32_t offset = 0;
    if (!cursor.U16(&subtable.platformId) || !cursor.U16(&subtable.encodingId) ||
        !cursor.U32(&offset)) {
      return;
    }
    Cursor body(table, length, offset);
    if (!body.U16(&subtable.format)) continue;  // subtable outside the table
    if (subtable.format == 4) {
      uint16_t subtableLength = 0, language = 0;
      if (!body.U16(&subtableLength) || !body.U16(&language) || !body.U16(&subtable.segCountX2) ||
          !body.Skip(6)) {
        continue;
      }
      const size_t segments = subtable.segCountX2 / 2;
      if (!body.U16Array(segments, &subtable.endCodes) || !body.Skip(2) ||
          !body.U16Array(segments, &subtable.startCodes)) {
        // Arrays reaching past the table: keep the format, match nothing.
        subtable.segCountX2 = 0;
        subtable.endCodes.clear();
        subtable.startCodes.clear();
      }
    }
    cmap_.push_back(std::move(subtable));
  }
}

void TrueTypeReader::ReadName(const uint8_t* table, size_t length) {
  Cursor cursor(table, length);
  uint16_t format = 0, count = 0, storage = 0;
  if (!cursor.U16(&format) || !cursor.U16(&count) || !cursor.U16(&storage)) return;
  for (uint16_t i = 0; i < count; ++i) {
    NameRecord record;
    uint16_t bytes = 0, offset = 0;
    if (!cursor.U16(&record.platformId) || !cursor.U16(&record.encodingId) ||
        !cursor.U16(&record.languageId) || !cursor.U16(&record.nameId) || !cursor.U16(&bytes) ||
        !cursor.U16(&offset)) {
      return;
    }
    if (record.platformId == 3) {
      const size_t start = size_t{storage} + offset;
      Cursor text(table, length, start);
      std::u16string units;
      if (text.Fits(bytes)) {
        units.resize(bytes / 2);
        for (char16_t& unit : units) {
          uint16_t value = 0;
          text.U16(&value);
          unit = static_cast<char16_t>(value);
        }
      }
      // A string outside the table stays empty.
      record.text = ToUtf8(std::u16string_view(units));
    }
    names_.push_back(std::move(record));
  }
}

std::string TrueTypeReader::FindName(uint16_t nameId, uint16_t platformId,
                                     uint16_t languageId) const {
  for (const NameRecord& record : names_) {
    if (record.nameId == nameId && record.platformId == platformId &&
        record.languageId == languageId) {
      return record.text;
    }
  }
  return {};
}

std::string TrueTypeReader::GetName(uint16_t nameId) const {
  for (uint16_t language : kNameLanguages) {
    std::string name = FindName(nameId, 3, language);
    if (!name.empty()) return name;
  }
  return {};
}

bool TrueTypeReader::HasCharacter(uint32_t codePoint) const {
  if (codePoint > 0xFFFF) return false;
  for (const CmapSubtable& subtable : cmap_) {
    if (subtable.format != 4 || subtable.segCountX2 <= 1) continue;
    for (size_t i = 0; i < subtable.endCodes.size() && i < subtable.startCodes.size(); ++i) {
      if (subtable.startCodes[i] <= codePoint && codePoint <= subtable.endCodes[i]) return true;
    }
  }
  return false;
}

}  // namespace dav
