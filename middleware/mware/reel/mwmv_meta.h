#pragma once
// Movie metadata and subtitle data.
//
// After the header section a movie may carry a metadata section: chunks of
// payload type 3, each one @UTF table, named by the chunk's signature:
//   '@SFV' / '@ALP'  seek index of the video / alpha stream, one row per
//                    entry in stream order: "ofs_byte" (first column, 64-bit
//                    byte offset in the file) and "ofs_frmid" (frame id);
//   '@CUE'           cue points: "name" (data), "parameter" (data), "time"
//                    (64-bit ticks of the cue header's time unit), "cue_type";
//   '@SFA'           row 0 "hqa_header" (data): the HQA header of the track
//                    named by the chunk's channel.
// A section end (type 2) closes the section; stream data (type 0) after it
// also ends the analysis and stays where it is.
//
// The core player keeps the metadata in a ring buffer it asks the
// application for (MwMvMetaWorkCallback); the tables found there are recorded
// in place (MwMvMetadata), so the buffer must live as long as the record.
// A chunk the ring has split at its end is joined into a block of the
// player's heap that the record keeps until mwMvMeta_Release.
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/reel/mwmv_header.h"

struct MwHeapInterface;
struct MwSj;

// One cue point. Name and parameter point into the cue table's bytes (null
// when empty).
struct MwMvEventPoint {
  const uint8_t* name;
  uint32_t name_size;
  uint64_t time;       // ticks
  uint64_t time_unit;  // ticks per second (the cue header's)
  uint32_t cue_type;
  const uint8_t* parameter;
  uint32_t parameter_size;
  uint32_t fired;  // calls made for the point (the easy player counts them)
};

// A metadata table in place: its bytes and rows (null and 0: none).
struct MwMvMetaTable {
  const uint8_t* table;
  uint32_t size;
  uint32_t rows;
};

inline constexpr int32_t MW_MV_META_MAX_JOINED = 8;

struct MwMvMetadata {
  MwMvMetaTable video_index;
  MwMvMetaTable alpha_index;
  MwMvMetaTable cue_table;
  MwMvEventPoint* events;  // the event table (capacity entries), or null
  uint32_t event_capacity;
  uint32_t num_events;  // the cue table's rows
  struct {
    const uint8_t* data;
    uint16_t size;
  } hqa_header[MW_MV_MAX_AUDIO_TRACKS];
  uint32_t chunk_count;  // metadata chunks met
  int32_t complete;
  int32_t error;  // set with the report that stopped the analysis
  MwHeapInterface* heap;
  uint8_t* joined[MW_MV_META_MAX_JOINED];
  int32_t num_joined;
};

// A clean record whose event table is events (capacity entries; null and 0
// without a cue stream). Split chunks are joined in heap.
void mwMvMeta_Reset(MwMvMetadata* meta, MwHeapInterface* heap, MwMvEventPoint* events,
                    uint32_t capacity);
// Frees the joined blocks; the record's tables are then gone.
void mwMvMeta_Release(MwMvMetadata* meta);

// The metadata buffer's size: the video metadata size + 2048, plus the
// alpha, cue and audio tracks' metadata sizes of the streams the movie has,
// raised to waiting_bytes (what the two header buffers still hold) when that
// is larger.
uint32_t mwMvMeta_CalculateBufferSize(const MwMvMovieHeader* header, uint32_t waiting_bytes);

// ---- The buffers from the application ------------------------------------------

// allocate(user, bytes) -> block or null; free(user, block).
struct MwMvMetaWorkCallback {
  void* (*allocate)(void* user, uint32_t size);
  void (*free)(void* user, void* block);
  void* user;
};

struct MwMvMetaBuffers {
  void* buffer_work;
  MwSj* buffer;  // the metadata ring (no extra area, 64-byte aligned)
  MwMvEventPoint* events;
  uint32_t event_capacity;
};

// Asks the application for the metadata ring of mwMvMeta_CalculateBufferSize
// bytes and, when the movie has a cue stream, for the event table (total
// points entries). 1 done; 0 after "E10052103M:NULL pointer is paased from
// the MetaWorkCallback by app." (no ring) or "E10052104M:..." (no event
// table; the ring is given back), or when the ring cannot be built.
int32_t mwMvMeta_AllocateBuffers(const MwMvMetaWorkCallback* callback,
                                 const MwMvMovieHeader* header, uint32_t waiting_bytes,
                                 MwMvMetaBuffers* out);
// Destroys the ring and gives both blocks back (either may be missing).
void mwMvMeta_FreeBuffers(const MwMvMetaWorkCallback* callback, MwMvMetaBuffers* buffers);

// ---- Header steps ------------------------------------------------------------------

// Without a metadata callback: the video's metadata count becomes 0 and the
// section-end and metadata chunks waiting on line 1 of header_sj go to its
// line 2. 1 once a chunk of another kind (stream data) is first on line 1
// (left there); 0 when the line ran dry first (call again with more).
int32_t mwMvMeta_SkipSection(MwSj* header_sj, MwMvMovieHeader* header);

// One whole metadata-section chunk (head, payload, filler) into the record:
// 0 analysed, go on; 1 the section end after at least one metadata chunk
// (analysis complete); 2 stream data: the section is over and the chunk is
// not taken; -1 refused (reported; error flag set): a cue table with more
// rows than the event table holds, or a table that cannot be read.
int32_t mwMvMeta_AnalyzeChunk(const uint8_t* chunk, size_t length, const MwMvMovieHeader* header,
                              MwMvMetadata* meta);
// The chunks waiting on line 1 of header_sj into the record (analysed ones go
// to line 2): 1 complete, 0 call again with more, -1 refused.
int32_t mwMvMeta_ExecuteAnalysis(MwSj* header_sj, const MwMvMovieHeader* header,
                                 MwMvMetadata* meta);

// ---- Seek index --------------------------------------------------------------------

// The entry to start from for frame_id: the last row whose "ofs_frmid" is
// not above it, or offset 0 with the first row's frame id when every row is
// past it. 1 found; 0 for a table that cannot be read or has no rows
// (offset 0, frame 0).
int32_t mwMvMeta_SeekByFrame(MwHeapInterface* heap, const uint8_t* table, uint32_t size,
                             int32_t frame_id, uint64_t* offset, int32_t* frame);
// The first row whose "ofs_byte" is at or after byte_offset, or the first
// row when none is. 1 / 0 as above.
int32_t mwMvMeta_SeekByOffset(MwHeapInterface* heap, const uint8_t* table, uint32_t size,
                              uint64_t byte_offset, uint64_t* offset, int32_t* frame);

// ---- Subtitles ---------------------------------------------------------------------

// A subtitle chunk's payload (little-endian): channel, time unit (ticks per
// second), display time, duration (ticks), text size, text.
struct MwMvSubtitle {
  uint32_t channel;
  int32_t time_unit;
  int32_t display_time;
  int32_t duration;
  const uint8_t* text;
  uint32_t text_size;
};
inline constexpr int32_t MW_MV_SUBTITLE_HEAD_SIZE = 20;

// 1 with out filled; 0 when the payload is shorter than its head, or its
// text runs past the payload or is larger than max_text.
int32_t mwMvMeta_ParseSubtitle(const uint8_t* payload, size_t length, uint32_t max_text,
                               MwMvSubtitle* out);
// The display time of a subtitle of a joined movie: shifted by the whole
// seconds of the joined movie's start (count / unit); unit 0 leaves it.
int64_t mwMvMeta_ShiftSubtitleTime(int32_t display_time, int32_t time_unit, uint64_t start_count,
                                   uint64_t start_unit);
