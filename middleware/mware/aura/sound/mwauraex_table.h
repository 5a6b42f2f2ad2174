#pragma once
// Table reading for cue sheets and the SCF. A cue sheet (and the SCF) is a
// header "@UTF" table whose data columns hold sub-tables; the sound code
// reads the sub-tables' rows by column position through the field-table
// accessor (mwutf_table.h), with defaults for the columns an older table
// does not have. This module owns that reading: one reader per sub-table,
// typed column reads bounded by the column's own width, row readers per
// table role, the sorted-table lookups, the AISAC graph evaluation and the
// two kinds of write-back into a loaded table (the current index of
// sequential choices, and the graph cache).
//
// Write-back needs writable bytes: a cue sheet is opened into a copy of its
// image that the cue-sheet tables own (mwAuraExCueTables_Create), never in
// place, so an image in read-only memory works the same.
//
// Cue-sheet image (the header table, row 0; column positions are fixed):
//   0 format version (32-bit), 1 cue-sheet name (string), 2 volume x 100
//   (16-bit, 0 reads as 1.0), then from column 3 one data column per table
//   role, in the order of MwAuraExCueTableRole. A missing or empty column is
//   an empty table.
//
// Threads: reading is free; write-back and graph evaluation run under the
// AuraEx lock, as every cue walk does.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/mwutf_table.h"

inline constexpr int32_t MW_AURAEX_TABLE_MAX_COLUMNS = 64;
// Maximum columns of a cue-sheet sub-table and of the header.
inline constexpr int32_t MW_AURAEX_CUE_SUBTABLE_MAX_COLUMNS = 32;
inline constexpr int32_t MW_AURAEX_CUE_HEADER_MAX_COLUMNS = 64;

// ---- One sub-table ------------------------------------------------------------------

// A reader of one table (caller memory; zero-initialised it is an empty
// table). The table bytes must stay valid while it is open, and an open
// reader is not copied: its accessor points into the reader itself.
struct MwAuraExTable {
  MwUtfTableAccessor accessor;
  uint16_t row_offsets[MW_AURAEX_TABLE_MAX_COLUMNS];
  uint16_t constant_offsets[MW_AURAEX_TABLE_MAX_COLUMNS];
  uint8_t types[MW_AURAEX_TABLE_MAX_COLUMNS];
  int32_t rows;     // 0 when empty
  int32_t columns;  // 0 when empty
  int32_t open;     // 1 once opened
};

// Opens a table image of size bytes with at most max_columns columns (at
// most MW_AURAEX_TABLE_MAX_COLUMNS). Null data or size 0: an empty table
// and 1. A table that the field-table service refuses (more columns than
// max_columns: "E2010090700B:The number of Field exceeds the number of MAX
// Field.", a broken table: "E2010090702B:...") leaves the reader empty and
// gives 0.
int32_t mwAuraExTable_Open(MwAuraExTable* table, void* data, int64_t size, int32_t max_columns);
void mwAuraExTable_Close(MwAuraExTable* table);
int32_t mwAuraExTable_GetNumRows(const MwAuraExTable* table);
int32_t mwAuraExTable_GetNumColumns(const MwAuraExTable* table);
// MW_UTF_TYPE_* of a column, MW_UTF_TYPE_EMPTY when it holds no value or
// does not exist.
int32_t mwAuraExTable_GetColumnType(const MwAuraExTable* table, int32_t column);

// Column reads. Integers are read at the column's own width (never beyond
// its cell) and widened or cut to the result; float columns give their
// value converted; strings and data read as 0. Absent columns, rows at or
// beyond the row count and cells outside the table read 0.
uint8_t mwAuraExTable_GetU8(const MwAuraExTable* table, int32_t row, int32_t column);
uint16_t mwAuraExTable_GetU16(const MwAuraExTable* table, int32_t row, int32_t column);
uint32_t mwAuraExTable_GetU32(const MwAuraExTable* table, int32_t row, int32_t column);
// A float column's value; an integer column's value converted; else 0.
float mwAuraExTable_GetFloat(const MwAuraExTable* table, int32_t row, int32_t column);
// A string column's text, "" otherwise (never null).
const char* mwAuraExTable_GetString(const MwAuraExTable* table, int32_t row, int32_t column);
// A data column's block and size, else null and 0.
const uint8_t* mwAuraExTable_GetData(const MwAuraExTable* table, int32_t row, int32_t column,
                                     uint32_t* size);
