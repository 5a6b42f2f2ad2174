// Video decoder front end tests: forwarding to the MPV adaptor's tables,
// the frame copy into caller buffers with its size checks, the decode
// worker settings, and the sample movie decoded end to end from its file
// bytes through the demultiplexer, the front end and the frame copy.
#include "middleware/mware/reel/mwvdec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/reel/mwumf.h"
#include "middleware/mware/reel/mwvmpv.h"
#include "tools/moviesample/mpeg1encoder.h"
#include "tools/moviesample/samplemovies.h"
#include "tools/moviesample/umfmux.h"
#include "tools/mpv1enc/mpv1decode.h"

namespace {

using VdecBytes = std::vector<uint8_t>;

class VdecFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mwHeap_Initialize();
    heap_memory_.resize(16u << 20);
    heap_ = mwHeap_Create(heap_memory_.data(), heap_memory_.size());
    mpv_work_.resize(static_cast<size_t>(mwvmpv_GetHandleWorkSize(2)));
    ASSERT_EQ(SetupMovieHandleWork(2, mpv_work_.data(), static_cast<int32_t>(mpv_work_.size())), 1);
    video_ = mwVmpv_GetInterface();
    alpha_ = mwVmpv_GetAlphaInterface();
    ASSERT_EQ(mwVdec_Initialize(video_), 1);
  }
  void TearDown() override {
    mwVdec_Finalize(video_);
    SetupMovieHandleWork(0, nullptr, 0);
    mwHeap_Finalize();
  }
  MwHeapInterface* heap() { return &heap_->interface; }

  mwtest::ErrorCapture errors_;
  std::vector<uint8_t> heap_memory_;
  MwHeap* heap_ = nullptr;
  std::vector<uint8_t> mpv_work_;
  const MwVdecInterface* video_ = nullptr;
  const MwVdecInterface* alpha_ = nullptr;
};

double VdecPsnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// Decodes a one-picture stream through a front-end handle until its frame
// is ready; the frame is described in info (not taken).
void VdecDecodeOne(MwVdec* v, const VdecBytes& chunk, MwVdecFrameInfo* info) {
  mwVdec_Start(v);
  SjChunk c{const_cast<uint8_t*>(chunk.data()), static_cast<uint32_t>(chunk.size())};
  mwSj_PutChunk(mwVdec_GetInputSj(v), 1, &c);
  mwVdec_TermSupply(v);
  for (int i = 0; i < 10 && mwVdec_GetFrameInfo(v, info) == 0; ++i) {
    mwVdec_Execute(v);
    mwVdec_DecodePicture(v);
  }
}

