// MPV adaptor tests: pictures fed as UMF video chunks decode into the frame
// pool and come out in display order, compared with FFmpeg's decoder of the
// same stream; the pool's lines, the decode start, concatenation, stop and
// restart, and damaged input.
#include "middleware/mware/reel/mwvmpv.h"
#include "middleware/mware/reel/testsupport/reeltestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/mpv/mwmpv.h"
#include "tools/moviesample/mpeg1encoder.h"
#include "tools/moviesample/umfmux.h"
#include "tools/mpv1enc/mpv1decode.h"
#include "tools/mpv1enc/mpv1writer.h"

namespace {

using VmpvBytes = std::vector<uint8_t>;

// The adaptor library started over MPV work for two handles, and a heap.
class VmpvFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mwHeap_Initialize();
    heap_memory_.resize(24u << 20);
    heap_ = mwHeap_Create(heap_memory_.data(), heap_memory_.size());
    mpv_work_.resize(static_cast<size_t>(mwvmpv_GetHandleWorkSize(2)));
    ASSERT_EQ(SetupMovieHandleWork(2, mpv_work_.data(), static_cast<int32_t>(mpv_work_.size())), 1);
    ASSERT_EQ(mwVmpv_Initialize(), 1);
  }
  void TearDown() override {
    mwVmpv_Finalize();
    SetupMovieHandleWork(0, nullptr, 0);
    mwHeap_Finalize();
  }
  MwHeapInterface* heap() { return &heap_->interface; }

  MwVmpv* Create(int32_t width = 96, int32_t height = 64, int32_t pools = 0) {
    MwVdecCreateConfig config{width, height, pools, nullptr, 0, 0};
    return mwVmpv_Create(heap(), &config);
  }

  mwtest::ErrorCapture errors_;
  std::vector<uint8_t> heap_memory_;
  MwHeap* heap_ = nullptr;
  std::vector<uint8_t> mpv_work_;
};

// A picture as the demultiplexer delivers it: one whole UMF chunk.
VmpvBytes VmpvChunk(const VmpvBytes& payload, MovieSample::PayloadType type = MovieSample::kData) {
  MovieSample::ChunkHead head;
  head.signature = MovieSample::FourCc("@SFV");
  head.payloadType = type;
  return MovieSample::MakeChunk(head, payload);
}

void VmpvFeed(MwVmpv* h, const VmpvBytes& chunk) {
  SjChunk c{const_cast<uint8_t*>(chunk.data()), static_cast<uint32_t>(chunk.size())};
  mwSj_PutChunk(mwVmpv_GetInputSj(h), 1, &c);
}

struct VmpvFrame {
  MwVdecFrameInfo info;
  VmpvBytes y, cb, cr;
};

// Runs the execution and decoding steps, taking every ready frame (copied
// out and given back), until the handle finishes, fails or stalls. feed is
// called before each step and may put more chunks on the input.
template <typename Feed>
std::vector<VmpvFrame> VmpvRun(MwVmpv* h, Feed feed, int32_t max_steps = 400) {
  std::vector<VmpvFrame> frames;
  for (int32_t step = 0; step < max_steps; ++step) {
    feed(step);
    mwVmpv_Execute(h);
    const int32_t status = mwVmpv_GetStatus(h);
    if (status == MW_VMPV_STATUS_FINISHED || status == MW_VMPV_STATUS_ERROR) break;
    mwVmpv_DecodePicture(h);
    VmpvFrame f{};
    while (mwVmpv_GetFramePointer(h, &f.info) != 0) {
      const int32_t w = f.info.width;
      const int32_t ht = f.info.height;
      f.y.assign(static_cast<size_t>(w * ht), 0);
      f.cb.assign(static_cast<size_t>((w + 1) / 2 * ((ht + 1) / 2)), 0);
      f.cr.assign(f.cb.size(), 0);
      const MwVdecPlane d[3] = {{reinterpret_cast<uintptr_t>(f.y.data()), w, ht, w},
                                {reinterpret_cast<uintptr_t>(f.cb.data()), 0, 0, (w + 1) / 2},
                                {reinterpret_cast<uintptr_t>(f.cr.data()), 0, 0, (w + 1) / 2}};
      const MwVdecCopySource source{f.info.buffer, w, ht};
      EXPECT_EQ(mwVmpv_CopyFrame(h, d, &source), 1);
      mwVmpv_ReleaseFramePointer(h, &f.info);
      frames.push_back(f);
    }
  }
  return frames;
}

MovieSample::Mpeg1Pictures VmpvEncode(int frames, int b_frames, int gop = 6, int width = 96,
                                      int height = 64) {
  MovieSample::Mpeg1Options o;
  o.width = width;
  o.height = height;
  o.frames = frames;
  o.bFrames = b_frames;
  o.gopSize = gop;
  return MovieSample::EncodeMpeg1(o);
}

