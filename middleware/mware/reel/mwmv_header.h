#pragma once
// Movie stream headers. A UMF movie opens with a header section: an 'MWID'
// chunk listing the streams, one header chunk (payload type 1) per stream,
// each carrying one @UTF table, and a section-end chunk (type 2). Header
// analysis turns them into a movie header record, from which the movie
// information that sizes playback is derived.
//
// Every value a header gives is checked before anything is sized from it:
// a picture of 0 or more than 4096 pixels a side, a frame rate with a zero
// term, more than 8 audio channels, chunk, picture, buffer or metadata sizes
// or bit rates past the caps below, or a stream header table that cannot be
// read refuse the movie with one report and the analysis's error flag.
#include "middleware/mware/base/mw_types.h"

struct MwHeapInterface;
struct MwSj;

inline constexpr int32_t MW_MV_MAX_AUDIO_TRACKS = 32;
inline constexpr int32_t MW_MV_MAX_AUDIO_CHANNELS = 8;
inline constexpr uint32_t MW_MV_MAX_PICTURE_SIDE = 4096;
inline constexpr uint32_t MW_MV_MAX_FRAME_RATE_TERM = 1000000;
inline constexpr uint32_t MW_MV_MAX_CHUNK_SIZE = 64u << 20;    // "ixsize", a picture
inline constexpr uint32_t MW_MV_MAX_BUFFER_SIZE = 256u << 20;  // "minbuf"
inline constexpr uint32_t MW_MV_MAX_BIT_RATE = 1000000000u;    // "avbps"
inline constexpr uint32_t MW_MV_MAX_METADATA_SIZE = 64u << 20;
inline constexpr uint32_t MW_MV_MAX_METADATA_COUNT = 65536;
inline constexpr uint32_t MW_MV_MAX_SAMPLING_RATE = 192000;
inline constexpr uint32_t MW_MV_MAX_SUBTITLE_CHANNELS = 256;
inline constexpr uint32_t MW_MV_MAX_SUBTITLE_SIZE = 1024;
// A header chunk (head, table and filler) larger than this is refused.
inline constexpr uint32_t MW_MV_MAX_HEADER_CHUNK = 1u << 20;
inline constexpr uint32_t MW_MV_HQA_CODEC = 4;

struct MwMvVideoHeader {
  uint32_t width;
  uint32_t height;
  uint32_t disp_width;
  uint32_t disp_height;
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint32_t total_frames;
  uint32_t mat_width;
  uint32_t mat_height;
  uint32_t scrn_width;
  uint32_t codec;
  uint32_t dc_precision;
  uint32_t metadata_count;
  uint32_t metadata_size;
  uint32_t pre_padding;
  uint32_t color_space;
  int32_t max_picture_size;  // -1: not given
  uint32_t avbps;
};

struct MwMvAudioHeader {
  uint32_t sampling_rate;
  uint32_t num_channels;  // 0: no such track
  uint32_t total_samples;
  uint32_t codec;
  uint32_t metadata_count;
  uint32_t metadata_size;
  uint32_t max_chunk_size;
  uint32_t ambisonics;
};

struct MwMvSubtitleHeader {
  uint32_t valid;
  uint32_t num_channels;
  uint32_t time_unit;
  uint32_t zero;
  uint32_t max_subtitle_size;
};

struct MwMvAlphaHeader {
  uint32_t width;
  uint32_t height;
  uint32_t disp_width;
  uint32_t disp_height;
  uint32_t framerate_n;
  uint32_t framerate_d;
  uint32_t total_frames;
  uint32_t alpha_type;
  uint32_t codec;
  uint32_t metadata_count;
  uint32_t metadata_size;
  uint32_t pre_padding;
  uint32_t color_space;
  int32_t max_picture_size;
  uint32_t avbps;
};

struct MwMvCueHeader {
  uint32_t valid;
  uint32_t metadata_count;
  uint32_t metadata_size;
  uint32_t total_points;
  uint32_t time_unit;
  uint32_t zero;
};

struct MwMvMovieHeader {
  uint32_t valid;  // 1 once an 'MWID' chunk has been analysed
  uint32_t max_chunk_size;
  uint32_t min_buffer_size;
  uint32_t avbps;
  uint32_t format_version;
  uint32_t num_video;  // 0 or 1
  MwMvVideoHeader video;
  uint32_t num_audio;  // at most 32
  MwMvAudioHeader audio[MW_MV_MAX_AUDIO_TRACKS];
  uint32_t num_subtitle;
  MwMvSubtitleHeader subtitle;
  uint32_t spare;
  uint32_t num_alpha;  // 0 or 1
  MwMvAlphaHeader alpha;
  uint32_t num_cue;
  uint32_t spare2;
  MwMvCueHeader cue;
};

struct MwMvAudioInfo {
  uint32_t sampling_rate;
  uint32_t num_channels;
  uint32_t total_samples;
  uint32_t output_buffer_samples;
  uint32_t codec;
  uint8_t ambisonics;
  uint32_t max_chunk_size;  // the track's largest chunk ("ixsize"); 0: not given
};

