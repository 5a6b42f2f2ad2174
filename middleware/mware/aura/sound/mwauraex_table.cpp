#include "middleware/mware/aura/sound/mwauraex_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_tween.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwaura_math.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_runtime.h"
#include "middleware/mware/base/mw_utf.h"

namespace {

// A graph cache input that no input equals (a quiet NaN).
constexpr uint32_t kTblNoCachedInput = 0x7FC00000u;

bool TblHasColumn(const MwAuraExTable* t, int32_t column) {
  return t != nullptr && t->open != 0 && column >= 0 && column < t->columns;
}

// The bytes of a column's value in a row (the constant when the column has
// one), width bytes that lie inside the table; null otherwise.
const uint8_t* TblCell(const MwAuraExTable* t, int32_t row, int32_t column, uint32_t width) {
  if (!TblHasColumn(t, column) || row < 0 || width == 0) return nullptr;
  const MwUtfTableAccessor& a = t->accessor;
  int64_t pos = -1;
  if (a.constant_offsets[column] != 0) {
    pos = a.constant_offsets[column];
  } else if (a.row_offsets[column] != MW_UTF_TABLE_NO_ROW_VALUE &&
             static_cast<uint32_t>(row) < a.row_count) {
    pos = (a.rows - a.base) + int64_t{row} * a.row_width + a.row_offsets[column];
  }
  if (pos < 0 || pos + width > a.body_size) return nullptr;
  return a.base + pos;
}

bool TblIsInteger(int32_t type) { return type >= MW_UTF_TYPE_UINT8 && type <= MW_UTF_TYPE_SINT64; }

// An integer or float column's value as a 64-bit integer (floats rounded
// toward zero and held inside the 64-bit range); false for other columns.
bool TblInteger(const MwAuraExTable* t, int32_t row, int32_t column, int64_t* out) {
  *out = 0;
  const int32_t type = mwAuraExTable_GetColumnType(t, column);
  const int32_t size = mwUtf_GetTypeSize(type);
  if (!TblIsInteger(type) && type != MW_UTF_TYPE_FLOAT && type != MW_UTF_TYPE_DOUBLE) return false;
  const uint8_t* p = TblCell(t, row, column, static_cast<uint32_t>(size));
  if (p == nullptr) return false;
  uint64_t bits = 0;
  for (int32_t i = 0; i < size; ++i) bits = (bits << 8) | p[i];
  switch (type) {
    case MW_UTF_TYPE_UINT8:
    case MW_UTF_TYPE_UINT16:
    case MW_UTF_TYPE_UINT32:
    case MW_UTF_TYPE_UINT64:
      *out = static_cast<int64_t>(bits);
      return true;
    case MW_UTF_TYPE_SINT8:
      *out = static_cast<int8_t>(bits);
      return true;
    case MW_UTF_TYPE_SINT16:
      *out = static_cast<int16_t>(bits);
      return true;
    case MW_UTF_TYPE_SINT32:
      *out = static_cast<int32_t>(bits);
      return true;
    case MW_UTF_TYPE_SINT64:
      *out = static_cast<int64_t>(bits);
      return true;
    default:
      break;
  }
  double value = 0.0;
  if (type == MW_UTF_TYPE_FLOAT) {
    const uint32_t b = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b, 4);
    value = f;
  } else {
    std::memcpy(&value, &bits, 8);
  }
  if (!(value == value)) return true;  // NaN reads 0
  constexpr double kLimit = 9.2e18;
  *out = static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
  return true;
}

uint16_t TblBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

float TblBitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
uint32_t TblFloatToBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// The 32 bits of a 4-byte column as stored (the graph cache holds float
// bit patterns), 0 when there are none.
uint32_t TblRaw32(const MwAuraExTable* t, int32_t row, int32_t column) {
  if (mwUtf_GetTypeSize(mwAuraExTable_GetColumnType(t, column)) != 4 ||
      mwAuraExTable_GetColumnType(t, column) == MW_UTF_TYPE_STRING)
    return 0;
  const uint8_t* p = TblCell(t, row, column, 4);
  return p != nullptr ? mwRt_ReadUint32BE(p) : 0;
}

MwAuraExDataBlock TblData(const MwAuraExTable* t, int32_t row, int32_t column) {
  MwAuraExDataBlock block{};
  block.data = mwAuraExTable_GetData(t, row, column, &block.size);
  return block;
}

// Clears the record and says whether the row exists.
template <typename Row>
bool TblBegin(const MwAuraExTable* t, int32_t row, Row* out) {
  if (out == nullptr) return false;
  *out = Row{};
  return t != nullptr && row >= 0 && row < t->rows;
}

// A volume column: hundredths, 0 reads as 1.0.
float TblVolume(const MwAuraExTable* t, int32_t row, int32_t column) {
  const uint16_t v = mwAuraExTable_GetU16(t, row, column);
  return v == 0 ? 1.0f : static_cast<float>(v) / 100.0f;
}

}  // namespace

// ---- One sub-table ------------------------------------------------------------------

int32_t mwAuraExTable_Open(MwAuraExTable* table, void* data, int64_t size, int32_t max_columns) {
  if (table == nullptr) return 0;
  mwAuraExTable_Close(table);
  if (data == nullptr || size <= 0) return 1;
  const int32_t limit = std::clamp(max_columns, 0, MW_AURAEX_TABLE_MAX_COLUMNS);
  if (mwUtfTable_Create(&table->accessor, data, static_cast<size_t>(size), limit,
                        table->row_offsets, table->constant_offsets, table->types) == nullptr) {
    mwAuraExTable_Close(table);
    return 0;
  }
  table->rows = static_cast<int32_t>(
      std::min<uint32_t>(table->accessor.row_count, std::numeric_limits<int32_t>::max()));
  table->columns = table->accessor.field_count;
  table->open = 1;
  return 1;
}

