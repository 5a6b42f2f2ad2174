#include "middleware/mware/aura/lowlevel/mwaura_streamer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_sbuf.h"
#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_bpk.h"
#include "middleware/mware/fs/mwfs_cheap.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/mwfs_stmio.h"

namespace {

// States.
enum StreamerState : int32_t {
  kStmStopped = 0,
  kStmStarting = 1,
  kStmReading = 2,
  kStmWaitBlock = 3,
  kStmAllRead = 4,
  kStmClosing = 5,
  kStmNextFile = 6,
  kStmFinishing = 7,
  kStmStopRequested = 8,
  kStmStopping = 9,
  kStmEnded = 10,
  kStmError = 11,
};

// Lists of the blocks: free, being read, filled, filled before the end of
// the previous stretch (handed out first), handed to the consumer (oldest
// first). The last three keep the unread bytes of their blocks.
enum StreamerLine : int32_t {
  kLineFree = 0,
  kLineReading = 1,
  kLineFilled = 2,
  kLineFilledBefore = 3,
  kLineHanded = 4,
};

// The bandwidth manager the streams read under, and the alignment of their
// file reads.
constexpr int32_t kStmDevice = 0;
constexpr int64_t kStmReadAlign = 2048;
// The buffering time until the bandwidth manager has computed one.
constexpr float kStmDefaultBufferingTime = 2.0f;
// How long a destroy waits for a running read to wind down.
constexpr auto kStmCloseWait = std::chrono::seconds(10);

uintptr_t StmValue(int64_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }

}  // namespace

struct MwAuraStreamingCacheEntry {
  int32_t refs;
  uint8_t* data;
  int64_t allocated;
  int64_t filled;
  int64_t requested;
  int32_t units;
  MwFsBinderObj* binder;
  char path[MW_AURA_STREAMER_PATH_MAX];
  int32_t file_id;
  int64_t offset;
  int64_t size;
  int32_t used;
  int32_t order;  // allocation order
};

struct MwAuraStreamingCache {
  std::mutex lock;
  uint8_t* data;
  int64_t size;
  int64_t write;
  MwAuraStreamingCacheEntry* entries;
  int32_t max_entries;
  int32_t next_order;
};

struct MwAuraStdStreamer {
  MwCs* cs;
  uint8_t cs_work[MW_CS_WORK_SIZE];
  // The leaf lock: the free line and the grant, which the S-BUF manager
  // reaches under its own lock.
  std::mutex leaf;
  MwFsStmIoObj* io;
  int32_t state;
  int32_t last_word;  // the configuration's last word
  MwAuraBlockQueue* consumer;
  MwAuraBlock records[MW_AURA_STREAMER_RECORDS];
  float bit_rate;
  int32_t rate_given;
  int64_t handed;  // bytes of the stretch handed out
  int64_t skip;    // head skip of the block being read
  int64_t request;
  int32_t granted;
  int32_t budget;
  int32_t reads_left;
  int32_t error;
  int32_t read_done;  // a read from the cache completed at once
  // The stretch.
  MwFsBinderObj* binder;
  char path[MW_AURA_STREAMER_PATH_MAX];
  int32_t has_path;
  int64_t offset;
  int64_t size;  // -1 until set
  int32_t file_id;
  int32_t tag;
  MwAuraStreamerEofCallback eof;
  void* eof_user;
  MwAuraStreamingCache* cache;
  MwAuraStreamingCacheEntry* entry;
  int32_t replay;  // the entry holds the stretch: no file reads
  // Registered with the bandwidth manager: the entry, the rate booked in
  // the manager's total, and (under the leaf lock) what the manager reads
  // of the stream and the read request it gives.
  int32_t scheduled;
  MwSbufStreamEntry bandwidth;
  float booked_rate;
  int32_t read_request;
  struct {
    int32_t active, buffered, capacity, reading, at_end, playing, room;
  } seen;
  MwAuraSbufStream* sbuf;
  int64_t reads;
  int64_t file_size;
  // Blocks: one per sector held, each over its sector (filled bytes from
  // its read position to its fill end).
  MwAuraBlockLists lines;
  MwAuraBufferBlock blocks[MW_AURA_STREAMER_MAX_BLOCKS];
  uint8_t* sectors[MW_AURA_STREAMER_MAX_BLOCKS];
  int32_t block_used[MW_AURA_STREAMER_MAX_BLOCKS];
  std::atomic<int32_t> block_count;
};

namespace {

int32_t BlockIndex(const MwAuraStdStreamer* s, const MwAuraBufferBlock* b) {
  return static_cast<int32_t>(b - s->blocks);
}

int32_t Unread(const MwAuraBufferBlock* b) { return b->fill - b->read; }
uint8_t* ReadPosition(MwAuraBufferBlock* b) { return b->data + b->read; }

// A block back to the free list, empty.
void FreeBlock(MwAuraStdStreamer* s, MwAuraBufferBlock* b) {
  b->fill = 0;
  b->read = 0;
  std::lock_guard<std::mutex> hold(s->leaf);
  mwAuraBlockLists_Push(&s->lines, b, kLineFree);
}

MwAuraBufferBlock* TakeFreeBlock(MwAuraStdStreamer* s) {
  std::lock_guard<std::mutex> hold(s->leaf);
  return mwAuraBlockLists_PopHead(&s->lines, kLineFree);
}

int32_t Count(const MwAuraStdStreamer* s, int32_t line) {
  return mwAuraBlockLists_GetCount(&s->lines, line);
}

// ---- S-BUF side (under the manager's lock; the leaf lock only) -----------------

void SbufAddSector(void* user, uint8_t* sector) {
  MwAuraStdStreamer* s = static_cast<MwAuraStdStreamer*>(user);
  std::lock_guard<std::mutex> hold(s->leaf);
  for (int32_t i = 0; i < MW_AURA_STREAMER_MAX_BLOCKS; ++i) {
    if (s->block_used[i] != 0) continue;
    s->block_used[i] = 1;
    s->sectors[i] = sector;
    MwAuraBufferBlock* b = &s->blocks[i];
    mwAuraBufferBlock_Init(b, sector, MW_AURA_STREAMER_BLOCK_SIZE);
    mwAuraBlockLists_Push(&s->lines, b, kLineFree);
    s->block_count.fetch_add(1);
    return;
  }
}

uint8_t* SbufTakeFreeSector(void* user) {
  MwAuraStdStreamer* s = static_cast<MwAuraStdStreamer*>(user);
  std::lock_guard<std::mutex> hold(s->leaf);
  MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(&s->lines, kLineFree);
  if (b == nullptr) return nullptr;
  const int32_t i = BlockIndex(s, b);
  s->block_used[i] = 0;
  s->block_count.fetch_sub(1);
  return s->sectors[i];
}

void SbufGrant(void* user, int32_t budget) {
  MwAuraStdStreamer* s = static_cast<MwAuraStdStreamer*>(user);
  std::lock_guard<std::mutex> hold(s->leaf);
  if (s->state == kStmStopRequested) {
    s->granted = 1;
    return;
  }
  if (Count(s, kLineFree) == 0 || budget <= 0) return;
  s->granted = 1;
  s->budget = budget;
  s->reads_left = static_cast<int32_t>((static_cast<int64_t>(budget) + 32767) / 32768);
}

const MwAuraSbufStreamOps kStreamerSbufOps = {SbufAddSector, SbufTakeFreeSector, SbufGrant};

// ---- Bandwidth manager side (under its lock; the leaf lock only) ---------------
// The manager reads the figures the streamer last published (Publish).

MwAuraStdStreamer* BwStream(void* handle) { return static_cast<MwAuraStdStreamer*>(handle); }

int32_t BwIsActive(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->seen.active;
}
int32_t BwBufferedBytes(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->seen.buffered;
}
int32_t BwBufferBytes(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->seen.capacity;
}
float BwBitRate(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->booked_rate;
}
int32_t BwMinReadBytes(void*) { return MW_AURA_STREAMER_BLOCK_SIZE; }
void BwSetReadRequest(void* h, int32_t bytes) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  BwStream(h)->read_request = bytes > 0 ? bytes : 0;
}
int32_t BwIsReading(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->seen.reading;
}
int32_t BwIsAtDataEnd(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->seen.at_end;
}
int32_t BwIsPlaying(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->seen.playing;
}
int32_t BwHasRoom(void* h) {
  std::lock_guard<std::mutex> hold(BwStream(h)->leaf);
  return BwStream(h)->seen.room;
}

