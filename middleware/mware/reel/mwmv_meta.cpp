#include "middleware/mware/reel/mwmv_meta.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/reel/mwumf.h"

namespace {

constexpr uint32_t kMetaVideoIndex = mwUmf_Signature("@SFV");
constexpr uint32_t kMetaAlphaIndex = mwUmf_Signature("@ALP");
constexpr uint32_t kMetaCue = mwUmf_Signature("@CUE");
constexpr uint32_t kMetaAudio = mwUmf_Signature("@SFA");
constexpr uint32_t kMetaRingAlignment = 64;
// A metadata chunk is at most the largest metadata table and its head.
constexpr uint64_t kMetaMaxChunk = uint64_t{MW_MV_MAX_METADATA_SIZE} + 4096;

int32_t MetaRefuse(MwMvMetadata* meta, const char* message) {
  mwErr_Notify(MW_ERR_LEVEL_ERROR, message);
  meta->error = 1;
  return -1;
}

// A table read in place for the duration of one analysis step.
class MetaUtf {
 public:
  MetaUtf(MwHeapInterface* heap, const uint8_t* bytes, size_t length)
      : table_(heap != nullptr && bytes != nullptr && length > 0
                   ? mwUtf_CreateWithHeap(heap, bytes, length)
                   : nullptr) {}
  ~MetaUtf() { mwUtf_Destroy(table_); }
  MetaUtf(const MetaUtf&) = delete;
  MetaUtf& operator=(const MetaUtf&) = delete;
  MwUtfTable* get() const { return table_; }
  int32_t Rows() const { return table_ != nullptr ? mwUtf_GetRowCount(table_) : 0; }
  bool Has(const char* name) const {
    return table_ != nullptr && mwUtf_GetColumnIndex(table_, name) >= 0;
  }

