#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/reel/mwmv_header.h"
#include "middleware/mware/reel/mwumf.h"
#include "middleware/mware/reel/testsupport/reeltestsupport.h"
#include "tools/moviesample/samplemovies.h"
#include "tools/moviesample/umfmux.h"
#include "tools/utfwriter/utfwriter.h"

namespace {

using MovieSample::Bytes;
using MovieSample::FourCc;
using mwtest::UtfCell;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

// A one-row table of 32-bit columns (named in order).
Bytes HeaderTable(const std::vector<std::pair<std::string, uint32_t>>& columns) {
  UtfWriter w("header");
  std::vector<UtfCell> row;
  for (const auto& [name, value] : columns) {
    w.AddColumn(name, 4, UtfStorage::kPerRow);
    row.push_back(UtfCell::Int(value));
  }
  w.AddRow(std::move(row));
  return w.Build();
}

std::vector<std::pair<std::string, uint32_t>> HeaderVideoColumns() {
  return {{"width", 320},       {"height", 240},   {"framerate_n", 30000}, {"framerate_d", 1001},
          {"total_frames", 90}, {"mpeg_codec", 1}, {"ixsize", 5000}};
}

std::vector<std::pair<std::string, uint32_t>> HeaderWith(
    std::vector<std::pair<std::string, uint32_t>> columns, const std::string& name,
    uint32_t value) {
  for (auto& c : columns)
    if (c.first == name) {
      c.second = value;
      return columns;
    }
  columns.emplace_back(name, value);
  return columns;
}

TEST(MovieHeaderTest, VideoAndAlphaHeadersTakeTheirDefaultsAndFlags) {
  mwtest::ReelTestHeap heap;
  MwMvMovieHeader h{};
  Bytes t = HeaderTable(HeaderWith(HeaderVideoColumns(), "color_space", 2));
  ASSERT_EQ(mwMvHdr_AnalyzeVideo(heap.get(), t.data(), t.size(), &h), 1);
  EXPECT_EQ(h.video.disp_width, 320u);
  EXPECT_EQ(h.video.disp_height, 240u);
  EXPECT_EQ(h.video.mat_width, 320u);
  EXPECT_EQ(h.video.pre_padding, 64u);
  EXPECT_EQ(h.video.max_picture_size, -1);
  EXPECT_EQ(h.video.color_space, 1u);
  EXPECT_EQ(h.max_chunk_size, 5000u);
  t = HeaderTable(
      HeaderWith(HeaderWith(HeaderWith(HeaderVideoColumns(), "color_space", 1), "pre_padding", 0),
                 "max_picture_size", 4000));
  ASSERT_EQ(mwMvHdr_AnalyzeVideo(heap.get(), t.data(), t.size(), &h), 1);
  EXPECT_EQ(h.video.color_space, 0u);
  EXPECT_EQ(h.video.pre_padding, 0u);
  EXPECT_EQ(h.video.max_picture_size, 4000);
  // A column in the first position counts as absent for a default.
  auto first = HeaderVideoColumns();
  first.insert(first.begin(), {"pre_padding", 8});
  t = HeaderTable(first);
  ASSERT_EQ(mwMvHdr_AnalyzeVideo(heap.get(), t.data(), t.size(), &h), 1);
  EXPECT_EQ(h.video.pre_padding, 64u);

  mwtest::ErrorCapture errors;
  t = HeaderTable(HeaderWith(HeaderWith(HeaderVideoColumns(), "color_space", 1), "alpha_type", 9));
  ASSERT_EQ(mwMvHdr_AnalyzeAlpha(heap.get(), t.data(), t.size(), &h), 1);
  EXPECT_EQ(h.alpha.color_space, 1u);
  EXPECT_EQ(h.alpha.alpha_type, 9u);
  EXPECT_EQ(errors.Count("E12042000M"), 1);
}

// Values no playback can be sized from are refused before anything is.
TEST(MovieHeaderTest, HeadersWithValuesPastTheirCapsAreRefused) {
  mwtest::ReelTestHeap heap;
  struct Case {
    const char* column;
    uint32_t value;
  } video_cases[] = {{"framerate_n", 0},
                     {"framerate_d", 0},
                     {"width", 0},
                     {"height", 4097},
                     {"ixsize", 65u << 20},
                     {"max_picture_size", 0x7FFFFFFF},
                     {"metadata_size", 1u << 30},
                     {"framerate_d", 2000000}};
  for (const Case& c : video_cases) {
    mwtest::ErrorCapture errors;
    MwMvMovieHeader h{};
    const Bytes t = HeaderTable(HeaderWith(HeaderVideoColumns(), c.column, c.value));
    EXPECT_EQ(mwMvHdr_AnalyzeVideo(heap.get(), t.data(), t.size(), &h), 0) << c.column;
    EXPECT_EQ(mwMvHdr_AnalyzeAlpha(heap.get(), t.data(), t.size(), &h), 0) << c.column;
    EXPECT_EQ(errors.Count("E2026121520M") + errors.Count("E2026121522M"), 2) << c.column;
    EXPECT_EQ(h.video.width, 0u) << c.column;
  }
  const auto audio = std::vector<std::pair<std::string, uint32_t>>{
      {"sampling_rate", 48000}, {"num_channels", 2}, {"audio_codec", 2}, {"ixsize", 4096}};
  struct AudioCase {
    const char* column;
    uint32_t value;
    int32_t result;
  } audio_cases[] = {{"num_channels", 8, 1},
                     {"num_channels", 9, 0},
                     {"sampling_rate", 0, 0},
                     {"sampling_rate", 400000, 0},
                     {"ixsize", 1u << 30, 0}};
  for (const AudioCase& c : audio_cases) {
    mwtest::ErrorCapture errors;
    MwMvMovieHeader h{};
    const Bytes t = HeaderTable(HeaderWith(audio, c.column, c.value));
    EXPECT_EQ(mwMvHdr_AnalyzeAudio(heap.get(), 3, t.data(), t.size(), &h), c.result)
        << c.column << " " << c.value;
    EXPECT_EQ(h.audio[3].num_channels, c.result == 1 ? 8u : 0u) << c.column;
    EXPECT_EQ(errors.Count("E2026121521M"), 1 - c.result) << c.column;
  }
  // A table that cannot be read is refused too.
  mwtest::ErrorCapture errors;
  MwMvMovieHeader h{};
  Bytes t = HeaderTable(HeaderVideoColumns());
  t[0] = 'X';
  EXPECT_EQ(mwMvHdr_AnalyzeVideo(heap.get(), t.data(), t.size(), &h), 0);
  EXPECT_TRUE(errors.Has("E2026121520M"));
}

TEST(MovieHeaderTest, TheDirectoryCountsStreamsWithTheirCaps) {
  mwtest::ReelTestHeap heap;
  UtfWriter w("dir");
  w.AddColumn("stmid", 4, UtfStorage::kPerRow);
  w.AddColumn("avbps", 4, UtfStorage::kPerRow);
  w.AddColumn("minbuf", 4, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Int(FourCc("MWID")), UtfCell::Int(900000), UtfCell::Int(65536)});
  w.AddRow({UtfCell::Int(FourCc("@SFV")), UtfCell::Int(700000), UtfCell::Int(0)});
  w.AddRow({UtfCell::Int(FourCc("@SFV")), UtfCell::Int(1), UtfCell::Int(0)});
  w.AddRow({UtfCell::Int(FourCc("@ALP")), UtfCell::Int(5000), UtfCell::Int(0)});
  for (int i = 0; i < 40; ++i)
    w.AddRow({UtfCell::Int(FourCc("@SFA")), UtfCell::Int(0), UtfCell::Int(0)});
  w.AddRow({UtfCell::Int(FourCc("@SBT")), UtfCell::Int(0), UtfCell::Int(0)});
  w.AddRow({UtfCell::Int(FourCc("@CUE")), UtfCell::Int(0), UtfCell::Int(0)});
  const Bytes t = w.Build();
  MwMvMovieHeader h;
  memset(&h, 0xAB, sizeof h);
  ASSERT_EQ(mwMvHdr_AnalyzeDirectory(heap.get(), t.data(), t.size(), &h), 1);
  EXPECT_EQ(h.avbps, 900000u);
  EXPECT_EQ(h.min_buffer_size, 65536u);
  EXPECT_EQ(h.num_video, 1u);
  EXPECT_EQ(h.video.avbps, 700000u);
  EXPECT_EQ(h.num_alpha, 1u);
  EXPECT_EQ(h.alpha.avbps, 5000u);
  EXPECT_EQ(h.num_audio, 32u);
  EXPECT_EQ(h.num_subtitle, 1u);
  EXPECT_EQ(h.num_cue, 1u);
  EXPECT_EQ(h.video.width, 0u);  // cleared
}

