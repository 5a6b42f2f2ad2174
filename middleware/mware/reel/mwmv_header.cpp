#include "middleware/mware/reel/mwmv_header.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/reel/mwumf.h"

namespace {

constexpr uint32_t kMvSignatureDirectory = mwUmf_Signature("MWID");
constexpr uint32_t kMvSignatureVideo = mwUmf_Signature("@SFV");
constexpr uint32_t kMvSignatureAudio = mwUmf_Signature("@SFA");
constexpr uint32_t kMvSignatureAlpha = mwUmf_Signature("@ALP");
constexpr uint32_t kMvSignatureSubtitle = mwUmf_Signature("@SBT");
constexpr uint32_t kMvSignatureCue = mwUmf_Signature("@CUE");
constexpr uint32_t kMvDefaultPrePadding = 64;

// A table built from header bytes and destroyed with the reader.
class MvTable {
 public:
  MvTable(MwHeapInterface* heap, const void* bytes, size_t length)
      : table_(heap != nullptr && bytes != nullptr ? mwUtf_CreateWithHeap(heap, bytes, length)
                                                   : nullptr) {}
  ~MvTable() { mwUtf_Destroy(table_); }
  MvTable(const MvTable&) = delete;
  MvTable& operator=(const MvTable&) = delete;
  bool ok() const { return table_ != nullptr; }
  int32_t Index(const char* name) const { return mwUtf_GetColumnIndex(table_, name); }
  uint32_t U32(const char* name, int32_t row = 0) const {
    return mwUtf_GetUint32ByName(table_, row, name);
  }
  uint8_t U8(const char* name) const { return mwUtf_GetUint8ByName(table_, 0, name); }
  int32_t Rows() const { return mwUtf_GetRowCount(table_); }

 private:
  MwUtfTable* table_;
};

void MvRaise(MwMvMovieHeader* h, uint32_t ixsize) {
  if (ixsize > h->max_chunk_size) h->max_chunk_size = ixsize;
}

bool MvPictureOk(uint32_t width, uint32_t height, uint32_t n, uint32_t d, uint32_t ixsize,
                 int32_t max_picture, uint32_t metadata_count, uint32_t metadata_size,
                 uint32_t avbps) {
  return width != 0 && height != 0 && width <= MW_MV_MAX_PICTURE_SIDE &&
         height <= MW_MV_MAX_PICTURE_SIDE && n != 0 && d != 0 && n <= MW_MV_MAX_FRAME_RATE_TERM &&
         d <= MW_MV_MAX_FRAME_RATE_TERM && ixsize <= MW_MV_MAX_CHUNK_SIZE &&
         (max_picture == -1 ||
          (max_picture >= 0 && static_cast<uint32_t>(max_picture) <= MW_MV_MAX_CHUNK_SIZE)) &&
         metadata_count <= MW_MV_MAX_METADATA_COUNT && metadata_size <= MW_MV_MAX_METADATA_SIZE &&
         avbps <= MW_MV_MAX_BIT_RATE;
}

// A column "counts as present" for a default only past the first position.
uint32_t MvOrDefault(const MvTable& t, const char* name, uint32_t fallback) {
  return t.Index(name) > 0 ? t.U32(name) : fallback;
}

int32_t MvRefuse(const char* text) {
  mwErr_Notify(MW_ERR_LEVEL_ERROR, text);
  return 0;
}

uint32_t MvFrameRate1000(uint32_t n, uint32_t d) {
  return d == 0 ? 0 : static_cast<uint32_t>(uint64_t{n} * 1000 / d);
}

}  // namespace

int64_t mwMvHdr_GetDirectoryFileSize(MwHeapInterface* heap, const void* data, int64_t length) {
  UmfChunkHeader head{};
  if (data == nullptr || length < static_cast<int64_t>(MW_UMF_HEAD_SIZE) ||
      mwUmf_GetChunkHeader(data, length, &head) == 0 || head.signature != kMvSignatureDirectory)
    return -1;
  int64_t size = 0;
  const uint8_t* payload = mwUmf_GetPayload(data, length, &size);
  if (payload == nullptr || size <= 0) return -1;
  MvTable t(heap, payload, static_cast<size_t>(size));
  if (!t.ok() || t.Index("filesize") < 0) return -1;
  return t.U32("filesize");
}