const MwSbufStreamInterface kStreamerBandwidthOps = {
    BwIsActive,       BwBufferedBytes, BwBufferBytes, BwBitRate,   BwMinReadBytes,
    BwSetReadRequest, BwIsReading,     BwIsAtDataEnd, BwIsPlaying, BwHasRoom};

// A file read may start: the bandwidth manager has given the stream a read
// request (streams it does not schedule, and replays of a cache entry that
// read no file, need none).
bool ReadAllowed(MwAuraStdStreamer* s) {
  if (s->scheduled == 0 || s->replay != 0) return true;
  std::lock_guard<std::mutex> hold(s->leaf);
  return s->read_request > 0;
}

// The buffering time the stream keeps ahead: the manager's required time.
float RequiredTime() {
  const float t = mwSbuf_GetRequiredTime(kStmDevice);
  return t > 0.0f ? t : kStmDefaultBufferingTime;
}

// ---- Cache entries -------------------------------------------------------------

bool EntryComplete(const MwAuraStreamingCacheEntry& e) {
  return e.requested > 0 && e.allocated >= e.requested && e.filled >= e.requested;
}

void ReleaseEntry(MwAuraStdStreamer* s) {
  if (s->entry == nullptr) return;
  if (s->cache != nullptr) {
    std::lock_guard<std::mutex> hold(s->cache->lock);
    if (s->entry->refs > 0) --s->entry->refs;
  }
  s->entry = nullptr;
  s->replay = 0;
}

// ---- Queries -------------------------------------------------------------------

bool AllRead(const MwAuraStdStreamer* s) {
  return s->size >= 0 && s->handed + mwAuraBlockLists_GetTotal(&s->lines, kLineFilled) >= s->size;
}

int32_t RecordsOut(const MwAuraStdStreamer* s) {
  return MW_AURA_STREAMER_RECORDS -
         mwAuraBlockQueue_GetCount(s->consumer, MW_AURA_STREAMER_QUEUE_FREE);
}

int64_t UnreadHanded(const MwAuraStdStreamer* s) {
  int64_t bytes = 0;
  for (const MwAuraBlock& r : s->records)
    if (r.queued_in != s->consumer || r.queue_index != MW_AURA_STREAMER_QUEUE_FREE)
      bytes += r.remaining;
  return bytes;
}

int64_t Buffered(const MwAuraStdStreamer* s) {
  return mwAuraBlockLists_GetTotal(&s->lines, kLineFilled) +
         mwAuraBlockLists_GetTotal(&s->lines, kLineFilledBefore) +
         (s->consumer != nullptr ? UnreadHanded(s) : 0);
}

bool NothingOut(const MwAuraStdStreamer* s) {
  return Count(s, kLineFilled) == 0 && Count(s, kLineFilledBefore) == 0 &&
         Count(s, kLineHanded) == 0;
}

// A stream whose rate is known reads no further ahead than the device's
// buffering time once it holds more than its securement blocks, so that the
// sectors beyond stay free for the S-BUF manager to give to other streams
// at once (a stream starting beside a long one need not wait for it to play
// a block).
bool ReadAheadFull(const MwAuraStdStreamer* s) {
  if (s->rate_given == 0 || !(s->bit_rate > 0.0f) || s->replay != 0) return false;
  const int32_t blocks =
      Count(s, kLineFilled) + Count(s, kLineFilledBefore) + Count(s, kLineHanded);
  const int32_t least = s->sbuf != nullptr ? mwAuraSbuf_GetSecurement(s->sbuf) : 2;
  return blocks > least && static_cast<double>(Buffered(s)) * 8.0 / s->bit_rate >= RequiredTime();
}

// ---- Recycling and supply ----------------------------------------------------------

// Records the consumer gave back free the oldest handed-out blocks; then the
// consumer is kept supplied with at least 100 ms of data and the securement
// number of blocks. A stopping stream supplies nothing: its consumer has
// given everything back and waits for the stop, which waits in turn for
// every record to come home, so a record handed out now would never return.
void RecycleAndSupply(MwAuraStdStreamer* s) {
  if (s->consumer == nullptr) return;
  const int32_t out = RecordsOut(s);
  while (Count(s, kLineHanded) > out)
    FreeBlock(s, mwAuraBlockLists_PopHead(&s->lines, kLineHanded));
  if (s->state == kStmStopRequested || s->state == kStmStopping) return;
  const int64_t least_bytes = static_cast<int64_t>(s->bit_rate * 0.0125f);
  const int32_t least_blocks = s->sbuf != nullptr ? mwAuraSbuf_GetSecurement(s->sbuf) : 2;
  for (;;) {
    const int32_t handed = Count(s, kLineHanded);
    if (handed >= least_blocks && UnreadHanded(s) >= least_bytes) return;
    int32_t line = kLineFilledBefore;
    if (Count(s, line) == 0) line = kLineFilled;
    if (Count(s, line) == 0) return;
    MwAuraBlock* record = mwAuraBlockQueue_Take(s->consumer, MW_AURA_STREAMER_QUEUE_FREE);
    if (record == nullptr) return;  // every record is out: the consumer has enough
    MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(&s->lines, line);
    mwAuraBlock_SetPointer(record, 0, ReadPosition(b));
    mwAuraBlock_Reset(record, Unread(b));
    record->tag = b->tag;
    record->flags = 0;
    mwAuraBlockQueue_Append(s->consumer, MW_AURA_STREAMER_QUEUE_READY, record);
    if (line == kLineFilled) s->handed += Unread(b);
    mwAuraBlockLists_Push(&s->lines, b, kLineHanded);
  }
}