void mwAuraExTable_Close(MwAuraExTable* table) {
  if (table != nullptr) *table = MwAuraExTable{};
}

int32_t mwAuraExTable_GetNumRows(const MwAuraExTable* table) {
  return table != nullptr ? table->rows : 0;
}

int32_t mwAuraExTable_GetNumColumns(const MwAuraExTable* table) {
  return table != nullptr ? table->columns : 0;
}

int32_t mwAuraExTable_GetColumnType(const MwAuraExTable* table, int32_t column) {
  if (!TblHasColumn(table, column)) return MW_UTF_TYPE_EMPTY;
  const MwUtfTableAccessor& a = table->accessor;
  if (a.constant_offsets[column] == 0 && a.row_offsets[column] == MW_UTF_TABLE_NO_ROW_VALUE)
    return MW_UTF_TYPE_EMPTY;
  const int32_t type = table->types[column];
  return mwUtf_GetTypeSize(type) > 0 ? type : MW_UTF_TYPE_EMPTY;
}

uint8_t mwAuraExTable_GetU8(const MwAuraExTable* table, int32_t row, int32_t column) {
  int64_t v = 0;
  TblInteger(table, row, column, &v);
  return static_cast<uint8_t>(v);
}

uint16_t mwAuraExTable_GetU16(const MwAuraExTable* table, int32_t row, int32_t column) {
  int64_t v = 0;
  TblInteger(table, row, column, &v);
  return static_cast<uint16_t>(v);
}

uint32_t mwAuraExTable_GetU32(const MwAuraExTable* table, int32_t row, int32_t column) {
  int64_t v = 0;
  TblInteger(table, row, column, &v);
  return static_cast<uint32_t>(v);
}

float mwAuraExTable_GetFloat(const MwAuraExTable* table, int32_t row, int32_t column) {
  const int32_t type = mwAuraExTable_GetColumnType(table, column);
  if (type == MW_UTF_TYPE_FLOAT) {
    const uint8_t* p = TblCell(table, row, column, 4);
    return p != nullptr ? TblBitsToFloat(mwRt_ReadUint32BE(p)) : 0.0f;
  }
  if (type == MW_UTF_TYPE_DOUBLE) {
    const uint8_t* p = TblCell(table, row, column, 8);
    if (p == nullptr) return 0.0f;
    const uint64_t bits = (uint64_t{mwRt_ReadUint32BE(p)} << 32) | mwRt_ReadUint32BE(p + 4);
    double d;
    std::memcpy(&d, &bits, 8);
    return static_cast<float>(d);
  }
  int64_t v = 0;
  return TblInteger(table, row, column, &v) ? static_cast<float>(v) : 0.0f;
}

const char* mwAuraExTable_GetString(const MwAuraExTable* table, int32_t row, int32_t column) {
  if (mwAuraExTable_GetColumnType(table, column) != MW_UTF_TYPE_STRING) return "";
  if (row < 0 || row >= table->rows) {
    // A constant string reads for any row; a per-row one only for its rows.
    if (table->accessor.constant_offsets[column] == 0) return "";
  }
  const char* s =
      mwUtfTable_GetString(&table->accessor, static_cast<uint32_t>(std::max(row, 0)), column);
  return s != nullptr ? s : "";
}

const uint8_t* mwAuraExTable_GetData(const MwAuraExTable* table, int32_t row, int32_t column,
                                     uint32_t* size) {
  if (size != nullptr) *size = 0;
  if (mwAuraExTable_GetColumnType(table, column) != MW_UTF_TYPE_DATA) return nullptr;
  if ((row < 0 || row >= table->rows) && table->accessor.constant_offsets[column] == 0)
    return nullptr;
  uint32_t n = 0;
  const uint8_t* p =
      mwUtfTable_GetData(&table->accessor, static_cast<uint32_t>(std::max(row, 0)), column, &n);
  if (p == nullptr || n == 0) return nullptr;
  if (size != nullptr) *size = n;
  return p;
}

int32_t mwAuraExTable_GetIndex(const MwAuraExTable* table, int32_t row, int32_t column) {
  const int32_t type = mwAuraExTable_GetColumnType(table, column);
  if (type == MW_UTF_TYPE_UINT16 || type == MW_UTF_TYPE_SINT16) {
    const uint8_t* p = TblCell(table, row, column, 2);
    if (p == nullptr) return -1;
    const uint16_t v = TblBe16(p);
    return v == 0xFFFF ? -1 : v;
  }
  if (type == MW_UTF_TYPE_UINT32 || type == MW_UTF_TYPE_SINT32) {
    const uint8_t* p = TblCell(table, row, column, 4);
    return p != nullptr ? static_cast<int32_t>(mwRt_ReadUint32BE(p)) : -1;
  }
  return -1;
}

int32_t mwAuraExTable_SetU16(MwAuraExTable* table, int32_t row, int32_t column, uint16_t value) {
  const int32_t type = mwAuraExTable_GetColumnType(table, column);
  if (row < 0 || !TblIsInteger(type)) return 0;
  const int32_t size = mwUtf_GetTypeSize(type);
  if (size == 2)
    return mwUtfTable_SetU16(&table->accessor, static_cast<uint32_t>(row), column, value) ==
           MW_RESULT_OK;
  if (size == 4)
    return mwUtfTable_SetU32(&table->accessor, static_cast<uint32_t>(row), column, value) ==
           MW_RESULT_OK;
  return 0;
}

