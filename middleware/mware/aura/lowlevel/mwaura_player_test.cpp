#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "native/testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_swb.h"
#include "middleware/mware/aura/lowlevel/mwaura_decoder.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_player_internal.h"
#include "middleware/mware/aura/lowlevel/mwaura_sbuf.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura_hqamx.h"
#include "middleware/mware/aura/mwaura_hqamx_voice.h"
#include "middleware/mware/aura/mwcodec.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs.h"
#include "tools/apxenc/apxenc.h"
#include "tools/hqaenc/hqaenc.h"
#include "tools/swbwriter/swbwriter.h"

namespace {

using Planar = std::vector<std::vector<float>>;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kRate = 48000;
// Renderer type 1 plays through output slot 1, where the capture sits.
constexpr int32_t kCaptureRenderer = 1;

Bytes EncodeHqa(const Planar& pcm, const HqaEnc::Options& options = {}) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(pcm, options, &out, &error)) << error;
  return out;
}

Bytes EncodeApx(const Planar& pcm, const ApxEnc::Options& options = {}) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(ApxEnc::Encode(pcm, options, &out, &error)) << error;
  return out;
}

// The stream decoded straight through its codec, without its loop: what a
// player must hand its voice for a plain playback.
Planar DecodeDirect(int32_t format, const Bytes& stream, int32_t channels) {
  const MwCodecInterface* codec = nullptr;
  if (format == MW_AURA_FORMAT_HQA)
    mwHqaCodec_GetInterface(&codec);
  else
    mwApxCodec_GetInterface(&codec);
  MwCodecConfig config{0x00020002, channels, kRate};
  int32_t size = 0;
  EXPECT_EQ(mwCodec_CalculateWorkSize(codec, &config, &size), 0);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  MwCodec* instance = nullptr;
  EXPECT_EQ(mwCodec_Create(codec, &config, work.data(), size, &instance), 0);
  mwCodec_SetIgnoreLoop(instance);
  Planar out(static_cast<size_t>(channels));
  std::vector<std::vector<float>> block(static_cast<size_t>(channels), std::vector<float>(1024));
  std::vector<float*> ptrs;
  for (auto& b : block) ptrs.push_back(b.data());
  size_t pos = 0;
  for (int32_t idle = 0; idle < 3;) {
    int32_t consumed = 0, produced = 0;
    const int32_t left = static_cast<int32_t>(stream.size() - pos);
    if (mwCodec_Decode(instance, stream.data() + pos, left, nullptr, 0, ptrs.data(), 1024,
                       &consumed, &produced) != 0)
      break;
    pos += static_cast<size_t>(consumed);
    for (int32_t c = 0; c < channels; ++c)
      out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(),
                                         block[static_cast<size_t>(c)].begin(),
                                         block[static_cast<size_t>(c)].begin() + produced);
    idle = consumed == 0 && produced == 0 ? idle + 1 : 0;
  }
  mwCodec_Destroy(instance);
  return out;
}

// What the test's callbacks saw.
struct Observer {
  std::vector<int32_t> statuses;  // each status-change report
  int32_t requests = 0;           // data requests
  int32_t request_pass = -1;      // server pass of the last data request
  int64_t filtered = 0;           // samples seen by the filter
  int32_t empty_filter_calls = 0;
  // What the data-request callback does, by request number (0 based).
  std::function<void(MwAuraPlayer*, int32_t)> on_request;
  const int64_t* pass_counter = nullptr;
};

void OnStatus(void* owner, MwAuraPlayer* player) {
  static_cast<Observer*>(owner)->statuses.push_back(mwAuraPlayer_GetStatus(player));
}

void OnRequest(void* owner, MwAuraPlayer* player) {
  Observer* o = static_cast<Observer*>(owner);
  const int32_t n = o->requests++;
  if (o->pass_counter != nullptr) o->request_pass = static_cast<int32_t>(*o->pass_counter);
  if (o->on_request) o->on_request(player, n);
}

void OnFilter(void* owner, int32_t, int32_t, int32_t samples, float* const*) {
  Observer* o = static_cast<Observer*>(owner);
  if (samples <= 0) ++o->empty_filter_calls;
  o->filtered += samples;
}

class AuraPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<mwtest::FakeAuraEngine>(60.0f, 8);
    ASSERT_TRUE(engine_->ok());
    ASSERT_NE(mwAuraLib_IsInitialized(), 0);
    mwAuraVoiceOutput_SetDefault(capture_.Interface());
    const MwAuraVoiceLibraryConfig config{60, 8, 0};
    const int32_t size = mwAuraVoice_CalculateLibraryWorkSize(&config);
    ASSERT_GT(size, 0);
    voice_work_.assign(static_cast<size_t>(size), 0);
    ASSERT_EQ(mwAuraVoice_Initialize(&config, voice_work_.data(), size), MW_RESULT_OK);
    mwAura_SetServerStage(MW_AURA_STAGE_VOICES, mwAuraVoice_ExecuteServer);
    // Files stream through the streaming buffers, as in the game.
    sbuf_ = mwAuraSbuf_Create(nullptr, nullptr, 0);
    ASSERT_GE(sbuf_, 0);
  }

  void TearDown() override {
    for (MwAuraPlayer* p : players_) mwAuraPlayer_Destroy(p);
    players_.clear();
    if (sbuf_ >= 0) mwAuraSbuf_Destroy(sbuf_);
    mwAura_SetServerStage(MW_AURA_STAGE_VOICES, nullptr);
    mwAuraVoice_Finalize();
    for (int32_t s = 1; s <= MW_AURA_VOICE_OUTPUT_SLOTS; ++s)
      mwAuraVoiceOutput_Register(s, nullptr);
    mwAuraVoiceOutput_SetDefault(nullptr);
    engine_.reset();
  }

  MwAuraPlayer* Make(int32_t max_channels = 2, int32_t streaming = 0, int32_t max_rate = kRate) {
    const MwAuraPlayerConfig config{max_channels, max_rate, streaming, kCaptureRenderer, 0};
    MwAuraPlayer* p = mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) players_.push_back(p);
    return p;
  }

  // Records the player's callbacks in an observer that lives as long as the
  // test's players.
  Observer& Observe(MwAuraPlayer* p) {
    Observer* o = &observers_.emplace_back();
    o->pass_counter = &passes_;
    mwAuraPlayer_SetStatusChangeCallback(p, OnStatus, o);
    mwAuraPlayer_SetDataRequestCallback(p, OnRequest, o);
    mwAuraPlayer_SetFilterCallback(p, OnFilter, o);
    return *o;
  }

  // One server pass. The test engine's file system has no device threads:
  // the test steps its devices as well, as the server manager would.
  void Pass() {
    ASSERT_TRUE(engine_->RunServerPasses(1));
    mwFs_ExecuteServer();
    ++passes_;
  }

  // Steps the server until the player's status is `status`. Memory sources
  // need far fewer than max_passes; file reads run on the file system's
  // thread, so past max_passes the passes go on 1 ms apart up to a time
  // bound that only a hang reaches.
  bool RunUntilStatus(MwAuraPlayer* p, int32_t status, int32_t max_passes = 4000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int32_t i = 0;; ++i) {
      if (mwAuraPlayer_GetStatus(p) == status) return true;
      if (i >= max_passes) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      Pass();
    }
  }

  // Destroys a player before the end of the test (its callbacks may point
  // at the test's locals).
  void Drop(MwAuraPlayer* p) {
    players_.erase(std::find(players_.begin(), players_.end(), p));
    mwAuraPlayer_Destroy(p);
  }

  // What the player's voice handed the capture.
  mwtest::CapturedVoice& Out(MwAuraPlayer* p) {
    return *capture_.Find(mwAuraVoice_GetOutputVoice(p->voice));
  }

  std::unique_ptr<mwtest::FakeAuraEngine> engine_;
  int32_t sbuf_ = -1;
  mwtest::CaptureVoiceOutput capture_{1};
  std::vector<uint8_t> voice_work_;
  std::deque<Observer> observers_;
  std::vector<MwAuraPlayer*> players_;
  int64_t passes_ = 0;
};

void ExpectSamples(const Planar& want, size_t from, const mwtest::CapturedVoice& got,
                   size_t count) {
  ASSERT_EQ(got.input.size(), want.size());
  for (size_t c = 0; c < want.size(); ++c) {
    ASSERT_GE(got.input[c].size(), count);
    ASSERT_GE(want[c].size(), from + count);
    for (size_t i = 0; i < count; ++i)
      ASSERT_EQ(got.input[c][i], want[c][from + i]) << "channel " << c << " sample " << i;
  }
}

