#pragma once
// Streamers: what reads a file for a streaming player while it plays.
//
// The standard streamer reads one stretch of a file (offset and size, -1 to
// the end of the file) from its start to its end into 32 KiB blocks, and
// hands the filled blocks in order to its consumer: it puts block records
// (one data pointer, the bytes, and the file record's tag) on queue
// MW_AURA_STREAMER_QUEUE_READY of the consumer's queue set; the consumer hands
// each record back to its home, queue MW_AURA_STREAMER_QUEUE_FREE of the same
// set, when it has used it. The blocks are sectors of the first S-BUF manager
// (mwaura_sbuf.h), which grants the stream its sectors each server pass;
// the stream also registers with bandwidth manager 0 (mwaura_stmsched.h),
// which decides when it may read from the device and how far ahead it keeps
// data (the required time). When the stretch has been read, and once the
// data buffered ahead has fallen below the required time,
// the end-of-file callback may set the next stretch (of the same file or
// another), which is read on without a gap in the blocks: that is how loops
// and chained files play seamlessly. A streamer whose rate was never given
// (the default rate) does not ask: it holds on after its stretch until it
// is stopped, or until a rate is given. Reads of a streaming cache's complete
// entry need no file reads at all.
//
// Threads: every operation takes the streamer's lock. Execute runs the
// streamer (the player's server step calls it); the file reads run on the
// file system's device thread and are collected by Execute.
//
// Players reach the streamer through MwAuraStreamerInterface; the current
// interface is a global (the standard streamer's when none is set), and a
// player keeps the interface it created its streamer with, so that a new
// interface never reaches a streamer made by another.
#include "middleware/mware/aura/lowlevel/mwaura_block.h"

struct MwFsBinderObj;
struct MwBpkHeader;
struct MwAuraStdStreamer;
struct MwAuraStreamingCache;
struct MwAuraStreamingCacheEntry;

inline constexpr int32_t MW_AURA_STREAMER_BLOCK_SIZE = 0x8000;
inline constexpr int32_t MW_AURA_STREAMER_QUEUE_FREE = 0;
inline constexpr int32_t MW_AURA_STREAMER_QUEUE_READY = 1;
inline constexpr int32_t MW_AURA_STREAMER_RECORDS = 4;      // block records handed out at most
inline constexpr int32_t MW_AURA_STREAMER_MAX_BLOCKS = 64;  // sectors a stream can hold
inline constexpr int32_t MW_AURA_STREAMER_PATH_MAX = 256;
inline constexpr float MW_AURA_STREAMER_DEFAULT_BIT_RATE = 432000.0f;

// Status (operation 12).
enum : int32_t {
  MW_AURA_STREAMER_STATUS_STOP = 0,
  MW_AURA_STREAMER_STATUS_WORKING = 1,
  MW_AURA_STREAMER_STATUS_END = 4,
  MW_AURA_STREAMER_STATUS_ERROR = 5,
};

// Five words: four handed to the file-stream object, the last kept.
struct MwAuraStreamerConfig {
  int32_t words[5];
};

// What to read: a path (file_id -1) or a file ID (path null) in binder (null:
// the default file system), size bytes from offset (size -1: to the end of
// the file); the tag goes with every block of it.
struct MwAuraStreamerFile {
  MwFsBinderObj* binder;
  const char* path;
  int64_t offset;
  int64_t size;
  int32_t file_id;
  int32_t tag;
};

// Called inside Execute, under the streamer's lock, when the stretch is read
// and the next may begin; it may set the next stretch (SetFile).
using MwAuraStreamerEofCallback = void (*)(void* user, void* streamer);