struct MwMvMovieInfo {
  uint32_t playable;
  float buffering_time;
  uint32_t avbps;
  uint32_t max_chunk_size;
  uint32_t min_buffer_size;
  int32_t read_buffer_size;  // -1: sized by the player
  uint32_t num_video;
  struct {
    uint32_t width;
    uint32_t height;
    uint32_t disp_width;
    uint32_t disp_height;
    uint32_t num_frame_pool;
    uint32_t framerate;  // frames per second x 1000
    uint32_t framerate_n;
    uint32_t framerate_d;
    uint32_t total_frames;
    uint32_t mat_width;
    uint32_t mat_height;
    uint32_t scrn_width;
    uint32_t codec;
    uint32_t dc_precision;
    uint32_t color_space;
    int32_t max_picture_size;
    uint32_t avbps;
  } video;
  uint32_t num_audio;
  int32_t main_audio_track;  // -1: none
  MwMvAudioInfo audio[MW_MV_MAX_AUDIO_TRACKS];
  uint32_t num_subtitle_channels;
  int32_t subtitle_channel;  // -1: none
  uint32_t max_subtitle_size;
  uint32_t num_alpha;
  struct {
    uint32_t width;
    uint32_t height;
    uint32_t disp_width;
    uint32_t disp_height;
    uint32_t framerate;
    uint32_t framerate_n;
    uint32_t framerate_d;
    uint32_t total_frames;
    uint32_t alpha_type;
    uint32_t codec;
    uint32_t color_space;
    int32_t max_picture_size;
    uint32_t avbps;
  } alpha;
  uint32_t metadata_needed;
  uint32_t format_version;
};

// Table analyses: the table bytes (a payload of a header chunk) built in
// heap and read into the record. 1 done; 0 refused (reported).
int32_t mwMvHdr_AnalyzeDirectory(MwHeapInterface* heap, const void* table, size_t length,
                                 MwMvMovieHeader* header);
int32_t mwMvHdr_AnalyzeVideo(MwHeapInterface* heap, const void* table, size_t length,
                             MwMvMovieHeader* header);
int32_t mwMvHdr_AnalyzeAlpha(MwHeapInterface* heap, const void* table, size_t length,
                             MwMvMovieHeader* header);
int32_t mwMvHdr_AnalyzeAudio(MwHeapInterface* heap, int32_t track, const void* table, size_t length,
                             MwMvMovieHeader* header);
int32_t mwMvHdr_AnalyzeSubtitle(MwHeapInterface* heap, const void* table, size_t length,
                                MwMvMovieHeader* header);
int32_t mwMvHdr_AnalyzeCue(MwHeapInterface* heap, const void* table, size_t length,
                           MwMvMovieHeader* header);

// The "filesize" of the movie directory ('MWID' chunk) at the start of
// data (length bytes), the table built in heap; -1 when there is none.
int64_t mwMvHdr_GetDirectoryFileSize(MwHeapInterface* heap, const void* data, int64_t length);

// The state of one header analysis.
struct MwMvHeaderAnalysis {
  MwMvMovieHeader header;
  int32_t analysed_chunks;
  int32_t error;     // set with the report that stopped the analysis
  int32_t complete;  // the section end has been reached
};
void mwMvHdr_ResetAnalysis(MwMvHeaderAnalysis* analysis);

// One whole chunk (head, payload, filler) into the analysis: 1 when it was
// the section end, 0 when analysis goes on, -1 when the movie is refused
// (reported; error flag set). The first chunk must be an 'MWID' chunk
// ("E05063020M:Input file is not UMF file.").
int32_t mwMvHdr_AnalyzeChunk(MwHeapInterface* heap, const void* chunk, size_t length,
                             MwMvHeaderAnalysis* analysis);

// Analyses the chunks waiting on line 1 of header_sj (a chunk list fed by
// the demultiplexer; a chunk split at the ring's end is two pieces and is
// joined in a heap block for reading). Analysed pieces go to line 2. 1 once
// the section end has been reached, 0 to be called again when more chunks
// have arrived, -1 when the movie is refused (the refused chunk stays at the
// front of line 1).
int32_t mwMvHdr_ExecuteAnalysis(MwHeapInterface* heap, MwSj* header_sj,
                                MwMvHeaderAnalysis* analysis);

// What the player adds to the header: buffering time in seconds (1.0 by
// default), the output buffer length of each audio track in samples (16384
// by default), and the track selection (100: the first track with channels;
// 0-31: that track when it has channels; other values: none).
struct MwMvInfoSettings {
  float buffering_time;
  uint32_t output_buffer_samples;
  int32_t track_selection;
};
inline constexpr MwMvInfoSettings MW_MV_DEFAULT_INFO_SETTINGS = {1.0f, 16384, 100};

// The movie information of a header record.
void mwMvHdr_MakeMovieInfo(const MwMvMovieHeader* header, const MwMvInfoSettings* settings,
                           MwMvMovieInfo* info);
