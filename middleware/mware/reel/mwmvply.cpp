#include "middleware/mware/reel/mwmvply.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_workarea.h"
#include "middleware/mware/reel/mwadec.h"
#include "middleware/mware/reel/mwumf.h"

const char* const MW_MVPLY_VERSION_BANNER =
    "\nmwMvPly/PCx86 Ver.4.05.19 Build:Feb 22 2019 16:15:00\n";

namespace {

constexpr uint32_t kPlyReadAlignment = 64;
constexpr uint32_t kPlyReadBlock = 2048;
constexpr uint32_t kPlyMinReadBuffer = 10240;
constexpr int32_t kPlyHeaderNodes = 64;
constexpr int32_t kPlyMemoryNodes = 16;
constexpr int32_t kPlySubtitleNodes = 64;
// The header tables are parsed in a heap of their own. A split header chunk
// is joined there before its table is read, so the heap holds a whole
// header buffer besides the table's parse.
constexpr size_t kPlyParseHeapSize = 4 * MWMVPLY_HEADER_BUFFER_SIZE;
constexpr uint32_t kPlySigVideo = mwUmf_Signature("@SFV");
constexpr uint32_t kPlySigAlpha = mwUmf_Signature("@ALP");
constexpr uint32_t kPlySigSubtitle = mwUmf_Signature("@SBT");
constexpr uint32_t kPlySigDirectory = mwUmf_Signature("MWID");

struct PlyLibrary {
  std::mutex mutex;  // guards the count against concurrent starts
  int32_t count = 0;
  MwCs* decode_lock = nullptr;
  alignas(8) uint8_t decode_lock_work[MW_CS_WORK_SIZE]{};
};

PlyLibrary& PlyLib() {
  static PlyLibrary library;
  return library;
}

}  // namespace

struct MwMvPlyHandle {
  int32_t in_use;
  // Slice workers of this player's video decoders (none by default: the
  // decoder then decodes on the decode thread alone).
  MwMvDelegateParameters delegate;
  std::atomic<int32_t> status;
  std::atomic<int32_t> stop_requested;
  std::atomic<int32_t> stop_reason;
  int32_t input_blocked;
  int32_t input_terminated;
  int32_t container_recognised;
  int32_t container_refused;  // reported once; nothing more is analysed
  int32_t supply_end_told;    // the decoders know the input has ended
  int32_t truncation_reported;
  MwCs* cs;
  // Header analysis and its record; the header of the movie being played.
  MwMvHeaderAnalysis analysis;
  MwMvMovieHeader current;
  int32_t header_phase;  // 0 headers, 1 metadata set-up, 2 metadata, 3 done
  // The metadata section: the application's blocks, the ring and event
  // table obtained through them, and the record read from the ring (its
  // tables point into the ring, which nothing writes once it is read).
  MwMvMetaWorkCallback meta_callback;
  MwMvMetaBuffers meta_buffers;
  uint32_t meta_size;
  MwMvMetadata meta;
  int32_t meta_read;  // the section was read: the ring holds the bytes to play
  // Concatenated playback: the headers of the movie playing and of the one
  // that follows it in the same input.
  struct Slot {
    MwMvMovieHeader header;
    int32_t pending;
    int32_t audio_left;
    int32_t video_left;
    int32_t subtitle_left;
    int32_t alpha_left;
    uint64_t audio_offset;  // the movie's first sample in the joined timeline
  } slots[2];
  int32_t next_slot;    // receives the next movie's headers
  int32_t output_slot;  // the slot of the frames handed out
  int32_t joined;       // movies joined so far
  int32_t concat_rate_check;
  // Seek: the first frame wanted, the frame the supplied data begins with,
  // and whether the frames before the target have been skipped.
  int32_t seek_target;
  int32_t seek_data_start;
  int32_t seek_done;
  int32_t alpha_seek_start;  // the frame the supplied alpha data begins with
  int32_t alpha_seek_done;
  // Settings.
  MwMvInfoSettings info_settings;
  uint32_t framerate_override_n;
  uint32_t framerate_override_d;
  int32_t float_output;
  float fill_ratio;
  // Playback work.
  MwMvMovieInfo info;
  int32_t work_allocated;
  MwHeapInterface* allocator;
  MwHeap* own_heap;  // the heap over work given to AllocateWorkBufferWithWork
  // Buffers.
  MwSj* header_input;
  MwSj* header_output;
  MwSj* memory_input;
  MwSj* read_buffer;
  uint32_t read_size;
  uint32_t read_extra;
  int32_t fixed_flag;
  uint32_t fixed_size;
  MwSj* fixed_buffer;
  SjChunk lent;
  MwSj* lent_from;
  MwSj* subtitle;
  int32_t subtitle_channel;
  // Demultiplexer, decoders, audio.
  MwUmfDmx* dmx;
  int32_t dmx_started_for_play;
  MwVdec* video;
  MwVdec* alpha;  // the alpha stream's decoder (null: none)
  // The alpha frame taken with the video frame last handed out, until the
  // caller asks for it (mwMvPly_GetAlphaFrame) or takes the next frame.
  MwVdecAlphaFrameInfo partner;
  int32_t partner_held;
  MwMvPlyAmng* amng;
  MwMvPlyAudioHost host;
  MwHeap* parse_heap;
  // Input buffer information (as of the last update).
  uint32_t input_capacity;
  uint32_t input_buffered;
  uint32_t input_target;
  alignas(8) uint8_t cs_work[MW_CS_WORK_SIZE];
};

