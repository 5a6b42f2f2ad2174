#include "middleware/mware/reel/mwvmpv.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/mw_sjold.h"
#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/reel/mwumf.h"

const char* const MW_VMPV_VERSION_BANNER = "\nmwVmpv/PCx86 Ver.3.60 Build:Feb 22 2019 16:15:02\n";

namespace {

constexpr int32_t kVmpvInputNodes = 32;
constexpr int32_t kVmpvFramesPerDecode = 3;
constexpr int32_t kVmpvDemuxPerStep = 6;
constexpr int32_t kVmpvConcatEntries = 8;
constexpr size_t kVmpvBufferAlignment = 2048;
constexpr uint32_t kVmpvBufferSlack = 2072;
constexpr int32_t kVmpvUserBytes = 64;

// Pictures that are skipped: for want of a reference (they never count) or
// for the decode start and skip requests (they count as skipped).
enum VmpvAction : int32_t {
  kVmpvDecode = 0,
  kVmpvSkipNoReference = 1,
  kVmpvSkip = 2,
  kVmpvSkipRequest = 3,
};

struct FrmPoolInfo {
  uint8_t* buffer;
  uint32_t size;
  MwVdecFrameInfo info;
  int32_t release_line;
  // The skipped B pictures counted when the frame was made ready: its time
  // counts the same skips as its number.
  int32_t b_skipped_at_output;
};

struct VmpvConcatEntry {
  int32_t index;
  uint32_t pictures;
};

struct VmpvLibrary {
  std::atomic<int32_t> use_count{0};
  int32_t handles = 0;
  void* work = nullptr;
  int32_t contexts = 0;
  int32_t frames_needed = 0;
  void* aligned_work = nullptr;
};

VmpvLibrary& VmpvLib() {
  static VmpvLibrary library;
  return library;
}

void VmpvReport(const char* text) { mwErr_Notify(MW_ERR_LEVEL_ERROR, text); }
void VmpvReportValue(const char* format, uintptr_t value) {
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, format, value);
}

}  // namespace

struct MwVmpv {
  std::atomic<int32_t> created{0};
  MwHeapInterface* heap = nullptr;
  std::atomic<int32_t> status{0};
  std::atomic<int32_t> stop_request{0};
  std::atomic<int32_t> input_ended{0};
  std::atomic<int32_t> decoding{0};
  int32_t max_width = 0;
  int32_t max_height = 0;
  int32_t pool_frames = 0;
  int32_t frames_needed = 0;
  std::atomic<uint32_t> rate_n{29970};
  std::atomic<uint32_t> rate_d{1000};
  uint32_t buffer_size = 0;
  FrmPoolInfo* pool = nullptr;
  uint32_t entry_size = sizeof(FrmPoolInfo);
  MwSj* pool_sj = nullptr;
  SjChunk held{nullptr, 0};
  std::atomic<int32_t> held_present{0};
  MPV_HANDLE mpv = nullptr;
  MPV_DECFRM decfrm{};
  MPV_PICATR attributes{};
  std::atomic<int32_t> latest_width{0};
  std::atomic<int32_t> latest_height{0};
  std::atomic<uintptr_t> forward_y{0};  // readable from the drawing thread
  MwSj* input_sj = nullptr;
  std::atomic<int32_t> pictures_queued{0};
  std::atomic<int32_t> pictures_demuxed{0};
  std::atomic<int32_t> frames_handed_out{0};
  std::atomic<int32_t> pictures_decoded{0};
  std::atomic<int32_t> frames_ready_made{0};
  std::atomic<int32_t> b_skipped{0};
  std::atomic<int32_t> pending_skips{0};
  std::atomic<int32_t> pictures_skipped{0};
  int32_t last_type = 0;
  std::atomic<int32_t> sequence_end{0};
  int32_t movie_ends = 0;
  // The decoding thread records movie ends while the player's thread maps
  // frames to movies.
  std::mutex concat_lock;
  VmpvConcatEntry concat[kVmpvConcatEntries]{};
  uint32_t pushed_out = 0;
  MwVmpvHeaderCallback header_callback = nullptr;
  void* header_user = nullptr;
  SjObj* view = nullptr;
  uint8_t* ring = nullptr;
  uint32_t ring_size = 0;
  uint32_t extra_size = 0;
  void* view_work = nullptr;
  int32_t start_frame = 0;
  int32_t leading = 0;
  int32_t accepted = 0;
  MwVmpvPictureCallback picture_callback = nullptr;
  void* picture_user = nullptr;
  uint8_t user_data[kVmpvUserBytes] = {};  // the picture user data MPV copies out
};