// Index or -1: a 16-bit column gives its value (0xFFFF gives -1), a 32-bit
// column its value; any other type or an absent column -1.
int32_t mwAuraExTable_GetIndex(const MwAuraExTable* table, int32_t row, int32_t column);
// Writes into the row's cell of a per-row integer column at the column's
// width: 1, or 0 for a column without row values or a row out of range.
int32_t mwAuraExTable_SetU16(MwAuraExTable* table, int32_t row, int32_t column, uint16_t value);
int32_t mwAuraExTable_SetU32(MwAuraExTable* table, int32_t row, int32_t column, uint32_t value);

// The sub-table that a data column of row 0 of a header table holds: 1
// with its bytes, else 0 with null and 0.
int32_t mwAuraExTable_GetSubTable(const MwAuraExTable* header, int32_t column, uint8_t** data,
                                  uint32_t* size);

// Sorted-table lookups: binary searches over rows sorted by the column.
// Names compare in byte order (strcmp), 32-bit keys as signed integers,
// 16-bit keys as unsigned. The row, or -1 (also for an empty table).
int32_t mwAuraExTable_FindByName(const MwAuraExTable* table, int32_t column, const char* name);
int32_t mwAuraExTable_FindByKey32(const MwAuraExTable* table, int32_t column, int32_t key);
int32_t mwAuraExTable_FindByKey16(const MwAuraExTable* table, int32_t column, uint16_t key);

// Element i of a data block of big-endian 16-bit values (0xFFFF beyond it)
// and their count.
uint16_t mwAuraExTable_DataU16(const uint8_t* data, uint32_t size, int32_t i);
int32_t mwAuraExTable_DataCountU16(uint32_t size);

// ---- Row readers ----------------------------------------------------------------------
// Each clears its record to the stated defaults first and gives 1, or 0 for
// a row at or beyond the row count. Data blocks point into the table.

struct MwAuraExDataBlock {
  const uint8_t* data;  // null when absent
  uint32_t size;
};

struct MwAuraExCueRow {
  uint32_t id;
  uint8_t reference_type;
  uint16_t reference_index;
  const char* user_data;  // "" when none
  uint16_t value4;
  // The AISAC references: big-endian 16-bit values. In tables of fewer than
  // 8 columns they are the 4 bytes of column 5 itself, copied here.
  MwAuraExDataBlock aisacs;
  uint8_t aisac_bytes[4];
  uint32_t length_ms;  // 0 below 7 columns
  uint8_t value7;      // 4 below 8 columns
  uint8_t value8;      // 1 below 9 columns
};
int32_t mwAuraExTable_ReadCue(const MwAuraExTable* table, int32_t row, MwAuraExCueRow* out);
// AISAC reference i of a cue row (0xFFFF beyond them) and their count.
uint16_t mwAuraExCueRow_GetAisac(const MwAuraExCueRow* row, int32_t i);
int32_t mwAuraExCueRow_GetNumAisacs(const MwAuraExCueRow* row);

struct MwAuraExCueNameRow {
  const char* name;
  uint16_t cue_index;
};
int32_t mwAuraExTable_ReadCueName(const MwAuraExTable* table, int32_t row, MwAuraExCueNameRow* out);