int32_t mwMvHdr_AnalyzeDirectory(MwHeapInterface* heap, const void* table, size_t length,
                                 MwMvMovieHeader* header) {
  if (header == nullptr) return 0;
  memset(header, 0, sizeof *header);
  MvTable t(heap, table, length);
  if (!t.ok()) return MvRefuse("E2026121523M:Invalid movie directory.");
  header->min_buffer_size = t.U32("minbuf");
  header->avbps = t.U32("avbps");
  header->format_version = t.U32("fmtver");
  if (header->min_buffer_size > MW_MV_MAX_BUFFER_SIZE || header->avbps > MW_MV_MAX_BIT_RATE)
    return MvRefuse("E2026121523M:Invalid movie directory.");
  const int32_t stmid = t.Index("stmid");
  for (int32_t row = 0; stmid >= 0 && row < t.Rows(); ++row) {
    const uint32_t id = t.U32("stmid", row);
    const uint32_t avbps = t.U32("avbps", row);
    if (id == kMvSignatureVideo) {
      if (header->num_video == 0) header->video.avbps = avbps;
      header->num_video = 1;
    } else if (id == kMvSignatureAlpha) {
      if (header->num_alpha == 0) header->alpha.avbps = avbps;
      header->num_alpha = 1;
    } else if (id == kMvSignatureAudio) {
      if (header->num_audio < MW_MV_MAX_AUDIO_TRACKS) ++header->num_audio;
    } else if (id == kMvSignatureSubtitle) {
      ++header->num_subtitle;
    } else if (id == kMvSignatureCue) {
      ++header->num_cue;
    }
  }
  if (header->video.avbps > MW_MV_MAX_BIT_RATE || header->alpha.avbps > MW_MV_MAX_BIT_RATE)
    return MvRefuse("E2026121523M:Invalid movie directory.");
  return 1;
}

int32_t mwMvHdr_AnalyzeVideo(MwHeapInterface* heap, const void* table, size_t length,
                             MwMvMovieHeader* header) {
  if (header == nullptr) return 0;
  MvTable t(heap, table, length);
  if (!t.ok()) return MvRefuse("E2026121520M:Invalid video stream header.");
  MwMvVideoHeader v{};
  v.width = t.U32("width");
  v.height = t.U32("height");
  v.disp_width = t.U32("disp_width");
  v.disp_height = t.U32("disp_height");
  v.mat_width = t.U32("mat_width");
  v.mat_height = t.U32("mat_height");
  v.scrn_width = t.U32("scrn_width");
  v.framerate_n = t.U32("framerate_n");
  v.framerate_d = t.U32("framerate_d");
  v.total_frames = t.U32("total_frames");
  v.codec = t.U32("mpeg_codec");
  v.dc_precision = t.U32("mpeg_dcprec");
  v.metadata_count = t.U32("metadata_count");
  v.metadata_size = t.U32("metadata_size");
  v.pre_padding = MvOrDefault(t, "pre_padding", kMvDefaultPrePadding);
  v.color_space = t.U32("color_space") == 2 ? 1 : 0;
  v.max_picture_size = static_cast<int32_t>(MvOrDefault(t, "max_picture_size", 0xFFFFFFFFu));
  const uint32_t ixsize = t.U32("ixsize");
  if (v.disp_width == 0) v.disp_width = v.width;
  if (v.disp_height == 0) v.disp_height = v.height;
  if (v.mat_width == 0) v.mat_width = v.width;
  if (v.mat_height == 0) v.mat_height = v.height;
  if (!MvPictureOk(v.width, v.height, v.framerate_n, v.framerate_d, ixsize, v.max_picture_size,
                   v.metadata_count, v.metadata_size, 0) ||
      v.disp_width > MW_MV_MAX_PICTURE_SIDE || v.disp_height > MW_MV_MAX_PICTURE_SIDE ||
      v.mat_width > MW_MV_MAX_PICTURE_SIDE || v.mat_height > MW_MV_MAX_PICTURE_SIDE ||
      v.pre_padding > MW_MV_MAX_CHUNK_SIZE)
    return MvRefuse("E2026121520M:Invalid video stream header.");
  v.avbps = header->video.avbps;  // from the directory
  header->video = v;
  MvRaise(header, ixsize);
  return 1;
}