namespace {

// ---- Layout and pool lines ----

MwVmpvLayout VmpvLayout(int32_t width, int32_t height) {
  const auto w16 = static_cast<uint32_t>(mwAlignUp(static_cast<size_t>(width), 16));
  const auto rows = static_cast<uint32_t>(mwAlignUp(static_cast<size_t>(height), 32));
  const auto luma = static_cast<uint32_t>(mwAlignUp(w16, 128));
  const auto chroma = static_cast<uint32_t>(mwAlignUp(w16 / 2, 128));
  MwVmpvLayout l{};
  l.luma_pitch = static_cast<int32_t>(luma);
  l.chroma_pitch = static_cast<int32_t>(chroma);
  l.rows = static_cast<int32_t>(rows);
  l.cb_offset = luma * rows;
  l.cr_offset = l.cb_offset + chroma * rows / 2;
  l.size = luma * rows + chroma * rows;
  return l;
}

MPV_PLANES VmpvPlanes(uintptr_t y, int32_t width, int32_t height) {
  const MwVmpvLayout l = VmpvLayout(width, height);
  MPV_PLANES p{};
  p.y = y;
  p.cb = y + l.cb_offset;
  p.cr = y + l.cr_offset;
  p.luma_pitch = static_cast<int16_t>(l.luma_pitch);
  p.chroma_pitch = static_cast<int16_t>(l.chroma_pitch);
  return p;
}

int32_t VmpvLineEntries(MwVmpv* h, int32_t line) {
  return static_cast<int32_t>(mwSj_GetDataSize(h->pool_sj, line) / h->entry_size);
}

FrmPoolInfo* VmpvEntry(const SjChunk& c) { return reinterpret_cast<FrmPoolInfo*>(c.data); }

SjChunk VmpvTakeEntry(MwVmpv* h, int32_t line) {
  SjChunk c{nullptr, 0};
  mwSj_GetChunk(h->pool_sj, line, h->entry_size, &c);
  if (c.data != nullptr && c.size != h->entry_size) {
    mwSj_UngetChunk(h->pool_sj, line, &c);
    return SjChunk{nullptr, 0};
  }
  return c;
}

void VmpvPutEntry(MwVmpv* h, int32_t line, SjChunk c) { mwSj_PutChunk(h->pool_sj, line, &c); }

void VmpvMakeReady(MwVmpv* h, SjChunk c) {
  VmpvEntry(c)->info.skipped_at_output = h->pictures_skipped.load();
  VmpvEntry(c)->b_skipped_at_output = h->b_skipped.load();
  VmpvPutEntry(h, 1, c);
  h->frames_ready_made.fetch_add(1);
}

// ---- Chunks of the input joint ----

// The UMF head of a piece: whether it parses and its payload type.
bool VmpvChunkHead(const SjChunk& c, UmfChunkHeader* head) {
  return c.data != nullptr && mwUmf_GetChunkHeader(c.data, c.size, head) > 0;
}

// A chunk is split when its head parses and its piece is shorter than the
// whole chunk.
bool VmpvIsSplit(const SjChunk& c) {
  UmfChunkHeader head{};
  if (!VmpvChunkHead(c, &head)) return false;
  return uint64_t{c.size} < uint64_t{head.chunk_size} + 8;
}

// Both pieces are at least the chunk's declared size.
bool VmpvPiecesComplete(const SjChunk& first, const SjChunk& rest) {
  UmfChunkHeader head{};
  if (!VmpvChunkHead(first, &head)) return false;
  return uint64_t{first.size} + rest.size >= uint64_t{head.chunk_size} + 8;
}

void VmpvRelease(MwVmpv* h, SjChunk c) {
  if (c.data != nullptr) mwSj_PutChunk(h->input_sj, 0, &c);
}

SjChunk VmpvTake(MwVmpv* h, int32_t line) {
  SjChunk c{nullptr, 0};
  mwSj_GetChunk(h->input_sj, line, MW_SJ_ALL, &c);
  return c;
}

void VmpvUnget(MwVmpv* h, int32_t line, SjChunk c) {
  if (c.data != nullptr) mwSj_UngetChunk(h->input_sj, line, &c);
}

// The payload of a chunk in its one or two pieces (padding excluded).
struct VmpvPayload {
  const uint8_t* first;
  uint32_t first_size;
  const uint8_t* rest;
  uint32_t rest_size;
};
bool VmpvLocatePayload(const SjChunk& chunk, const SjChunk& rest, VmpvPayload* out) {
  UmfChunkHeader head{};
  if (!VmpvChunkHead(chunk, &head)) return false;
  const uint64_t start = 8u + uint64_t{head.header_offset};
  const uint64_t end = uint64_t{head.chunk_size} + 8 - head.padding_size;
  if (end < start || end > uint64_t{chunk.size} + rest.size) return false;
  *out = VmpvPayload{nullptr, 0, nullptr, 0};
  if (start < chunk.size) {
    out->first = chunk.data + start;
    out->first_size = static_cast<uint32_t>(std::min<uint64_t>(end, chunk.size) - start);
    if (end > chunk.size) {
      out->rest = rest.data;
      out->rest_size = static_cast<uint32_t>(end - chunk.size);
    }
  } else {
    out->first = rest.data + (start - chunk.size);
    out->first_size = static_cast<uint32_t>(end - start);
  }
  return true;
}

// ---- Concatenation table ----

void VmpvRecordSectionEnd(MwVmpv* h) {
  std::lock_guard<std::mutex> guard(h->concat_lock);
  int32_t slot = -1;
  for (int32_t i = 0; i < kVmpvConcatEntries; ++i) {
    if (h->concat[i].pictures == 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    h->pushed_out = h->concat[0].pictures;
    std::memmove(&h->concat[0], &h->concat[1], sizeof(VmpvConcatEntry) * (kVmpvConcatEntries - 1));
    h->concat[kVmpvConcatEntries - 1] = VmpvConcatEntry{0, 0};
    slot = kVmpvConcatEntries - 1;
  }
  uint32_t pictures = static_cast<uint32_t>(h->pictures_demuxed.load());
  if (h->start_frame > 0) pictures += static_cast<uint32_t>(h->start_frame);
  h->concat[slot] = VmpvConcatEntry{h->movie_ends, pictures};
}

void VmpvLocateConcatIndex(MwVmpv* h, uint32_t frame, int32_t* index, int32_t* within) {
  std::lock_guard<std::mutex> guard(h->concat_lock);
  uint32_t previous = h->pushed_out;
  int32_t previous_index = -1;
  for (int32_t i = 0; i < kVmpvConcatEntries; ++i) {
    const VmpvConcatEntry& e = h->concat[i];
    if (e.pictures == 0) {
      *index = previous_index + 1;
      *within = static_cast<int32_t>(frame - previous);
      return;
    }
    if (e.pictures > frame) {
      *index = e.index;
      *within = static_cast<int32_t>(frame - previous);
      return;
    }
    previous = e.pictures;
    previous_index = e.index;
  }
  *index = previous_index + 1;
  *within = static_cast<int32_t>(frame - previous);
}

// ---- MPV handle ----

void VmpvMpvErrorCallback(void* user, int32_t code) {
  (void)user;
  (void)code;
  VmpvReport("E2016122730:An error occurred while decoding picture data in MPV module.");
}

bool VmpvCreateMpvHandle(MwVmpv* h) {
  h->mpv = MPV_Create();
  if (h->mpv == nullptr) {
    VmpvReport(
        "E05070103M:Can't create the internal decoder handle (MPV). You may need to increase "
        "the maximum number of handle resources.");
    h->status.store(MW_VMPV_STATUS_ERROR);
    return false;
  }
  MPV_SetCond(h->mpv, MPV_COND_DECODE_MODE, 3);
  MPV_SetCond(h->mpv, MPV_COND_ERROR_CONTINUE, 0);
  MPV_EntryErrFunc(h->mpv, VmpvMpvErrorCallback, nullptr);
  return true;
}

// ---- Frame hand-out ----

void VmpvSetFrameNumberAndTime(MwVmpv* h, const FrmPoolInfo& entry, MwVdecFrameInfo* info) {
  int32_t base = h->frames_handed_out.load();
  if (h->start_frame > 0) base += h->start_frame;
  info->frame_number = base + info->skipped_at_output;
  VmpvLocateConcatIndex(h, static_cast<uint32_t>(info->frame_number), &info->movie_index,
                        &info->frame_in_movie);
  const auto ticks = static_cast<uint32_t>(entry.b_skipped_at_output + base);
  info->time = uint64_t{ticks} * uint64_t{info->framerate_d};
}

void VmpvFillPlanes(MwVdecFrameInfo* info) {
  const MwVmpvLayout l = VmpvLayout(info->width, info->height);
  info->num_planes = 3;
  info->planes[0] = MwVdecPlane{info->buffer, info->width, info->height, l.luma_pitch};
  info->planes[1] =
      MwVdecPlane{info->buffer + l.cb_offset, info->width / 2, info->height / 2, l.chroma_pitch};
  info->planes[2] =
      MwVdecPlane{info->buffer + l.cr_offset, info->width / 2, info->height / 2, l.chroma_pitch};
}

uintptr_t VmpvPeekOrTake(MwVmpv* h, MwVdecFrameInfo* info, bool take) {
  if (h == nullptr || info == nullptr) return 0;
  if (h->stop_request.load() != 0 || h->status.load() != MW_VMPV_STATUS_DECODING) return 0;
  if (VmpvLineEntries(h, 1) == 0) return 0;
  SjChunk c = VmpvTakeEntry(h, 1);
  if (c.data == nullptr) return 0;
  FrmPoolInfo* e = VmpvEntry(c);
  *info = e->info;
  VmpvSetFrameNumberAndTime(h, *e, info);
  VmpvFillPlanes(info);
  if (!take) {
    mwSj_UngetChunk(h->pool_sj, 1, &c);
    return info->buffer;
  }
  h->frames_handed_out.fetch_add(1);
  e->release_line = reinterpret_cast<uintptr_t>(e->buffer) == h->forward_y.load() ? 3 : 0;
  VmpvPutEntry(h, 2, c);
  return info->buffer;
}

void VmpvRelease(MwVmpv* h, uintptr_t buffer) {
  if (h == nullptr || h->pool_sj == nullptr) return;
  const int32_t count = VmpvLineEntries(h, 2);
  for (int32_t i = 0; i < count; ++i) {
    SjChunk c = VmpvTakeEntry(h, 2);
    if (c.data == nullptr) break;
    FrmPoolInfo* e = VmpvEntry(c);
    if (reinterpret_cast<uintptr_t>(e->buffer) == buffer) {
      VmpvPutEntry(h, e->release_line, c);
      return;
    }
    VmpvPutEntry(h, 2, c);
  }
  VmpvReport("E11120202M:Failed mwVdec_ReleaseFramePointer().");
}

// The pool entry whose buffer is address, null when address is not the
// start of one of the handle's buffers.
const FrmPoolInfo* VmpvFindBuffer(const MwVmpv* h, uintptr_t address) {
  for (int32_t i = 0; i < h->pool_frames; ++i)
    if (reinterpret_cast<uintptr_t>(h->pool[i].buffer) == address) return &h->pool[i];
  return nullptr;
}

// The picture size a copy lays its source out with: the source's own when
// given, else the latest picture's; never more than the buffers hold.
void VmpvCopySize(const MwVmpv* h, const MwVdecCopySource* source, int32_t* w, int32_t* hgt) {
  *w = source->width > 0 ? source->width : h->latest_width.load();
  *hgt = source->height > 0 ? source->height : h->latest_height.load();
  *w = std::clamp(*w, 0, h->max_width);
  *hgt = std::clamp(*hgt, 0, h->max_height);
}

void VmpvCopyRows(const uint8_t* source, int32_t source_pitch, int32_t row_bytes, int32_t rows,
                  const MwVdecPlane& d) {
  if (d.address == 0 || row_bytes <= 0 || rows <= 0) return;
  auto* out = reinterpret_cast<uint8_t*>(d.address);
  for (int32_t r = 0; r < rows; ++r)
    std::memcpy(out + static_cast<ptrdiff_t>(r) * d.pitch,
                source + static_cast<ptrdiff_t>(r) * source_pitch, static_cast<size_t>(row_bytes));
}

// ---- Decoding ----

void VmpvDropNonPictureChunks(MwVmpv* h) {
  for (;;) {
    SjChunk c = VmpvTake(h, 2);
    if (c.data == nullptr) return;
    UmfChunkHeader head{};
    if (!VmpvChunkHead(c, &head)) {
      VmpvRelease(h, c);
      continue;
    }
    if (head.payload_type == MW_UMF_PAYLOAD_DATA) {
      VmpvUnget(h, 2, c);
      return;
    }
    if (VmpvIsSplit(c)) {
      SjChunk rest = VmpvTake(h, 2);
      if (rest.data == nullptr) {
        VmpvUnget(h, 2, c);
        return;
      }
      if (!VmpvPiecesComplete(c, rest))
        VmpvReport("E2016122732:Video chunk might not be demuxed properly.");
      VmpvRelease(h, c);
      VmpvRelease(h, rest);
      continue;
    }
    VmpvRelease(h, c);
  }
}

void VmpvFlushReference(MwVmpv* h) {
  if (h->decfrm.backward.y == 0) return;
  if (h->held_present.load() == 0) {
    VmpvReport("E06100910M:Failed in mwvmpv_FlushReferencePictureInPool()");
    h->status.store(MW_VMPV_STATUS_ERROR);
    return;
  }
  VmpvMakeReady(h, h->held);
  h->held = SjChunk{nullptr, 0};
  h->held_present.store(0);
  h->decfrm.forward = MPV_PLANES{};
  h->decfrm.backward = MPV_PLANES{};
  h->forward_y.store(0);
  if (VmpvLineEntries(h, 3) > 0) {
    SjChunk c = VmpvTakeEntry(h, 3);
    if (c.data != nullptr) VmpvPutEntry(h, 0, c);
  }
}

void VmpvRecycleReference(MwVmpv* h) {
  if (VmpvLineEntries(h, 3) == 0) return;
  SjChunk c = VmpvTakeEntry(h, 3);
  if (c.data == nullptr) return;
  if (reinterpret_cast<uintptr_t>(VmpvEntry(c)->buffer) != h->forward_y.load())
    VmpvPutEntry(h, 0, c);
  else
    mwSj_UngetChunk(h->pool_sj, 3, &c);
}

// Searches for a sequence end code in the bytes of two pieces from offset
// on (offset counts through both), seam included.
bool VmpvFindSequenceEnd(const uint8_t* a, uint32_t a_size, const uint8_t* b, uint32_t b_size,
                         uint32_t offset) {
  const uint32_t a_from = std::min(offset, a_size);
  const uint32_t a_left = a_size - a_from;
  if (a_left > 3 &&
      MPV_SearchDelim(a + a_from, static_cast<int32_t>(a_left), MPV_CLASS_SEQUENCE_END) != nullptr)
    return true;
  if (b == nullptr || b_size == 0) return false;
  const uint32_t b_from = offset > a_size ? std::min(offset - a_size, b_size) : 0;
  const uint32_t b_left = b_size - b_from;
  if (b_left > 3 &&
      MPV_SearchDelim(b + b_from, static_cast<int32_t>(b_left), MPV_CLASS_SEQUENCE_END) != nullptr)
    return true;
  uint8_t seam[6];
  uint32_t n = 0;
  const uint32_t tail = std::min<uint32_t>(3, a_left);
  std::memcpy(seam, a + a_size - tail, tail);
  n += tail;
  const uint32_t head = std::min<uint32_t>(3, b_left);
  std::memcpy(seam + n, b + b_from, head);
  n += head;
  return n > 3 && MPV_SearchDelim(seam, static_cast<int32_t>(n), MPV_CLASS_SEQUENCE_END) != nullptr;
}

// A joint over the picture bytes from start on: a memory view of a whole
// picture, or the ring view positioned across the ring's end.
SjObj* VmpvOpenJoint(MwVmpv* h, const VmpvPayload& p, uint32_t start) {
  if (p.rest == nullptr) {
    return SJMEM_Create(const_cast<uint8_t*>(p.first) + start,
                        static_cast<int32_t>(p.first_size - start));
  }
  // The first piece runs to the end of the ring's extra area, which
  // mirrors the ring's first bytes; the rest continues after them. The
  // view reads the picture in place across the end.
  if (h->view == nullptr || p.rest != h->ring + h->extra_size || p.first < h->ring ||
      p.first + p.first_size != h->ring + h->ring_size + h->extra_size ||
      p.rest_size > h->ring_size)
    return nullptr;
  auto* r = reinterpret_cast<SjRbfObj*>(h->view);
  const auto data_position = static_cast<int32_t>((p.first + start - h->ring) % h->ring_size);
  const uint64_t amount = uint64_t{p.first_size} - start + p.rest_size;
  if (amount > h->ring_size) return nullptr;
  const auto data_amount = static_cast<int32_t>(amount);
  SJ_Reset(h->view);
  r->data_position = data_position;
  r->data_amount = data_amount;
  r->free_position = static_cast<int32_t>(
      (uint64_t{static_cast<uint32_t>(data_position)} + amount) % h->ring_size);
  r->free_amount = static_cast<int32_t>(h->ring_size) - data_amount;
  return h->view;
}

void VmpvCloseJoint(MwVmpv* h, SjObj* sj) {
  if (sj != nullptr && sj != h->view) SJ_Destroy(sj);
}

// Fails the step: the picture goes back to the head of the decode queue.
int32_t VmpvDecodeError(MwVmpv* h, SjChunk picture, SjChunk rest, const char* text,
                        bool with_count) {
  if (with_count)
    VmpvReportValue(text, static_cast<uintptr_t>(h->pictures_decoded.load()));
  else
    VmpvReport(text);
  VmpvUnget(h, 2, rest);
  VmpvUnget(h, 2, picture);
  h->status.store(MW_VMPV_STATUS_ERROR);
  return 0;
}

int32_t VmpvDecodeOnePicture(MwVmpv* h) {
  for (;;) {
    SjChunk picture = VmpvTake(h, 2);
    if (picture.data == nullptr) return 0;
    SjChunk rest{nullptr, 0};
    if (VmpvIsSplit(picture)) {
      rest = VmpvTake(h, 2);
      if (rest.data == nullptr) {  // the rest has not arrived yet
        VmpvUnget(h, 2, picture);
        return 0;
      }
    }
    if (h->picture_callback != nullptr)
      h->picture_callback(&picture, rest.data != nullptr ? &rest : nullptr, h->picture_user);

    VmpvPayload payload{};
    const uint8_t* delim = nullptr;
    if (VmpvLocatePayload(picture, rest, &payload) && payload.first_size > 0)
      delim = MPV_SearchDelim(payload.first, static_cast<int32_t>(payload.first_size), 0x4C);
    if (delim == nullptr)
      return VmpvDecodeError(h, picture, rest,
                             "E06100901M:Failed MPV_SearchDelim().(cnt_dec_frame=%u)", true);
    const auto start = static_cast<uint32_t>(delim - payload.first);

    std::memset(h->user_data, 0, sizeof h->user_data);
    MPV_SetPicUsrBuf(h->mpv, h->user_data, kVmpvUserBytes);
    SjObj* sj = VmpvOpenJoint(h, payload, start);
    if (sj == nullptr || MPV_DecodePicAtrSj(h->mpv, sj) != 0) {
      VmpvCloseJoint(h, sj);
      return VmpvDecodeError(h, picture, rest,
                             "E06100902M:failed MPV_DecodePicAtr().(cnt_dec_frame=%u)", true);
    }
    MPV_PICATR attributes{};
    if (MPV_GetPicAtr(h->mpv, &attributes) != 0) {
      VmpvCloseJoint(h, sj);
      return VmpvDecodeError(h, picture, rest, "E06100903M:MPV_GetPicAtr().(cnt_dec_frame=%u)",
                             true);
    }
    h->attributes = attributes;
    const int32_t w = attributes.width;
    const int32_t ht = attributes.height;
    const int32_t t = attributes.picture_coding_type;
    // A picture larger than the buffers would be written past them. Pictures
    // that will be skipped for want of references are not sized.
    const bool has_forward = h->decfrm.forward.y != 0;
    const bool has_backward = h->decfrm.backward.y != 0;
    const bool may_decode = t == 1 || (t == 2 && (has_forward || has_backward)) ||
                            (t == 3 && has_forward && has_backward);
    if (may_decode && (w <= 0 || ht <= 0 || w > h->max_width || ht > h->max_height)) {
      VmpvCloseJoint(h, sj);
      mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                          "E2026121540M:Picture size %ux%u exceeds the frame pool's buffers.",
                          static_cast<uintptr_t>(static_cast<uint32_t>(w)),
                          static_cast<uintptr_t>(static_cast<uint32_t>(ht)));
      VmpvUnget(h, 2, rest);
      VmpvUnget(h, 2, picture);
      h->status.store(MW_VMPV_STATUS_ERROR);
      return 0;
    }
    h->latest_width.store(w);
    h->latest_height.store(ht);
    uint8_t* user_data = nullptr;
    int32_t user_length = 0;
    MPV_GetPicUsr(h->mpv, &user_data, &user_length);
    const int32_t marker = user_length >= 24 && user_data != nullptr &&
                                   std::memcmp(user_data + 4, "<SUDPS_>", 8) == 0 &&
                                   user_data[23] == 'C'
                               ? 1
                               : 0;

    SjChunk entry = VmpvTakeEntry(h, 0);
    if (entry.data == nullptr) {
      VmpvCloseJoint(h, sj);
      return VmpvDecodeError(h, picture, rest,
                             "E06100904M:Can't get chunk data from frame buffer Sj.", false);
    }
    FrmPoolInfo* e = VmpvEntry(entry);
    h->decfrm.output = VmpvPlanes(reinterpret_cast<uintptr_t>(e->buffer), w, ht);
    h->decfrm.attributes = &h->attributes;

    auto fail = [&](const char* text) {
      VmpvPutEntry(h, 0, entry);
      VmpvCloseJoint(h, sj);
      return VmpvDecodeError(h, picture, rest, text, false);
    };
    VmpvAction action = kVmpvDecode;
    const bool forward = h->decfrm.forward.y != 0;
    const bool backward = h->decfrm.backward.y != 0;
    bool b_one_reference = false;
    if (t < 1 || t > 3) return fail("E06100908M:Found D Picture.");
    if (t != 3) {
      if (!forward && !backward) {
        if (t == 2) {
          action = kVmpvSkipNoReference;
        } else {
          h->decfrm.backward = h->decfrm.output;
          h->held = entry;
          h->held_present.store(1);
        }
      } else {
        if (forward && VmpvLineEntries(h, 3) > 0) {
          SjChunk old = VmpvTakeEntry(h, 3);
          if (old.data == nullptr)
            return fail("E06100906M:Failed in mwvmpv_DecodeOnePictureInPool() [IP-2a]");
          VmpvPutEntry(h, 0, old);
        }
        if (h->held_present.load() == 0)
          return fail(forward ? "E06100907M:Failed in mwvmpv_DecodeOnePictureInPool() [IP-2b]"
                              : "E06100905M:Failed in mwvmpv_DecodeOnePictureInPool() [IP-1]");
        h->decfrm.forward = VmpvPlanes(h->decfrm.backward.y, w, ht);
        h->forward_y.store(h->decfrm.forward.y);
        h->decfrm.backward = h->decfrm.output;
        VmpvMakeReady(h, h->held);
        h->held = entry;
        h->accepted += 1;
      }
    } else if (forward && backward) {
      h->accepted += 1;
    } else if (forward || backward) {
      h->accepted += 1;
      action = kVmpvSkip;
      b_one_reference = true;
    } else {
      action = kVmpvSkipNoReference;
    }

    // Decode start and skip requests.
    if (action == kVmpvDecode || b_one_reference) {
      const int32_t s = h->start_frame;
      const int32_t n = h->leading;
      const int32_t a = h->accepted;
      const bool inside =
          static_cast<int32_t>(static_cast<uint32_t>(s) + static_cast<uint32_t>(a) - 1u) <
          static_cast<int32_t>(static_cast<uint32_t>(s) + static_cast<uint32_t>(n));
      if (static_cast<int64_t>(s) + n > 0 && t == 3 && inside) {
        h->b_skipped.fetch_add(1);
        action = kVmpvSkip;
      } else if (!inside && action == kVmpvDecode && t == 3 && h->pending_skips.load() > 0) {
        // A request counts as a skipped B picture only once a picture is
        // skipped for it: one that no picture takes moves no frame's time.
        h->b_skipped.fetch_add(1);
        action = kVmpvSkipRequest;
      }
    }

    if (action != kVmpvDecode) {
      VmpvCloseJoint(h, sj);
      VmpvPutEntry(h, 0, entry);
      VmpvRelease(h, picture);
      VmpvRelease(h, rest);
      h->pictures_queued.fetch_sub(1);
      if (action == kVmpvSkipNoReference) {
        h->pictures_demuxed.fetch_sub(1);
      } else {
        h->pictures_skipped.fetch_add(1);
        if (action == kVmpvSkipRequest) h->pending_skips.fetch_sub(1);
      }
      VmpvDropNonPictureChunks(h);
      continue;
    }

    // Decode, straight from the input bytes.
    const int32_t total = SJ_GetDataSize(sj, 1);
    const int32_t result = MPV_DecodeFrm(h->mpv, sj, &h->decfrm);
    const int32_t left = SJ_GetDataSize(sj, 1);
    VmpvCloseJoint(h, sj);
    if (result != 0) {
      VmpvReport("E06100909M:Failed MPV_DecodeFrm().");
      VmpvUnget(h, 2, rest);
      VmpvUnget(h, 2, picture);
      h->status.store(MW_VMPV_STATUS_ERROR);
      return 0;
    }
    h->pictures_decoded.fetch_add(1);
    MwVdecFrameInfo& info = e->info;
    info = MwVdecFrameInfo{};
    const uint32_t rn = h->rate_n.load();
    const uint32_t rd = h->rate_d.load();
    info.buffer = h->decfrm.output.y;
    info.width = w;
    info.height = ht;
    info.framerate = rd == 0 ? 1 : static_cast<int32_t>(uint64_t{rn} * 1000u / rd);
    info.framerate_n = rn;
    info.framerate_d = rd;
    info.time_unit = rn;
    info.marker = marker;
    if (t == 3) VmpvMakeReady(h, entry);
    // Bytes of the payload after what the picture used.
    const uint32_t used = start + static_cast<uint32_t>(total - left);
    if (VmpvFindSequenceEnd(payload.first, payload.first_size, payload.rest, payload.rest_size,
                            used)) {
      h->sequence_end.store(1);
      VmpvFlushReference(h);
    }
    VmpvRelease(h, picture);
    VmpvRelease(h, rest);
    h->pictures_queued.fetch_sub(1);
    VmpvDropNonPictureChunks(h);
    return 1;
  }
}

// ---- Demultiplexing ----

// A piece shorter than its chunk is the first of two only where the ring's
// reads end (its end plus the extra area); the second then starts where
// reads go on, extra bytes into the ring. Without a known ring any
// following piece is taken as the rest.
bool VmpvMayBeFirstPiece(const MwVmpv* h, const SjChunk& c) {
  return h->ring == nullptr || c.data + c.size == h->ring + h->ring_size + h->extra_size;
}
bool VmpvMayBeRest(const MwVmpv* h, const SjChunk& c) {
  return h->ring == nullptr || c.data == h->ring + h->extra_size;
}

// One chunk of line 1 to the decode queue or back to the player; false
// ends the execution step (a refused header, a rest still to come).
bool VmpvDemuxOneChunk(MwVmpv* h) {
  SjChunk chunk = VmpvTake(h, 1);
  if (chunk.data == nullptr) return false;
  UmfChunkHeader head{};
  const bool parsed = VmpvChunkHead(chunk, &head);
  SjChunk rest{nullptr, 0};
  if (parsed && VmpvIsSplit(chunk)) {
    if (VmpvMayBeFirstPiece(h, chunk)) {
      rest = VmpvTake(h, 1);
      if (rest.data != nullptr && !VmpvMayBeRest(h, rest)) {
        VmpvUnget(h, 1, rest);
        rest = SjChunk{nullptr, 0};
      } else if (rest.data == nullptr && h->input_ended.load() == 0) {
        VmpvUnget(h, 1, chunk);  // the rest has not arrived yet
        return false;
      }
    }
  }
  const bool complete = rest.data == nullptr
                            ? parsed && uint64_t{chunk.size} >= uint64_t{head.chunk_size} + 8
                            : VmpvPiecesComplete(chunk, rest);
  if (!parsed) {  // not a chunk at all: nothing to decode from it
    VmpvRelease(h, chunk);
    return true;
  }
  switch (head.payload_type) {
    case MW_UMF_PAYLOAD_DATA:
      h->last_type = 3;
      if (!complete) {
        // Never queued: a picture that cannot be whole is given back and
        // counts nowhere, so the finished status stays reachable.
        VmpvReport("E07111401M:Video chunk might not be demuxed properly.");
        VmpvRelease(h, chunk);
        VmpvRelease(h, rest);
        return true;
      }
      mwSj_PutChunk(h->input_sj, 2, &chunk);
      if (rest.data != nullptr) mwSj_PutChunk(h->input_sj, 2, &rest);
      h->pictures_demuxed.fetch_add(1);
      h->pictures_queued.fetch_add(1);
      return true;
    case MW_UMF_PAYLOAD_HEADER:
      h->last_type = 1;
      if (h->header_callback != nullptr && h->header_callback(h->header_user, &chunk, 0) != 1) {
        VmpvUnget(h, 1, rest);
        VmpvUnget(h, 1, chunk);
        return false;
      }
      break;
    case MW_UMF_PAYLOAD_SECTION_END:
      if (h->last_type == 1) {
        h->sequence_end.store(0);
      } else if (h->last_type == 3) {
        VmpvRecordSectionEnd(h);
        h->movie_ends += 1;
      }
      break;
    default:  // metadata
      h->last_type = 2;
      if (!complete) VmpvReport("E08121601M:Video meta chunk might not be demuxed properly.");
      break;
  }
  // A piece without its rest never reaches the decode queue, where it would
  // be taken for the first of a pair.
  const bool alone = rest.data == nullptr && VmpvIsSplit(chunk);
  const int32_t line = h->pictures_queued.load() > 0 && !alone ? 2 : 0;
  mwSj_PutChunk(h->input_sj, line, &chunk);
  if (rest.data != nullptr) mwSj_PutChunk(h->input_sj, line, &rest);
  return true;
}

void VmpvClearCounters(MwVmpv* h) {
  h->frames_handed_out.store(0);
  h->pictures_decoded.store(0);
  h->frames_ready_made.store(0);
  h->b_skipped.store(0);
  h->pending_skips.store(0);
  h->pictures_skipped.store(0);
  h->pictures_queued.store(0);
}

void VmpvClearReferences(MwVmpv* h) {
  h->held = SjChunk{nullptr, 0};
  h->held_present.store(0);
  h->decfrm.forward.y = 0;
  h->decfrm.backward.y = 0;
  h->decfrm.output.y = 0;
  h->forward_y.store(0);
}

void VmpvResetAfterStop(MwVmpv* h) {
  h->created.store(0);
  for (;;) {
    SjChunk c = VmpvTake(h, 2);
    if (c.data == nullptr) break;
    VmpvRelease(h, c);
  }
  mwSj_Reset(h->input_sj);
  VmpvClearCounters(h);
  h->pictures_demuxed.store(0);
  VmpvClearReferences(h);
  // A stopped MPV handle decodes nothing more: set up a fresh one.
  if (h->mpv != nullptr) MPV_Destroy(h->mpv);
  h->mpv = nullptr;
  const bool ok = VmpvCreateMpvHandle(h);
  h->created.store(1);
  if (ok) h->status.store(MW_VMPV_STATUS_CREATED);
}

}  // namespace

