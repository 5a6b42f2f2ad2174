#include "tools/utfwriter/utfwriter.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace mwtest {

UtfCell UtfCell::Int(int64_t v) {
  UtfCell c;
  c.bits = static_cast<uint64_t>(v);
  return c;
}

UtfCell UtfCell::U64(uint64_t v) {
  UtfCell c;
  c.bits = v;
  return c;
}

UtfCell UtfCell::F32(float v) {
  UtfCell c;
  uint32_t b;
  memcpy(&b, &v, sizeof b);
  c.bits = b;
  return c;
}

UtfCell UtfCell::F64(double v) {
  UtfCell c;
  memcpy(&c.bits, &v, sizeof v);
  return c;
}

UtfCell UtfCell::Str(std::string s) {
  UtfCell c;
  c.str = std::move(s);
  return c;
}

UtfCell UtfCell::NullStr() {
  UtfCell c;
  c.null_string = true;
  return c;
}

UtfCell UtfCell::Data(std::vector<uint8_t> d) {
  UtfCell c;
  c.data = std::move(d);
  return c;
}

UtfCell UtfCell::Words(uint64_t first, uint64_t second) {
  UtfCell c;
  c.bits = first;
  c.bits2 = second;
  return c;
}

UtfWriter::UtfWriter(std::string table_name) : name_(std::move(table_name)) {}

int UtfWriter::AddColumn(const std::string& name, uint8_t type, UtfStorage storage,
                         UtfCell constant, bool has_name) {
  columns_.push_back(
      Column{name, static_cast<uint8_t>(type & 0x0F), storage, std::move(constant), has_name});
  return static_cast<int>(columns_.size()) - 1;
}

void UtfWriter::AddRow(std::vector<UtfCell> cells) { rows_.push_back(std::move(cells)); }

void UtfWriter::SetHeaderBytes(uint8_t a, uint8_t b) {
  header_bytes_[0] = a;
  header_bytes_[1] = b;
}

void UtfWriter::PutBE16(std::vector<uint8_t>& buf, size_t pos, uint16_t v) {
  buf.at(pos) = static_cast<uint8_t>(v >> 8);
  buf.at(pos + 1) = static_cast<uint8_t>(v);
}