TEST(MovieHeaderTest, MovieInformationFollowsTheHeaderAndTheTrackSelection) {
  MwMvMovieHeader h{};
  h.num_video = 1;
  h.video.width = 320;
  h.video.framerate_n = 30000;
  h.video.framerate_d = 1001;
  h.num_audio = 2;
  h.audio[0] = {48000, 2, 100, 2, 0, 0, 4096, 0};
  h.audio[1] = {44100, 1, 100, MW_MV_HQA_CODEC, 0, 0, 4096, 1};
  h.video.metadata_count = 1;
  MwMvMovieInfo info;
  mwMvHdr_MakeMovieInfo(&h, nullptr, &info);
  EXPECT_EQ(info.playable, 1u);
  EXPECT_EQ(info.read_buffer_size, -1);
  EXPECT_EQ(info.video.framerate, 29970u);
  EXPECT_EQ(info.main_audio_track, 0);
  EXPECT_EQ(info.audio[1].output_buffer_samples, 16384u);
  EXPECT_EQ(info.audio[1].ambisonics, 1);
  EXPECT_EQ(info.metadata_needed, 0u);  // an HQA track without its header
  EXPECT_EQ(info.subtitle_channel, -1);
  struct Case {
    int32_t selection;
    int32_t track;
  } cases[] = {{100, 0}, {1, 1}, {5, -1}, {-1, -1}, {99, -1}};
  for (const Case& c : cases) {
    MwMvInfoSettings s = MW_MV_DEFAULT_INFO_SETTINGS;
    s.track_selection = c.selection;
    mwMvHdr_MakeMovieInfo(&h, &s, &info);
    EXPECT_EQ(info.main_audio_track, c.track) << c.selection;
  }
  h.video.framerate_d = 0;
  h.video.codec = 2;
  mwMvHdr_MakeMovieInfo(&h, nullptr, &info);
  EXPECT_EQ(info.video.framerate, 0u);
  EXPECT_EQ(info.playable, 0u);
  h.video.width = 0;
  mwMvHdr_MakeMovieInfo(&h, nullptr, &info);
  EXPECT_EQ(info.video.framerate_d, 1u);
  EXPECT_EQ(info.video.framerate_n, 0u);
}

