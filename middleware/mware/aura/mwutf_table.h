#pragma once
// Field table accessor: the audio engine's light way to read its cue-sheet
// and configuration "@UTF" tables. A table is opened once with caller arrays
// sized for a fixed maximum number of fields; fields are then addressed by
// index (the engine keeps its own index constants per table), read, and, for
// per-row cells, patched in place. Names and the table signature are the
// engine's business; the accessor decodes only the header and the column
// descriptors (the encoding is the one mw_utf.h describes).
//
// The table length is given at open: every offset and count the table holds
// is checked against it once, and every read or write checks its row index
// and the bytes it touches, so a hostile table reads 0 or null and never
// outside its bytes.
#include "middleware/mware/base/mw_types.h"

inline constexpr uint16_t MW_UTF_TABLE_NO_ROW_VALUE = 0xFFFF;

// The accessor (caller memory). Offsets and pools point into the table.
struct MwUtfTableAccessor {
  uint32_t row_count;
  uint8_t* base;  // table + 8: the header's offsets count from here
  uint8_t* rows;
  const uint8_t* string_pool;
  const uint8_t* data_pool;
  uint16_t row_width;
  uint16_t field_count;
  uint8_t* rows_copy;  // same as rows
  // Caller arrays of at least the maximum number of fields:
  uint16_t* row_offsets;       // cell offset inside a row, MW_UTF_TABLE_NO_ROW_VALUE if none
  uint16_t* constant_offsets;  // constant's offset from base, 0 when none
  uint8_t* types;              // value type 0..12 (13..15 hold no value)
  uint32_t body_size;          // bytes from base that belong to the table
};

// Opens the table of length bytes. More fields than max_fields:
// "E2010090700B:The number of Field exceeds the number of MAX Field.". A null
// argument: "E2010090701B" (-2). A header, descriptor, rows area or pool
// outside the table: "E2010090702B:UTF table is broken. (%d)>(%d)" with the
// bytes it needs and the length. Each gives null.
MwUtfTableAccessor* mwUtfTable_Create(MwUtfTableAccessor* accessor, void* table, size_t length,
                                      int32_t max_fields, uint16_t* row_offsets,
                                      uint16_t* constant_offsets, uint8_t* types);

// Readers: the constant when the field has one, else the row's cell, read
// big-endian at the reader's width whatever the field's type; 0 (or null)
// for fields without a value, fields or rows out of range, and cells,
// strings or data blocks that would leave the table. A string offset of 0
// is null.
uint8_t mwUtfTable_GetU8(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field);
uint16_t mwUtfTable_GetU16(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field);
uint32_t mwUtfTable_GetU32(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field);
const char* mwUtfTable_GetString(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field);
// The data block and its size, or null and 0.
const uint8_t* mwUtfTable_GetData(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                                  uint32_t* size);
// The row cell first, then the constant: 1 with *value set, else 0 and 0.
int32_t mwUtfTable_ReadU32(const MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                           uint32_t* value);

// Writers: big-endian into the row's cell of a per-row field. 0 when
// written; -2 for a field without a row value, a row or field out of
// range, a cell narrower than the value (a write never spills into the next
// cell) or one that would leave the table.
int32_t mwUtfTable_SetU32(MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                          uint32_t value);
int32_t mwUtfTable_SetU16(MwUtfTableAccessor* accessor, uint32_t row, int32_t field,
                          uint16_t value);