void UtfWriter::PutBE32(std::vector<uint8_t>& buf, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf.at(pos + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void UtfWriter::PutBE64(std::vector<uint8_t>& buf, size_t pos, uint64_t v) {
  PutBE32(buf, pos, static_cast<uint32_t>(v >> 32));
  PutBE32(buf, pos + 4, static_cast<uint32_t>(v));
}

namespace {

int TypeSize(uint8_t type) {
  static const int kSizes[16] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16, 0, 0, 0};
  return kSizes[type & 0x0F];
}

void AppendBE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// String pool with "<NULL>" first (so that offset 0 is never a real
// string) and every other string stored once.
class StringPool {
 public:
  StringPool() { Add("<NULL>"); }
  uint32_t Add(const std::string& s) {
    auto it = offsets_.find(s);
    if (it != offsets_.end()) return it->second;
    uint32_t off = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    offsets_.emplace(s, off);
    return off;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t> offsets_;
};

}  // namespace

std::vector<uint8_t> UtfWriter::Build(UtfLayout* layout) const {
  StringPool strings;
  std::vector<uint8_t> data_pool;
  const uint32_t table_name = strings.Add(name_);

  // Encodes a cell of the type; strings and data go to their pools.
  auto encode = [&](std::vector<uint8_t>& out, uint8_t type, const UtfCell& cell) {
    switch (type) {
      case 10:
        AppendBE(out, cell.null_string ? 0 : strings.Add(cell.str), 4);
        break;
      case 11: {
        uint32_t off = 0;
        if (!cell.data.empty()) {
          while (data_pool.size() % 8 != 0) data_pool.push_back(0);
          off = static_cast<uint32_t>(data_pool.size());
          data_pool.insert(data_pool.end(), cell.data.begin(), cell.data.end());
        }
        AppendBE(out, off, 4);
        AppendBE(out, cell.data.size(), 4);
        break;
      }
      case 12:
        AppendBE(out, cell.bits, 8);
        AppendBE(out, cell.bits2, 8);
        break;
      default:
        AppendBE(out, cell.bits, TypeSize(type));
        break;
    }
  };

  // Column descriptors.
  std::vector<uint8_t> descriptors;
  std::vector<size_t> descriptor_at;
  std::vector<size_t> row_value_offset;
  size_t row_width = 0;
  for (const Column& c : columns_) {
    descriptor_at.push_back(descriptors.size());
    uint8_t flags = c.type;
    if (c.has_name) flags |= 0x10;
    if (c.storage == UtfStorage::kConstant) flags |= 0x20;
    if (c.storage == UtfStorage::kPerRow) flags |= 0x40;
    descriptors.push_back(flags);
    if (c.has_name) AppendBE(descriptors, strings.Add(c.name), 4);
    if (c.storage == UtfStorage::kConstant) encode(descriptors, c.type, c.constant);
    if (c.storage == UtfStorage::kPerRow) {
      row_value_offset.push_back(row_width);
      row_width += TypeSize(c.type);
    } else {
      row_value_offset.push_back(SIZE_MAX);
    }
  }

  // Rows.
  std::vector<uint8_t> rows;
  for (const auto& row : rows_) {
    size_t cell = 0;
    for (const Column& c : columns_) {
      if (c.storage != UtfStorage::kPerRow) continue;
      if (cell >= row.size()) throw std::invalid_argument("UtfWriter: row has too few cells");
      encode(rows, c.type, row[cell++]);
    }
    if (cell != row.size()) throw std::invalid_argument("UtfWriter: row has too many cells");
  }

  // Body: header (24), descriptors, rows (8-aligned), strings, data (8-aligned).
  const size_t desc_at = 24;
  size_t rows_at = desc_at + descriptors.size();
  rows_at = (rows_at + 7) & ~size_t{7};
  const size_t strings_at = rows_at + rows.size();
  size_t data_at = strings_at + strings.bytes().size();
  data_at = (data_at + 7) & ~size_t{7};
  const size_t body_size = data_at + data_pool.size();
  if (rows_at > 0xFFFF || row_width > 0xFFFF)
    throw std::invalid_argument("UtfWriter: table too large");

  std::vector<uint8_t> out(8 + body_size, 0);
  PutBE32(out, 0, 0x40555446);
  PutBE32(out, 4, static_cast<uint32_t>(body_size));
  out[8] = header_bytes_[0];
  out[9] = header_bytes_[1];
  PutBE16(out, 10, static_cast<uint16_t>(rows_at));
  PutBE32(out, 12, static_cast<uint32_t>(strings_at));
  PutBE32(out, 16, static_cast<uint32_t>(data_at));
  PutBE32(out, 20, table_name);
  PutBE16(out, 24, static_cast<uint16_t>(columns_.size()));
  PutBE16(out, 26, static_cast<uint16_t>(row_width));
  PutBE32(out, 28, static_cast<uint32_t>(rows_.size()));
  std::copy(descriptors.begin(), descriptors.end(), out.begin() + 8 + desc_at);
  std::copy(rows.begin(), rows.end(), out.begin() + 8 + rows_at);
  std::copy(strings.bytes().begin(), strings.bytes().end(), out.begin() + 8 + strings_at);
  std::copy(data_pool.begin(), data_pool.end(), out.begin() + 8 + data_at);

  if (layout != nullptr) {
    layout->column_descriptors = 8 + desc_at;
    layout->descriptor.clear();
    for (size_t d : descriptor_at) layout->descriptor.push_back(8 + desc_at + d);
    layout->rows = 8 + rows_at;
    layout->string_pool = 8 + strings_at;
    layout->data_pool = 8 + data_at;
    layout->row_value.clear();
    for (size_t r : row_value_offset)
      layout->row_value.push_back(r == SIZE_MAX ? SIZE_MAX : 8 + rows_at + r);
    layout->row_width = static_cast<uint16_t>(row_width);
  }
  return out;
}

}  // namespace mwtest