// ---- HQA-MX players --------------------------------------------------------------

std::vector<float> HqaMxTone(double hz, int32_t rate, int32_t length, double level) {
  std::vector<float> x(static_cast<size_t>(length));
  for (size_t n = 0; n < x.size(); ++n)
    x[n] = static_cast<float>(level * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate));
  return x;
}

// Ends HQA-MX when a test leaves early, before the test's work for it goes.
struct HqaMxEnd {
  ~HqaMxEnd() {
    if (mwAuraVoicePool_IsKindInitialized(MW_AURA_VOICE_POOL_KIND_HQA_MX) != 0)
      mwAuraHqaMx_Finalize();
  }
};

// Players of renderer type 3 play through the HQA-MX mixers: their voices
// take the undecoded stream, which the mixer decodes and mixes into its
// output voice (the capture of slot 1 here).
TEST_F(AuraPlayerTest, RendererThreePlaysHqaDataThroughAnHqaMxMixer) {
  mwtest::ErrorCapture capture;
  constexpr int32_t kMixRate = 24000;
  const MwAuraPlayerConfig config{1, kMixRate, 0, 3, 0};
  // Without HQA-MX there is no slot 3 to make the voice in.
  EXPECT_EQ(mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0), nullptr);
  EXPECT_NE(capture.Dump().find("E2010030310"), std::string::npos) << capture.Dump();

  MwAuraHqaMxConfig hqa{};
  mwAuraHqaMx_SetDefaultConfig(&hqa);
  hqa.max_players = 2;
  hqa.max_input_channels = 1;
  hqa.max_sampling_rate = kMixRate;
  hqa.output_channels = 2;
  hqa.output_sampling_rate = kMixRate;
  hqa.sound_renderer_type = 1;
  const int32_t size = mwAuraHqaMx_CalculateWorkSize(&hqa);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  HqaMxEnd end_before_work;
  ASSERT_EQ(mwAuraHqaMx_Initialize(&hqa, work.data(), size), MW_RESULT_OK) << capture.Dump();
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_HQA_MX),
            mwAuraHqaMx_GetVoiceOutputInterface());
  EXPECT_EQ(mwAura_GetCodec(MW_AURA_FORMAT_HQA_MX), mwAuraHqaMx_GetCodecInterface());
  mwtest::CapturedVoice* mix = capture_.Find(mwAuraHqaMx_GetOutputVoice(0));
  ASSERT_NE(mix, nullptr);

  const int32_t length = kMixRate / 2;
  HqaEnc::Options mono;
  mono.rate = kMixRate;
  const Bytes tone = EncodeHqa({HqaMxTone(1000.0, kMixRate, length, 0.3)}, mono);
  const Bytes stereo = EncodeHqa(
      {HqaMxTone(1000.0, kMixRate, 4096, 0.3), HqaMxTone(1000.0, kMixRate, 4096, 0.3)}, mono);
  const Bytes apx = EncodeApx({HqaMxTone(1000.0, kRate, 4096, 0.3)});
  // A file long enough for several of the streamer's records.
  const int32_t file_length = kMixRate * 4;
  HqaEnc::Options wide_blocks = mono;
  wide_blocks.block_size = 1120;
  const Bytes long_tone = EncodeHqa({HqaMxTone(1000.0, kMixRate, file_length, 0.3)}, wide_blocks);
  ASSERT_GT(long_tone.size(), 2u * 32768u);
  native::testsupport::TempFolder temp;
  const std::string path = temp / "mwaura_player_hqamx.hqa";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(long_tone.data(), 1, long_tone.size(), f), long_tone.size());
  std::fclose(f);
  struct Case {
    const char* what;
    const Bytes* data;  // null: the file
    int64_t start_ms;
    int32_t status;      // where the player ends
    const char* report;  // "" none
  };
  const Case cases[] = {
      {"mono stream", &tone, 0, MW_AURA_PLAYER_STATUS_PLAYEND, ""},
      {"mono file", nullptr, 0, MW_AURA_PLAYER_STATUS_PLAYEND, ""},
      {"from 250 ms", &tone, 250, MW_AURA_PLAYER_STATUS_PLAYEND, ""},
      {"more channels than the mixer", &stereo, 0, MW_AURA_PLAYER_STATUS_ERROR,
       "E2010062910:The number of voice's channels is greater than mixer's."},
      {"not HQA", &apx, 0, MW_AURA_PLAYER_STATUS_ERROR, "E2009010901"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.Clear();
    const MwAuraPlayerConfig wide{2, kMixRate, 1, 3, 0};
    MwAuraPlayer* p = mwAuraPlayer_CreateStandardPlayer(&wide, nullptr, 0);
    ASSERT_NE(p, nullptr) << capture.Dump();
    players_.push_back(p);
    Observer& o = Observe(p);
    mwAuraPlayer_SetStartPosition(p, c.start_ms);
    if (c.data != nullptr)
      mwAuraPlayer_SetData(p, c.data->data(), static_cast<int32_t>(c.data->size()));
    else
      mwAuraPlayer_SetFile(p, nullptr, path.c_str());
    const size_t mixed_before = mix->input[0].size();
    mwAuraPlayer_Start(p);
    ASSERT_TRUE(RunUntilStatus(p, c.status, 400)) << mwAuraPlayer_GetStatus(p) << capture.Dump();
    if (c.report[0] != '\0') {
      EXPECT_NE(capture.Dump().find(c.report), std::string::npos) << capture.Dump();
    } else {
      EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
      EXPECT_EQ(o.statuses,
                (std::vector<int32_t>{MW_AURA_PLAYER_STATUS_PREP, MW_AURA_PLAYER_STATUS_PLAYING,
                                      MW_AURA_PLAYER_STATUS_PLAYEND}));
      MwAuraPlayerFormatInfo info{};
      ASSERT_EQ(mwAuraPlayer_GetFormatInfo(p, &info), 1);
      EXPECT_EQ(info.format, MW_AURA_FORMAT_HQA_MX);
      EXPECT_EQ(info.channels, 1);
      EXPECT_EQ(info.sampling_rate, kMixRate);
      // The mono source is centred: the tone reaches both of the mixer's
      // channels, for as long as the stream lasts from its start.
      const int64_t expected =
          (c.data != nullptr ? length : file_length) - kMixRate * c.start_ms / 1000;
      for (int32_t ch = 0; ch < 2; ++ch) {
        const std::vector<float>& got = mix->input[static_cast<size_t>(ch)];
        ASSERT_GE(got.size(), mixed_before + static_cast<size_t>(expected));
        int64_t sounding = 0;
        size_t first = got.size();
        for (size_t n = mixed_before; n < got.size(); ++n) {
          if (std::fabs(got[n]) <= 1e-3f) continue;
          ++sounding;
          first = std::min(first, n);
        }
        ASSERT_LE(first + 4096 + 1024, got.size());
        EXPECT_GT(mwtest::GoertzelLevel(got, first + 1024, 4096, 1000.0, kMixRate), 0.05);
        EXPECT_GE(sounding, expected * 9 / 10);
        EXPECT_LE(sounding, expected + 2048);
      }
    }
    // Every packet went home: nothing of the data line is left with the voice.
    EXPECT_EQ(mwAuraBlockQueue_GetCount(&p->input, 0), MW_AURA_PLAYER_PACKETS);
    Drop(p);
    ASSERT_TRUE(engine_->RunServerPasses(2));
  }
  EXPECT_EQ(mwAuraHqaMx_Finalize(), MW_RESULT_OK);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_HQA_MX), nullptr);
  EXPECT_EQ(mwAura_GetCodec(MW_AURA_FORMAT_HQA_MX), nullptr);
}