TEST(MovieHeaderTest, AnalysisRefusesAFileThatDoesNotOpenWithItsDirectory) {
  mwtest::ReelTestHeap heap;
  mwtest::ErrorCapture errors;
  MwMvHeaderAnalysis a;
  mwMvHdr_ResetAnalysis(&a);
  const Bytes video = MovieSample::MakeChunk({FourCc("@SFV"), 0, MovieSample::kHeader},
                                             HeaderTable(HeaderVideoColumns()));
  EXPECT_EQ(mwMvHdr_AnalyzeChunk(heap.get(), video.data(), video.size(), &a), -1);
  EXPECT_EQ(a.error, 1);
  EXPECT_EQ(errors.Count("E05063020M"), 1);
  // The error stays until the analysis is reset.
  EXPECT_EQ(mwMvHdr_AnalyzeChunk(heap.get(), video.data(), video.size(), &a), -1);
  EXPECT_EQ(errors.Count("E05063020M"), 1);
}

// Chunks split at the ring's end reach the analysis as two pieces, even
// inside the head; each is read whole and every piece is kept on line 2.
TEST(MovieHeaderTest, AnalysisJoinsChunksThatArriveInTwoPieces) {
  mwtest::ReelTestHeap heap;
  mwtest::ErrorCapture errors;
  MovieSample::Movie movie;
  movie.video.width = 64;
  movie.video.height = 48;
  movie.video.pictures = {Bytes(10, 1)};
  const Bytes file = MovieSample::MuxMovie(movie);
  // The header section: directory, video header, section end.
  std::vector<Bytes> chunks;
  for (size_t at = 0; chunks.size() < 3;) {
    uint32_t signature = 0, size = 0;
    mwUmf_ReadSignatureAndSize(file.data() + at, 16, &signature, &size);
    chunks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                        file.begin() + static_cast<std::ptrdiff_t>(at + size + 8));
    at += size + 8;
  }
  // Each piece in a buffer of its own, as the two ends of a ring are apart.
  std::vector<Bytes> pieces = {chunks[0], Bytes(chunks[1].begin(), chunks[1].begin() + 6),
                               Bytes(chunks[1].begin() + 6, chunks[1].end()),
                               Bytes(chunks[2].begin(), chunks[2].begin() + 20),
                               Bytes(chunks[2].begin() + 20, chunks[2].end())};
  MwSj* header_sj = mwSjUni_Create(heap.get(), 0, 16);
  ASSERT_NE(header_sj, nullptr);
  MwMvHeaderAnalysis a;
  mwMvHdr_ResetAnalysis(&a);
  for (size_t i = 0; i < pieces.size(); ++i) {
    SjChunk c{pieces[i].data(), static_cast<uint32_t>(pieces[i].size())};
    mwSj_PutChunk(header_sj, 1, &c);
    // A chunk whose second piece has not come yet waits.
    EXPECT_EQ(mwMvHdr_ExecuteAnalysis(heap.get(), header_sj, &a), i + 1 == pieces.size() ? 1 : 0)
        << i;
  }
  EXPECT_EQ(a.header.video.width, 64u);
  EXPECT_EQ(a.header.video.framerate_n, 30000u);
  EXPECT_EQ(mwSj_GetDataSize(header_sj, 2), chunks[0].size() + chunks[1].size() + chunks[2].size());
  EXPECT_EQ(mwSj_GetDataSize(header_sj, 1), 0u);
  EXPECT_FALSE(errors.Has("E")) << errors.Dump();
  mwSj_Destroy(header_sj);
}