// ---- Library ----

int32_t mwvmpv_GetHandleWorkSize(int32_t n) {
  if (n <= 0 || n > 4096) return 0;
  // Eight contexts per handle and the shared tables, as MPV lays them out.
  return std::max(n * 65536 + 8324, static_cast<int32_t>(MPV_CalcWorkSize(8 * n)));
}

int32_t SetupMovieHandleWork(int32_t n, void* work, int32_t size) {
  VmpvLibrary& lib = VmpvLib();
  const int32_t count = lib.use_count.load();
  if (count > 0) {
    VmpvReportValue(
        "E08102801M:SetupMovieHandleWork() was called after handle creation. (count=%d)",
        static_cast<uintptr_t>(count));
    return 0;
  }
  if (work == nullptr) n = 0;
  if (n < 0 || n > 4096) n = 0;
  if (work != nullptr && (size < 0 || size < mwvmpv_GetHandleWorkSize(n))) {
    VmpvReportValue("E08102802M:SetupMovieHandleWork(): worksize is short : %u byte.",
                    static_cast<uintptr_t>(static_cast<uint32_t>(size)));
    return 0;
  }
  lib.handles = n;
  lib.work = n > 0 ? work : nullptr;
  return 1;
}

int32_t mwVmpv_Initialize() {
  VmpvLibrary& lib = VmpvLib();
  if (lib.use_count.load() == 0) {
    lib.contexts = 0;
    lib.frames_needed = 0;
    lib.aligned_work = nullptr;
    if (lib.work == nullptr) {
      VmpvReport("E10092150M:MPV libwork is not set.");
      return 0;
    }
    lib.contexts = 8 * lib.handles;
    lib.frames_needed = kVmpvFramesPerDecode;
    lib.aligned_work = mwAlignPtr(lib.work, 4);
    SJRBF_Initialize();
    SJMEM_Initialize();
    MPV_Init(lib.contexts, lib.aligned_work);
  }
  return lib.use_count.fetch_add(1) + 1;
}