namespace {

// The partner of the video frame numbered `number`: the alpha frame at the
// head once the older ones are dropped; false while none is decoded.
bool PlyFindPartner(MwMvPlyHandle* h, int32_t number, MwVdecAlphaFrameInfo* a) {
  for (;;) {
    *a = MwVdecAlphaFrameInfo{};
    if (mwVdec_GetFrameInfo(h->alpha, a) == 0) return false;
    if (a->frame_number >= number) return true;
    if (mwVdec_GetFramePointer(h->alpha, a) == 0) return false;
    mwVdec_ReleaseFramePointer(h->alpha, a);
  }
}

// A partner nobody asked for goes back to its decoder.
void PlyReleasePartner(MwMvPlyHandle* h) {
  if (h->partner_held != 0 && h->alpha != nullptr)
    mwVdec_ReleaseFramePointer(h->alpha, &h->partner);
  h->partner_held = 0;
}

bool PlyFixed(const MwMvPlyHandle* h) { return h->fixed_flag != 0 && h->fixed_size != 0; }

// The buffer the header step reads now: the fixed read buffer, the
// metadata ring once the metadata section is being read, else the header
// input buffer.
MwSj* PlyHeaderSource(const MwMvPlyHandle* h) {
  if (PlyFixed(h)) return h->fixed_buffer;
  if (h->header_phase >= 1 && h->meta_buffers.buffer != nullptr) return h->meta_buffers.buffer;
  return h->header_input;
}

// Whether any stream of the movie announces metadata chunks.
bool PlyHasMetadata(const MwMvMovieHeader& m) {
  if (m.num_video > 0 && m.video.metadata_count > 0) return true;
  if (m.num_alpha > 0 && m.alpha.metadata_count > 0) return true;
  if (m.num_cue > 0 && m.cue.metadata_count > 0) return true;
  for (const MwMvAudioHeader& a : m.audio)
    if (a.num_channels != 0 && a.metadata_count > 0) return true;
  return false;
}

void PlySetStatus(MwMvPlyHandle* h, int32_t status) {
  h->status.store(status);
  h->host.status.store(status);
}

void PlyFail(MwMvPlyHandle* h, const char* text) {
  mwErr_Notify(MW_ERR_LEVEL_ERROR, text);
  if (h != nullptr) h->host.error.store(1);
}

size_t PlyRingWork(uint32_t size, uint32_t extra) {
  const MwSjRbfConfig c{1, size, extra, kPlyReadAlignment, nullptr};
  return mwSjRbf_CalculateWorkAreaSize(&c);
}

size_t PlyListWork(int32_t nodes) {
  const MwSjUniConfig c{1, 0, nodes};
  return mwSjUni_CalculateWorkAreaSize(&c);
}

// Lays the chunk's bytes into the free area of ring and appends them to its
// data line; false (nothing written) when the free area is too small.
bool PlyCopyInto(MwSj* ring, const SjChunk& chunk) {
  SjChunk space;
  mwSj_GetChunk(ring, 0, chunk.size, &space);
  if (space.data == nullptr || space.size < chunk.size) {
    mwSj_UngetChunk(ring, 0, &space);
    return false;
  }
  std::memcpy(space.data, chunk.data, chunk.size);
  mwSj_CommitWrite(ring, &space, chunk.size);
  return true;
}

// The codec module of a stream (id 0 counts as 1).
const MwMvCodecEntry* PlyCodec(uint32_t id) { return mwMvPly_FindCodec(id == 0 ? 1 : id); }

// Hands the player's slice workers to a new decoder: its processor mask
// (slot cpu_slot) and the workers' affinities and priorities (the next
// slot). Without workers the decoder keeps its own settings.
void PlyApplyDelegate(const MwMvPlyHandle* h, MwVdec* decoder, int32_t cpu_slot) {
  const MwMvDelegateParameters& d = h->delegate;
  if (d.count <= 0) return;
  mwVdec_CallSlot(decoder, cpu_slot, d.cpu_mask);
  mwVdec_CallSlot(decoder, cpu_slot + 1, static_cast<uintptr_t>(d.count),
                  reinterpret_cast<uintptr_t>(d.affinity_masks),
                  reinterpret_cast<uintptr_t>(d.priorities));
}

MwVdecCreateConfig PlyVideoConfig(const MwMvPlyHandle* h, const MwMvMovieInfo* info) {
  MwVdecCreateConfig c{};
  c.max_width = static_cast<int32_t>(info->video.width);
  c.max_height = static_cast<int32_t>(info->video.height);
  c.num_frame_pools = static_cast<int32_t>(info->video.num_frame_pool);
  c.ring_address = nullptr;
  c.ring_size = h->read_size;
  c.extra_size = h->read_extra;
  return c;
}

MwVdecCreateConfig PlyAlphaConfig(const MwMvPlyHandle* h, const MwMvMovieInfo* info) {
  MwVdecCreateConfig c = PlyVideoConfig(h, info);
  c.max_width = static_cast<int32_t>(info->alpha.width);
  c.max_height = static_cast<int32_t>(info->alpha.height);
  return c;
}

// Read buffer size and extra area for an info (not in fixed mode).
void PlyReadSizes(const MwMvPlyHandle* h, const MwMvMovieInfo* info, uint32_t* size,
                  uint32_t* extra) {
  uint64_t s = 0;
  if (info->read_buffer_size != -1) {
    s = static_cast<uint32_t>(std::max(info->read_buffer_size, 0));
  } else {
    const float bytes = static_cast<float>(info->avbps / 8u) * h->info_settings.buffering_time;
    s = std::max<uint64_t>(bytes > 0.0f ? static_cast<uint64_t>(bytes) : 0u, info->min_buffer_size);
  }
  s = std::max<uint64_t>(s, kPlyMinReadBuffer);
  s = (s + kPlyReadBlock) & ~uint64_t{kPlyReadBlock - 1};
  *size = static_cast<uint32_t>(std::min<uint64_t>(s, MW_MV_MAX_BUFFER_SIZE));
  // The extra area lets a whole chunk be read in one piece wherever the ring
  // stands: the decoders read their chunks in place.
  *extra = std::min(std::max(info->max_chunk_size, kPlyMinReadBuffer), *size);
}

// True when the bytes waiting on the input's data line are fewer than the
// chunk at their head needs (filler bytes are the demultiplexer's).
bool PlyEndsInsideChunk(MwSj* input) {
  const uint32_t remaining = mwSj_GetDataSize(input, 1);
  if (remaining == 0) return false;
  SjChunk a;
  mwSj_GetChunk(input, 1, MW_SJ_ALL, &a);
  if (a.data == nullptr) return false;
  bool short_chunk = false;
  if (a.data[0] != 0) {
    if (remaining < 16) {
      short_chunk = true;
    } else if (a.size >= 16) {
      uint32_t signature = 0, size = 0;
      mwUmf_ReadSignatureAndSize(a.data, a.size, &signature, &size);
      short_chunk = uint64_t{remaining} < uint64_t{size} + 8;
    }
  }
  mwSj_UngetChunk(input, 1, &a);
  return short_chunk;
}

// ---- Reset ----

void PlyReset(MwMvPlyHandle* h) {
  mwMvPlyAmng_Stop(h->amng);
  mwUmfDmx_Stop(h->dmx);
  mwSj_Reset(h->header_input);
  mwSj_Reset(h->memory_input);
  mwSj_Reset(h->read_buffer);
  mwSj_Reset(h->header_output);
  mwSj_Reset(h->subtitle);
  mwMvPlyAmng_Reset(h->amng);
  h->lent = SjChunk{nullptr, 0};
  h->lent_from = nullptr;
  h->container_recognised = 0;
  h->container_refused = 0;
  h->supply_end_told = 0;
  h->truncation_reported = 0;
  h->dmx_started_for_play = 0;
  h->host.num_dmx_outputs = 0;
  h->host.input_ended = 0;
  h->host.audio_at_seek = 0;
  h->host.seek_frame = 0;
  h->host.error.store(0);
  h->header_phase = 0;
  // The metadata tables go; the ring and the event table stay with the
  // handle until the next movie's set-up.
  mwMvMeta_Release(&h->meta);
  h->meta_read = 0;
  std::memset(h->host.hqa_headers, 0, sizeof h->host.hqa_headers);
  std::memset(h->host.hqa_header_sizes, 0, sizeof h->host.hqa_header_sizes);
  h->seek_target = 0;
  h->seek_data_start = 0;
  h->seek_done = 0;
  h->alpha_seek_start = 0;
  h->alpha_seek_done = 0;
  h->framerate_override_n = 0;
  h->framerate_override_d = 1;
}

// ---- Container check and demultiplexing ----

void PlyDemuxStep(MwMvPlyHandle* h) {
  const int32_t s = h->status.load();
  if (s == MWMVPLY_STATUS_HEADER_DECODED) return;
  if (h->container_refused) return;
  if (!h->container_recognised) {
    if (s != MWMVPLY_STATUS_DECODING_HEADER || h->analysis.analysed_chunks != 0) return;
    MwSj* input = PlyFixed(h) ? h->read_buffer : h->header_input;
    SjChunk head;
    mwSj_GetChunk(input, 1, 4, &head);
    const bool enough = head.data != nullptr && head.size >= 4;
    const bool mwid = enough && std::memcmp(head.data, "MWID", 4) == 0;
    if (head.data != nullptr) mwSj_UngetChunk(input, 1, &head);
    if (!enough) return;
    if (!mwid) {
      h->container_refused = 1;
      PlyFail(h, "E07020701M:Input is not MW Movie data.");
      return;
    }
    h->container_recognised = 1;
  }
  mwUmfDmx_ExecuteMain(h->dmx);
  const int32_t d = mwUmfDmx_GetStatus(h->dmx);
  if (d == MW_UMF_DMX_ERROR) {
    h->host.error.store(1);  // the demultiplexer reported the cause
    return;
  }
  if (d == MW_UMF_DMX_EXEC && h->input_terminated && !h->truncation_reported &&
      h->lent.data == nullptr &&
      PlyEndsInsideChunk(s == MWMVPLY_STATUS_DECODING_HEADER ? PlyHeaderSource(h)
                                                             : h->read_buffer)) {
    // No more bytes will come for the chunk at the head: the stream would
    // wait for them forever.
    h->truncation_reported = 1;
    PlyFail(h, "E2026121632M:The movie data ends inside a chunk.");
    return;
  }
  if (d >= MW_UMF_DMX_INPUT_END && !h->supply_end_told && s != MWMVPLY_STATUS_DECODING_HEADER) {
    h->supply_end_told = 1;
    h->host.input_ended = 1;
    mwMvPlyAmng_TermSupply(h->amng);
    mwVdec_TermSupply(h->video);
    mwVdec_TermSupply(h->alpha);
  }
}

// ---- Concatenated playback ----

// The pending slot's headers are complete: its sample offset is set, it is
// checked against the first movie and the next slot takes over.
void PlyPrepareNextIfCompleted(MwMvPlyHandle* h) {
  MwMvPlyHandle::Slot& slot = h->slots[h->next_slot];
  const int32_t track = h->info.main_audio_track;
  if (slot.video_left > 0 || slot.subtitle_left > 0 || slot.alpha_left > 0 ||
      (track >= 0 && slot.audio_left > 0))
    return;
  const MwMvPlyHandle::Slot& previous = h->slots[h->next_slot ^ 1];
  const MwMvMovieHeader& first = h->analysis.header;
  slot.audio_offset = 0;
  if (track >= 0 && track < MW_MV_MAX_AUDIO_TRACKS && first.audio[track].num_channels != 0)
    slot.audio_offset = previous.audio_offset + previous.header.audio[track].total_samples;
  bool same = slot.header.video.width == first.video.width &&
              slot.header.video.height == first.video.height;
  if (h->concat_rate_check)
    same = same && slot.header.video.framerate_n == first.video.framerate_n &&
           slot.header.video.framerate_d == first.video.framerate_d;
  if (track >= 0) {
    same = same && slot.header.num_audio == first.num_audio;
    for (int32_t t = 0; t < MW_MV_MAX_AUDIO_TRACKS; ++t)
      same = same && slot.header.audio[t].sampling_rate == first.audio[t].sampling_rate &&
             slot.header.audio[t].num_channels == first.audio[t].num_channels;
  }
  if (!same) PlyFail(h, "E07092101M:Entried movie file can not be concatenated with playing file.");
  slot.pending = 0;
  ++h->joined;
  h->next_slot ^= 1;
}

enum PlyStream { kPlyVideo, kPlyAudio, kPlySubtitle, kPlyAlpha };

// A stream header chunk met by a decoder or the subtitle pass: 1 when it
// belongs to the movie whose headers are awaited (analysed into its slot),
// 0 when it must wait.
int32_t PlyOfferHeader(MwMvPlyHandle* h, PlyStream stream, const uint8_t* chunk, uint32_t size) {
  MwMvPlyHandle::Slot& slot = h->slots[h->next_slot];
  if (!slot.pending) return 0;
  int32_t* left = stream == kPlyVideo   ? &slot.video_left
                  : stream == kPlyAudio ? &slot.audio_left
                  : stream == kPlyAlpha ? &slot.alpha_left
                                        : &slot.subtitle_left;
  if (*left <= 0) return 0;
  if (size < static_cast<uint32_t>(MW_UMF_HEAD_SIZE)) return 1;
  UmfChunkHeader head{};
  int64_t length = 0;
  const uint8_t* payload = mwUmf_GetChunkHeader(chunk, size, &head) != 0
                               ? mwUmf_GetPayload(chunk, size, &length)
                               : nullptr;
  MwHeapInterface* heap = &h->parse_heap->interface;
  const auto n = static_cast<size_t>(length);
  int32_t ok = payload != nullptr ? 1 : 0;
  if (ok && stream == kPlyVideo) ok = mwMvHdr_AnalyzeVideo(heap, payload, n, &slot.header);
  if (ok && stream == kPlyAudio && head.channel < MW_MV_MAX_AUDIO_TRACKS)
    ok = mwMvHdr_AnalyzeAudio(heap, head.channel, payload, n, &slot.header);
  if (ok && stream == kPlySubtitle) ok = mwMvHdr_AnalyzeSubtitle(heap, payload, n, &slot.header);
  if (ok && stream == kPlyAlpha) ok = mwMvHdr_AnalyzeAlpha(heap, payload, n, &slot.header);
  if (!ok) h->host.error.store(1);  // the analysis reported the cause
  --*left;
  PlyPrepareNextIfCompleted(h);
  return 1;
}

int32_t PlyVideoHeader(void* user, const SjChunk* chunk, int32_t) {
  return PlyOfferHeader(static_cast<MwMvPlyHandle*>(user), kPlyVideo, chunk->data, chunk->size);
}

int32_t PlyAlphaHeader(void* user, const SjChunk* chunk, int32_t) {
  return PlyOfferHeader(static_cast<MwMvPlyHandle*>(user), kPlyAlpha, chunk->data, chunk->size);
}

int32_t PlyAudioHeader(void* user, const uint8_t* chunk, uint32_t size) {
  return PlyOfferHeader(static_cast<MwMvPlyHandle*>(user), kPlyAudio, chunk, size);
}

// The directory of a following movie opens its slot.
void PlyWatchNextMovie(MwMvPlyHandle* h) {
  for (SjChunk c;;) {
    mwSj_GetChunk(h->header_output, 1, MW_SJ_ALL, &c);
    if (c.data == nullptr || c.size == 0) break;
    MwMvPlyHandle::Slot& slot = h->slots[h->next_slot];
    UmfChunkHeader head{};
    int64_t length = 0;
    const uint8_t* payload = nullptr;
    if (h->next_slot != h->output_slot && !slot.pending &&
        c.size >= static_cast<uint32_t>(MW_UMF_HEAD_SIZE) &&
        mwUmf_GetChunkHeader(c.data, c.size, &head) != 0 && head.signature == kPlySigDirectory &&
        head.payload_type == MW_UMF_PAYLOAD_HEADER)
      payload = mwUmf_GetPayload(c.data, c.size, &length);
    if (payload != nullptr) {
      if (mwMvHdr_AnalyzeDirectory(&h->parse_heap->interface, payload, static_cast<size_t>(length),
                                   &slot.header) == 1) {
        slot.header.valid = 1;
        slot.audio_left = static_cast<int32_t>(slot.header.num_audio);
        slot.video_left = static_cast<int32_t>(slot.header.num_video);
        slot.subtitle_left = static_cast<int32_t>(slot.header.num_subtitle);
        slot.alpha_left = static_cast<int32_t>(slot.header.num_alpha);
        slot.pending = 1;
      } else {
        h->host.error.store(1);
      }
    }
    mwSj_PutChunk(h->header_output, 0, &c);
    if (payload == nullptr && h->next_slot == h->output_slot) continue;
  }
}

// ---- Playback work ----

void PlyFreeWork(MwMvPlyHandle* h) {
  MwHeapInterface* a = h->allocator;
  if (h->subtitle != nullptr) mwSj_Destroy(h->subtitle);
  h->subtitle = nullptr;
  if (h->amng != nullptr) mwMvPlyAmng_Destroy(h->amng, a);
  h->amng = nullptr;
  PlyReleasePartner(h);
  if (h->alpha != nullptr) mwVdec_Destroy(h->alpha);
  h->alpha = nullptr;
  if (h->video != nullptr) mwVdec_Destroy(h->video);
  h->video = nullptr;
  if (h->read_buffer != nullptr && h->read_buffer != h->fixed_buffer) mwSj_Destroy(h->read_buffer);
  h->read_buffer = h->fixed_buffer;
  if (h->fixed_buffer == nullptr) h->read_size = h->read_extra = 0;
  std::memset(&h->info, 0, sizeof h->info);
  h->host.info = &h->info;
  h->own_heap = nullptr;  // the caller's work; nothing left in it
  h->allocator = nullptr;
  h->work_allocated = 0;
}

// ---- Carry-over of the analysed bytes into the read buffer ----

// The bytes received during the header analysis go into `to` (the read
// buffer, or the metadata ring): analysed chunks are dropped; demultiplexed
// chunks not yet analysed come first, then the bytes still waiting in
// `from` (the header input buffer or the metadata ring). A chunk larger
// than the free area is reported once and not written.
void PlyCarryOver(MwMvPlyHandle* h, MwSj* to, MwSj* from) {
  bool reported = false;
  for (SjChunk c;;) {
    mwSj_GetChunk(h->header_output, 1, MW_SJ_ALL, &c);
    if (c.data == nullptr || c.size == 0) break;
    if (!PlyCopyInto(to, c) && !reported) {
      reported = true;
      PlyFail(h, "E08120301M:Illigal data size of analize header against demux data line.");
    }
  }
  for (SjChunk c;;) {
    mwSj_GetChunk(from, 1, MW_SJ_ALL, &c);
    if (c.data == nullptr || c.size == 0) break;
    if (!PlyCopyInto(to, c) && !reported) {
      reported = true;
      PlyFail(h, "E08120302M:Illigal data size in read buffer data line of analize header.");
    }
    mwSj_PutChunk(from, 0, &c);
  }
  // The analysed chunks are forgotten without giving their space back: in
  // the metadata ring they hold the tables.
  mwSj_Reset(h->header_output);
  mwSj_Reset(h->header_input);
}

// ---- Header steps ----

// The header section has been analysed: the analysed chunks of a fixed read
// buffer are given back so that playback reads it from where the analysis
// began, and the headers are known.
int32_t PlyHeadersDone(MwMvPlyHandle* h) {
  if (PlyFixed(h)) {
    // What the demultiplexer routed but nobody analysed is read again by
    // playback.
    for (SjChunk c;;) {
      mwSj_GetChunk(h->header_output, 2, MW_SJ_ALL, &c);
      if (c.data == nullptr || c.size == 0) break;
      mwSj_PutChunk(h->header_output, 0, &c);
    }
    mwUmfDmx_ExecuteMain(h->dmx);
    mwSj_Reset(h->header_output);
    mwUmfDmx_ReturnUnprocessedData(h->dmx);
  }
  h->header_phase = 3;
  PlySetStatus(h, MWMVPLY_STATUS_HEADER_DECODED);
  return 1;
}

// A header step that analysed nothing new: fails when no more bytes can
// come (the input ended, or the buffer is full with nothing to analyse).
int32_t PlyHeaderWaits(MwMvPlyHandle* h) {
  if (h->host.error.load() != 0) return -1;
  if (h->input_terminated && mwUmfDmx_GetStatus(h->dmx) >= MW_UMF_DMX_INPUT_END &&
      mwSj_GetDataSize(h->header_output, 1) == 0) {
    PlyFail(h, "E2026121631M:The movie ended inside its header section.");
    return -1;
  }
  if (mwSj_GetDataSize(PlyHeaderSource(h), 0) == 0 && mwSj_GetDataSize(h->header_output, 1) == 0) {
    PlyFail(h, h->header_phase == 0
                   ? "E2026121630M:The movie's header section is larger than the header buffer."
                   : "E2026121637M:The movie's metadata section is larger than its metadata "
                     "buffer.");
    return -1;
  }
  return 0;
}

// Header phase 1: the metadata ring and event table from the application,
// the bytes received so far carried into the ring, and the demultiplexer
// restarted on it. False after a report (error flag set).
bool PlySetUpMetadata(MwMvPlyHandle* h) {
  mwMvMeta_FreeBuffers(&h->meta_callback, &h->meta_buffers);
  mwMvMeta_Release(&h->meta);
  const uint64_t waiting =
      uint64_t{mwSj_GetDataSize(h->header_output, 1)} + mwSj_GetDataSize(h->header_input, 1);
  const auto waiting_bytes = static_cast<uint32_t>(std::min<uint64_t>(waiting, 0x7FFFFFFFu));
  if (mwMvMeta_AllocateBuffers(&h->meta_callback, &h->analysis.header, waiting_bytes,
                               &h->meta_buffers) != 1) {
    h->host.error.store(1);  // reported by the allocation
    return false;
  }
  h->meta_size = mwMvMeta_CalculateBufferSize(&h->analysis.header, waiting_bytes);
  mwMvMeta_Reset(&h->meta, &h->parse_heap->interface, h->meta_buffers.events,
                 h->meta_buffers.event_capacity);
  PlyCarryOver(h, h->meta_buffers.buffer, h->header_input);
  if (h->host.error.load() != 0) return false;
  mwUmfDmx_Stop(h->dmx);
  mwSj_Reset(h->header_output);
  mwUmfDmx_SetInputSj(h->dmx, h->meta_buffers.buffer);
  h->host.num_dmx_outputs = 0;
  mwMvPlyAudioHost_RegisterOutput(&h->host, h->header_output, 0, -1);
  mwUmfDmx_SetDiscardMode(h->dmx, 0);
  mwUmfDmx_Start(h->dmx);
  if (h->input_terminated) mwUmfDmx_SetTermFlag(h->dmx);
  mwUmfDmx_ExecuteMain(h->dmx);
  return true;
}

// Header phase 2: the metadata chunks into the record; once the section is
// over, the audio decoders get the HQA headers it carried.
int32_t PlyReadMetadata(MwMvPlyHandle* h) {
  const int32_t r = mwMvMeta_ExecuteAnalysis(h->header_output, &h->analysis.header, &h->meta);
  if (r < 0) {
    h->host.error.store(1);  // reported by the analysis
    return -1;
  }
  if (r == 0) return PlyHeaderWaits(h);
  for (int32_t t = 0; t < MW_MV_PLY_HQA_HEADERS && t < MW_MV_MAX_AUDIO_TRACKS; ++t) {
    h->host.hqa_headers[t] = h->meta.hqa_header[t].data;
    h->host.hqa_header_sizes[t] = h->meta.hqa_header[t].size;
  }
  h->meta_read = 1;
  return PlyHeadersDone(h);
}

// Header phase 0: the header section. 1 headers known, 0 call again, -1
// refused; 2 the metadata section follows.
int32_t PlyReadHeaders(MwMvPlyHandle* h) {
  const int32_t r =
      mwMvHdr_ExecuteAnalysis(&h->parse_heap->interface, h->header_output, &h->analysis);
  if (r < 0) {
    h->host.error.store(1);
    return -1;
  }
  if (r == 0) return PlyHeaderWaits(h);
  const bool read_metadata =
      h->meta_callback.allocate != nullptr && !PlyFixed(h) && PlyHasMetadata(h->analysis.header);
  // Without the application's blocks the section's chunks are set aside
  // (the ones not demultiplexed yet are dropped by playback).
  if (!read_metadata) mwMvMeta_SkipSection(h->header_output, &h->analysis.header);
  h->current = h->analysis.header;
  h->slots[0].header = h->analysis.header;
  h->slots[0].audio_offset = 0;
  if (read_metadata) {
    h->header_phase = 1;
    return 2;
  }
  return PlyHeadersDone(h);
}

// ---- Preparing ----

bool PlyRegister(MwMvPlyHandle* h, MwSj* sj, uint32_t signature, int32_t channel) {
  return mwMvPlyAudioHost_RegisterOutput(&h->host, sj, signature, channel) == 1;
}

void PlyStartPlayback(MwMvPlyHandle* h) {
  mwUmfDmx_SetInputSj(h->dmx, h->read_buffer);
  h->host.num_dmx_outputs = 0;
  mwSj_Reset(h->header_output);
  // Chunks of a movie that follows (its directory) land here and are
  // returned by the update: the stream goes on through the join.
  PlyRegister(h, h->header_output, kPlySigDirectory, -1);
  if (h->video != nullptr) {
    MwSj* in = mwVdec_GetInputSj(h->video);
    if (in == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063022M:Can't get input SJ of Video decoder.");
    } else {
      PlyRegister(h, in, kPlySigVideo, 0);
    }
    mwVdec_CallSlot(h->video, 25, reinterpret_cast<uintptr_t>(&PlyVideoHeader),
                    reinterpret_cast<uintptr_t>(h));
    mwVdec_Start(h->video);
    if (h->seek_data_start > 0)
      mwVdec_CallSlot(h->video, 24, static_cast<uintptr_t>(h->seek_data_start), 0);
  }
  if (h->alpha != nullptr) {
    mwVdec_CallSlot(h->alpha, 22, reinterpret_cast<uintptr_t>(&PlyAlphaHeader),
                    reinterpret_cast<uintptr_t>(h));
    MwSj* in = mwVdec_GetInputSj(h->alpha);
    if (in == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08082103M:Can't get input SJ of Alpha decoder.");
    } else {
      PlyRegister(h, in, kPlySigAlpha, 0);
    }
    PlyReleasePartner(h);
    mwVdec_Start(h->alpha);
    const int32_t start = h->alpha_seek_start > 0 ? h->alpha_seek_start : h->seek_data_start;
    if (start > 0) mwVdec_CallSlot(h->alpha, 21, static_cast<uintptr_t>(start), 0);
  }
  h->host.seek_frame = h->seek_target;
  h->seek_done = h->seek_target > 0 ? 0 : 1;
  h->alpha_seek_done = h->seek_target > 0 ? 0 : 1;
  mwMvPlyAmng_SetHeaderCallback(h->amng, PlyAudioHeader, h);
  mwMvPlyAmng_Start(h->amng, &h->host);
  if (h->subtitle != nullptr) PlyRegister(h, h->subtitle, kPlySigSubtitle, 0);
  mwUmfDmx_SetDiscardMode(h->dmx, 1);
  mwUmfDmx_Start(h->dmx);
  if (h->input_terminated) mwUmfDmx_SetTermFlag(h->dmx);
  h->dmx_started_for_play = 1;
  mwUmfDmx_ExecuteMain(h->dmx);
}

// Hands the frames before the seek target back to the decoder: true once a
// frame at or after the target is at the head (or the video has ended).
// FrameRecord: the decoder's frame record (video or alpha).
template <typename FrameRecord>
bool PlySkipFrames(MwVdec* decoder, int32_t target, int32_t* done) {
  if (*done) return true;
  for (;;) {
    FrameRecord f{};
    if (mwVdec_GetFrameInfo(decoder, &f) == 0) {
      if (mwVdec_GetStatus(decoder) == 3) *done = 1;
      return *done != 0;
    }
    if (f.frame_number >= target) {
      *done = 1;
      return true;
    }
    if (mwVdec_GetFramePointer(decoder, &f) == 0) return false;
    mwVdec_ReleaseFramePointer(decoder, &f);
  }
}

bool PlySkipToSeekTarget(MwMvPlyHandle* h) {
  return PlySkipFrames<MwVdecFrameInfo>(h->video, h->seek_target, &h->seek_done);
}

bool PlySkipAlphaToSeekTarget(MwMvPlyHandle* h) {
  return h->alpha == nullptr ||
         PlySkipFrames<MwVdecAlphaFrameInfo>(h->alpha, h->seek_target, &h->alpha_seek_done);
}

// Whether a decoder has decoded enough to start: it has started decoding
// and holds the pool's frames or has nothing more queued.
bool PlyDecoderReady(MwVdec* decoder, int32_t pool) {
  mwVdec_Execute(decoder);
  const int32_t s = mwVdec_GetStatus(decoder);
  if (s == 0 || s == 1) return false;
  return mwVdec_GetNumFramesReady(decoder) >= pool || mwVdec_GetNumPicturesQueued(decoder) <= 0;
}

bool PlyReady(MwMvPlyHandle* h) {
  const auto pool = static_cast<int32_t>(h->info.video.num_frame_pool);
  if (h->video != nullptr) {
    if (!PlyDecoderReady(h->video, pool)) return false;
    if (h->seek_target > 0 && !PlySkipToSeekTarget(h)) return false;
  }
  if (h->alpha != nullptr && !PlyDecoderReady(h->alpha, pool)) return false;
  return mwMvPlyAmng_IsReady(h->amng, &h->host) == 1;
}

void PlyPlaying(MwMvPlyHandle* h) {
  if (h->video != nullptr && mwVdec_GetStatus(h->video) != 3) return;
  if (h->alpha != nullptr) {
    // The video has ended: alpha frames nobody will pair are dropped (the
    // partner of the last frame taken was set aside with it).
    for (MwVdecAlphaFrameInfo a{}; mwVdec_GetFramePointer(h->alpha, &a) != 0; a = {})
      mwVdec_ReleaseFramePointer(h->alpha, &a);
    if (mwVdec_GetStatus(h->alpha) != 3) {
      h->stop_reason.store(MWMVPLY_STOP_REASON_ALPHA);
      return;
    }
  }
  if (mwMvPlyAmng_IsAllEnded(h->amng) != 1) {
    h->stop_reason.store(MWMVPLY_STOP_REASON_AUDIO);
    return;
  }
  if (h->lent.data != nullptr) {
    h->stop_reason.store(MWMVPLY_STOP_REASON_CHUNK_LENT);
    return;
  }
  PlyReset(h);
  PlySetStatus(h, MWMVPLY_STATUS_PLAYEND_PENDING);
  h->stop_reason.store(MWMVPLY_STOP_REASON_DONE);
}

void PlyFillFrame(const MwMvPlyHandle* h, const MwVdecFrameInfo& f, uintptr_t obtained, bool taken,
                  MwMvFrameInfo* out) {
  const MwMvMovieHeader& movie = h->slots[f.movie_index & 1].header;
  out->obtained = static_cast<int32_t>(obtained != 0);
  out->frame_number = f.frame_number;
  out->width = f.width;
  out->height = f.height;
  out->taken_width = taken ? f.width : 0;
  out->disp_width = static_cast<int32_t>(movie.video.disp_width);
  out->disp_height = static_cast<int32_t>(movie.video.disp_height);
  out->framerate = f.framerate;
  out->framerate_n = f.framerate_n;
  out->framerate_d = f.framerate_d;
  out->time = f.time;
  out->time_unit = f.time_unit;
  out->movie_index = f.movie_index;
  out->frame_in_movie = f.frame_in_movie;
  out->marker = f.marker;
  out->color_space = movie.video.color_space;
  out->total_frames = movie.video.total_frames;
  out->alpha_type = movie.num_alpha > 0 ? movie.alpha.alpha_type : 0;
  out->skipped = f.skipped_at_output;
  out->num_planes = std::clamp(f.num_planes, 0, 3);
  for (int32_t i = 0; i < out->num_planes; ++i) {
    const MwVdecPlane& p = f.planes[i];
    out->planes[i] = MwMvPlane{
        reinterpret_cast<uint8_t*>(p.address),
        static_cast<uint32_t>(std::max(p.pitch, 0)) * static_cast<uint32_t>(std::max(p.height, 0)),
        p.pitch, p.width, p.height};
  }
  out->frame = f;
}

void PlyResetFrame(MwMvFrameInfo* info) {
  std::memset(info, 0, sizeof *info);
  info->frame_number = -1;
  info->frame_in_movie = -1;
  info->framerate_d = 1;
  info->time_unit = 1;
}

bool PlyFramesAllowed(const MwMvPlyHandle* h) {
  const int32_t s = h->status.load();
  return (s == MWMVPLY_STATUS_READY || s == MWMVPLY_STATUS_PLAYING) &&
         h->stop_requested.load() == 0 && h->video != nullptr;
}

}  // namespace

