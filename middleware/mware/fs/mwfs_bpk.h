#pragma once
// BPK archives: the middleware's archive format ("MW BPK Analyzer").
//
// A BPK is one file holding many files, described by a header table and up
// to three tables of contents, each an @UTF table (base/mw_utf.h) inside a
// 16-byte chunk header:
//   0      16-byte chunk header: "BPK ", byte 4 (0: the table is masked),
//          three bytes, the table size (64-bit little-endian; low 32 bits used)
//   16     the header table (one row; 16 + size must not pass 2048)
//   2048   files of archives with a TOC lie at 2048 + their row's offset
//   TocOffset, ItocOffset, GtocOffset: the TOC, ITOC and GTOC chunks (a
//          chunk size includes its 16-byte chunk header)
//   ContentOffset: the files of ID-only archives, in ID order, each padded
//          to a multiple of "Align"
// TOC rows: directory, file name, stored size, extracted size (0: the
// stored size), offset, ID, user string, file checksum. ITOC: with "EID" 1 a
// map from ID to TOC row; otherwise one row whose "DataL" and "DataH" hold
// nested tables of (ID, stored size, extracted size[, checksum]) sorted by
// ID (16-bit sizes in DataL, 32-bit in DataH). GTOC: one row with the nested
// tables "Gdata" (groups: name, next sibling, first child, first member,
// member count), "Fdata" (members: attribute, TOC row, two words),
// "AttrData" and optionally "GinfData".
//
// Everything read from a BPK is checked against what was read: every table
// and chunk lies inside the BPK file, every TOC row's data lies inside it,
// every ID-only archive's data lies inside it, and map rows name existing
// TOC rows; an archive that lies is refused (or the lying entry is not
// found) rather than read outside its buffers. Masked tables cannot be
// unmasked and are refused with E2024121320.
//
// The binder (mwfs_binder.h) mounts a BPK through this analyzer when one is
// bound with mwFsBinder_BindBpk: the analyzer lives in the binding's work
// and takes its tables from the rest of that work (a CHeap), or from the
// allocator registered with mwFsBinder_SetUserHeapFunc when the work is too
// small. mwBpkAnalyzer_CalculateBindWorkSize gives the work a particular BPK
// needs.
#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_cheap.h"
#include "middleware/mware/fs/mwfs_loader.h"

extern const char* const MWBPK_ANALYZER_VERSION_BANNER;

inline constexpr int32_t MWBPK_HEADER_AREA_SIZE =
    2048;  // the header area; TOC offsets count from its end
inline constexpr int32_t MWBPK_CHUNK_HEADER_SIZE = 16;

// Table kinds.
enum : int32_t {
  MWBPK_TABLE_TOC = 0,
  MWBPK_TABLE_ITOC = 1,
  MWBPK_TABLE_GTOC = 2,
};

// Why mwBpkAnalyzer_ReadHeader refused a header.
enum : int32_t {
  MWBPK_HEADER_OK = 0,
  MWBPK_HEADER_BROKEN = 1,     // sizes that do not fit, or a header table that is not a valid table
  MWBPK_HEADER_NOT_BPK = 2,    // no "BPK " signature
  MWBPK_HEADER_NO_MEMORY = 3,  // the allocator could not hold the table
  MWBPK_HEADER_MASKED = 4,     // a masked header table
};

// Analyzer states.
enum : int32_t {
  MWBPK_STATE_IDLE = 0,
  MWBPK_STATE_FAILED = -1,
  MWBPK_STATE_MOUNTED = 26,
};

// The header record: the header table's columns in their widths.
struct MwBpkHeader {
  uint64_t update_date_time;
  // From here on cleared by mwBpkAnalyzer_ClearHeader.
  uint64_t content_offset;
  uint64_t content_size;
  uint64_t toc_offset;
  uint64_t toc_size;
  uint64_t etoc_offset;
  uint64_t etoc_size;
  uint64_t itoc_offset;
  uint64_t itoc_size;
  uint64_t gtoc_offset;
  uint64_t gtoc_size;
  uint32_t updates;
  uint16_t version;
  uint16_t revision;
  uint16_t align;
  uint16_t sorted;
  uint16_t eid;
  uint16_t enable_file_name;
  int32_t bpk_mode;
  uint32_t toc_crc;
  uint32_t itoc_crc;
  uint32_t gtoc_crc;
  int32_t codec;
  uint32_t dpk_itoc;
  uint32_t files;
  uint16_t enable_toc_crc;
  uint16_t enable_file_crc;
  int32_t crc_mode;
  char comment[32];  // kept, cut to 31 characters
  char tvers[32];
};

// Where table memory comes from for the reader functions.
struct MwBpkAllocator {
  void* (*allocate)(void* user, size_t size, size_t alignment);
  void (*free)(void* user, void* block);
  void* user;
};
// An allocator over a CHeap (blocks freed in reverse order of allocation).
void mwBpkAnalyzer_MakeHeapAllocator(MwCheap* heap, MwBpkAllocator* out);