// ---- Reads -----------------------------------------------------------------------

void LeaveAll(MwAuraStdStreamer* s);

// Back to a clean stream: blocks free, counts cleared.
void ResetStream(MwAuraStdStreamer* s) {
  for (int32_t line : {kLineReading, kLineFilled, kLineFilledBefore, kLineHanded})
    while (MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(&s->lines, line)) FreeBlock(s, b);
  s->handed = 0;
  s->skip = 0;
  s->request = 0;
  s->read_done = 0;
  std::lock_guard<std::mutex> hold(s->leaf);
  s->granted = 0;
  s->reads_left = 0;
}

// Issues the next read into a free block (state 2), or waits for one
// (state 3). False after a failure (the stream is failing).
bool IssueRead(MwAuraStdStreamer* s) {
  MwAuraBufferBlock* b = TakeFreeBlock(s);
  if (b == nullptr) {
    s->state = kStmWaitBlock;
    return true;
  }
  const int64_t position = s->handed + mwAuraBlockLists_GetTotal(&s->lines, kLineFilled);
  if (s->replay != 0) {
    // The cache entry holds the stretch: the read is a copy.
    const int64_t n = std::min<int64_t>(s->size - position, MW_AURA_STREAMER_BLOCK_SIZE);
    std::memcpy(b->data, s->entry->data + (s->offset - s->entry->offset) + position,
                static_cast<size_t>(n));
    s->skip = 0;
    s->request = n;
    s->read_done = 1;
    mwAuraBlockLists_Push(&s->lines, b, kLineReading);
    s->state = kStmReading;
    return true;
  }
  const int64_t unit = kStmReadAlign;
  const int64_t wanted = s->offset + position;
  const int64_t aligned = wanted / unit * unit;
  if (s->size < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2015112601:Invalid file size. (%lld byte)",
                       StmValue(s->size));
    FreeBlock(s, b);
    return false;
  }
  const int64_t length =
      std::min<int64_t>(s->offset + s->size - aligned, MW_AURA_STREAMER_BLOCK_SIZE);
  if (length < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015112001:Read request size is invalid.");
    FreeBlock(s, b);
    return false;
  }
  s->skip = wanted - aligned;
  s->request = length;
  if (s->scheduled != 0) {
    // The read spends the bandwidth manager's request.
    std::lock_guard<std::mutex> hold(s->leaf);
    s->read_request = static_cast<int32_t>(std::max<int64_t>(s->read_request - length, 0));
  }
  mwAuraBlockLists_Push(&s->lines, b, kLineReading);
  s->state = kStmReading;
  ++s->reads;
  if (mwFsStmIo_Read(s->io, aligned, length, b->data, MW_AURA_STREAMER_BLOCK_SIZE, 2) !=
      MW_RESULT_OK) {
    FreeBlock(s, mwAuraBlockLists_PopHead(&s->lines, kLineReading));
    return false;
  }
  return true;
}

// Starts winding the stream down after a failure: the file is closed, and
// the stream ends in the error state.
void Fail(MwAuraStdStreamer* s) {
  s->error = 1;
  mwFsStmIo_Close(s->io);
  s->state = kStmStopping;
}

// A finished read: its block joins the filled line, and the next read
// follows while the grant lasts.
void CompleteRead(MwAuraStdStreamer* s) {
  const int64_t got = s->replay != 0 ? s->request : mwFsStmIo_GetLoadedSize(s->io);
  s->read_done = 0;
  MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(&s->lines, kLineReading);
  if (b == nullptr) return;
  if (got < 0) {
    FreeBlock(s, b);
    Fail(s);
    return;
  }
  if (got != s->request)
    mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING,
                        "W2015112003:Read size is not same as request size. (Read = %d [byte], "
                        "Request = %d [byte])",
                        StmValue(got), StmValue(s->request));
  const int64_t bytes = got - s->skip;
  if (bytes <= 0) {
    // The file is shorter than it was: the stretch ends here.
    FreeBlock(s, b);
    s->size = s->handed + mwAuraBlockLists_GetTotal(&s->lines, kLineFilled);
    s->state = kStmWaitBlock;
    return;
  }
  const int64_t position = s->handed + mwAuraBlockLists_GetTotal(&s->lines, kLineFilled);
  // The read began at the unit boundary before the wanted byte: the bytes
  // before it are skipped.
  b->read = static_cast<int32_t>(s->skip);
  b->fill = static_cast<int32_t>(s->skip + bytes);
  b->tag = s->tag;
  mwAuraBlockLists_Push(&s->lines, b, kLineFilled);
  if (got < s->request) s->size = position + bytes;  // cut short: the file ends here
  if (s->entry != nullptr && s->replay == 0) {
    std::memcpy(s->entry->data + position, ReadPosition(b), static_cast<size_t>(bytes));
    s->entry->filled = std::max(s->entry->filled, position + bytes);
  }
  bool more = false;
  {
    std::lock_guard<std::mutex> hold(s->leaf);
    if (s->reads_left > 0) --s->reads_left;
    more = s->reads_left > 0;
    if (!more) s->granted = 0;
  }
  if (more && got == s->request && !AllRead(s) && !ReadAheadFull(s) && ReadAllowed(s)) {
    if (!IssueRead(s)) Fail(s);
    return;
  }
  s->state = kStmWaitBlock;
}

// ---- Registration ------------------------------------------------------------------

// A new rate for a registered stream moves its share of the manager's total
// when the device can take it; a refused change (reported by the manager)
// leaves the booked rate as it was.
void RebookRate(MwAuraStdStreamer* s, float rate) {
  if (s->scheduled == 0) return;
  float booked = 0.0f;
  {
    std::lock_guard<std::mutex> hold(s->leaf);
    booked = s->booked_rate;
  }
  if (mwSbuf_CheckStartStreaming(kStmDevice, booked, rate) == 0) return;
  std::lock_guard<std::mutex> hold(s->leaf);
  s->booked_rate = rate;
}