int32_t mwMvHdr_AnalyzeAlpha(MwHeapInterface* heap, const void* table, size_t length,
                             MwMvMovieHeader* header) {
  if (header == nullptr) return 0;
  MvTable t(heap, table, length);
  if (!t.ok()) return MvRefuse("E2026121522M:Invalid alpha stream header.");
  MwMvAlphaHeader a{};
  a.width = t.U32("width");
  a.height = t.U32("height");
  a.disp_width = t.U32("disp_width");
  a.disp_height = t.U32("disp_height");
  a.framerate_n = t.U32("framerate_n");
  a.framerate_d = t.U32("framerate_d");
  a.total_frames = t.U32("total_frames");
  a.alpha_type = t.U32("alpha_type");
  a.codec = t.U32("mpeg_codec");
  a.metadata_count = t.U32("metadata_count");
  a.metadata_size = t.U32("metadata_size");
  a.pre_padding = MvOrDefault(t, "pre_padding", kMvDefaultPrePadding);
  a.color_space = t.U32("color_space") != 0 ? 1 : 0;
  a.max_picture_size = static_cast<int32_t>(MvOrDefault(t, "max_picture_size", 0xFFFFFFFFu));
  const uint32_t ixsize = t.U32("ixsize");
  if (a.disp_width == 0) a.disp_width = a.width;
  if (a.disp_height == 0) a.disp_height = a.height;
  if (!MvPictureOk(a.width, a.height, a.framerate_n, a.framerate_d, ixsize, a.max_picture_size,
                   a.metadata_count, a.metadata_size, 0) ||
      a.disp_width > MW_MV_MAX_PICTURE_SIDE || a.disp_height > MW_MV_MAX_PICTURE_SIDE ||
      a.pre_padding > MW_MV_MAX_CHUNK_SIZE)
    return MvRefuse("E2026121522M:Invalid alpha stream header.");
  if (a.alpha_type > 7) mwErr_Notify(MW_ERR_LEVEL_ERROR, "E12042000M:Unknown alpha type");
  a.avbps = header->alpha.avbps;
  header->alpha = a;
  MvRaise(header, ixsize);
  return 1;
}

int32_t mwMvHdr_AnalyzeAudio(MwHeapInterface* heap, int32_t track, const void* table, size_t length,
                             MwMvMovieHeader* header) {
  if (header == nullptr || track < 0 || track >= MW_MV_MAX_AUDIO_TRACKS) return 0;
  MvTable t(heap, table, length);
  if (!t.ok()) return MvRefuse("E2026121521M:Invalid audio stream header.");
  MwMvAudioHeader a{};
  a.sampling_rate = t.U32("sampling_rate");
  a.num_channels = t.U32("num_channels");
  a.total_samples = t.U32("total_samples");
  a.codec = t.U32("audio_codec");
  a.ambisonics = t.U8("ambisonics");
  a.metadata_count = t.U32("metadata_count");
  a.metadata_size = t.U32("metadata_size");
  a.max_chunk_size = t.U32("ixsize");
  if (a.num_channels > MW_MV_MAX_AUDIO_CHANNELS ||
      (a.num_channels != 0 &&
       (a.sampling_rate == 0 || a.sampling_rate > MW_MV_MAX_SAMPLING_RATE)) ||
      a.max_chunk_size > MW_MV_MAX_CHUNK_SIZE || a.metadata_count > MW_MV_MAX_METADATA_COUNT ||
      a.metadata_size > MW_MV_MAX_METADATA_SIZE)
    return MvRefuse("E2026121521M:Invalid audio stream header.");
  header->audio[track] = a;
  MvRaise(header, a.max_chunk_size);
  return 1;
}

