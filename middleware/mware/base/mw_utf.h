#pragma once
// @UTF tables: the middleware's binary table format, read in place
// ("MW UTF Retriever").
//
// Format (all numbers big-endian; header offsets count from byte 8, the
// start of the table body):
//   0  "@UTF"            4  S = body size (the data holds at least S + 8 bytes)
//   8  byte, 9 byte      10 rows offset (16)   12 string pool offset
//   16 data pool offset  20 table name (string offset)
//   24 column count (16) 26 row width (16)     28 row count (32)
//   32 column descriptors: flags byte (bits 0-3 type; 0x10 name follows as
//      a string offset; 0x20 constant follows in the type's size; 0x40 one
//      value per row), name, constant.
// Every offset and count of a table is checked against the body when the
// table is created: a table that points outside its body is refused with
// the size error E06100311 and no read ever leaves the data.
#include "middleware/mware/base/mw_types.h"

enum : int32_t {
  MW_UTF_TYPE_UINT8 = 0,
  MW_UTF_TYPE_SINT8 = 1,
  MW_UTF_TYPE_UINT16 = 2,
  MW_UTF_TYPE_SINT16 = 3,
  MW_UTF_TYPE_UINT32 = 4,
  MW_UTF_TYPE_SINT32 = 5,
  MW_UTF_TYPE_UINT64 = 6,
  MW_UTF_TYPE_SINT64 = 7,
  MW_UTF_TYPE_FLOAT = 8,
  MW_UTF_TYPE_DOUBLE = 9,
  MW_UTF_TYPE_STRING = 10,
  MW_UTF_TYPE_DATA = 11,
  MW_UTF_TYPE_WORDS128 = 12,  // two 64-bit words
  MW_UTF_TYPE_EMPTY = 255,    // no value (types 13..15 and columns without value)
};

enum : uint8_t {
  MW_UTF_COLUMN_TYPE_MASK = 0x0F,
  MW_UTF_COLUMN_NAME = 0x10,
  MW_UTF_COLUMN_CONSTANT = 0x20,
  MW_UTF_COLUMN_PER_ROW = 0x40,
};

// Bytes a value of the type takes (0 for types above 12).
int32_t mwUtf_GetTypeSize(int32_t type);

// A typed value.
struct MwUtfValue {
  int32_t type;  // MW_UTF_TYPE_*
  union {
    uint8_t u8;
    int8_t s8;
    uint16_t u16;
    int16_t s16;
    uint32_t u32;
    int32_t s32;
    uint64_t u64;
    int64_t s64;
    float f32;
    double f64;
    const char* str;  // null for string offset 0
    struct {
      const uint8_t* ptr;  // into the data pool (null for an empty block)
      uint32_t size;
    } data;
    uint64_t words[2];  // first and second 64-bit word as stored
  };
};

// Allocator used for the table objects: allocate(user, size, alignment, tag)
// with tags "@UTF1" (table object) and "@UTF2" (column array).
struct MwUtfAllocator {
  void* (*allocate)(void* user, size_t size, size_t alignment, const char* tag);
  void (*free)(void* user, void* block);
  void* user;
};

struct MwUtfTable;  // opaque
struct MwHeapInterface;

// Opens the table in data[0..length). The data is read in place and must
// outlive the table. No allocator: E06100303 with -2. Wrong signature:
// "E06100301:Invalid IFF header (mismatched four_cc).". Size or any offset or
// count outside the body: "E06100311:UTF header size error. (%d)+(8)>(%d)".
// A failed allocation returns null without a report.
MwUtfTable* mwUtf_Create(const MwUtfAllocator* allocator, const void* data, size_t length);
// Closes every nested table still open and frees the table.
void mwUtf_Destroy(MwUtfTable* table);
// Bytes mwUtf_Create asks the allocator for, for a table of column_count
// columns: the table object (tag "@UTF1") plus the column array ("@UTF2").
// Both are requested with 16-byte alignment. Users that size a work area in
// advance (the BPK analyzer) use this.
size_t mwUtf_GetAllocationSize(int32_t column_count);

// The column count a table's bytes declare (offset 24), 0 when the length
// is 25 bytes or less. Only a size hint: nothing else is checked.
int32_t mwUtf_PeekNumColumns(const void* data, size_t length);