// What the bandwidth manager reads of the stream, as of the end of a step.
void Publish(MwAuraStdStreamer* s) {
  if (s->scheduled == 0) return;
  const int32_t buffered = static_cast<int32_t>(std::min<int64_t>(Buffered(s), INT32_MAX));
  const bool stopping = s->state == kStmStopRequested || s->state == kStmStopping ||
                        s->state == kStmEnded || s->state == kStmError;
  const bool at_end =
      s->replay != 0 || AllRead(s) || s->state == kStmAllRead || s->state == kStmFinishing;
  const bool playing = s->handed > 0 || Count(s, kLineHanded) > 0;
  std::lock_guard<std::mutex> hold(s->leaf);
  s->seen.active = stopping ? 0 : 1;
  s->seen.buffered = buffered;
  s->seen.capacity = s->block_count.load() * MW_AURA_STREAMER_BLOCK_SIZE;
  s->seen.reading = s->state == kStmReading ? 1 : 0;
  s->seen.at_end = at_end ? 1 : 0;
  s->seen.playing = playing ? 1 : 0;
  s->seen.room = Count(s, kLineFree) > 0 ? 1 : 0;
}

void LeaveAll(MwAuraStdStreamer* s) {
  if (s->scheduled != 0) {
    mwSbuf_UnregisterStream(&s->bandwidth, kStmDevice);
    s->scheduled = 0;
    std::lock_guard<std::mutex> hold(s->leaf);
    s->read_request = 0;
  }
  if (s->sbuf != nullptr) {
    mwAuraSbuf_UnregisterStream(s->sbuf);
    s->sbuf = nullptr;
  }
  ReleaseEntry(s);
}

// The stretch: size from the file's size, then a cache entry.
bool OpenStretch(MwAuraStdStreamer* s) {
  const int64_t file_size = mwFsStmIo_GetFileSize(s->io);
  s->file_size = file_size;
  if (file_size < 0) {
    if (s->has_path != 0)
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E09012001B:Failed to get file size.(path:%s)",
                         reinterpret_cast<uintptr_t>(s->path));
    else
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E09031601B:Failed to get file size.(id:%d)",
                         StmValue(s->file_id));
    return false;
  }
  const int64_t rest = file_size - s->offset;
  if (rest <= 0 && !(rest == 0 && s->size == 0)) {
    if (s->has_path != 0)
      mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                          "E09012006B:Specified offset is invalid.(path:%s, offset:%lld)",
                          reinterpret_cast<uintptr_t>(s->path), StmValue(s->offset));
    else
      mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                          "E09031602B:Specified offset is invalid.(id:%d, offset:%lld)",
                          StmValue(s->file_id), StmValue(s->offset));
    return false;
  }
  s->size = s->size < 0 ? rest : std::min(s->size, rest);
  if (s->cache != nullptr && s->entry == nullptr) {
    MwAuraStreamingCacheEntry* e = mwAuraStreamingCache_Find(
        s->cache, s->binder, s->has_path != 0 ? s->path : nullptr, s->file_id, s->offset, s->size);
    if (e != nullptr) {
      s->replay = 1;
    } else {
      e = mwAuraStreamingCache_Allocate(s->cache, s->size);
      if (e != nullptr) {
        e->binder = s->binder;
        if (s->has_path != 0)
          std::snprintf(e->path, sizeof e->path, "%s", s->path);
        else
          e->path[0] = '\0';
        e->file_id = s->file_id;
        e->offset = s->offset;
        e->size = s->size;
        e->requested = s->size;
        e->filled = 0;
      }
    }
    if (e != nullptr) {
      std::lock_guard<std::mutex> hold(s->cache->lock);
      ++e->refs;
    }
    s->entry = e;
  }
  return true;
}

// ---- Handlers ----------------------------------------------------------------------

void HandleStarting(MwAuraStdStreamer* s) {
  {
    std::lock_guard<std::mutex> hold(s->leaf);
    if (s->granted == 0) return;
    if (s->reads_left <= 0) {
      s->granted = 0;  // a grant without reads is dropped
      return;
    }
  }
  mwFsStmIo_Update(s->io);
  const int32_t io = s->io->state;
  if (io == MWFS_STMIO_CLOSED) {
    if (mwFsStmIo_Open(s->io) != MW_RESULT_OK) Fail(s);
    return;
  }
  if (io == MWFS_STMIO_FAILED) {
    Fail(s);
    return;
  }
  if (io != MWFS_STMIO_OPEN) return;
  if (!OpenStretch(s)) {
    Fail(s);
    return;
  }
  if (!ReadAllowed(s)) {
    s->state = kStmWaitBlock;  // open; the first read waits for the manager's request
    return;
  }
  if (!IssueRead(s)) Fail(s);
}

void HandleReading(MwAuraStdStreamer* s) {
  if (s->replay == 0) mwFsStmIo_Update(s->io);
  if (s->replay == 0 && s->io->state == MWFS_STMIO_FAILED) {
    ResetStream(s);
    Fail(s);
    return;
  }
  if (s->replay != 0 ? s->read_done != 0 : s->io->state == MWFS_STMIO_OPEN) CompleteRead(s);
}

void HandleWaitBlock(MwAuraStdStreamer* s) {
  if (s->replay == 0) mwFsStmIo_Update(s->io);
  if (s->replay == 0 && s->io->state == MWFS_STMIO_FAILED) {
    Fail(s);
    return;
  }
  if (AllRead(s)) {
    s->state = kStmAllRead;
    return;
  }
  bool go = false;
  {
    std::lock_guard<std::mutex> hold(s->leaf);
    go = s->granted != 0 && s->reads_left > 0;
  }
  if (go && !ReadAheadFull(s) && ReadAllowed(s) && !IssueRead(s)) Fail(s);
}

void HandleAllRead(MwAuraStdStreamer* s) {
  if (!AllRead(s)) {
    s->state = kStmWaitBlock;
    return;
  }
  if (s->rate_given == 0 || !(s->bit_rate > 0.0f)) return;  // stays until stopped
  const double seconds = static_cast<double>(Buffered(s)) * 8.0 / s->bit_rate;
  const int32_t blocks =
      Count(s, kLineFilled) + Count(s, kLineFilledBefore) + Count(s, kLineHanded);
  if (seconds >= RequiredTime() && blocks > 1) {
    std::lock_guard<std::mutex> hold(s->leaf);
    s->granted = 0;
    return;
  }
  while (MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(&s->lines, kLineFilled))
    mwAuraBlockLists_Push(&s->lines, b, kLineFilledBefore);
  s->state = kStmClosing;
}

void HandleClosing(MwAuraStdStreamer* s) {
  mwFsStmIo_Close(s->io);
  s->size = -1;
  s->handed = 0;
  s->state = kStmNextFile;
}