void mwVmpv_Finalize() {
  VmpvLibrary& lib = VmpvLib();
  const int32_t count = lib.use_count.load();
  if (count <= 0) return;
  lib.use_count.store(count - 1);
  if (count == 1) {
    MPV_Finish();
    SJMEM_Finalize();
    SJRBF_Finalize();
  }
}

MwVmpvLayout mwVmpv_ComputeLayout(int32_t width, int32_t height) {
  return VmpvLayout(width, height);
}

namespace {

// The configuration's sizes, checked: false for sizes past the caps.
bool VmpvCheckConfig(const MwVdecCreateConfig* config, int32_t* pool_frames) {
  if (config == nullptr || config->max_width <= 0 || config->max_height <= 0 ||
      config->max_width > MW_VMPV_MAX_PICTURE_SIDE ||
      config->max_height > MW_VMPV_MAX_PICTURE_SIDE || config->num_frame_pools < 0 ||
      config->num_frame_pools > MW_VMPV_MAX_FRAME_POOLS)
    return false;
  *pool_frames = config->num_frame_pools == 0 ? 3 : config->num_frame_pools + 2;
  return true;
}

}  // namespace

int32_t mwVmpv_CalculateWorkSize(const MwVdecCreateConfig* config, int32_t* size,
                                 int32_t* second_size) {
  if (second_size != nullptr) *second_size = 0;
  int32_t pool_frames = 0;
  if (!VmpvCheckConfig(config, &pool_frames)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121541M", MW_RESULT_INVALID_PARAMETER);
    if (size != nullptr) *size = 0;
    return 0;
  }
  const MwVmpvLayout l = VmpvLayout(config->max_width, config->max_height);
  const size_t overhead = mwHeap_CalculateBlockOverhead(8);
  uint64_t total = mwSjUni_CalculateWorkSize(0, kVmpvInputNodes, &MW_SJ_DEFAULT_ALLOC_CONFIG) +
                   mwSjUni_CalculateWorkSize(0, pool_frames, &MW_SJ_DEFAULT_ALLOC_CONFIG);
  total += SJRBF_WORK_SIZE + overhead;
  total += sizeof(MwVmpv) + 8 + overhead;
  total += uint64_t{static_cast<uint32_t>(pool_frames)} * sizeof(FrmPoolInfo) + overhead;
  total += uint64_t{static_cast<uint32_t>(pool_frames)} *
           (uint64_t{l.size} + kVmpvBufferSlack + mwHeap_CalculateBlockOverhead(2048));
  total += 4;
  const int32_t result = total > 0x7FFFFFFF ? 0 : static_cast<int32_t>(total);
  if (size != nullptr) *size = result;
  return result;
}

