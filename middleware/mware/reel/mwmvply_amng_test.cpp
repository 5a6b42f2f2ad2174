#include "middleware/mware/reel/mwmvply_amng.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/reel/mwmv_header.h"
#include "middleware/mware/reel/mwmvply_amng_internal.h"
#include "middleware/mware/reel/mwumf.h"
#include "middleware/mware/reel/testsupport/reeltestsupport.h"
#include "tools/apxenc/apxenc.h"
#include "tools/hqaenc/hqaenc.h"
#include "tools/moviesample/umfmux.h"

namespace {

using Planar = std::vector<std::vector<float>>;
using Bytes = std::vector<uint8_t>;

// An APX track: the stream header in the first chunk, then `blocks` blocks
// of 32 samples a chunk (the stream's closing block is left out).
MovieSample::AudioTrack AmngApxTrack(const Planar& source, uint8_t channel, size_t blocks) {
  Bytes s;
  std::string error;
  EXPECT_TRUE(ApxEnc::Encode(source, ApxEnc::Options{}, &s, &error)) << error;
  const size_t header = static_cast<size_t>(ApxEnc::HeaderSize(s));
  MovieSample::AudioTrack t;
  t.channel = channel;
  t.numChannels = static_cast<uint32_t>(source.size());
  t.codec = 2;
  t.totalSamples = static_cast<uint32_t>(source[0].size());
  t.chunks.emplace_back(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(header));
  t.chunkSamples.push_back(0);
  const size_t step = 18 * blocks * source.size();
  for (size_t at = header; at < s.size() - 18; at += step) {
    const size_t n = std::min(step, s.size() - 18 - at);
    t.chunks.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(at),
                          s.begin() + static_cast<std::ptrdiff_t>(at + n));
    t.chunkSamples.push_back(static_cast<uint32_t>((t.chunks.size() - 2) * 32 * blocks));
  }
  return t;
}

// A UMF chunk of an audio track.
Bytes AmngChunk(uint8_t channel, uint8_t type, const Bytes& payload, uint32_t time = 0,
                uint32_t ticks = 48000) {
  MovieSample::ChunkHead h{mwUmf_Signature("@SFA"), channel, type, time, ticks};
  return MovieSample::MakeChunk(h, payload);
}

// A manager fed by hand: chunks go straight onto its input joint.
class AmngBench {
 public:
  AmngBench() : heap_(8 << 20) {
    host_.info = &info_;
    host_.status = MW_MV_PLY_STATUS_PLAYING;
  }
  ~AmngBench() { mwMvPlyAmng_Destroy(manager_, heap_.get()); }
  MwMvPlyAudioHost* host() { return &host_; }
  MwMvMovieInfo* info() { return &info_; }
  MwMvPlyAmng* Create() {
    manager_ = mwMvPlyAmng_Create(&host_, heap_.get(), &info_);
    return manager_;
  }
  void Track(int32_t t, uint32_t rate, uint32_t channels, uint32_t codec) {
    info_.num_audio = std::max<uint32_t>(info_.num_audio, static_cast<uint32_t>(t + 1));
    info_.audio[t] = MwMvAudioInfo{rate, channels, 100000, 16384, codec, 0, 4096};
  }
  int32_t Attach(int32_t t, int32_t k) {
    return mwMvPlyAmng_AttachTrack(manager_, &host_, heap_.get(), t, k);
  }
  // Puts a chunk on line 1 of the input (kept alive by the bench).
  void Put(Bytes chunk) { Put(std::move(chunk), 0, 0); }
  void Put(Bytes chunk, size_t from, size_t to) {
    chunks_.push_back(std::move(chunk));
    Bytes& c = chunks_.back();
    if (to == 0) to = c.size();
    SjChunk sj{c.data() + from, static_cast<uint32_t>(to - from)};
    mwSj_PutChunk(manager_->input, 1, &sj);
  }
  MwMvPlyAdec* decoder(int32_t k) { return manager_->decoders[k]; }
  MwMvPlyAmng* manager() { return manager_; }
  MwSj* input() { return manager_->input; }