VmpvBytes VmpvJoin(const std::vector<VmpvBytes>& pictures) {
  VmpvBytes all;
  for (const VmpvBytes& p : pictures) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Picture coding type of an MPEG-1 picture: the three bits after the
// 10-bit temporal reference of the first picture start code.
uint8_t* VmpvPictureTypeByte(VmpvBytes& picture) {
  for (size_t i = 0; i + 5 < picture.size(); ++i)
    if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] == 1 && picture[i + 3] == 0)
      return &picture[i + 5];
  return nullptr;
}
int VmpvPictureType(VmpvBytes& picture) { return (*VmpvPictureTypeByte(picture) >> 3) & 7; }
// Bytes before the first group-of-pictures or picture start code.
size_t VmpvHeaderBytes(const VmpvBytes& p) {
  for (size_t i = 0; i + 3 < p.size(); ++i)
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] == 0 || p[i + 3] == 0xB8))
      return i;
  return 0;
}

// Pictures in coding order, B pictures included, come out in display order
// and match FFmpeg's decoding of the same stream; frame numbers count from
// 0, times are frame number x denominator, and the pool ends with every
// buffer free.
TEST_F(VmpvFixture, PicturesComeOutInDisplayOrderAndMatchFfmpeg) {
  struct Case {
    int frames, b_frames, gop;
  };
  for (const Case& c : {Case{12, 2, 6}, Case{7, 0, 7}, Case{9, 1, 3}}) {
    SCOPED_TRACE(c.b_frames);
    const MovieSample::Mpeg1Pictures enc = VmpvEncode(c.frames, c.b_frames, c.gop);
    ASSERT_EQ(enc.pictures.size(), static_cast<size_t>(c.frames));
    const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(VmpvJoin(enc.pictures));
    ASSERT_EQ(reference.size(), static_cast<size_t>(c.frames));
    std::vector<VmpvBytes> chunks;
    for (const VmpvBytes& p : enc.pictures) chunks.push_back(VmpvChunk(p));
    MwVmpv* h = Create();
    ASSERT_NE(h, nullptr);
    mwVmpv_SetFrameRate(h, 30000, 1001);
    mwVmpv_Start(h);
    size_t fed = 0;
    const auto frames = VmpvRun(h, [&](int32_t) {
      // A few chunks per step, so the input keeps arriving while decoding.
      for (int i = 0; i < 2 && fed < chunks.size(); ++i) VmpvFeed(h, chunks[fed++]);
      if (fed == chunks.size()) mwVmpv_TermSupply(h);
    });
    EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED) << errors_.Dump();
    ASSERT_EQ(frames.size(), reference.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames[i].info.frame_number, static_cast<int32_t>(i));
      EXPECT_EQ(frames[i].info.time, i * 1001u);
      EXPECT_EQ(frames[i].info.time_unit, 30000u);
      EXPECT_EQ(frames[i].info.framerate, 29970);
      EXPECT_EQ(frames[i].info.width, 96);
      EXPECT_EQ(frames[i].info.num_planes, 3);
      EXPECT_GE(mwtest::ReelPsnr(frames[i].y, reference[i].y), 40.0);
      EXPECT_GE(mwtest::ReelPsnr(frames[i].cb, reference[i].cb), 40.0);
      EXPECT_GE(mwtest::ReelPsnr(frames[i].cr, reference[i].cr), 40.0);
    }
    int32_t queued = -1, ready = -1, ref = -1, taken = -1, free_entries = -1;
    mwVmpv_GetPoolStatus(h, &queued, &ready, &ref, &taken, &free_entries);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(ready + ref + taken, 0);
    EXPECT_EQ(free_entries, 3);
    EXPECT_EQ(errors_.Messages().size(), 0u) << errors_.Dump();
    mwVmpv_Destroy(h);
  }
}