int32_t mwMvHdr_AnalyzeSubtitle(MwHeapInterface* heap, const void* table, size_t length,
                                MwMvMovieHeader* header) {
  if (header == nullptr) return 0;
  MvTable t(heap, table, length);
  if (!t.ok()) return MvRefuse("E2026121524M:Invalid subtitle stream header.");
  MwMvSubtitleHeader s{};
  s.num_channels = t.U32("num_channels");
  s.time_unit = t.U32("time_unit");
  s.max_subtitle_size = MW_MV_MAX_SUBTITLE_SIZE;
  s.valid = s.num_channels != 0 && s.time_unit != 0 ? 1 : 0;
  const uint32_t ixsize = t.U32("ixsize");
  if (s.num_channels > MW_MV_MAX_SUBTITLE_CHANNELS || ixsize > MW_MV_MAX_CHUNK_SIZE)
    return MvRefuse("E2026121524M:Invalid subtitle stream header.");
  header->subtitle = s;
  MvRaise(header, ixsize);
  return 1;
}

int32_t mwMvHdr_AnalyzeCue(MwHeapInterface* heap, const void* table, size_t length,
                           MwMvMovieHeader* header) {
  if (header == nullptr) return 0;
  MvTable t(heap, table, length);
  if (!t.ok()) return MvRefuse("E2026121525M:Invalid cue stream header.");
  MwMvCueHeader c{};
  c.metadata_count = t.U32("metadata_count");
  c.metadata_size = t.U32("metadata_size");
  c.total_points = t.U32("total_points");
  c.time_unit = t.U32("time_unit");
  const uint32_t ixsize = t.U32("ixsize");
  if (c.metadata_size > MW_MV_MAX_METADATA_SIZE || c.metadata_count > MW_MV_MAX_METADATA_COUNT ||
      c.total_points > MW_MV_MAX_METADATA_SIZE || ixsize > MW_MV_MAX_CHUNK_SIZE)
    return MvRefuse("E2026121525M:Invalid cue stream header.");
  c.valid = c.metadata_count == 1 && c.metadata_size != 0 && c.total_points != 0 && c.time_unit != 0
                ? 1
                : 0;
  header->cue = c;
  MvRaise(header, ixsize);
  return 1;
}

void mwMvHdr_ResetAnalysis(MwMvHeaderAnalysis* analysis) {
  if (analysis != nullptr) memset(analysis, 0, sizeof *analysis);
}

int32_t mwMvHdr_AnalyzeChunk(MwHeapInterface* heap, const void* chunk, size_t length,
                             MwMvHeaderAnalysis* analysis) {
  if (analysis == nullptr) return -1;
  if (analysis->error) return -1;
  const int64_t n = length > INT64_MAX ? INT64_MAX : static_cast<int64_t>(length);
  UmfChunkHeader head;
  const bool parsed = mwUmf_GetChunkHeader(chunk, n, &head) != 0;
  if (analysis->analysed_chunks == 0 && (!parsed || head.signature != kMvSignatureDirectory)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E05063020M:Input file is not UMF file.",
                       head.signature);
    analysis->error = 1;
    return -1;
  }
  int64_t payload_length = 0;
  const uint8_t* payload = mwUmf_GetPayload(chunk, n, &payload_length);
  const size_t size = static_cast<size_t>(payload_length);
  MwMvMovieHeader* h = &analysis->header;
  int32_t ok = 1;
  if (parsed && head.payload_type == MW_UMF_PAYLOAD_HEADER) {
    if (payload == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121526M:Invalid movie header chunk.");
      ok = 0;
    } else if (head.signature == kMvSignatureDirectory) {
      ok = mwMvHdr_AnalyzeDirectory(heap, payload, size, h);
      h->valid = 1;
    } else if (head.signature == kMvSignatureAlpha && head.channel == 0) {
      ok = mwMvHdr_AnalyzeAlpha(heap, payload, size, h);
    } else if (head.signature == kMvSignatureCue) {
      ok = mwMvHdr_AnalyzeCue(heap, payload, size, h);
    } else if (head.signature == kMvSignatureSubtitle) {
      ok = mwMvHdr_AnalyzeSubtitle(heap, payload, size, h);
    } else if (head.signature == kMvSignatureAudio && head.channel < MW_MV_MAX_AUDIO_TRACKS) {
      ok = mwMvHdr_AnalyzeAudio(heap, head.channel, payload, size, h);
    } else if (head.signature == kMvSignatureVideo && head.channel == 0) {
      ok = mwMvHdr_AnalyzeVideo(heap, payload, size, h);
    }
  }
  if (!ok) {
    analysis->error = 1;
    return -1;
  }
  ++analysis->analysed_chunks;
  if (parsed && head.payload_type == MW_UMF_PAYLOAD_SECTION_END) {
    analysis->complete = 1;
    return 1;
  }
  return 0;
}