// Location of a file: the short shape and the full one. Offsets count from
// the start of the file that holds the BPK.
struct MwBpkLocation {
  int64_t stored_size;
  int64_t extracted_size;
  int64_t offset;
};
struct MwBpkFileInfo {
  const char* directory;  // null for lookups without names
  const char* name;
  int64_t stored_size;
  int64_t extracted_size;
  int64_t offset;
  int32_t id;  // -1 after a miss
  const char* user_string;
  uint32_t checksum;  // 0: none
};

// One row of mwFsBinder_GetContentsFileInfoByIndex.
struct MwBpkContentsRecord {
  int64_t offset;
  int32_t stored_size;
  int32_t extracted_size;
  int32_t id;
  uint32_t checksum;
  int32_t index;
  int32_t reserved;
};
static_assert(sizeof(MwBpkContentsRecord) == 32, "contents records are 32 bytes");

// The tables of contents of a mounted BPK.
struct MwBpkToc {
  MwUtfTable* table;
  int32_t files;  // rows
  int32_t columns;
  int32_t sorted;
  int64_t base;  // where the BPK starts in its file
};
struct MwBpkItoc {
  MwUtfTable* table;
  MwUtfTable* data_l;  // ID-only archives: the small files
  MwUtfTable* data_h;  // and the large ones
  int32_t slot_l;
  int32_t slot_h;
  int32_t eid;      // nonzero: the table maps IDs to TOC rows
  int32_t align;    // at least 1
  int64_t content;  // where the content of ID-only archives starts in the file
};
struct MwBpkGtoc {
  MwUtfTable* table;
  MwUtfTable* groups;
  MwUtfTable* members;
  MwUtfTable* attributes;
  MwUtfTable* info;  // may be null
};

// ---- Reader functions -------------------------------------------------------------

// Records the banner and writes 0.
void mwBpkAnalyzer_Initialize(int32_t* out);
// Clears every field from content_offset on.
void mwBpkAnalyzer_ClearHeader(MwBpkHeader* header);
// Parses the header in bytes[0..length) (the first bytes of a BPK, usually
// 2048): 1 on success, 0 on failure with *out_reason (may be null) telling
// why. Tables are opened with the allocator and closed again before the
// call returns; the header keeps no pointer into bytes. Defaults of absent
// columns: BpkMode from the chunk sizes, EnableFileName from BpkMode,
// EnableTocCrc from the checksums, EnableFileCrc from EnableTocCrc; a
// nonempty "CrcTable" with CrcMode 0 replaces the three checksums.
int32_t mwBpkAnalyzer_ReadHeader(int32_t* out_files, MwBpkHeader* header, const void* bytes,
                                 int64_t length, const MwBpkAllocator* allocator,
                                 int32_t* out_reason);
// The checksum of a table of the kind over table[0..length): h starts at
// 0xDEADBEEF (TOC), 0xBEEFDEAD (ITOC) or 0x00BEEF00 (GTOC); h = b + h * 769
// for each byte; the result is ~h, or ~1 when h is 0.
uint32_t mwBpkAnalyzer_CalculateTableCrc(int32_t kind, const void* table, int64_t length);
// Tests the checksum of the chunk of the kind (chunk[0..length), the chunk
// size from the header): 0 when it matches or is not required (checksum
// setting off, empty table), -1 otherwise (also for a chunk shorter than
// the header says, a masked chunk, or a table of nonzero size without an
// expected value). Another kind: E2015120612FS and 0.
int32_t mwBpkAnalyzer_CheckTocCrc32(const MwBpkHeader* header, int32_t kind, const void* chunk,
                                    int64_t length);
// The checksum setting: 1 tests table checksums while mounting and hands
// file checksums to loaders. Set by the binder from the configuration.
void mwBpkAnalyzer_SetCrcCheck(int32_t value);
int32_t mwBpkAnalyzer_GetCrcCheck();

// Opens the ITOC chunk (chunk[0..length), the header's ItocSize bytes) into
// record with the allocator, which must outlive the record (as must the
// chunk); base is where the BPK starts in its file. 1 on success, 0 on
// failure (nothing left open).
int32_t mwBpkAnalyzer_OpenItoc(MwBpkItoc* record, const MwBpkHeader* header, const void* chunk,
                               int64_t length, const MwBpkAllocator* allocator, int64_t base);
void mwBpkAnalyzer_CloseItoc(MwBpkItoc* record);
// ID lookup in an ID-only ITOC: 1 found, 0 not (out cleared).
int32_t mwBpkAnalyzer_LookupItocById(const MwBpkItoc* itoc, MwBpkLocation* out, int32_t id);

// ---- Analyzer objects -----------------------------------------------------------

