#include "middleware/mware/aura/mwutf_table.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_runtime.h"
#include "middleware/mware/base/mw_utf.h"

namespace {

constexpr uint32_t kHeadSize = 24;  // body bytes before the descriptors

void ReportBroken(uint64_t needed, uint64_t length) {
  auto clamp = [](uint64_t v) { return static_cast<uintptr_t>(v > INT32_MAX ? INT32_MAX : v); };
  mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, "E2010090702B:UTF table is broken. (%d)>(%d)",
                      clamp(needed), clamp(length));
}

// Position from base of the cell a reader of width bytes reads, or -1 when
// the field has no value there or the bytes would leave the table.
int64_t Cell(const MwUtfTableAccessor* a, uint32_t row, int32_t field, uint32_t width,
             bool row_first) {
  if (a == nullptr || field < 0 || field >= a->field_count) return -1;
  const uint16_t constant = a->constant_offsets[field];
  const uint16_t row_offset = a->row_offsets[field];
  int64_t pos = -1;
  const bool has_row = row_offset != MW_UTF_TABLE_NO_ROW_VALUE && row < a->row_count;
  if (row_first && has_row) {
    pos = (a->rows - a->base) + int64_t{row} * a->row_width + row_offset;
  } else if (constant != 0) {
    pos = constant;
  } else if (has_row) {
    pos = (a->rows - a->base) + int64_t{row} * a->row_width + row_offset;
  }
  if (pos < 0 || pos + width > a->body_size) return -1;
  return pos;
}

uint32_t ReadWidth(const MwUtfTableAccessor* a, uint32_t row, int32_t field, uint32_t width) {
  const int64_t pos = Cell(a, row, field, width, false);
  if (pos < 0) return 0;
  const uint8_t* p = a->base + pos;
  switch (width) {
    case 1:
      return p[0];
    case 2:
      return mwRt_ReadUint16BE(p);
    default:
      return mwRt_ReadUint32BE(p);
  }
}

int32_t Write(MwUtfTableAccessor* a, uint32_t row, int32_t field, uint32_t width, uint32_t value) {
  if (a == nullptr || field < 0 || field >= a->field_count ||
      a->row_offsets[field] == MW_UTF_TABLE_NO_ROW_VALUE || row >= a->row_count ||
      static_cast<int32_t>(width) > mwUtf_GetTypeSize(a->types[field]))
    return MW_RESULT_INVALID_PARAMETER;
  const int64_t pos = Cell(a, row, field, width, true);
  if (pos < 0) return MW_RESULT_INVALID_PARAMETER;
  uint8_t* p = a->base + pos;
  for (uint32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  return MW_RESULT_OK;
}

}  // namespace

