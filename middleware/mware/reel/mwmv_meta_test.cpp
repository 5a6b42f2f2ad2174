#include "middleware/mware/reel/mwmv_meta.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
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

Bytes MetaSeekTable(const std::vector<std::pair<uint64_t, uint32_t>>& rows) {
  UtfWriter w("index");
  w.AddColumn("ofs_byte", 6, UtfStorage::kPerRow);
  w.AddColumn("ofs_frmid", 4, UtfStorage::kPerRow);
  for (const auto& [offset, frame] : rows) w.AddRow({UtfCell::U64(offset), UtfCell::Int(frame)});
  return w.Build();
}

Bytes MetaCueTable(const std::vector<MovieSample::CuePoint>& points) {
  UtfWriter w("cue");
  w.AddColumn("name", 11, UtfStorage::kPerRow);
  w.AddColumn("parameter", 11, UtfStorage::kPerRow);
  w.AddColumn("time", 6, UtfStorage::kPerRow);
  w.AddColumn("cue_type", 4, UtfStorage::kPerRow);
  for (const auto& p : points)
    w.AddRow({UtfCell::Data(Bytes(p.name.begin(), p.name.end())), UtfCell::Data(p.parameter),
              UtfCell::U64(p.time), UtfCell::Int(p.type)});
  return w.Build();
}