void mwVmpv_Destroy(MwVmpv* h) {
  if (h == nullptr) return;
  h->created.store(0);
  h->status.store(MW_VMPV_STATUS_CREATED);
  MwHeapInterface* heap = h->heap;
  if (h->view != nullptr) SJ_Destroy(h->view);
  if (h->view_work != nullptr) mwHeap_Free(heap, h->view_work);
  if (h->pool_sj != nullptr) mwSj_Destroy(h->pool_sj);
  if (h->pool != nullptr) {
    for (int32_t i = 0; i < h->pool_frames; ++i)
      if (h->pool[i].buffer != nullptr) mwHeap_Free(heap, h->pool[i].buffer);
    mwHeap_Free(heap, h->pool);
  }
  if (h->input_sj != nullptr) mwSj_Destroy(h->input_sj);
  if (h->mpv != nullptr) MPV_Destroy(h->mpv);
  h->~MwVmpv();
  mwHeap_Free(heap, h);
}

MwVmpv* mwVmpv_Create(MwHeapInterface* heap, const MwVdecCreateConfig* config) {
  if (heap == nullptr) return nullptr;
  int32_t pool_frames = 0;
  if (!VmpvCheckConfig(config, &pool_frames)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121541M", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  void* memory = mwHeap_AllocateFront(heap, sizeof(MwVmpv), "MwVmpv: HnObj", 4);
  if (memory == nullptr) {
    VmpvReportValue("E05070701M:Can't allocate vmpv handle object memory.(size=%ubytes)",
                    sizeof(MwVmpv));
    return nullptr;
  }
  auto* h = new (memory) MwVmpv();
  h->heap = heap;
  if (!VmpvCreateMpvHandle(h)) {
    mwVmpv_Destroy(h);
    return nullptr;
  }
  h->input_sj = mwSjUni_Create(heap, 0, kVmpvInputNodes);
  if (h->input_sj == nullptr) {
    VmpvReport("E2016122724:Can't create SJ for input video.");
    mwVmpv_Destroy(h);
    return nullptr;
  }
  h->max_width = config->max_width;
  h->max_height = config->max_height;
  h->pool_frames = pool_frames;
  h->frames_needed = kVmpvFramesPerDecode;
  h->buffer_size = VmpvLayout(h->max_width, h->max_height).size;
  const auto array_bytes = static_cast<uint32_t>(sizeof(FrmPoolInfo) * pool_frames);
  h->pool = static_cast<FrmPoolInfo*>(
      mwHeap_AllocateFront(heap, array_bytes, "MwVmpv: FrmPoolInfoAry", 8));
  if (h->pool == nullptr) {
    VmpvReportValue("E2016122727:Can't allocate frame pool info array memory.(size=%u)",
                    array_bytes);
    h->pool_frames = 0;
    mwVmpv_Destroy(h);
    return nullptr;
  }
  std::memset(static_cast<void*>(h->pool), 0, array_bytes);
  for (int32_t i = 0; i < pool_frames; ++i) {
    void* buffer =
        mwHeap_AllocateFront(heap, h->buffer_size, "MwVmpv: FrmPoolBuf", kVmpvBufferAlignment);
    if (buffer == nullptr) {
      VmpvReportValue("E2016122725:Can't allocate frame pool memory(size=%u).", h->buffer_size);
      mwVmpv_Destroy(h);
      return nullptr;
    }
    h->pool[i].buffer = static_cast<uint8_t*>(buffer);
    h->pool[i].size = h->buffer_size;
  }
  h->pool_sj = mwSjUni_Create(heap, 0, pool_frames);
  if (h->pool_sj == nullptr) {
    VmpvReport("E05070903M:Can't create frame pool SJ.");
    mwVmpv_Destroy(h);
    return nullptr;
  }
  if (config->ring_address != nullptr) {
    h->view_work = mwHeap_AllocateFront(heap, SJRBF_WORK_SIZE, "MwVmpv: mpv_decfrm_sj", 4);
    if (h->view_work == nullptr) {
      VmpvReport("E2015050700M:Can't allocate SJRBF handle work memory.");
      mwVmpv_Destroy(h);
      return nullptr;
    }
    h->view = SJRBF_Create(h->view_work, static_cast<int32_t>(SJRBF_WORK_SIZE));
    if (h->view == nullptr) {
      VmpvReport("E2014031001M:Failed to create SJRBF object due to exceeding the resource limit.");
      mwVmpv_Destroy(h);
      return nullptr;
    }
    SJRBF_SetBuffer(h->view, config->ring_address, static_cast<int32_t>(config->ring_size),
                    static_cast<int32_t>(config->extra_size));
    SJRBF_SetLockFlag(h->view, 1);
  }
  h->ring = config->ring_address;
  h->ring_size = config->ring_size;
  h->extra_size = config->extra_size;
  h->status.store(MW_VMPV_STATUS_CREATED);
  h->created.store(1);
  return h;
}

MwSj* mwVmpv_GetInputSj(MwVmpv* h) { return h != nullptr ? h->input_sj : nullptr; }
int32_t mwVmpv_GetStatus(MwVmpv* h) { return h != nullptr ? h->status.load() : 0; }

void mwVmpv_Start(MwVmpv* h) {
  if (h == nullptr) return;
  VmpvClearCounters(h);
  h->accepted = 0;
  h->status.store(MW_VMPV_STATUS_STARTED);
  h->input_ended.store(0);
  h->stop_request.store(0);
  // A decoding step that passed its status check before the restart may
  // still be flushing the references of the last run: the reset waits for
  // it (one picture at most). A step that starts from now on sees the new
  // status and leaves the references alone.
  while (h->decoding.load() != 0) std::this_thread::yield();
  mwSj_Reset(h->pool_sj);
  VmpvClearReferences(h);
  for (int32_t i = 0; i < h->pool_frames; ++i) {
    h->pool[i].info = MwVdecFrameInfo{};
    h->pool[i].release_line = 0;
    VmpvPutEntry(h, 0, SjChunk{reinterpret_cast<uint8_t*>(&h->pool[i]), h->entry_size});
  }
  h->last_type = 0;
  h->sequence_end.store(0);
}

void mwVmpv_Stop(MwVmpv* h) {
  if (h == nullptr) return;
  h->stop_request.store(1);
  if (h->mpv != nullptr) MPV_Stop(h->mpv);
}

void mwVmpv_TermSupply(MwVmpv* h) {
  if (h != nullptr) h->input_ended.store(1);
}

void mwVmpv_SkipPicture(MwVmpv* h) {
  if (h == nullptr) return;
  h->pending_skips.fetch_add(1);
}

void mwVmpv_Execute(MwVmpv* h) {
  if (h == nullptr) return;
  if (h->stop_request.load() != 0) {
    if (h->decoding.load() != 0) return;
    VmpvResetAfterStop(h);
    h->stop_request.store(0);
  }
  int32_t status = h->status.load();
  if (status == MW_VMPV_STATUS_STARTED || status == MW_VMPV_STATUS_DECODING)
    for (int32_t i = 0; i < kVmpvDemuxPerStep && VmpvDemuxOneChunk(h); ++i) {
    }
  if (status == MW_VMPV_STATUS_STARTED &&
      (h->pictures_queued.load() > 0 || h->input_ended.load() != 0)) {
    // A decoding error may have been stored meanwhile: only 1 becomes 2.
    h->status.compare_exchange_strong(status, MW_VMPV_STATUS_DECODING);
    status = h->status.load();
  }
  if (status == MW_VMPV_STATUS_DECODING && h->input_ended.load() != 0 &&
      mwSj_GetDataSize(h->input_sj, 1) == 0 &&
      h->pictures_skipped.load() + h->frames_handed_out.load() >= h->pictures_demuxed.load())
    h->status.compare_exchange_strong(status, MW_VMPV_STATUS_FINISHED);
}

int32_t mwVmpv_DecodePicture(MwVmpv* h) {
  if (h == nullptr) return 0;
  // The flag goes up before the stop check, so a stop reset either sees
  // the decode in progress or the decode sees the stop.
  h->decoding.store(1);
  if (h->stop_request.load() != 0 || h->status.load() != MW_VMPV_STATUS_DECODING) {
    h->decoding.store(0);
    return 0;
  }
  VmpvRecycleReference(h);
  int32_t decoded = 0;
  if (VmpvLineEntries(h, 0) > 0) {
    if (h->pictures_queued.load() > 0) {
      VmpvDropNonPictureChunks(h);
      decoded = VmpvDecodeOnePicture(h);
    } else if (h->input_ended.load() != 0 && mwSj_GetDataSize(h->input_sj, 1) == 0 &&
               h->frames_handed_out.load() < h->pictures_decoded.load()) {
      VmpvFlushReference(h);
    }
  }
  h->decoding.store(0);
  return decoded;
}

int32_t mwVmpv_GetNumPicturesQueued(MwVmpv* h) {
  return h != nullptr ? h->pictures_queued.load() : 0;
}

int32_t mwVmpv_GetNumFramesReady(MwVmpv* h) {
  return h != nullptr && h->pool_sj != nullptr ? VmpvLineEntries(h, 1) : 0;
}

uintptr_t mwVmpv_GetFrameInfo(MwVmpv* h, MwVdecFrameInfo* info) {
  return VmpvPeekOrTake(h, info, false);
}

uintptr_t mwVmpv_GetFramePointer(MwVmpv* h, MwVdecFrameInfo* info) {
  return VmpvPeekOrTake(h, info, true);
}

void mwVmpv_ReleaseFramePointer(MwVmpv* h, const MwVdecFrameInfo* info) {
  if (h == nullptr || info == nullptr) return;
  VmpvRelease(h, info->buffer);
}

int32_t mwVmpv_CopyFrame(MwVmpv* h, const MwVdecPlane* d, const MwVdecCopySource* source) {
  if (h == nullptr || d == nullptr || h->stop_request.load() != 0 || source == nullptr ||
      source->buffer == 0)
    return 0;
  if (VmpvFindBuffer(h, source->buffer) == nullptr) return 0;  // not a frame of this pool
  int32_t w = 0;
  int32_t ht = 0;
  VmpvCopySize(h, source, &w, &ht);
  const MwVmpvLayout l = VmpvLayout(w, ht);
  const auto* y = reinterpret_cast<const uint8_t*>(source->buffer);
  // Never more rows than the picture has: the planes lie one after another.
  const int32_t rows = std::min(d[0].height, ht);
  VmpvCopyRows(y, l.luma_pitch, std::min(d[0].width, l.luma_pitch), rows, d[0]);
  const int32_t chroma_rows = (rows + 1) / 2;
  const int32_t chroma_bytes = std::min((d[0].width + 1) / 2, l.chroma_pitch);
  VmpvCopyRows(y + l.cb_offset, l.chroma_pitch, chroma_bytes, chroma_rows, d[1]);
  VmpvCopyRows(y + l.cr_offset, l.chroma_pitch, chroma_bytes, chroma_rows, d[2]);
  return 1;
}

namespace {

uintptr_t VmpvAlphaPeekOrTake(MwVmpv* h, MwVdecAlphaFrameInfo* out, bool take) {
  if (out == nullptr) return 0;
  MwVdecFrameInfo info{};
  const uintptr_t buffer = VmpvPeekOrTake(h, &info, take);
  if (buffer == 0) return 0;
  *out = MwVdecAlphaFrameInfo{};
  out->buffer = info.buffer;
  out->frame_number = info.frame_number;
  out->width = info.width;
  out->height = info.height;
  out->pitch = info.planes[0].pitch;
  out->framerate = info.framerate;
  out->framerate_n = info.framerate_n;
  out->framerate_d = info.framerate_d;
  out->time = info.time;
  out->valid = 1;
  return buffer;
}

}  // namespace

uintptr_t mwVmpv_GetAlphaFrameInfo(MwVmpv* h, MwVdecAlphaFrameInfo* info) {
  return VmpvAlphaPeekOrTake(h, info, false);
}

uintptr_t mwVmpv_GetAlphaFramePointer(MwVmpv* h, MwVdecAlphaFrameInfo* info) {
  return VmpvAlphaPeekOrTake(h, info, true);
}

void mwVmpv_ReleaseAlphaFramePointer(MwVmpv* h, const MwVdecAlphaFrameInfo* info) {
  if (h == nullptr || info == nullptr) return;
  VmpvRelease(h, info->buffer);
}

int32_t mwVmpv_CopyAlphaPlane(MwVmpv* h, const MwVdecPlane* d, const MwVdecCopySource* source) {
  if (h == nullptr || d == nullptr || h->stop_request.load() != 0 || source == nullptr ||
      source->buffer == 0)
    return 0;
  if (VmpvFindBuffer(h, source->buffer) == nullptr) return 0;
  int32_t w = 0;
  int32_t ht = 0;
  VmpvCopySize(h, source, &w, &ht);
  const MwVmpvLayout l = VmpvLayout(w, ht);
  VmpvCopyRows(reinterpret_cast<const uint8_t*>(source->buffer), l.luma_pitch,
               std::min(d->width, l.luma_pitch), std::min(d->height, ht), *d);
  return 1;
}

void mwVmpv_GetConcatStartTime(MwVmpv* h, int32_t k, uint64_t* time, uint64_t* unit) {
  if (h == nullptr) return;
  if (time != nullptr) *time = 0;
  if (unit != nullptr) *unit = h->rate_n.load();
  if (k == 0) return;
  std::lock_guard<std::mutex> guard(h->concat_lock);
  const VmpvConcatEntry* found = &h->concat[kVmpvConcatEntries - 1];
  for (const VmpvConcatEntry& e : h->concat) {
    if (e.index + 1 == k) {
      found = &e;
      break;
    }
  }
  if (time != nullptr) *time = uint64_t{found->pictures} * h->rate_d.load();
}

void mwVmpv_GetPoolStatus(MwVmpv* h, int32_t* queued, int32_t* ready, int32_t* reference,
                          int32_t* taken, int32_t* free_entries) {
  int32_t* outs[4] = {ready, reference, taken, free_entries};
  if (h == nullptr || h->pool_sj == nullptr) {
    for (int32_t* o : outs)
      if (o != nullptr) *o = 0;
    return;
  }
  if (queued != nullptr) *queued = h->pictures_queued.load();
  if (ready != nullptr) *ready = VmpvLineEntries(h, 1);
  if (reference != nullptr) *reference = VmpvLineEntries(h, 3) + h->held_present.load();
  if (taken != nullptr) *taken = VmpvLineEntries(h, 2);
  if (free_entries != nullptr) *free_entries = VmpvLineEntries(h, 0);
}

void mwVmpv_SetFrameRate(MwVmpv* h, uint32_t numerator, uint32_t denominator) {
  if (h == nullptr) return;
  h->rate_n.store(numerator);
  h->rate_d.store(denominator);
}

void mwVmpv_SetDecodeStart(MwVmpv* h, int32_t start_frame, int32_t count) {
  if (h == nullptr) return;
  h->start_frame = start_frame;
  h->leading = count;
}

void mwVmpv_SetHeaderCallback(MwVmpv* h, MwVmpvHeaderCallback callback, void* user) {
  if (h == nullptr) return;
  h->header_callback = callback;
  h->header_user = user;
}

void mwVmpv_SetPictureCallback(MwVmpv* h, MwVmpvPictureCallback callback, void* user) {
  if (h == nullptr) return;
  h->picture_callback = callback;
  h->picture_user = user;
}

void mwVmpv_SetWorkerCpuMask(MwVmpv* h, uint32_t mask) {
  if (h != nullptr && h->mpv != nullptr)
    MPV_SetCond(h->mpv, MPV_COND_WORKER_CPU_MASK, static_cast<int32_t>(mask));
}

void mwVmpv_SetWorkerParams(int32_t count, const uint64_t* affinity_masks,
                            const int32_t* priorities) {
  const int32_t n = std::clamp(count, 0, 7);
  uint64_t masks[7] = {};
  int32_t prio[7] = {};
  for (int32_t i = 0; i < n; ++i) {
    masks[i] = affinity_masks != nullptr ? affinity_masks[i] : 0;
    prio[i] = priorities != nullptr ? priorities[i] : 0;
  }
  MPV_SetWorkerParams(n, masks, prio);
}

void mwVmpv_GetCounters(MwVmpv* h, MwVmpvCounters* out) {
  if (h == nullptr || out == nullptr) return;
  out->pictures_queued = h->pictures_queued.load();
  out->pictures_demuxed = h->pictures_demuxed.load();
  out->frames_handed_out = h->frames_handed_out.load();
  out->pictures_decoded = h->pictures_decoded.load();
  out->frames_ready_made = h->frames_ready_made.load();
  out->b_pictures_skipped = h->b_skipped.load();
  out->pending_skips = h->pending_skips.load();
  out->pictures_skipped = h->pictures_skipped.load();
  out->movie_ends = h->movie_ends;
}

// ---- Operation tables ----

namespace {

MwVmpv* VmpvOf(void* instance) { return static_cast<MwVmpv*>(instance); }

void* VmpvCreateSlot(MwHeapInterface* heap, const MwVdecCreateConfig* config) {
  return mwVmpv_Create(heap, config);
}
void VmpvDestroySlot(void* i) { mwVmpv_Destroy(VmpvOf(i)); }
MwSj* VmpvInputSlot(void* i) { return mwVmpv_GetInputSj(VmpvOf(i)); }
int32_t VmpvStatusSlot(void* i) { return mwVmpv_GetStatus(VmpvOf(i)); }
void VmpvExecuteSlot(void* i) { mwVmpv_Execute(VmpvOf(i)); }
int32_t VmpvDecodeSlot(void* i) { return mwVmpv_DecodePicture(VmpvOf(i)); }
void VmpvSkipSlot(void* i) { mwVmpv_SkipPicture(VmpvOf(i)); }
void VmpvStartSlot(void* i) { mwVmpv_Start(VmpvOf(i)); }
void VmpvStopSlot(void* i) { mwVmpv_Stop(VmpvOf(i)); }
void VmpvTermSlot(void* i) { mwVmpv_TermSupply(VmpvOf(i)); }
int32_t VmpvQueuedSlot(void* i) { return mwVmpv_GetNumPicturesQueued(VmpvOf(i)); }
int32_t VmpvReadySlot(void* i) { return mwVmpv_GetNumFramesReady(VmpvOf(i)); }
uintptr_t VmpvInfoSlot(void* i, void* info) {
  return mwVmpv_GetFrameInfo(VmpvOf(i), static_cast<MwVdecFrameInfo*>(info));
}
uintptr_t VmpvTakeSlot(void* i, void* info) {
  return mwVmpv_GetFramePointer(VmpvOf(i), static_cast<MwVdecFrameInfo*>(info));
}
void VmpvReleaseSlot(void* i, const void* info) {
  mwVmpv_ReleaseFramePointer(VmpvOf(i), static_cast<const MwVdecFrameInfo*>(info));
}
int32_t VmpvCopySlot(void* i, const MwVdecPlane* d, const MwVdecCopySource* s) {
  return mwVmpv_CopyFrame(VmpvOf(i), d, s);
}
uintptr_t VmpvAlphaInfoSlot(void* i, void* info) {
  return mwVmpv_GetAlphaFrameInfo(VmpvOf(i), static_cast<MwVdecAlphaFrameInfo*>(info));
}
uintptr_t VmpvAlphaTakeSlot(void* i, void* info) {
  return mwVmpv_GetAlphaFramePointer(VmpvOf(i), static_cast<MwVdecAlphaFrameInfo*>(info));
}
void VmpvAlphaReleaseSlot(void* i, const void* info) {
  mwVmpv_ReleaseAlphaFramePointer(VmpvOf(i), static_cast<const MwVdecAlphaFrameInfo*>(info));
}
int32_t VmpvAlphaCopySlot(void* i, const MwVdecPlane* d, const MwVdecCopySource* s) {
  return mwVmpv_CopyAlphaPlane(VmpvOf(i), d, s);
}

intptr_t VmpvClearWordsSlot(void*, uintptr_t, uintptr_t record, uintptr_t) {
  auto* words = reinterpret_cast<int32_t*>(record);
  if (words != nullptr) words[2] = words[3] = 0;
  return 0;
}
intptr_t VmpvConcatSlot(void* i, uintptr_t k, uintptr_t time, uintptr_t unit) {
  mwVmpv_GetConcatStartTime(VmpvOf(i), static_cast<int32_t>(k), reinterpret_cast<uint64_t*>(time),
                            reinterpret_cast<uint64_t*>(unit));
  return 0;
}
intptr_t VmpvPoolSlot(void* i, uintptr_t queued, uintptr_t ready, uintptr_t) {
  // Only the first two outputs fit the slot's words; the full status is
  // mwVmpv_GetPoolStatus.
  mwVmpv_GetPoolStatus(VmpvOf(i), reinterpret_cast<int32_t*>(queued),
                       reinterpret_cast<int32_t*>(ready), nullptr, nullptr, nullptr);
  return 0;
}
intptr_t VmpvRateSlot(void* i, uintptr_t n, uintptr_t d, uintptr_t) {
  mwVmpv_SetFrameRate(VmpvOf(i), static_cast<uint32_t>(n), static_cast<uint32_t>(d));
  return 0;
}
intptr_t VmpvDecodeStartSlot(void* i, uintptr_t s, uintptr_t n, uintptr_t) {
  mwVmpv_SetDecodeStart(VmpvOf(i), static_cast<int32_t>(s), static_cast<int32_t>(n));
  return 0;
}
intptr_t VmpvHeaderCallbackSlot(void* i, uintptr_t f, uintptr_t user, uintptr_t) {
  mwVmpv_SetHeaderCallback(VmpvOf(i), reinterpret_cast<MwVmpvHeaderCallback>(f),
                           reinterpret_cast<void*>(user));
  return 0;
}
intptr_t VmpvCpuMaskSlot(void* i, uintptr_t mask, uintptr_t, uintptr_t) {
  mwVmpv_SetWorkerCpuMask(VmpvOf(i), static_cast<uint32_t>(mask));
  return 0;
}
intptr_t VmpvWorkerSlot(void*, uintptr_t count, uintptr_t masks, uintptr_t priorities) {
  mwVmpv_SetWorkerParams(static_cast<int32_t>(count), reinterpret_cast<const uint64_t*>(masks),
                         reinterpret_cast<const int32_t*>(priorities));
  return 0;
}
intptr_t VmpvPictureCallbackSlot(void* i, uintptr_t f, uintptr_t user, uintptr_t) {
  mwVmpv_SetPictureCallback(VmpvOf(i), reinterpret_cast<MwVmpvPictureCallback>(f),
                            reinterpret_cast<void*>(user));
  return 0;
}

const MwVdecInterface kVmpvVideoTable = {
    mwVmpv_Initialize,
    mwVmpv_Finalize,
    mwVmpv_CalculateWorkSize,
    VmpvCreateSlot,
    VmpvDestroySlot,
    VmpvInputSlot,
    VmpvStatusSlot,
    VmpvExecuteSlot,
    VmpvDecodeSlot,
    VmpvSkipSlot,
    VmpvStartSlot,
    VmpvStopSlot,
    VmpvTermSlot,
    VmpvQueuedSlot,
    VmpvReadySlot,
    VmpvInfoSlot,
    nullptr,
    VmpvCopySlot,
    VmpvTakeSlot,
    VmpvReleaseSlot,
    {VmpvClearWordsSlot, VmpvConcatSlot, VmpvPoolSlot, VmpvRateSlot, VmpvDecodeStartSlot,
     VmpvHeaderCallbackSlot, VmpvCpuMaskSlot, VmpvWorkerSlot, VmpvPictureCallbackSlot}};

const MwVdecInterface kVmpvAlphaTable = {
    mwVmpv_Initialize,
    mwVmpv_Finalize,
    mwVmpv_CalculateWorkSize,
    VmpvCreateSlot,
    VmpvDestroySlot,
    VmpvInputSlot,
    VmpvStatusSlot,
    VmpvExecuteSlot,
    VmpvDecodeSlot,
    VmpvSkipSlot,
    VmpvStartSlot,
    VmpvStopSlot,
    VmpvTermSlot,
    VmpvQueuedSlot,
    VmpvReadySlot,
    VmpvAlphaInfoSlot,
    VmpvAlphaCopySlot,
    nullptr,
    VmpvAlphaTakeSlot,
    VmpvAlphaReleaseSlot,
    {VmpvRateSlot, VmpvDecodeStartSlot, VmpvHeaderCallbackSlot, VmpvCpuMaskSlot, VmpvWorkerSlot,
     VmpvPictureCallbackSlot}};

}  // namespace

const MwVdecInterface* mwVmpv_GetInterface() {
  mwBase_RecordVersion(MW_VMPV_VERSION_BANNER);
  return &kVmpvVideoTable;
}

const MwVdecInterface* mwVmpv_GetAlphaInterface() { return &kVmpvAlphaTable; }

void mwVmpv_RegisterCodec() {
  mwMvPly_RegisterCodec(1, mwVmpv_GetInterface(), mwVmpv_GetAlphaInterface());
}