void HandleNextFile(MwAuraStdStreamer* s) {
  mwFsStmIo_Update(s->io);
  if (s->io->state == MWFS_STMIO_FAILED) mwFsStmIo_Close(s->io);
  if (s->io->state != MWFS_STMIO_CLOSED) return;
  {
    std::lock_guard<std::mutex> hold(s->leaf);
    s->granted = 1;
  }
  if (s->eof != nullptr) s->eof(s->eof_user, s);
  if (s->size >= 0 && (s->has_path != 0 || s->file_id >= 0)) {
    // The next stretch starts afresh: nothing of the last one is pending,
    // and the grant in hand gives it its first reads at once.
    s->handed = 0;
    s->skip = 0;
    s->request = 0;
    s->read_done = 0;
    s->error = 0;
    {
      std::lock_guard<std::mutex> hold(s->leaf);
      s->granted = 1;
      s->reads_left = std::max<int32_t>(1, Count(s, kLineFree));
    }
    s->state = kStmStarting;
    return;
  }
  std::lock_guard<std::mutex> hold(s->leaf);
  s->granted = 0;
  s->state = kStmFinishing;
}

void HandleFinishing(MwAuraStdStreamer* s) {
  if (!NothingOut(s)) return;
  ResetStream(s);
  LeaveAll(s);
  s->state = kStmEnded;
}

void HandleStopRequested(MwAuraStdStreamer* s) {
  mwFsStmIo_Close(s->io);
  s->state = kStmStopping;
}

void HandleStopping(MwAuraStdStreamer* s) {
  mwFsStmIo_Update(s->io);
  if (s->io->state == MWFS_STMIO_FAILED) mwFsStmIo_Close(s->io);
  if (s->io->state != MWFS_STMIO_CLOSED) return;
  // Blocks the consumer still holds come back before the sectors go.
  while (MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(&s->lines, kLineReading)) FreeBlock(s, b);
  if (s->consumer != nullptr && RecordsOut(s) > 0) return;
  ResetStream(s);
  LeaveAll(s);
  s->size = -1;
  s->state = s->error != 0 ? kStmError : kStmStopped;
}

void RunHandler(MwAuraStdStreamer* s) {
  RecycleAndSupply(s);
  switch (s->state) {
    case kStmStarting:
      HandleStarting(s);
      break;
    case kStmReading:
      HandleReading(s);
      break;
    case kStmWaitBlock:
      HandleWaitBlock(s);
      break;
    case kStmAllRead:
      HandleAllRead(s);
      break;
    case kStmClosing:
      HandleClosing(s);
      break;
    case kStmNextFile:
      HandleNextFile(s);
      break;
    case kStmFinishing:
      HandleFinishing(s);
      break;
    case kStmStopRequested:
      HandleStopRequested(s);
      break;
    case kStmStopping:
      HandleStopping(s);
      break;
    default:
      break;
  }
  RecycleAndSupply(s);
}

// Waits (bounded) until the file-stream object is closed.
void CloseAndWait(MwAuraStdStreamer* s) {
  mwFsStmIo_Close(s->io);
  const auto deadline = std::chrono::steady_clock::now() + kStmCloseWait;
  while (s->io->state != MWFS_STMIO_CLOSED && std::chrono::steady_clock::now() < deadline) {
    mwFsStmIo_Update(s->io);
    if (s->io->state == MWFS_STMIO_FAILED) mwFsStmIo_Close(s->io);
    if (s->io->state != MWFS_STMIO_CLOSED) {
      mwFsLoader_ExecuteServer();  // a file system without device threads needs the steps
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// ---- The interface's forwarding -----------------------------------------------------

MwAuraStdStreamer* Std(void* p) { return static_cast<MwAuraStdStreamer*>(p); }

const MwAuraStreamerInterface kStdStreamerInterface = {
    mwAuraStdStreamer_CalculateWorkSize,
    [](const MwAuraStreamerConfig* c, void* w, int32_t n) -> void* {
      return mwAuraStdStreamer_Create(c, w, n);
    },
    [](void* p) { mwAuraStdStreamer_Destroy(Std(p)); },
    [](void*) {},
    [](void* p, MwAuraBlockQueue* q) { mwAuraStdStreamer_AttachQueue(Std(p), q); },
    [](void* p) { mwAuraStdStreamer_Execute(Std(p)); },
    [](void* p, const MwAuraStreamerFile* f) { mwAuraStdStreamer_SetFile(Std(p), f); },
    [](void* p, MwAuraStreamerEofCallback f, void* u) {
      mwAuraStdStreamer_SetEofCallback(Std(p), f, u);
    },
    [](void* p) { mwAuraStdStreamer_SetDefaultBitRate(Std(p)); },
    [](void* p, float r) { mwAuraStdStreamer_SetBitRate(Std(p), r); },
    [](void* p) { mwAuraStdStreamer_Start(Std(p)); },
    [](void* p) { mwAuraStdStreamer_Stop(Std(p)); },
    [](void* p) { return mwAuraStdStreamer_GetStatus(Std(p)); },
    [](void* p) { return p; },
    [](void* p) { return mwAuraStdStreamer_GetBitRate(Std(p)); },
    [](void* p) { return mwAuraStdStreamer_GetBufferedBytes(Std(p)); },
    [](void* p, MwAuraStreamingCache* c) { mwAuraStdStreamer_SetStreamingCache(Std(p), c); },
    [](void* p) { return mwAuraStdStreamer_TakeStreamingCache(Std(p)); },
    [](void* p) { return mwAuraStdStreamer_GetCacheEntry(Std(p)); },
    [](void* p) { return mwAuraStdStreamer_GetFileSize(Std(p)); },
    [](void* p) { return mwAuraStdStreamer_IsAllRead(Std(p)); },
};

std::atomic<const MwAuraStreamerInterface*> g_streamer_interface{nullptr};

}  // namespace

const MwAuraStreamerInterface* mwAuraStdStreamer_GetInterface() { return &kStdStreamerInterface; }

const MwAuraStreamerInterface* mwAuraStreamer_GetInterface() {
  const MwAuraStreamerInterface* table = g_streamer_interface.load();
  if (table != nullptr) return table;
  const MwAuraStreamerInterface* expected = nullptr;
  g_streamer_interface.compare_exchange_strong(expected, &kStdStreamerInterface);
  return g_streamer_interface.load();
}

void mwAuraStreamer_SetInterface(const MwAuraStreamerInterface* table) {
  g_streamer_interface.store(table != nullptr ? table : &kStdStreamerInterface);
}

int32_t mwAuraStdStreamer_CalculateWorkSize(const MwAuraStreamerConfig*) {
  return mwFsStmIo_CalculateWorkSize() +
         static_cast<int32_t>(mwAlignUp(sizeof(MwAuraStdStreamer), 8)) + 8;
}

MwAuraStdStreamer* mwAuraStdStreamer_Create(const MwAuraStreamerConfig* config, void* work,
                                            int32_t work_size) {
  if (work == nullptr || work_size < mwAuraStdStreamer_CalculateWorkSize(config)) return nullptr;
  MwAuraStdStreamer* s = new (mwAlignPtr(work, 8)) MwAuraStdStreamer();
  s->cs = mwCs_Create(s->cs_work, sizeof s->cs_work);
  if (s->cs == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09030301B:Failed in mwCs_Create().");
    s->~MwAuraStdStreamer();
    return nullptr;
  }
  uint8_t* io_work = reinterpret_cast<uint8_t*>(s) + mwAlignUp(sizeof(MwAuraStdStreamer), 8);
  s->io = mwFsStmIo_Create(config != nullptr ? config->words[0] : 0, io_work,
                           mwFsStmIo_CalculateWorkSize());
  if (s->io == nullptr) {
    mwCs_Destroy(s->cs);
    s->~MwAuraStdStreamer();
    return nullptr;
  }
  s->last_word = config != nullptr ? config->words[4] : 0;
  s->size = -1;
  s->file_size = -1;
  s->file_id = -1;
  s->bit_rate = MW_AURA_STREAMER_DEFAULT_BIT_RATE;
  mwAuraBlockLists_Clear(&s->lines);
  for (MwAuraBlock& r : s->records) mwAuraBlock_Init(&r, 1);
  return s;
}

void mwAuraStdStreamer_Destroy(MwAuraStdStreamer* s) {
  if (s == nullptr) return;
  {
    MwCsLock lock(s->cs);
    if (s->state != kStmStopped && s->io->state != MWFS_STMIO_CLOSED) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010052701:Forced Stream I/O closing.");
      CloseAndWait(s);
    }
    while (MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(&s->lines, kLineReading))
      FreeBlock(s, b);
    ResetStream(s);
    LeaveAll(s);
  }
  // The loader waits out anything the device still does with it.
  mwFsStmIo_Destroy(s->io);
  mwCs_Destroy(s->cs);
  s->~MwAuraStdStreamer();
}

void mwAuraStdStreamer_AttachQueue(MwAuraStdStreamer* s, MwAuraBlockQueue* consumer) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  s->consumer = consumer;
  if (consumer == nullptr) return;
  for (MwAuraBlock& r : s->records) {
    mwAuraBlock_SetHome(&r, consumer, MW_AURA_STREAMER_QUEUE_FREE);
    if (r.queued_in == nullptr) mwAuraBlockQueue_Append(consumer, MW_AURA_STREAMER_QUEUE_FREE, &r);
  }
}