struct MwAuraExSynthRow {
  uint8_t choice_rule;
  const char* name;
  int32_t index2;           // index or -1
  MwAuraExDataBlock items;  // 4 bytes per item (8 for choice rule 2)
  MwAuraExDataBlock values4;
  uint16_t value5, value6;
  uint16_t current_index;   // written back (MW_AURAEX_SYNTH_CURRENT_INDEX_COLUMN)
  MwAuraExDataBlock data9;  // from 10 columns
  int32_t index10;          // from 11 columns, else -1
  uint16_t value11;         // from 13 columns, else 0xFFFF
  uint16_t value12;         // from 13 columns, else 0xFFFF
};
int32_t mwAuraExTable_ReadSynth(const MwAuraExTable* table, int32_t row, MwAuraExSynthRow* out);
int32_t mwAuraExSynthRow_GetNumItems(const MwAuraExSynthRow* row);
// Item i: 1 with its reference type and index, else 0.
int32_t mwAuraExSynthRow_GetItem(const MwAuraExSynthRow* row, int32_t i, uint16_t* type,
                                 uint16_t* index);

struct MwAuraExSequenceRow {
  float volume;  // column 0 / 100; 0 reads as 1.0
  uint16_t value1;
  MwAuraExDataBlock tracks;  // 16-bit track indices
  int32_t index3;
  MwAuraExDataBlock values4;  // from 7 columns
  uint16_t value5, value6;    // from 7 columns
  int32_t index7;             // from 8 columns, else -1
  uint16_t value8, value9;    // from 10 columns
  MwAuraExDataBlock data10;   // from 14 columns
  uint8_t value11;            // from 14 columns
  uint16_t current_index;     // from 14 columns; written back
};
int32_t mwAuraExTable_ReadSequence(const MwAuraExTable* table, int32_t row,
                                   MwAuraExSequenceRow* out);

struct MwAuraExBlockSequenceRow {
  float volume;  // column 0 / 100; 0 reads as 1.0
  uint16_t value1;
  MwAuraExDataBlock tracks;
  int32_t index3;
  uint16_t value4;
  MwAuraExDataBlock blocks;   // 16-bit block indices
  MwAuraExDataBlock values6;  // from 9 columns
  uint16_t value7, value8;    // from 9 columns
  int32_t index9;             // from 10 columns, else -1
  MwAuraExDataBlock data10;   // from 14 columns
  uint8_t value11;            // from 14 columns
  uint16_t current_index;     // from 14 columns; written back
};
int32_t mwAuraExTable_ReadBlockSequence(const MwAuraExTable* table, int32_t row,
                                        MwAuraExBlockSequenceRow* out);

struct MwAuraExBlockRow {
  uint16_t value0;
  MwAuraExDataBlock tracks;
  int32_t index2;
  uint8_t value3;
  uint16_t value4;
  uint8_t value5;
  uint16_t value6;
  uint8_t value7, value8;
  uint16_t value9;
  uint32_t value10, value11;
  MwAuraExDataBlock data12;   // from 13 columns
  uint16_t value13, value14;  // from 15 columns
  uint16_t value15;           // from 16 columns
  MwAuraExDataBlock data16, data17;
  uint16_t current_index;  // from 16 columns; written back
  uint8_t value19;         // from 20 columns
};
int32_t mwAuraExTable_ReadBlock(const MwAuraExTable* table, int32_t row, MwAuraExBlockRow* out);

struct MwAuraExTrackRow {
  int32_t command_index;  // its command data, or -1
  int32_t index1;
  MwAuraExDataBlock values2;
  uint16_t value3, value4;
  int32_t index5;  // from 6 columns, else -1
  // From 12 columns:
  uint8_t value6;
  const char* string7;
  uint32_t value8;
  const char* string9;
  uint8_t value10;
  uint16_t value11;
};
int32_t mwAuraExTable_ReadTrack(const MwAuraExTable* table, int32_t row, MwAuraExTrackRow* out);

// Command data (the command stream of a parameter-command list).
int32_t mwAuraExTable_ReadCommandData(const MwAuraExTable* table, int32_t row,
                                      MwAuraExDataBlock* out);

