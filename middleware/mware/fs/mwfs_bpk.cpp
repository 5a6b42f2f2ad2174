// The BPK analyzer: the header and the table checksums. The tables of
// contents, the mount state machine, lookups and the analyzer's side of the
// binder's BPK seam have a file each (mwfs_bpk_toc.cpp, mwfs_bpk_mount.cpp,
// mwfs_bpk_lookup.cpp, mwfs_bpk_binder.cpp).
#include "middleware/mware/fs/mwfs_bpk.h"

#include <cstddef>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_runtime.h"
#include "middleware/mware/fs/mwfs_bpk_internal.h"

const char* const MWBPK_ANALYZER_VERSION_BANNER =
    "\nMW BPK Analyzer/PCx86 Ver.0.99.54 Build:Feb 26 2019 16:48:46\n";

using namespace mwfs_bpk_internal;

namespace {

constexpr uint32_t kSeeds[3] = {0xDEADBEEFu, 0xBEEFDEADu, 0x00BEEF00u};

int32_t g_crc_check = 0;

// A @UTF allocator over a MwBpkAllocator that remembers whether an
// allocation failed (so that a table that could not be held is told apart
// from one that is broken).
struct Tracked {
  const MwBpkAllocator* inner;
  bool failed;
};

void* TrackedAllocate(void* user, size_t size, size_t alignment, const char*) {
  Tracked* t = static_cast<Tracked*>(user);
  void* p = t->inner->allocate(t->inner->user, size, alignment);
  if (p == nullptr) t->failed = true;
  return p;
}

void TrackedFree(void* user, void* block) {
  Tracked* t = static_cast<Tracked*>(user);
  t->inner->free(t->inner->user, block);
}

// ---- Header ----

int32_t DefaultMode(const MwBpkHeader& h) {
  const bool toc = h.toc_size != 0;
  const bool itoc = h.itoc_size != 0;
  const bool gtoc = h.gtoc_size != 0;
  if (!toc) return itoc ? 0 : -1;
  if (itoc) return gtoc ? 4 : 2;
  return gtoc ? 3 : 1;
}

void CopyString(char* out, size_t size, const char* s) {
  mwRt_Strncpy(out, size, s != nullptr ? s : "");
}

}  // namespace

void mwBpkAnalyzer_Initialize(int32_t* out) {
  mwBase_RecordVersion(MWBPK_ANALYZER_VERSION_BANNER);
  if (out != nullptr) *out = 0;
}

void mwBpkAnalyzer_ClearHeader(MwBpkHeader* header) {
  if (header == nullptr) return;
  uint8_t* from = reinterpret_cast<uint8_t*>(&header->content_offset);
  memset(from, 0, sizeof *header - offsetof(MwBpkHeader, content_offset));
}