// The operations, in their order.
struct MwAuraStreamerInterface {
  int32_t (*work_size)(const MwAuraStreamerConfig* config);
  void* (*create)(const MwAuraStreamerConfig* config, void* work, int32_t work_size);
  void (*destroy)(void* streamer);
  void (*nop)(void* streamer);
  void (*attach_queue)(void* streamer, MwAuraBlockQueue* consumer);
  void (*execute)(void* streamer);
  void (*set_file)(void* streamer, const MwAuraStreamerFile* file);
  void (*set_eof_callback)(void* streamer, MwAuraStreamerEofCallback callback, void* user);
  void (*set_default_bit_rate)(void* streamer);
  void (*set_bit_rate)(void* streamer, float bits_per_second);
  void (*start)(void* streamer);
  void (*stop)(void* streamer);
  int32_t (*status)(void* streamer);
  void* (*handle)(void* streamer);
  float (*bit_rate)(void* streamer);
  int32_t (*buffered)(void* streamer);
  void (*set_cache)(void* streamer, MwAuraStreamingCache* cache);
  MwAuraStreamingCache* (*take_cache)(void* streamer);
  MwAuraStreamingCacheEntry* (*cache_entry)(void* streamer);
  // Beyond the nineteen: the size of the open file (-1 until it is open,
  // kept after the stretch is read), and whether the whole stretch has been
  // read (what is left is being handed out).
  int64_t (*file_size)(void* streamer);
  int32_t (*all_read)(void* streamer);
};

// The standard streamer's table.
const MwAuraStreamerInterface* mwAuraStdStreamer_GetInterface();
// The current interface (installing the standard one when none is set), and
// its replacement (null: back to the standard one). Streamers already made
// keep the interface they were made with.
const MwAuraStreamerInterface* mwAuraStreamer_GetInterface();
void mwAuraStreamer_SetInterface(const MwAuraStreamerInterface* table);

// ---- The standard streamer --------------------------------------------------

int32_t mwAuraStdStreamer_CalculateWorkSize(const MwAuraStreamerConfig* config);
// Null after "E09030301B:Failed in mwCs_Create()." or when the file-stream
// object cannot be made (its own report).
MwAuraStdStreamer* mwAuraStdStreamer_Create(const MwAuraStreamerConfig* config, void* work,
                                            int32_t work_size);
// A streamer still reading warns "W2010052701:Forced Stream I/O closing.",
// closes the file and waits for the read to end; then everything it holds
// goes back (scheduler, S-BUF sectors, cache entry).
void mwAuraStdStreamer_Destroy(MwAuraStdStreamer* streamer);
void mwAuraStdStreamer_AttachQueue(MwAuraStdStreamer* streamer, MwAuraBlockQueue* consumer);
// Refused in states 1 to 5 once a size is set ("E09011602B:File information
// is already set."); with a cache entry in use, a different file while
// waiting for the next one is refused ("E11071101B:seamless playback is not
// allowed on using streaming cache.").
void mwAuraStdStreamer_SetFile(MwAuraStdStreamer* streamer, const MwAuraStreamerFile* file);
void mwAuraStdStreamer_SetEofCallback(MwAuraStdStreamer* streamer,
                                      MwAuraStreamerEofCallback callback, void* user);
void mwAuraStdStreamer_SetBitRate(MwAuraStdStreamer* streamer, float bits_per_second);
void mwAuraStdStreamer_SetDefaultBitRate(MwAuraStdStreamer* streamer);
float mwAuraStdStreamer_GetBitRate(MwAuraStdStreamer* streamer);
// "E08122500B:MwAuraStdStreamer is already started." unless stopped (an
// ended streamer is reset first).
void mwAuraStdStreamer_Start(MwAuraStdStreamer* streamer);
// Asks the streamer to stop; Execute winds it down (status 0 at the end).
void mwAuraStdStreamer_Stop(MwAuraStdStreamer* streamer);
void mwAuraStdStreamer_Execute(MwAuraStdStreamer* streamer);
int32_t mwAuraStdStreamer_GetStatus(MwAuraStdStreamer* streamer);
// Bytes filled and not yet used by the consumer.
int32_t mwAuraStdStreamer_GetBufferedBytes(MwAuraStdStreamer* streamer);
// The whole stretch has been read (the rest is being handed out).
int32_t mwAuraStdStreamer_IsAllRead(MwAuraStdStreamer* streamer);
// The size of the file last opened, -1 before one was.
int64_t mwAuraStdStreamer_GetFileSize(MwAuraStdStreamer* streamer);
// Sectors (blocks) the streamer holds.
int32_t mwAuraStdStreamer_GetBlockCount(MwAuraStdStreamer* streamer);
// File reads issued since creation.
int64_t mwAuraStdStreamer_GetReadCount(MwAuraStdStreamer* streamer);
void mwAuraStdStreamer_SetStreamingCache(MwAuraStdStreamer* streamer, MwAuraStreamingCache* cache);
MwAuraStreamingCache* mwAuraStdStreamer_TakeStreamingCache(MwAuraStdStreamer* streamer);
MwAuraStreamingCacheEntry* mwAuraStdStreamer_GetCacheEntry(MwAuraStdStreamer* streamer);

