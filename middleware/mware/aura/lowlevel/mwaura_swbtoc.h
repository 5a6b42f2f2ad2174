#pragma once
// Wave bank (SWB) header reader: the table of contents of a wave bank file
// or image.
//
// Layout (little-endian): magic "WBK2" or "MWPK"; byte 5 the width of an
// offset entry (2, 4 or 8 bytes), byte 6 the width of an id entry (2 or 4);
// the 32-bit content count at 8; the 16-bit alignment of every content's
// start at 12; at 14 a 16-bit value kept for the bank's user. From byte 16
// the ids (count entries, ascending), then count + 1 offsets from the start
// of the bank: content i starts at offset i rounded up to the alignment and
// runs to offset i + 1 (the last entry marks the end of the last content).
// The table occupies count x id width + (count + 1) x offset width + 16
// bytes.
//
// A table is trusted only after mwAuraSwbToc_Open has checked it against
// the bytes it was read from and the size of the whole bank: widths as
// above, at most MW_AURA_SWB_MAX_CONTENTS contents, an alignment of at least
// 1, the whole table present, ids ascending, offsets ascending from the end
// of the table to at most the end of the bank, no aligned start past its
// content's end. Lookups on an opened table never read outside it.
//
// The mwWbk2_* functions below are the plain lookups on a table in memory
// that has not been opened: they check the magic and that the table lies
// within the bytes given, and nothing else.
#include <cstdint>

inline constexpr int32_t MW_AURA_SWB_HEADER_SIZE = 16;
// Content indices and counts are 16-bit in the engine's interfaces.
inline constexpr int32_t MW_AURA_SWB_MAX_CONTENTS = 65535;

// 1 when bytes[0..size) begins with a wave bank header (magic and at least
// 16 bytes), else 0.
int32_t mwAuraSwbToc_CheckHeader(const void* bytes, int64_t size);
// The size of the whole table of contents named by a 16-byte header, or -1
// when its widths are not as above or its count is above the limit.
int64_t mwAuraSwbToc_GetTableSize(const void* header);
// The raw header fields (no checks beyond the header's own 16 bytes).
uint32_t mwAuraSwbToc_GetHeaderCount(const void* header);
uint16_t mwAuraSwbToc_GetHeaderAlignment(const void* header);
uint16_t mwAuraSwbToc_GetHeaderExtra(const void* header);

struct MwAuraSwbToc {
  const uint8_t* table;  // the bank's first bytes, the whole table included
  int32_t count;
  int32_t id_width;
  int32_t offset_width;
  uint16_t alignment;
  uint16_t extra;
};

// Checks the table in bytes[0..size) for a bank of bank_size bytes and
// fills toc (which keeps pointing into bytes). 1 when valid, 0 otherwise
// (toc cleared).
int32_t mwAuraSwbToc_Open(MwAuraSwbToc* toc, const void* bytes, int64_t size, int64_t bank_size);
// The index of id (binary search), or -1.
int32_t mwAuraSwbToc_IndexOfId(const MwAuraSwbToc* toc, int32_t id);
// The id at index, or -1 outside the table.
int32_t mwAuraSwbToc_IdByIndex(const MwAuraSwbToc* toc, int32_t index);
// Offset from the bank's start (aligned) and size of content index: 1, or 0
// outside the table (offset -1, size 0).
int32_t mwAuraSwbToc_GetContent(const MwAuraSwbToc* toc, int32_t index, int64_t* offset,
                                int64_t* size);

// ---- Plain lookups ------------------------------------------------------------

// Where content lies: its id, its size and its start from the bank's start.
struct MwWbk2Content {
  int32_t id;
  uint32_t size;
  uint64_t offset;
};

// 1 when size >= 16 and data starts with "WBK2" or "MWPK", else 0.
int32_t mwWbk2_CheckHeader(const void* data, int64_t size);
// The table-of-contents size the header names (the table itself need not
// be within size), or -1 when the header is not valid or its widths are
// not those of the format.
int64_t mwWbk2_GetHeaderSize(const void* data, int64_t size);
// The content count, or 0 when the header is not valid.
uint32_t mwWbk2_GetNumContents(const void* data, int64_t size);
// The 16-bit value at offset 14, or 0 when the header is not valid.
uint16_t mwWbk2_GetExtraField(const void* data, int64_t size);
// Content index: 1 with out filled; 0 when the header is not valid, the
// whole table is not within size, or index is outside 0 .. count - 1. An
// alignment of 0 is outside the format and reads as 1.
int32_t mwWbk2_GetContentByIndex(const void* data, int64_t size, int32_t index, MwWbk2Content* out);
// The content with id (binary search over the ascending ids, compared as
// signed 32-bit values): 1 when found; 0 when the header or table is not
// valid, or the id is negative or absent.
int32_t mwWbk2_GetContentById(const void* data, int64_t size, int32_t id, MwWbk2Content* out);