// ---- Library ----

int32_t mwMvPly_Initialize() {
  PlyLibrary& lib = PlyLib();
  std::lock_guard<std::mutex> guard(lib.mutex);
  if (lib.count > 0) {
    ++lib.count;
    return 1;
  }
  mwBase_RecordVersion(MW_MVPLY_VERSION_BANNER);
  mwAdec_Initialize();
  mwUmfDmx_Initialize();
  for (int32_t i = 0; i < mwMvPly_GetNumCodecs(); ++i) {
    const MwMvCodecEntry* e = mwMvPly_GetCodec(i);
    if (e->video != nullptr) mwVdec_Initialize(e->video);
    if (e->alpha != nullptr) mwAlphaDec_Initialize(e->alpha);
  }
  lib.decode_lock = mwCs_Create(lib.decode_lock_work, sizeof lib.decode_lock_work);
  if (lib.decode_lock == nullptr)
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E07020200M:Can't create critical section handle for library work.");
  lib.count = 1;
  return lib.decode_lock != nullptr ? 1 : 0;
}

void mwMvPly_Finalize() {
  PlyLibrary& lib = PlyLib();
  std::lock_guard<std::mutex> guard(lib.mutex);
  if (lib.count <= 0) return;
  if (--lib.count > 0) return;
  for (int32_t i = 0; i < mwMvPly_GetNumCodecs(); ++i) {
    const MwMvCodecEntry* e = mwMvPly_GetCodec(i);
    if (e->alpha != nullptr) mwVdec_Finalize(e->alpha);
    if (e->video != nullptr) mwVdec_Finalize(e->video);
  }
  mwUmfDmx_Finalize();
  if (lib.decode_lock != nullptr) mwCs_Destroy(lib.decode_lock);
  lib.decode_lock = nullptr;
}