// ---- Streamer cores ------------------------------------------------------------
// A streamer core is made through a table of operations the caller supplies,
// inside an object in the caller's memory: a header (a reserved word, the
// table's identify value, the core handle, a pointer to the object itself
// and a cleared word) and then the core's work area.

struct MwStreamerCoreInterface {
  int32_t (*work_size)(const void* config);
  void* (*create)(void* work, int32_t work_size, const void* config);
  void (*destroy)(void* core);
  uintptr_t (*identify)();
};

struct MwStreamerCore {
  uint32_t reserved;
  uintptr_t identity;
  void* core;
  MwStreamerCore* self;
  uint32_t zero;
};
inline constexpr int32_t MW_STREAMER_CORE_HEADER_SIZE =
    static_cast<int32_t>((sizeof(MwStreamerCore) + 15) / 16 * 16);

// The interface's work size + the header, or -1 for a null interface.
int32_t mwStreamerCore_CalculateWorkSize(const MwStreamerCoreInterface* ops, const void* config);
// The object, or null: "E2010041621" (null interface) and "E2010041622"
// (null object) with -2, "E2010041623" with -3 for a size below the work
// size, "E2010041604:failed creation streamer core." when the interface
// makes no core.
MwStreamerCore* mwStreamerCore_Create(const MwStreamerCoreInterface* ops, const void* config,
                                      void* object, int32_t size);
// "E2010041625" (null interface) and "E2010041606" (null object) with -2.
void mwStreamerCore_Destroy(const MwStreamerCoreInterface* ops, MwStreamerCore* object);

// The standard streamer as a streamer core (configuration: MwAuraStreamerConfig
// or null; the handle is the MwAuraStdStreamer).
const MwStreamerCoreInterface* mwAuraStdStreamer_GetCoreInterface();
inline constexpr uintptr_t MW_AURA_STD_STREAMER_IDENTITY = 0x53544431;  // "STD1"

// ---- The streaming cache ------------------------------------------------------
// Keeps the data of streamed stretches in a ring of 32 KiB units so that a
// later playback of the same stretch reads nothing. Entries are released
// oldest first, and only while no streamer uses them.

int32_t mwAuraStreamingCache_CalculateWorkSize(int32_t max_entries, int64_t data_size);
// A cache in work with data_size bytes of data (rounded down to 32 KiB);
// null for a work that is too small or a size below one unit.
MwAuraStreamingCache* mwAuraStreamingCache_Create(int32_t max_entries, int64_t data_size,
                                                  void* work, int32_t work_size);
void mwAuraStreamingCache_Destroy(MwAuraStreamingCache* cache);
// The first complete entry holding the stretch (same binder and path or
// file ID, starting at or before offset, reaching at least to offset + size
// when a size is given).
MwAuraStreamingCacheEntry* mwAuraStreamingCache_Find(MwAuraStreamingCache* cache,
                                                     MwFsBinderObj* binder, const char* path,
                                                     int32_t file_id, int64_t offset, int64_t size);
// A new entry of size bytes rounded up to 32 KiB (oldest unused entries are
// released to make room), or null.
MwAuraStreamingCacheEntry* mwAuraStreamingCache_Allocate(MwAuraStreamingCache* cache, int64_t size);
int32_t mwAuraStreamingCache_GetEntryCount(MwAuraStreamingCache* cache);
int64_t mwAuraStreamingCache_GetFreeBytes(MwAuraStreamingCache* cache);

// ---- BPK headers ----------------------------------------------------------------

// Reads the header of a packed archive (its first 2048 bytes) into header,
// through the file system's BPK header reader with a small arena of its own:
// the number of contents, or -1 when the bytes hold no readable header.
int32_t mwAuraBpkHeader_Read(MwBpkHeader* header, const void* bytes);