std::string MetaText(const uint8_t* p, uint32_t n) {
  return p != nullptr ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

// The application's metadata blocks, from the C heap, counted.
struct MetaApp {
  int allocations = 0;
  int frees = 0;
  int refuse_from = 1000;  // the n-th allocation (0-based) and later fail
  std::vector<uint32_t> sizes;
};
void* MetaAllocate(void* user, uint32_t size) {
  auto* app = static_cast<MetaApp*>(user);
  if (app->allocations++ >= app->refuse_from) return nullptr;
  app->sizes.push_back(size);
  return std::malloc(size);
}
void MetaFree(void* user, void* block) {
  ++static_cast<MetaApp*>(user)->frees;
  std::free(block);
}

// The sample movie read as the player reads it: the demultiplexer sends
// every chunk to the header buffer; the header section is analysed, then the
// metadata section into the record. Rings without a spare area split chunks
// at their end, which the analysis joins.
TEST(MovieMetadataTest, TheSampleMoviesSeekIndexCuePointsAndSubtitlesAreRead) {
  const Bytes file = mwtest::ReadSampleEventMovie();
  ASSERT_FALSE(file.empty());
  int joined = 0;
  for (uint32_t ring_size : {1500u, 1600u, 1700u, 1800u, 2048u, 8192u}) {
    SCOPED_TRACE(ring_size);
    mwtest::ReelTestHeap heap;
    mwtest::ErrorCapture errors;
    MwSj* ring = mwSjRbf_Create(heap.get(), ring_size, 0, 8, "movie");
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
    for (int step = 0; step < 200 && result == 0; ++step) {
      fed = mwtest::FeedReelRing(ring, file, fed);
      mwUmfDmx_ExecuteMain(dmx);
      result = mwMvHdr_ExecuteAnalysis(heap.get(), header_sj, &a);
    }
    ASSERT_EQ(result, 1) << errors.Dump();
    // The analysed header chunks are dropped (their bytes go back to the ring).
    for (;;) {
      SjChunk c{};
      mwSj_GetChunk(header_sj, 2, MW_SJ_ALL, &c);
      if (c.size == 0) break;
      mwSj_PutChunk(header_sj, 0, &c);
    }

    // The application's blocks: the ring of M bytes and the event table.
    MetaApp app;
    const MwMvMetaWorkCallback callback{MetaAllocate, MetaFree, &app};
    MwMvMetaBuffers buffers{};
    ASSERT_EQ(mwMvMeta_AllocateBuffers(&callback, &a.header, 0, &buffers), 1);
    EXPECT_EQ(mwMvMeta_CalculateBufferSize(&a.header, 0), a.header.video.metadata_size + 2048 +
                                                              a.header.cue.metadata_size +
                                                              a.header.audio[0].metadata_size);
    EXPECT_EQ(buffers.event_capacity, 2u);
    MwMvMetadata meta;
    mwMvMeta_Reset(&meta, heap.get(), buffers.events, buffers.event_capacity);
    result = 0;
    for (int step = 0; step < 200 && result == 0; ++step) {
      result = mwMvMeta_ExecuteAnalysis(header_sj, &a.header, &meta);
      if (result != 0) break;
      fed = mwtest::FeedReelRing(ring, file, fed);
      mwUmfDmx_ExecuteMain(dmx);
    }
    ASSERT_EQ(result, 1) << errors.Dump();
    joined += meta.num_joined;
    EXPECT_EQ(meta.chunk_count, 3u);
    ASSERT_EQ(meta.video_index.rows, 3u);  // the intra pictures 0, 4 and 8
    EXPECT_EQ(meta.alpha_index.rows, 0u);
    // The HQA track's stream header (its own size in bytes 6-7); no other
    // track has one.
    ASSERT_NE(meta.hqa_header[0].data, nullptr);
    ASSERT_GE(meta.hqa_header[0].size, 8u);
    EXPECT_EQ(meta.hqa_header[0].data[6] << 8 | meta.hqa_header[0].data[7],
              meta.hqa_header[0].size);
    EXPECT_EQ(meta.hqa_header[1].data, nullptr);

    // Frame 9 starts from the third group's intra picture, frame 8 (the
    // encoder's groups begin at 0, 4 and 8): its video data chunk is at that
    // byte of the file and holds an intra picture.
    uint64_t offset = 0;
    int32_t frame = -1;
    ASSERT_EQ(mwMvMeta_SeekByFrame(heap.get(), meta.video_index.table, meta.video_index.size, 9,
                                   &offset, &frame),
              1);
    EXPECT_EQ(frame, 8);
    ASSERT_LT(offset + 32, file.size());
    UmfChunkHeader head{};
    ASSERT_NE(mwUmf_GetChunkHeader(file.data() + offset, 32, &head), 0);
    EXPECT_EQ(head.signature, FourCc("@SFV"));
    EXPECT_EQ(head.payload_type, MW_UMF_PAYLOAD_DATA);
    EXPECT_EQ(head.time, 8u * 1001u);
    const uint8_t* picture = file.data() + offset + 8 + head.header_offset;
    for (size_t i = 0; i + 5 < head.chunk_size; ++i)
      if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] == 1 && picture[i + 3] == 0) {
        EXPECT_EQ((picture[i + 5] >> 3) & 7, 1);  // the picture header's coding type
        break;
      }
    uint64_t back = 0;
    ASSERT_EQ(mwMvMeta_SeekByOffset(heap.get(), meta.video_index.table, meta.video_index.size,
                                    offset - 1, &back, &frame),
              1);
    EXPECT_EQ(back, offset);
    EXPECT_EQ(frame, 8);

    ASSERT_EQ(meta.num_events, 2u);
    EXPECT_EQ(MetaText(meta.events[0].name, meta.events[0].name_size), "EVBTL001_start");
    EXPECT_EQ(MetaText(meta.events[0].parameter, meta.events[0].parameter_size), "start");
    EXPECT_EQ(meta.events[1].time, 200u);
    EXPECT_EQ(meta.events[1].time_unit, 1000u);
    EXPECT_EQ(meta.events[1].cue_type, 1u);
    EXPECT_EQ(meta.events[1].parameter, nullptr);  // empty
    EXPECT_EQ(meta.events[1].parameter_size, 0u);
    EXPECT_EQ(meta.events[1].fired, 0u);

    // The data that follows stays first on the data line; the subtitles are
    // among it.
    std::vector<std::string> subtitles;
    for (int step = 0; step < 400 && mwUmfDmx_GetStatus(dmx) != MW_UMF_DMX_END; ++step) {
      fed = mwtest::FeedReelRing(ring, file, fed);
      if (fed == file.size()) mwUmfDmx_SetTermFlag(dmx);
      mwUmfDmx_ExecuteMain(dmx);
      for (;;) {
        SjChunk c{}, rest{};
        mwSj_GetChunk(header_sj, 1, MW_SJ_ALL, &c);
        if (c.size == 0) break;
        Bytes whole(c.data, c.data + c.size);
        uint32_t signature = 0, size = 0;
        mwUmf_ReadSignatureAndSize(whole.data(), static_cast<int64_t>(whole.size()), &signature,
                                   &size);
        if (whole.size() < 16 || whole.size() < size + 8u) {
          mwSj_GetChunk(header_sj, 1, MW_SJ_ALL, &rest);
          if (rest.size == 0) {
            mwSj_UngetChunk(header_sj, 1, &c);
            break;
          }
          whole.insert(whole.end(), rest.data, rest.data + rest.size);
          mwUmf_ReadSignatureAndSize(whole.data(), static_cast<int64_t>(whole.size()), &signature,
                                     &size);
        }
        UmfChunkHeader h{};
        ASSERT_NE(mwUmf_GetChunkHeader(whole.data(), static_cast<int64_t>(whole.size()), &h), 0);
        if (subtitles.empty() && h.signature != FourCc("@SBT")) {
          EXPECT_NE(h.payload_type, MW_UMF_PAYLOAD_METADATA);
        }
        if (h.signature == FourCc("@SBT") && h.payload_type == MW_UMF_PAYLOAD_DATA) {
          int64_t n = 0;
          const uint8_t* payload =
              mwUmf_GetPayload(whole.data(), static_cast<int64_t>(whole.size()), &n);
          MwMvSubtitle s{};
          ASSERT_EQ(mwMvMeta_ParseSubtitle(payload, static_cast<size_t>(n),
                                           a.header.subtitle.max_subtitle_size, &s),
                    1);
          EXPECT_EQ(s.time_unit, 1000);
          EXPECT_EQ(s.duration, 200);
          EXPECT_EQ(s.display_time, static_cast<int32_t>(h.time));
          subtitles.push_back(MetaText(s.text, s.text_size));
        }
        mwSj_PutChunk(header_sj, 0, &c);
        if (rest.size != 0) mwSj_PutChunk(header_sj, 0, &rest);
      }
      // Line 2 (the analysed header and metadata chunks) is kept until now.
      for (;;) {
        SjChunk c{};
        mwSj_GetChunk(header_sj, 2, MW_SJ_ALL, &c);
        if (c.size == 0) break;
        mwSj_PutChunk(header_sj, 0, &c);
      }
    }
    EXPECT_EQ(subtitles, (std::vector<std::string>{"Enemy units sighted.", "All units, engage!"}));
    EXPECT_FALSE(errors.Has("E")) << errors.Dump();
    mwMvMeta_Release(&meta);
    mwMvMeta_FreeBuffers(&callback, &buffers);
    EXPECT_EQ(app.frees, app.allocations);
    mwUmfDmx_Destroy(dmx);
    mwSj_Destroy(header_sj);
    mwSj_Destroy(ring);
  }
  EXPECT_GT(joined, 0);  // some ring split a metadata chunk at its end
}