// HQA-MX taken down under a playing player: its voice loses its mixer and
// the player fails; a fresh HQA-MX's slots belong to the new voices alone,
// so the old player's destruction leaves a new playback alone.
TEST_F(AuraPlayerTest, APlayerWhoseMixerGoesAwayFailsWithoutTouchingTheNextMixers) {
  mwtest::ErrorCapture capture;
  constexpr int32_t kMixRate = 24000;
  MwAuraHqaMxConfig hqa{};
  mwAuraHqaMx_SetDefaultConfig(&hqa);
  hqa.max_players = 1;
  hqa.max_input_channels = 1;
  hqa.max_sampling_rate = kMixRate;
  hqa.output_channels = 2;
  hqa.output_sampling_rate = kMixRate;
  hqa.sound_renderer_type = 1;
  const int32_t size = mwAuraHqaMx_CalculateWorkSize(&hqa);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> first_work(static_cast<size_t>(size));
  std::vector<uint8_t> second_work(static_cast<size_t>(size));
  HqaMxEnd end_before_work;
  ASSERT_EQ(mwAuraHqaMx_Initialize(&hqa, first_work.data(), size), MW_RESULT_OK);
  HqaEnc::Options mono;
  mono.rate = kMixRate;
  const Bytes tone = EncodeHqa({HqaMxTone(500.0, kMixRate, kMixRate, 0.3)}, mono);
  const MwAuraPlayerConfig config{1, kMixRate, 0, 3, 0};
  MwAuraPlayer* old_player = mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0);
  ASSERT_NE(old_player, nullptr);
  players_.push_back(old_player);
  mwAuraPlayer_SetData(old_player, tone.data(), static_cast<int32_t>(tone.size()));
  mwAuraPlayer_Start(old_player);
  ASSERT_TRUE(RunUntilStatus(old_player, MW_AURA_PLAYER_STATUS_PLAYING, 50));
  Pass();
  ASSERT_EQ(mwAuraHqaMx_Finalize(), MW_RESULT_OK);
  ASSERT_TRUE(RunUntilStatus(old_player, MW_AURA_PLAYER_STATUS_ERROR, 10));

  ASSERT_EQ(mwAuraHqaMx_Initialize(&hqa, second_work.data(), size), MW_RESULT_OK);
  MwAuraPlayer* new_player = mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0);
  ASSERT_NE(new_player, nullptr);
  players_.push_back(new_player);
  mwAuraPlayer_SetData(new_player, tone.data(), static_cast<int32_t>(tone.size()));
  mwAuraPlayer_Start(new_player);
  ASSERT_TRUE(RunUntilStatus(new_player, MW_AURA_PLAYER_STATUS_PLAYING, 50));
  Drop(old_player);  // its voice must not free the new voice's slot
  ASSERT_TRUE(RunUntilStatus(new_player, MW_AURA_PLAYER_STATUS_PLAYEND, 200)) << capture.Dump();
  mwtest::CapturedVoice* mix = capture_.Find(mwAuraHqaMx_GetOutputVoice(0));
  ASSERT_NE(mix, nullptr);
  int64_t sounding = 0;
  for (float x : mix->input[0]) sounding += std::fabs(x) > 1e-3f;
  EXPECT_GE(sounding, kMixRate * 9 / 10);
  Drop(new_player);
  EXPECT_EQ(mwAuraHqaMx_Finalize(), MW_RESULT_OK);
}

// ---- Playback ----------------------------------------------------------------

TEST_F(AuraPlayerTest, PlaysHqaAndApxThroughStatusesWithTheCodecsExactSamples) {
  struct Case {
    const char* name;
    int32_t format;
    int32_t channels;
  };
  const Case cases[] = {
      {"hqa mono", MW_AURA_FORMAT_HQA, 1},
      {"hqa stereo", MW_AURA_FORMAT_HQA, 2},
      {"apx stereo", MW_AURA_FORMAT_APX, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planar pcm = mwtest::TwoTones(c.channels, 12000);
    const Bytes data = c.format == MW_AURA_FORMAT_HQA ? EncodeHqa(pcm) : EncodeApx(pcm);
    const Planar want = DecodeDirect(c.format, data, c.channels);
    MwAuraPlayer* p = Make();
    Observer& o = Observe(p);
    MwAuraPlayerFormatInfo info{};
    EXPECT_EQ(mwAuraPlayer_GetFormatInfo(p, &info), 0);  // no header read yet
    mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
    mwAuraPlayer_Start(p);
    EXPECT_EQ(mwAuraPlayer_GetStatus(p), MW_AURA_PLAYER_STATUS_PREP);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
    EXPECT_EQ(o.statuses, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(mwAuraPlayer_GetFormatInfo(p, &info), 1);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampling_rate, kRate);
    EXPECT_EQ(info.total_samples, 12000);
    const mwtest::CapturedVoice& out = Out(p);
    EXPECT_EQ(out.played(), 12000);
    ExpectSamples(want, 0, out, 12000);
    int32_t rate = 0;
    EXPECT_EQ(mwAuraPlayer_GetNumPlayedSamples(p, &rate), 12000);
    EXPECT_EQ(rate, kRate);
    // Every filter call carried samples, and together all of them.
    EXPECT_EQ(o.empty_filter_calls, 0);
    EXPECT_EQ(o.filtered, 12000);
    EXPECT_EQ(o.requests, 1);  // asked once for more, got nothing
    mwAuraPlayer_Stop(p);
    EXPECT_EQ(mwAuraPlayer_GetStatus(p), MW_AURA_PLAYER_STATUS_STOP);
    EXPECT_EQ(mwAuraPlayer_GetNumPlayedSamples(p, &rate), 0);
    EXPECT_EQ(rate, -1);
    Drop(p);
  }
}

TEST_F(AuraPlayerTest, StartAfterPlayEndPlaysThePreviousDataAgain) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(1, 6000));
  MwAuraPlayer* p = Make();
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 6000);
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).start_calls, 2);
  EXPECT_EQ(Out(p).played(), 6000);  // counted from the new start
}

// Input is judged held by the decoder only over the decoder's own steps:
// passes in which the decode server did not run it (a file's first bytes
// arriving after the decoders' turn in a pass looks the same to the player)
// leave the data in place, and all of it plays once the decoder steps.
TEST_F(AuraPlayerTest, InputTheDecoderHasNotSteppedOnIsNotDroppedAsStalled) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(1, 6000));
  MwAuraPlayer* p = Make();
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  mwAura_SetServerStage(MW_AURA_STAGE_DECODERS, nullptr);
  for (int32_t i = 0; i < 6; ++i) Pass();
  mwAura_SetServerStage(MW_AURA_STAGE_DECODERS, mwAuraDecoder_ExecuteServer);
  EXPECT_EQ(mwAuraPlayer_GetStatus(p), MW_AURA_PLAYER_STATUS_PREP);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 6000);
}

TEST_F(AuraPlayerTest, StartPositionBeginsAtAWholeCodecBlock) {
  // 1500 ms at 48000 Hz is sample 72000: HQA blocks of 1024 start it at
  // 71680, APX blocks of 32 at 72000.
  const Planar pcm = mwtest::TwoTones(1, 80000);
  struct Case {
    int32_t format;
    int64_t start;
  };
  for (const Case c : {Case{MW_AURA_FORMAT_HQA, 71680}, Case{MW_AURA_FORMAT_APX, 72000}}) {
    SCOPED_TRACE(c.format);
    const Bytes data = c.format == MW_AURA_FORMAT_HQA ? EncodeHqa(pcm) : EncodeApx(pcm);
    MwAuraPlayer* p = Make();
    mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
    mwAuraPlayer_SetStartPosition(p, 1500);
    mwAuraPlayer_Start(p);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
    EXPECT_EQ(Out(p).played(), 80000 - c.start);
    int32_t rate = 0;
    EXPECT_EQ(mwAuraPlayer_GetNumPlayedSamples(p, &rate), 80000);
    if (c.format == MW_AURA_FORMAT_HQA) {
      // The HQA decoder starts cleanly at a block: the same samples as a
      // straight decode from there on.
      const Planar want = DecodeDirect(c.format, data, 1);
      ExpectSamples(want, static_cast<size_t>(c.start), Out(p), 4096);
    }
  }
}

// ---- Synchronised starts ---------------------------------------------------------