void mwAuraStdStreamer_SetFile(MwAuraStdStreamer* s, const MwAuraStreamerFile* file) {
  if (s == nullptr || file == nullptr) return;
  MwCsLock lock(s->cs);
  if (s->state >= kStmStarting && s->state <= kStmClosing && s->size >= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09011602B:File information is already set.");
    return;
  }
  if (file->path != nullptr && file->file_id >= 0) return;
  if (s->state == kStmNextFile && s->entry != nullptr) {
    const bool same = file->path != nullptr
                          ? s->has_path != 0 && std::strcmp(file->path, s->entry->path) == 0
                          : s->has_path == 0 && file->file_id == s->entry->file_id;
    if (!same) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E11071101B:seamless playback is not allowed on using streaming cache.");
      s->size = -1;
      return;
    }
  }
  if (file->path == nullptr && file->file_id < 0) return;
  s->binder = file->binder;
  s->has_path = file->path != nullptr ? 1 : 0;
  if (file->path != nullptr)
    std::snprintf(s->path, sizeof s->path, "%s", file->path);
  else
    s->path[0] = '\0';
  s->offset = file->offset;
  s->size = file->size;
  s->file_id = file->path != nullptr ? -1 : file->file_id;
  s->tag = file->tag;
  ReleaseEntry(s);
  int32_t result = MW_RESULT_OK;
  if (s->io->state == MWFS_STMIO_CLOSED)
    result = file->path != nullptr ? mwFsStmIo_RegisterFile(s->io, file->binder, file->path)
                                   : mwFsStmIo_RegisterFileById(s->io, file->binder, file->file_id);
  if (result != MW_RESULT_OK) {
    // The file cannot be found: the start fails with the stream.
    s->error = 1;
  }
}

void mwAuraStdStreamer_SetEofCallback(MwAuraStdStreamer* s, MwAuraStreamerEofCallback callback,
                                      void* user) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  s->eof = callback;
  s->eof_user = user;
}

void mwAuraStdStreamer_SetBitRate(MwAuraStdStreamer* s, float bits_per_second) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  const float rate = bits_per_second > 0.0f ? bits_per_second : 0.0f;
  RebookRate(s, rate);
  if (s->sbuf != nullptr) mwAuraSbuf_UpdateBitRate(s->sbuf, rate);
  s->bit_rate = rate;
  s->rate_given = 1;
}

void mwAuraStdStreamer_SetDefaultBitRate(MwAuraStdStreamer* s) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  const float rate = MW_AURA_STREAMER_DEFAULT_BIT_RATE;
  RebookRate(s, rate);
  if (s->sbuf != nullptr) mwAuraSbuf_UpdateBitRate(s->sbuf, rate);
  s->bit_rate = rate;
  s->rate_given = 0;
}

float mwAuraStdStreamer_GetBitRate(MwAuraStdStreamer* s) {
  if (s == nullptr) return 0.0f;
  MwCsLock lock(s->cs);
  return s->bit_rate;
}

void mwAuraStdStreamer_Start(MwAuraStdStreamer* s) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  if (s->state == kStmEnded) {
    ResetStream(s);
    s->state = kStmStopped;
  }
  if (s->state != kStmStopped) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08122500B:MwAuraStdStreamer is already started.");
    return;
  }
  s->handed = 0;
  const bool failed = s->error != 0;
  s->error = 0;
  if (failed || s->size < -1 || (s->has_path == 0 && s->file_id < 0)) {
    s->state = kStmError;
    return;
  }
  // Registering with the bandwidth manager only warns when the device is
  // asked for too much; the stream reads when the manager requests it.
  if (s->scheduled != 0) mwSbuf_UnregisterStream(&s->bandwidth, kStmDevice);  // never twice
  {
    std::lock_guard<std::mutex> hold(s->leaf);
    s->booked_rate = s->bit_rate;
    s->read_request = 0;
    s->seen = {};
    s->seen.active = 1;
  }
  s->bandwidth = MwSbufStreamEntry{0.0f, &kStreamerBandwidthOps, s, nullptr};
  s->scheduled = mwSbuf_RegisterStream(&s->bandwidth, kStmDevice);
  s->sbuf = mwAuraSbuf_RegisterStream(mwAuraSbuf_GetFirstId(), &kStreamerSbufOps, s, s->bit_rate,
                                      MW_AURA_STREAMER_MAX_BLOCKS);
  if (s->sbuf == nullptr) {
    LeaveAll(s);
    mwFsStmIo_Close(s->io);
    s->state = kStmError;
    return;
  }
  std::lock_guard<std::mutex> hold(s->leaf);
  s->granted = 0;
  s->reads_left = 0;
  s->state = kStmStarting;
}

