// Tables of contents of a BPK: the rows of the path table (TOC) and the
// ID-only tables (ITOC), where a file's location is the sum of the rounded
// sizes before it.
#include "middleware/mware/fs/mwfs_bpk.h"

#include <climits>

#include "middleware/mware/fs/mwfs_bpk_internal.h"

using namespace mwfs_bpk_internal;

namespace {

// A @UTF allocator that forwards to a MwBpkAllocator (for tables kept open).
void* ForwardAllocate(void* user, size_t size, size_t alignment, const char*) {
  const MwBpkAllocator* a = static_cast<const MwBpkAllocator*>(user);
  return a->allocate(a->user, size, alignment);
}

void ForwardFree(void* user, void* block) {
  const MwBpkAllocator* a = static_cast<const MwBpkAllocator*>(user);
  a->free(a->user, block);
}

// The number of rows of an ID-sorted table with an ID below id (16-bit IDs).
int32_t LowerBound(const MwUtfTable* t, uint32_t id) {
  int32_t low = 0;
  int32_t high = mwUtf_GetRowCount(t);
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (mwUtf_GetUint16(t, mid, 0) < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// ID lookup in the ID-only tables: the location and the file checksum.
bool ItocFind(const MwBpkItoc* itoc, int32_t id, MwBpkLocation* out, uint32_t* out_checksum) {
  if (itoc == nullptr || itoc->eid != 0 || itoc->data_l == nullptr || itoc->data_h == nullptr ||
      id < 0 || id > 0xFFFF) {
    return false;
  }
  const uint32_t key = static_cast<uint32_t>(id);
  const int32_t in_l = LowerBound(itoc->data_l, key);
  const int32_t in_h = LowerBound(itoc->data_h, key);
  const bool found_l =
      in_l < mwUtf_GetRowCount(itoc->data_l) && mwUtf_GetUint16(itoc->data_l, in_l, 0) == key;
  const bool found_h = !found_l && in_h < mwUtf_GetRowCount(itoc->data_h) &&
                       mwUtf_GetUint16(itoc->data_h, in_h, 0) == key;
  if (!found_l && !found_h) return false;
  const MwUtfTable* t = found_l ? itoc->data_l : itoc->data_h;
  const int32_t row = found_l ? in_l : in_h;
  const uint64_t before = RoundedSum(itoc->data_l, in_l, false, itoc->align) +
                          RoundedSum(itoc->data_h, in_h, true, itoc->align);
  const int64_t stored = found_l ? mwUtf_GetUint16(t, row, 1) : mwUtf_GetUint32(t, row, 1);
  const int64_t extracted = found_l ? mwUtf_GetUint16(t, row, 2) : mwUtf_GetUint32(t, row, 2);
  out->stored_size = stored;
  out->extracted_size = extracted != 0 ? extracted : stored;
  out->offset = itoc->content + static_cast<int64_t>(before);
  *out_checksum = mwUtf_GetColumnCount(t) >= 4 && stored != 0 && mwBpkAnalyzer_GetCrcCheck() == 1
                      ? mwUtf_GetUint32(t, row, 3)
                      : 0;
  return true;
}

}  // namespace

namespace mwfs_bpk_internal {

MwUtfAllocator Forwarding(const MwBpkAllocator* a) {
  return MwUtfAllocator{ForwardAllocate, ForwardFree, const_cast<MwBpkAllocator*>(a)};
}

bool TocRow(const MwBpkAnalyzer* a, int32_t row, MwBpkFileInfo* out) {
  const MwBpkToc& toc = a->toc;
  if (toc.table == nullptr || row < 0 || row >= toc.files) return false;
  const MwUtfTable* t = toc.table;
  MwBpkFileInfo info{};
  const char* directory = mwUtf_GetString(t, row, 0);
  const char* name = mwUtf_GetString(t, row, 1);
  info.directory = directory != nullptr ? directory : "";
  info.name = name != nullptr ? name : "";
  info.stored_size = mwUtf_GetUint32(t, row, 2);
  const uint32_t extracted = mwUtf_GetUint32(t, row, 3);
  info.extracted_size = extracted != 0 ? extracted : info.stored_size;
  info.offset =
      toc.base + MWBPK_HEADER_AREA_SIZE + static_cast<int64_t>(mwUtf_GetUint64(t, row, 4));
  info.id = static_cast<int32_t>(mwUtf_GetUint32(t, row, 5));
  info.user_string = mwUtf_GetString(t, row, 6);
  info.checksum = toc.columns >= 8 && info.stored_size != 0 && mwBpkAnalyzer_GetCrcCheck() == 1
                      ? mwUtf_GetUint32(t, row, 7)
                      : 0;
  *out = info;
  return true;
}

uint64_t RoundedSum(const MwUtfTable* t, int32_t rows, bool wide, int64_t align) {
  uint64_t sum = 0;
  for (int32_t r = 0; r < rows; ++r) {
    const uint64_t stored = wide ? mwUtf_GetUint32(t, r, 1) : mwUtf_GetUint16(t, r, 1);
    sum += static_cast<uint64_t>(RoundUp(static_cast<int64_t>(stored), align));
  }
  return sum;
}

bool ItocInfo(const MwBpkAnalyzer* a, int32_t id, MwBpkFileInfo* out) {
  MwBpkLocation loc{};
  uint32_t checksum = 0;
  if (!ItocFind(&a->itoc, id, &loc, &checksum)) return false;
  MwBpkFileInfo info{};
  info.stored_size = loc.stored_size;
  info.extracted_size = loc.extracted_size;
  info.offset = loc.offset;
  info.id = id;
  info.checksum = checksum;
  *out = info;
  return true;
}

}  // namespace mwfs_bpk_internal

int32_t mwBpkAnalyzer_OpenItoc(MwBpkItoc* record, const MwBpkHeader* header, const void* chunk,
                               int64_t length, const MwBpkAllocator* allocator, int64_t base) {
  if (record == nullptr) return 0;
  *record = MwBpkItoc{};
  record->slot_l = -1;
  record->slot_h = -1;
  const uint8_t* c = static_cast<const uint8_t*>(chunk);
  if (header == nullptr || c == nullptr || allocator == nullptr) return 0;
  const uint64_t size = header->itoc_size;
  if (size < MWBPK_CHUNK_HEADER_SIZE || size > static_cast<uint64_t>(INT32_MAX) || length < 0 ||
      static_cast<uint64_t>(length) < size || Masked(c)) {
    return 0;
  }
  const MwUtfAllocator utf = Forwarding(allocator);
  MwUtfTable* t = mwUtf_Create(&utf, c + MWBPK_CHUNK_HEADER_SIZE,
                               static_cast<size_t>(size) - MWBPK_CHUNK_HEADER_SIZE);
  if (t == nullptr) return 0;
  record->eid = header->eid != 0 ? 1 : 0;
  record->align = header->align != 0 ? header->align : 1;
  record->content = base + static_cast<int64_t>(header->content_offset);
  if (record->eid != 0) {
    if (mwUtf_GetColumnCount(t) < 2) {
      mwUtf_Destroy(t);
      return 0;
    }
    record->table = t;
    return 1;
  }
  auto open = [&](const char* name, int32_t* slot) -> MwUtfTable* {
    const int32_t column = mwUtf_GetColumnIndex(t, name);
    const uint8_t* data = nullptr;
    int32_t data_size = -1;
    if (column < 0 || mwUtf_GetData(t, 0, column, &data, &data_size) == 0 || data_size <= 0)
      return nullptr;
    MwUtfTable* nested = mwUtf_OpenNestedTable(t, 0, column, slot);
    if (nested != nullptr && mwUtf_GetColumnCount(nested) < 3) {
      mwUtf_CloseNestedTable(t, *slot);
      *slot = -1;
      return nullptr;
    }
    return nested;
  };
  record->data_l = open("DataL", &record->slot_l);
  record->data_h = record->data_l != nullptr ? open("DataH", &record->slot_h) : nullptr;
  if (record->data_h == nullptr) {
    // Without DataH, DataL is closed again and the parse fails.
    if (record->data_l != nullptr) mwUtf_CloseNestedTable(t, record->slot_l);
    mwUtf_Destroy(t);
    *record = MwBpkItoc{};
    record->slot_l = -1;
    record->slot_h = -1;
    return 0;
  }
  record->table = t;
  return 1;
}

void mwBpkAnalyzer_CloseItoc(MwBpkItoc* record) {
  if (record == nullptr) return;
  if (record->table != nullptr) {
    if (record->slot_h >= 0) mwUtf_CloseNestedTable(record->table, record->slot_h);
    if (record->slot_l >= 0) mwUtf_CloseNestedTable(record->table, record->slot_l);
    mwUtf_Destroy(record->table);
  }
  *record = MwBpkItoc{};
  record->slot_l = -1;
  record->slot_h = -1;
}

int32_t mwBpkAnalyzer_LookupItocById(const MwBpkItoc* itoc, MwBpkLocation* out, int32_t id) {
  if (out == nullptr) return 0;
  uint32_t checksum = 0;
  if (ItocFind(itoc, id, out, &checksum)) return 1;
  *out = MwBpkLocation{};
  return 0;
}