int32_t mwMvHdr_ExecuteAnalysis(MwHeapInterface* heap, MwSj* header_sj,
                                MwMvHeaderAnalysis* analysis) {
  if (analysis == nullptr || header_sj == nullptr) return -1;
  if (analysis->error) return -1;
  while (!analysis->complete) {
    SjChunk first;
    mwSj_GetChunk(header_sj, 1, MW_SJ_ALL, &first);
    if (first.data == nullptr || first.size == 0) return 0;
    uint32_t signature = 0, chunk_size = 0;
    mwUmf_ReadSignatureAndSize(first.data, first.size, &signature, &chunk_size);
    const bool head_known = first.size >= 16;
    uint64_t whole = uint64_t{chunk_size} + 8;
    int32_t result = 0;
    if (head_known && first.size >= whole) {
      result = mwMvHdr_AnalyzeChunk(heap, first.data, first.size, analysis);
      if (result < 0) {
        mwSj_UngetChunk(header_sj, 1, &first);
        return -1;
      }
      mwSj_PutChunk(header_sj, 2, &first);
      continue;
    }
    // Split at the ring's end: the rest is the next piece.
    SjChunk second;
    mwSj_GetChunk(header_sj, 1, MW_SJ_ALL, &second);
    if (second.data == nullptr || second.size == 0) {
      mwSj_UngetChunk(header_sj, 1, &first);
      return 0;
    }
    if (!head_known) {
      // The head itself was split: its size is read across both pieces.
      uint8_t head[16] = {};
      const uint32_t from_second = 16 - first.size < second.size ? 16 - first.size : second.size;
      memcpy(head, first.data, first.size);
      memcpy(head + first.size, second.data, from_second);
      mwUmf_ReadSignatureAndSize(head, first.size + from_second, &signature, &chunk_size);
      whole = uint64_t{chunk_size} + 8;
    }
    if (whole > MW_MV_MAX_HEADER_CHUNK || uint64_t{first.size} + second.size != whole) {
      mwSj_UngetChunk(header_sj, 1, &second);
      mwSj_UngetChunk(header_sj, 1, &first);
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121526M:Invalid movie header chunk.");
      analysis->error = 1;
      return -1;
    }
    auto* joined = static_cast<uint8_t*>(
        mwHeap_AllocateFront(heap, static_cast<int64_t>(whole), "MwMvHdr", 8));
    if (joined == nullptr) {
      mwSj_UngetChunk(header_sj, 1, &second);
      mwSj_UngetChunk(header_sj, 1, &first);
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121527M", MW_RESULT_NO_MEMORY);
      analysis->error = 1;
      return -1;
    }
    memcpy(joined, first.data, first.size);
    memcpy(joined + first.size, second.data, second.size);
    result = mwMvHdr_AnalyzeChunk(heap, joined, static_cast<size_t>(whole), analysis);
    mwHeap_Free(heap, joined);
    if (result < 0) {
      mwSj_UngetChunk(header_sj, 1, &second);
      mwSj_UngetChunk(header_sj, 1, &first);
      return -1;
    }
    mwSj_PutChunk(header_sj, 2, &first);
    mwSj_PutChunk(header_sj, 2, &second);
  }
  return 1;
}