enum : uint8_t {
  MW_AURAEX_WAVEFORM_MEMORY = 0,
  MW_AURAEX_WAVEFORM_STREAM = 1,
  MW_AURAEX_WAVEFORM_BOTH = 2,
};
struct MwAuraExWaveformRow {
  uint8_t encode_type;
  uint8_t streaming;  // MW_AURAEX_WAVEFORM_*
  uint8_t channels;
  uint8_t loop;
  uint16_t sampling_rate;
  uint32_t sample_count;
  // Extension: a data block when column 7 is a data column, else a 16-bit
  // index (0xFFFF none).
  MwAuraExDataBlock extension;
  uint16_t extension_index;
  // Locations (-1 none). Ten columns: memory id (0), stream id (9), stream
  // bank (8). Nine columns: the one location's id (0) is the memory id or
  // the stream id by the streaming value, stream bank (8); streaming value 2
  // yields no location. Older tables: id (0) as the one location.
  int32_t memory_id;
  int32_t stream_id;
  int32_t stream_bank;  // 0 when the table has none
};
int32_t mwAuraExTable_ReadWaveform(const MwAuraExTable* table, int32_t row,
                                   MwAuraExWaveformRow* out);

// An AISAC row. Besides what the engine states, column 4 names the row of
// the table set's auto-modulation table that drives the AISAC (0xFFFF:
// none), and from 8 columns bit 0 of column 6 says that column 7 holds a
// default value for its control (read as a float: default_value).
struct MwAuraExAisacRow {
  uint8_t type;
  // The control id: stored 10000 x k + n (k = 1..3) reads as 1000 x k + n
  // with the top bit of the 16-bit value kept; control_kind is k (0 for
  // ids stored otherwise, which are control references as the cue data
  // stores them, mwAuraExAisac_ControlReferenceToId).
  uint16_t control_id;
  int32_t control_kind;
  float random_range;  // column 3 (a 32-bit float)
  uint16_t value4;
  MwAuraExDataBlock graphs;  // 16-bit graph row indices
  uint8_t value6;            // from 8 columns
  uint32_t value7;           // from 8 columns
  float default_value;       // column 7 as a float, from 8 columns
};
int32_t mwAuraExTable_ReadAisac(const MwAuraExTable* table, int32_t row, MwAuraExAisacRow* out);
// The stored-control-id conversion on its own.
uint16_t mwAuraExTable_ConvertControlId(uint16_t stored, int32_t* control_kind);
// The parameter id of an AISAC's control: 1000 x k + n for a converted id,
// else the control reference's id.
int32_t mwAuraExAisacRow_GetControlParameter(const MwAuraExAisacRow* row);

struct MwAuraExAisacGraphRow {
  uint16_t type;
  MwAuraExDataBlock x;      // big-endian 32-bit floats
  MwAuraExDataBlock y;      // big-endian 16-bit values
  MwAuraExDataBlock curve;  // 2 bytes per point: curve type, strength x 100
  // Points usable from all three lists: the smallest of their counts (the
  // curve list counts only when present).
  int32_t num_points;
  float cached_input;
  float cached_output;
};
int32_t mwAuraExTable_ReadAisacGraph(const MwAuraExTable* table, int32_t row,
                                     MwAuraExAisacGraphRow* out);
// Divisor of the stored y values of a graph type.
float mwAuraExAisacGraph_GetDivisor(int32_t type);
// Evaluates graph row `row` at x: 1 with *out, or 0 when the graph's type
// differs from control_type, the row does not exist or the graph has no
// point. Stores x and the result as the row's cache (write-back).
int32_t mwAuraExAisacGraph_Evaluate(MwAuraExTable* graphs, int32_t row, int32_t control_type,
                                    float x, float* out);
// Forgets every cached graph value of a table (done at load: a cache read
// from the file is not trusted).
void mwAuraExAisacGraph_ClearCache(MwAuraExTable* graphs);