MwUtfTableAccessor* mwUtfTable_Create(MwUtfTableAccessor* accessor, void* table, size_t length,
                                      int32_t max_fields, uint16_t* row_offsets,
                                      uint16_t* constant_offsets, uint8_t* types) {
  if (accessor == nullptr || table == nullptr || row_offsets == nullptr ||
      constant_offsets == nullptr || types == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010090701B", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  uint8_t* const t = static_cast<uint8_t*>(table);
  if (length < 8 + kHeadSize) {
    ReportBroken(8 + kHeadSize, length);
    return nullptr;
  }
  const uint64_t body_size = mwRt_ReadUint32BE(t + 4);
  if (body_size + 8 > length || body_size < kHeadSize) {
    ReportBroken(body_size + 8 < 8 + kHeadSize ? 8 + kHeadSize : body_size + 8, length);
    return nullptr;
  }
  const uint32_t rows_offset = mwRt_ReadUint16BE(t + 10);
  const uint32_t string_pool = mwRt_ReadUint32BE(t + 12);
  const uint32_t data_pool = mwRt_ReadUint32BE(t + 16);
  const uint32_t fields = mwRt_ReadUint16BE(t + 24);
  const uint32_t row_width = mwRt_ReadUint16BE(t + 26);
  const uint32_t row_count = mwRt_ReadUint32BE(t + 28);
  if (static_cast<int64_t>(fields) > max_fields) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010090700B:The number of Field exceeds the number of MAX Field.");
    return nullptr;
  }
  if (string_pool > body_size || data_pool > body_size) {
    ReportBroken(uint64_t{string_pool > data_pool ? string_pool : data_pool} + 8, length);
    return nullptr;
  }
  const uint8_t* const base = t + 8;
  uint64_t cursor = kHeadSize;
  uint32_t row_used = 0;
  for (uint32_t i = 0; i < fields; ++i) {
    if (cursor + 1 > body_size) {
      ReportBroken(cursor + 1 + 8, length);
      return nullptr;
    }
    const uint8_t flags = base[cursor];
    const uint8_t type = flags & MW_UTF_COLUMN_TYPE_MASK;
    const uint32_t size = static_cast<uint32_t>(mwUtf_GetTypeSize(type));
    cursor += 1;
    if (flags & MW_UTF_COLUMN_NAME) cursor += 4;
    types[i] = type;
    if (flags & MW_UTF_COLUMN_CONSTANT) {
      // The constant's offset is kept in 16 bits.
      if (cursor + size > body_size || cursor > 0xFFFF) {
        ReportBroken(cursor + size + 8, length);
        return nullptr;
      }
      constant_offsets[i] = static_cast<uint16_t>(cursor);
      row_offsets[i] = MW_UTF_TABLE_NO_ROW_VALUE;
      cursor += size;
    } else {
      constant_offsets[i] = 0;
      if (flags & MW_UTF_COLUMN_PER_ROW) {
        row_offsets[i] = static_cast<uint16_t>(row_used);
        row_used += size;
        if (row_used > row_width) {  // the cells must fit in a row
          ReportBroken(uint64_t{rows_offset} + uint64_t{row_count} * row_used + 8, length);
          return nullptr;
        }
      } else {
        row_offsets[i] = MW_UTF_TABLE_NO_ROW_VALUE;
      }
    }
  }
  if (cursor > body_size) {
    ReportBroken(cursor + 8, length);
    return nullptr;
  }
  const uint64_t rows_end = uint64_t{rows_offset} + uint64_t{row_count} * row_width;
  if (row_count > 0 && (rows_end > body_size || rows_offset < cursor)) {
    ReportBroken(rows_end + 8, length);
    return nullptr;
  }
  memset(accessor, 0, sizeof *accessor);
  accessor->row_count = row_count;
  accessor->base = t + 8;
  accessor->rows = accessor->base + rows_offset;
  accessor->string_pool = accessor->base + string_pool;
  accessor->data_pool = accessor->base + data_pool;
  accessor->row_width = static_cast<uint16_t>(row_width);
  accessor->field_count = static_cast<uint16_t>(fields);
  accessor->rows_copy = accessor->rows;
  accessor->row_offsets = row_offsets;
  accessor->constant_offsets = constant_offsets;
  accessor->types = types;
  accessor->body_size = static_cast<uint32_t>(body_size);
  return accessor;
}

uint8_t mwUtfTable_GetU8(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field) {
  return static_cast<uint8_t>(ReadWidth(accessor, row, field, 1));
}

uint16_t mwUtfTable_GetU16(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field) {
  return static_cast<uint16_t>(ReadWidth(accessor, row, field, 2));
}

uint32_t mwUtfTable_GetU32(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field) {
  return ReadWidth(accessor, row, field, 4);
}

const char* mwUtfTable_GetString(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field) {
  const uint32_t offset = ReadWidth(accessor, row, field, 4);
  if (offset == 0) return nullptr;
  const uint64_t pos = uint64_t(accessor->string_pool - accessor->base) + offset;
  if (pos >= accessor->body_size) return nullptr;
  // The text and its terminator lie inside the table.
  if (memchr(accessor->base + pos, 0, accessor->body_size - pos) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(accessor->base + pos);
}

const uint8_t* mwUtfTable_GetData(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                                  uint32_t* size) {
  if (size != nullptr) *size = 0;
  const int64_t cell = Cell(accessor, row, field, 8, false);
  if (cell < 0) return nullptr;
  const uint32_t offset = mwRt_ReadUint32BE(accessor->base + cell);
  const uint32_t n = mwRt_ReadUint32BE(accessor->base + cell + 4);
  const uint64_t pos = uint64_t(accessor->data_pool - accessor->base) + offset;
  if (pos + n > accessor->body_size) return nullptr;
  if (size != nullptr) *size = n;
  return accessor->base + pos;
}

int32_t mwUtfTable_ReadU32(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                           uint32_t* value) {
  if (value != nullptr) *value = 0;
  const int64_t pos = Cell(accessor, row, field, 4, true);
  if (pos < 0) return 0;
  if (value != nullptr) *value = mwRt_ReadUint32BE(accessor->base + pos);
  return 1;
}

int32_t mwUtfTable_SetU32(MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                          uint32_t value) {
  return Write(accessor, row, field, 4, value);
}

int32_t mwUtfTable_SetU16(MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                          uint16_t value) {
  return Write(accessor, row, field, 2, value);
}