// Without a metadata callback the section is skipped: metadata and its
// section end go to line 2 and the first data chunk stays first.
// The build's alpha test movie: its metadata section holds an alpha seek
// index beside the video's, entry for entry at the same frames, each
// naming the alpha stream's own chunk of that frame (behind the video's).
TEST(MovieMetadataTest, TheAlphaMoviesAlphaIndexNamesItsOwnChunks) {
  std::ifstream in(std::string("../") + MovieSample::kSampleAlphaMovie, std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(file.empty()) << "the build writes " << MovieSample::kSampleAlphaMovie;
  mwtest::ReelTestHeap heap;
  mwtest::ErrorCapture errors;
  MwMvMovieHeader header{};
  MwMvMetadata meta;
  mwMvMeta_Reset(&meta, heap.get(), nullptr, 0);
  // The chunk at a byte offset: its head (signature 0 when none is there).
  auto chunk_at = [&](uint64_t at) {
    UmfChunkHeader head{};
    if (at >= file.size() ||
        mwUmf_GetChunkHeader(file.data() + at, static_cast<int64_t>(file.size() - at), &head) == 0)
      head.signature = 0;
    return head;
  };
  int32_t result = 0;
  for (uint64_t at = 0; at < file.size() && result == 0;) {
    const UmfChunkHeader head = chunk_at(at);
    ASSERT_NE(head.signature, 0u) << at;
    if (head.payload_type == MW_UMF_PAYLOAD_METADATA ||
        (head.payload_type == MW_UMF_PAYLOAD_SECTION_END && meta.chunk_count > 0))
      result = mwMvMeta_AnalyzeChunk(file.data() + at, head.chunk_size + 8u, &header, &meta);
    at += head.chunk_size + 8u;
  }
  ASSERT_EQ(result, 1) << errors.Dump();
  ASSERT_GT(meta.video_index.rows, 1u);
  EXPECT_EQ(meta.alpha_index.rows, meta.video_index.rows);
  for (int32_t frame = 0; frame < MovieSample::kSampleAlphaFrames; ++frame) {
    SCOPED_TRACE(frame);
    uint64_t video_at = 0, alpha_at = 0;
    int32_t video_frame = -1, alpha_frame = -1;
    ASSERT_EQ(mwMvMeta_SeekByFrame(heap.get(), meta.video_index.table, meta.video_index.size, frame,
                                   &video_at, &video_frame),
              1);
    ASSERT_EQ(mwMvMeta_SeekByFrame(heap.get(), meta.alpha_index.table, meta.alpha_index.size, frame,
                                   &alpha_at, &alpha_frame),
              1);
    EXPECT_EQ(alpha_frame, video_frame);
    EXPECT_LE(alpha_frame, frame);
    EXPECT_LT(video_at, alpha_at);
    const UmfChunkHeader alpha = chunk_at(alpha_at);
    EXPECT_EQ(alpha.signature, mwUmf_Signature("@ALP"));
    EXPECT_EQ(alpha.payload_type, MW_UMF_PAYLOAD_DATA);
    // The chunk's time in frames (ticks of numerator, steps of denominator).
    EXPECT_EQ(alpha.time / 1001u, static_cast<uint32_t>(alpha_frame));
    EXPECT_EQ(chunk_at(video_at).signature, mwUmf_Signature("@SFV"));
    // Back from the video entry's offset the alpha index finds this entry.
    uint64_t back_at = 0;
    int32_t back_frame = -1;
    ASSERT_EQ(mwMvMeta_SeekByOffset(heap.get(), meta.alpha_index.table, meta.alpha_index.size,
                                    video_at, &back_at, &back_frame),
              1);
    EXPECT_EQ(back_at, alpha_at);
    EXPECT_EQ(back_frame, alpha_frame);
  }
  mwMvMeta_Release(&meta);
  EXPECT_EQ(errors.Count("E"), 0) << errors.Dump();
}

TEST(MovieMetadataTest, WithoutACallbackTheSectionIsSkippedUpToTheData) {
  MovieSample::Movie movie;
  movie.video.width = 32;
  movie.video.height = 32;
  movie.video.frameRateN = 25;
  movie.video.frameRateD = 1;
  movie.video.pictures = {Bytes(40, 1), Bytes(40, 2)};
  movie.seekPictures = {0, 1};
  const Bytes file = MovieSample::MuxMovie(movie);
  mwtest::ReelTestHeap heap;
  MwSj* ring = mwSjRbf_Create(heap.get(), 4096, 0, 8, "movie");
  MwSj* header_sj = mwSjUni_Create(heap.get(), 0, 64);
  std::vector<uint8_t> work(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(1)));
  MwUmfDmx* dmx = mwUmfDmx_Create(1, work.data(), static_cast<int32_t>(work.size()));
  mwUmfDmx_SetInputSj(dmx, ring);
  mwUmfDmx_SetOutputSj(dmx, 0, header_sj, 0, -1);
  mwUmfDmx_Start(dmx);
  mwtest::FeedReelRing(ring, file, 0);
  mwUmfDmx_ExecuteMain(dmx);
  MwMvHeaderAnalysis a;
  mwMvHdr_ResetAnalysis(&a);
  ASSERT_EQ(mwMvHdr_ExecuteAnalysis(heap.get(), header_sj, &a), 1);
  ASSERT_EQ(a.header.video.metadata_count, 1u);
  ASSERT_EQ(mwMvMeta_SkipSection(header_sj, &a.header), 1);
  EXPECT_EQ(a.header.video.metadata_count, 0u);
  MwMvMovieInfo info;
  mwMvHdr_MakeMovieInfo(&a.header, nullptr, &info);
  EXPECT_EQ(info.metadata_needed, 0u);
  SjChunk first{};
  mwSj_GetChunk(header_sj, 1, MW_SJ_ALL, &first);
  UmfChunkHeader head{};
  ASSERT_NE(mwUmf_GetChunkHeader(first.data, first.size, &head), 0);
  EXPECT_EQ(head.signature, FourCc("@SFV"));
  EXPECT_EQ(head.payload_type, MW_UMF_PAYLOAD_DATA);
  mwSj_UngetChunk(header_sj, 1, &first);

  // The same section analysed, when the section end is missing: the first
  // data chunk completes the analysis and stays on the data line.
  MwMvMetadata meta;
  mwMvMeta_Reset(&meta, heap.get(), nullptr, 0);
  Bytes index_chunk =
      MovieSample::MakeChunk({FourCc("@SFV"), 0, MovieSample::kMetadata}, MetaSeekTable({{0, 0}}));
  Bytes data_chunk = MovieSample::MakeChunk({FourCc("@SFV"), 0, MovieSample::kData}, Bytes(8, 0));
  EXPECT_EQ(mwMvMeta_AnalyzeChunk(index_chunk.data(), index_chunk.size(), &a.header, &meta), 0);
  EXPECT_EQ(mwMvMeta_AnalyzeChunk(data_chunk.data(), data_chunk.size(), &a.header, &meta), 2);
  EXPECT_EQ(meta.complete, 1);
  EXPECT_EQ(meta.video_index.rows, 1u);
  mwUmfDmx_Destroy(dmx);
  mwSj_Destroy(header_sj);
  mwSj_Destroy(ring);
}