// Tables of the movie engine, built in a MW Heap. The allocation kind picks
// where the two blocks are carved: 1 front, 2 back; 3 passes through and 0
// stands for any other value ("E08092650B" with -3 first), and the heap
// refuses both ("E08032601H:Invalid allocation type."), so such a table is
// never built. mwUtf_CreateWithHeap uses kind 1. Destroy with mwUtf_Destroy.
MwUtfTable* mwUtf_CreateWithHeap(MwHeapInterface* heap, const void* data, size_t length);
MwUtfTable* mwUtf_CreateWithHeapKind(MwHeapInterface* heap, int32_t kind, const void* data,
                                     size_t length);
// The heap binding behind them: kinds 0..3 go to the heap unchanged, others
// report "E08092651B" with -3 and become 0.
void* mwUtf_HeapAllocate(MwHeapInterface* heap, size_t size, const char* tag, size_t alignment,
                         int32_t kind);
void mwUtf_HeapFree(MwHeapInterface* heap, void* memory);

const char* mwUtf_GetTableName(const MwUtfTable* table);
int32_t mwUtf_GetColumnCount(const MwUtfTable* table);
int32_t mwUtf_GetRowCount(const MwUtfTable* table);
int32_t mwUtf_GetRowWidth(const MwUtfTable* table);
// The first column named name (exact), -1 when none.
int32_t mwUtf_GetColumnIndex(const MwUtfTable* table, const char* name);
// The column's name (null when it has none) and its type (255 when it
// holds no value).
const char* mwUtf_GetColumnName(const MwUtfTable* table, int32_t column);
int32_t mwUtf_GetColumnType(const MwUtfTable* table, int32_t column);
// The two header bytes kept by the reader (offsets 8 and 9).
uint8_t mwUtf_GetHeaderByte(const MwUtfTable* table, int32_t which);

// The value of column in row: per-row columns give their row value for a
// row below the row count, constant columns their constant; otherwise type
// 255. Null table or out, or a column out of range: -2 (reported).
int32_t mwUtf_GetValue(const MwUtfTable* table, int32_t row, int32_t column, MwUtfValue* out);

// Integers of types 0..5 narrowed to the result's low-order bytes (signed
// types are first sign-extended); 0 for other types and missing values.
uint8_t mwUtf_GetUint8(const MwUtfTable* table, int32_t row, int32_t column);
uint16_t mwUtf_GetUint16(const MwUtfTable* table, int32_t row, int32_t column);
uint32_t mwUtf_GetUint32(const MwUtfTable* table, int32_t row, int32_t column);
// Integers of types 0..7 widened to 64 bits (signed types sign-extended);
// 0 for other types and missing values.
uint64_t mwUtf_GetUint64(const MwUtfTable* table, int32_t row, int32_t column);
// String column value: null for offset 0, other types and missing values.
const char* mwUtf_GetString(const MwUtfTable* table, int32_t row, int32_t column);
// Data column value: 1 with *ptr/*size set, or 0 with null and -1.
int32_t mwUtf_GetData(const MwUtfTable* table, int32_t row, int32_t column, const uint8_t** ptr,
                      int32_t* size);

// By column name; 0 / null / (null, -1) when the table has no such column.
uint8_t mwUtf_GetUint8ByName(const MwUtfTable* table, int32_t row, const char* name);
uint16_t mwUtf_GetUint16ByName(const MwUtfTable* table, int32_t row, const char* name);
uint32_t mwUtf_GetUint32ByName(const MwUtfTable* table, int32_t row, const char* name);
uint64_t mwUtf_GetUint64ByName(const MwUtfTable* table, int32_t row, const char* name);
const char* mwUtf_GetStringByName(const MwUtfTable* table, int32_t row, const char* name);
int32_t mwUtf_GetDataByName(const MwUtfTable* table, int32_t row, const char* name,
                            const uint8_t** ptr, int32_t* size);

// Nested tables: the data block of a data column opened as a table with the
// parent's allocator, held in one of four slots of the parent and closed with
// it. Returns the table and the slot (0..3), or null (reported when the
// column holds no data, the block is not a valid table, or every slot is
// taken).
inline constexpr int32_t MW_UTF_NESTED_SLOTS = 4;
MwUtfTable* mwUtf_OpenNestedTable(MwUtfTable* table, int32_t row, int32_t column,
                                  int32_t* out_slot);
// The nested table in slot (null when none).
MwUtfTable* mwUtf_GetNestedTable(const MwUtfTable* table, int32_t slot);
// Closes slot: beyond 3 "E08012804:Invalid table no" (-2); empty slot
// "E08012805:Internal Error" (-1).
int32_t mwUtf_CloseNestedTable(MwUtfTable* table, int32_t slot);
