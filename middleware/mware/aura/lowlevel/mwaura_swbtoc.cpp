#include "middleware/mware/aura/lowlevel/mwaura_swbtoc.h"

#include <cstring>

namespace {

uint32_t SwbReadLe(const uint8_t* p, int32_t width) {
  uint32_t v = 0;
  for (int32_t i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool SwbValidWidth(int32_t width) { return width == 2 || width == 4; }

}  // namespace

int32_t mwAuraSwbToc_CheckHeader(const void* bytes, int64_t size) {
  if (bytes == nullptr || size < MW_AURA_SWB_HEADER_SIZE) return 0;
  return (std::memcmp(bytes, "WBK2", 4) == 0 || std::memcmp(bytes, "MWPK", 4) == 0) ? 1 : 0;
}

uint32_t mwAuraSwbToc_GetHeaderCount(const void* header) {
  return SwbReadLe(static_cast<const uint8_t*>(header) + 8, 4);
}

uint16_t mwAuraSwbToc_GetHeaderAlignment(const void* header) {
  return static_cast<uint16_t>(SwbReadLe(static_cast<const uint8_t*>(header) + 14, 2));
}

int64_t mwAuraSwbToc_GetTableSize(const void* header) {
  const uint8_t* h = static_cast<const uint8_t*>(header);
  const int32_t ow = h[5];
  const int32_t iw = h[6];
  const uint32_t count = mwAuraSwbToc_GetHeaderCount(header);
  if (!SwbValidWidth(ow) || !SwbValidWidth(iw) || count > MW_AURA_SWB_MAX_CONTENTS) return -1;
  return int64_t{count} * iw + (int64_t{count} + 1) * ow + MW_AURA_SWB_HEADER_SIZE;
}

int32_t mwAuraSwbToc_Open(MwAuraSwbToc* toc, const void* bytes, int64_t size, int64_t bank_size) {
  if (toc == nullptr) return 0;
  *toc = MwAuraSwbToc{};
  if (mwAuraSwbToc_CheckHeader(bytes, size) == 0) return 0;
  const int64_t table_size = mwAuraSwbToc_GetTableSize(bytes);
  if (table_size < 0 || table_size > size || table_size > bank_size) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  MwAuraSwbToc t{};
  t.table = b;
  t.count = static_cast<int32_t>(mwAuraSwbToc_GetHeaderCount(bytes));
  t.offset_width = b[5];
  t.id_width = b[6];
  t.alignment = mwAuraSwbToc_GetHeaderAlignment(bytes);
  const uint8_t* ids = b + MW_AURA_SWB_HEADER_SIZE;
  const uint8_t* offsets = ids + static_cast<ptrdiff_t>(t.count) * t.id_width;
  // Ids strictly ascending (the lookups search them); offsets ascending from
  // the end of the table to at most the end of the bank.
  int64_t previous_offset = table_size;
  for (int32_t i = 0; i <= t.count; ++i) {
    const int64_t offset =
        SwbReadLe(offsets + static_cast<ptrdiff_t>(i) * t.offset_width, t.offset_width);
    if (offset < previous_offset || offset > bank_size) return 0;
    previous_offset = offset;
    if (i > 0 && i < t.count &&
        SwbReadLe(ids + static_cast<ptrdiff_t>(i) * t.id_width, t.id_width) <=
            SwbReadLe(ids + static_cast<ptrdiff_t>(i - 1) * t.id_width, t.id_width))
      return 0;
  }
  *toc = t;
  return 1;
}

int32_t mwAuraSwbToc_IdByIndex(const MwAuraSwbToc* toc, int32_t index) {
  if (toc == nullptr || toc->table == nullptr || index < 0 || index >= toc->count) return -1;
  return static_cast<int32_t>(SwbReadLe(
      toc->table + MW_AURA_SWB_HEADER_SIZE + static_cast<ptrdiff_t>(index) * toc->id_width,
      toc->id_width));
}

int32_t mwAuraSwbToc_IndexOfId(const MwAuraSwbToc* toc, int32_t id) {
  if (toc == nullptr || toc->table == nullptr || id < 0) return -1;
  // 32-bit bounds: every count the table may hold ends the search.
  int32_t low = 0;
  int32_t high = toc->count - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int64_t at = static_cast<uint32_t>(mwAuraSwbToc_IdByIndex(toc, mid));
    if (at == id) return mid;
    if (at < id)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

int32_t mwAuraSwbToc_GetContent(const MwAuraSwbToc* toc, int32_t index, int64_t* offset,
                                int64_t* size) {
  if (offset != nullptr) *offset = -1;
  if (size != nullptr) *size = 0;
  if (toc == nullptr || toc->table == nullptr || index < 0 || index >= toc->count) return 0;
  const uint8_t* offsets =
      toc->table + MW_AURA_SWB_HEADER_SIZE + static_cast<ptrdiff_t>(toc->count) * toc->id_width;
  const int64_t start =
      SwbReadLe(offsets + static_cast<ptrdiff_t>(index) * toc->offset_width, toc->offset_width);
  const int64_t end =
      SwbReadLe(offsets + static_cast<ptrdiff_t>(index + 1) * toc->offset_width, toc->offset_width);
  if (offset != nullptr) *offset = start;
  if (size != nullptr) *size = end - start;
  return 1;
}