int32_t mwBpkAnalyzer_ReadHeader(int32_t* out_files, MwBpkHeader* header, const void* bytes,
                                 int64_t length, const MwBpkAllocator* allocator,
                                 int32_t* out_reason) {
  auto refuse = [&](int32_t reason) {
    if (out_reason != nullptr) *out_reason = reason;
    return 0;
  };
  if (out_reason != nullptr) *out_reason = MWBPK_HEADER_OK;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  if (b == nullptr || length < 4 || memcmp(b, "BPK ", 4) != 0) return refuse(MWBPK_HEADER_NOT_BPK);
  if (header == nullptr || length < MWBPK_CHUNK_HEADER_SIZE) return refuse(MWBPK_HEADER_BROKEN);
  // The low 32 bits of the 64-bit table size are used; the chunk must fit
  // in the header area and in the bytes given.
  const int64_t size = mwRt_ReadUint32LE(b + 8);
  if (MWBPK_CHUNK_HEADER_SIZE + size > MWBPK_HEADER_AREA_SIZE ||
      MWBPK_CHUNK_HEADER_SIZE + size > length) {
    return refuse(MWBPK_HEADER_BROKEN);
  }
  if (Masked(b)) return refuse(MWBPK_HEADER_MASKED);
  if (allocator == nullptr || allocator->allocate == nullptr || allocator->free == nullptr) {
    return refuse(MWBPK_HEADER_NO_MEMORY);
  }
  Tracked tracked{allocator, false};
  const MwUtfAllocator utf{TrackedAllocate, TrackedFree, &tracked};
  MwUtfTable* t = mwUtf_Create(&utf, b + MWBPK_CHUNK_HEADER_SIZE, static_cast<size_t>(size));
  if (t == nullptr) return refuse(tracked.failed ? MWBPK_HEADER_NO_MEMORY : MWBPK_HEADER_BROKEN);

  MwBpkHeader h{};
  auto has = [&](const char* name) { return mwUtf_GetColumnIndex(t, name) >= 0; };
  auto u64 = [&](const char* name) { return mwUtf_GetUint64ByName(t, 0, name); };
  auto u32 = [&](const char* name) { return mwUtf_GetUint32ByName(t, 0, name); };
  auto u16 = [&](const char* name) { return mwUtf_GetUint16ByName(t, 0, name); };
  h.update_date_time = u64("UpdateDateTime");
  h.content_offset = u64("ContentOffset");
  h.content_size = u64("ContentSize");
  h.toc_offset = u64("TocOffset");
  h.toc_size = u64("TocSize");
  h.etoc_offset = u64("EtocOffset");
  h.etoc_size = u64("EtocSize");
  h.itoc_offset = u64("ItocOffset");
  h.itoc_size = u64("ItocSize");
  h.gtoc_offset = u64("GtocOffset");
  h.gtoc_size = u64("GtocSize");
  h.updates = u32("Updates");
  h.version = u16("Version");
  h.revision = u16("Revision");
  h.align = u16("Align");
  h.sorted = u16("Sorted");
  h.eid = u16("EID");
  CopyString(h.comment, sizeof h.comment, mwUtf_GetStringByName(t, 0, "Comment"));
  CopyString(h.tvers, sizeof h.tvers, mwUtf_GetStringByName(t, 0, "Tvers"));
  h.bpk_mode = has("BpkMode") ? static_cast<int32_t>(u32("BpkMode")) : DefaultMode(h);
  h.enable_file_name = has("EnableFileName")
                           ? u16("EnableFileName")
                           : static_cast<uint16_t>(h.bpk_mode == 0 || h.bpk_mode == 4 ? 0 : 1);
  h.toc_crc = u32("TocCrc");
  h.itoc_crc = u32("ItocCrc");
  h.gtoc_crc = u32("GtocCrc");
  h.codec = static_cast<int32_t>(u32("Codec"));
  h.dpk_itoc = u32("DpkItoc");
  h.files = u32("Files");
  const bool any_crc = h.toc_crc != 0 || h.itoc_crc != 0 || h.gtoc_crc != 0;
  h.enable_toc_crc =
      has("EnableTocCrc") ? u16("EnableTocCrc") : static_cast<uint16_t>(any_crc ? 1 : 0);
  h.enable_file_crc = has("EnableFileCrc") ? u16("EnableFileCrc") : h.enable_toc_crc;
  h.crc_mode = static_cast<int32_t>(u32("CrcMode"));

  const uint8_t* crc_data = nullptr;
  int32_t crc_size = -1;
  if (mwUtf_GetDataByName(t, 0, "CrcTable", &crc_data, &crc_size) != 0 && crc_size > 0) {
    int32_t slot = -1;
    MwUtfTable* crc = mwUtf_OpenNestedTable(t, 0, mwUtf_GetColumnIndex(t, "CrcTable"), &slot);
    if (crc == nullptr) {
      mwUtf_Destroy(t);
      return refuse(tracked.failed ? MWBPK_HEADER_NO_MEMORY : MWBPK_HEADER_BROKEN);
    }
    if (h.crc_mode == 0) {
      h.toc_crc = mwUtf_GetUint32ByName(crc, 0, "CRC");
      h.itoc_crc = mwUtf_GetUint32ByName(crc, 1, "CRC");
      h.gtoc_crc = mwUtf_GetUint32ByName(crc, 2, "CRC");
    }
    mwUtf_CloseNestedTable(t, slot);
  }
  mwUtf_Destroy(t);
  *header = h;
  if (out_files != nullptr) *out_files = static_cast<int32_t>(h.files);
  return 1;
}

uint32_t mwBpkAnalyzer_CalculateTableCrc(int32_t kind, const void* table, int64_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(table);
  uint32_t h = kSeeds[kind >= 0 && kind <= 2 ? kind : 0];
  for (int64_t i = 0; i < length; ++i) h = p[i] + h * 769u;
  return h == 0 ? ~1u : ~h;
}

int32_t mwBpkAnalyzer_CheckTocCrc32(const MwBpkHeader* header, int32_t kind, const void* chunk,
                                    int64_t length) {
  if (kind < MWBPK_TABLE_TOC || kind > MWBPK_TABLE_GTOC) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgIllegalTocType, Value(kind));
    return MW_RESULT_OK;
  }
  if (mwBpkAnalyzer_GetCrcCheck() == 0 || header == nullptr) return MW_RESULT_OK;
  const uint64_t size = ChunkSize(*header, kind);
  if (size == 0) return MW_RESULT_OK;
  MwBpkHeader copy = *header;
  const uint32_t expected = ExpectedCrc(copy, kind);
  const uint8_t* c = static_cast<const uint8_t*>(chunk);
  if (expected == 0 || c == nullptr || size < MWBPK_CHUNK_HEADER_SIZE || length < 0 ||
      static_cast<uint64_t>(length) < size || Masked(c)) {
    return MW_RESULT_NG;
  }
  return mwBpkAnalyzer_CalculateTableCrc(kind, c + MWBPK_CHUNK_HEADER_SIZE,
                                         static_cast<int64_t>(size) - MWBPK_CHUNK_HEADER_SIZE) ==
                 expected
             ? MW_RESULT_OK
             : MW_RESULT_NG;
}

void mwBpkAnalyzer_SetCrcCheck(int32_t value) { mwAtomic_Store(&g_crc_check, value); }

int32_t mwBpkAnalyzer_GetCrcCheck() { return mwAtomic_Load(&g_crc_check); }
