#include "middleware/mware/base/mw_utf.h"

#include <climits>
#include <cstring>
#include <new>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_runtime.h"

namespace {

constexpr uint32_t kSignature = 0x40555446;  // "@UTF"
constexpr uint32_t kHeaderSize = 24;         // body bytes before the column descriptors
constexpr const char* kSizeError = "E06100311:UTF header size error. (%d)+(8)>(%d)";

struct UtfColumn {
  int32_t type;  // 0..12, or MW_UTF_TYPE_EMPTY
  const char* name;
  int32_t has_constant;
  int32_t per_row;
  uint32_t row_offset;  // offset of the value within a row
  uint32_t size;        // bytes of one value
  MwUtfValue constant;
};

struct NestedSlot {
  int32_t index;  // -1 when unused
  MwUtfTable* table;
};

}  // namespace

struct MwUtfTable {
  MwUtfAllocator allocator;
  const uint8_t* body;  // data + 8
  uint32_t body_size;   // S
  uint32_t rows_offset;
  uint32_t string_pool_offset;
  uint32_t data_pool_offset;
  const char* name;
  uint32_t column_count;
  uint32_t row_width;
  uint32_t row_count;
  UtfColumn* columns;
  NestedSlot nested[MW_UTF_NESTED_SLOTS];
  uint8_t header_bytes[2];
};

namespace {

// Reports a table that does not fit: the body the table implies (plus the
// 8-byte file header) is larger than the bytes given.
void ReportSize(uint64_t needed_body, uint64_t given) {
  auto clamp = [](uint64_t v) -> uintptr_t {
    return v > INT32_MAX ? uintptr_t{INT32_MAX} : uintptr_t(v);
  };
  mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, kSizeError, clamp(needed_body), clamp(given));
}

// Validates a string offset against the body: the string must start inside
// the body and end with its terminator inside it.
bool StringAt(const MwUtfTable* t, uint32_t offset, const char** out) {
  const uint64_t pos = uint64_t{t->string_pool_offset} + offset;
  if (pos >= t->body_size) return false;
  const void* nul = memchr(t->body + pos, 0, t->body_size - pos);
  if (nul == nullptr) return false;
  *out = reinterpret_cast<const char*>(t->body + pos);
  return true;
}

// Decodes a value of the type from big-endian bytes. Strings and data blocks
// are checked against the body; false when they lie outside it.
bool Decode(const MwUtfTable* t, int32_t type, const uint8_t* p, MwUtfValue* out) {
  memset(out, 0, sizeof *out);
  out->type = type;
  switch (type) {
    case MW_UTF_TYPE_UINT8:
      out->u8 = p[0];
      return true;
    case MW_UTF_TYPE_SINT8:
      out->s8 = static_cast<int8_t>(p[0]);
      return true;
    case MW_UTF_TYPE_UINT16:
      out->u16 = mwRt_ReadUint16BE(p);
      return true;
    case MW_UTF_TYPE_SINT16:
      out->s16 = static_cast<int16_t>(mwRt_ReadUint16BE(p));
      return true;
    case MW_UTF_TYPE_UINT32:
      out->u32 = mwRt_ReadUint32BE(p);
      return true;
    case MW_UTF_TYPE_SINT32:
      out->s32 = static_cast<int32_t>(mwRt_ReadUint32BE(p));
      return true;
    case MW_UTF_TYPE_UINT64:
      out->u64 = mwRt_ReadUint64BE(p);
      return true;
    case MW_UTF_TYPE_SINT64:
      out->s64 = static_cast<int64_t>(mwRt_ReadUint64BE(p));
      return true;
    case MW_UTF_TYPE_FLOAT: {
      uint32_t bits = mwRt_ReadUint32BE(p);
      memcpy(&out->f32, &bits, sizeof bits);
      return true;
    }
    case MW_UTF_TYPE_DOUBLE: {
      uint64_t bits = mwRt_ReadUint64BE(p);
      memcpy(&out->f64, &bits, sizeof bits);
      return true;
    }
    case MW_UTF_TYPE_STRING: {
      const uint32_t offset = mwRt_ReadUint32BE(p);
      if (offset == 0) return true;  // no string
      return StringAt(t, offset, &out->str);
    }
    case MW_UTF_TYPE_DATA: {
      const uint32_t offset = mwRt_ReadUint32BE(p);
      const uint32_t size = mwRt_ReadUint32BE(p + 4);
      const uint64_t pos = uint64_t{t->data_pool_offset} + offset;
      if (pos + size > t->body_size) return false;
      out->data.size = size;
      out->data.ptr = size != 0 ? t->body + pos : nullptr;
      return true;
    }
    case MW_UTF_TYPE_WORDS128:
      out->words[0] = mwRt_ReadUint64BE(p);
      out->words[1] = mwRt_ReadUint64BE(p + 8);
      return true;
    default:
      out->type = MW_UTF_TYPE_EMPTY;
      return true;
  }
}