 private:
  MwUtfTable* table_;
};

// A seek index must give the byte offset (its first column) and the frame id.
bool MetaSeekIndexReadable(const MetaUtf& t) {
  return t.get() != nullptr && mwUtf_GetColumnCount(t.get()) > 0 && t.Has("ofs_frmid");
}

void MetaData(MwUtfTable* t, int32_t row, const char* name, const uint8_t** ptr, uint32_t* size) {
  const uint8_t* p = nullptr;
  int32_t n = -1;
  mwUtf_GetDataByName(t, row, name, &p, &n);
  *ptr = n > 0 ? p : nullptr;
  *size = n > 0 ? static_cast<uint32_t>(n) : 0;
}

int32_t MetaIndex(MwMvMetadata* meta, const uint8_t* payload, int64_t length, MwMvMetaTable* out) {
  const MetaUtf t(meta->heap, payload, static_cast<size_t>(length));
  if (!MetaSeekIndexReadable(t))
    return MetaRefuse(meta, "E2026121534M:Invalid movie seek index table.");
  *out = MwMvMetaTable{payload, static_cast<uint32_t>(length), static_cast<uint32_t>(t.Rows())};
  return 0;
}

int32_t MetaCue(MwMvMetadata* meta, const MwMvMovieHeader* header, const uint8_t* payload,
                int64_t length) {
  const MetaUtf t(meta->heap, payload, static_cast<size_t>(length));
  if (t.get() == nullptr || !t.Has("name") || !t.Has("parameter") || !t.Has("time"))
    return MetaRefuse(meta, "E2026121533M:Invalid movie cue table.");
  const uint32_t rows = static_cast<uint32_t>(t.Rows());
  // The event table was sized from the cue header; a table with more points
  // than that cannot be kept whole.
  if (rows > meta->event_capacity || (rows > 0 && meta->events == nullptr))
    return MetaRefuse(meta, "E2026121535M:Cue table holds more points than its header.");
  meta->cue_table = MwMvMetaTable{payload, static_cast<uint32_t>(length), rows};
  for (uint32_t row = 0; row < rows; ++row) {
    MwMvEventPoint& e = meta->events[row];
    e = MwMvEventPoint{};
    const int32_t r = static_cast<int32_t>(row);
    MetaData(t.get(), r, "name", &e.name, &e.name_size);
    e.time = mwUtf_GetUint64ByName(t.get(), r, "time");
    e.time_unit = header->cue.time_unit;
    e.cue_type = mwUtf_GetUint32ByName(t.get(), r, "cue_type");
    MetaData(t.get(), r, "parameter", &e.parameter, &e.parameter_size);
  }
  meta->num_events = rows;
  return 0;
}

void MetaAudio(MwMvMetadata* meta, const MwMvMovieHeader* header, uint8_t channel,
               const uint8_t* payload, int64_t length) {
  if (channel >= MW_MV_MAX_AUDIO_TRACKS) return;
  const MwMvAudioHeader& track = header->audio[channel];
  if (track.num_channels == 0 || track.codec != MW_MV_HQA_CODEC) return;
  const MetaUtf t(meta->heap, payload, static_cast<size_t>(length));
  if (t.get() == nullptr || t.Rows() < 1) return;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  MetaData(t.get(), 0, "hqa_header", &data, &size);
  if (data == nullptr || size > 0xFFFF) return;  // none, or not an HQA header
  meta->hqa_header[channel].data = data;
  meta->hqa_header[channel].size = static_cast<uint16_t>(size);
}

// The first chunk on line 1 of sj as one or two pieces, with its head
// fields. 1: got it (whole is its size); 0: not all there yet (pieces put
// back); -1: the pieces cannot be one chunk (put back).
struct MetaPieces {
  SjChunk first{};
  SjChunk second{};
  uint64_t whole = 0;
  uint8_t type = 0;
  uint32_t signature = 0;
};

int32_t MetaTakePieces(MwSj* sj, MetaPieces* p) {
  *p = MetaPieces{};
  mwSj_GetChunk(sj, 1, MW_SJ_ALL, &p->first);
  if (p->first.data == nullptr || p->first.size == 0) return 0;
  uint8_t head[MW_UMF_HEAD_SIZE] = {};
  uint32_t have = std::min<uint32_t>(p->first.size, MW_UMF_HEAD_SIZE);
  std::memcpy(head, p->first.data, have);
  uint32_t chunk_size = 0;
  if (p->first.size >= 16) {
    mwUmf_ReadSignatureAndSize(p->first.data, p->first.size, &p->signature, &chunk_size);
    p->whole = uint64_t{chunk_size} + 8;
  }
  if (p->whole == 0 || p->first.size < p->whole) {
    // Split at the ring's end: the rest is the next piece.
    mwSj_GetChunk(sj, 1, MW_SJ_ALL, &p->second);
    if (p->second.data == nullptr || p->second.size == 0) {
      mwSj_UngetChunk(sj, 1, &p->first);
      return 0;
    }
    const uint32_t more = std::min<uint32_t>(p->second.size, MW_UMF_HEAD_SIZE - have);
    std::memcpy(head + have, p->second.data, more);
    have += more;
    if (have < 16) {
      mwSj_UngetChunk(sj, 1, &p->second);
      mwSj_UngetChunk(sj, 1, &p->first);
      return -1;
    }
    mwUmf_ReadSignatureAndSize(head, have, &p->signature, &chunk_size);
    p->whole = uint64_t{chunk_size} + 8;
    if (uint64_t{p->first.size} + p->second.size != p->whole) {
      mwSj_UngetChunk(sj, 1, &p->second);
      mwSj_UngetChunk(sj, 1, &p->first);
      return -1;
    }
  }
  p->type = have > 15 ? static_cast<uint8_t>(head[15] & 3) : 0;
  return 1;
}

void MetaUnget(MwSj* sj, MetaPieces* p) {
  if (p->second.data != nullptr) mwSj_UngetChunk(sj, 1, &p->second);
  mwSj_UngetChunk(sj, 1, &p->first);
}

void MetaDone(MwSj* sj, MetaPieces* p) {
  mwSj_PutChunk(sj, 2, &p->first);
  if (p->second.data != nullptr) mwSj_PutChunk(sj, 2, &p->second);
}

}  // namespace