 private:
  mwtest::ReelTestHeap heap_;
  MwMvMovieInfo info_{};
  MwMvPlyAudioHost host_{};
  MwMvPlyAmng* manager_ = nullptr;
  std::vector<Bytes> chunks_;
};

// An HQA stream and its header size.
Bytes AmngHqa(int32_t channels, int32_t length, int32_t rate, size_t* header) {
  Bytes s;
  std::string error;
  HqaEnc::Options o;
  o.rate = rate;
  EXPECT_TRUE(HqaEnc::Encode(mwtest::TwoTones(channels, length, rate), o, &s, &error)) << error;
  *header = static_cast<size_t>(s[6] << 8 | s[7]);
  return s;
}

// A movie with an HQA stereo track (0) and an APX mono track (1) of
// `apx_blocks` APX blocks a chunk.
struct AmngMovie {
  static constexpr int32_t kHqaLength = 20000;
  const int32_t apx_length;
  Planar hqa = mwtest::TwoTones(2, kHqaLength);
  Planar apx;
  Bytes file;
  explicit AmngMovie(int32_t apx_samples = 12000, size_t apx_blocks = 32)
      : apx_length(apx_samples), apx(mwtest::TwoTones(1, apx_samples)) {
    MovieSample::Movie movie;
    movie.audio.resize(2);
    std::string error;
    EXPECT_TRUE(MovieSample::MakeHqaTrack(hqa, 48000, 0, &movie.audio[0], &error)) << error;
    movie.audio[1] = AmngApxTrack(apx, 1, apx_blocks);
    file = MovieSample::MuxMovie(movie);
  }
  // The decoded channels (HQA left, right, APX) against their sources.
  void Check(const Planar& pcm) const {
    ASSERT_EQ(pcm[0].size(), static_cast<size_t>(kHqaLength));
    ASSERT_EQ(pcm[1].size(), static_cast<size_t>(kHqaLength));
    ASSERT_EQ(pcm[2].size(), static_cast<size_t>(apx_length));
    EXPECT_GT(mwtest::SnrDb(hqa[0], pcm[0], kHqaLength), 20.0);
    EXPECT_GT(mwtest::SnrDb(hqa[1], pcm[1], kHqaLength), 20.0);
    EXPECT_GT(mwtest::SnrDb(apx[0], pcm[2], apx_length), 20.0);
  }
};