// Forwarding: work sizes add the front end's handle; null handles and
// empty slots answer 0; a table without a copy slot fails the frame copy
// with its report; a full heap fails creation with its report.
TEST_F(VdecFixture, CallsForwardToTheCodecTable) {
  const MwVdecCreateConfig config{96, 64, 0, nullptr, 0, 0};
  int32_t codec = 0, second = -1;
  mwVmpv_CalculateWorkSize(&config, &codec, &second);
  int32_t size = 0;
  EXPECT_EQ(mwVdec_CalculateWorkSize(video_, &config, &size, &second), codec + 38);
  EXPECT_EQ(size, codec + 38);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(mwAlphaDec_CalculateWorkSize(alpha_, &config, &size, &second), codec + 30);

  EXPECT_EQ(mwVdec_GetStatus(nullptr), 0);
  EXPECT_EQ(mwVdec_GetInputSj(nullptr), nullptr);
  EXPECT_EQ(mwVdec_DecodePicture(nullptr), 0);
  EXPECT_EQ(mwVdec_CallSlot(nullptr, 23, 1, 2), 0);
  mwVdec_Stop(nullptr);

  MwVdec* v = mwVdec_Create(video_, heap(), &config);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(mwVdec_GetInputSj(v), nullptr);
  EXPECT_EQ(mwVdec_CopyAlphaPlane(v, nullptr, nullptr), 0) << "slot 16 is empty in the video table";
  EXPECT_EQ(mwVdec_CallSlot(v, 29, 1), 0) << "slot 29 is empty";
  EXPECT_EQ(mwVdec_CallSlot(v, 40, 1), 0) << "no slot 40";
  // Slot 23 sets the frame rate, which the next frame carries.
  mwVdec_CallSlot(v, 23, 25, 1);
  const MovieSample::Mpeg1Pictures one = MovieSample::EncodeMpeg1({96, 64, 1});
  const VdecBytes chunk = MovieSample::MakeChunk({MovieSample::FourCc("@SFV")}, one.pictures[0]);
  MwVdecFrameInfo info{};
  VdecDecodeOne(v, chunk, &info);
  EXPECT_EQ(info.framerate, 25000);
  EXPECT_EQ(info.time_unit, 25u);

  // A codec table without the copy slot.
  MwVdecInterface no_copy = *video_;
  no_copy.copy_frame = nullptr;
  MwVdec* nc = mwVdec_Create(&no_copy, heap(), &config);
  ASSERT_NE(nc, nullptr);
  std::vector<uint8_t> y(96 * 64), u(48 * 32), vv(48 * 32);
  MwReelTextureBuffers buffers{
      {y.data(), 96 * 64, 96}, {u.data(), 48 * 32, 48}, {vv.data(), 48 * 32, 48}, {nullptr, 0, 0}};
  int32_t error_flag = 0;
  const MwVdecCopyContext player{nc, nullptr, 96, 64, 0, 0, &error_flag};
  const MwVdecCopySource source{info.buffer, info.width, info.height};
  EXPECT_EQ(mwMvPly_CopyFrameToBuffers(&player, &buffers, &source, nullptr), 0);
  EXPECT_EQ(errors_.Count("E08082101M:Cannot copy the video frame buffer to user's buffer."), 1);
  EXPECT_EQ(error_flag, 0);
  mwVdec_Destroy(nc);
  mwVdec_Destroy(v);

  // A heap too small for the front end's handle.
  std::vector<uint8_t> tiny(mwHeap_CalculateHeapOverhead() + 16);
  MwHeap* t = mwHeap_Create(tiny.data(), tiny.size());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(mwVdec_Create(video_, &t->interface, &config), nullptr);
  EXPECT_EQ(mwAlphaDec_Create(alpha_, &t->interface, &config), nullptr);
  EXPECT_EQ(errors_.Count("E2011030701M:Failed to allocate memory."), 1) << errors_.Dump();
  EXPECT_EQ(errors_.Count("E2011030702M:Failed to allocate memory."), 1);
  EXPECT_EQ(mwVdec_Create(nullptr, heap(), &config), nullptr);
}