struct MwBpkAnalyzer {
  int32_t state;  // atomic
  int32_t lock;   // taken around a mount step
  MwFsLoaderHn loader;
  // Where the BPK is.
  int32_t location_kind;    // 0: opened by path; 1: given with a location
  MwFsIoHandle given_file;  // handle given with the location, null: open by path
  MwFsIoHandle file;        // the handle reads go through (valid once the header is read)
  int64_t base_offset;
  int64_t extra_offset;
  int64_t location_size;  // the BPK's size given with its location, -1 unknown
  int64_t size;           // bytes of the BPK from its base, -1 until known
  const char* path;
  MwBpkHeader header;
  MwBpkToc toc;
  MwBpkItoc itoc;
  MwBpkGtoc gtoc;
  uint8_t* header_buffer;
  uint8_t* buffers[3];  // the TOC, ITOC and GTOC chunks
  int64_t buffer_sizes[3];
  MwCheap* heap;
  int64_t heap_size;
  MwBpkAllocator allocator;  // the heap, then the user allocator
  MwAllocFunc user_allocate;
  MwFreeFunc user_free;
  void* user_data;
  int32_t read_alignment;
  int32_t size_alignment;
  int32_t io_error;
  int32_t allocation_failed;
  int64_t work_size;  // heap bytes this BPK needs (known once the header is read)
};

// Heap bytes a BPK with this header needs (read alignment a, size alignment
// b, round(x) = x rounded up to b): the header stage round(2048) + a plus
// the header tables, and for each table of nonzero size its chunk rounded
// plus a plus its table objects.
int64_t mwBpkAnalyzer_CalculateWorkSize(const MwBpkHeader* header, int32_t read_alignment,
                                        int32_t size_alignment);
// The work mwFsBinder_BindBpk needs to mount the BPK whose first bytes are
// header[0..length) without any allocator. -1 (-3 for a header too large
// to parse) when the header cannot be read.
int32_t mwBpkAnalyzer_CalculateBindWorkSize(const void* header, int64_t length, int32_t* out_size);
// Installs an allocator used by every analyzer made afterwards (both
// functions, or none).
void mwBpkAnalyzer_RegisterUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user);

// Clears the object and makes its heap in work (none when work is null or
// too small); takes the registered allocator and the alignments of device 0.
void mwBpkAnalyzer_Create(MwBpkAnalyzer* analyzer, void* work, int64_t work_size);
// Closes the analyzer (its loader, its file and its tables).
void mwBpkAnalyzer_Destroy(MwBpkAnalyzer* analyzer);
// Starts mounting the BPK at path, or, with a location, the BPK that lies in
// that location's file (its handle, offset and size). A mounted or failed
// analyzer starts over; one still mounting refuses (E2007030220). 1 when
// started, 0 when not.
int32_t mwBpkAnalyzer_StartMount(MwBpkAnalyzer* analyzer, const char* path,
                                 const MwFsBinderFileInfo* location);
// One step of the mount; 1 when another step can run at once, 0 while it
// waits for a read or when it has ended (MWBPK_STATE_MOUNTED or
// MWBPK_STATE_FAILED).
int32_t mwBpkAnalyzer_Step(MwBpkAnalyzer* analyzer);
int32_t mwBpkAnalyzer_GetState(const MwBpkAnalyzer* analyzer);
// Stops the mount, destroys the loader (closing the file the analyzer
// opened) and frees the tables; the state becomes 0.
void mwBpkAnalyzer_Close(MwBpkAnalyzer* analyzer);
int32_t mwBpkAnalyzer_HasToc(const MwBpkAnalyzer* analyzer);
int32_t mwBpkAnalyzer_HasItoc(const MwBpkAnalyzer* analyzer);
// The I/O error of the analyzer's last read.
int32_t mwBpkAnalyzer_GetIoError(const MwBpkAnalyzer* analyzer);

// Lookups on a mounted BPK: 1 found, 0 not (out cleared, id -1). By path:
// a leading '/' or '\' is skipped; the path matches "directory/name" (or
// "name" for rows without a directory), letters a to z in either case and
// '\' equal to '/'; a binary search when the TOC is sorted. By TOC row
// (reports E2007032001 without a TOC and E2007032002 past the last row).
// By ID: through the ID map (EID 1) or the ID-only tables. By ITOC
// position: the TOC row when there is a TOC, else the position-th file in
// DataL then DataH (above 0xFFFF: E2015052127). Group member: the index-th
// member of the group at group_path ("/"-separated names from the root
// group, compared like paths).
int32_t mwBpkAnalyzer_FindByPath(const MwBpkAnalyzer* analyzer, const char* path,
                                 MwBpkFileInfo* out);
int32_t mwBpkAnalyzer_FindByTocRow(const MwBpkAnalyzer* analyzer, int32_t row, MwBpkFileInfo* out);
int32_t mwBpkAnalyzer_FindById(const MwBpkAnalyzer* analyzer, int32_t id, MwBpkFileInfo* out);
int32_t mwBpkAnalyzer_FindByItocPosition(const MwBpkAnalyzer* analyzer, int32_t position,
                                         MwBpkFileInfo* out);
int32_t mwBpkAnalyzer_FindGroupMember(const MwBpkAnalyzer* analyzer, const char* group_path,
                                      int32_t index, MwBpkFileInfo* out);

// The analyzer as the binder's BPK seam (installed in the binder from the
// start).
extern const MwFsBpkAnalyzerOps MWBPK_BINDER_OPS;
