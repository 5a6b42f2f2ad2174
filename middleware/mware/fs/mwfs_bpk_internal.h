#pragma once
// The parts of the BPK analyzer that its source files share: the messages,
// the header's table fields, the user allocator and the table reads one
// part calls in another. Not for code outside the analyzer.
#include <cstddef>
#include <cstdint>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/fs/mwfs_bpk.h"

namespace mwfs_bpk_internal {

// ---- Messages ----

constexpr const char* kMsgNotBpk =
    "E2011022805:BPK Analyzer::Cannot possibly analyze the BPK File. Not a BPK format.";
constexpr const char* kMsgUserHeapTooSmall =
    "E2009010903:BPK Analyzer::Cannot possibly analyze the BPK File. The heap user registrated is "
    "too small.";
constexpr const char* kMsgHeaderWorkTooSmall =
    "E2007070503:BPK Analyzer::Cannot possibly analyze the BPK File. To inquire about the minimum "
    "size, use "
    "MwFsBinder_GetWorkSizeBindBpk function.";
constexpr const char* kMsgBroken =
    "E2011022806:BPK Analyzer::Cannot possibly analyze the BPK File. This BPK is broken.";
constexpr const char* kMsgPoorWork =
    "E2007070502:BPK Analyzer::The work size is too poor. To inquire about the minimum size, use "
    "MwFsBinder_GetWorkSizeBindBpk function.";
constexpr const char* kMsgCrc = "E2013092525:BPK Analyzer::CRC Error in %s";
constexpr const char* kMsgUserNeedMore =
    "E2009010913:BPK Analyzer::Need more memory. The heap user registrated is too small.%s";
constexpr const char* kMsgNeedMore =
    "E2008020104F:BPK Analyzer::Need %d byte more memory. Increase the work area size for Bind "
    "BPK.%s";
constexpr const char* kMsgCannotAllocate =
    "E20090831000:BPK Analyzer::Memory can not allocated. Required memory size is %d byte.%s";
constexpr const char* kMsgIllegalRequest =
    "E2015120611FS:Illegal Status for bpkCore_ReqLoadToc(status:%d)";
constexpr const char* kMsgIllegalReading =
    "E2015120610FS:Illegal Status for bpkCore_ReadingToc(status:%d)";
constexpr const char* kMsgStillMounting = "E2007030220:Previous mount process is still working.";
constexpr const char* kMsgAllocFailed = "E2010011911:Cannot alloc memory.";
constexpr const char* kMsgFreeFailed = "E2010011912:Cannot free memory.";
constexpr const char* kMsgIllegalTocType =
    "E2015120612FS:Illegal toc type for mwBpkAnalyzer_CheckTocCrc32(type:%d)";
constexpr const char* kMsgNoToc = "E2007032001:TocInfo::rtv is null.";
constexpr const char* kMsgRowBeyond =
    "E2007032002:Specified num is more than the number of files(TocInfo::files).";
// Masked tables: the unmasking is not known, so such a BPK cannot be read.
constexpr const char* kMsgMasked = "E2024121320:BPK Analyzer::A masked table can not be read.%s";
// A table or file that lies outside the BPK file.
constexpr const char* kMsgOutside =
    "E2024121321:BPK Analyzer::The table points outside the BPK file.%s";

// Values for the messages' format arguments.
inline uintptr_t Value(int64_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }
inline uintptr_t Value(const char* s) { return reinterpret_cast<uintptr_t>(s); }

inline int64_t RoundUp(int64_t v, int64_t unit) {
  return unit <= 1 ? v : (v + unit - 1) / unit * unit;
}

// ---- Header fields of a table kind ----

inline uint64_t ChunkOffset(const MwBpkHeader& h, int32_t kind) {
  return kind == MWBPK_TABLE_TOC    ? h.toc_offset
         : kind == MWBPK_TABLE_ITOC ? h.itoc_offset
                                    : h.gtoc_offset;
}

inline uint64_t ChunkSize(const MwBpkHeader& h, int32_t kind) {
  return kind == MWBPK_TABLE_TOC    ? h.toc_size
         : kind == MWBPK_TABLE_ITOC ? h.itoc_size
                                    : h.gtoc_size;
}

inline uint32_t& ExpectedCrc(MwBpkHeader& h, int32_t kind) {
  return kind == MWBPK_TABLE_TOC ? h.toc_crc : kind == MWBPK_TABLE_ITOC ? h.itoc_crc : h.gtoc_crc;
}

inline bool Masked(const uint8_t* chunk) { return chunk[4] == 0; }

// ---- The analyzers' user allocator (mwfs_bpk_mount.cpp) ----

struct UserAllocator {
  MwAllocFunc allocate;
  MwFreeFunc free;
  void* user;
};
extern UserAllocator g_user;

int64_t BaseNeed(int64_t a, int64_t b);
void Alignments(int32_t* read_alignment, int32_t* size_alignment);

// ---- Tables of contents (mwfs_bpk_toc.cpp) ----

// A @UTF allocator that forwards to a MwBpkAllocator (for tables kept open).
MwUtfAllocator Forwarding(const MwBpkAllocator* a);
bool TocRow(const MwBpkAnalyzer* a, int32_t row, MwBpkFileInfo* out);
uint64_t RoundedSum(const MwUtfTable* t, int32_t rows, bool wide, int64_t align);
bool ItocInfo(const MwBpkAnalyzer* a, int32_t id, MwBpkFileInfo* out);

// ---- Lookups (mwfs_bpk_lookup.cpp) ----

void ClearInfo(MwBpkFileInfo* out);
inline bool Mounted(const MwBpkAnalyzer* a) {
  return a != nullptr && mwAtomic_Load(&a->state) == MWBPK_STATE_MOUNTED;
}

}  // namespace mwfs_bpk_internal