int32_t mwMvPly_IsInitialized() {
  PlyLibrary& lib = PlyLib();
  std::lock_guard<std::mutex> guard(lib.mutex);
  return lib.count > 0 ? 1 : 0;
}

// ---- Handle ----

int32_t mwMvPly_CalculateHandleWorkSize(const int32_t* fixed_read_buffer_size) {
  size_t total = mwWorkArea_CalculateBlockSize(sizeof(MwMvPlyHandle), 8);
  total += mwWorkArea_CalculateBlockSize(kPlyParseHeapSize, 8);
  total += mwWorkArea_CalculateBlockSize(PlyRingWork(MWMVPLY_HEADER_BUFFER_SIZE, 0), 8);
  total += mwWorkArea_CalculateBlockSize(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(8)), 8);
  total += mwWorkArea_CalculateBlockSize(PlyListWork(kPlyHeaderNodes), 8);
  total += mwWorkArea_CalculateBlockSize(PlyListWork(kPlyMemoryNodes), 8);
  if (fixed_read_buffer_size != nullptr && *fixed_read_buffer_size > 0) {
    total += mwWorkArea_CalculateBlockSize(
        PlyRingWork(static_cast<uint32_t>(*fixed_read_buffer_size), MWMVPLY_HEADER_BUFFER_SIZE), 8);
    total += 4;
  }
  return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
}