void mwMvHdr_MakeMovieInfo(const MwMvMovieHeader* header, const MwMvInfoSettings* settings,
                           MwMvMovieInfo* info) {
  if (info == nullptr) return;
  memset(info, 0, sizeof *info);
  if (header == nullptr) return;
  const MwMvInfoSettings s = settings != nullptr ? *settings : MW_MV_DEFAULT_INFO_SETTINGS;
  info->playable = 1;
  info->buffering_time = s.buffering_time;
  info->avbps = header->avbps;
  info->max_chunk_size = header->max_chunk_size;
  info->min_buffer_size = header->min_buffer_size;
  info->format_version = header->format_version;
  info->read_buffer_size = -1;

  info->num_video = header->num_video;
  const MwMvVideoHeader& v = header->video;
  if (v.width != 0) {
    info->video.width = v.width;
    info->video.height = v.height;
    info->video.disp_width = v.disp_width;
    info->video.disp_height = v.disp_height;
    info->video.num_frame_pool = 0;
    info->video.framerate = MvFrameRate1000(v.framerate_n, v.framerate_d);
    info->video.framerate_n = v.framerate_n;
    info->video.framerate_d = v.framerate_d;
    info->video.total_frames = v.total_frames;
    info->video.mat_width = v.mat_width;
    info->video.mat_height = v.mat_height;
    info->video.scrn_width = v.scrn_width;
    info->video.codec = v.codec;
    info->video.dc_precision = v.dc_precision;
    info->video.color_space = v.color_space;
    info->video.max_picture_size = v.max_picture_size;
    info->video.avbps = v.avbps;
  } else {
    info->video.framerate_d = 1;
  }
  info->metadata_needed = v.metadata_count != 0 ? 1 : 0;

  int32_t first_track = -1;
  for (int32_t i = 0; i < MW_MV_MAX_AUDIO_TRACKS; ++i) {
    const MwMvAudioHeader& a = header->audio[i];
    if (a.num_channels == 0) continue;
    if (first_track < 0) first_track = i;
    info->audio[i] =
        MwMvAudioInfo{a.sampling_rate,         a.num_channels, a.total_samples,
                      s.output_buffer_samples, a.codec,        static_cast<uint8_t>(a.ambisonics),
                      a.max_chunk_size};
    if (a.codec == MW_MV_HQA_CODEC && a.metadata_count == 0) info->metadata_needed = 0;
  }
  info->num_audio = header->num_audio;
  info->main_audio_track = -1;
  if (info->num_audio > 0) {
    if (s.track_selection == 100) {
      info->main_audio_track = first_track;
    } else if (s.track_selection >= 0 && s.track_selection < MW_MV_MAX_AUDIO_TRACKS &&
               header->audio[s.track_selection].num_channels != 0) {
      info->main_audio_track = s.track_selection;
    }
  }
  info->subtitle_channel = -1;
  if (header->num_subtitle > 0 && header->subtitle.valid) {
    info->num_subtitle_channels = header->subtitle.num_channels;
    info->max_subtitle_size = header->subtitle.max_subtitle_size;
  }
  if (v.codec == 2) info->playable = 0;

  const MwMvAlphaHeader& a = header->alpha;
  info->num_alpha = header->num_alpha;
  info->alpha.width = a.width;
  info->alpha.height = a.height;
  info->alpha.disp_width = a.disp_width;
  info->alpha.disp_height = a.disp_height;
  info->alpha.framerate = MvFrameRate1000(a.framerate_n, a.framerate_d);
  info->alpha.framerate_n = a.framerate_n;
  info->alpha.framerate_d = a.framerate_d;
  info->alpha.total_frames = a.total_frames;
  info->alpha.alpha_type = a.alpha_type;
  info->alpha.codec = a.codec;
  info->alpha.color_space = a.color_space;
  info->alpha.max_picture_size = a.max_picture_size;
  info->alpha.avbps = a.avbps;
}