void mwAuraStdStreamer_Stop(MwAuraStdStreamer* s) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  switch (s->state) {
    case kStmStopped:
    case kStmStopRequested:
      return;
    case kStmEnded:
    case kStmError:
      ResetStream(s);
      LeaveAll(s);
      mwFsStmIo_Close(s->io);
      s->size = -1;
      s->error = 0;
      s->state = kStmStopped;
      return;
    default: {
      std::lock_guard<std::mutex> hold(s->leaf);
      s->state = kStmStopRequested;
    }
  }
}

void mwAuraStdStreamer_Execute(MwAuraStdStreamer* s) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  for (int32_t guard = 0; guard < 64; ++guard) {
    const int32_t before = s->state;
    RunHandler(s);
    if (s->state == before) break;
  }
  Publish(s);
}

int32_t mwAuraStdStreamer_GetStatus(MwAuraStdStreamer* s) {
  if (s == nullptr) return MW_AURA_STREAMER_STATUS_ERROR;
  MwCsLock lock(s->cs);
  if (s->state == kStmStopped) return MW_AURA_STREAMER_STATUS_STOP;
  if (s->state >= kStmStarting && s->state <= kStmStopping) return MW_AURA_STREAMER_STATUS_WORKING;
  if (s->state == kStmEnded) return MW_AURA_STREAMER_STATUS_END;
  return MW_AURA_STREAMER_STATUS_ERROR;
}

int32_t mwAuraStdStreamer_GetBufferedBytes(MwAuraStdStreamer* s) {
  if (s == nullptr) return 0;
  MwCsLock lock(s->cs);
  return static_cast<int32_t>(std::min<int64_t>(Buffered(s), INT32_MAX));
}

int32_t mwAuraStdStreamer_IsAllRead(MwAuraStdStreamer* s) {
  if (s == nullptr) return 0;
  MwCsLock lock(s->cs);
  return s->state == kStmAllRead || s->state == kStmFinishing || s->state == kStmEnded ? 1 : 0;
}

int64_t mwAuraStdStreamer_GetFileSize(MwAuraStdStreamer* s) {
  if (s == nullptr) return -1;
  MwCsLock lock(s->cs);
  return s->file_size;
}

int32_t mwAuraStdStreamer_GetBlockCount(MwAuraStdStreamer* s) {
  return s != nullptr ? s->block_count.load() : 0;
}

int64_t mwAuraStdStreamer_GetReadCount(MwAuraStdStreamer* s) {
  if (s == nullptr) return 0;
  MwCsLock lock(s->cs);
  return s->reads;
}

void mwAuraStdStreamer_SetStreamingCache(MwAuraStdStreamer* s, MwAuraStreamingCache* cache) {
  if (s == nullptr) return;
  MwCsLock lock(s->cs);
  if (s->cache != cache) ReleaseEntry(s);
  s->cache = cache;
}

MwAuraStreamingCache* mwAuraStdStreamer_TakeStreamingCache(MwAuraStdStreamer* s) {
  if (s == nullptr) return nullptr;
  MwCsLock lock(s->cs);
  ReleaseEntry(s);
  MwAuraStreamingCache* cache = s->cache;
  s->cache = nullptr;
  return cache;
}

MwAuraStreamingCacheEntry* mwAuraStdStreamer_GetCacheEntry(MwAuraStdStreamer* s) {
  if (s == nullptr) return nullptr;
  MwCsLock lock(s->cs);
  return s->entry;
}

// ---- The streaming cache ------------------------------------------------------------

namespace {
constexpr int64_t kCacheUnit = MW_AURA_STREAMER_BLOCK_SIZE;

int64_t CacheHeader(int32_t max_entries) {
  return static_cast<int64_t>(mwAlignUp(sizeof(MwAuraStreamingCache), 8)) + 8 +
         static_cast<int64_t>(sizeof(MwAuraStreamingCacheEntry)) * max_entries;
}

// The oldest entry in use (in allocation order), or null.
MwAuraStreamingCacheEntry* OldestEntry(MwAuraStreamingCache* c) {
  MwAuraStreamingCacheEntry* oldest = nullptr;
  for (int32_t i = 0; i < c->max_entries; ++i) {
    MwAuraStreamingCacheEntry* e = &c->entries[i];
    if (e->used != 0 && (oldest == nullptr || e->order < oldest->order)) oldest = e;
  }
  return oldest;
}
}  // namespace

int32_t mwAuraStreamingCache_CalculateWorkSize(int32_t max_entries, int64_t data_size) {
  if (max_entries <= 0 || data_size < kCacheUnit) return MW_RESULT_NG;
  const int64_t size = CacheHeader(max_entries) + data_size / kCacheUnit * kCacheUnit;
  return size > 0x7FFFFFFF ? MW_RESULT_NG : static_cast<int32_t>(size);
}

MwAuraStreamingCache* mwAuraStreamingCache_Create(int32_t max_entries, int64_t data_size,
                                                  void* work, int32_t work_size) {
  const int32_t need = mwAuraStreamingCache_CalculateWorkSize(max_entries, data_size);
  if (need < 0 || work == nullptr || work_size < need) return nullptr;
  MwAuraStreamingCache* c = new (mwAlignPtr(work, 8)) MwAuraStreamingCache();
  c->entries = reinterpret_cast<MwAuraStreamingCacheEntry*>(
      reinterpret_cast<uint8_t*>(c) + mwAlignUp(sizeof(MwAuraStreamingCache), 8));
  std::memset(c->entries, 0, sizeof(MwAuraStreamingCacheEntry) * static_cast<size_t>(max_entries));
  c->max_entries = max_entries;
  c->data = reinterpret_cast<uint8_t*>(c->entries + max_entries);
  c->size = data_size / kCacheUnit * kCacheUnit;
  return c;
}

void mwAuraStreamingCache_Destroy(MwAuraStreamingCache* c) {
  if (c != nullptr) c->~MwAuraStreamingCache();
}