MwMvPlyHn mwMvPly_Create(void* work, int32_t work_size, const int32_t* fixed_read_buffer_size) {
  if (mwMvPly_IsInitialized() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E10051202M:mwMvPly_Create was called without Initialization.");
    return nullptr;
  }
  if (work == nullptr || work_size < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E10051203M:Passed illegal memory or memory size to mwMvPly_Create.");
    return nullptr;
  }
  MwWorkArea area{};
  mwWorkArea_Init(work, static_cast<size_t>(work_size), &area);
  void* memory = mwWorkArea_Alloc(&area, sizeof(MwMvPlyHandle), 8);
  if (memory == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E10051204M:Can't allocate handle object memory.");
    return nullptr;
  }
  std::memset(memory, 0, sizeof(MwMvPlyHandle));
  auto* h = new (memory) MwMvPlyHandle();
  h->fixed_flag = fixed_read_buffer_size != nullptr ? 1 : 0;
  h->fixed_size = fixed_read_buffer_size != nullptr && *fixed_read_buffer_size > 0
                      ? static_cast<uint32_t>(*fixed_read_buffer_size)
                      : 0;
  h->host.info = &h->info;
  auto fail = [&](const char* text) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, text);
    mwMvPly_Destroy(h);
    return nullptr;
  };
  h->cs = mwCs_Create(h->cs_work, sizeof h->cs_work);
  if (h->cs == nullptr) return fail("E10051206M:Can't create CriticalSection for MW Movie.");
  void* heap_memory = mwWorkArea_Alloc(&area, kPlyParseHeapSize, 8);
  if (heap_memory == nullptr) return fail("E10051207M:Can't allocate internal heap memory.");
  h->parse_heap = mwHeap_Create(heap_memory, kPlyParseHeapSize);
  if (h->parse_heap == nullptr) return fail("E10051208M:Can't create internal heap handle.");

  const MwSjRbfConfig header_config{1, MWMVPLY_HEADER_BUFFER_SIZE, 0, kPlyReadAlignment,
                                    "MwMvPly: HeaderInput"};
  const size_t header_size = mwSjRbf_CalculateWorkAreaSize(&header_config);
  void* header_work = mwWorkArea_Alloc(&area, header_size, 8);
  if (header_work == nullptr)
    return fail("E10051209M:Cannot allocate memory for input SJ to analyze header chunk.");
  h->header_input = mwSjRbf_CreateWithWork(&header_config, header_work, header_size);
  if (h->header_input == nullptr)
    return fail("E10051210M:Cannot create input SJ to analyze header chunk.");

  const int32_t dmx_size = mwUmfDmx_CalculateWorkSize(8);
  void* dmx_work = mwWorkArea_Alloc(&area, static_cast<size_t>(dmx_size), 8);
  if (dmx_work == nullptr) return fail("E10051201M:Cannot allocate memory for for UmfDemux.");
  h->dmx = mwUmfDmx_Create(8, dmx_work, dmx_size);
  if (h->dmx == nullptr) return fail("E05063007M:Can't create UmfDemux Handle.");
  h->host.dmx = h->dmx;

  const MwSjUniConfig header_list{1, 0, kPlyHeaderNodes};
  const size_t list_size = mwSjUni_CalculateWorkAreaSize(&header_list);
  void* list_work = mwWorkArea_Alloc(&area, list_size, 8);
  if (list_work == nullptr)
    return fail("E05063008M:Cannot allocate memory for output SJ to analyze header.");
  h->header_output = mwSjUni_CreateWithWork(&header_list, list_work, list_size);
  if (h->header_output == nullptr)
    return fail("E05063059M:Can't create output SJ to analyze header.");

  const MwSjUniConfig memory_list{1, 0, kPlyMemoryNodes};
  const size_t memory_size = mwSjUni_CalculateWorkAreaSize(&memory_list);
  void* memory_work = mwWorkArea_Alloc(&area, memory_size, 8);
  if (memory_work == nullptr)
    return fail("E11112531M:Cannot allocate memory for input SJ to play from memory.");
  h->memory_input = mwSjUni_CreateWithWork(&memory_list, memory_work, memory_size);
  if (h->memory_input == nullptr)
    return fail("E11112532M:Can't create input SJ to play from memory.");

  if (PlyFixed(h)) {
    const MwSjRbfConfig fixed{1, h->fixed_size, MWMVPLY_HEADER_BUFFER_SIZE, kPlyReadAlignment,
                              "MwMvPly: FixedReadBuf"};
    const size_t fixed_size = mwSjRbf_CalculateWorkAreaSize(&fixed);
    void* fixed_work = mwWorkArea_Alloc(&area, fixed_size, 8);
    if (fixed_work == nullptr)
      return fail("E13080802M:Cannot allocate memory for Fixed input buffer.");
    h->fixed_buffer = mwSjRbf_CreateWithWork(&fixed, fixed_work, fixed_size);
    if (h->fixed_buffer == nullptr) return fail("E13080803M:Cannot create Fixed input SJ.");
    h->read_buffer = h->fixed_buffer;
    h->read_size = h->fixed_size;
    h->read_extra = MWMVPLY_HEADER_BUFFER_SIZE;
  }

  h->info_settings = MW_MV_DEFAULT_INFO_SETTINGS;
  h->framerate_override_d = 1;
  h->fill_ratio = 0.8f;
  h->subtitle_channel = -1;
  h->in_use = 1;
  h->delegate = *mwMvPly_GetDefaultDelegateParameters();
  PlySetStatus(h, MWMVPLY_STATUS_STOP);
  return h;
}

void mwMvPly_Destroy(MwMvPlyHn h) {
  if (h == nullptr) return;
  h->in_use = 0;
  const int32_t s = h->status.load();
  if (s != MWMVPLY_STATUS_STOP && s != MWMVPLY_STATUS_PLAYEND)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063009M:Don't call mwMvPly_Destroy() at illigal status");
  {
    MwCsLock lock(h->cs);
    PlyFreeWork(h);
  }
  {
    MwCsLock lock(h->cs);
    mwMvMeta_Release(&h->meta);
    mwMvMeta_FreeBuffers(&h->meta_callback, &h->meta_buffers);
  }
  mwSj_Destroy(h->header_output);
  mwUmfDmx_Destroy(h->dmx);
  mwSj_Destroy(h->header_input);
  mwSj_Destroy(h->memory_input);
  mwSj_Destroy(h->fixed_buffer);
  if (h->cs != nullptr) mwCs_Destroy(h->cs);
  h->~MwMvPlyHandle();
}

// ---- Settings and state ----

void mwMvPly_SetMetaWorkCallbacks(MwMvPlyHn h, void* (*allocate)(void* user, uint32_t size),
                                  void (*free)(void* user, void* block), void* user) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  const int32_t s = h->status.load();
  if (s != MWMVPLY_STATUS_STOP && s != MWMVPLY_STATUS_PLAYEND) {
    // The movie's blocks came from the installed pair and go back through it.
    PlyFail(h, "E2026121638M:Metadata callbacks can be changed only while the player is stopped.");
    return;
  }
  // Blocks obtained through the earlier pair go back through it.
  mwMvMeta_Release(&h->meta);
  mwMvMeta_FreeBuffers(&h->meta_callback, &h->meta_buffers);
  h->meta_callback = MwMvMetaWorkCallback{allocate, free, user};
}

const MwMvMetadata* mwMvPly_GetMetadata(MwMvPlyHn h) {
  if (h == nullptr) return nullptr;
  MwCsLock lock(h->cs);
  return h->meta_read != 0 ? &h->meta : nullptr;
}

void mwMvPly_SetBufferingTime(MwMvPlyHn h, float seconds) {
  if (h != nullptr && seconds > 0.0f) h->info_settings.buffering_time = seconds;
}
void mwMvPly_SetOutputSampleFormat(MwMvPlyHn h, int32_t float_samples) {
  if (h != nullptr) h->host.float_output = float_samples != 0 ? 1 : 0;
}
void mwMvPly_SetOutputBufferSamples(MwMvPlyHn h, uint32_t samples) {
  if (h != nullptr && samples > 0) h->info_settings.output_buffer_samples = samples;
}
void mwMvPly_SetAudioTrack(MwMvPlyHn h, int32_t track) {
  if (h != nullptr) h->info_settings.track_selection = track;
}
void mwMvPly_SetFillRatio(MwMvPlyHn h, float ratio) {
  if (h != nullptr && ratio > 0.0f && ratio <= 1.0f) h->fill_ratio = ratio;
}
void mwMvPly_SetFrameRateOverride(MwMvPlyHn h, uint32_t numerator, uint32_t denominator) {
  if (h == nullptr) return;
  // A zero term would divide by zero in the frame times: no override then.
  h->framerate_override_n = denominator != 0 ? numerator : 0;
  h->framerate_override_d = denominator != 0 && numerator != 0 ? denominator : 1;
}

int32_t mwMvPly_GetStatus(MwMvPlyHn h) {
  return h != nullptr ? h->status.load() : MWMVPLY_STATUS_STOP;
}
int32_t mwMvPly_IsError(MwMvPlyHn h) { return h != nullptr ? h->host.error.load() : 1; }
int32_t mwMvPly_GetStopReason(MwMvPlyHn h) { return h != nullptr ? h->stop_reason.load() : 0; }

// ---- Running ----

int32_t mwMvPly_Start(MwMvPlyHn h) {
  if (h == nullptr) return 0;
  MwCsLock lock(h->cs);
  const int32_t s = h->status.load();
  if (s != MWMVPLY_STATUS_STOP && s != MWMVPLY_STATUS_PLAYEND) {
    PlyFail(h,
            "E05121602M:Can't execute start function when MwMvPly handle status is not "
            "STOP/PLAYEND.");
    return 0;
  }
  h->input_terminated = 0;
  h->input_capacity = h->input_buffered = h->input_target = 0;
  PlyReleasePartner(h);
  mwMvHdr_ResetAnalysis(&h->analysis);
  std::memset(&h->current, 0, sizeof h->current);
  std::memset(h->slots, 0, sizeof h->slots);
  h->next_slot = 1;
  h->output_slot = 0;
  h->joined = 0;
  h->header_phase = 0;
  mwMvMeta_Release(&h->meta);
  h->meta_read = 0;
  mwSj_Reset(h->header_input);
  mwSj_Reset(h->header_output);
  if (h->fixed_buffer != nullptr) mwSj_Reset(h->fixed_buffer);
  mwUmfDmx_Stop(h->dmx);
  mwUmfDmx_SetInputSj(h->dmx, PlyFixed(h) ? h->fixed_buffer : h->header_input);
  h->host.num_dmx_outputs = 0;
  PlyRegister(h, h->header_output, 0, -1);
  mwUmfDmx_SetDiscardMode(h->dmx, 0);
  mwUmfDmx_Start(h->dmx);
  h->container_recognised = 0;
  h->container_refused = 0;
  h->truncation_reported = 0;
  h->supply_end_told = 0;
  h->input_blocked = 0;
  h->stop_reason.store(MWMVPLY_STOP_REASON_NONE);
  PlySetStatus(h, MWMVPLY_STATUS_DECODING_HEADER);
  return 1;
}