void Free(const MwUtfAllocator& a, void* block) {
  if (block != nullptr) a.free(a.user, block);
}

const UtfColumn* Column(const MwUtfTable* t, int32_t column) {
  if (t == nullptr || column < 0 || static_cast<uint32_t>(column) >= t->column_count)
    return nullptr;
  return &t->columns[column];
}

// The value without reports (empty for anything missing).
void Read(const MwUtfTable* t, int32_t row, int32_t column, MwUtfValue* out) {
  memset(out, 0, sizeof *out);
  out->type = MW_UTF_TYPE_EMPTY;
  const UtfColumn* c = Column(t, column);
  if (c == nullptr) return;
  if (c->per_row) {
    if (row < 0 || static_cast<uint32_t>(row) >= t->row_count) return;
    const uint8_t* p =
        t->body + t->rows_offset + static_cast<uint64_t>(row) * t->row_width + c->row_offset;
    if (!Decode(t, c->type, p, out)) {
      memset(out, 0, sizeof *out);
      out->type = MW_UTF_TYPE_EMPTY;
    }
    return;
  }
  if (c->has_constant) *out = c->constant;
}

// Integer value of types 0..7 (signed types sign-extended); false otherwise.
bool Integer(const MwUtfValue& v, int32_t max_type, uint64_t* out) {
  if (v.type > max_type) return false;
  switch (v.type) {
    case MW_UTF_TYPE_UINT8:
      *out = v.u8;
      return true;
    case MW_UTF_TYPE_SINT8:
      *out = static_cast<uint64_t>(int64_t{v.s8});
      return true;
    case MW_UTF_TYPE_UINT16:
      *out = v.u16;
      return true;
    case MW_UTF_TYPE_SINT16:
      *out = static_cast<uint64_t>(int64_t{v.s16});
      return true;
    case MW_UTF_TYPE_UINT32:
      *out = v.u32;
      return true;
    case MW_UTF_TYPE_SINT32:
      *out = static_cast<uint64_t>(int64_t{v.s32});
      return true;
    case MW_UTF_TYPE_UINT64:
      *out = v.u64;
      return true;
    case MW_UTF_TYPE_SINT64:
      *out = static_cast<uint64_t>(v.s64);
      return true;
    default:
      return false;
  }
}

uint64_t ReadInteger(const MwUtfTable* t, int32_t row, int32_t column, int32_t max_type) {
  MwUtfValue v;
  Read(t, row, column, &v);
  uint64_t x = 0;
  return Integer(v, max_type, &x) ? x : 0;
}