// The latest reference picture is held back until the next one arrives
// (I0 P3 B1 B2 gives I0 B1 B2 ready, P3 held); only the end of the input
// flushes it. A frame the caller holds while it is still the forward
// reference waits on line 3 and returns to the free line once a newer
// reference replaces it.
TEST_F(VmpvFixture, TheLatestReferenceWaitsForTheNextOrTheEndOfInput) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(7, 2, 12);
  std::vector<VmpvBytes> chunks;
  for (const VmpvBytes& p : enc.pictures) chunks.push_back(VmpvChunk(p));
  ASSERT_EQ(enc.frameTimes, (std::vector<uint32_t>{0, 3, 1, 2, 6, 4, 5}));
  MwVmpv* h = Create(96, 64, 2);  // four buffers
  ASSERT_NE(h, nullptr);
  mwVmpv_Start(h);
  for (size_t i = 0; i < 4; ++i) VmpvFeed(h, chunks[i]);
  mwVmpv_Execute(h);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mwVmpv_DecodePicture(h), 1);
  int32_t queued, ready, ref, taken, free_entries;
  mwVmpv_GetPoolStatus(h, &queued, &ready, &ref, &taken, &free_entries);
  EXPECT_EQ(ready, 3);  // I0 B1 B2
  EXPECT_EQ(ref, 1);    // P3
  EXPECT_EQ(free_entries, 0);

  // Two peeks describe the same frame; a take moves on.
  MwVdecFrameInfo a{}, b{}, c{};
  ASSERT_NE(mwVmpv_GetFrameInfo(h, &a), 0u);
  ASSERT_NE(mwVmpv_GetFrameInfo(h, &b), 0u);
  EXPECT_EQ(a.buffer, b.buffer);
  EXPECT_EQ(mwVmpv_GetFramePointer(h, &c), a.buffer);
  EXPECT_EQ(c.frame_number, 0);
  MwVdecFrameInfo next{};
  ASSERT_NE(mwVmpv_GetFrameInfo(h, &next), 0u);
  EXPECT_NE(next.buffer, c.buffer);
  EXPECT_EQ(next.frame_number, 1);

  // I0, the forward reference of B1 and B2, given back: it waits on line 3.
  mwVmpv_ReleaseFramePointer(h, &c);
  mwVmpv_GetPoolStatus(h, &queued, &ready, &ref, &taken, &free_entries);
  EXPECT_EQ(ref, 2);
  EXPECT_EQ(free_entries, 0);
  // Giving it back twice is refused.
  mwVmpv_ReleaseFramePointer(h, &c);
  EXPECT_EQ(errors_.Count("E11120202M:Failed mwVdec_ReleaseFramePointer()."), 1);

  // Without a free buffer nothing decodes; taking B1 and B2 frees them.
  for (size_t i = 4; i < chunks.size(); ++i) VmpvFeed(h, chunks[i]);
  mwVmpv_Execute(h);
  for (int i = 0; i < 2; ++i) {
    MwVdecFrameInfo f{};
    ASSERT_NE(mwVmpv_GetFramePointer(h, &f), 0u);
    mwVmpv_ReleaseFramePointer(h, &f);
  }
  mwVmpv_TermSupply(h);
  const auto frames = VmpvRun(h, [](int32_t) {});
  ASSERT_EQ(frames.size(), 4u);  // P3 B4 B5 P6
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].info.frame_number, static_cast<int32_t>(3 + i));
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED);
  mwVmpv_GetPoolStatus(h, &queued, &ready, &ref, &taken, &free_entries);
  EXPECT_EQ(free_entries, 4);
  mwVmpv_Destroy(h);
}

// Pictures before the first I picture and after a sequence end, up to the
// next I picture, have no reference: they are dropped without counting, and
// the handle still finishes.
TEST_F(VmpvFixture, PicturesWithoutReferenceAreDroppedAndTheStreamStillFinishes) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(12, 2, 6);
  std::vector<VmpvBytes> pictures = enc.pictures;
  ASSERT_EQ(enc.frameTimes, (std::vector<uint32_t>{0, 3, 1, 2, 4, 7, 5, 6, 8, 11, 9, 10}));
  ASSERT_EQ(VmpvPictureType(pictures[1]), 2);
  ASSERT_EQ(VmpvPictureType(pictures[4]), 1);
  const VmpvBytes end_code = {0, 0, 1, 0xB7};
  pictures[1].insert(pictures[1].end(), end_code.begin(), end_code.end());
  std::vector<VmpvBytes> chunks;
  // The sequence header (what precedes I0's group or picture start code)
  // opens the stream in front of P3.
  VmpvBytes headed(pictures[0].begin(), pictures[0].begin() + VmpvHeaderBytes(pictures[0]));
  headed.insert(headed.end(), pictures[1].begin(), pictures[1].end());
  chunks.push_back(VmpvChunk(headed));
  for (size_t i = 2; i < pictures.size(); ++i) chunks.push_back(VmpvChunk(pictures[i]));
  // Coding order I0 P3 B1 B2 I4 P7 B5 B6 I8 P11 B9 B10. Starting at P3:
  // P3, B1, B2 have no reference and are dropped; I4 on decodes.
  MwVmpv* h = Create();
  mwVmpv_Start(h);
  for (const VmpvBytes& c : chunks) VmpvFeed(h, c);
  mwVmpv_TermSupply(h);
  const auto frames = VmpvRun(h, [](int32_t) {});
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED) << errors_.Dump();
  MwVmpvCounters n{};
  mwVmpv_GetCounters(h, &n);
  EXPECT_EQ(n.pictures_decoded, 8);
  EXPECT_EQ(n.pictures_skipped, 0);
  EXPECT_EQ(n.pictures_demuxed, 8);
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames[0].info.frame_number, 0) << "dropped pictures do not count";
  mwVmpv_Destroy(h);

  // From the start with the sequence end after P3: P3 is ready at once,
  // B1 and B2 (after the end) have no reference.
  chunks[0] = VmpvChunk(pictures[1]);
  chunks.insert(chunks.begin(), VmpvChunk(pictures[0]));
  h = Create();
  mwVmpv_Start(h);
  for (size_t i = 0; i < 2; ++i) VmpvFeed(h, chunks[i]);
  mwVmpv_Execute(h);
  EXPECT_EQ(mwVmpv_DecodePicture(h), 1);
  EXPECT_EQ(mwVmpv_DecodePicture(h), 1);
  EXPECT_EQ(mwVmpv_GetNumFramesReady(h), 2) << "I0 and P3 ready after the sequence end";
  for (size_t i = 2; i < chunks.size(); ++i) VmpvFeed(h, chunks[i]);
  mwVmpv_TermSupply(h);
  const auto all = VmpvRun(h, [](int32_t) {});
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED) << errors_.Dump();
  EXPECT_EQ(all.size(), 10u);  // I0 P3, then I4 on
  mwVmpv_Destroy(h);
  EXPECT_EQ(errors_.Messages().size(), 0u) << errors_.Dump();
}