int32_t mwAuraExTable_SetU32(MwAuraExTable* table, int32_t row, int32_t column, uint32_t value) {
  const int32_t type = mwAuraExTable_GetColumnType(table, column);
  if (row < 0 || mwUtf_GetTypeSize(type) != 4 || type == MW_UTF_TYPE_STRING) return 0;
  return mwUtfTable_SetU32(&table->accessor, static_cast<uint32_t>(row), column, value) ==
         MW_RESULT_OK;
}

int32_t mwAuraExTable_GetSubTable(const MwAuraExTable* header, int32_t column, uint8_t** data,
                                  uint32_t* size) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  uint32_t n = 0;
  const uint8_t* p = mwAuraExTable_GetData(header, 0, column, &n);
  if (p == nullptr) return 0;
  // The header's bytes are the reader's own (a writable copy or a caller
  // image opened writable), so its sub-tables are too.
  if (data != nullptr) *data = const_cast<uint8_t*>(p);
  if (size != nullptr) *size = n;
  return 1;
}

namespace {

// Binary search over rows sorted by a column: compare(row) < 0 when the
// key sorts before the row's value. The middle is rounded up.
template <typename Compare>
int32_t TblSearch(const MwAuraExTable* t, Compare compare) {
  if (t == nullptr || t->rows <= 0) return -1;
  int64_t low = 0;
  int64_t high = int64_t{t->rows} - 1;
  while (low <= high) {
    const int64_t mid = low + (high - low + 1) / 2;
    const int32_t c = compare(static_cast<int32_t>(mid));
    if (c == 0) return static_cast<int32_t>(mid);
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

}  // namespace

int32_t mwAuraExTable_FindByName(const MwAuraExTable* table, int32_t column, const char* name) {
  if (name == nullptr || mwAuraExTable_GetColumnType(table, column) != MW_UTF_TYPE_STRING)
    return -1;
  return TblSearch(table, [&](int32_t row) {
    const int c = std::strcmp(name, mwAuraExTable_GetString(table, row, column));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  });
}

int32_t mwAuraExTable_FindByKey32(const MwAuraExTable* table, int32_t column, int32_t key) {
  return TblSearch(table, [&](int32_t row) {
    const int32_t v = static_cast<int32_t>(mwAuraExTable_GetU32(table, row, column));
    return key < v ? -1 : (key > v ? 1 : 0);
  });
}

int32_t mwAuraExTable_FindByKey16(const MwAuraExTable* table, int32_t column, uint16_t key) {
  return TblSearch(table, [&](int32_t row) {
    const uint16_t v = mwAuraExTable_GetU16(table, row, column);
    return key < v ? -1 : (key > v ? 1 : 0);
  });
}

uint16_t mwAuraExTable_DataU16(const uint8_t* data, uint32_t size, int32_t i) {
  if (data == nullptr || i < 0 || uint64_t{static_cast<uint32_t>(i)} * 2 + 2 > size) return 0xFFFF;
  return TblBe16(data + 2 * static_cast<size_t>(i));
}

int32_t mwAuraExTable_DataCountU16(uint32_t size) { return static_cast<int32_t>(size / 2); }

// ---- Row readers ----------------------------------------------------------------------

int32_t mwAuraExTable_ReadCue(const MwAuraExTable* table, int32_t row, MwAuraExCueRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  const int32_t n = table->columns;
  out->id = mwAuraExTable_GetU32(table, row, 0);
  out->reference_type = mwAuraExTable_GetU8(table, row, 1);
  out->reference_index = mwAuraExTable_GetU16(table, row, 2);
  out->user_data = mwAuraExTable_GetString(table, row, 3);
  out->value4 = mwAuraExTable_GetU16(table, row, 4);
  // Older tables keep the references in the column's own bytes.
  const int32_t type5 = mwAuraExTable_GetColumnType(table, 5);
  if (type5 == MW_UTF_TYPE_DATA) {
    out->aisacs = TblData(table, row, 5);
  } else if (TblIsInteger(type5)) {
    const int32_t width = std::min(mwUtf_GetTypeSize(type5), 4);
    const uint8_t* p = TblCell(table, row, 5, static_cast<uint32_t>(mwUtf_GetTypeSize(type5)));
    if (p != nullptr) {
      std::memcpy(out->aisac_bytes, p, static_cast<size_t>(width));
      out->aisacs.size = static_cast<uint32_t>(width);
    }
  }
  out->length_ms = n >= 7 ? mwAuraExTable_GetU32(table, row, 6) : 0;
  out->value7 = n >= 8 ? mwAuraExTable_GetU8(table, row, 7) : 4;
  out->value8 = n >= 9 ? mwAuraExTable_GetU8(table, row, 8) : 1;
  return 1;
}

uint16_t mwAuraExCueRow_GetAisac(const MwAuraExCueRow* row, int32_t i) {
  if (row == nullptr) return 0xFFFF;
  const uint8_t* p = row->aisacs.data != nullptr ? row->aisacs.data : row->aisac_bytes;
  return mwAuraExTable_DataU16(p, row->aisacs.size, i);
}

int32_t mwAuraExCueRow_GetNumAisacs(const MwAuraExCueRow* row) {
  return row != nullptr ? mwAuraExTable_DataCountU16(row->aisacs.size) : 0;
}

int32_t mwAuraExTable_ReadCueName(const MwAuraExTable* table, int32_t row,
                                  MwAuraExCueNameRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  out->name = mwAuraExTable_GetString(table, row, 0);
  out->cue_index = mwAuraExTable_GetU16(table, row, 1);
  return 1;
}

int32_t mwAuraExTable_ReadSynth(const MwAuraExTable* table, int32_t row, MwAuraExSynthRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  const int32_t n = table->columns;
  out->choice_rule = mwAuraExTable_GetU8(table, row, 0);
  out->name = mwAuraExTable_GetString(table, row, 1);
  out->index2 = mwAuraExTable_GetIndex(table, row, 2);
  out->items = TblData(table, row, 3);
  out->values4 = TblData(table, row, 4);
  out->value5 = mwAuraExTable_GetU16(table, row, 5);
  out->value6 = mwAuraExTable_GetU16(table, row, 6);
  out->current_index = mwAuraExTable_GetU16(table, row, MW_AURAEX_SYNTH_CURRENT_INDEX_COLUMN);
  if (n >= 10) out->data9 = TblData(table, row, 9);
  out->index10 = n >= 11 ? mwAuraExTable_GetIndex(table, row, 10) : -1;
  out->value11 = n >= 13 ? mwAuraExTable_GetU16(table, row, 11) : 0xFFFF;
  out->value12 = n >= 13 ? mwAuraExTable_GetU16(table, row, 12) : 0xFFFF;
  return 1;
}

namespace {
uint32_t TblSynthItemBytes(const MwAuraExSynthRow* row) { return row->choice_rule == 2 ? 8 : 4; }
}  // namespace

int32_t mwAuraExSynthRow_GetNumItems(const MwAuraExSynthRow* row) {
  if (row == nullptr || row->items.data == nullptr) return 0;
  return static_cast<int32_t>(row->items.size / TblSynthItemBytes(row));
}

int32_t mwAuraExSynthRow_GetItem(const MwAuraExSynthRow* row, int32_t i, uint16_t* type,
                                 uint16_t* index) {
  if (type != nullptr) *type = 0;
  if (index != nullptr) *index = 0xFFFF;
  if (i < 0 || i >= mwAuraExSynthRow_GetNumItems(row)) return 0;
  const uint8_t* p = row->items.data + size_t{TblSynthItemBytes(row)} * static_cast<size_t>(i);
  if (type != nullptr) *type = TblBe16(p);
  if (index != nullptr) *index = TblBe16(p + 2);
  return 1;
}

int32_t mwAuraExTable_ReadSequence(const MwAuraExTable* table, int32_t row,
                                   MwAuraExSequenceRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  const int32_t n = table->columns;
  out->volume = TblVolume(table, row, 0);
  out->value1 = mwAuraExTable_GetU16(table, row, 1);
  out->tracks = TblData(table, row, 2);
  out->index3 = mwAuraExTable_GetIndex(table, row, 3);
  if (n >= 7) {
    out->values4 = TblData(table, row, 4);
    out->value5 = mwAuraExTable_GetU16(table, row, 5);
    out->value6 = mwAuraExTable_GetU16(table, row, 6);
  }
  out->index7 = n >= 8 ? mwAuraExTable_GetIndex(table, row, 7) : -1;
  if (n >= 10) {
    out->value8 = mwAuraExTable_GetU16(table, row, 8);
    out->value9 = mwAuraExTable_GetU16(table, row, 9);
  }
  if (n >= 14) {
    out->data10 = TblData(table, row, 10);
    out->value11 = mwAuraExTable_GetU8(table, row, 11);
    out->current_index = mwAuraExTable_GetU16(table, row, MW_AURAEX_SEQUENCE_CURRENT_INDEX_COLUMN);
  }
  return 1;
}

int32_t mwAuraExTable_ReadBlockSequence(const MwAuraExTable* table, int32_t row,
                                        MwAuraExBlockSequenceRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  const int32_t n = table->columns;
  out->volume = TblVolume(table, row, 0);
  out->value1 = mwAuraExTable_GetU16(table, row, 1);
  out->tracks = TblData(table, row, 2);
  out->index3 = mwAuraExTable_GetIndex(table, row, 3);
  out->value4 = mwAuraExTable_GetU16(table, row, 4);
  out->blocks = TblData(table, row, 5);
  if (n >= 9) {
    out->values6 = TblData(table, row, 6);
    out->value7 = mwAuraExTable_GetU16(table, row, 7);
    out->value8 = mwAuraExTable_GetU16(table, row, 8);
  }
  out->index9 = n >= 10 ? mwAuraExTable_GetIndex(table, row, 9) : -1;
  if (n >= 14) {
    out->data10 = TblData(table, row, 10);
    out->value11 = mwAuraExTable_GetU8(table, row, 11);
    out->current_index =
        mwAuraExTable_GetU16(table, row, MW_AURAEX_BLOCK_SEQUENCE_CURRENT_INDEX_COLUMN);
  }
  return 1;
}

int32_t mwAuraExTable_ReadBlock(const MwAuraExTable* table, int32_t row, MwAuraExBlockRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  const int32_t n = table->columns;
  out->value0 = mwAuraExTable_GetU16(table, row, 0);
  out->tracks = TblData(table, row, 1);
  out->index2 = mwAuraExTable_GetIndex(table, row, 2);
  out->value3 = mwAuraExTable_GetU8(table, row, 3);
  out->value4 = mwAuraExTable_GetU16(table, row, 4);
  out->value5 = mwAuraExTable_GetU8(table, row, 5);
  out->value6 = mwAuraExTable_GetU16(table, row, 6);
  out->value7 = mwAuraExTable_GetU8(table, row, 7);
  out->value8 = mwAuraExTable_GetU8(table, row, 8);
  out->value9 = mwAuraExTable_GetU16(table, row, 9);
  out->value10 = mwAuraExTable_GetU32(table, row, 10);
  out->value11 = mwAuraExTable_GetU32(table, row, 11);
  if (n >= 13) out->data12 = TblData(table, row, 12);
  if (n >= 15) {
    out->value13 = mwAuraExTable_GetU16(table, row, 13);
    out->value14 = mwAuraExTable_GetU16(table, row, 14);
  }
  if (n >= 16) {
    out->value15 = mwAuraExTable_GetU16(table, row, 15);
    out->data16 = TblData(table, row, 16);
    out->data17 = TblData(table, row, 17);
    out->current_index = mwAuraExTable_GetU16(table, row, MW_AURAEX_BLOCK_CURRENT_INDEX_COLUMN);
  }
  if (n >= 20) out->value19 = mwAuraExTable_GetU8(table, row, 19);
  return 1;
}

int32_t mwAuraExTable_ReadTrack(const MwAuraExTable* table, int32_t row, MwAuraExTrackRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  const int32_t n = table->columns;
  out->command_index = mwAuraExTable_GetIndex(table, row, 0);
  out->index1 = mwAuraExTable_GetIndex(table, row, 1);
  out->values2 = TblData(table, row, 2);
  out->value3 = mwAuraExTable_GetU16(table, row, 3);
  out->value4 = mwAuraExTable_GetU16(table, row, 4);
  out->index5 = n >= 6 ? mwAuraExTable_GetIndex(table, row, 5) : -1;
  out->string7 = "";
  out->string9 = "";
  if (n >= 12) {
    out->value6 = mwAuraExTable_GetU8(table, row, 6);
    out->string7 = mwAuraExTable_GetString(table, row, 7);
    out->value8 = mwAuraExTable_GetU32(table, row, 8);
    out->string9 = mwAuraExTable_GetString(table, row, 9);
    out->value10 = mwAuraExTable_GetU8(table, row, 10);
    out->value11 = mwAuraExTable_GetU16(table, row, 11);
  }
  return 1;
}

int32_t mwAuraExTable_ReadCommandData(const MwAuraExTable* table, int32_t row,
                                      MwAuraExDataBlock* out) {
  if (!TblBegin(table, row, out)) return 0;
  *out = TblData(table, row, 0);
  return 1;
}

int32_t mwAuraExTable_ReadWaveform(const MwAuraExTable* table, int32_t row,
                                   MwAuraExWaveformRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  const int32_t n = table->columns;
  out->encode_type = mwAuraExTable_GetU8(table, row, 1);
  out->streaming = mwAuraExTable_GetU8(table, row, 2);
  out->channels = mwAuraExTable_GetU8(table, row, 3);
  out->loop = mwAuraExTable_GetU8(table, row, 4);
  out->sampling_rate = mwAuraExTable_GetU16(table, row, 5);
  out->sample_count = mwAuraExTable_GetU32(table, row, 6);
  out->extension_index = 0xFFFF;
  if (mwAuraExTable_GetColumnType(table, 7) == MW_UTF_TYPE_DATA) {
    out->extension = TblData(table, row, 7);
  } else if (TblHasColumn(table, 7) && mwAuraExTable_GetColumnType(table, 7) != MW_UTF_TYPE_EMPTY) {
    out->extension_index = mwAuraExTable_GetU16(table, row, 7);
  }
  out->memory_id = -1;
  out->stream_id = -1;
  const int32_t id0 = static_cast<int32_t>(mwAuraExTable_GetU32(table, row, 0));
  if (n >= 10) {
    // Both locations have their own column.
    if (out->streaming != MW_AURAEX_WAVEFORM_STREAM) out->memory_id = id0;
    if (out->streaming != MW_AURAEX_WAVEFORM_MEMORY)
      out->stream_id = static_cast<int32_t>(mwAuraExTable_GetU32(table, row, 9));
  } else if (out->streaming == MW_AURAEX_WAVEFORM_MEMORY) {
    out->memory_id = id0;
  } else if (out->streaming == MW_AURAEX_WAVEFORM_STREAM) {
    out->stream_id = id0;
  }  // one column cannot hold two locations: "both" yields none
  out->stream_bank = n >= 9 ? static_cast<int32_t>(mwAuraExTable_GetU16(table, row, 8)) : 0;
  return 1;
}

uint16_t mwAuraExTable_ConvertControlId(uint16_t stored, int32_t* control_kind) {
  const uint16_t top = stored & 0x8000;
  const uint16_t value = stored & 0x7FFF;
  int32_t kind = 0;
  uint16_t result = stored;
  if (value >= 10000) {
    kind = value / 10000;  // 1..3: the low 15 bits hold at most 32767
    result = static_cast<uint16_t>(top | (1000 * kind + value % 10000));
  }
  if (control_kind != nullptr) *control_kind = kind;
  return result;
}

int32_t mwAuraExAisacRow_GetControlParameter(const MwAuraExAisacRow* row) {
  if (row == nullptr) return -1;
  if (row->control_kind != 0) return row->control_id & 0x7FFF;
  return mwAuraExAisac_ControlReferenceToId(row->control_id);
}

int32_t mwAuraExTable_ReadAisac(const MwAuraExTable* table, int32_t row, MwAuraExAisacRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  out->type = mwAuraExTable_GetU8(table, row, 1);
  out->control_id =
      mwAuraExTable_ConvertControlId(mwAuraExTable_GetU16(table, row, 2), &out->control_kind);
  out->random_range = mwAuraExTable_GetFloat(table, row, 3);
  out->value4 = mwAuraExTable_GetU16(table, row, 4);
  out->graphs = TblData(table, row, 5);
  if (table->columns >= 8) {
    out->value6 = mwAuraExTable_GetU8(table, row, 6);
    out->value7 = mwAuraExTable_GetU32(table, row, 7);
    out->default_value = mwAuraExTable_GetFloat(table, row, 7);
  }
  return 1;
}

int32_t mwAuraExTable_ReadAisacGraph(const MwAuraExTable* table, int32_t row,
                                     MwAuraExAisacGraphRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  out->type = mwAuraExTable_GetU16(table, row, 0);
  out->x = TblData(table, row, 1);
  out->y = TblData(table, row, 2);
  out->curve = TblData(table, row, 3);
  // Lists of different lengths: only the points all of them describe.
  uint32_t points = std::min(out->x.size / 4, out->y.size / 2);
  if (out->curve.data != nullptr) points = std::min(points, out->curve.size / 2);
  out->num_points = static_cast<int32_t>(std::min<uint32_t>(points, 0x7FFFFFFF));
  out->cached_input = TblBitsToFloat(TblRaw32(table, row, 4));
  out->cached_output = TblBitsToFloat(TblRaw32(table, row, 5));
  return 1;
}

float mwAuraExAisacGraph_GetDivisor(int32_t type) {
  switch (type) {
    case 2:
    case 36:
    case 37:
    case 41:
    case 42:
      return 1.0f;
    case 6:
      return 100.0f;
    case 15:
      return 10.0f;
    case 38:
      return 1000.0f;
    default:
      return type >= 43 && type <= 51 ? 100.0f : 10000.0f;
  }
}

namespace {

// The cache is trusted only in per-row cells, which the reader owns.
bool TblGraphCacheWritable(const MwAuraExTable* t) {
  return TblHasColumn(t, 5) && t->accessor.row_offsets[4] != MW_UTF_TABLE_NO_ROW_VALUE &&
         t->accessor.row_offsets[5] != MW_UTF_TABLE_NO_ROW_VALUE &&
         mwUtf_GetTypeSize(t->types[4]) == 4 && mwUtf_GetTypeSize(t->types[5]) == 4;
}

float TblPointX(const MwAuraExAisacGraphRow& g, int32_t i) {
  return TblBitsToFloat(mwRt_ReadUint32BE(g.x.data + 4 * static_cast<size_t>(i)));
}
float TblPointY(const MwAuraExAisacGraphRow& g, int32_t i, float divisor) {
  return static_cast<float>(TblBe16(g.y.data + 2 * static_cast<size_t>(i))) / divisor;
}

}  // namespace

int32_t mwAuraExAisacGraph_Evaluate(MwAuraExTable* graphs, int32_t row, int32_t control_type,
                                    float x, float* out) {
  MwAuraExAisacGraphRow g{};
  if (out == nullptr || mwAuraExTable_ReadAisacGraph(graphs, row, &g) == 0) return 0;
  if (g.type != control_type || g.num_points <= 0) return 0;
  const bool cache = TblGraphCacheWritable(graphs);
  if (cache && x == g.cached_input) {
    *out = g.cached_output;
    return 1;
  }
  const float divisor = mwAuraExAisacGraph_GetDivisor(g.type);
  int32_t i = 0;
  while (i < g.num_points && x > TblPointX(g, i)) ++i;
  float result;
  if (i == 0) {
    result = TblPointY(g, 0, divisor);
  } else if (i == g.num_points) {
    result = TblPointY(g, g.num_points - 1, divisor);
  } else {
    const float x0 = TblPointX(g, i - 1);
    const float x1 = TblPointX(g, i);
    const float y0 = TblPointY(g, i - 1, divisor);
    const float y1 = TblPointY(g, i, divisor);
    const float span = x1 - x0;
    if (!(span > 0.0f)) {
      // Points that do not rise (equal, unordered, or NaN): no slope to
      // follow, the later point holds.
      result = y1;
    } else {
      const float t = std::clamp((x - x0) / span, 0.0f, 1.0f);
      if (g.curve.data != nullptr) {
        const uint8_t* c = g.curve.data + 2 * static_cast<size_t>(i);
        const float strength = std::min(static_cast<float>(c[1]) * 0.01f, 2.0f);
        result = y0 + (y1 - y0) * mwMath_FadeCurveEx(c[0], t, strength);
      } else {
        result = y0 + (y1 - y0) * t;
      }
    }
  }
  if (cache) {
    mwAuraExTable_SetU32(graphs, row, 4, TblFloatToBits(x));
    mwAuraExTable_SetU32(graphs, row, 5, TblFloatToBits(result));
  }
  *out = result;
  return 1;
}

void mwAuraExAisacGraph_ClearCache(MwAuraExTable* graphs) {
  if (graphs == nullptr || !TblGraphCacheWritable(graphs)) return;
  for (int32_t r = 0; r < graphs->rows; ++r) mwAuraExTable_SetU32(graphs, r, 4, kTblNoCachedInput);
}

int32_t mwAuraExTable_ReadAisacAutoModulation(const MwAuraExTable* table, int32_t row,
                                              MwAuraExAisacAutoModulationRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  out->value0 = mwAuraExTable_GetU8(table, row, 0);
  out->value1 = mwAuraExTable_GetU8(table, row, 1);
  out->value2 = mwAuraExTable_GetU32(table, row, 2);
  out->value3 = table->columns >= 4 ? mwAuraExTable_GetU32(table, row, 3) : 0xFFFFFFFFu;
  return 1;
}

int32_t mwAuraExAisac_StartRow(MwAuraExParameterSetHn set, const MwAuraExAisacTables* tables,
                               int32_t aisac) {
  MwAuraExAisacRow row{};
  if (set == nullptr || tables == nullptr ||
      mwAuraExTable_ReadAisac(tables->aisacs, aisac, &row) != 1)
    return 0;
  const int32_t control = mwAuraExAisacRow_GetControlParameter(&row);
  if (control < 1000 || control == 0xFFFF) return 0;
  if ((row.value6 & 1) != 0) {
    // Without overwrite a value the set already holds stays.
    if (std::isfinite(row.default_value))
      mwAuraExAisacControl_Set(set, control, row.default_value, 0);
  }
  MwAuraExAisacAutoModulationRow m{};
  if (row.value4 == 0xFFFF ||
      mwAuraExTable_ReadAisacAutoModulation(tables->auto_modulations, row.value4, &m) != 1)
    return 0;
  if (m.value0 != MW_AURAEX_AISAC_AUTO_MODULATION_ONCE &&
      m.value0 != MW_AURAEX_AISAC_AUTO_MODULATION_LOOP)
    return 0;
  // A time beyond the tween's range is cut at it.
  const int32_t time = static_cast<int32_t>(std::min<uint32_t>(m.value2, 0x7FFFFFFF));
  if (time <= 0 || mwAuraExAisacControl_Set(set, control, 0.0f, 1) < 0) return 0;
  const MwAuraExTweenCurve curve{m.value1, 1.0f,
                                 m.value0 == MW_AURAEX_AISAC_AUTO_MODULATION_LOOP ? 1 : 0, 0};
  return mwAuraExTween_StartByTime(set, control, 1.0f, time, &curve) != 0 ? 1 : 0;
}

const char* mwAuraExTable_ReadName(const MwAuraExTable* table, int32_t row) {
  if (table == nullptr || row < 0 || row >= table->rows) return "";
  return mwAuraExTable_GetString(table, row, 0);
}

int32_t mwAuraExTable_ReadStreamBank(const MwAuraExTable* table, int32_t row, uint32_t version,
                                     MwAuraExStreamBankRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  out->name = mwAuraExTable_GetString(table, row, 0);
  if (version >= 0x1260000) out->data = TblData(table, row, 1);
  return 1;
}

int32_t mwAuraExTable_ReadSoundGenerator(const MwAuraExTable* table, int32_t row,
                                         MwAuraExSoundGeneratorRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  out->value0 = mwAuraExTable_GetU8(table, row, 0);
  out->value1 = mwAuraExTable_GetU32(table, row, 1);
  return 1;
}

int32_t mwAuraExTable_ReadWaveformExtension(const MwAuraExTable* table, int32_t row,
                                            uint32_t version, MwAuraExWaveformExtensionRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  if (version >= 0x1240000) {
    out->value0 = mwAuraExTable_GetU32(table, row, 0);
    out->value1 = mwAuraExTable_GetU32(table, row, 1);
  }
  return 1;
}

int32_t mwAuraExTable_ReadLink(const MwAuraExTable* table, int32_t row, MwAuraExLinkRow* out) {
  if (!TblBegin(table, row, out)) return 0;
  out->id = mwAuraExTable_GetIndex(table, row, 0);
  out->value1 = mwAuraExTable_GetU16(table, row, 1);
  out->value2 = table->columns >= 3 ? mwAuraExTable_GetU16(table, row, 2) : 0;
  return 1;
}

// ---- Cue-sheet tables -------------------------------------------------------------------

namespace {

// The AISAC operations take a cue sheet's tables as their AISAC table set.
static_assert(std::is_standard_layout_v<MwAuraExCueTables> &&
              offsetof(MwAuraExCueTables, aisac_tables) == 0);

constexpr int64_t kTblRecordBytes =
    (static_cast<int64_t>(sizeof(MwAuraExCueTables)) + 15) / 16 * 16;

}  // namespace

int64_t mwAuraExCueTables_CalculateWorkSize(const void* image, int64_t size) {
  if (image == nullptr || size < 8) return -1;
  // Alignment slack, the record, the copy.
  return 16 + kTblRecordBytes + size;
}

MwAuraExCueTables* mwAuraExCueTables_Create(const void* image, int64_t size, void* work,
                                            int64_t work_size) {
  const int64_t need = mwAuraExCueTables_CalculateWorkSize(image, size);
  if (need < 0 || (work != nullptr && work_size < need) || (work == nullptr && work_size != 0)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121571", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (std::memcmp(image, "@UTF", 4) != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121572:Cue sheet is broken.");
    return nullptr;
  }
  void* allocated = nullptr;
  if (work == nullptr) {
    allocated = mwAura_Allocate(need);
    if (allocated == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121573:Failed to allocate memory.");
      return nullptr;
    }
    work = allocated;
  }
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(work) + 15) & ~uintptr_t{15};
  auto* t = new (reinterpret_cast<void*>(aligned)) MwAuraExCueTables{};
  t->image = reinterpret_cast<uint8_t*>(aligned) + kTblRecordBytes;
  t->image_size = size;
  t->allocated = allocated;
  std::memcpy(t->image, image, static_cast<size_t>(size));
  bool ok = mwAuraExTable_Open(&t->header, t->image, size, MW_AURAEX_CUE_HEADER_MAX_COLUMNS) != 0 &&
            t->header.rows >= 1;
  for (int32_t role = 0; ok && role < MW_AURAEX_CUE_TABLE_COUNT; ++role) {
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    if (mwAuraExTable_GetSubTable(&t->header, MW_AURAEX_CUE_HEADER_FIRST_TABLE_COLUMN + role, &data,
                                  &bytes) == 0)
      continue;  // an empty table
    ok = mwAuraExTable_Open(&t->tables[role], data, bytes, MW_AURAEX_CUE_SUBTABLE_MAX_COLUMNS) != 0;
  }
  if (!ok) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121572:Cue sheet is broken.");
    mwAura_Free(allocated);
    return nullptr;
  }
  t->version = mwAuraExTable_GetU32(&t->header, 0, 0);
  t->name = mwAuraExTable_GetString(&t->header, 0, 1);
  t->volume = TblVolume(&t->header, 0, 2);
  mwAuraExAisacGraph_ClearCache(&t->tables[MW_AURAEX_CUE_TABLE_AISAC_GRAPH]);
  t->aisac_tables.aisacs = &t->tables[MW_AURAEX_CUE_TABLE_AISAC];
  t->aisac_tables.graphs = &t->tables[MW_AURAEX_CUE_TABLE_AISAC_GRAPH];
  t->aisac_tables.auto_modulations = &t->tables[MW_AURAEX_CUE_TABLE_AISAC_AUTO_MODULATION];
  return t;
}