// The frame copy checks the caller's buffer sizes against the movie's
// display width and height before copying; a movie without alpha clears
// the caller's alpha fields; with an alpha decoder the alpha stream's
// luma plane is copied.
TEST_F(VdecFixture, FrameCopyChecksTheCallersBuffers) {
  const MovieSample::Mpeg1Pictures one = MovieSample::EncodeMpeg1({640, 360, 1});
  const VdecBytes chunk = MovieSample::MakeChunk({MovieSample::FourCc("@SFV")}, one.pictures[0]);
  const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(one.pictures[0]);
  ASSERT_EQ(reference.size(), 1u);
  const MwVdecCreateConfig config{640, 368, 0, nullptr, 0, 0};
  MwVdec* v = mwVdec_Create(video_, heap(), &config);
  MwVdec* a = mwAlphaDec_Create(alpha_, heap(), &config);
  ASSERT_TRUE(v != nullptr && a != nullptr);
  MwVdecFrameInfo info{};
  VdecDecodeOne(v, chunk, &info);
  ASSERT_NE(info.buffer, 0u) << errors_.Dump();
  MwVdecAlphaFrameInfo alpha_info{};
  mwVdec_Start(a);
  SjChunk c{const_cast<uint8_t*>(chunk.data()), static_cast<uint32_t>(chunk.size())};
  mwSj_PutChunk(mwVdec_GetInputSj(a), 1, &c);
  mwVdec_TermSupply(a);
  for (int i = 0; i < 10 && mwVdec_GetFramePointer(a, &alpha_info) == 0; ++i) {
    mwVdec_Execute(a);
    mwVdec_DecodePicture(a);
  }
  ASSERT_EQ(alpha_info.valid, 1);
  EXPECT_EQ(alpha_info.pitch, 640);

  std::vector<uint8_t> y(230400, 0xEE), u(57600, 0xEE), vv(57600, 0xEE), al(230400, 0xEE);
  int32_t error_flag = 0;
  MwVdecCopyContext player{v, nullptr, 640, 360, 0, 0, &error_flag};
  const MwVdecCopySource source{info.buffer, info.width, info.height};
  MwReelTextureBuffers small{{y.data(), 230399, 640},
                             {u.data(), 57600, 320},
                             {vv.data(), 57600, 320},
                             {al.data(), 230400, 640}};
  EXPECT_EQ(mwMvPly_CopyFrameToBuffers(&player, &small, &source, nullptr), 0);
  EXPECT_EQ(errors_.Count("E09012801M:Yuv buffers is too small."), 1);
  EXPECT_EQ(error_flag, 1);
  EXPECT_EQ(y[0], 0xEE) << "nothing copied";

  error_flag = 0;
  MwReelTextureBuffers exact = small;
  exact.y.size = 230400;
  EXPECT_EQ(mwMvPly_CopyFrameToBuffers(&player, &exact, &source, nullptr), 1) << errors_.Dump();
  EXPECT_EQ(error_flag, 0);
  EXPECT_EQ(exact.alpha.address, nullptr);
  EXPECT_EQ(exact.alpha.size, 0u);
  EXPECT_EQ(exact.alpha.pitch, 0u);
  EXPECT_GE(VdecPsnr(y.data(), reference[0].y.data(), y.size()), 40.0);
  EXPECT_GE(VdecPsnr(u.data(), reference[0].cb.data(), u.size()), 40.0);
  EXPECT_GE(VdecPsnr(vv.data(), reference[0].cr.data(), vv.size()), 40.0);

  // With an alpha decoder: the alpha buffer is checked first, then filled.
  player.alpha = a;
  player.alpha_width = 640;
  player.alpha_height = 360;
  const MwVdecCopySource alpha_source{alpha_info.buffer, alpha_info.width, alpha_info.height};
  MwReelTextureBuffers with_alpha = small;
  with_alpha.y.size = 230400;
  with_alpha.alpha.size = 230399;
  EXPECT_EQ(mwMvPly_CopyFrameToBuffers(&player, &with_alpha, &source, &alpha_source), 0);
  EXPECT_EQ(errors_.Count("E09012804M:Yuv buffers is too small."), 1);
  with_alpha.alpha.size = 230400;
  EXPECT_EQ(mwMvPly_CopyFrameToBuffers(&player, &with_alpha, &source, &alpha_source), 1);
  EXPECT_EQ(al, y) << "the alpha stream's luma plane";
  // An alpha frame that is not in the pool is refused.
  const MwVdecCopySource stray{reinterpret_cast<uintptr_t>(y.data()), 640, 360};
  EXPECT_EQ(mwMvPly_CopyFrameToBuffers(&player, &with_alpha, &source, &stray), 0);
  EXPECT_EQ(errors_.Count("E08082105M:Cannot copy the alpha frame buffer to user's buffer."), 1);

  // A destination narrower than the picture takes the left part of each
  // row.
  std::vector<uint8_t> narrow(64 * 360);
  const MwVdecPlane planes[3] = {
      {reinterpret_cast<uintptr_t>(narrow.data()), 64, 360, 64}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ(mwVdec_CopyFrame(v, planes, &source), 1);
  for (int row = 0; row < 360; row += 59)
    EXPECT_EQ(0, std::memcmp(narrow.data() + row * 64, y.data() + row * 640, 64)) << row;

  mwVdec_ReleaseFramePointer(a, &alpha_info);
  mwVdec_Destroy(a);
  mwVdec_Destroy(v);
}

TEST(VdecWorkers, DecodeWorkerCountFillsTheDelegateParameters) {
  const uint64_t masks[12] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
  const int32_t priorities[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    int32_t n, count;
    uint32_t mask;
  };
  for (const Case& c :
       {Case{3, 3, 7}, Case{12, 8, 0x7F}, Case{0, 0, 0}, Case{1, 1, 1}, Case{-2, 0, 0}}) {
    MwMvDelegateParameters d;
    std::memset(&d, 0xCD, sizeof d);
    mwMvPly_SetDecodeWorkerCount(&d, c.n, masks, priorities);
    EXPECT_EQ(d.count, c.count) << c.n;
    EXPECT_EQ(d.cpu_mask, c.mask) << c.n;
    for (int32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(d.affinity_masks[i], i < c.count ? masks[i] : 0u) << c.n;
      EXPECT_EQ(d.priorities[i], i < c.count ? priorities[i] : 0) << c.n;
    }
  }
}

// Reel start registers the MPV codec once, under id 1.
TEST(VdecSetup, VideoDecodersRegisterTheMpvCodec) {
  int32_t error = -1;
  mwReel_SetupVideoDecoders(&error);
  mwReel_SetupVideoDecoders(&error);
  const MwMvCodecEntry* e = mwMvPly_FindCodec(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->video, mwVmpv_GetInterface());
  EXPECT_EQ(e->alpha, mwVmpv_GetAlphaInterface());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(mwMvPly_FindCodec(7), nullptr);
  mwReel_CleanupVideoDecoders();
  mwReel_CleanupVideoDecoders();
}

// Counts the pictures that arrive in two pieces.
void VdecPictureSeen(const SjChunk*, const SjChunk* rest, void* user) {
  if (rest != nullptr) ++*static_cast<int*>(user);
}

// The video stream of a movie file: the payloads of its '@SFV' data
// chunks, in file order.
VdecBytes VdecVideoStream(const VdecBytes& file) {
  VdecBytes stream;
  for (size_t at = 0; at + 16 <= file.size();) {
    UmfChunkHeader head{};
    if (mwUmf_GetChunkHeader(file.data() + at, static_cast<int64_t>(file.size() - at), &head) <= 0)
      break;
    int64_t length = 0;
    const uint8_t* payload =
        mwUmf_GetPayload(file.data() + at, static_cast<int64_t>(file.size() - at), &length);
    if (payload != nullptr && head.signature == mwUmf_Signature("@SFV") &&
        head.payload_type == MW_UMF_PAYLOAD_DATA)
      stream.insert(stream.end(), payload, payload + length);
    at += head.chunk_size + 8;
  }
  return stream;
}

struct VdecMovieRun {
  std::vector<MwVdecFrameInfo> infos;
  std::vector<VdecBytes> ys, us, vs;
  int splits = 0;
  int32_t status = 0;
};

// Plays a movie file's bytes through a ring buffer of ring + extra bytes
// (fed a few hundred bytes per step), the demultiplexer, a front-end
// handle over the MPV adaptor and the frame copy, taking every frame.
VdecMovieRun VdecPlayMovie(MwHeapInterface* heap, const MwVdecInterface* table,
                           const VdecBytes& file, int32_t w, int32_t h, uint32_t ring_size,
                           uint32_t extra) {
  VdecMovieRun run;
  MwSj* ring = mwSjRbf_Create(heap, ring_size, extra, 8, "movie");
  auto* rbf = reinterpret_cast<MwSjRbf*>(ring);
  const MwVdecCreateConfig config{w, h, 2, rbf->buffer, ring_size, extra};
  MwVdec* v = mwVdec_Create(table, heap, &config);
  if (ring == nullptr || v == nullptr) return run;
  mwVdec_CallSlot(v, 28, reinterpret_cast<uintptr_t>(&VdecPictureSeen),
                  reinterpret_cast<uintptr_t>(&run.splits));
  mwVdec_CallSlot(v, 23, 30000, 1001);
  std::vector<uint8_t> dmx_work(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(1)));
  mwUmfDmx_Initialize();
  MwUmfDmx* dmx = mwUmfDmx_Create(1, dmx_work.data(), static_cast<int32_t>(dmx_work.size()));
  mwUmfDmx_SetInputSj(dmx, ring);
  mwUmfDmx_SetOutputSj(dmx, 0, mwVdec_GetInputSj(v), mwUmf_Signature("@SFV"), -1);
  mwUmfDmx_SetDiscardMode(dmx, 1);
  mwUmfDmx_Start(dmx);
  mwVdec_Start(v);
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  size_t fed = 0;
  int32_t error_flag = 0;
  for (int step = 0; step < 5000; ++step) {
    run.status = mwVdec_GetStatus(v);
    if (run.status == MW_VMPV_STATUS_FINISHED || run.status == MW_VMPV_STATUS_ERROR) break;
    SjChunk space{nullptr, 0};
    mwSj_GetFreeChunk(ring, &space);
    const size_t n = std::min<size_t>(std::min<size_t>(space.size, 300), file.size() - fed);
    if (n > 0) std::memcpy(space.data, file.data() + fed, n);
    mwSj_CommitWrite(ring, &space, static_cast<uint32_t>(n));
    fed += n;
    if (fed == file.size()) {
      mwUmfDmx_SetTermFlag(dmx);
      if (mwUmfDmx_GetStatus(dmx) >= MW_UMF_DMX_INPUT_END) mwVdec_TermSupply(v);
    }
    mwUmfDmx_ExecuteMain(dmx);
    mwVdec_Execute(v);
    mwVdec_DecodePicture(v);
    MwVdecFrameInfo info{};
    while (mwVdec_GetFramePointer(v, &info) != 0) {
      run.ys.emplace_back(static_cast<size_t>(w * h));
      run.us.emplace_back(static_cast<size_t>(cw * ch));
      run.vs.emplace_back(static_cast<size_t>(cw * ch));
      MwReelTextureBuffers b{
          {run.ys.back().data(), static_cast<uint32_t>(w * h), static_cast<uint32_t>(w)},
          {run.us.back().data(), static_cast<uint32_t>(cw * ch), static_cast<uint32_t>(cw)},
          {run.vs.back().data(), static_cast<uint32_t>(cw * ch), static_cast<uint32_t>(cw)},
          {nullptr, 0, 0}};
      const MwVdecCopyContext player{v, nullptr, w, h, 0, 0, &error_flag};
      const MwVdecCopySource source{info.buffer, info.width, info.height};
      EXPECT_EQ(mwMvPly_CopyFrameToBuffers(&player, &b, &source, nullptr), 1);
      mwVdec_ReleaseFramePointer(v, &info);
      run.infos.push_back(info);
    }
  }
  mwUmfDmx_Destroy(dmx);
  mwUmfDmx_Finalize();
  mwVdec_Destroy(v);
  mwSj_Destroy(ring);
  return run;
}