// Parses the table; false (reported) when any part lies outside the body.
bool Parse(MwUtfTable* t) {
  const uint8_t* b = t->body;
  const uint64_t body_size = t->body_size;
  const uint64_t given = body_size + 8;
  t->header_bytes[0] = b[0];
  t->header_bytes[1] = b[1];
  t->rows_offset = mwRt_ReadUint16BE(b + 2);
  t->string_pool_offset = mwRt_ReadUint32BE(b + 4);
  t->data_pool_offset = mwRt_ReadUint32BE(b + 8);
  const uint32_t name_offset = mwRt_ReadUint32BE(b + 12);
  // column count, row width and row count were read by the caller
  if (t->string_pool_offset > body_size) {
    ReportSize(t->string_pool_offset, given);
    return false;
  }
  if (t->data_pool_offset > body_size) {
    ReportSize(t->data_pool_offset, given);
    return false;
  }
  if (!StringAt(t, name_offset, &t->name)) {
    ReportSize(uint64_t{t->string_pool_offset} + name_offset + 1, given);
    return false;
  }

  uint64_t pos = kHeaderSize;
  uint64_t row_used = 0;
  for (uint32_t i = 0; i < t->column_count; ++i) {
    UtfColumn& c = t->columns[i];
    memset(&c, 0, sizeof c);
    if (pos + 1 > body_size) {
      ReportSize(pos + 1, given);
      return false;
    }
    const uint8_t flags = b[pos++];
    const int32_t raw_type = flags & MW_UTF_COLUMN_TYPE_MASK;
    const uint32_t size = static_cast<uint32_t>(mwUtf_GetTypeSize(raw_type));
    c.type = raw_type <= MW_UTF_TYPE_WORDS128 ? raw_type : MW_UTF_TYPE_EMPTY;
    c.size = size;
    if (flags & MW_UTF_COLUMN_NAME) {
      if (pos + 4 > body_size) {
        ReportSize(pos + 4, given);
        return false;
      }
      const uint32_t offset = mwRt_ReadUint32BE(b + pos);
      pos += 4;
      if (!StringAt(t, offset, &c.name)) {
        ReportSize(uint64_t{t->string_pool_offset} + offset + 1, given);
        return false;
      }
    }
    if (flags & MW_UTF_COLUMN_CONSTANT) {
      if (pos + size > body_size) {
        ReportSize(pos + size, given);
        return false;
      }
      if (!Decode(t, c.type, b + pos, &c.constant)) {
        ReportSize(body_size + 1, given);
        return false;
      }
      c.has_constant = 1;
      pos += size;
    } else if (flags & MW_UTF_COLUMN_PER_ROW) {
      c.per_row = 1;
      c.row_offset = static_cast<uint32_t>(row_used);
      row_used += size;
    } else {
      c.type = MW_UTF_TYPE_EMPTY;
    }
  }

  if (t->row_count > 0) {
    // The descriptors end before the rows begin, every row, full width,
    // lies inside the body, and the per-row values fit in a row.
    if (pos > t->rows_offset) {
      ReportSize(pos + uint64_t{t->row_count} * t->row_width, given);
      return false;
    }
    const uint64_t rows_end = uint64_t{t->rows_offset} + uint64_t{t->row_count} * t->row_width;
    if (rows_end > body_size) {
      ReportSize(rows_end, given);
      return false;
    }
    if (row_used > t->row_width) {
      ReportSize(uint64_t{t->rows_offset} + uint64_t{t->row_count} * row_used, given);
      return false;
    }
    // Strings and data blocks named by the rows lie inside the body.
    for (uint32_t i = 0; i < t->column_count; ++i) {
      const UtfColumn& c = t->columns[i];
      if (!c.per_row || (c.type != MW_UTF_TYPE_STRING && c.type != MW_UTF_TYPE_DATA)) continue;
      for (uint32_t r = 0; r < t->row_count; ++r) {
        MwUtfValue v;
        const uint8_t* p = b + t->rows_offset + uint64_t{r} * t->row_width + c.row_offset;
        if (!Decode(t, c.type, p, &v)) {
          ReportSize(body_size + 1, given);
          return false;
        }
      }
    }
  }
  for (NestedSlot& s : t->nested) {
    s.index = -1;
    s.table = nullptr;
  }
  return true;
}

}  // namespace