// A decode start (s, n) skips B pictures among the first n accepted ones
// and counts them as skipped B pictures, so later frames keep their times;
// frame numbers start at s. Skip requests drop the next B picture.
TEST_F(VmpvFixture, DecodeStartAndSkipRequestsDropBPictures) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(12, 2, 6);
  std::vector<VmpvBytes> chunks;
  for (const VmpvBytes& p : enc.pictures) chunks.push_back(VmpvChunk(p));
  MwVmpv* h = Create();
  mwVmpv_SetDecodeStart(h, 100, 3);
  mwVmpv_Start(h);
  for (const VmpvBytes& c : chunks) VmpvFeed(h, c);
  mwVmpv_TermSupply(h);
  auto frames = VmpvRun(h, [](int32_t) {});
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED) << errors_.Dump();
  MwVmpvCounters n{};
  mwVmpv_GetCounters(h, &n);
  // I0 P3 (accepted 1) B1 B2 (2, 3: skipped) I6 (4) B4 B5 (5, 6) ...
  EXPECT_EQ(n.b_pictures_skipped, 2);
  EXPECT_EQ(n.pictures_skipped, 2);
  ASSERT_EQ(frames.size(), 10u);
  EXPECT_EQ(frames[0].info.frame_number, 100);
  EXPECT_EQ(frames[0].info.time, 100u * 1000u);
  // P3: its number counts the two B pictures skipped before it was ready.
  EXPECT_EQ(frames[1].info.frame_number, 103);
  EXPECT_EQ(frames[1].info.time, 103u * 1000u);
  mwVmpv_Destroy(h);

  h = Create();
  mwVmpv_Start(h);
  mwVmpv_SkipPicture(h);
  for (const VmpvBytes& c : chunks) VmpvFeed(h, c);
  mwVmpv_TermSupply(h);
  frames = VmpvRun(h, [](int32_t) {});
  mwVmpv_GetCounters(h, &n);
  EXPECT_EQ(n.pictures_skipped, 1);
  EXPECT_EQ(n.pending_skips, 0);
  EXPECT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames[1].info.time, 2u * 1000u) << "the skipped B picture advances the time";
  mwVmpv_Destroy(h);
}

// Skip requests (the late-frame skip) drop the next B pictures, each as one
// frame's time slot: every frame keeps the time of its own number, the
// numbers of the dropped pictures are missing. A request that no B picture
// takes (a stream without them, or more requests than B pictures left)
// stays pending and moves no frame's time.
TEST_F(VmpvFixture, SkipRequestsDropBPicturesAndFramesKeepTheirOwnTimes) {
  const struct {
    const char* name;
    int b_frames;
    int32_t requests;
    int32_t at_step;  // the step before which the requests are made
    int32_t dropped;  // -1: every B picture
  } cases[] = {
      {"before the start, B pictures", 2, 2, 0, 2},
      {"in the middle, B pictures", 2, 3, 4, 3},
      {"more requests than B pictures", 2, 40, 0, -1},
      {"no B pictures", 0, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovieSample::Mpeg1Pictures enc = VmpvEncode(12, c.b_frames, 6);
    std::vector<VmpvBytes> chunks;
    int32_t b_pictures = 0;
    for (VmpvBytes& p : enc.pictures) {
      b_pictures += VmpvPictureType(p) == 3 ? 1 : 0;
      chunks.push_back(VmpvChunk(p));
    }
    const int32_t dropped = c.dropped < 0 ? b_pictures : c.dropped;
    ASSERT_LT(dropped, c.requests + 1);
    MwVmpv* h = Create();
    mwVmpv_Start(h);
    size_t fed = 0;
    const auto frames = VmpvRun(h, [&](int32_t step) {
      if (step == c.at_step)
        for (int32_t i = 0; i < c.requests; ++i) mwVmpv_SkipPicture(h);
      if (fed < chunks.size()) VmpvFeed(h, chunks[fed++]);
      if (fed == chunks.size()) mwVmpv_TermSupply(h);
    });
    EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED) << errors_.Dump();
    ASSERT_EQ(frames.size(), static_cast<size_t>(12 - dropped));
    int32_t last = -1;
    for (const VmpvFrame& f : frames) {
      SCOPED_TRACE(f.info.frame_number);
      EXPECT_GT(f.info.frame_number, last);
      EXPECT_LT(f.info.frame_number, 12);
      EXPECT_EQ(f.info.time, static_cast<uint64_t>(f.info.frame_number) * 1000u);
      last = f.info.frame_number;
    }
    MwVmpvCounters n{};
    mwVmpv_GetCounters(h, &n);
    EXPECT_EQ(n.pictures_skipped, dropped);
    EXPECT_EQ(n.b_pictures_skipped, dropped);
    EXPECT_EQ(n.pending_skips, c.requests - dropped);
    mwVmpv_Destroy(h);
  }
}

