#include "middleware/mware/aura/lowlevel/mwaura_swbtoc.h"

#include <cstring>

namespace {

uint64_t SwbReadLe(const uint8_t* p, int32_t width) {
  uint64_t v = 0;
  for (int32_t i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool SwbValidIdWidth(int32_t width) { return width == 2 || width == 4; }
bool SwbValidOffsetWidth(int32_t width) { return width == 2 || width == 4 || width == 8; }

// A table of contents as laid out in memory (no checks of its entries).
struct SwbView {
  const uint8_t* table;
  uint32_t count;
  int32_t id_width;
  int32_t offset_width;
  uint16_t alignment;

  int32_t Id(uint32_t index) const {
    return static_cast<int32_t>(static_cast<uint32_t>(
        SwbReadLe(table + MW_AURA_SWB_HEADER_SIZE + size_t{index} * id_width, id_width)));
  }
  uint64_t Offset(uint32_t index) const {
    return SwbReadLe(
        table + MW_AURA_SWB_HEADER_SIZE + size_t{count} * id_width + size_t{index} * offset_width,
        offset_width);
  }
  // Start rounded up to the alignment (0 reads as 1); the size runs to the
  // next entry in 32-bit arithmetic, as the bank's readers have always
  // measured contents.
  void Content(uint32_t index, uint64_t* start, uint32_t* size) const {
    const uint64_t a = alignment == 0 ? 1 : alignment;
    const uint64_t s = (Offset(index) + a - 1) / a * a;
    *start = s;
    *size = static_cast<uint32_t>(Offset(index + 1)) - static_cast<uint32_t>(s);
  }
};

int64_t SwbTableSize(uint32_t count, int32_t id_width, int32_t offset_width) {
  return int64_t{count} * id_width + (int64_t{count} + 1) * offset_width + MW_AURA_SWB_HEADER_SIZE;
}

// The view of a table that lies wholly within data[0..size), or false.
bool SwbViewOf(const void* data, int64_t size, SwbView* view) {
  if (mwAuraSwbToc_CheckHeader(data, size) == 0) return false;
  const uint8_t* b = static_cast<const uint8_t*>(data);
  SwbView v{b, mwAuraSwbToc_GetHeaderCount(b), b[6], b[5], mwAuraSwbToc_GetHeaderAlignment(b)};
  if (!SwbValidIdWidth(v.id_width) || !SwbValidOffsetWidth(v.offset_width)) return false;
  if (SwbTableSize(v.count, v.id_width, v.offset_width) > size) return false;
  *view = v;
  return true;
}

SwbView SwbViewOfToc(const MwAuraSwbToc* toc) {
  return SwbView{toc->table, static_cast<uint32_t>(toc->count), toc->id_width, toc->offset_width,
                 toc->alignment};
}

}  // namespace

int32_t mwAuraSwbToc_CheckHeader(const void* bytes, int64_t size) {
  if (bytes == nullptr || size < MW_AURA_SWB_HEADER_SIZE) return 0;
  return (std::memcmp(bytes, "WBK2", 4) == 0 || std::memcmp(bytes, "MWPK", 4) == 0) ? 1 : 0;
}

uint32_t mwAuraSwbToc_GetHeaderCount(const void* header) {
  return static_cast<uint32_t>(SwbReadLe(static_cast<const uint8_t*>(header) + 8, 4));
}

uint16_t mwAuraSwbToc_GetHeaderAlignment(const void* header) {
  return static_cast<uint16_t>(SwbReadLe(static_cast<const uint8_t*>(header) + 12, 2));
}

uint16_t mwAuraSwbToc_GetHeaderExtra(const void* header) {
  return static_cast<uint16_t>(SwbReadLe(static_cast<const uint8_t*>(header) + 14, 2));
}

int64_t mwAuraSwbToc_GetTableSize(const void* header) {
  const uint8_t* h = static_cast<const uint8_t*>(header);
  const int32_t ow = h[5];
  const int32_t iw = h[6];
  const uint32_t count = mwAuraSwbToc_GetHeaderCount(header);
  if (!SwbValidOffsetWidth(ow) || !SwbValidIdWidth(iw) || count > MW_AURA_SWB_MAX_CONTENTS)
    return -1;
  return SwbTableSize(count, iw, ow);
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
  t.extra = mwAuraSwbToc_GetHeaderExtra(bytes);
  if (t.alignment == 0) return 0;
  const SwbView v = SwbViewOfToc(&t);
  // Ids strictly ascending (the lookups search them); offsets ascending from
  // the end of the table to at most the end of the bank, and every aligned
  // start within its content.
  uint64_t previous_offset = static_cast<uint64_t>(table_size);
  for (uint32_t i = 0; i <= v.count; ++i) {
    const uint64_t offset = v.Offset(i);
    if (offset < previous_offset || offset > static_cast<uint64_t>(bank_size)) return 0;
    if (i > 0) {
      uint64_t start = 0;
      uint32_t unused = 0;
      v.Content(i - 1, &start, &unused);
      if (start > offset) return 0;
    }
    previous_offset = offset;
    if (i > 0 && i < v.count &&
        static_cast<uint32_t>(v.Id(i)) <= static_cast<uint32_t>(v.Id(i - 1)))
      return 0;
  }
  *toc = t;
  return 1;
}

int32_t mwAuraSwbToc_IdByIndex(const MwAuraSwbToc* toc, int32_t index) {
  if (toc == nullptr || toc->table == nullptr || index < 0 || index >= toc->count) return -1;
  return SwbViewOfToc(toc).Id(static_cast<uint32_t>(index));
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
  uint64_t start = 0;
  uint32_t bytes = 0;
  SwbViewOfToc(toc).Content(static_cast<uint32_t>(index), &start, &bytes);
  if (offset != nullptr) *offset = static_cast<int64_t>(start);
  if (size != nullptr) *size = bytes;
  return 1;
}

// ---- Plain lookups ------------------------------------------------------------

int32_t mwWbk2_CheckHeader(const void* data, int64_t size) {
  return mwAuraSwbToc_CheckHeader(data, size);
}

int64_t mwWbk2_GetHeaderSize(const void* data, int64_t size) {
  if (mwAuraSwbToc_CheckHeader(data, size) == 0) return -1;
  const uint8_t* b = static_cast<const uint8_t*>(data);
  if (!SwbValidOffsetWidth(b[5]) || !SwbValidIdWidth(b[6])) return -1;
  return SwbTableSize(mwAuraSwbToc_GetHeaderCount(b), b[6], b[5]);
}

uint32_t mwWbk2_GetNumContents(const void* data, int64_t size) {
  return mwAuraSwbToc_CheckHeader(data, size) != 0 ? mwAuraSwbToc_GetHeaderCount(data) : 0;
}

uint16_t mwWbk2_GetExtraField(const void* data, int64_t size) {
  return mwAuraSwbToc_CheckHeader(data, size) != 0 ? mwAuraSwbToc_GetHeaderExtra(data) : 0;
}

int32_t mwWbk2_GetContentByIndex(const void* data, int64_t size, int32_t index,
                                 MwWbk2Content* out) {
  SwbView v{};
  if (out == nullptr || index < 0 || !SwbViewOf(data, size, &v)) return 0;
  if (static_cast<uint32_t>(index) >= v.count) return 0;
  out->id = v.Id(static_cast<uint32_t>(index));
  v.Content(static_cast<uint32_t>(index), &out->offset, &out->size);
  return 1;
}

int32_t mwWbk2_GetContentById(const void* data, int64_t size, int32_t id, MwWbk2Content* out) {
  SwbView v{};
  if (out == nullptr || id < 0 || !SwbViewOf(data, size, &v) || v.count == 0) return 0;
  uint32_t low = 0;
  uint32_t high = v.count - 1;
  while (low <= high) {
    const uint32_t mid = low + (high - low) / 2;
    const int32_t at = v.Id(mid);
    if (at == id) {
      out->id = at;
      v.Content(mid, &out->offset, &out->size);
      return 1;
    }
    if (at < id) {
      low = mid + 1;
    } else {
      if (mid == 0) break;
      high = mid - 1;
    }
  }
  return 0;
}