int32_t mwUtf_GetTypeSize(int32_t type) {
  switch (type) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 3:
      return 2;
    case 4:
    case 5:
    case 8:
    case 10:
      return 4;
    case 6:
    case 7:
    case 9:
    case 11:
      return 8;
    case 12:
      return 16;
    default:
      return 0;
  }
}

MwUtfTable* mwUtf_Create(const MwUtfAllocator* allocator, const void* data, size_t length) {
  if (allocator == nullptr || allocator->allocate == nullptr || allocator->free == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E06100303", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || length < 4 || mwRt_ReadUint32BE(bytes) != kSignature) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E06100301:Invalid IFF header (mismatched four_cc).");
    return nullptr;
  }
  if (length < 8) {
    ReportSize(0, length);
    return nullptr;
  }
  const uint32_t body_size = mwRt_ReadUint32BE(bytes + 4);
  if (uint64_t{body_size} + 8 > length) {
    ReportSize(body_size, length);
    return nullptr;
  }
  if (body_size < kHeaderSize) {
    ReportSize(kHeaderSize, uint64_t{body_size} + 8);
    return nullptr;
  }
  const uint8_t* body = bytes + 8;
  const uint32_t column_count = mwRt_ReadUint16BE(body + 16);
  // Each descriptor takes at least one byte: a count beyond the body is a lie
  // found before anything is allocated for it.
  if (uint64_t{kHeaderSize} + column_count > body_size) {
    ReportSize(uint64_t{kHeaderSize} + column_count, uint64_t{body_size} + 8);
    return nullptr;
  }

  void* object = allocator->allocate(allocator->user, sizeof(MwUtfTable), 16, "@UTF1");
  if (object == nullptr) return nullptr;
  MwUtfTable* t = new (object) MwUtfTable{};
  t->allocator = *allocator;
  if (column_count > 0) {
    void* columns =
        allocator->allocate(allocator->user, sizeof(UtfColumn) * column_count, 16, "@UTF2");
    if (columns == nullptr) {
      Free(t->allocator, t);
      return nullptr;
    }
    t->columns = static_cast<UtfColumn*>(columns);
  }
  t->body = body;
  t->body_size = body_size;
  t->column_count = column_count;
  t->row_width = mwRt_ReadUint16BE(body + 18);
  t->row_count = mwRt_ReadUint32BE(body + 20);
  if (!Parse(t)) {
    Free(t->allocator, t->columns);
    Free(t->allocator, t);
    return nullptr;
  }
  mwBase_RecordVersion(MW_UTF_VERSION_BANNER);
  return t;
}

int32_t mwUtf_PeekNumColumns(const void* data, size_t length) {
  if (data == nullptr || length <= 25) return 0;
  return mwRt_ReadUint16BE(static_cast<const uint8_t*>(data) + 24);
}

void* mwUtf_HeapAllocate(MwHeapInterface* heap, size_t size, const char* tag, size_t alignment,
                         int32_t kind) {
  if (kind < 0 || kind > 3) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E08092651B", MW_RESULT_NO_MEMORY);
    kind = 0;
  }
  if (size > static_cast<size_t>(INT64_MAX)) return nullptr;
  return mwHeap_AllocateByKind(heap, static_cast<int64_t>(size), tag, alignment, kind);
}

void mwUtf_HeapFree(MwHeapInterface* heap, void* memory) { mwHeap_Free(heap, memory); }

namespace {

// The table keeps only the allocator's two functions and user word, so the
// kind is carried by the choice of function.
template <int32_t kKind>
void* HeapAllocateKind(void* heap, size_t size, size_t alignment, const char* tag) {
  return mwUtf_HeapAllocate(static_cast<MwHeapInterface*>(heap), size, tag, alignment, kKind);
}

void HeapFreeBlock(void* heap, void* memory) {
  mwUtf_HeapFree(static_cast<MwHeapInterface*>(heap), memory);
}

}  // namespace