// Section ends after pictures mark the ends of concatenated movies: frames
// carry their movie's index and number within it, and each movie's start
// time is its first picture's.
TEST_F(VmpvFixture, ConcatenatedMoviesNumberTheirFramesFromTheirOwnStart) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(4, 0, 4);
  std::vector<VmpvBytes> chunks;
  const VmpvBytes section_end = VmpvChunk({}, MovieSample::kSectionEnd);
  for (int movie = 0; movie < 3; ++movie) {
    for (const VmpvBytes& p : enc.pictures) chunks.push_back(VmpvChunk(p));
    chunks.push_back(section_end);
  }
  MwVmpv* h = Create();
  mwVmpv_Start(h);
  size_t fed = 0;
  const auto frames = VmpvRun(h, [&](int32_t) {
    if (fed < chunks.size()) VmpvFeed(h, chunks[fed++]);
    if (fed == chunks.size()) mwVmpv_TermSupply(h);
  });
  ASSERT_EQ(frames.size(), 12u) << errors_.Dump();
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].info.movie_index, static_cast<int32_t>(i / 4)) << i;
    EXPECT_EQ(frames[i].info.frame_in_movie, static_cast<int32_t>(i % 4)) << i;
  }
  uint64_t time = 1, unit = 0;
  mwVmpv_GetConcatStartTime(h, 0, &time, &unit);
  EXPECT_EQ(time, 0u);
  EXPECT_EQ(unit, 29970u);
  mwVmpv_GetConcatStartTime(h, 2, &time, &unit);
  EXPECT_EQ(time, 8u * 1000u);
  mwVmpv_Destroy(h);
}

// Eight movie ends fill the concatenation table; a ninth pushes the oldest
// entry out and keeps its picture count as the base of the first movie
// left in it.
TEST_F(VmpvFixture, ANinthMovieEndPushesTheOldestOut) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(1, 0, 1);
  const VmpvBytes picture = VmpvChunk(enc.pictures[0]);
  const VmpvBytes section_end = VmpvChunk({}, MovieSample::kSectionEnd);
  MwVmpv* h = Create(96, 64, 10);
  mwVmpv_Start(h);
  for (int movie = 0; movie < 9; ++movie) {
    VmpvFeed(h, picture);
    VmpvFeed(h, section_end);
  }
  mwVmpv_TermSupply(h);
  for (int i = 0; i < 4; ++i) mwVmpv_Execute(h);
  MwVmpvCounters n{};
  mwVmpv_GetCounters(h, &n);
  ASSERT_EQ(n.movie_ends, 9);
  for (int i = 0; i < 12; ++i) mwVmpv_DecodePicture(h);
  const auto frames = VmpvRun(h, [](int32_t) {});
  ASSERT_EQ(frames.size(), 9u) << errors_.Dump();
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].info.movie_index, static_cast<int32_t>(i)) << i;
    EXPECT_EQ(frames[i].info.frame_in_movie, 0) << i;
  }
  uint64_t time = 0, unit = 0;
  mwVmpv_GetConcatStartTime(h, 2, &time, &unit);
  EXPECT_EQ(time, 2u * 1000u);
  mwVmpv_Destroy(h);
}

// A header the callback refuses stays at the head of the input and is
// offered again; once accepted the pictures behind it pass.
int32_t VmpvHeaderGate(void* user, const SjChunk* chunk, int32_t zero) {
  auto* calls = static_cast<int*>(user);
  EXPECT_NE(chunk, nullptr);
  EXPECT_EQ(zero, 0);
  return ++*calls >= 2 ? 1 : 0;
}

TEST_F(VmpvFixture, ARefusedHeaderHoldsTheInputUntilAccepted) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(2, 0, 2);
  const VmpvBytes header = VmpvChunk({1, 2, 3, 4}, MovieSample::kHeader);
  const VmpvBytes p0 = VmpvChunk(enc.pictures[0]);
  MwVmpv* h = Create();
  int calls = 0;
  mwVmpv_SetHeaderCallback(h, VmpvHeaderGate, &calls);
  mwVmpv_Start(h);
  VmpvFeed(h, header);
  VmpvFeed(h, p0);
  mwVmpv_Execute(h);
  EXPECT_EQ(mwVmpv_GetNumPicturesQueued(h), 0);
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_STARTED);
  mwVmpv_Execute(h);
  EXPECT_EQ(mwVmpv_GetNumPicturesQueued(h), 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_DECODING);
  mwVmpv_Destroy(h);
}