MwAuraStreamingCacheEntry* mwAuraStreamingCache_Find(MwAuraStreamingCache* c, MwFsBinderObj* binder,
                                                     const char* path, int32_t file_id,
                                                     int64_t offset, int64_t size) {
  if (c == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(c->lock);
  MwAuraStreamingCacheEntry* found = nullptr;
  for (int32_t i = 0; i < c->max_entries; ++i) {
    MwAuraStreamingCacheEntry* e = &c->entries[i];
    if (e->used == 0 || e->binder != binder) continue;
    if (path != nullptr ? std::strcmp(e->path, path) != 0 || e->path[0] == '\0'
                        : e->path[0] != '\0' || e->file_id != file_id)
      continue;
    if (e->offset > offset) continue;
    if (size >= 0 && offset + size > e->offset + e->size) continue;
    if (!EntryComplete(*e)) continue;
    if (found == nullptr || e->order < found->order) found = e;
  }
  return found;
}

MwAuraStreamingCacheEntry* mwAuraStreamingCache_Allocate(MwAuraStreamingCache* c, int64_t size) {
  if (c == nullptr || size <= 0) return nullptr;
  std::lock_guard<std::mutex> hold(c->lock);
  const int64_t rounded = (size + kCacheUnit - 1) / kCacheUnit * kCacheUnit;
  if (rounded > c->size) return nullptr;
  // Where the new entry goes in the ring (-1: no room yet). Entries lie in
  // allocation order from the oldest's start to the write position.
  auto place = [&]() -> int64_t {
    MwAuraStreamingCacheEntry* oldest = OldestEntry(c);
    if (oldest == nullptr) {
      c->write = 0;
      return 0;
    }
    const int64_t head = oldest->data - c->data;
    if (head < c->write) {
      if (c->size - c->write >= rounded) return c->write;
      return head >= rounded ? 0 : -1;
    }
    return head - c->write >= rounded ? c->write : -1;
  };
  // What releasing every unused entry from the head would give at most.
  int64_t releasable = 0;
  for (int32_t i = 0; i < c->max_entries; ++i)
    if (c->entries[i].used != 0) releasable += c->entries[i].allocated;
  if (rounded > c->size - releasable) {
    int64_t unused_head = 0;
    std::vector<MwAuraStreamingCacheEntry*> order;
    for (int32_t i = 0; i < c->max_entries; ++i)
      if (c->entries[i].used != 0) order.push_back(&c->entries[i]);
    std::sort(order.begin(), order.end(),
              [](const MwAuraStreamingCacheEntry* a, const MwAuraStreamingCacheEntry* b) {
                return a->order < b->order;
              });
    for (MwAuraStreamingCacheEntry* e : order) {
      if (e->refs > 0) break;
      unused_head += e->allocated;
    }
    if (rounded > c->size - releasable + unused_head) return nullptr;
  }
  MwAuraStreamingCacheEntry* slot = nullptr;
  for (int32_t i = 0; i < c->max_entries && slot == nullptr; ++i)
    if (c->entries[i].used == 0) slot = &c->entries[i];
  int64_t at = place();
  while (at < 0 || slot == nullptr) {
    MwAuraStreamingCacheEntry* oldest = OldestEntry(c);
    if (oldest == nullptr || oldest->refs > 0) return nullptr;
    *oldest = MwAuraStreamingCacheEntry{};
    if (slot == nullptr) slot = oldest;
    at = place();
  }
  *slot = MwAuraStreamingCacheEntry{};
  slot->used = 1;
  slot->order = c->next_order++;
  slot->data = c->data + at;
  slot->allocated = rounded;
  slot->units = static_cast<int32_t>(rounded / kCacheUnit);
  slot->file_id = -1;
  c->write = at + rounded;
  return slot;
}

int32_t mwAuraStreamingCache_GetEntryCount(MwAuraStreamingCache* c) {
  if (c == nullptr) return 0;
  std::lock_guard<std::mutex> hold(c->lock);
  int32_t n = 0;
  for (int32_t i = 0; i < c->max_entries; ++i) n += c->entries[i].used != 0 ? 1 : 0;
  return n;
}

int64_t mwAuraStreamingCache_GetFreeBytes(MwAuraStreamingCache* c) {
  if (c == nullptr) return 0;
  std::lock_guard<std::mutex> hold(c->lock);
  int64_t used = 0;
  for (int32_t i = 0; i < c->max_entries; ++i) used += c->entries[i].allocated;
  return c->size - used;
}

int32_t mwAuraBpkHeader_Read(MwBpkHeader* header, const void* bytes) {
  if (header == nullptr || bytes == nullptr) return -1;
  // The header chunk is at most 2048 bytes: its tables fit in a few times that.
  alignas(16) uint8_t arena[16 * 1024];
  MwCheap* heap = CHeapCreate(arena, sizeof arena);
  if (heap == nullptr) return -1;
  MwBpkAllocator allocator{};
  mwBpkAnalyzer_MakeHeapAllocator(heap, &allocator);
  int32_t files = 0;
  if (mwBpkAnalyzer_ReadHeader(&files, header, bytes, 2048, &allocator, nullptr) != 1) return -1;
  return files;
}

// ---- Streamer cores ------------------------------------------------------------

int32_t mwStreamerCore_CalculateWorkSize(const MwStreamerCoreInterface* ops, const void* config) {
  if (ops == nullptr || ops->work_size == nullptr) return -1;
  const int32_t size = ops->work_size(config);
  if (size < 0 || size > INT32_MAX - MW_STREAMER_CORE_HEADER_SIZE) return -1;
  return size + MW_STREAMER_CORE_HEADER_SIZE;
}

MwStreamerCore* mwStreamerCore_Create(const MwStreamerCoreInterface* ops, const void* config,
                                      void* object, int32_t size) {
  if (ops == nullptr || ops->create == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010041621", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (object == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010041622", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  const int32_t need = mwStreamerCore_CalculateWorkSize(ops, config);
  if (need < 0 || size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010041623", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  auto* c = static_cast<MwStreamerCore*>(object);
  *c = MwStreamerCore{};
  c->identity = ops->identify != nullptr ? ops->identify() : 0;
  c->core = ops->create(static_cast<uint8_t*>(object) + MW_STREAMER_CORE_HEADER_SIZE,
                        size - MW_STREAMER_CORE_HEADER_SIZE, config);
  if (c->core == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010041604:failed creation streamer core.");
    return nullptr;
  }
  c->self = c;
  return c;
}

void mwStreamerCore_Destroy(const MwStreamerCoreInterface* ops, MwStreamerCore* object) {
  if (ops == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010041625", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (object == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010041606", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (object->self != object || object->core == nullptr) return;  // never made, or destroyed
  if (ops->destroy != nullptr) ops->destroy(object->core);
  object->core = nullptr;
  object->self = nullptr;
}

namespace {

int32_t StdCoreWorkSize(const void* config) {
  return mwAuraStdStreamer_CalculateWorkSize(static_cast<const MwAuraStreamerConfig*>(config));
}
void* StdCoreCreate(void* work, int32_t size, const void* config) {
  return mwAuraStdStreamer_Create(static_cast<const MwAuraStreamerConfig*>(config), work, size);
}
void StdCoreDestroy(void* core) {
  mwAuraStdStreamer_Destroy(static_cast<MwAuraStdStreamer*>(core));
}
uintptr_t StdCoreIdentify() { return MW_AURA_STD_STREAMER_IDENTITY; }

const MwStreamerCoreInterface kStdStreamerCore = {StdCoreWorkSize, StdCoreCreate, StdCoreDestroy,
                                                  StdCoreIdentify};

}  // namespace

const MwStreamerCoreInterface* mwAuraStdStreamer_GetCoreInterface() { return &kStdStreamerCore; }