void mwMvMeta_Reset(MwMvMetadata* meta, MwHeapInterface* heap, MwMvEventPoint* events,
                    uint32_t capacity) {
  if (meta == nullptr) return;
  *meta = MwMvMetadata{};
  meta->heap = heap;
  meta->events = events;
  meta->event_capacity = events != nullptr ? capacity : 0;
}

void mwMvMeta_Release(MwMvMetadata* meta) {
  if (meta == nullptr) return;
  for (int32_t i = 0; i < meta->num_joined; ++i) mwHeap_Free(meta->heap, meta->joined[i]);
  MwHeapInterface* heap = meta->heap;
  *meta = MwMvMetadata{};
  meta->heap = heap;
}

uint32_t mwMvMeta_CalculateBufferSize(const MwMvMovieHeader* header, uint32_t waiting_bytes) {
  if (header == nullptr) return waiting_bytes;
  uint64_t m = uint64_t{header->video.metadata_size} + 2048;
  if (header->num_alpha != 0) m += header->alpha.metadata_size;
  if (header->num_cue != 0) m += header->cue.metadata_size;
  if (header->num_audio != 0)
    for (const MwMvAudioHeader& a : header->audio) m += a.metadata_size;
  m = std::max<uint64_t>(m, waiting_bytes);
  return static_cast<uint32_t>(std::min<uint64_t>(m, 0x7FFFFFFFu));
}

int32_t mwMvMeta_AllocateBuffers(const MwMvMetaWorkCallback* callback,
                                 const MwMvMovieHeader* header, uint32_t waiting_bytes,
                                 MwMvMetaBuffers* out) {
  if (out == nullptr) return 0;
  *out = MwMvMetaBuffers{};
  if (callback == nullptr || callback->allocate == nullptr || header == nullptr) return 0;
  const MwSjRbfConfig config{1, mwMvMeta_CalculateBufferSize(header, waiting_bytes), 0,
                             kMetaRingAlignment, "MwMvMeta"};
  const size_t work_size = mwSjRbf_CalculateWorkAreaSize(&config);
  if (work_size > 0xFFFFFFFFu) return 0;
  out->buffer_work = callback->allocate(callback->user, static_cast<uint32_t>(work_size));
  if (out->buffer_work == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E10052103M:NULL pointer is paased from the MetaWorkCallback by app.");
    return 0;
  }
  out->buffer = mwSjRbf_CreateWithWork(&config, out->buffer_work, work_size);
  if (out->buffer == nullptr) {
    mwMvMeta_FreeBuffers(callback, out);
    return 0;
  }
  if (header->num_cue == 0) return 1;
  const uint64_t table = uint64_t{header->cue.total_points} * sizeof(MwMvEventPoint) + 4;
  void* events = table <= 0xFFFFFFFFu
                     ? callback->allocate(callback->user, static_cast<uint32_t>(table))
                     : nullptr;
  if (events == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E10052104M:NULL pointer is paased from the MetaWorkCallback by app.");
    mwMvMeta_FreeBuffers(callback, out);
    return 0;
  }
  std::memset(events, 0, static_cast<size_t>(table - 4));
  out->events = static_cast<MwMvEventPoint*>(events);
  out->event_capacity = header->cue.total_points;
  return 1;
}

void mwMvMeta_FreeBuffers(const MwMvMetaWorkCallback* callback, MwMvMetaBuffers* buffers) {
  if (buffers == nullptr) return;
  if (buffers->buffer != nullptr) mwSj_Destroy(buffers->buffer);
  if (callback != nullptr && callback->free != nullptr) {
    if (buffers->buffer_work != nullptr) callback->free(callback->user, buffers->buffer_work);
    if (buffers->events != nullptr) callback->free(callback->user, buffers->events);
  }
  *buffers = MwMvMetaBuffers{};
}