TEST_F(AuraPlayerTest, SynchronisedStartBeginsAtTheLeadsExactSample) {
  // The follower starts where it would be had both started together: the
  // lead's played samples x (rate / lead rate) x (ratio / lead ratio),
  // rounded down; never rounded to a codec block.
  struct Case {
    const char* name;
    int32_t lead_rate;
    float lead_ratio;
    int32_t format;  // the follower's
    int32_t rate;
    float ratio;
    int64_t num, den;  // start = lead's played x num / den
  };
  const Case cases[] = {
      {"equal", 48000, 1.0f, MW_AURA_FORMAT_HQA, 48000, 1.0f, 1, 1},
      {"half rate", 48000, 1.0f, MW_AURA_FORMAT_HQA, 24000, 1.0f, 1, 2},
      {"double rate", 24000, 1.0f, MW_AURA_FORMAT_HQA, 48000, 1.0f, 2, 1},
      {"faster lead", 48000, 2.0f, MW_AURA_FORMAT_HQA, 48000, 1.0f, 1, 2},
      {"rates and ratios", 32000, 0.5f, MW_AURA_FORMAT_HQA, 48000, 1.5f, 9, 2},
      {"apx follower", 48000, 1.0f, MW_AURA_FORMAT_APX, 44100, 0.75f, 11025, 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HqaEnc::Options lead_options;
    lead_options.rate = c.lead_rate;
    const Bytes lead_data = EncodeHqa(mwtest::TwoTones(1, 60000), lead_options);
    const Planar pcm = mwtest::TwoTones(2, 80000);
    Bytes data;
    if (c.format == MW_AURA_FORMAT_HQA) {
      HqaEnc::Options options;
      options.rate = c.rate;
      data = EncodeHqa(pcm, options);
    } else {
      ApxEnc::Options options;
      options.rate = c.rate;
      data = EncodeApx(pcm, options);
    }
    MwAuraPlayer* lead = Make(2, 0, 96000);
    mwAuraPlayer_SetFrequencyRatio(lead, c.lead_ratio);
    mwAuraPlayer_SetData(lead, lead_data.data(), static_cast<int32_t>(lead_data.size()));
    mwAuraPlayer_Start(lead);
    // Play the lead on until the start falls inside a codec block.
    const int64_t block = c.format == MW_AURA_FORMAT_HQA ? 1024 : 32;
    int64_t played = 0, start = 0;
    for (int32_t i = 0; i < 200 && (played < 3000 || start % block == 0); ++i) {
      Pass();
      int32_t lead_rate = 0;
      played = mwAuraPlayer_GetNumPlayedSamples(lead, &lead_rate);
      start = played * c.num / c.den;
    }
    ASSERT_NE(start % block, 0) << "played " << played;
    ASSERT_EQ(mwAuraPlayer_GetStatus(lead), MW_AURA_PLAYER_STATUS_PLAYING);

    // The follower prepares in the next pass, before the voices take more
    // of the lead's samples.
    MwAuraPlayer* p = Make(2, 0, 96000);
    mwAuraPlayer_SetFrequencyRatio(p, c.ratio);
    mwAuraPlayer_SetStartPosition(p, 500);  // replaced by the lead's position
    mwAuraPlayer_SetSynchronizationPlayer(p, lead);
    mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
    mwAuraPlayer_Start(p);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
    EXPECT_EQ(Out(p).played(), 80000 - start);
    int32_t rate = 0;
    EXPECT_EQ(mwAuraPlayer_GetNumPlayedSamples(p, &rate), 80000);
    EXPECT_EQ(rate, c.rate);
    if (c.format == MW_AURA_FORMAT_HQA) {
      // From a block's middle the HQA decoder gives the straight decode's
      // samples (APX starts its histories afresh after a seek).
      ExpectSamples(DecodeDirect(c.format, data, 2), static_cast<size_t>(start), Out(p), 3000);
    }
    Drop(p);
    Drop(lead);
  }
}

TEST_F(AuraPlayerTest, SynchronisationRefusalsAndALeadThatPlaysNothingOrIsDestroyed) {
  MwAuraPlayer* lead = Make();
  MwAuraPlayer* p = Make();
  int32_t not_a_player = 0;
  struct Case {
    const char* message;
    MwAuraPlayer* player;
    MwAuraPlayer* lead;
  };
  const Case cases[] = {
      {"E2026121403:Invalid parameter.", p, p},
      {"E2026121403:Invalid parameter.", p, reinterpret_cast<MwAuraPlayer*>(&not_a_player)},
      {"E2026121404:Invalid parameter.", nullptr, lead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    mwtest::ErrorCapture errors;
    mwAuraPlayer_SetSynchronizationPlayer(c.player, c.lead);
    EXPECT_EQ(errors.Count(c.message), 1) << errors.Dump();
  }

  // A lead that plays nothing is at position 0; the follower's own start
  // position does not apply.
  const Bytes data = EncodeHqa(mwtest::TwoTones(2, 30000));
  mwAuraPlayer_SetSynchronizationPlayer(p, lead);
  mwAuraPlayer_SetStartPosition(p, 200);
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 30000);

  // A lead destroyed while it plays is forgotten: the next start follows
  // the start position again (and reads nothing of the gone lead).
  mwAuraPlayer_SetData(lead, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(lead);
  ASSERT_TRUE(RunUntilStatus(lead, MW_AURA_PLAYER_STATUS_PLAYING));
  for (int32_t i = 0; i < 10; ++i) Pass();
  Drop(lead);
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 30000 - 9216);  // 200 ms: sample 9600, in the block from 9216
}

TEST_F(AuraPlayerTest, LoopsPlayTheRegionAsOftenAsAllowedThenTheDataEnds) {
  // 24 blocks of 1024 samples; the loop is blocks 4..15 (12288 samples).
  const Planar pcm = mwtest::TwoTones(1, 24 * 1024 - 128);
  HqaEnc::Options options;
  options.loop = true;
  options.loop_start_block = 4;
  options.loop_end_block = 15;
  const Bytes data = EncodeHqa(pcm, options);
  struct Case {
    int32_t setting;
    int64_t played;
  };
  const int64_t loop_end = 16 * 1024 - 128, loop_length = 12 * 1024;
  const Case cases[] = {
      {2, loop_end + 2 * loop_length},  // two more passes of the region
      {0, 24 * 1024 - 128},             // no loop: the whole data
      {MW_AURA_PLAYER_LOOP_OFF, 24 * 1024 - 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    MwAuraPlayer* p = Make();
    Observer& o = Observe(p);
    mwAuraPlayer_LimitLoopCount(p, c.setting);
    mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
    mwAuraPlayer_Start(p);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
    EXPECT_EQ(o.statuses, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Out(p).played(), c.played);
    Drop(p);
  }
  // Endless loop until ExitLoop: the region ends the playback.
  MwAuraPlayer* p = Make();
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  while (Out(p).played() < 5 * loop_length) Pass();
  EXPECT_EQ(mwAuraPlayer_GetStatus(p), MW_AURA_PLAYER_STATUS_PLAYING);
  mwAuraPlayer_ExitLoop(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ((Out(p).played() - loop_end) % loop_length, 0);

  // The whole data again, endlessly, without a gap or a callback.
  MwAuraPlayer* q = Make();
  Observer& o = Observe(q);
  mwAuraPlayer_LimitLoopCount(q, MW_AURA_PLAYER_LOOP_WHOLE);
  mwAuraPlayer_SetData(q, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(q);
  while (Out(q).played() < 3 * (24 * 1024 - 128)) Pass();
  EXPECT_EQ(mwAuraPlayer_GetStatus(q), MW_AURA_PLAYER_STATUS_PLAYING);
  EXPECT_EQ(Out(q).start_calls, 1);
  EXPECT_EQ(o.requests, 0);
  mwAuraPlayer_Stop(q);
  ASSERT_TRUE(RunUntilStatus(q, MW_AURA_PLAYER_STATUS_STOP));
  EXPECT_EQ(o.statuses, (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(AuraPlayerTest, HeaderLoopAndStartBeyondCutDataAreCheckedAgainstTheData) {
  // A looping stream cut before its loop end: looping is switched off and
  // the data that is there plays; nothing is read past the buffer.
  HqaEnc::Options options;
  options.loop = true;
  options.loop_start_block = 2;
  options.loop_end_block = 20;
  Bytes data = EncodeHqa(mwtest::TwoTones(1, 24 * 1024 - 128), options);
  const size_t cut = data.size() / 2;
  auto heap = std::make_unique<uint8_t[]>(cut);  // exact size: ASan sees any overrun
  std::memcpy(heap.get(), data.data(), cut);
  mwtest::ErrorCapture errors;
  MwAuraPlayer* p = Make();
  mwAuraPlayer_SetData(p, heap.get(), static_cast<int32_t>(cut));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND)) << errors.Dump();
  EXPECT_TRUE(errors.Has("W2026121401")) << errors.Dump();
  EXPECT_GT(Out(p).played(), 0);
  EXPECT_LT(Out(p).played(), 12 * 1024);

  // A start position inside the header's length but past the cut data.
  errors.Clear();
  mwAuraPlayer_Stop(p);
  mwAuraPlayer_LimitLoopCount(p, MW_AURA_PLAYER_LOOP_OFF);
  mwAuraPlayer_SetData(p, heap.get(), static_cast<int32_t>(cut));
  mwAuraPlayer_SetStartPosition(p, 400);  // sample 19200
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_ERROR));
  EXPECT_TRUE(errors.Has("E2026121402")) << errors.Dump();
}

// ---- Files ---------------------------------------------------------------------

struct FileOpen {
  int64_t offset;
  int64_t size;
};

void OnFileOpen(void* owner, MwFsBinderObj*, const char*, int64_t offset, int64_t size) {
  static_cast<std::vector<FileOpen>*>(owner)->push_back({offset, size});
}

TEST_F(AuraPlayerTest, StreamsAFileInBlocksWithTheSamplesOfAStraightDecode) {
  // About 100 KB: the streamer reads it in several 32 KiB blocks.
  HqaEnc::Options options;
  options.block_size = 1120;
  const Planar pcm = mwtest::TwoTones(2, 90000);
  const Bytes data = EncodeHqa(pcm, options);
  ASSERT_GT(data.size(), 3u * 32768u);
  const Planar want = DecodeDirect(MW_AURA_FORMAT_HQA, data, 2);
  native::testsupport::TempFolder temp;
  const std::string path = temp / "mwaura_player_stream.hqa";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  std::fclose(f);

  struct Case {
    int64_t start_ms;
    int64_t start_sample;  // 1000 ms: sample 48000, block 46 starts at 47104
  };
  for (const Case c : {Case{0, 0}, Case{1000, 47104}}) {
    SCOPED_TRACE(c.start_ms);
    MwAuraPlayer* p = Make(2, 1);
    std::vector<FileOpen> opens;
    mwAuraPlayer_SetFileOpenCallback(p, OnFileOpen, &opens);
    mwAuraPlayer_SetFile(p, nullptr, path.c_str());
    mwAuraPlayer_SetStartPosition(p, c.start_ms);
    mwAuraPlayer_Start(p);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
    EXPECT_EQ(p->streamer, nullptr);  // the streamer and its loader went back at the end
    const int64_t played = 90000 - c.start_sample;
    EXPECT_EQ(Out(p).played(), played);
    ExpectSamples(want, static_cast<size_t>(c.start_sample), Out(p), static_cast<size_t>(played));
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].offset, 0);  // the header first, the whole file
    EXPECT_EQ(opens[0].size, -1);
    if (c.start_ms > 0) {
      ASSERT_EQ(opens.size(), 2u);  // then the input restarts at the start block
      EXPECT_EQ(opens[1].offset + opens[1].size, static_cast<int64_t>(data.size()));
    }
    Drop(p);
  }
  // A looping file: the loop region is read from the file again.
  options.loop = true;
  options.loop_start_block = 10;
  options.loop_end_block = 59;  // 50 blocks of 1024 samples
  const Bytes looped = EncodeHqa(pcm, options);
  f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(looped.data(), 1, looped.size(), f), looped.size());
  std::fclose(f);
  MwAuraPlayer* p = Make(2, 1);
  std::vector<FileOpen> opens;
  mwAuraPlayer_SetFileOpenCallback(p, OnFileOpen, &opens);
  mwAuraPlayer_LimitLoopCount(p, 1);
  mwAuraPlayer_SetFile(p, nullptr, path.c_str());
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 60 * 1024 - 128 + 50 * 1024);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1].size, 50 * 1120);  // the loop's blocks
  Drop(p);
  std::remove(path.c_str());

  // A file that is not there: the streaming error, an error status, and a
  // stop leaves it.
  mwtest::ErrorCapture errors;
  p = Make(2, 1);
  mwAuraPlayer_SetFile(p, nullptr, path.c_str());
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_ERROR));
  EXPECT_TRUE(errors.Has("W2010120920")) << errors.Dump();
  mwAuraPlayer_Stop(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_STOP));
}