// A stop ends at the first execution step with no decode in progress; a new
// start decodes the stream again from the beginning with the same result.
TEST_F(VmpvFixture, StopAndRestartDecodeTheStreamAgain) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(6, 1, 6);
  std::vector<VmpvBytes> chunks;
  for (const VmpvBytes& p : enc.pictures) chunks.push_back(VmpvChunk(p));
  MwVmpv* h = Create();
  mwVmpv_Start(h);
  for (const VmpvBytes& c : chunks) VmpvFeed(h, c);
  mwVmpv_Execute(h);
  EXPECT_EQ(mwVmpv_DecodePicture(h), 1);
  mwVmpv_Stop(h);
  MwVdecFrameInfo f{};
  EXPECT_EQ(mwVmpv_GetFrameInfo(h, &f), 0u) << "no frames while stopping";
  EXPECT_EQ(mwVmpv_DecodePicture(h), 0);
  mwVmpv_Execute(h);
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_CREATED);
  EXPECT_EQ(mwSj_GetDataSize(mwVmpv_GetInputSj(h), 1), 0u);

  mwVmpv_Start(h);
  for (const VmpvBytes& c : chunks) VmpvFeed(h, c);
  mwVmpv_TermSupply(h);
  const auto frames = VmpvRun(h, [](int32_t) {});
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED) << errors_.Dump();
  const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(VmpvJoin(enc.pictures));
  ASSERT_EQ(frames.size(), reference.size());
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_GE(mwtest::ReelPsnr(frames[i].y, reference[i].y), 40.0) << i;
  mwVmpv_Destroy(h);
}

// The decoding step on its own thread, as the movie library's decode
// thread runs it, while the drawing thread executes, takes and gives back
// frames: the whole stream comes out in order; a stop while the decoder
// runs ends in a reset at an execution step, and a restart decodes again.
TEST_F(VmpvFixture, DecodingOnItsOwnThreadWhileFramesAreHandedOut) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(12, 2, 6);
  std::vector<VmpvBytes> chunks;
  for (const VmpvBytes& p : enc.pictures) chunks.push_back(VmpvChunk(p));
  MwVmpv* h = Create();
  std::atomic<bool> quit{false};
  std::thread decoder([&] {
    while (!quit.load()) {
      if (mwVmpv_DecodePicture(h) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    mwVmpv_Start(h);
    size_t fed = 0;
    int32_t expected = 0;
    const bool stop_early = round == 1;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fed < chunks.size()) VmpvFeed(h, chunks[fed++]);
      if (fed == chunks.size()) mwVmpv_TermSupply(h);
      mwVmpv_Execute(h);
      const int32_t status = mwVmpv_GetStatus(h);
      if (status == MW_VMPV_STATUS_FINISHED || status == MW_VMPV_STATUS_ERROR) break;
      MwVdecFrameInfo f{};
      while (mwVmpv_GetFramePointer(h, &f) != 0) {
        EXPECT_EQ(f.frame_number, expected++);
        mwVmpv_ReleaseFramePointer(h, &f);
      }
      if (stop_early && expected >= 3) {
        mwVmpv_Stop(h);
        while (mwVmpv_GetStatus(h) != MW_VMPV_STATUS_CREATED &&
               std::chrono::steady_clock::now() < deadline) {
          mwVmpv_Execute(h);
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (stop_early) {
      EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_CREATED);
    } else {
      EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED) << errors_.Dump();
      EXPECT_EQ(expected, 12);
    }
  }
  quit.store(true);
  decoder.join();
  EXPECT_EQ(errors_.Messages().size(), 0u) << errors_.Dump();
  mwVmpv_Destroy(h);
}

// User data after a picture header that carries the "<SUDPS_>" marker (and
// the letter C at byte 23 of the user data, start code included) marks the
// frame; other frames are unmarked.
TEST_F(VmpvFixture, PictureUserDataMarkerIsCarriedToTheFrame) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(3, 0, 3);
  std::vector<VmpvBytes> pictures = enc.pictures;
  struct Case {
    const char* text;
    int32_t marker;
  };
  for (const Case& c : {Case{"<SUDPS_>0123456789AC", 1}, Case{"<SUDPS_>0123456789AD", 0},
                        Case{"<SUDPS_>0123456", 0}}) {
    SCOPED_TRACE(c.text);
    VmpvBytes marked = pictures[1];
    // In front of the first slice start code.
    size_t at = 0;
    for (size_t i = 0; i + 3 < marked.size(); ++i)
      if (marked[i] == 0 && marked[i + 1] == 0 && marked[i + 2] == 1 && marked[i + 3] == 1) {
        at = i;
        break;
      }
    ASSERT_GT(at, 0u);
    VmpvBytes user = {0, 0, 1, 0xB2};
    user.insert(user.end(), c.text, c.text + std::strlen(c.text));
    marked.insert(marked.begin() + static_cast<ptrdiff_t>(at), user.begin(), user.end());
    const std::vector<VmpvBytes> chunks = {VmpvChunk(pictures[0]), VmpvChunk(marked),
                                           VmpvChunk(pictures[2])};
    MwVmpv* h = Create();
    mwVmpv_Start(h);
    for (const VmpvBytes& ch : chunks) VmpvFeed(h, ch);
    mwVmpv_TermSupply(h);
    const auto frames = VmpvRun(h, [](int32_t) {});
    ASSERT_EQ(frames.size(), 3u) << errors_.Dump();
    EXPECT_EQ(frames[0].info.marker, 0);
    EXPECT_EQ(frames[1].info.marker, c.marker);
    EXPECT_EQ(frames[2].info.marker, 0);
    mwVmpv_Destroy(h);
  }
}