int32_t mwMvMeta_SkipSection(MwSj* header_sj, MwMvMovieHeader* header) {
  if (header_sj == nullptr || header == nullptr) return 0;
  header->video.metadata_count = 0;
  for (;;) {
    MetaPieces p;
    const int32_t got = MetaTakePieces(header_sj, &p);
    if (got == 0) return 0;
    if (got < 0 || p.whole < MW_UMF_HEAD_SIZE ||
        (p.type != MW_UMF_PAYLOAD_SECTION_END && p.type != MW_UMF_PAYLOAD_METADATA)) {
      if (got > 0) MetaUnget(header_sj, &p);
      return 1;
    }
    MetaDone(header_sj, &p);
  }
}

int32_t mwMvMeta_AnalyzeChunk(const uint8_t* chunk, size_t length, const MwMvMovieHeader* header,
                              MwMvMetadata* meta) {
  if (meta == nullptr || header == nullptr) return -1;
  if (meta->error != 0) return -1;
  UmfChunkHeader head{};
  if (chunk == nullptr || length < MW_UMF_HEAD_SIZE ||
      mwUmf_GetChunkHeader(chunk, static_cast<int64_t>(length), &head) == 0)
    return MetaRefuse(meta, "E2026121530M:Invalid movie metadata chunk.");
  switch (head.payload_type) {
    case MW_UMF_PAYLOAD_DATA:
      meta->complete = 1;
      return 2;
    case MW_UMF_PAYLOAD_SECTION_END:
      if (meta->chunk_count == 0) return 0;
      meta->complete = 1;
      return 1;
    case MW_UMF_PAYLOAD_METADATA:
      break;
    default:
      return 0;  // a header chunk: nothing to record
  }
  ++meta->chunk_count;
  int64_t payload_length = 0;
  const uint8_t* payload = mwUmf_GetPayload(chunk, static_cast<int64_t>(length), &payload_length);
  if (payload == nullptr || payload_length <= 0)
    return MetaRefuse(meta, "E2026121530M:Invalid movie metadata chunk.");
  if (head.signature == kMetaAlphaIndex)
    return MetaIndex(meta, payload, payload_length, &meta->alpha_index);
  if (head.signature == kMetaVideoIndex)
    return MetaIndex(meta, payload, payload_length, &meta->video_index);
  if (head.signature == kMetaCue) return MetaCue(meta, header, payload, payload_length);
  if (head.signature == kMetaAudio) MetaAudio(meta, header, head.channel, payload, payload_length);
  return 0;
}

int32_t mwMvMeta_ExecuteAnalysis(MwSj* header_sj, const MwMvMovieHeader* header,
                                 MwMvMetadata* meta) {
  if (header_sj == nullptr || header == nullptr || meta == nullptr) return -1;
  if (meta->error != 0) return -1;
  while (meta->complete == 0) {
    MetaPieces p;
    const int32_t got = MetaTakePieces(header_sj, &p);
    if (got == 0) return 0;
    if (got < 0 || p.whole < MW_UMF_HEAD_SIZE || p.whole > kMetaMaxChunk) {
      if (got > 0) MetaUnget(header_sj, &p);
      return MetaRefuse(meta, "E2026121530M:Invalid movie metadata chunk.");
    }
    if (p.type == MW_UMF_PAYLOAD_DATA) {
      MetaUnget(header_sj, &p);  // the section is over; the data stays first
      meta->complete = 1;
      return 1;
    }
    const uint8_t* data = p.first.data;
    if (p.second.data != nullptr) {
      // The tables are kept in place: a split chunk is joined in a block the
      // record keeps.
      uint8_t* joined = meta->num_joined < MW_MV_META_MAX_JOINED
                            ? static_cast<uint8_t*>(mwHeap_AllocateFront(
                                  meta->heap, static_cast<int64_t>(p.whole), "MwMvMeta", 8))
                            : nullptr;
      if (joined == nullptr) {
        MetaUnget(header_sj, &p);
        mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121536M", MW_RESULT_NO_MEMORY);
        meta->error = 1;
        return -1;
      }
      std::memcpy(joined, p.first.data, p.first.size);
      std::memcpy(joined + p.first.size, p.second.data, p.second.size);
      meta->joined[meta->num_joined++] = joined;
      data = joined;
    }
    const int32_t result = mwMvMeta_AnalyzeChunk(data, static_cast<size_t>(p.whole), header, meta);
    if (result < 0) {
      MetaUnget(header_sj, &p);
      return -1;
    }
    MetaDone(header_sj, &p);
  }
  return 1;
}

