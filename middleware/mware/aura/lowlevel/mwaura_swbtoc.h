#pragma once
// Wave bank (SWB) header reader: the table of contents of a wave bank file
// or image.
//
// Layout (little-endian): magic "WBK2" or "MWPK"; byte 5 the width of an
// offset entry, byte 6 the width of an id entry (2 or 4 bytes each); the
// 32-bit content count at 8; the 16-bit alignment at 14. From byte 16 the
// ids (count entries, strictly ascending), then count + 1 offsets from the
// start of the bank: content i lies from offset i to offset i + 1. The
// table occupies count x id width + (count + 1) x offset width + 16 bytes.
//
// A table is trusted only after mwAuraSwbToc_Open has checked it against
// the bytes it was read from and the size of the whole bank: widths 2 or 4,
// at most MW_AURA_SWB_MAX_CONTENTS contents, the whole table present, ids
// ascending, offsets ascending from the end of the table to at most the end
// of the bank. Lookups on an opened table never read outside it.
#include <cstdint>

inline constexpr int32_t MW_AURA_SWB_HEADER_SIZE = 16;
// Content indices and counts are 16-bit in the engine's interfaces.
inline constexpr int32_t MW_AURA_SWB_MAX_CONTENTS = 65535;

// 1 when bytes[0..size) begins with a wave bank header (magic and at least
// 16 bytes), else 0.
int32_t mwAuraSwbToc_CheckHeader(const void* bytes, int64_t size);
// The size of the whole table of contents named by a 16-byte header, or -1
// when its widths are not 2 or 4 or its count is above the limit.
int64_t mwAuraSwbToc_GetTableSize(const void* header);
// The raw header fields (no checks beyond the header's own 16 bytes).
uint32_t mwAuraSwbToc_GetHeaderCount(const void* header);
uint16_t mwAuraSwbToc_GetHeaderAlignment(const void* header);

struct MwAuraSwbToc {
  const uint8_t* table;  // the bank's first bytes, the whole table included
  int32_t count;
  int32_t id_width;
  int32_t offset_width;
  uint16_t alignment;
};

// Checks the table in bytes[0..size) for a bank of bank_size bytes and
// fills toc (which keeps pointing into bytes). 1 when valid, 0 otherwise
// (toc cleared).
int32_t mwAuraSwbToc_Open(MwAuraSwbToc* toc, const void* bytes, int64_t size, int64_t bank_size);
// The index of id (binary search), or -1.
int32_t mwAuraSwbToc_IndexOfId(const MwAuraSwbToc* toc, int32_t id);
// The id at index, or -1 outside the table.
int32_t mwAuraSwbToc_IdByIndex(const MwAuraSwbToc* toc, int32_t index);
// Offset from the bank's start and size of content index: 1, or 0 outside
// the table (offset -1, size 0).
int32_t mwAuraSwbToc_GetContent(const MwAuraSwbToc* toc, int32_t index, int64_t* offset,
                                int64_t* size);