void VdecExpectFrames(const VdecMovieRun& run, const VdecBytes& file) {
  const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(VdecVideoStream(file));
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(run.status, MW_VMPV_STATUS_FINISHED);
  ASSERT_EQ(run.infos.size(), reference.size());
  for (size_t i = 0; i < run.infos.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.infos[i].frame_number, static_cast<int32_t>(i));
    EXPECT_EQ(run.infos[i].time, i * 1001u);
    EXPECT_GE(VdecPsnr(run.ys[i].data(), reference[i].y.data(), run.ys[i].size()), 40.0);
    EXPECT_GE(VdecPsnr(run.us[i].data(), reference[i].cb.data(), run.us[i].size()), 40.0);
    EXPECT_GE(VdecPsnr(run.vs[i].data(), reference[i].cr.data(), run.vs[i].size()), 40.0);
  }
}

// The sample movie the build wrote, from its file bytes through a ring
// buffer smaller than the file: every frame comes out in display order and
// matches FFmpeg's decoding of the movie's video stream.
TEST_F(VdecFixture, TheSampleMovieDecodesIntoFramesInDisplayOrder) {
  std::ifstream in(std::string("../bin/") + MovieSample::kSampleEventMovie, std::ios::binary);
  ASSERT_TRUE(in) << MovieSample::kSampleEventMovie;
  const VdecBytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const VdecMovieRun run = VdecPlayMovie(heap(), video_, file, 96, 64, 1024, 1024);
  VdecExpectFrames(run, file);
  EXPECT_EQ(run.infos.size(), 12u);
  EXPECT_FALSE(errors_.Has("E")) << errors_.Dump();
}