// A file's loop streams through the standard streamer and its S-BUF
// sectors: every pass of the region follows the last without a gap, so the
// voice gets exactly the samples the same bytes give from memory, in one
// start. The game's music (data/sound/bgm) plays this way.
TEST_F(AuraPlayerTest, LoopedFileStreamsTheSamplesOfTheSameDataInMemory) {
  HqaEnc::Options options;
  options.block_size = 1120;
  options.loop = true;
  options.loop_start_block = 10;
  options.loop_end_block = 59;
  const Bytes looped = EncodeHqa(mwtest::TwoTones(2, 90000), options);
  native::testsupport::TempFolder temp;
  const std::string path = temp / "mwaura_player_loop.hqa";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(looped.data(), 1, looped.size(), f), looped.size());
  std::fclose(f);
  Bytes bgm;
  const std::string bgm_path = "../bin/data/sound/bgm/RO2ROV001.hqa";
  {
    std::FILE* g = std::fopen(bgm_path.c_str(), "rb");
    ASSERT_NE(g, nullptr) << "the build writes the sample data";
    int c = 0;
    while ((c = std::fgetc(g)) != EOF) bgm.push_back(static_cast<uint8_t>(c));
    std::fclose(g);
  }

  struct Case {
    const char* name;
    std::string path;
    const Bytes* data;
    int32_t loops;    // loop setting
    int64_t samples;  // compared (the playback is stopped there when it loops on)
  };
  const int64_t loop_end = 60 * 1024 - 128, loop_length = 50 * 1024;
  const Case cases[] = {
      {"three more passes", path, &looped, 3, loop_end + 3 * loop_length},
      {"endless loop", path, &looped, MW_AURA_PLAYER_LOOP_DATA, loop_end + 6 * loop_length},
      {"game music", bgm_path, &bgm, MW_AURA_PLAYER_LOOP_DATA, 5 * kRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mwtest::ErrorCapture errors;
    Planar heard[2];
    for (int from_file = 0; from_file < 2; ++from_file) {
      MwAuraPlayer* p = Make(2, 1);
      std::vector<FileOpen> opens;
      mwAuraPlayer_SetFileOpenCallback(p, OnFileOpen, &opens);
      mwAuraPlayer_LimitLoopCount(p, c.loops);
      if (from_file != 0)
        mwAuraPlayer_SetFile(p, nullptr, c.path.c_str());
      else
        mwAuraPlayer_SetData(p, c.data->data(), static_cast<int32_t>(c.data->size()));
      mwAuraPlayer_Start(p);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (Out(p).played() < c.samples &&
             mwAuraPlayer_GetStatus(p) != MW_AURA_PLAYER_STATUS_PLAYEND &&
             std::chrono::steady_clock::now() < deadline) {
        Pass();
        if (from_file != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_GE(Out(p).played(), c.samples);
      EXPECT_EQ(Out(p).start_calls, 1);  // one start: no pass waited for its data
      heard[from_file] = Out(p).input;
      for (auto& ch : heard[from_file]) ch.resize(static_cast<size_t>(c.samples));
      if (from_file != 0 && c.loops > 0) {
        EXPECT_EQ(opens.size(), 1u + static_cast<size_t>(c.loops));  // the header, then each pass
      }
      Drop(p);
    }
    EXPECT_TRUE(heard[0] == heard[1]);
    EXPECT_FALSE(errors.Has("W2010120920")) << errors.Dump();
  }
  std::remove(path.c_str());
}

// A streamer interface that counts what it makes and destroys, and
// otherwise is the standard streamer.
std::atomic<int32_t> g_counting_creates{0};
std::atomic<int32_t> g_counting_destroys{0};
MwAuraStreamerInterface CountingStreamerInterface() {
  MwAuraStreamerInterface t = *mwAuraStdStreamer_GetInterface();
  t.create = [](const MwAuraStreamerConfig* c, void* w, int32_t n) -> void* {
    ++g_counting_creates;
    return mwAuraStdStreamer_GetInterface()->create(c, w, n);
  };
  t.destroy = [](void* streamer) {
    ++g_counting_destroys;
    mwAuraStdStreamer_GetInterface()->destroy(streamer);
  };
  return t;
}

// Replacing the streamer interface while a file plays leaves the playing
// streamer with the interface it was made with (it is stopped and destroyed
// through that one, never by the new one); the next file uses the new one.
TEST_F(AuraPlayerTest, ReplacedStreamerInterfaceReachesOnlyTheNextFile) {
  HqaEnc::Options options;
  options.block_size = 1120;
  const Planar pcm = mwtest::TwoTones(2, 90000);
  const Bytes data = EncodeHqa(pcm, options);
  const Planar want = DecodeDirect(MW_AURA_FORMAT_HQA, data, 2);
  native::testsupport::TempFolder temp;
  const std::string path = temp / "mwaura_player_replace.hqa";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  std::fclose(f);
  g_counting_creates = 0;
  g_counting_destroys = 0;
  const MwAuraStreamerInterface counting = CountingStreamerInterface();

  MwAuraPlayer* p = Make(2, 1);
  mwAuraPlayer_SetFile(p, nullptr, path.c_str());
  mwAuraPlayer_Start(p);
  while (Out(p).played() < 20000) Pass();
  ASSERT_NE(p->streamer, nullptr);
  EXPECT_EQ(p->stream_if, mwAuraStdStreamer_GetInterface());
  mwAuraStreamer_SetInterface(&counting);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 90000);
  ExpectSamples(want, 0, Out(p), 90000);
  EXPECT_EQ(g_counting_creates.load(), 0);
  EXPECT_EQ(g_counting_destroys.load(), 0);

  // The next file, stopped while it streams.
  mwAuraPlayer_SetFile(p, nullptr, path.c_str());
  mwAuraPlayer_Start(p);
  for (int i = 0; i < 20 || (p->streamer == nullptr && i < 4000); ++i) Pass();
  EXPECT_EQ(p->stream_if, &counting);
  mwAuraPlayer_Stop(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_STOP));
  EXPECT_EQ(g_counting_creates.load(), 1);
  EXPECT_EQ(g_counting_destroys.load(), 1);
  EXPECT_EQ(p->streamer, nullptr);
  mwAuraStreamer_SetInterface(nullptr);
  EXPECT_EQ(mwAuraStreamer_GetInterface(), mwAuraStdStreamer_GetInterface());
  EXPECT_EQ(mwAuraSbuf_GetFreeSectors(sbuf_), mwAuraSbuf_GetTotalSectors(sbuf_));
  std::remove(path.c_str());
}

