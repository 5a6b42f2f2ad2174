#include "middleware/mware/reel/mwreel_sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "middleware/mware/aura/sound/mwaurasound_testbed.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// A decoder stand-in: channel c of sample i carries c + i / 2^20, so every
// sample says which channel and which position it is; it runs dry after
// `total` samples per channel.
struct MovieSource {
  int32_t total = 0;
  std::atomic<int32_t> given{0};
  static int32_t OnPcm(void* user, int32_t channels, float* const* data, int32_t samples) {
    auto* s = static_cast<MovieSource*>(user);
    const int32_t start = s->given.load();
    const int32_t n = std::min(samples, s->total - start);
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < n; ++i)
        data[c][i] = static_cast<float>(c) + static_cast<float>(start + i) / 1048576.0f;
    s->given.store(start + n);
    return n;
  }
};

// Checks, on the voice, every decoded block: the plane each source channel
// must land in, and positions without gaps or repeats.
struct VoiceCheck {
  const int32_t* plane_of = nullptr;  // source channel -> plane
  std::atomic<int32_t> next{0};
  std::atomic<int32_t> faults{0};
  static void OnBlock(void* user, int32_t, int32_t channels, int32_t samples, float* const* data) {
    auto* v = static_cast<VoiceCheck*>(user);
    int32_t next = v->next.load();
    for (int32_t i = 0; i < samples; ++i, ++next) {
      for (int32_t c = 0; c < channels; ++c) {
        const float expect = static_cast<float>(c) + static_cast<float>(next) / 1048576.0f;
        if (data[v->plane_of[c]][i] != expect) v->faults.fetch_add(1);
      }
    }
    v->next.store(next);
  }
};

class ReelSoundTest : public mwtest::SoundTestbed {
 protected:
  void SetUp() override {
    mwAuraEx_InstallStandardModules();
    SoundTestbed::SetUp();
    // The movie outputs make pools of their own from the first movie
    // identifier on; the rig's pool would shadow the first.
    mwAuraEx_Lock();
    mwAuraSoundVoicePool_Unregister(pool_);
    mwAuraEx_Unlock();
    mwAuraSoundVoicePool_FreeVoices(pool_);
    pool_ = nullptr;
    mwReelSound_InitializeLayer();
    resource_ = mwReelSound_CreateSharedResource(1);
    ASSERT_NE(resource_, nullptr);
  }
  void TearDown() override {
    mwReelSound_DestroySharedResource(resource_);
    SoundTestbed::TearDown();
    mwAuraEx_RemoveStandardModules();
  }
  // An output made for (channels, rate) on the default output, fed by source.
  MwReelSoundOutput* Output(int32_t channels, MovieSource* source) {
    MwReelSoundOutput* o = mwReelSound_CreateOutput(resource_);
    EXPECT_NE(o, nullptr);
    mwReelSoundOutput_SetSoundRendererType(o, MW_AURA_VOICE_OUTPUT_DEFAULT);
    EXPECT_GT(mwReelSoundOutput_CalculateWorkSize(o, channels, kRate), 0);
    EXPECT_EQ(mwReelSoundOutput_Create(o, channels, kRate), 1);
    mwReelSoundOutput_SetFloatCallback(o, MovieSource::OnPcm, source);
    return o;
  }
  static int64_t TimeMs(MwReelSoundOutput* o) {
    int64_t t = 0;
    int64_t unit = 0;
    mwReelSoundOutput_GetTime(o, &t, &unit);
    EXPECT_EQ(unit, 1000);
    return t;
  }
  MwReelSoundResource* resource_ = nullptr;
};