// Damaged input ends in the error status with its report, never a crash:
// a D picture or bad picture type, a picture larger than the buffers,
// a chunk without picture start code, a truncated chunk (not queued, the
// stream still finishes), and random byte damage.
TEST_F(VmpvFixture, DamagedPicturesReportAndStop) {
  const MovieSample::Mpeg1Pictures enc = VmpvEncode(4, 0, 4);
  struct Case {
    const char* id;
    int type;  // picture type written into the second picture, -1: keep
    int max_width;
    bool strip_start_codes;
  };
  const Case cases[] = {
      {"E06100902M:failed MPV_DecodePicAtr().(cnt_dec_frame=1)", 7, 96, false},
      {"E2026121540M:Picture size 96x64 exceeds", -1, 64, false},
      {"E06100901M:Failed MPV_SearchDelim().(cnt_dec_frame=1)", -1, 96, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    errors_.Clear();
    std::vector<VmpvBytes> pictures = enc.pictures;
    if (c.type >= 0) {
      uint8_t* b = VmpvPictureTypeByte(pictures[1]);
      *b = static_cast<uint8_t>((*b & ~0x38) | (c.type << 3));
    }
    if (c.strip_start_codes) pictures[1].assign(64, 0xFF);
    std::vector<VmpvBytes> chunks;
    for (const VmpvBytes& p : pictures) chunks.push_back(VmpvChunk(p));
    MwVmpv* h = Create(c.max_width, 64);
    ASSERT_NE(h, nullptr);
    mwVmpv_Start(h);
    for (const VmpvBytes& ch : chunks) VmpvFeed(h, ch);
    mwVmpv_TermSupply(h);
    VmpvRun(h, [](int32_t) {});
    EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_ERROR);
    EXPECT_EQ(errors_.Count(c.id), 1) << errors_.Dump();
    // The failed picture waits at the head of the decode queue until a stop.
    EXPECT_EQ(mwVmpv_DecodePicture(h), 0);
    mwVmpv_Stop(h);
    mwVmpv_Execute(h);
    EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_CREATED);
    mwVmpv_Destroy(h);
  }

  // A D picture.
  errors_.Clear();
  Mpv1Enc::Mpv1Writer d;
  d.SequenceHeader({96, 64});
  d.Gop(0, 0, 0, 0);
  d.Picture(0, 4);
  d.SliceStart(1);
  const VmpvBytes d_chunk = VmpvChunk(d.data());
  MwVmpv* dh = Create();
  mwVmpv_Start(dh);
  VmpvFeed(dh, d_chunk);
  mwVmpv_TermSupply(dh);
  VmpvRun(dh, [](int32_t) {});
  EXPECT_EQ(mwVmpv_GetStatus(dh), MW_VMPV_STATUS_ERROR);
  EXPECT_EQ(errors_.Count("E06100908M:Found D Picture."), 1) << errors_.Dump();
  mwVmpv_Destroy(dh);

  // A chunk shorter than its declared size is reported and never queued.
  errors_.Clear();
  std::vector<VmpvBytes> chunks;
  for (const VmpvBytes& p : enc.pictures) chunks.push_back(VmpvChunk(p));
  chunks[3].resize(chunks[3].size() - 10);
  MwVmpv* h = Create();
  mwVmpv_Start(h);
  for (const VmpvBytes& ch : chunks) VmpvFeed(h, ch);
  mwVmpv_TermSupply(h);
  EXPECT_EQ(VmpvRun(h, [](int32_t) {}).size(), 3u);
  EXPECT_EQ(mwVmpv_GetStatus(h), MW_VMPV_STATUS_FINISHED);
  EXPECT_EQ(errors_.Count("E07111401M:Video chunk might not be demuxed properly."), 1);
  mwVmpv_Destroy(h);

  // Random damage: whatever happens ends in a final status within bounds.
  uint32_t seed = 12345;
  for (int round = 0; round < 20; ++round) {
    std::vector<VmpvBytes> damaged = enc.pictures;
    for (int k = 0; k < 6; ++k) {
      seed = seed * 1664525u + 1013904223u;
      VmpvBytes& p = damaged[(seed >> 8) % damaged.size()];
      p[(seed >> 12) % p.size()] ^= static_cast<uint8_t>(1u << ((seed >> 4) & 7));
    }
    std::vector<VmpvBytes> dc;
    for (const VmpvBytes& p : damaged) dc.push_back(VmpvChunk(p));
    h = Create();
    mwVmpv_Start(h);
    for (const VmpvBytes& ch : dc) VmpvFeed(h, ch);
    mwVmpv_TermSupply(h);
    VmpvRun(h, [](int32_t) {});
    const int32_t status = mwVmpv_GetStatus(h);
    EXPECT_TRUE(status == MW_VMPV_STATUS_FINISHED || status == MW_VMPV_STATUS_ERROR) << round;
    mwVmpv_Destroy(h);
  }
}