TEST_F(AuraPlayerTest, FileRegionPlaysOnlyItsBytesAndCountsOffsetsFromItsStart) {
  // The data lies between a prefix and a suffix of filler bytes, as a
  // content inside a bank's file does.
  HqaEnc::Options options;
  options.block_size = 1120;
  const Bytes data = EncodeHqa(mwtest::TwoTones(2, 90000), options);
  const Planar want = DecodeDirect(MW_AURA_FORMAT_HQA, data, 2);
  const int64_t prefix = 3000, suffix = 5000;
  Bytes file(static_cast<size_t>(prefix), 0x5A);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), static_cast<size_t>(suffix), 0xA5);
  native::testsupport::TempFolder temp;
  const std::string path = temp / "mwaura_player_region.bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
  std::fclose(f);
  const int64_t size = static_cast<int64_t>(data.size());
  const MwCodecInterface* hqa = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  MwCodecInfo info{};
  int32_t needed = 0;
  ASSERT_EQ(
      mwCodec_AnalyzeHeader(hqa, data.data(), static_cast<int32_t>(size), 0, 0, &info, &needed), 0);

  struct Case {
    const char* name;
    int64_t offset, size, start_ms;
    int64_t start_sample;  // 1000 ms: block 46 starts at 47104
  };
  const Case cases[] = {
      {"exact region", prefix, size, 0, 0},
      {"to the end of the file", prefix, -1, 0, 0},
      {"past the end of the file", prefix, size + suffix + 40000, 0, 0},
      {"start position", prefix, size, 1000, 47104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MwAuraPlayer* p = Make(2, 1);
    std::vector<FileOpen> opens;
    mwAuraPlayer_SetFileOpenCallback(p, OnFileOpen, &opens);
    mwAuraPlayer_SetFileRange(p, nullptr, path.c_str(), c.offset, c.size);
    mwAuraPlayer_SetStartPosition(p, c.start_ms);
    mwAuraPlayer_Start(p);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
    const int64_t played = 90000 - c.start_sample;
    EXPECT_EQ(Out(p).played(), played);
    ExpectSamples(want, static_cast<size_t>(c.start_sample), Out(p), static_cast<size_t>(played));
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].offset, c.offset);  // the file's own offsets
    EXPECT_EQ(opens[0].size, c.size);
    if (c.start_ms > 0) {
      ASSERT_EQ(opens.size(), 2u);  // the reads restart at the start block, up to the region's end
      EXPECT_EQ(opens[1].offset, prefix + info.header_size + c.start_sample / 1024 * 1120);
      EXPECT_EQ(opens[1].offset + opens[1].size, prefix + size);
    }
    Drop(p);
  }

  // A region that starts at the end of the file, and bad arguments.
  struct Refusal {
    int64_t offset, size;
    const char* id;
    int32_t status;
  };
  const int64_t end = static_cast<int64_t>(file.size());
  for (const Refusal r : {Refusal{end, -1, "E09012006B", MW_AURA_PLAYER_STATUS_ERROR},
                          Refusal{-1, size, "E2026121405", MW_AURA_PLAYER_STATUS_ERROR},
                          Refusal{prefix, 0, "E2026121405", MW_AURA_PLAYER_STATUS_ERROR}}) {
    SCOPED_TRACE(r.offset);
    mwtest::ErrorCapture errors;
    MwAuraPlayer* p = Make(2, 1);
    mwAuraPlayer_SetFileRange(p, nullptr, path.c_str(), r.offset, r.size);
    mwAuraPlayer_Start(p);  // a refused region leaves no source
    ASSERT_TRUE(RunUntilStatus(p, r.status));
    EXPECT_EQ(errors.Count(r.id), 1) << errors.Dump();
    Drop(p);
  }
  std::remove(path.c_str());
}

// ---- Chaining ------------------------------------------------------------------

TEST_F(AuraPlayerTest, DataRequestThatSetsTheSameDataChainsWithoutAGap) {
  const Planar pcm = mwtest::TwoTones(2, 9000);
  const Bytes data = EncodeHqa(pcm);
  const Planar once = DecodeDirect(MW_AURA_FORMAT_HQA, data, 2);
  MwAuraPlayer* p = Make();
  Observer& o = Observe(p);
  o.on_request = [](MwAuraPlayer* player, int32_t n) {
    if (n < 2) mwAuraPlayer_SetPreviousDataAgain(player);
  };
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(o.statuses, (std::vector<int32_t>{1, 2, 3}));  // 2 throughout the chain
  EXPECT_EQ(o.requests, 3);
  const mwtest::CapturedVoice& out = Out(p);
  ASSERT_EQ(out.played(), 3 * 9000);
  EXPECT_EQ(out.start_calls, 1);  // one voice start: no gap between the copies
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < 3 * 9000; ++i)
      ASSERT_EQ(out.input[c][i], once[c][i % 9000]) << "channel " << c << " sample " << i;
}

TEST_F(AuraPlayerTest, DeferredRequestIsAskedAgainOnTheNextTickWhileStillPlaying) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(1, 9000));
  const Bytes second = EncodeApx(mwtest::TwoTones(1, 3000));  // another codec: a re-armed chain
  MwAuraPlayer* p = Make();
  Observer& o = Observe(p);
  std::vector<int32_t> request_passes;
  o.on_request = [&](MwAuraPlayer* player, int32_t n) {
    request_passes.push_back(o.request_pass);
    EXPECT_EQ(mwAuraPlayer_GetStatus(player), MW_AURA_PLAYER_STATUS_PLAYING);
    if (n == 0) mwAuraPlayer_DeferCallback(player);
    if (n == 1) mwAuraPlayer_SetData(player, second.data(), static_cast<int32_t>(second.size()));
  };
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  ASSERT_GE(request_passes.size(), 2u);
  EXPECT_EQ(request_passes[1], request_passes[0] + 1);
  EXPECT_EQ(o.statuses, (std::vector<int32_t>{1, 2, 3}));
  // The APX data cannot continue the HQA stream: the voice starts again
  // for it (and counts from there).
  EXPECT_EQ(Out(p).start_calls, 2);
  EXPECT_EQ(Out(p).played(), 3000);
}