// The sample movie the build wrote: its header section becomes the movie's
// description, and its video stream is one MPEG-1 picture per data chunk.
TEST(MovieHeaderTest, TheSampleMovieSplitsIntoStreamsAndDescribesThem) {
  const Bytes file = mwtest::ReadSampleEventMovie();
  ASSERT_FALSE(file.empty());
  mwtest::ReelTestHeap heap;
  mwtest::ErrorCapture errors;
  MwSj* ring = mwSjRbf_Create(heap.get(), 2048, 64, 8, "movie");
  MwSj* header_sj = mwSjUni_Create(heap.get(), 0, 64);
  MwSj* video_sj = mwSjUni_Create(heap.get(), 0, 64);
  std::vector<uint8_t> work(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(1)));
  MwUmfDmx* dmx = mwUmfDmx_Create(1, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_TRUE(ring && header_sj && video_sj && dmx);
  mwUmfDmx_SetInputSj(dmx, ring);
  mwUmfDmx_SetOutputSj(dmx, 0, header_sj, 0, -1);
  mwUmfDmx_Start(dmx);
  MwMvHeaderAnalysis a;
  mwMvHdr_ResetAnalysis(&a);
  size_t fed = 0;
  int32_t result = 0;
  for (int step = 0; step < 100 && result == 0; ++step) {
    fed = mwtest::FeedReelRing(ring, file, fed);
    mwUmfDmx_ExecuteMain(dmx);
    result = mwMvHdr_ExecuteAnalysis(heap.get(), header_sj, &a);
  }
  ASSERT_EQ(result, 1) << errors.Dump();
  const MwMvMovieHeader& h = a.header;
  EXPECT_EQ(h.valid, 1u);
  EXPECT_EQ(h.num_video, 1u);
  // Its sound: one stereo HQA track.
  EXPECT_EQ(h.num_audio, 1u);
  EXPECT_EQ(h.audio[0].codec, MW_MV_HQA_CODEC);
  EXPECT_EQ(h.audio[0].num_channels, 2u);
  EXPECT_EQ(h.audio[0].sampling_rate, MovieSample::kSampleMovieRate);
  EXPECT_EQ(h.video.width, 96u);
  EXPECT_EQ(h.video.height, 64u);
  EXPECT_EQ(h.video.framerate_n, 30000u);
  EXPECT_EQ(h.video.framerate_d, 1001u);
  EXPECT_EQ(h.video.total_frames, 12u);
  EXPECT_EQ(h.video.pre_padding, 0u);
  EXPECT_GT(h.video.avbps, 0u);
  EXPECT_GT(h.avbps, h.video.avbps);
  EXPECT_EQ(h.num_subtitle, 1u);
  EXPECT_EQ(h.num_cue, 1u);
  EXPECT_EQ(h.cue.total_points, 2u);
  EXPECT_GT(h.video.metadata_size, 0u);  // the seek index
  // Directory, video, audio, subtitle and cue headers, section end.
  EXPECT_EQ(a.analysed_chunks, 6);
  MwMvMovieInfo info;
  mwMvHdr_MakeMovieInfo(&h, nullptr, &info);
  EXPECT_EQ(info.playable, 1u);
  EXPECT_EQ(info.video.framerate, 29970u);

  // Playback routing: the file again from its start, video only.
  mwSj_Reset(header_sj);
  mwUmfDmx_ReturnUnprocessedData(dmx);
  mwUmfDmx_Stop(dmx);
  mwUmfDmx_SetOutputSj(dmx, 0, video_sj, FourCc("@SFV"), 0);
  mwUmfDmx_SetDiscardMode(dmx, 1);
  mwUmfDmx_Start(dmx);
  std::vector<Bytes> pictures;
  int section_ends = 0;
  std::vector<SjChunk> held;
  for (int step = 0; step < 1000 && mwUmfDmx_GetStatus(dmx) != MW_UMF_DMX_END; ++step) {
    fed = mwtest::FeedReelRing(ring, file, fed);
    if (fed == file.size()) mwUmfDmx_SetTermFlag(dmx);
    mwUmfDmx_ExecuteMain(dmx);
    for (;;) {
      SjChunk c;
      mwSj_GetChunk(video_sj, 1, MW_SJ_ALL, &c);
      if (c.size == 0) break;
      held.push_back(c);
    }
    // Join the pieces of each whole chunk, read it and give it back.
    Bytes whole;
    size_t used = 0;
    for (size_t i = 0; i < held.size(); ++i) {
      whole.insert(whole.end(), held[i].data, held[i].data + held[i].size);
      uint32_t signature = 0, size = 0;
      mwUmf_ReadSignatureAndSize(whole.data(), static_cast<int64_t>(whole.size()), &signature,
                                 &size);
      if (whole.size() < 16 || whole.size() < size + 8u) continue;
      UmfChunkHeader head;
      ASSERT_NE(mwUmf_GetChunkHeader(whole.data(), static_cast<int64_t>(whole.size()), &head), 0);
      EXPECT_EQ(head.signature, FourCc("@SFV"));
      EXPECT_LE(whole.size(), h.max_chunk_size);
      int64_t n = 0;
      const uint8_t* payload =
          mwUmf_GetPayload(whole.data(), static_cast<int64_t>(whole.size()), &n);
      if (head.payload_type == MW_UMF_PAYLOAD_DATA) {
        ASSERT_NE(payload, nullptr);
        pictures.emplace_back(payload, payload + n);
        EXPECT_EQ(head.ticks_per_second, 30000u);
      } else if (head.payload_type == MW_UMF_PAYLOAD_SECTION_END) {
        ++section_ends;
      }
      for (size_t k = used; k <= i; ++k) mwSj_PutChunk(video_sj, 0, &held[k]);
      used = i + 1;
      whole.clear();
    }
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
  }
  EXPECT_EQ(mwUmfDmx_GetStatus(dmx), MW_UMF_DMX_END);
  ASSERT_EQ(pictures.size(), 12u);
  EXPECT_EQ(section_ends, 1);
  // MPEG-1: the first picture opens with the sequence header, every one
  // holds a picture start code.
  const Bytes sequence = {0, 0, 1, 0xB3}, picture = {0, 0, 1, 0};
  EXPECT_TRUE(std::equal(sequence.begin(), sequence.end(), pictures[0].begin()));
  for (const Bytes& p : pictures)
    EXPECT_NE(std::search(p.begin(), p.end(), picture.begin(), picture.end()), p.end());
  EXPECT_EQ(mwSj_GetDataSize(ring, 0), 2048u);
  EXPECT_FALSE(errors.Has("E")) << errors.Dump();
  mwUmfDmx_Destroy(dmx);
  mwSj_Destroy(video_sj);
  mwSj_Destroy(header_sj);
  mwSj_Destroy(ring);
}