MwUtfTable* mwUtf_CreateWithHeap(MwHeapInterface* heap, const void* data, size_t length) {
  return mwUtf_CreateWithHeapKind(heap, MW_HEAP_KIND_FRONT, data, length);
}

MwUtfTable* mwUtf_CreateWithHeapKind(MwHeapInterface* heap, int32_t kind, const void* data,
                                     size_t length) {
  static constexpr void* (*kAllocate[4])(void*, size_t, size_t, const char*) = {
      HeapAllocateKind<0>, HeapAllocateKind<1>, HeapAllocateKind<2>, HeapAllocateKind<3>};
  if (kind < 0 || kind > 3) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E08092650B", MW_RESULT_NO_MEMORY);
    kind = 0;
  }
  if (heap == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E06100303", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  const MwUtfAllocator allocator{kAllocate[kind], HeapFreeBlock, heap};
  return mwUtf_Create(&allocator, data, length);
}

size_t mwUtf_GetAllocationSize(int32_t column_count) {
  return sizeof(MwUtfTable) +
         sizeof(UtfColumn) * static_cast<size_t>(column_count > 0 ? column_count : 0);
}

void mwUtf_Destroy(MwUtfTable* table) {
  if (table == nullptr) return;
  const MwUtfAllocator a = table->allocator;
  Free(a, table->columns);
  table->columns = nullptr;
  for (int32_t i = 0; i < MW_UTF_NESTED_SLOTS; ++i) {
    if (table->nested[i].table != nullptr) mwUtf_CloseNestedTable(table, i);
  }
  Free(a, table);
}

const char* mwUtf_GetTableName(const MwUtfTable* table) {
  return table != nullptr ? table->name : nullptr;
}

int32_t mwUtf_GetColumnCount(const MwUtfTable* table) {
  return table != nullptr ? static_cast<int32_t>(table->column_count) : 0;
}

int32_t mwUtf_GetRowCount(const MwUtfTable* table) {
  return table != nullptr ? static_cast<int32_t>(table->row_count) : 0;
}

int32_t mwUtf_GetRowWidth(const MwUtfTable* table) {
  return table != nullptr ? static_cast<int32_t>(table->row_width) : 0;
}

