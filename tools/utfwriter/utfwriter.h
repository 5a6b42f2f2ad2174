#pragma once
// Builds @UTF tables byte by byte (big-endian, as the reader
// expects). Columns are declared with their storage; rows give one cell per
// per-row column, in column order. Build() also reports where each part
// landed so tests can corrupt a table on purpose.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mwtest {

enum class UtfStorage {
  kZero,      // neither constant nor per-row: reads as empty
  kConstant,  // one constant in the descriptor (flag 0x20)
  kPerRow,    // a value in every row (flag 0x40)
};

// One value of any column type. Integers and float bit patterns live in
// `bits`; strings in `str` (null_string: offset 0); data blocks in `data`;
// type 12 in `bits` (first word) and `bits2` (second word).
struct UtfCell {
  uint64_t bits = 0;
  uint64_t bits2 = 0;
  std::string str;
  bool null_string = false;
  std::vector<uint8_t> data;

  static UtfCell Int(int64_t v);
  static UtfCell U64(uint64_t v);
  static UtfCell F32(float v);
  static UtfCell F64(double v);
  static UtfCell Str(std::string s);
  static UtfCell NullStr();
  static UtfCell Data(std::vector<uint8_t> d);
  static UtfCell Words(uint64_t first, uint64_t second);
};

struct UtfLayout {
  size_t column_descriptors = 0;   // file offset of the first descriptor
  std::vector<size_t> descriptor;  // file offset of each column's flags byte
  size_t rows = 0;                 // file offset of row 0
  size_t string_pool = 0;          // file offset of the string pool
  size_t data_pool = 0;            // file offset of the data pool
  std::vector<size_t>
      row_value;  // file offset of each per-row column's value in row 0 (or SIZE_MAX)
  uint16_t row_width = 0;
};

class UtfWriter {
 public:
  explicit UtfWriter(std::string table_name);

  // Adds a column; `type` is 0..15; `has_name` false leaves flag 0x10 clear.
  // Returns the column index.
  int AddColumn(const std::string& name, uint8_t type, UtfStorage storage, UtfCell constant = {},
                bool has_name = true);
  // Adds a row: one cell per per-row column, in column order.
  void AddRow(std::vector<UtfCell> cells);
  // The two header bytes at offsets 8 and 9.
  void SetHeaderBytes(uint8_t a, uint8_t b);

  std::vector<uint8_t> Build(UtfLayout* layout = nullptr) const;

  // Byte helpers for patching built tables.
  static void PutBE16(std::vector<uint8_t>& buf, size_t pos, uint16_t v);
  static void PutBE32(std::vector<uint8_t>& buf, size_t pos, uint32_t v);
  static void PutBE64(std::vector<uint8_t>& buf, size_t pos, uint64_t v);

 private:
  struct Column {
    std::string name;
    uint8_t type;
    UtfStorage storage;
    UtfCell constant;
    bool has_name;
  };
  std::string name_;
  std::vector<Column> columns_;
  std::vector<std::vector<UtfCell>> rows_;
  uint8_t header_bytes_[2] = {0, 1};
};

}  // namespace mwtest