void mwAuraExCueTables_Destroy(MwAuraExCueTables* tables) {
  if (tables == nullptr) return;
  void* allocated = tables->allocated;
  *tables = MwAuraExCueTables{};
  mwAura_Free(allocated);
}

void mwAuraExCueTables_ReleaseTables(void* tables) {
  mwAuraExCueTables_Destroy(static_cast<MwAuraExCueTables*>(tables));
}

MwAuraExTable* mwAuraExCueTables_Get(MwAuraExCueTables* tables, MwAuraExCueTableRole role) {
  if (tables == nullptr || role < 0 || role >= MW_AURAEX_CUE_TABLE_COUNT) return nullptr;
  return &tables->tables[role];
}

const MwAuraExTable* mwAuraExCueTables_GetConst(const MwAuraExCueTables* tables,
                                                MwAuraExCueTableRole role) {
  if (tables == nullptr || role < 0 || role >= MW_AURAEX_CUE_TABLE_COUNT) return nullptr;
  return &tables->tables[role];
}

int32_t mwAuraExCueTables_FindCueById(void* tables, int32_t id) {
  auto* t = static_cast<MwAuraExCueTables*>(tables);
  if (t == nullptr) return -1;
  return mwAuraExTable_FindByKey32(&t->tables[MW_AURAEX_CUE_TABLE_CUE], 0, id);
}