TEST(MovieMetadataTest, SeekIndexLookupsByFrameAndByOffset) {
  mwtest::ReelTestHeap heap;
  const Bytes index = MetaSeekTable({{1000, 0}, {5000, 120}, {9000, 240}, {13000, 360}});
  const Bytes late = MetaSeekTable({{700, 30}, {900, 60}});
  struct Case {
    const Bytes* table;
    bool by_frame;
    uint64_t wanted;
    uint64_t offset;
    int32_t frame;
  };
  const Case cases[] = {
      {&index, true, 250, 9000, 240},   {&index, true, 240, 9000, 240},
      {&index, true, 0, 1000, 0},       {&index, true, 5000, 13000, 360},
      {&late, true, 10, 0, 30},         {&index, false, 5000, 5000, 120},
      {&index, false, 5001, 9000, 240}, {&index, false, 13001, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    uint64_t offset = 1;
    int32_t frame = -1;
    const int32_t found =
        c.by_frame ? mwMvMeta_SeekByFrame(heap.get(), c.table->data(),
                                          static_cast<uint32_t>(c.table->size()),
                                          static_cast<int32_t>(c.wanted), &offset, &frame)
                   : mwMvMeta_SeekByOffset(heap.get(), c.table->data(),
                                           static_cast<uint32_t>(c.table->size()), c.wanted,
                                           &offset, &frame);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(frame, c.frame);
  }
  // No table, a damaged one, no rows: nothing found, offset 0.
  mwtest::ErrorCapture errors;
  Bytes damaged = index;
  damaged[5] = 0x7F;  // a body size far beyond the bytes
  const Bytes empty = MetaSeekTable({});
  for (const Bytes* t : std::vector<const Bytes*>{&damaged, &empty}) {
    uint64_t offset = 1;
    int32_t frame = -1;
    EXPECT_EQ(mwMvMeta_SeekByFrame(heap.get(), t->data(), static_cast<uint32_t>(t->size()), 5,
                                   &offset, &frame),
              0);
    EXPECT_EQ(offset, 0u);
  }
  uint64_t offset = 1;
  EXPECT_EQ(mwMvMeta_SeekByOffset(heap.get(), nullptr, 0, 5, &offset, nullptr), 0);
  EXPECT_EQ(offset, 0u);
}

TEST(MovieMetadataTest, CueTablesFillTheEventTableWithinItsSize) {
  mwtest::ReelTestHeap heap;
  MwMvMovieHeader header{};
  header.num_cue = 1;
  header.cue.total_points = 3;
  header.cue.time_unit = 30000;
  const Bytes table = MetaCueTable({{"a", {1, 2}, 10, 0}, {"", {}, 20, 3}, {"c", {9}, 30, 1}});
  const Bytes chunk = MovieSample::MakeChunk({FourCc("@CUE"), 0, MovieSample::kMetadata}, table);
  const Bytes end = MovieSample::MakeChunk({FourCc("MWID"), 0, MovieSample::kSectionEnd}, {});
  MwMvEventPoint events[3];
  MwMvMetadata meta;
  mwMvMeta_Reset(&meta, heap.get(), events, 3);
  EXPECT_EQ(mwMvMeta_AnalyzeChunk(end.data(), end.size(), &header, &meta), 0);  // no metadata yet
  ASSERT_EQ(mwMvMeta_AnalyzeChunk(chunk.data(), chunk.size(), &header, &meta), 0);
  ASSERT_EQ(meta.num_events, 3u);
  EXPECT_EQ(events[1].name, nullptr);  // the empty name
  EXPECT_EQ(events[1].name_size, 0u);
  EXPECT_EQ(events[1].time, 20u);
  EXPECT_EQ(events[1].time_unit, 30000u);
  EXPECT_EQ(events[1].cue_type, 3u);
  EXPECT_EQ(MetaText(events[2].parameter, events[2].parameter_size), "\x09");
  EXPECT_EQ(mwMvMeta_AnalyzeChunk(end.data(), end.size(), &header, &meta), 1);

  // More points than the header announced: refused, nothing written past
  // the table given.
  mwtest::ErrorCapture errors;
  MwMvEventPoint two[2];
  mwMvMeta_Reset(&meta, heap.get(), two, 2);
  EXPECT_EQ(mwMvMeta_AnalyzeChunk(chunk.data(), chunk.size(), &header, &meta), -1);
  EXPECT_EQ(errors.Count("E2026121535M"), 1) << errors.Dump();
  EXPECT_EQ(meta.error, 1);
  // Damaged chunks and tables.
  errors.Clear();
  Bytes bad_table = chunk;
  bad_table[32] = 'X';  // not a table
  mwMvMeta_Reset(&meta, heap.get(), events, 3);
  EXPECT_EQ(mwMvMeta_AnalyzeChunk(bad_table.data(), bad_table.size(), &header, &meta), -1);
  mwMvMeta_Reset(&meta, heap.get(), events, 3);
  EXPECT_EQ(mwMvMeta_AnalyzeChunk(chunk.data(), 20, &header, &meta), -1);
  EXPECT_EQ(errors.Count("E2026121533M"), 1) << errors.Dump();
  EXPECT_EQ(errors.Count("E2026121530M"), 1) << errors.Dump();
}

TEST(MovieMetadataTest, HqaHeadersAreTakenForHqaTracksOnly) {
  mwtest::ReelTestHeap heap;
  MwMvMovieHeader header{};
  header.num_audio = 2;
  header.audio[0] = MwMvAudioHeader{48000, 2, 0, MW_MV_HQA_CODEC, 1, 100, 0, 0};
  header.audio[1] = MwMvAudioHeader{48000, 2, 0, 2, 1, 100, 0, 0};
  UtfWriter w("sfa");
  w.AddColumn("hqa_header", 11, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Data({'H', 'Q', 'A', 0})});
  const Bytes table = w.Build();
  MwMvMetadata meta;
  mwMvMeta_Reset(&meta, heap.get(), nullptr, 0);
  for (uint8_t channel : {0, 1, 40}) {
    const Bytes chunk =
        MovieSample::MakeChunk({FourCc("@SFA"), channel, MovieSample::kMetadata}, table);
    EXPECT_EQ(mwMvMeta_AnalyzeChunk(chunk.data(), chunk.size(), &header, &meta), 0);
    if (channel == 0) {
      ASSERT_NE(meta.hqa_header[0].data, nullptr);
      EXPECT_EQ(meta.hqa_header[0].size, 4);
      EXPECT_EQ(std::memcmp(meta.hqa_header[0].data, "HQA", 3), 0);
    }
  }
  EXPECT_EQ(meta.hqa_header[1].data, nullptr);  // not an HQA track
  EXPECT_EQ(meta.chunk_count, 3u);
}