// What the core player does around the manager: the movie through an input
// ring and the demultiplexer, the header analysis, then playback with the
// manager's input registered and both tracks attached.
class AmngPipeline {
 public:
  explicit AmngPipeline(const Bytes& file, int32_t float_rings) : file_(file), heap_(8 << 20) {
    ring_ = mwSjRbf_Create(heap_.get(), 8192, 4096, 8, "movie");
    header_sj_ = mwSjUni_Create(heap_.get(), 0, 64);
    work_.resize(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(8)));
    dmx_ = mwUmfDmx_Create(8, work_.data(), static_cast<int32_t>(work_.size()));
    host_.float_output = float_rings;
    host_.dmx = dmx_;
    host_.info = &info_;
    host_.status = 3;  // preparing
  }
  ~AmngPipeline() {
    mwMvPlyAmng_Destroy(manager_, heap_.get());
    mwUmfDmx_Destroy(dmx_);
    mwSj_Destroy(header_sj_);
    mwSj_Destroy(ring_);
  }
  // The header section into the movie information; false when it fails.
  bool AnalyseHeader() {
    if (ring_ == nullptr || header_sj_ == nullptr || dmx_ == nullptr) return false;
    mwUmfDmx_SetInputSj(dmx_, ring_);
    mwUmfDmx_SetOutputSj(dmx_, 0, header_sj_, 0, -1);
    mwUmfDmx_Start(dmx_);
    MwMvHeaderAnalysis analysis;
    mwMvHdr_ResetAnalysis(&analysis);
    int32_t analysed = 0;
    for (int step = 0; step < 100 && analysed == 0; ++step) {
      Feed();
      mwUmfDmx_ExecuteMain(dmx_);
      analysed = mwMvHdr_ExecuteAnalysis(heap_.get(), header_sj_, &analysis);
    }
    mwMvHdr_MakeMovieInfo(&analysis.header, nullptr, &info_);
    return analysed == 1;
  }
  // The file again from its start, into the manager.
  MwMvPlyAmng* StartPlayback() {
    mwSj_Reset(header_sj_);
    mwUmfDmx_ReturnUnprocessedData(dmx_);
    mwUmfDmx_Stop(dmx_);
    mwUmfDmx_SetDiscardMode(dmx_, 1);
    manager_ = mwMvPlyAmng_Create(&host_, heap_.get(), &info_);
    if (manager_ == nullptr || mwMvPlyAmng_AttachTrack(manager_, &host_, heap_.get(), 0, 0) != 1 ||
        mwMvPlyAmng_AttachTrack(manager_, &host_, heap_.get(), 1, 1) != 1)
      return nullptr;
    mwMvPlyAmng_Start(manager_, &host_);
    mwUmfDmx_Start(dmx_);
    return manager_;
  }
  // One step of the player: input, demultiplexing, the end of supply,
  // routing. True once every track has ended and every chunk is back.
  bool Step() {
    Feed();
    if (fed_ == file_.size()) mwUmfDmx_SetTermFlag(dmx_);
    mwUmfDmx_ExecuteMain(dmx_);
    if (mwUmfDmx_GetStatus(dmx_) >= MW_UMF_DMX_INPUT_END && host_.input_ended == 0) {
      host_.input_ended = 1;
      mwMvPlyAmng_TermSupply(manager_);
    }
    mwMvPlyAmng_Execute(manager_, &host_);
    return mwMvPlyAmng_IsAllEnded(manager_) == 1 && mwUmfDmx_GetStatus(dmx_) == MW_UMF_DMX_END;
  }
  // Takes what the manager holds (at most `most` samples a channel per
  // output) onto pcm (HQA left, right, APX); false when a result record
  // was wrong.
  bool Pull(Planar* pcm, int32_t most, bool float_call) {
    bool ok = true;
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t channels = k == 0 ? 2 : 1;
      std::vector<float>* f = float_;
      std::vector<int16_t>* s = int16_;
      float* fp[2];
      int16_t* sp[2];
      for (int32_t c = 0; c < 2; ++c) {
        if (f[c].size() < static_cast<size_t>(most)) f[c].resize(static_cast<size_t>(most));
        if (s[c].size() < static_cast<size_t>(most)) s[c].resize(static_cast<size_t>(most));
        fp[c] = f[c].data();
        sp[c] = s[c].data();
      }
      MwMvPlyAudioResult result{};
      const int32_t n =
          float_call ? mwMvPlyAmng_GetSamplesFloat(manager_, k, &host_, channels, fp, most, &result)
                     : mwMvPlyAmng_GetSamples16(manager_, k, &host_, channels, sp, most, &result);
      if (n == 0) continue;
      ok =
          ok && result.samples == n && result.channels == channels && result.sampling_rate == 48000;
      for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < n; ++i)
          (*pcm)[static_cast<size_t>(k * 2 + c)].push_back(
              float_call ? f[c][static_cast<size_t>(i)] : s[c][static_cast<size_t>(i)] / 32768.0f);
    }
    return ok;
  }
  MwMvPlyAudioHost* host() { return &host_; }
  const MwMvMovieInfo& info() const { return info_; }
  uint32_t FreeInput() { return mwSj_GetDataSize(ring_, 0); }

 private:
  void Feed() { fed_ = mwtest::FeedReelRing(ring_, file_, fed_); }

  const Bytes& file_;
  mwtest::ReelTestHeap heap_;
  MwSj* ring_ = nullptr;
  MwSj* header_sj_ = nullptr;
  std::vector<uint8_t> work_;
  MwUmfDmx* dmx_ = nullptr;
  MwMvMovieInfo info_{};
  MwMvPlyAudioHost host_{};
  MwMvPlyAmng* manager_ = nullptr;
  size_t fed_ = 0;
  std::vector<float> float_[2];  // the sample calls' channel buffers
  std::vector<int16_t> int16_[2];
};