int32_t mwAuraExCueTables_FindCueByName(void* tables, const char* name) {
  auto* t = static_cast<MwAuraExCueTables*>(tables);
  if (t == nullptr) return -1;
  const MwAuraExTable* names = &t->tables[MW_AURAEX_CUE_TABLE_CUE_NAME];
  const int32_t row = mwAuraExTable_FindByName(names, 0, name);
  if (row < 0) return -1;
  const int32_t cue = mwAuraExTable_GetU16(names, row, 1);
  return cue < t->tables[MW_AURAEX_CUE_TABLE_CUE].rows ? cue : -1;
}

namespace {

// The AISAC row of a table set and the graph row of its graph g.
bool TblAisacOf(const void* tables, int32_t aisac, MwAuraExAisacRow* row) {
  const auto* t = static_cast<const MwAuraExAisacTables*>(tables);
  return t != nullptr && mwAuraExTable_ReadAisac(t->aisacs, aisac, row) != 0;
}
int32_t TblGraphRowOf(const MwAuraExAisacRow& row, int32_t graph) {
  const uint16_t r = mwAuraExTable_DataU16(row.graphs.data, row.graphs.size, graph);
  return r == 0xFFFF ? -1 : r;
}

const MwAuraExAisacTableOperations kTblAisacOperations = {
    [](const void* tables, int32_t aisac) -> int32_t {
      MwAuraExAisacRow row{};
      return TblAisacOf(tables, aisac, &row) ? mwAuraExAisacRow_GetControlParameter(&row) : -1;
    },
    [](const void* tables, int32_t aisac) -> int32_t {
      MwAuraExAisacRow row{};
      return TblAisacOf(tables, aisac, &row) ? mwAuraExTable_DataCountU16(row.graphs.size) : 0;
    },
    [](const void* tables, int32_t aisac, int32_t graph) -> int32_t {
      MwAuraExAisacRow row{};
      MwAuraExAisacGraphRow g{};
      if (!TblAisacOf(tables, aisac, &row)) return -1;
      const auto* t = static_cast<const MwAuraExAisacTables*>(tables);
      return mwAuraExTable_ReadAisacGraph(t->graphs, TblGraphRowOf(row, graph), &g) != 0 ? g.type
                                                                                         : -1;
    },
    [](const void* tables, int32_t aisac) -> float {
      MwAuraExAisacRow row{};
      return TblAisacOf(tables, aisac, &row) ? row.random_range : 0.0f;
    },
    [](const void* tables, int32_t aisac, int32_t graph, float x, float* out) -> int32_t {
      MwAuraExAisacRow row{};
      MwAuraExAisacGraphRow g{};
      if (!TblAisacOf(tables, aisac, &row)) return 0;
      // The graph table is a writable copy owned by the table set: the
      // cache is written there.
      MwAuraExTable* graphs = static_cast<const MwAuraExAisacTables*>(tables)->graphs;
      const int32_t r = TblGraphRowOf(row, graph);
      if (mwAuraExTable_ReadAisacGraph(graphs, r, &g) == 0) return 0;
      return mwAuraExAisacGraph_Evaluate(graphs, r, g.type, x, out);
    },
};

}  // namespace

const MwAuraExAisacTableOperations* mwAuraExTable_GetAisacOperations() {
  return &kTblAisacOperations;
}

const MwAuraExAisacTableOperations* mwAuraExCueTables_GetAisacOperations() {
  return &kTblAisacOperations;
}