TEST(MovieMetadataTest, TheApplicationsBlocksAreSizedAndGivenBack) {
  MwMvMovieHeader header{};
  header.video.metadata_size = 1000;
  header.num_cue = 1;
  header.cue.metadata_size = 300;
  header.cue.total_points = 4;
  header.num_audio = 1;
  header.audio[3].metadata_size = 50;
  header.alpha.metadata_size = 7000;  // no alpha stream: not counted
  EXPECT_EQ(mwMvMeta_CalculateBufferSize(&header, 0), 1000u + 2048 + 300 + 50);
  EXPECT_EQ(mwMvMeta_CalculateBufferSize(&header, 30000), 30000u);

  mwtest::ErrorCapture errors;
  struct Case {
    int refuse_from;
    int32_t result;
    const char* report;
  };
  for (const Case& c :
       {Case{1000, 1, nullptr}, Case{0, 0, "E10052103M"}, Case{1, 0, "E10052104M"}}) {
    SCOPED_TRACE(c.refuse_from);
    errors.Clear();
    MetaApp app;
    app.refuse_from = c.refuse_from;
    const MwMvMetaWorkCallback callback{MetaAllocate, MetaFree, &app};
    MwMvMetaBuffers buffers{};
    EXPECT_EQ(mwMvMeta_AllocateBuffers(&callback, &header, 30000, &buffers), c.result);
    if (c.report != nullptr) {
      EXPECT_EQ(errors.Count(c.report), 1) << errors.Dump();
      EXPECT_EQ(buffers.buffer, nullptr);
    } else {
      ASSERT_NE(buffers.buffer, nullptr);
      EXPECT_EQ(mwSjRbf_GetCapacity(buffers.buffer), 30000u);
      ASSERT_EQ(buffers.event_capacity, 4u);
      EXPECT_EQ(buffers.events[3].fired, 0u);
      EXPECT_GE(app.sizes[1], 4 * sizeof(MwMvEventPoint));
    }
    mwMvMeta_FreeBuffers(&callback, &buffers);
    EXPECT_EQ(app.frees, static_cast<int>(app.sizes.size()));  // every block given back once
  }
}