TEST_F(ReelSoundTest, MainAndSubAudioPlayThroughTheirOwnPoolsFedOnRequest) {
  static constexpr int32_t kStereo[] = {0, 1};
  static constexpr int32_t kSurround[] = {0, 1, 4, 5, 2, 3};
  MovieSource main_audio;
  main_audio.total = kRate * 4 / 10;
  MovieSource sub_audio;
  sub_audio.total = kRate * 3 / 10;
  MwReelSoundOutput* main_out = Output(2, &main_audio);
  MwReelSoundOutput* sub_out = Output(6, &sub_audio);
  // Identifiers above 2^24 must reach the voice choice exactly.
  EXPECT_EQ(mwReelSoundOutput_GetPoolIdentifier(main_out), 0x10000000);
  EXPECT_EQ(mwReelSoundOutput_GetPoolIdentifier(sub_out), 0x10000001);
  VoiceCheck main_check;
  main_check.plane_of = kStereo;
  VoiceCheck sub_check;
  sub_check.plane_of = kSurround;
  mwAuraPlayer_SetFilterCallback(mwReelSoundOutput_GetPoolPlayer(main_out), VoiceCheck::OnBlock,
                                 &main_check);
  mwAuraPlayer_SetFilterCallback(mwReelSoundOutput_GetPoolPlayer(sub_out), VoiceCheck::OnBlock,
                                 &sub_check);
  mwReelSoundOutput_SetVolume(main_out, 0.5f);  // kept, applied at the start
  EXPECT_EQ(TimeMs(main_out), 0);

  mwtest::ErrorCapture errors;
  mwReelSoundOutput_Start(main_out);
  mwReelSoundOutput_Start(sub_out);
  EXPECT_EQ(mwReelSoundOutput_GetStatus(main_out), 1) << errors.Dump();
  EXPECT_EQ(mwReelSoundOutput_GetStatus(sub_out), 1) << errors.Dump();
  EXPECT_NE(mwReelSoundOutput_GetPlaybackId(main_out), mwReelSoundOutput_GetPlaybackId(sub_out));
  EXPECT_EQ(mwReelSoundOutput_GetVolume(main_out), 0.5f);
  mwReelSoundOutput_SetPan(main_out, 1, -0.5f);
  EXPECT_EQ(mwReelSoundOutput_GetPan(main_out, 1), -0.5f);

  // The movie reads its clock every frame; it never runs back.
  int64_t clock = 0;
  ASSERT_TRUE(StepUntil([&] {
    const int64_t t = TimeMs(main_out);
    EXPECT_GE(t, clock);
    clock = t;
    return mwReelSoundOutput_GetStatus(main_out) == 0 && mwReelSoundOutput_GetStatus(sub_out) == 0;
  })) << errors.Dump();
  // Everything the sources gave was played, in order, in the right planes.
  EXPECT_EQ(main_audio.given.load(), main_audio.total);
  EXPECT_EQ(sub_audio.given.load(), sub_audio.total);
  EXPECT_EQ(main_check.next.load(), main_audio.total);
  EXPECT_EQ(sub_check.next.load(), sub_audio.total);
  EXPECT_EQ(main_check.faults.load(), 0);
  EXPECT_EQ(sub_check.faults.load(), 0);
  // The clock stays at the end of the audio.
  EXPECT_GE(TimeMs(main_out), 350);
  EXPECT_LE(TimeMs(main_out), 450);
  mwReelSoundOutput_Destroy(sub_out);
  mwReelSoundOutput_Destroy(main_out);
}

// Outputs of more than six channels: centre and LFE still move behind the
// surrounds, and channels 6 and 7 keep their own planes (the permutation
// and the send levels cover all eight channels).
TEST_F(ReelSoundTest, SevenAndEightChannelOutputsKeepEveryChannelInItsPlane) {
  static constexpr int32_t kPlanes[] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (const int32_t channels : {7, 8}) {
    SCOPED_TRACE(channels);
    MovieSource source;
    source.total = kRate / 5;
    MwReelSoundOutput* o = Output(channels, &source);
    VoiceCheck check;
    check.plane_of = kPlanes;
    mwAuraPlayer_SetFilterCallback(mwReelSoundOutput_GetPoolPlayer(o), VoiceCheck::OnBlock, &check);
    for (int32_t c = 0; c < channels; ++c) mwReelSoundOutput_SetSendLevel(o, c, c, 1.0f);
    mwtest::ErrorCapture errors;
    mwReelSoundOutput_Start(o);
    EXPECT_EQ(mwReelSoundOutput_GetStatus(o), 1) << errors.Dump();
    for (int32_t c = 0; c < channels; ++c) {
      float level = -1.0f;
      // Channel c to speaker c: parameter 15 + 8c + c.
      EXPECT_EQ(mwAuraExPlayback_GetParameterFloat32(mwReelSoundOutput_GetPlaybackId(o), 15 + 9 * c,
                                                     &level),
                1);
      EXPECT_EQ(level, 1.0f);
    }
    ASSERT_TRUE(StepUntil([&] { return mwReelSoundOutput_GetStatus(o) == 0; })) << errors.Dump();
    EXPECT_EQ(check.next.load(), source.total);
    EXPECT_EQ(check.faults.load(), 0);
    EXPECT_EQ(errors.Count("E"), 0) << errors.Dump();
    mwReelSoundOutput_Destroy(o);
  }
}