// The movie's header analysis describes both tracks; in playback the
// routing step decodes them into their PCM rings, which are drained a
// little at a time (so that full rings hold the codecs and the input back),
// until every track has ended with all of its samples.
TEST(MovieAudioManagerTest, AMovieDecodesIntoPerChannelRings) {
  const AmngMovie movie;
  struct Case {
    const char* what;
    int32_t float_rings;
    bool float_call;
  } cases[] = {{"float rings", 1, true}, {"16-bit rings", 0, false}, {"16-bit as float", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mwtest::ErrorCapture errors;
    AmngPipeline pipeline(movie.file, c.float_rings);
    ASSERT_TRUE(pipeline.AnalyseHeader()) << errors.Dump();
    ASSERT_EQ(pipeline.info().num_audio, 2u);
    EXPECT_EQ(pipeline.info().audio[0].codec, MW_MV_HQA_CODEC);
    EXPECT_EQ(pipeline.info().audio[0].total_samples, static_cast<uint32_t>(AmngMovie::kHqaLength));
    MwMvPlyAmng* m = pipeline.StartPlayback();
    ASSERT_NE(m, nullptr) << errors.Dump();
    MwMvPlyAudioHost* host = pipeline.host();
    EXPECT_EQ(host->num_dmx_outputs, 1);
    EXPECT_EQ(mwMvPlyAmng_IsReady(m, host), 0);
    Planar pcm(3);
    bool was_ready = false, ended = false;
    for (int step = 0; step < 20000 && !ended; ++step) {
      ended = pipeline.Step();
      if (host->status != MW_MV_PLY_STATUS_PLAYING && mwMvPlyAmng_IsReady(m, host) == 1) {
        was_ready = host->input_ended == 0;
        host->status = MW_MV_PLY_STATUS_PLAYING;
      }
      ASSERT_TRUE(pipeline.Pull(&pcm, 700, c.float_call));
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(was_ready);
    EXPECT_EQ(mwMvPlyAmng_IsTrackEnded(m, 0), 1);
    EXPECT_EQ(mwMvPlyAmng_IsTrackEnded(m, 2), 1);  // no decoder there
    movie.Check(pcm);
    EXPECT_EQ(pipeline.FreeInput(), 8192u);  // every chunk went back
    EXPECT_FALSE(errors.Has("E")) << errors.Dump();
  }
}

// The player's step and the sound output's pulls on two threads: every
// sample arrives once and in order.
TEST(MovieAudioManagerTest, PcmIsTakenOnAnotherThreadWhileTheMovieDecodes) {
  const AmngMovie movie;
  mwtest::ErrorCapture errors;
  AmngPipeline pipeline(movie.file, 1);
  ASSERT_TRUE(pipeline.AnalyseHeader()) << errors.Dump();
  ASSERT_NE(pipeline.StartPlayback(), nullptr) << errors.Dump();
  pipeline.host()->status = MW_MV_PLY_STATUS_PLAYING;
  std::atomic<bool> ended{false};
  Planar pcm(3);
  bool pulled_ok = true;
  std::thread sound([&] {
    // Bounded: the player's thread ends within its own bound.
    for (;;) {
      const bool last = ended.load();
      pulled_ok = pipeline.Pull(&pcm, 512, true) && pulled_ok;
      if (last) break;
      std::this_thread::yield();
    }
  });
  bool done = false;
  for (int step = 0; step < 200000 && !done; ++step) {
    done = pipeline.Step();
    if (!done) std::this_thread::yield();
  }
  ended = true;
  sound.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(pulled_ok);
  movie.Check(pcm);
  EXPECT_FALSE(errors.Has("E")) << errors.Dump();
}

// APX chunks that decode to more samples than the rings' usual extra area
// (3,008 samples a chunk here) still find room wherever the ring's write
// position stands: the movie plays to its end.
TEST(MovieAudioManagerTest, LargeApxChunksFindRoomInTheRings) {
  const AmngMovie movie(120000, 94);
  mwtest::ErrorCapture errors;
  AmngPipeline pipeline(movie.file, 1);
  ASSERT_TRUE(pipeline.AnalyseHeader()) << errors.Dump();
  ASSERT_NE(pipeline.StartPlayback(), nullptr) << errors.Dump();
  pipeline.host()->status = MW_MV_PLY_STATUS_PLAYING;
  Planar pcm(3);
  bool done = false;
  for (int step = 0; step < 20000 && !done; ++step) {
    done = pipeline.Step();
    ASSERT_TRUE(pipeline.Pull(&pcm, 700, true));
  }
  EXPECT_TRUE(done);
  movie.Check(pcm);
  EXPECT_FALSE(errors.Has("E")) << errors.Dump();
}

// Damaged movies: bytes of the two-track movie changed at random go
// through the header analysis and playback; each run ends within its steps
// (refused, decoded, or waiting for data that will not come), reading no
// byte outside the movie and the rings.
TEST(MovieAudioManagerTest, DamagedMoviesEndWithinTheirSteps) {
  const AmngMovie movie;
  std::mt19937 random(69);
  int played = 0, ended = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    Bytes file = movie.file;
    std::uniform_int_distribution<size_t> at(0, file.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int k = 0; k < 1 + run % 6; ++k) file[at(random)] = static_cast<uint8_t>(value(random));
    mwtest::ErrorCapture errors;
    AmngPipeline pipeline(file, run % 2);
    if (!pipeline.AnalyseHeader() || pipeline.StartPlayback() == nullptr) continue;
    pipeline.host()->status = MW_MV_PLY_STATUS_PLAYING;
    ++played;
    Planar pcm(3);
    bool done = false;
    for (int step = 0; step < 2000 && !done; ++step) {
      done = pipeline.Step();
      pipeline.Pull(&pcm, 4096, run % 3 == 0);
    }
    ended += done ? 1 : 0;
    // Whatever the codecs made of the damaged chunks, no more samples than
    // the movie's bytes can carry.
    for (const std::vector<float>& channel : pcm) EXPECT_LE(channel.size(), 2 * file.size());
  }
  // Most damage leaves a playable movie that still ends.
  EXPECT_GE(played, 8);
  EXPECT_GE(ended, 6);
}

TEST(MovieAudioManagerTest, TracksAttachOnlyWithChannelsAndSamplesNeedThemToo) {
  AmngBench bench;
  mwtest::ErrorCapture errors;
  bench.Track(0, 48000, 2, 2);
  bench.Track(1, 48000, 0, 2);
  ASSERT_NE(bench.Create(), nullptr);
  EXPECT_EQ(bench.Attach(1, 0), 0);   // no channels: nothing, no report
  EXPECT_EQ(bench.Attach(40, 0), 0);  // no such track
  EXPECT_EQ(bench.Attach(0, 3), 0);   // no such output
  EXPECT_EQ(errors.Messages().size(), 0u) << errors.Dump();
  ASSERT_EQ(bench.Attach(0, 0), 1);
  ASSERT_EQ(bench.Attach(0, 0), 1);  // again: the first decoder is replaced

  // Three channels of a stereo track: reported with the count, no samples.
  MwMvPlyAmng* m = bench.manager();
  EXPECT_EQ(mwMvPlyAmng_GetNumSamples(m, 0, bench.host(), 3), 0);
  EXPECT_TRUE(errors.Has("E05063038M")) << errors.Dump();
  EXPECT_EQ(bench.host()->error, 1);
  float f[3][8];
  float* fp[3] = {f[0], f[1], f[2]};
  EXPECT_EQ(mwMvPlyAmng_GetSamplesFloat(m, 0, bench.host(), 3, fp, 8, nullptr), 0);
  EXPECT_TRUE(errors.Has("E05063028M")) << errors.Dump();
}

// 44,100 Hz 16-bit stereo is ready with eight 1/60-second periods of PCM
// on the first channel: 735 x 2 x 8 = 11,760 bytes, or with less once the
// input has ended; samples are handed out only while ready or playing.
TEST(MovieAudioManagerTest, ReadyWithEightPeriodsOfPcm) {
  AmngBench bench;
  bench.Track(0, 44100, 2, MW_MV_HQA_CODEC);
  MwMvPlyAmng* m = bench.Create();
  ASSERT_EQ(bench.Attach(0, 0), 1);
  EXPECT_EQ(mwMvPlyAmng_IsReady(m, bench.host()), 0);  // stopped
  mwMvPlyAmng_Start(m, bench.host());
  EXPECT_EQ(mwMvPlyAmng_IsReady(m, bench.host()), 0);  // no stream header yet
  size_t header = 0;
  const Bytes s = AmngHqa(2, 1000, 44100, &header);
  MovieAudioStreamRecord record{44100, 2, 1000, 0, s.data(), static_cast<int32_t>(header)};
  ASSERT_EQ(mwAdec_SetFormat(bench.decoder(0)->adec, &record), 1);
  MwSj* out = bench.decoder(0)->outputs[0];
  auto write = [out](uint32_t n) {
    SjChunk c;
    mwSj_GetChunk(out, 0, n, &c);
    ASSERT_EQ(c.size, n);
    mwSj_PutChunk(out, 1, &c);
  };
  write(11758);
  EXPECT_EQ(mwMvPlyAmng_IsReady(m, bench.host()), 0);
  bench.host()->input_ended = 1;
  EXPECT_EQ(mwMvPlyAmng_IsReady(m, bench.host()), 1);
  bench.host()->input_ended = 0;
  write(2);
  EXPECT_EQ(mwMvPlyAmng_IsReady(m, bench.host()), 1);
  EXPECT_EQ(mwMvPlyAmng_HasData(m, 0), 1);
  // The second channel holds nothing: no samples for two channels.
  EXPECT_EQ(mwMvPlyAmng_GetNumSamples(m, 0, bench.host(), 1), 11760 / 2);
  EXPECT_EQ(mwMvPlyAmng_GetNumSamples(m, 0, bench.host(), 2), 0);
  bench.host()->stop_requested = 1;
  EXPECT_EQ(mwMvPlyAmng_GetNumSamples(m, 0, bench.host(), 1), 0);
}

// With a seek target of frame 300 at 29.97 frames per second, audio chunks
// stamped before 10.01 s are dropped until one at or after it arrives;
// the codec starts from the format the player gives it.
TEST(MovieAudioManagerTest, ASeekTargetDropsEarlierChunks) {
  AmngBench bench;
  bench.Track(0, 48000, 1, 2);
  bench.info()->video.framerate = 29970;
  bench.host()->seek_frame = 300;
  MwMvPlyAmng* m = bench.Create();
  ASSERT_EQ(bench.Attach(0, 0), 1);
  std::vector<uint32_t> times;
  mwMvPlyAmng_SetDecoderCallback(
      m,
      [](const SjChunk* c, void* user) {
        UmfChunkHeader h;
        mwUmf_GetChunkHeader(c->data, c->size, &h);
        static_cast<std::vector<uint32_t>*>(user)->push_back(h.time);
      },
      &times, 0);
  mwMvPlyAmng_Start(m, bench.host());
  EXPECT_EQ(mwAdec_GetStatus(bench.decoder(0)->adec), MW_MV_AUDIO_DECODING);
  const Bytes block(18 * 4, 0x11);
  for (uint32_t t : {470000u, 480000u, 480480u, 480500u, 481000u, 460000u})
    bench.Put(AmngChunk(0, MW_UMF_PAYLOAD_DATA, block, t));
  for (int i = 0; i < 5; ++i) mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(times, (std::vector<uint32_t>{480500u, 481000u, 460000u}));
  EXPECT_EQ(bench.host()->audio_at_seek, 1);
  EXPECT_EQ(mwSj_GetDataSize(bench.input(), 1), 0u);
}

// A section end restarts the codec (a new stream header is expected) only
// when its decoder has seen data since the last one.
TEST(MovieAudioManagerTest, ASectionEndRestartsOnlyDecodersThatSawData) {
  AmngBench bench;
  bench.Track(0, 48000, 2, MW_MV_HQA_CODEC);
  MwMvPlyAmng* m = bench.Create();
  ASSERT_EQ(bench.Attach(0, 0), 1);
  mwMvPlyAmng_Start(m, bench.host());
  size_t header = 0;
  const Bytes s = AmngHqa(2, 2000, 48000, &header);
  MwAdec* adec = bench.decoder(0)->adec;
  bench.Put(AmngChunk(0, MW_UMF_PAYLOAD_DATA, Bytes(s.begin(), s.begin() + header)));
  mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(mwAdec_GetStatus(adec), MW_MV_AUDIO_DECODING);
  EXPECT_EQ(mwMvPlyAmng_HasData(m, 0), 1);
  bench.Put(AmngChunk(1, MW_UMF_PAYLOAD_SECTION_END, {}));  // another track's
  mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(mwAdec_GetStatus(adec), MW_MV_AUDIO_DECODING);
  bench.Put(AmngChunk(0, MW_UMF_PAYLOAD_SECTION_END, {}));
  mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(mwAdec_GetStatus(adec), MW_MV_AUDIO_HEADER_WANTED);
  // A header given by the player is no data: a second section end leaves
  // the codec decoding.
  MovieAudioStreamRecord record{48000, 2, 2000, 0, s.data(), static_cast<int32_t>(header)};
  ASSERT_EQ(mwAdec_SetFormat(adec, &record), 1);
  bench.Put(AmngChunk(0, MW_UMF_PAYLOAD_SECTION_END, {}));
  mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(mwAdec_GetStatus(adec), MW_MV_AUDIO_DECODING);
}

// Damaged and unroutable chunks are released at once: short ones, ones
// whose sizes lie, a chunk split in two pieces, chunks of tracks nobody
// decodes, an APX chunk larger than its track allows, metadata, and the
// chunks of a decoder in error (which would
// otherwise hold up every other track). Header chunks wait while the
// header callback asks for it.
TEST(MovieAudioManagerTest, DamagedAndUnroutableChunksAreReleased) {
  AmngBench bench;
  mwtest::ErrorCapture errors;
  bench.Track(0, 48000, 2, MW_MV_HQA_CODEC);
  bench.Track(1, 48000, 1, 2);
  MwMvPlyAmng* m = bench.Create();
  ASSERT_EQ(bench.Attach(0, 0), 1);
  ASSERT_EQ(bench.Attach(1, 1), 1);
  mwMvPlyAmng_Start(m, bench.host());
  const Bytes junk(40, 0x5A);
  bench.Put(AmngChunk(0, MW_UMF_PAYLOAD_DATA, junk), 0, 20);  // shorter than a head
  Bytes lying = AmngChunk(1, MW_UMF_PAYLOAD_DATA, junk);
  lying[4] = 0x40;  // size far past the chunk
  bench.Put(lying);
  const Bytes whole = AmngChunk(1, MW_UMF_PAYLOAD_DATA, Bytes(18 * 8, 0));
  bench.Put(whole, 0, 100);  // split at the ring's end: two pieces
  bench.Put(whole, 100, whole.size());
  bench.Put(AmngChunk(7, MW_UMF_PAYLOAD_DATA, junk));
  // More APX samples than the track's largest chunk (4,096 bytes) can carry.
  bench.Put(AmngChunk(1, MW_UMF_PAYLOAD_DATA, Bytes(18 * 300, 0)));
  bench.Put(AmngChunk(1, MW_UMF_PAYLOAD_METADATA, junk));
  bench.Put(AmngChunk(0, MW_UMF_PAYLOAD_DATA, junk));  // not an HQA header: error
  for (int i = 0; i < 3; ++i) bench.Put(AmngChunk(0, MW_UMF_PAYLOAD_DATA, junk));
  for (int i = 0; i < 10; ++i) mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(mwAdec_GetStatus(bench.decoder(0)->adec), MW_MV_AUDIO_ERROR);
  EXPECT_EQ(mwSj_GetDataSize(bench.input(), 1), 0u);
  EXPECT_EQ(errors.Count("E2026121520M"), 2) << errors.Dump();
  EXPECT_EQ(errors.Count("E2026121521M"), 1) << errors.Dump();
  EXPECT_EQ(bench.host()->error, 0);

  int32_t calls = 0, answer = 0;
  struct Seen {
    int32_t* calls;
    int32_t* answer;
  } seen{&calls, &answer};
  mwMvPlyAmng_SetHeaderCallback(
      m,
      [](void* user, const uint8_t*, uint32_t) {
        auto* s = static_cast<Seen*>(user);
        ++*s->calls;
        return *s->answer;
      },
      &seen);
  bench.Put(AmngChunk(1, MW_UMF_PAYLOAD_HEADER, junk));
  bench.Put(AmngChunk(1, MW_UMF_PAYLOAD_SECTION_END, {}));
  mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(calls, 1);
  EXPECT_GT(mwSj_GetDataSize(bench.input(), 1), 0u);  // the header waits, and what follows
  answer = 1;
  mwMvPlyAmng_Execute(m, bench.host());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(mwSj_GetDataSize(bench.input(), 1), 0u);
  // Every piece was given back on the free line, none kept.
  int32_t released = 0;
  for (SjChunk c{}; mwSj_GetChunk(bench.input(), 0, MW_SJ_ALL, &c), c.size > 0;) ++released;
  EXPECT_EQ(released, 13);
}

// The work sizes are enough for the manager and a track; a heap short of
// them fails with the manager's reports and keeps nothing.
TEST(MovieAudioManagerTest, WorkSizesSufficeAndShortHeapsLeaveNothing) {
  MwMvMovieInfo info{};
  info.num_audio = 1;
  info.audio[0] = MwMvAudioInfo{48000, 2, 1000, 4096, MW_MV_HQA_CODEC, 0, 4096};
  MwMvPlyAudioHost host{};
  host.info = &info;
  host.float_output = 1;
  const int32_t manager_size = mwMvPlyAmng_CalculateWorkSize(&info);
  const int32_t track_size = mwMvPlyAmng_CalculateTrackWorkSize(&host, &info.audio[0]);
  ASSERT_GT(manager_size, 0);
  ASSERT_GT(track_size, 2 * 4096 * 4);
  const size_t full = mwHeap_CalculateHeapOverhead() + static_cast<size_t>(manager_size) +
                      static_cast<size_t>(track_size);
  int32_t refused_managers = 0, refused_tracks = 0;
  for (size_t cut : {size_t{0}, size_t{20000}, size_t{40000}, static_cast<size_t>(track_size) - 64,
                     static_cast<size_t>(track_size + manager_size / 2)}) {
    SCOPED_TRACE(cut);
    mwtest::ErrorCapture errors;
    mwtest::ReelTestHeap heap(full - cut);
    const size_t empty = heap.Used();
    host.error = 0;
    MwMvPlyAmng* m = mwMvPlyAmng_Create(&host, heap.get(), &info);
    if (m == nullptr) {
      EXPECT_TRUE(errors.Has("E07090701M") || errors.Has("E05063016M")) << errors.Dump();
      EXPECT_EQ(host.error, 1);
      ++refused_managers;
    } else {
      const int32_t attached = mwMvPlyAmng_AttachTrack(m, &host, heap.get(), 0, 0);
      if (cut == 0) {
        EXPECT_EQ(attached, 1);
      }
      if (attached == 0) {
        ++refused_tracks;
        EXPECT_TRUE(errors.Has("E07090702M") || errors.Has("E05063014M") ||
                    errors.Has("E05063018M"))
            << errors.Dump();
        EXPECT_EQ(m->decoders[0], nullptr);
        EXPECT_EQ(m->num_decoders, 0);
      }
      mwMvPlyAmng_Destroy(m, heap.get());
    }
    EXPECT_EQ(heap.Used(), empty);
  }
  EXPECT_EQ(refused_managers, 1);
  EXPECT_GE(refused_tracks, 2);
  // The front end: channels outside 1..8 make no codec.
  mwtest::ReelTestHeap heap(1 << 20);
  for (int32_t channels : {0, 9}) {
    const MovieAudioCodecConfig params{MW_ADEC_KIND_HQA, 48000, channels, 1, nullptr};
    EXPECT_EQ(mwAdec_CalculateWorkSize(&params), 0);
    EXPECT_EQ(mwAdec_Create(heap.get(), &params), nullptr);
  }
  mwAdec_Initialize();
  bool recorded = false;
  for (int32_t i = 0; i < mwBase_GetVersionCount(); ++i)
    recorded = recorded ||
               std::string(mwBase_GetVersion(i)).find("mwAdec/PCx86 Ver.2.02") != std::string::npos;
  EXPECT_TRUE(recorded);
}

}  // namespace