int32_t mwMvPly_ExecuteHeaderDecode(MwMvPlyHn h) {
  if (h == nullptr) return -1;
  MwCsLock lock(h->cs);
  const int32_t status = h->status.load();
  if (status != MWMVPLY_STATUS_DECODING_HEADER)
    return status >= MWMVPLY_STATUS_HEADER_DECODED && status <= MWMVPLY_STATUS_PLAYEND ? 1 : 0;
  if (h->host.error.load() != 0 || h->analysis.error != 0 || h->meta.error != 0) return -1;
  PlyDemuxStep(h);
  if (h->host.error.load() != 0) return -1;
  h->input_blocked = 1;
  if (h->lent.data != nullptr) return 0;
  int32_t result = 0;
  if (h->header_phase == 0) result = PlyReadHeaders(h);
  if (result == 2) {
    result = PlySetUpMetadata(h) ? 0 : -1;
    if (result == 0) h->header_phase = 2;
  }
  if (result == 0 && h->header_phase == 2) result = PlyReadMetadata(h);
  h->input_blocked = 0;
  return result;
}

void mwMvPly_Execute(MwMvPlyHn h) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  const int32_t s = h->status.load();
  if (s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_PLAYEND_PENDING ||
      s == MWMVPLY_STATUS_PLAYEND || s == MWMVPLY_STATUS_STOPPED ||
      s == MWMVPLY_STATUS_DECODING_HEADER || s == MWMVPLY_STATUS_HEADER_DECODED)
    return;
  if (s == MWMVPLY_STATUS_PREPARING && !h->dmx_started_for_play) {
    if (!h->work_allocated) return;
    PlyStartPlayback(h);
  } else if (s != MWMVPLY_STATUS_STOPPING) {
    PlyDemuxStep(h);
  }
  for (MwVdec* decoder : {h->video, h->alpha}) {
    if (decoder == nullptr) continue;
    mwVdec_Execute(decoder);
    if (mwVdec_GetStatus(decoder) == 4) h->host.error.store(1);
  }
  if (s == MWMVPLY_STATUS_STOPPING) {
    if (h->video != nullptr && mwVdec_GetStatus(h->video) != 0) {
      h->stop_reason.store(MWMVPLY_STOP_REASON_VIDEO);
      return;
    }
    if (h->alpha != nullptr && mwVdec_GetStatus(h->alpha) != 0) {
      h->stop_reason.store(MWMVPLY_STOP_REASON_ALPHA);
      return;
    }
    if (h->lent.data != nullptr) {
      h->stop_reason.store(MWMVPLY_STOP_REASON_CHUNK_LENT);
      return;
    }
    PlyReset(h);
    PlySetStatus(h, MWMVPLY_STATUS_STOPPED);
    h->stop_reason.store(MWMVPLY_STOP_REASON_DONE);
    h->stop_requested.store(0);
    h->host.stop_requested.store(0);
    return;
  }
  mwMvPlyAmng_Execute(h->amng, &h->host);
  // A failed audio decoder stays failed (its report made once): the player
  // fails with it instead of waiting for a sound that cannot end.
  if (mwMvPlyAmng_HasFailed(h->amng) == 1) h->host.error.store(1);
  if (s == MWMVPLY_STATUS_PREPARING) {
    if (PlyReady(h)) PlySetStatus(h, MWMVPLY_STATUS_READY);
  } else if (s == MWMVPLY_STATUS_PLAYING) {
    PlyPlaying(h);
  }
}

int32_t mwMvPly_ExecuteVideoDecode(MwMvPlyHn h) {
  if (h == nullptr) return 0;
  PlyLibrary& lib = PlyLib();
  MwCsLock lock(lib.decode_lock);
  // The decoder lives as long as the playback work; the handle's lock keeps
  // it from being freed while it decodes.
  MwCsLock handle_lock(h->cs);
  const int32_t decoded = h->video != nullptr ? mwVdec_DecodePicture(h->video) : 0;
  if (h->alpha != nullptr) mwVdec_DecodePicture(h->alpha);
  return decoded;
}

void mwMvPly_ProceedStatus(MwMvPlyHn h) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  switch (h->status.load()) {
    case MWMVPLY_STATUS_HEADER_DECODED:
      if (!h->work_allocated) {
        PlyFail(h, "E05063019M:Can't start movie without work buffer.");
        return;
      }
      // With a seek the caller supplies the data from the seek position:
      // what arrived for the header analysis is not played.
      if (!PlyFixed(h) && h->seek_data_start <= 0)
        PlyCarryOver(h, h->read_buffer, h->meta_read ? h->meta_buffers.buffer : h->header_input);
      if (!PlyFixed(h) && h->seek_data_start > 0) {
        mwSj_Reset(h->header_output);
        mwSj_Reset(h->header_input);
      }
      mwUmfDmx_Stop(h->dmx);
      h->dmx_started_for_play = 0;
      h->input_blocked = 0;
      PlySetStatus(h, MWMVPLY_STATUS_PREPARING);
      return;
    case MWMVPLY_STATUS_READY:
      PlySetStatus(h, MWMVPLY_STATUS_PLAYING);
      return;
    case MWMVPLY_STATUS_PLAYEND_PENDING:
      PlySetStatus(h, MWMVPLY_STATUS_PLAYEND);
      h->stop_reason.store(MWMVPLY_STOP_REASON_NONE);
      return;
    case MWMVPLY_STATUS_STOPPED:
      PlySetStatus(h, MWMVPLY_STATUS_STOP);
      h->stop_reason.store(MWMVPLY_STOP_REASON_NONE);
      return;
    default:
      return;
  }
}

void mwMvPly_Stop(MwMvPlyHn h) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  PlyReleasePartner(h);
  const int32_t s = h->status.load();
  if (s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_PLAYEND) {
    PlySetStatus(h, MWMVPLY_STATUS_STOP);
    return;
  }
  if (s == MWMVPLY_STATUS_STOPPED) return;
  h->stop_requested.store(1);
  h->host.stop_requested.store(1);
  PlySetStatus(h, MWMVPLY_STATUS_STOPPING);
  mwVdec_Stop(h->video);
  mwVdec_Stop(h->alpha);
}

void mwMvPly_TerminateSupply(MwMvPlyHn h) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  h->input_terminated = 1;
  mwUmfDmx_SetTermFlag(h->dmx);
}

void mwMvPly_Update(MwMvPlyHn h) {
  if (h == nullptr) return;
  const int32_t s = h->status.load();
  if (s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_PLAYEND_PENDING ||
      s == MWMVPLY_STATUS_PLAYEND || s == MWMVPLY_STATUS_STOPPED)
    return;
  MwCsLock lock(h->cs);
  if (s == MWMVPLY_STATUS_PLAYING || s == MWMVPLY_STATUS_STOPPING) {
    // Subtitle data of channels not selected is dropped, so the buffer
    // never holds the stream back; the selected channel's packet waits at
    // the front.
    for (SjChunk c;;) {
      mwSj_GetChunk(h->subtitle, 1, MW_SJ_ALL, &c);
      if (c.data == nullptr || c.size == 0) break;
      UmfChunkHeader head{};
      const bool whole = c.size >= static_cast<uint32_t>(MW_UMF_HEAD_SIZE) &&
                         mwUmf_GetChunkHeader(c.data, c.size, &head) != 0;
      int64_t length = 0;
      const uint8_t* payload = whole ? mwUmf_GetPayload(c.data, c.size, &length) : nullptr;
      if (whole && head.payload_type == MW_UMF_PAYLOAD_HEADER &&
          PlyOfferHeader(h, kPlySubtitle, c.data, c.size) != 1) {
        mwSj_UngetChunk(h->subtitle, 1, &c);
        break;
      }
      if (whole && head.payload_type == MW_UMF_PAYLOAD_DATA && payload != nullptr && length >= 4 &&
          h->subtitle_channel >= 0 &&
          (payload[0] << 24 | payload[1] << 16 | payload[2] << 8 | payload[3]) ==
              h->subtitle_channel) {
        mwSj_UngetChunk(h->subtitle, 1, &c);
        break;
      }
      mwSj_PutChunk(h->subtitle, 0, &c);
    }
  }
  if (s > MWMVPLY_STATUS_HEADER_DECODED) PlyWatchNextMovie(h);
  if (s == MWMVPLY_STATUS_PLAYING && h->video != nullptr && h->seek_target > 0) {
    PlySkipToSeekTarget(h);
    PlySkipAlphaToSeekTarget(h);
  }
  // Input buffer information.
  MwSj* in = s > MWMVPLY_STATUS_DECODING_HEADER ? h->read_buffer : nullptr;
  if (in != nullptr) {
    uint32_t capacity = 0, target = 0;
    mwMvPly_GetInputBuffer(h, &capacity, &target);
    const uint32_t free_bytes = mwSj_GetDataSize(in, 0);
    const uint32_t lent = h->lent_from == in ? h->lent.size : 0;
    h->input_capacity = capacity;
    h->input_buffered = capacity > lent + free_bytes ? capacity - lent - free_bytes : 0;
    h->input_target = target;
  } else {
    h->input_capacity = h->input_buffered = h->input_target = 0;
  }
}

int32_t mwMvPly_SkipPicture(MwMvPlyHn h) {
  if (h == nullptr || h->video == nullptr) return 0;
  mwVdec_SkipPicture(h->video);
  return 1;
}

// ---- Input ----

MwSj* mwMvPly_GetInputBuffer(MwMvPlyHn h, uint32_t* capacity, uint32_t* target) {
  uint32_t c = 0, t = 0;
  MwSj* sj = nullptr;
  if (h != nullptr) {
    const int32_t s = h->status.load();
    if (s == MWMVPLY_STATUS_DECODING_HEADER) {
      if (PlyFixed(h)) {
        sj = h->read_buffer;
        c = t = h->read_size;
      } else if (h->header_phase >= 1 && h->meta_buffers.buffer != nullptr) {
        sj = h->meta_buffers.buffer;
        c = t = h->meta_size;
      } else {
        sj = h->header_input;
        c = t = MWMVPLY_HEADER_BUFFER_SIZE;
      }
    } else if (h->read_buffer != nullptr) {
      sj = h->read_buffer;
      c = h->read_size;
      const float fill = static_cast<float>(h->info.avbps / 8u) * h->fill_ratio;
      t = std::max(fill > 0.0f ? static_cast<uint32_t>(fill) : 0u, h->info.min_buffer_size);
      t = std::min(t, c);
    }
  }
  if (capacity != nullptr) *capacity = c;
  if (target != nullptr) *target = t;
  return sj;
}