TEST(MovieSubtitleTest, SubtitlePayloadsAreParsedWithinTheirBounds) {
  const Bytes ok = MovieSample::SubtitlePayload({2, 1500, 300, "Hello"}, 1000);
  MwMvSubtitle s{};
  ASSERT_EQ(mwMvMeta_ParseSubtitle(ok.data(), ok.size(), 1024, &s), 1);
  EXPECT_EQ(s.channel, 2u);
  EXPECT_EQ(s.time_unit, 1000);
  EXPECT_EQ(s.display_time, 1500);
  EXPECT_EQ(s.duration, 300);
  EXPECT_EQ(MetaText(s.text, s.text_size), "Hello");
  struct Case {
    const char* name;
    size_t length;
    uint32_t max_text;
  };
  for (const Case& c : {Case{"text past the payload", ok.size() - 1, 1024},
                        Case{"text above the stream's largest", ok.size(), 4},
                        Case{"no room for the head", 19, 1024}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mwMvMeta_ParseSubtitle(ok.data(), c.length, c.max_text, &s), 0);
  }
  Bytes huge = ok;
  huge[19] = 0xFF;  // a text size near 4 GiB
  EXPECT_EQ(mwMvMeta_ParseSubtitle(huge.data(), huge.size(), 0xFFFFFFFFu, &s), 0);
  // A joined movie starting 3.003 s in: whole seconds only.
  EXPECT_EQ(mwMvMeta_ShiftSubtitleTime(500, 1000, 90090, 30000), 3500);
  EXPECT_EQ(mwMvMeta_ShiftSubtitleTime(500, 1000, 90090, 0), 500);
}

}  // namespace