// An auto-modulation: value0 the kind (1 once, 2 looping, others none),
// value1 the fade curve type, value2 the time in ms; value3 is read and not
// used.
struct MwAuraExAisacAutoModulationRow {
  uint8_t value0, value1;
  uint32_t value2;
  uint32_t value3;  // from 4 columns, else 0xFFFFFFFF
};
enum : uint8_t {
  MW_AURAEX_AISAC_AUTO_MODULATION_ONCE = 1,
  MW_AURAEX_AISAC_AUTO_MODULATION_LOOP = 2,
};
int32_t mwAuraExTable_ReadAisacAutoModulation(const MwAuraExTable* table, int32_t row,
                                              MwAuraExAisacAutoModulationRow* out);

// Global AISAC reference names and the string table: column 0, "" when none.
const char* mwAuraExTable_ReadName(const MwAuraExTable* table, int32_t row);

struct MwAuraExStreamBankRow {
  const char* name;
  MwAuraExDataBlock data;  // from format version 0x1260000
};
int32_t mwAuraExTable_ReadStreamBank(const MwAuraExTable* table, int32_t row, uint32_t version,
                                     MwAuraExStreamBankRow* out);

struct MwAuraExSoundGeneratorRow {
  uint8_t value0;
  uint32_t value1;
};
int32_t mwAuraExTable_ReadSoundGenerator(const MwAuraExTable* table, int32_t row,
                                         MwAuraExSoundGeneratorRow* out);

// Waveform extension: columns 0 and 1 from format version 0x1240000 (else 0).
struct MwAuraExWaveformExtensionRow {
  uint32_t value0, value1;
};
int32_t mwAuraExTable_ReadWaveformExtension(const MwAuraExTable* table, int32_t row,
                                            uint32_t version, MwAuraExWaveformExtensionRow* out);

struct MwAuraExLinkRow {
  int32_t id;  // -1 none
  uint16_t value1;
  uint16_t value2;  // from 3 columns
};
int32_t mwAuraExTable_ReadLink(const MwAuraExTable* table, int32_t row, MwAuraExLinkRow* out);

// Columns written back.
inline constexpr int32_t MW_AURAEX_SYNTH_CURRENT_INDEX_COLUMN = 7;
inline constexpr int32_t MW_AURAEX_SEQUENCE_CURRENT_INDEX_COLUMN = 12;
inline constexpr int32_t MW_AURAEX_BLOCK_SEQUENCE_CURRENT_INDEX_COLUMN = 12;
inline constexpr int32_t MW_AURAEX_BLOCK_CURRENT_INDEX_COLUMN = 18;

// ---- Cue-sheet tables -------------------------------------------------------------------

enum MwAuraExCueTableRole : int32_t {
  MW_AURAEX_CUE_TABLE_CUE = 0,
  MW_AURAEX_CUE_TABLE_CUE_NAME,
  MW_AURAEX_CUE_TABLE_SYNTH,
  MW_AURAEX_CUE_TABLE_SEQUENCE,
  MW_AURAEX_CUE_TABLE_BLOCK_SEQUENCE,
  MW_AURAEX_CUE_TABLE_BLOCK,
  MW_AURAEX_CUE_TABLE_TRACK,
  MW_AURAEX_CUE_TABLE_COMMAND0,  // seven command-data tables, 0..6
  MW_AURAEX_CUE_TABLE_COMMAND6 = MW_AURAEX_CUE_TABLE_COMMAND0 + 6,
  MW_AURAEX_CUE_TABLE_WAVEFORM,
  MW_AURAEX_CUE_TABLE_AISAC,
  MW_AURAEX_CUE_TABLE_AISAC_GRAPH,
  MW_AURAEX_CUE_TABLE_AISAC_AUTO_MODULATION,
  MW_AURAEX_CUE_TABLE_GLOBAL_AISAC_REFERENCE,
  MW_AURAEX_CUE_TABLE_STRING,
  MW_AURAEX_CUE_TABLE_STREAM_BANK,
  MW_AURAEX_CUE_TABLE_SOUND_GENERATOR,
  MW_AURAEX_CUE_TABLE_WAVEFORM_EXTENSION,
  MW_AURAEX_CUE_TABLE_LINK,
  MW_AURAEX_CUE_TABLE_ACTION_TRACK,  // columns are the cue walk's
  MW_AURAEX_CUE_TABLE_COUNT,
};
inline constexpr int32_t MW_AURAEX_CUE_HEADER_FIRST_TABLE_COLUMN = 3;