void mwMvPly_GetInputChunk(MwMvPlyHn h, SjChunk* chunk) {
  if (chunk == nullptr) return;
  *chunk = SjChunk{nullptr, 0};
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  const int32_t s = h->status.load();
  if (h->input_blocked || s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_HEADER_DECODED ||
      s >= MWMVPLY_STATUS_PLAYEND_PENDING || h->lent.data != nullptr)
    return;
  MwSj* in = mwMvPly_GetInputBuffer(h, nullptr, nullptr);
  if (in == nullptr) return;
  SjChunk space;
  mwSj_GetFreeChunk(in, &space);
  if (space.data == nullptr) return;
  if (space.size == 0) {
    mwSj_UngetChunk(in, 0, &space);
    return;
  }
  h->lent = space;
  h->lent_from = in;
  *chunk = space;
}

void mwMvPly_PutInputChunk(MwMvPlyHn h, const SjChunk* chunk, uint32_t written) {
  if (h == nullptr || chunk == nullptr || chunk->data == nullptr || chunk->size == 0) return;
  MwCsLock lock(h->cs);
  const int32_t s = h->status.load();
  if (h->lent.data == chunk->data && h->lent.size == chunk->size &&
      (s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_HEADER_DECODED ||
       s == MWMVPLY_STATUS_STOPPING)) {
    // The data is not wanted any more; the space goes back unused.
    SjChunk space = h->lent;
    mwSj_UngetChunk(h->lent_from, 0, &space);
    h->lent = SjChunk{nullptr, 0};
    h->lent_from = nullptr;
    return;
  }
  if (h->lent_from == nullptr && mwMvPly_GetInputBuffer(h, nullptr, nullptr) == nullptr) {
    PlyFail(h, "E05063026M:Can't exec mwMvPly_PutInputChunk() before AllocateWorkBuffer.");
    return;
  }
  if (h->lent.data != chunk->data || h->lent.size != chunk->size) {
    PlyFail(h, "E05063027M:Chunk is not same to one by mwMvPly_GetInputChunk().");
    return;
  }
  SjChunk space = h->lent;
  const uint32_t n = std::min(written, space.size);
  if (n == 0) {
    mwSj_UngetChunk(h->lent_from, 0, &space);
  } else {
    mwSj_CommitWrite(h->lent_from, &space, n);
  }
  h->lent = SjChunk{nullptr, 0};
  h->lent_from = nullptr;
}

void mwMvPly_GetInputBufferInfo(MwMvPlyHn h, uint32_t* capacity, uint32_t* buffered,
                                uint32_t* target) {
  if (capacity != nullptr) *capacity = h != nullptr ? h->input_capacity : 0;
  if (buffered != nullptr) *buffered = h != nullptr ? h->input_buffered : 0;
  if (target != nullptr) *target = h != nullptr ? h->input_target : 0;
}

// ---- Playback work ----

int32_t mwMvPly_CalculatePlaybackWorkSize(MwMvPlyHn h, const MwMvMovieInfo* info) {
  if (h == nullptr || info == nullptr) return -1;
  const size_t block = mwHeap_CalculateBlockOverhead(kPlyReadAlignment);
  uint64_t total = 200 + 22u * uint64_t{info->video.num_frame_pool};
  total += mwHeap_CalculateHeapOverhead() + 8 * block;
  if (info->main_audio_track >= 0) total += 286;
  if (!PlyFixed(h)) {
    uint32_t size = 0, extra = 0;
    PlyReadSizes(h, info, &size, &extra);
    total += mwSjRbf_CalculateWorkSize(size, extra, kPlyReadAlignment, &MW_SJ_DEFAULT_ALLOC_CONFIG);
  }
  if (info->num_video > 0) {
    const MwMvCodecEntry* codec = PlyCodec(info->video.codec);
    if (codec == nullptr || codec->video == nullptr) {
      PlyFail(h,
              "E11030202M:No available decoder is attached for the video stream. Attach a "
              "decoder module before the Initialize function.");
      return -1;
    }
    const MwVdecCreateConfig c = PlyVideoConfig(h, info);
    int32_t size = 0, second = 0;
    mwVdec_CalculateWorkSize(codec->video, &c, &size, &second);
    if (size <= 0) return -1;
    total += static_cast<uint64_t>(size) + 38;
    if (info->num_alpha > 0) {
      const MwMvCodecEntry* alpha = PlyCodec(info->alpha.codec);
      if (alpha == nullptr || alpha->alpha == nullptr) {
        PlyFail(h,
                "E11030702M:Not found any avilable codec for the alpha stream. Attach a codec "
                "module before the Initialize function");
        return -1;
      }
      const MwVdecCreateConfig a = PlyAlphaConfig(h, info);
      size = second = 0;
      mwAlphaDec_CalculateWorkSize(alpha->alpha, &a, &size, &second);
      if (size <= 0) return -1;
      total += static_cast<uint64_t>(size) + 30;
    }
  }
  MwMvPlyAudioHost host{};
  host.float_output = h->host.float_output;
  host.info = info;
  total += static_cast<uint64_t>(std::max(mwMvPlyAmng_CalculateWorkSize(info), 0));
  if (info->main_audio_track >= 0 && info->main_audio_track < MW_MV_MAX_AUDIO_TRACKS)
    total += static_cast<uint64_t>(std::max(
        mwMvPlyAmng_CalculateTrackWorkSize(&host, &info->audio[info->main_audio_track]), 0));
  total += mwSjUni_CalculateWorkSize(0, kPlySubtitleNodes, &MW_SJ_DEFAULT_ALLOC_CONFIG);
  return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
}

int32_t mwMvPly_AllocateWorkBuffer(MwMvPlyHn h, MwHeapInterface* allocator,
                                   const MwMvMovieInfo* info) {
  if (h == nullptr || allocator == nullptr || info == nullptr) return 0;
  MwCsLock lock(h->cs);
  const int32_t s = h->status.load();
  if (s != MWMVPLY_STATUS_STOP && s != MWMVPLY_STATUS_HEADER_DECODED) {
    PlyFail(h, "E05063010M:Don't call mwMvPly_AllocateWorkBuffer() at illigal status.");
    return 0;
  }
  if (h->work_allocated) PlyFreeWork(h);
  h->info = *info;
  h->host.info = &h->info;
  h->allocator = allocator;
  auto fail = [&](const char* text) {
    if (text != nullptr) PlyFail(h, text);
    PlyFreeWork(h);
    return 0;
  };
  if (!PlyFixed(h)) {
    PlyReadSizes(h, info, &h->read_size, &h->read_extra);
    h->read_buffer = mwSjRbf_Create(allocator, h->read_size, h->read_extra, kPlyReadAlignment,
                                    "MwMvPly: ReadBuf");
    if (h->read_buffer == nullptr) return fail("E05063012M:Can't create SJ for read buffer.");
  }
  if (info->num_video > 0) {
    const MwMvCodecEntry* codec = PlyCodec(info->video.codec);
    if (codec == nullptr || codec->video == nullptr)
      return fail(
          "E11030201M:Not found any avilable codec for the video stream. Attach a codec "
          "module before the Initialize function.");
    const MwMvCodecEntry* alpha_codec = info->num_alpha > 0 ? PlyCodec(info->alpha.codec) : nullptr;
    const MwVdecCreateConfig c = PlyVideoConfig(h, info);
    const MwVdecCreateConfig ac = PlyAlphaConfig(h, info);
    int32_t size = 0, external = 0;
    mwVdec_CalculateWorkSize(codec->video, &c, &size, &external);
    if (info->num_alpha > 0) {
      if (alpha_codec == nullptr || alpha_codec->alpha == nullptr)
        return fail(
            "E12020301M:Not found any avilable codec for the alpha stream. Attach a codec "
            "module before the Initialize function");
      int32_t alpha_size = 0, alpha_external = 0;
      mwAlphaDec_CalculateWorkSize(alpha_codec->alpha, &ac, &alpha_size, &alpha_external);
      external += alpha_external;
    }
    if (external > 0) return fail("E12110801M:framepool work buffer is NULL.");
    h->video = mwVdec_Create(codec->video, allocator, &c);
    if (h->video == nullptr) return fail("E05063013M:Can't create Video decoder.");
    const uint32_t n =
        h->framerate_override_n != 0 ? h->framerate_override_n : info->video.framerate_n;
    const uint32_t d =
        h->framerate_override_n != 0 ? h->framerate_override_d : info->video.framerate_d;
    mwVdec_CallSlot(h->video, 23, n, d);  // frame rate
    PlyApplyDelegate(h, h->video, 26);
    if (info->num_alpha > 0) {
      h->alpha = mwAlphaDec_Create(alpha_codec->alpha, allocator, &ac);
      if (h->alpha == nullptr) return fail("E08082100M:Can't create Alpha decoder.");
      mwVdec_CallSlot(h->alpha, 20, n, d);  // frame rate
      PlyApplyDelegate(h, h->alpha, 23);
    }
  }
  h->amng = mwMvPlyAmng_Create(&h->host, allocator, &h->info);
  if (h->amng == nullptr) return fail(nullptr);  // reported by the manager
  if (info->main_audio_track >= 0 &&
      mwMvPlyAmng_AttachTrack(h->amng, &h->host, allocator, info->main_audio_track, 0) != 1)
    return fail(nullptr);
  h->subtitle = mwSjUni_Create(allocator, 0, kPlySubtitleNodes);
  if (h->subtitle == nullptr) return fail("E06102501M:Can't create Sj for subtitle data.");
  h->subtitle_channel = info->subtitle_channel;
  h->work_allocated = 1;
  return 1;
}

int32_t mwMvPly_AllocateWorkBufferWithWork(MwMvPlyHn h, void* work, int32_t size,
                                           const MwMvMovieInfo* info) {
  if (h == nullptr || work == nullptr || size <= 0) return 0;
  MwHeap* heap = mwHeap_Create(work, static_cast<size_t>(size));
  if (heap == nullptr) {
    PlyFail(h, "E05063011M:Can't create heap for work buffer.");
    return 0;
  }
  const int32_t r = mwMvPly_AllocateWorkBuffer(h, &heap->interface, info);
  if (r == 1) h->own_heap = heap;
  return r;
}

void mwMvPly_FreeWorkBuffer(MwMvPlyHn h) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  PlyFreeWork(h);
}

int32_t mwMvPly_IsWorkSufficient(MwMvPlyHn h, const MwMvMovieInfo* info) {
  if (h == nullptr || info == nullptr) return 0;
  const MwMvMovieInfo& a = h->info;
  if (info->num_video > 0 &&
      (a.num_video < info->num_video || a.video.codec != info->video.codec ||
       a.video.max_picture_size < info->video.max_picture_size ||
       a.video.width < info->video.width || a.video.height < info->video.height))
    return 0;
  if (info->num_alpha > 0 &&
      (a.num_alpha < info->num_alpha || a.alpha.codec != info->alpha.codec ||
       a.alpha.max_picture_size < info->alpha.max_picture_size ||
       a.alpha.width < info->alpha.width || a.alpha.height < info->alpha.height))
    return 0;
  return 1;
}