// Pictures larger than the ring's extra area that cross the ring's end
// arrive in two pieces and are decoded in place across the end.
TEST_F(VdecFixture, PicturesSplitAtTheRingsEndDecodeInPlace) {
  MovieSample::Mpeg1Options o;
  o.width = 320;
  o.height = 240;
  o.frames = 10;
  o.bFrames = 2;
  o.bitRate = 6000000;
  const MovieSample::Mpeg1Pictures enc = MovieSample::EncodeMpeg1(o);
  MovieSample::Movie movie;
  movie.video.width = 320;
  movie.video.height = 240;
  movie.video.pictures = enc.pictures;
  movie.video.frameTimes = enc.frameTimes;
  const VdecBytes file = MovieSample::MuxMovie(movie);
  size_t largest = 0;
  for (const VdecBytes& p : enc.pictures) largest = std::max(largest, p.size());
  ASSERT_GT(largest, 4096u);
  const auto ring = static_cast<uint32_t>(largest + 4096);
  const VdecMovieRun run = VdecPlayMovie(heap(), video_, file, 320, 240, ring, 2048);
  EXPECT_GT(run.splits, 0);
  VdecExpectFrames(run, file);
  EXPECT_FALSE(errors_.Has("E")) << errors_.Dump();
}

}  // namespace