namespace {

// The frame id and byte offset of one row of an opened seek index.
void MetaRow(MwUtfTable* t, int32_t row, uint64_t* offset, int32_t* frame) {
  *offset = mwUtf_GetUint64(t, row, 0);
  *frame = static_cast<int32_t>(mwUtf_GetUint32ByName(t, row, "ofs_frmid"));
}

}  // namespace

int32_t mwMvMeta_SeekByFrame(MwHeapInterface* heap, const uint8_t* table, uint32_t size,
                             int32_t frame_id, uint64_t* offset, int32_t* frame) {
  uint64_t o = 0;
  int32_t f = 0;
  const MetaUtf t(heap, table, size);
  const int32_t rows = MetaSeekIndexReadable(t) ? t.Rows() : 0;
  if (rows > 0) {
    MetaRow(t.get(), 0, &o, &f);
    if (f > frame_id) {
      o = 0;  // even the first entry is past the frame: from the start
    } else {
      for (int32_t row = 1; row < rows; ++row) {
        uint64_t ro = 0;
        int32_t rf = 0;
        MetaRow(t.get(), row, &ro, &rf);
        if (rf > frame_id) break;
        o = ro;
        f = rf;
      }
    }
  }
  if (offset != nullptr) *offset = o;
  if (frame != nullptr) *frame = f;
  return rows > 0 ? 1 : 0;
}

int32_t mwMvMeta_SeekByOffset(MwHeapInterface* heap, const uint8_t* table, uint32_t size,
                              uint64_t byte_offset, uint64_t* offset, int32_t* frame) {
  uint64_t o = 0;
  int32_t f = 0;
  const MetaUtf t(heap, table, size);
  const int32_t rows = MetaSeekIndexReadable(t) ? t.Rows() : 0;
  int32_t found = 0;  // no row at or after the offset: the first
  for (int32_t row = 0; row < rows; ++row) {
    if (mwUtf_GetUint64(t.get(), row, 0) >= byte_offset) {
      found = row;
      break;
    }
  }
  if (rows > 0) MetaRow(t.get(), found, &o, &f);
  if (offset != nullptr) *offset = o;
  if (frame != nullptr) *frame = f;
  return rows > 0 ? 1 : 0;
}

int32_t mwMvMeta_ParseSubtitle(const uint8_t* payload, size_t length, uint32_t max_text,
                               MwMvSubtitle* out) {
  if (payload == nullptr || out == nullptr || length < MW_MV_SUBTITLE_HEAD_SIZE) return 0;
  auto le = [payload](size_t at) {
    return static_cast<uint32_t>(payload[at]) | static_cast<uint32_t>(payload[at + 1]) << 8 |
           static_cast<uint32_t>(payload[at + 2]) << 16 |
           static_cast<uint32_t>(payload[at + 3]) << 24;
  };
  const uint32_t text_size = le(16);
  if (text_size > length - MW_MV_SUBTITLE_HEAD_SIZE || text_size > max_text) return 0;
  out->channel = le(0);
  out->time_unit = static_cast<int32_t>(le(4));
  out->display_time = static_cast<int32_t>(le(8));
  out->duration = static_cast<int32_t>(le(12));
  out->text = payload + MW_MV_SUBTITLE_HEAD_SIZE;
  out->text_size = text_size;
  return 1;
}

int64_t mwMvMeta_ShiftSubtitleTime(int32_t display_time, int32_t time_unit, uint64_t start_count,
                                   uint64_t start_unit) {
  if (start_unit == 0) return display_time;
  // Whole seconds, held to what a shifted 64-bit time can take.
  const uint64_t seconds = std::min<uint64_t>(start_count / start_unit, 0x7FFFFFFFu);
  return display_time + static_cast<int64_t>(seconds) * time_unit;
}