TEST_F(AuraPlayerTest, RawPcmPlayerChainsBlocksFromItsCallback) {
  const MwAuraRawPcmPlayerConfig config{0, 2, kRate, kCaptureRenderer, 0};
  MwAuraPlayer* p = mwAuraPlayer_CreateRawPcmPlayer(&config, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  // Three blocks of 16-bit stereo frames: (i, -i) for frame i.
  std::vector<std::vector<int16_t>> blocks(3);
  int16_t v = 0;
  for (auto& b : blocks)
    for (int32_t f = 0; f < 1500; ++f, ++v) {
      b.push_back(v);
      b.push_back(static_cast<int16_t>(-v));
    }
  Observer& o = Observe(p);
  o.on_request = [&](MwAuraPlayer* player, int32_t n) {
    if (n < 2)
      mwAuraPlayer_SetData(player, blocks[static_cast<size_t>(n + 1)].data(),
                           static_cast<int32_t>(blocks[0].size() * sizeof(int16_t)));
  };
  mwAuraPlayer_SetData(p, blocks[0].data(), static_cast<int32_t>(blocks[0].size() * 2));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  const mwtest::CapturedVoice& out = Out(p);
  ASSERT_EQ(out.played(), 4500);
  EXPECT_EQ(out.start_calls, 1);
  for (int32_t i = 0; i < 4500; ++i) {
    ASSERT_EQ(out.input[0][static_cast<size_t>(i)], static_cast<float>(i) / 32768.0f);
    ASSERT_EQ(out.input[1][static_cast<size_t>(i)], static_cast<float>(-i) / 32768.0f);
  }
}

// ---- Refusals and errors -----------------------------------------------------------

TEST_F(AuraPlayerTest, RefusalsAndErrorsReportTheirMessageAndStatus) {
  const Bytes stereo = EncodeHqa(mwtest::TwoTones(2, 4000));
  const Bytes six = EncodeHqa(mwtest::TwoTones(6, 2048));
  const Bytes garbage(4000, 0x5A);
  struct Case {
    const char* id;
    void (*run)(MwAuraPlayer*, const Bytes&, const Bytes&, const Bytes&);
    int32_t status;  // after the run and a few passes
  };
  const Case cases[] = {
      {"E2009031801",
       [](MwAuraPlayer* p, const Bytes&, const Bytes&, const Bytes&) { mwAuraPlayer_Start(p); },
       MW_AURA_PLAYER_STATUS_ERROR},
      {"E2009031603",
       [](MwAuraPlayer* p, const Bytes&, const Bytes&, const Bytes&) {
         mwAuraPlayer_SetFile(p, nullptr, "sound/bgm.hqa");
       },
       MW_AURA_PLAYER_STATUS_ERROR},
      {"E2010020422",
       [](MwAuraPlayer* p, const Bytes&, const Bytes& six, const Bytes&) {
         mwAuraPlayer_SetData(p, six.data(), static_cast<int32_t>(six.size()));
         mwAuraPlayer_Start(p);
       },
       MW_AURA_PLAYER_STATUS_ERROR},
      {"E2009010901",
       [](MwAuraPlayer* p, const Bytes&, const Bytes&, const Bytes& garbage) {
         mwAuraPlayer_SetData(p, garbage.data(), static_cast<int32_t>(garbage.size()));
         mwAuraPlayer_Start(p);
       },
       MW_AURA_PLAYER_STATUS_ERROR},
      {"E2014012150",
       [](MwAuraPlayer* p, const Bytes& stereo, const Bytes&, const Bytes&) {
         mwAuraPlayer_SetData(p, stereo.data(), 0);
       },
       MW_AURA_PLAYER_STATUS_STOP},
      {"E2009030312",
       [](MwAuraPlayer* p, const Bytes&, const Bytes&, const Bytes&) {
         mwAuraPlayer_DeferCallback(p);
       },
       MW_AURA_PLAYER_STATUS_STOP},
      {"E2010011901",
       [](MwAuraPlayer* p, const Bytes&, const Bytes&, const Bytes&) {
         mwAuraPlayer_SetStartPosition(p, -1);
       },
       MW_AURA_PLAYER_STATUS_STOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    mwtest::ErrorCapture errors;
    MwAuraPlayer* p = Make();
    c.run(p, stereo, six, garbage);
    for (int32_t i = 0; i < 5; ++i) Pass();
    EXPECT_EQ(errors.Count(c.id), 1) << errors.Dump();
    EXPECT_EQ(mwAuraPlayer_GetStatus(p), c.status);
    // Every error is left by a stop.
    mwAuraPlayer_Stop(p);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_STOP, 50));
    Drop(p);
  }
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraPlayer_GetStatus(nullptr), MW_AURA_PLAYER_STATUS_ERROR);
  EXPECT_TRUE(errors.Has("E2009010515:Invalid parameter.")) << errors.Dump();
}

TEST_F(AuraPlayerTest, WaveIdAndStreamingCacheSettingsFollowThePlayersState) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(1, 9000));
  // A bank that holds no content 7 or 3.
  const Bytes bank_image = SwbWriter::Build({{1, Bytes(64, 1)}});
  const MwAuraSwbHn bank =
      mwAuraSwb_CreateMemoryBank(bank_image.data(), static_cast<int64_t>(bank_image.size()), 0);
  ASSERT_NE(bank, nullptr);
  struct BankRelease {
    MwAuraSwbHn bank;
    ~BankRelease() { mwAuraSwb_Release(bank); }
  } bank_release{bank};
  int32_t cache_storage = 0;
  MwAuraStreamingCache* cache = reinterpret_cast<MwAuraStreamingCache*>(&cache_storage);
  struct Case {
    const char* name;
    bool playing;  // called while the player plays
    void (*call)(MwAuraPlayer*, MwAuraSwbHn, MwAuraStreamingCache*);
    const char* message;
    int32_t after_start;  // status of a later start (while stopped); -1 no start
  };
  const Case cases[] = {
      // The id does not resolve: the source set before is gone.
      {"wave id while stopped", false,
       [](MwAuraPlayer* p, MwAuraSwbHn b, MwAuraStreamingCache*) {
         mwAuraPlayer_SetWaveId(p, b, 7);
       },
       "E2011100401:Failed to set wave ID.", MW_AURA_PLAYER_STATUS_ERROR},
      {"wave id while playing", true,
       [](MwAuraPlayer* p, MwAuraSwbHn b, MwAuraStreamingCache*) {
         mwAuraPlayer_SetWaveId(p, b, 7);
       },
       "E2011100402:SetWaveId function has been called though previous request remains.", -1},
      {"null bank", false,
       [](MwAuraPlayer* p, MwAuraSwbHn, MwAuraStreamingCache*) {
         mwAuraPlayer_SetWaveId(p, nullptr, 7);
       },
       "E2011100403:Invalid parameter.", MW_AURA_PLAYER_STATUS_PLAYEND},
      {"cache while playing", true,
       [](MwAuraPlayer* p, MwAuraSwbHn, MwAuraStreamingCache* c) {
         mwAuraPlayer_SetStreamingCacheId(p, c);
       },
       "E2011070703:SetStreamingCacheId function cannot be called while playing or preparing.", -1},
      {"cache while stopped", false,
       [](MwAuraPlayer* p, MwAuraSwbHn, MwAuraStreamingCache* c) {
         mwAuraPlayer_SetStreamingCacheId(p, c);
       },
       nullptr, MW_AURA_PLAYER_STATUS_PLAYEND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MwAuraPlayer* p = Make();
    mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
    if (c.playing) {
      mwAuraPlayer_Start(p);
      ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYING));
    }
    mwtest::ErrorCapture errors;
    c.call(p, bank, cache);
    if (c.message != nullptr) {
      EXPECT_EQ(errors.Count(c.message), 1) << errors.Dump();
    } else {
      EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    }
    if (c.playing) {  // refused: the playback goes on to its end
      ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
      EXPECT_EQ(Out(p).played(), 9000);
    } else {
      mwAuraPlayer_Start(p);
      ASSERT_TRUE(RunUntilStatus(p, c.after_start));
    }
    Drop(p);
  }

  // Inside the data-request callback a wave id that does not resolve
  // queues nothing: the data ends.
  mwtest::ErrorCapture errors;
  MwAuraPlayer* p = Make();
  Observer& o = Observe(p);
  o.on_request = [bank](MwAuraPlayer* player, int32_t) { mwAuraPlayer_SetWaveId(player, bank, 3); };
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 9000);
  EXPECT_GE(errors.Count("E2011100401:Failed to set wave ID."), 1) << errors.Dump();
  EXPECT_EQ(o.statuses, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(AuraPlayerTest, WaveBankContentsPlayFromTheImageAndFromTheBanksFile) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(1, 9000));
  // The sound is the bank's last content, so no padding follows it.
  const Bytes image = SwbWriter::Build({{2, Bytes(100, 0x77)}, {5, data}});
  native::testsupport::TempFolder temp;
  const std::string path = temp / "mwaura_player_bank.swb";
  ASSERT_TRUE(SwbWriter::WriteFile(path, image));
  MwAuraSwbHn memory =
      mwAuraSwb_CreateMemoryBank(image.data(), static_cast<int64_t>(image.size()), 0);
  ASSERT_NE(memory, nullptr);
  MwAuraSwbHn file = mwAuraSwb_CreateFileBank(nullptr, 0, nullptr, path.c_str(), 1, 0);
  ASSERT_NE(file, nullptr);
  for (int32_t i = 0; i < 20000 && mwAuraSwb_LoadToc(file) == MW_AURA_SWB_STATUS_LOADING; ++i) {
    Pass();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(mwAuraSwb_LoadToc(file), MW_AURA_SWB_STATUS_COMPLETE);
  for (MwAuraSwbHn bank : {memory, file}) {
    SCOPED_TRACE(bank == memory ? "memory" : "file");
    mwtest::ErrorCapture errors;
    MwAuraPlayer* p = Make(2, bank == file ? 1 : 0);
    mwAuraPlayer_SetWaveId(p, bank, 5);
    mwAuraPlayer_Start(p);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYING));
    EXPECT_EQ(mwAuraSwb_IsReadyToRelease(bank), 0);
    ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
    EXPECT_EQ(Out(p).played(), 9000);
    EXPECT_EQ(mwAuraSwb_IsReadyToRelease(bank), 1);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    // The filler content is no sound; an id the bank lacks sets nothing.
    mwAuraPlayer_SetWaveId(p, bank, 6);
    EXPECT_EQ(errors.Count("E2011100401:Failed to set wave ID."), 1) << errors.Dump();
    Drop(p);
  }
  EXPECT_EQ(mwAuraSwb_Release(file), 0);

  // Releasing a bank a player is playing from waits, running the server,
  // until the player has played the content to its end.
  MwAuraPlayer* p = Make();
  mwAuraPlayer_SetWaveId(p, memory, 5);
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYING));
  EXPECT_EQ(mwAuraSwb_Release(memory), 0);
  EXPECT_EQ(mwAuraPlayer_GetStatus(p), MW_AURA_PLAYER_STATUS_PLAYEND);
  EXPECT_EQ(Out(p).played(), 9000);
}