// Damaged movies: bytes of the sample movie changed at random are read
// through the demultiplexer and the header analysis; each run ends (refused,
// analysed, or waiting for data that will not come) within its steps, with
// no read outside the data.
TEST(MovieHeaderTest, DamagedMoviesAreRefusedOrReadWithoutLeavingTheirBytes) {
  const Bytes original = mwtest::ReadSampleEventMovie();
  ASSERT_FALSE(original.empty());
  std::mt19937 random(67);
  int refused = 0, analysed = 0;
  for (int run = 0; run < 150; ++run) {
    Bytes file = original;
    const int changes = 1 + run % 4;
    for (int i = 0; i < changes; ++i) {
      // Mostly in the header section, where the tables are.
      const size_t span = run % 3 == 0 ? file.size() : std::min<size_t>(file.size(), 1100);
      file[random() % span] = static_cast<uint8_t>(random());
    }
    mwtest::ReelTestHeap heap;
    mwtest::ErrorCapture errors;
    MwSj* ring = mwSjRbf_Create(heap.get(), 1024, 32, 8, "movie");
    MwSj* header_sj = mwSjUni_Create(heap.get(), 0, 64);
    std::vector<uint8_t> work(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(1)));
    MwUmfDmx* dmx = mwUmfDmx_Create(1, work.data(), static_cast<int32_t>(work.size()));
    ASSERT_TRUE(ring && header_sj && dmx);
    mwUmfDmx_SetInputSj(dmx, ring);
    mwUmfDmx_SetOutputSj(dmx, 0, header_sj, 0, -1);
    mwUmfDmx_Start(dmx);
    MwMvHeaderAnalysis a;
    mwMvHdr_ResetAnalysis(&a);
    size_t fed = 0;
    int32_t result = 0;
    for (int step = 0; step < 50 && result == 0; ++step) {
      fed = mwtest::FeedReelRing(ring, file, fed);
      mwUmfDmx_ExecuteMain(dmx);
      result = mwMvHdr_ExecuteAnalysis(heap.get(), header_sj, &a);
      // Analysed chunks are given back so the ring keeps moving.
      for (;;) {
        SjChunk c;
        mwSj_GetChunk(header_sj, 2, MW_SJ_ALL, &c);
        if (c.size == 0) break;
        mwSj_PutChunk(header_sj, 0, &c);
      }
    }
    if (result < 0) ++refused;
    if (result == 1) {
      ++analysed;
      // What was analysed is within the caps.
      EXPECT_LE(a.header.max_chunk_size, MW_MV_MAX_CHUNK_SIZE);
      if (a.header.video.width != 0) {
        EXPECT_NE(a.header.video.framerate_d, 0u);
      }
    }
    mwUmfDmx_Destroy(dmx);
    mwSj_Destroy(header_sj);
    mwSj_Destroy(ring);
  }
  // Both outcomes occur: the damage reaches the checks.
  EXPECT_GT(refused, 0);
  EXPECT_GT(analysed, 0);
}

}  // namespace