// ---- Output ----

int32_t mwMvPly_GetMovieInfo(MwMvPlyHn h, MwMvMovieInfo* info) {
  if (info == nullptr) return 0;
  if (h == nullptr || h->current.valid == 0) {
    std::memset(info, 0, sizeof *info);
    return 0;
  }
  MwCsLock lock(h->cs);
  const MwMvMovieHeader& movie = h->joined == 0 ? h->current : h->slots[h->output_slot].header;
  mwMvHdr_MakeMovieInfo(&movie, &h->info_settings, info);
  return 1;
}

int32_t mwMvPly_PeekFrame(MwMvPlyHn h, MwMvFrameInfo* info) {
  if (info == nullptr) return 0;
  PlyResetFrame(info);
  if (h == nullptr || !PlyFramesAllowed(h)) return 0;
  MwVdecFrameInfo f{};
  const uintptr_t r = mwVdec_GetFrameInfo(h->video, &f);
  if (r == 0) return 0;
  MwVdecAlphaFrameInfo a{};
  // No frame while its partner has not been decoded.
  if (h->alpha != nullptr && !PlyFindPartner(h, f.frame_number, &a)) return 0;
  PlyFillFrame(h, f, r, false, info);
  if (h->alpha != nullptr && info->num_planes < 4) {
    info->alpha = a;
    info->planes[info->num_planes++] = MwMvPlane{
        reinterpret_cast<uint8_t*>(a.buffer),
        static_cast<uint32_t>(std::max(a.pitch, 0)) * static_cast<uint32_t>(std::max(a.height, 0)),
        a.pitch, a.width, a.height};
  }
  return 1;
}

int32_t mwMvPly_GetFrame(MwMvPlyHn h, MwMvPlaneTable* planes, MwMvFrameInfo* info) {
  if (info == nullptr) return 0;
  PlyResetFrame(info);
  if (planes != nullptr) std::memset(planes, 0, sizeof *planes);
  if (h == nullptr) return 0;
  // The frame's partner is taken aside in the same step: once the video has
  // ended the execution drops the alpha frames left in the decoder, and
  // the caller asks for the alpha frame only after this returns.
  MwCsLock lock(h->cs);
  if (!PlyFramesAllowed(h)) return 0;
  MwVdecFrameInfo f{};
  const uintptr_t r = mwVdec_GetFramePointer(h->video, &f);
  if (r == 0) return 0;
  PlyFillFrame(h, f, r, true, info);
  h->output_slot = f.movie_index & 1;
  if (h->alpha != nullptr) {
    PlyReleasePartner(h);
    MwVdecAlphaFrameInfo a{};
    if (PlyFindPartner(h, f.frame_number, &a) && mwVdec_GetFramePointer(h->alpha, &a) != 0) {
      h->partner = a;
      h->partner_held = 1;
    }
  }
  if (planes != nullptr)
    for (int32_t i = 0; i < info->num_planes; ++i)
      planes->planes[i] = {info->planes[i].address, info->planes[i].size, info->planes[i].pitch};
  return 1;
}

void mwMvPly_ReleaseFrame(MwMvPlyHn h, const MwMvFrameInfo* info) {
  if (h == nullptr || info == nullptr || info->obtained == 0 || h->video == nullptr) return;
  mwVdec_ReleaseFramePointer(h->video, &info->frame);
}

int32_t mwMvPly_GetNumReadyFrames(MwMvPlyHn h) {
  if (h == nullptr || h->video == nullptr) return 0;
  const int32_t video = mwVdec_GetNumPicturesQueued(h->video);
  return h->alpha != nullptr ? std::min(video, mwVdec_GetNumPicturesQueued(h->alpha)) : video;
}

int32_t mwMvPly_GetAlphaFrame(MwMvPlyHn h, MwMvPlaneTable* planes, MwMvAlphaFrameInfo* info) {
  if (info == nullptr) return 0;
  std::memset(info, 0, sizeof *info);
  info->frame_number = -1;
  if (h == nullptr) return 0;
  MwCsLock lock(h->cs);
  MwVdecAlphaFrameInfo a{};
  if (h->partner_held != 0 && h->stop_requested.load() == 0) {
    // The partner of the frame last taken, handed out even when the movie
    // has ended since: the caller may still hold that frame.
    a = h->partner;
    h->partner_held = 0;
  } else {
    if (!PlyFramesAllowed(h) || h->alpha == nullptr) return 0;
    if (mwVdec_GetFramePointer(h->alpha, &a) == 0) return 0;
  }
  info->obtained = 1;
  info->buffer = a.buffer;
  info->frame_number = a.frame_number;
  info->width = a.width;
  info->height = a.height;
  info->disp_width = static_cast<int32_t>(h->info.alpha.disp_width);
  info->disp_height = static_cast<int32_t>(h->info.alpha.disp_height);
  info->alpha_type = h->info.alpha.alpha_type;
  info->color_space = h->info.alpha.color_space;
  info->frame = a;
  if (planes != nullptr && a.frame_number != -1)
    planes->planes[3] = {
        reinterpret_cast<uint8_t*>(a.buffer),
        static_cast<uint32_t>(std::max(a.pitch, 0)) * static_cast<uint32_t>(std::max(a.height, 0)),
        a.pitch};
  return 1;
}

int32_t mwMvPly_CopyFrame(MwMvPlyHn h, MwReelTextureBuffers* buffers, const MwMvFrameInfo* frame,
                          const MwMvAlphaFrameInfo* alpha) {
  if (h == nullptr || buffers == nullptr || frame == nullptr || frame->obtained == 0 ||
      h->video == nullptr)
    return 0;
  int32_t error = 0;
  const MwVdecCopyContext context{h->video,
                                  h->alpha,
                                  frame->disp_width,
                                  frame->height,
                                  static_cast<int32_t>(h->info.alpha.width),
                                  static_cast<int32_t>(h->info.alpha.height),
                                  &error};
  const MwVdecCopySource source{frame->frame.buffer, frame->width, frame->height};
  const bool with_alpha = alpha != nullptr && alpha->obtained != 0;
  const MwVdecCopySource alpha_source{with_alpha ? alpha->buffer : 0, with_alpha ? alpha->width : 0,
                                      with_alpha ? alpha->height : 0};
  const int32_t r = mwMvPly_CopyFrameToBuffers(&context, buffers, &source, &alpha_source);
  if (error != 0) h->host.error.store(1);
  return r;
}

void mwMvPly_ReleaseAlphaFrame(MwMvPlyHn h, const MwMvAlphaFrameInfo* info) {
  if (h == nullptr || info == nullptr || info->obtained == 0 || h->alpha == nullptr) return;
  mwVdec_ReleaseFramePointer(h->alpha, &info->frame);
}

int32_t mwMvPly_AttachAudioTrack(MwMvPlyHn h, MwHeapInterface* allocator, int32_t track,
                                 int32_t output) {
  if (h == nullptr || h->amng == nullptr) return 0;
  MwCsLock lock(h->cs);
  return mwMvPlyAmng_AttachTrack(h->amng, &h->host, allocator != nullptr ? allocator : h->allocator,
                                 track, output);
}

void mwMvPly_DetachAudioTrack(MwMvPlyHn h, int32_t output) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  mwMvPlyAmng_DetachTrack(h->amng, output);
}

int32_t mwMvPly_GetNumAudioSamples(MwMvPlyHn h, int32_t output, int32_t channels) {
  if (h == nullptr) return 0;
  return mwMvPlyAmng_GetNumSamples(h->amng, output, &h->host, channels);
}

int32_t mwMvPly_GetAudioSamples16(MwMvPlyHn h, int32_t output, int32_t channels,
                                  int16_t* const* buffers, int32_t wanted,
                                  MwMvPlyAudioResult* result) {
  if (h == nullptr) return 0;
  return mwMvPlyAmng_GetSamples16(h->amng, output, &h->host, channels, buffers, wanted, result);
}

int32_t mwMvPly_GetAudioSamplesFloat(MwMvPlyHn h, int32_t output, int32_t channels,
                                     float* const* buffers, int32_t wanted,
                                     MwMvPlyAudioResult* result) {
  if (h == nullptr) return 0;
  return mwMvPlyAmng_GetSamplesFloat(h->amng, output, &h->host, channels, buffers, wanted, result);
}

int32_t mwMvPly_IsAudioTrackEnd(MwMvPlyHn h, int32_t output) {
  return h != nullptr ? mwMvPlyAmng_IsTrackEnded(h->amng, output) : 1;
}

int32_t mwMvPly_IsAudioRunning(MwMvPlyHn h) {
  return h != nullptr && h->amng != nullptr && mwMvPlyAmng_IsAllEnded(h->amng) == 0 ? 1 : 0;
}

void mwMvPly_SetConcatFrameRateCheck(MwMvPlyHn h, int32_t on) {
  if (h != nullptr) h->concat_rate_check = on != 0 ? 1 : 0;
}

int32_t mwMvPly_GetNumJoinedMovies(MwMvPlyHn h) {
  if (h == nullptr) return 0;
  MwCsLock lock(h->cs);
  return h->joined;
}

uint64_t mwMvPly_GetOutputAudioOffset(MwMvPlyHn h) {
  if (h == nullptr) return 0;
  MwCsLock lock(h->cs);
  return h->slots[h->output_slot].audio_offset;
}

void mwMvPly_SetAlphaSeekStart(MwMvPlyHn h, int32_t frame) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  h->alpha_seek_start = std::clamp(frame, 0, h->seek_target);
}

void mwMvPly_SetSeekPosition(MwMvPlyHn h, int32_t target_frame, int32_t data_start_frame) {
  if (h == nullptr) return;
  MwCsLock lock(h->cs);
  h->seek_target = std::max(target_frame, 0);
  h->seek_data_start = std::clamp(data_start_frame, 0, h->seek_target);
}

void mwMvPly_SetDecodeDelegate(MwMvPlyHn h, const MwMvDelegateParameters* parameters) {
  if (h == nullptr) return;
  h->delegate = parameters != nullptr ? *parameters : *mwMvPly_GetDefaultDelegateParameters();
}

MwMvDelegateParameters mwMvPly_GetDecodeDelegate(MwMvPlyHn h) {
  return h != nullptr ? h->delegate : *mwMvPly_GetDefaultDelegateParameters();
}