int32_t mwUtf_GetColumnIndex(const MwUtfTable* table, const char* name) {
  if (table == nullptr || name == nullptr) return -1;
  for (uint32_t i = 0; i < table->column_count; ++i) {
    const char* n = table->columns[i].name;
    if (n != nullptr && strcmp(n, name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

const char* mwUtf_GetColumnName(const MwUtfTable* table, int32_t column) {
  const UtfColumn* c = Column(table, column);
  return c != nullptr ? c->name : nullptr;
}

int32_t mwUtf_GetColumnType(const MwUtfTable* table, int32_t column) {
  const UtfColumn* c = Column(table, column);
  return c != nullptr ? c->type : MW_UTF_TYPE_EMPTY;
}

uint8_t mwUtf_GetHeaderByte(const MwUtfTable* table, int32_t which) {
  if (table == nullptr || which < 0 || which > 1) return 0;
  return table->header_bytes[which];
}

int32_t mwUtf_GetValue(const MwUtfTable* table, int32_t row, int32_t column, MwUtfValue* out) {
  if (table == nullptr || out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100130", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  Read(table, row, column, out);
  if (Column(table, column) == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100131", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return MW_RESULT_OK;
}

uint8_t mwUtf_GetUint8(const MwUtfTable* table, int32_t row, int32_t column) {
  return static_cast<uint8_t>(ReadInteger(table, row, column, MW_UTF_TYPE_SINT32));
}

uint16_t mwUtf_GetUint16(const MwUtfTable* table, int32_t row, int32_t column) {
  return static_cast<uint16_t>(ReadInteger(table, row, column, MW_UTF_TYPE_SINT32));
}

uint32_t mwUtf_GetUint32(const MwUtfTable* table, int32_t row, int32_t column) {
  return static_cast<uint32_t>(ReadInteger(table, row, column, MW_UTF_TYPE_SINT32));
}

uint64_t mwUtf_GetUint64(const MwUtfTable* table, int32_t row, int32_t column) {
  return ReadInteger(table, row, column, MW_UTF_TYPE_SINT64);
}

const char* mwUtf_GetString(const MwUtfTable* table, int32_t row, int32_t column) {
  MwUtfValue v;
  Read(table, row, column, &v);
  return v.type == MW_UTF_TYPE_STRING ? v.str : nullptr;
}

int32_t mwUtf_GetData(const MwUtfTable* table, int32_t row, int32_t column, const uint8_t** ptr,
                      int32_t* size) {
  MwUtfValue v;
  Read(table, row, column, &v);
  const bool ok = v.type == MW_UTF_TYPE_DATA && v.data.size <= INT32_MAX;
  if (ptr != nullptr) *ptr = ok ? v.data.ptr : nullptr;
  if (size != nullptr) *size = ok ? static_cast<int32_t>(v.data.size) : -1;
  return ok ? 1 : 0;
}

uint8_t mwUtf_GetUint8ByName(const MwUtfTable* table, int32_t row, const char* name) {
  return mwUtf_GetUint8(table, row, mwUtf_GetColumnIndex(table, name));
}

uint16_t mwUtf_GetUint16ByName(const MwUtfTable* table, int32_t row, const char* name) {
  return mwUtf_GetUint16(table, row, mwUtf_GetColumnIndex(table, name));
}

uint32_t mwUtf_GetUint32ByName(const MwUtfTable* table, int32_t row, const char* name) {
  return mwUtf_GetUint32(table, row, mwUtf_GetColumnIndex(table, name));
}

uint64_t mwUtf_GetUint64ByName(const MwUtfTable* table, int32_t row, const char* name) {
  return mwUtf_GetUint64(table, row, mwUtf_GetColumnIndex(table, name));
}

const char* mwUtf_GetStringByName(const MwUtfTable* table, int32_t row, const char* name) {
  return mwUtf_GetString(table, row, mwUtf_GetColumnIndex(table, name));
}

int32_t mwUtf_GetDataByName(const MwUtfTable* table, int32_t row, const char* name,
                            const uint8_t** ptr, int32_t* size) {
  return mwUtf_GetData(table, row, mwUtf_GetColumnIndex(table, name), ptr, size);
}

MwUtfTable* mwUtf_OpenNestedTable(MwUtfTable* table, int32_t row, int32_t column,
                                  int32_t* out_slot) {
  if (out_slot != nullptr) *out_slot = -1;
  const uint8_t* ptr = nullptr;
  int32_t size = -1;
  if (table == nullptr || mwUtf_GetData(table, row, column, &ptr, &size) == 0 || size <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100132", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < MW_UTF_NESTED_SLOTS; ++i) {
    if (table->nested[i].table == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024100133", MW_RESULT_NG);
    return nullptr;
  }
  MwUtfTable* nested = mwUtf_Create(&table->allocator, ptr, static_cast<size_t>(size));
  if (nested == nullptr) return nullptr;
  table->nested[slot].index = slot;
  table->nested[slot].table = nested;
  if (out_slot != nullptr) *out_slot = slot;
  return nested;
}

MwUtfTable* mwUtf_GetNestedTable(const MwUtfTable* table, int32_t slot) {
  if (table == nullptr || slot < 0 || slot >= MW_UTF_NESTED_SLOTS) return nullptr;
  return table->nested[slot].table;
}

int32_t mwUtf_CloseNestedTable(MwUtfTable* table, int32_t slot) {
  if (table == nullptr || slot < 0 || slot >= MW_UTF_NESTED_SLOTS) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08012804:Invalid table no");
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (table->nested[slot].table == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08012805:Internal Error");
    return MW_RESULT_NG;
  }
  mwUtf_Destroy(table->nested[slot].table);
  table->nested[slot].table = nullptr;
  table->nested[slot].index = -1;
  return MW_RESULT_OK;
}