// What the AISAC operations read: an AISAC table and its graph table (the
// graph caches are written into the latter). A cue sheet's tables start
// with theirs, and the SCF has its own for its global AISACs.
struct MwAuraExAisacTables {
  const MwAuraExTable* aisacs;
  MwAuraExTable* graphs;
  const MwAuraExTable* auto_modulations;  // null or empty: none
};
// What an AISAC of a table set asks of a set it is attached to, besides the
// attachment (under the AuraEx lock): its default control value when the set
// holds no value for the control yet, and its auto-modulation, which sets
// the control to 0 and tweens it to 1 over the modulation's time along its
// curve, once or looping. 1 when a modulation was started, else 0 (also for
// a row that does not exist or a modulation of time 0).
int32_t mwAuraExAisac_StartRow(MwAuraExParameterSetHn set, const MwAuraExAisacTables* tables,
                               int32_t aisac);
// The AISAC operations over any MwAuraExAisacTables (a MwAuraExCueTables*
// is one), for mwAuraExAisac_SetTableOperations: one operations table
// serves cue sheets and the SCF alike.
const MwAuraExAisacTableOperations* mwAuraExTable_GetAisacOperations();

struct MwAuraExCueTables {
  MwAuraExAisacTables aisac_tables;  // first: the record is an AISAC table set
  uint32_t version;
  const char* name;  // "" when none
  float volume;      // 1.0 when the header stores 0
  MwAuraExTable header;
  MwAuraExTable tables[MW_AURAEX_CUE_TABLE_COUNT];
  uint8_t* image;  // the writable copy
  int64_t image_size;
  void* allocated;  // the block to free, or null (caller work)
};

// Bytes of work for an image (the record and the copy), or -1 for null
// data or a size below 8.
int64_t mwAuraExCueTables_CalculateWorkSize(const void* image, int64_t size);
// Copies the image into the work (null work and size 0: allocated through
// the user allocator) and opens the header and every sub-table; the graph
// caches start empty. Null with the reason reported: "E2026121571" (-2) for
// null data or a work area too small, "E2026121572:Cue sheet is broken." for
// an image that is no readable header table or holds a sub-table that
// cannot be opened, "E2026121573:Failed to allocate memory." (-3).
MwAuraExCueTables* mwAuraExCueTables_Create(const void* image, int64_t size, void* work,
                                            int64_t work_size);
// Frees what Create allocated; null does nothing. ReleaseTables is the same,
// shaped for MwAuraExScbDescription::release_tables.
void mwAuraExCueTables_Destroy(MwAuraExCueTables* tables);
void mwAuraExCueTables_ReleaseTables(void* tables);
MwAuraExTable* mwAuraExCueTables_Get(MwAuraExCueTables* tables, MwAuraExCueTableRole role);
const MwAuraExTable* mwAuraExCueTables_GetConst(const MwAuraExCueTables* tables,
                                                MwAuraExCueTableRole role);
// Cue index by id (binary search of the cue table's id column) and by name
// (binary search of the cue-name table): -1 when absent. Shaped for
// MwAuraExScbDescription.
int32_t mwAuraExCueTables_FindCueById(void* tables, int32_t id);
int32_t mwAuraExCueTables_FindCueByName(void* tables, const char* name);
// The AISAC operations (mwAuraExTable_GetAisacOperations) with table =
// MwAuraExCueTables*.
const MwAuraExAisacTableOperations* mwAuraExCueTables_GetAisacOperations();