TEST_F(ReelSoundTest, RefusedSettingsAndStartsReportAndMarkTheOutput) {
  EXPECT_EQ(mwReelSound_CreateSharedResource(0), nullptr);
  EXPECT_EQ(mwReelSound_CreateOutput(nullptr), nullptr);
  MwReelSoundOutput* unsized = mwReelSound_CreateOutput(resource_);
  EXPECT_EQ(mwReelSoundOutput_Create(unsized, 2, kRate), 0);
  mwReelSoundOutput_Destroy(unsized);

  MovieSource source;
  source.total = kRate;
  MwReelSoundOutput* o = Output(2, &source);
  {
    mwtest::ErrorCapture errors;
    mwReelSoundOutput_SetPan(o, 2, 0.0f);
    EXPECT_EQ(mwReelSoundOutput_GetPan(o, 2), 0.0f);
    mwReelSoundOutput_SetMxrRackId(o, 128);
    EXPECT_TRUE(errors.Has("E2017060723")) << errors.Dump();
    EXPECT_TRUE(errors.Has("E2017060709")) << errors.Dump();
    EXPECT_TRUE(errors.Has("E2017060701")) << errors.Dump();
  }
  // Ambisonic audio needs a rack no one makes: the start fails for good.
  mwtest::ErrorCapture errors;
  mwReelSoundOutput_SetAmbisonics(o, 1);
  mwReelSoundOutput_Start(o);
  EXPECT_TRUE(errors.Has("E2017060703")) << errors.Dump();
  EXPECT_EQ(mwReelSoundOutput_GetStatus(o), 2);
  EXPECT_EQ(mwReelSoundOutput_GetPlaybackId(o), MW_AURAEX_PLAYBACK_ID_NONE);
  mwReelSoundOutput_Destroy(o);
}

// The audio server on its own thread feeds the output while the movie's
// thread reads the clock, changes the volume and speed, pauses, and at the
// end destroys the output mid-play.
TEST_F(ReelSoundTest, ServerThreadFeedsWhileTheMovieThreadDrivesTheOutput) {
  MovieSource source;
  source.total = kRate * 30;
  MwReelSoundOutput* o = Output(2, &source);
  std::atomic<bool> run{true};
  std::thread server([&] {
    while (run.load()) {
      mwAuraEx_ExecuteServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  mwReelSoundOutput_Start(o);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int64_t last = 0;
  bool paused = false;
  for (int32_t i = 0; std::chrono::steady_clock::now() < end && TimeMs(o) < 300; ++i) {
    const int64_t t = TimeMs(o);
    EXPECT_GE(t, last);
    last = t;
    mwReelSoundOutput_SetVolume(o, (i & 1) != 0 ? 0.25f : 0.75f);
    mwReelSoundOutput_SetSpeed(o, 1, 1);
    if (i % 50 == 25) {
      paused = !paused;
      mwReelSoundOutput_Pause(o, paused ? 1 : 0);
    }
    EXPECT_NE(mwReelSoundOutput_GetStatus(o), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  mwReelSoundOutput_Pause(o, 0);
  EXPECT_GE(TimeMs(o), 300);
  EXPECT_GT(source.given.load(), kRate / 4);
  mwReelSoundOutput_Destroy(o);
  run.store(false);
  server.join();
}

}  // namespace