// Pool and buffer sizes, the work size against a heap of exactly that
// size, and refused configurations.
TEST_F(VmpvFixture, PoolAndBufferSizes) {
  for (const auto& [pools, buffers] : {std::pair{0, 3}, {1, 3}, {4, 6}}) {
    MwVmpv* h = Create(96, 64, pools);
    ASSERT_NE(h, nullptr);
    mwVmpv_Start(h);
    int32_t queued, ready, ref, taken, free_entries;
    mwVmpv_GetPoolStatus(h, &queued, &ready, &ref, &taken, &free_entries);
    EXPECT_EQ(free_entries, buffers) << pools;
    mwVmpv_Destroy(h);
  }
  const MwVmpvLayout hd = mwVmpv_ComputeLayout(1280, 720);
  EXPECT_EQ(hd.luma_pitch, 1280);
  EXPECT_EQ(hd.chroma_pitch, 640);
  EXPECT_EQ(hd.rows, 736);
  EXPECT_EQ(hd.size, 1413120u);
  EXPECT_EQ(hd.cb_offset, 942080u);
  EXPECT_EQ(hd.cr_offset, 1177600u);
  const MwVmpvLayout sd = mwVmpv_ComputeLayout(720, 480);
  EXPECT_EQ(sd.luma_pitch, 768);
  EXPECT_EQ(sd.chroma_pitch, 384);
  EXPECT_EQ(sd.size, 552960u);

  // A heap of the calculated size holds one handle with its ring view.
  uint8_t ring[4096];
  MwVdecCreateConfig config{720, 480, 2, ring, 2048, 2048};
  int32_t second = -1;
  const int32_t need = mwVmpv_CalculateWorkSize(&config, nullptr, &second);
  EXPECT_EQ(second, 0);
  std::vector<uint8_t> memory(static_cast<size_t>(need) + mwHeap_CalculateHeapOverhead());
  MwHeap* small = mwHeap_Create(memory.data(), memory.size());
  const size_t empty = mwHeap_GetUsedSize(small);
  MwVmpv* h = mwVmpv_Create(&small->interface, &config);
  ASSERT_NE(h, nullptr) << errors_.Dump();
  MwVdecFrameInfo none{};
  EXPECT_EQ(mwVmpv_GetFrameInfo(h, &none), 0u);
  mwVmpv_Destroy(h);
  EXPECT_EQ(mwHeap_GetUsedSize(small), empty);

  // Too small a heap: a report, nothing kept.
  std::vector<uint8_t> tiny(600000);
  MwHeap* t = mwHeap_Create(tiny.data(), tiny.size());
  const size_t before = mwHeap_GetUsedSize(t);
  EXPECT_EQ(mwVmpv_Create(&t->interface, &config), nullptr);
  EXPECT_TRUE(errors_.Has("E2016122725")) << errors_.Dump();
  EXPECT_EQ(mwHeap_GetUsedSize(t), before);

  // Sizes past the caps are refused before anything is sized from them.
  for (const MwVdecCreateConfig& bad :
       {MwVdecCreateConfig{5000, 64, 0, nullptr, 0, 0}, MwVdecCreateConfig{64, 0, 0, nullptr, 0, 0},
        MwVdecCreateConfig{64, 64, -1, nullptr, 0, 0},
        MwVdecCreateConfig{64, 64, 1000, nullptr, 0, 0}}) {
    errors_.Clear();
    EXPECT_EQ(mwVmpv_Create(heap(), &bad), nullptr);
    EXPECT_EQ(mwVmpv_CalculateWorkSize(&bad, nullptr, nullptr), 0);
    EXPECT_EQ(errors_.Count("E2026121541M"), 2);
  }
}

// The MPV work is accepted only before the library starts and must be
// large enough; without it the library does not start.
TEST_F(VmpvFixture, HandleWorkIsSetBeforeTheLibraryStarts) {
  EXPECT_EQ(mwvmpv_GetHandleWorkSize(2), 139396);
  EXPECT_GE(mwvmpv_GetHandleWorkSize(2), static_cast<int32_t>(MPV_CalcWorkSize(16)));
  EXPECT_EQ(SetupMovieHandleWork(2, mpv_work_.data(), 139396), 0);
  EXPECT_TRUE(
      errors_.Has("E08102801M:SetupMovieHandleWork() was called after handle creation. (count=1)"));
  mwVmpv_Finalize();
  EXPECT_EQ(SetupMovieHandleWork(2, mpv_work_.data(), 139395), 0);
  EXPECT_TRUE(errors_.Has("E08102802M:SetupMovieHandleWork(): worksize is short : 139395 byte."));
  EXPECT_EQ(SetupMovieHandleWork(0, nullptr, 0), 1);
  EXPECT_EQ(mwVmpv_Initialize(), 0);
  EXPECT_TRUE(errors_.Has("E10092150M:MPV libwork is not set."));
  EXPECT_EQ(SetupMovieHandleWork(2, mpv_work_.data(), 139396), 1);
  EXPECT_EQ(mwVmpv_Initialize(), 1);  // for TearDown
}

}  // namespace