TEST_F(AuraPlayerTest, SetDataWhilePlayingIsRefusedAndPlaybackGoesOnThroughAPause) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(1, 9000));
  MwAuraPlayer* p = Make();
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYING));
  mwtest::ErrorCapture errors;
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  EXPECT_TRUE(errors.Has("E2009010611")) << errors.Dump();
  // The pause reaches the voice at the next step and is taken back.
  mwAuraPlayer_Pause(p, 1);
  Pass();
  EXPECT_EQ(mwAuraPlayer_IsPaused(p), 1);
  EXPECT_TRUE(Out(p).paused);
  mwAuraPlayer_Pause(p, 0);
  Pass();
  EXPECT_FALSE(Out(p).paused);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  EXPECT_EQ(Out(p).played(), 9000);
}

TEST_F(AuraPlayerTest, OverlappingCallOnABusyPlayerIsRefusedNotWaitedFor) {
  // The status-change callback runs inside mwAuraPlayer_Start, while the
  // player is marked busy: a second call on it must be refused.
  const Bytes data = EncodeHqa(mwtest::TwoTones(1, 3000));
  MwAuraPlayer* p = Make();
  mwAuraPlayer_SetStatusChangeCallback(
      p,
      [](void*, MwAuraPlayer* player) {
        if (mwAuraPlayer_GetStatus(player) == MW_AURA_PLAYER_STATUS_PREP) mwAuraPlayer_Stop(player);
      },
      nullptr);
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwtest::ErrorCapture errors;
  mwAuraPlayer_Start(p);
  EXPECT_TRUE(errors.Has("E2009031702:Thread-unsafe function has been executed in parallel."))
      << errors.Dump();
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));  // the stop had no effect
}

TEST_F(AuraPlayerTest, DestroyingAPlayingPlayerStopsItFirst) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(2, 30000));
  MwAuraPlayer* p = Make();
  const int32_t players = mwAura_GetPlayerCount();
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYING));
  mwtest::CapturedVoice& out = Out(p);
  players_.clear();
  mwAuraPlayer_Destroy(p);
  EXPECT_EQ(mwAura_GetPlayerCount(), players - 1);
  EXPECT_GE(out.stop_calls, 1);
  EXPECT_TRUE(out.destroyed);
  EXPECT_LT(out.played(), 30000);
}

TEST_F(AuraPlayerTest, ConfigurationLimitsAndWorkSizes) {
  mwtest::ErrorCapture errors;
  const MwAuraPlayerConfig nine{9, kRate, 0, kCaptureRenderer, 0};
  EXPECT_EQ(mwAuraPlayer_CalculateWorkSizeForStandardPlayer(&nine), -1);
  EXPECT_TRUE(errors.Has("E2010121310:[max_channels=9] is not supported.")) << errors.Dump();
  const MwAuraPlayerConfig bad_type{2, kRate, 0, 0, 0};  // output slot 0 does not exist
  EXPECT_EQ(mwAuraPlayer_CreateStandardPlayer(&bad_type, nullptr, 0), nullptr);
  EXPECT_TRUE(errors.Has("E2013050702")) << errors.Dump();
  EXPECT_EQ(mwAuraPlayer_PackConfig(nullptr), (2u << 24) | (1u << 30) | (2u << 20) | 48000u);

  // A caller's work area: too small is refused, the exact size works.
  const MwAuraPlayerConfig config{2, kRate, 0, kCaptureRenderer, 0};
  const int32_t size = mwAuraPlayer_CalculateWorkSizeForStandardPlayer(&config);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> work(static_cast<size_t>(size) + 1);
  EXPECT_EQ(mwAuraPlayer_CreateStandardPlayer(&config, work.data() + 1, size - 1), nullptr);
  EXPECT_TRUE(errors.Has("E2009011912")) << errors.Dump();
  MwAuraPlayer* p = mwAuraPlayer_CreateStandardPlayer(&config, work.data() + 1, size);
  ASSERT_NE(p, nullptr);
  const Bytes data = EncodeHqa(mwtest::TwoTones(2, 3000));
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  ASSERT_TRUE(RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND));
  mwAuraPlayer_Destroy(p);
}

// Calls from a game thread while the server steps: the shared fields are
// atomic or under the library lock (the thread-sanitizer build checks it).
// The data requests switch codecs, so the steps re-arm the player for
// chained data while the game thread reads its status.
TEST_F(AuraPlayerTest, GameThreadCallsRaceTheServerSafely) {
  const Bytes data = EncodeHqa(mwtest::TwoTones(2, 40000));
  const Bytes other = EncodeApx(mwtest::TwoTones(2, 4000));
  MwAuraPlayer* p = Make();
  Observer& o = Observe(p);
  o.on_request = [&](MwAuraPlayer* player, int32_t n) {
    const Bytes& next = n % 2 == 0 ? other : data;
    if (n < 4) mwAuraPlayer_SetData(player, next.data(), static_cast<int32_t>(next.size()));
  };
  mwAuraPlayer_SetData(p, data.data(), static_cast<int32_t>(data.size()));
  mwAuraPlayer_Start(p);
  std::atomic<bool> done{false};
  std::thread game([&] {
    for (int32_t i = 0; !done.load(); ++i) {
      mwAuraPlayer_SetVolume(p, (i % 10) / 10.0f);
      mwAuraPlayer_Pause(p, 0);
      mwAuraPlayer_SetFrequencyRatio(p, 1.0f);
      (void)mwAuraPlayer_GetStatus(p);
      int32_t rate = 0;
      (void)mwAuraPlayer_GetNumPlayedSamples(p, &rate);
      std::this_thread::yield();
    }
  });
  // A thread that only reads the status (no other call orders it with the
  // server): once playing, the chain never shows it preparing.
  bool prep_after_playing = false;
  std::thread poller([&] {
    bool playing = false;
    while (!done.load()) {
      const int32_t status = mwAuraPlayer_GetStatus(p);
      playing = playing || status == MW_AURA_PLAYER_STATUS_PLAYING;
      prep_after_playing = prep_after_playing || (playing && status == MW_AURA_PLAYER_STATUS_PREP);
    }
  });
  const bool ended = RunUntilStatus(p, MW_AURA_PLAYER_STATUS_PLAYEND);
  done.store(true);
  game.join();
  poller.join();
  ASSERT_TRUE(ended);
  EXPECT_FALSE(prep_after_playing);
  EXPECT_EQ(Out(p).played(), 40000);  // the last chained data, from its own voice start
  EXPECT_EQ(Out(p).start_calls, 5);
  EXPECT_EQ(o.statuses, (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
