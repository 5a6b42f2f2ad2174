#include "middleware/mware/aura/auraex/mwauraex_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwaurasound_testbed.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// The movie engine's player configuration: the audio-synced timer on.
constexpr MwAuraExPlayerConfig kMovieConfig{0, 1, 0, 8, 1, 1};

// Hands its blocks, one per data request, to the voice that asks; records
// the ids and voices it was called with.
struct PlayerFeeder {
  std::vector<std::vector<int16_t>> blocks;
  std::atomic<int32_t> next{0};
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> wrong_ids{0};
  std::atomic<MwAuraExPlaybackId> expected{MW_AURAEX_PLAYBACK_ID_NONE};
  static void OnData(void* user, MwAuraExPlaybackId id, MwAuraPlayer* voice) {
    auto* f = static_cast<PlayerFeeder*>(user);
    f->calls.fetch_add(1);
    if (id != f->expected.load() || voice == nullptr) f->wrong_ids.fetch_add(1);
    const int32_t i = f->next.load();
    if (i >= static_cast<int32_t>(f->blocks.size())) return;
    f->next.store(i + 1);
    mwAuraPlayer_SetData(voice, f->blocks[static_cast<size_t>(i)].data(),
                         static_cast<int32_t>(f->blocks[static_cast<size_t>(i)].size() * 2));
  }
};

class AuraExPlayerTest : public mwtest::SoundTestbed {
 protected:
  void SetUp() override {
    mwAuraEx_InstallStandardModules();
    SoundTestbed::SetUp();
    ASSERT_EQ(mwAuraExPlayer_IsModuleInitialized(), 1);
  }
  void TearDown() override {
    SoundTestbed::TearDown();
    mwAuraEx_RemoveStandardModules();
    EXPECT_EQ(mwAuraExPlayer_IsModuleInitialized(), 0);
  }

  // A player set up as the movie engine sets it: raw PCM of the test pool.
  MwAuraExPlayerHn MoviePlayer(const std::vector<int16_t>& first) {
    MwAuraExPlayerHn p = mwAuraExPlayer_Create(&kMovieConfig, nullptr, 0);
    EXPECT_NE(p, nullptr);
    mwAuraExPlayer_SetFormat(p, MW_AURAEX_FORMAT_RAW_PCM);
    mwAuraExPlayer_SetData(p, first.data(), static_cast<int32_t>(first.size() * 2));
    mwAuraExPlayer_SetSamplingRate(p, kRate);
    mwAuraExPlayer_SetNumChannels(p, 2);
    mwAuraExPlayer_SetVoicePoolIdentifier(p, kPoolId);
    return p;
  }
  static int64_t SyncedMs(MwAuraExPlaybackId id) {
    return mwAuraExPlayback_GetTimeSyncedWithAudio(id);
  }
  static float ReadParameter(MwAuraExPlaybackId id, int32_t parameter, int32_t* found = nullptr) {
    float v = 0.0f;
    const int32_t r = mwAuraExPlayback_GetParameterFloat32(id, parameter, &v);
    if (found != nullptr) *found = r;
    return v;
  }
};

TEST_F(AuraExPlayerTest, RawPcmIsPrimedStartedAndFedFromTheDataRequestCallback) {
  const std::vector<int16_t> first = Pcm(100);
  PlayerFeeder feeder;
  feeder.blocks = {Pcm(100), Pcm(100), Pcm(100)};
  MwAuraExPlayerHn p = MoviePlayer(first);
  mwAuraExPlayer_SetDataRequestCallback(p, PlayerFeeder::OnData, &feeder);
  EXPECT_EQ(mwAuraExPlayer_GetStatus(p), MW_AURAEX_PLAYER_STATUS_STOP);
  EXPECT_EQ(mwAuraExPlayer_GetTime(p), -1);

  mwtest::ErrorCapture errors;
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  feeder.expected.store(id);
  ASSERT_GE(id, 0) << errors.Dump();
  EXPECT_EQ(id & 1, 1);
  EXPECT_EQ(mwAuraExPlayer_GetStatus(p), MW_AURAEX_PLAYER_STATUS_PREP);
  EXPECT_EQ(mwAuraExPlayback_GetStatus(id), MW_AURAEX_PLAYBACK_STATUS_PREP);
  // The move into the active list waits for the server step.
  EXPECT_EQ(mwAuraExPlayer_GetNumActive(), 0);

  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayer_GetStatus(p) == 2; }));
  EXPECT_EQ(mwAuraExPlayer_GetNumActive(), 1);
  EXPECT_EQ(mwAuraExPlayback_GetStatus(id), MW_AURAEX_PLAYBACK_STATUS_PLAYING);
  int64_t samples = 0;
  int32_t rate = 0;
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetNumPlayedSamples(id, &samples, &rate); }));
  EXPECT_EQ(rate, kRate);
  EXPECT_GE(samples, 0);

  // The clock runs on through the fed blocks: far past the first one.
  int64_t last = 0;
  ASSERT_TRUE(StepUntil([&] {
    const int64_t t = SyncedMs(id);
    if (t > last) last = t;
    return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED;
  }));
  EXPECT_GE(last, 300);
  EXPECT_EQ(feeder.next.load(), 3);
  EXPECT_GE(feeder.calls.load(), 3);
  EXPECT_EQ(feeder.wrong_ids.load(), 0);
  EXPECT_GE(mwAuraExPlayer_GetTime(p), 300);

  // Ended by itself: play end, back in the stopped list, voice returned.
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayer_GetNumStopped() == 1; }));
  EXPECT_EQ(mwAuraExPlayer_GetStatus(p), MW_AURAEX_PLAYER_STATUS_PLAYEND);
  EXPECT_EQ(mwAuraExPlayer_GetNumPlaybacks(p), 0);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);
  EXPECT_EQ(SyncedMs(id), -1);
  mwAuraExPlayer_Stop(p, 0);
  EXPECT_EQ(mwAuraExPlayer_GetStatus(p), MW_AURAEX_PLAYER_STATUS_STOP);
  mwAuraExPlayer_Destroy(p);
  EXPECT_EQ(mwAuraExPlayer_GetNumStopped(), 0);
}

TEST_F(AuraExPlayerTest, PlaybackParametersAreSetAndReadBackById) {
  const std::vector<int16_t> pcm = Pcm(3000);
  MwAuraExPlayerHn p = MoviePlayer(pcm);
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetStatus(id) == 2; }));

  mwAuraExPlayback_SetVolume(id, 0.5f);
  mwAuraExPlayback_SetPitch(id, -1200.0f);
  mwAuraExPlayback_SetChannelParameter(id, 1, 0.25f);
  mwAuraExPlayback_SetBusSendLevel(id, 3, 0.75f);
  mwAuraExPlayback_SetSendLevel(id, 1, 2, 0.125f);
  struct Read {
    int32_t parameter;
    float value;
  };
  for (const Read& r : {Read{0, 0.5f}, Read{3, -1200.0f}, Read{2, 0.25f}, Read{105, 0.75f},
                        Read{25, 0.125f}, Read{179, static_cast<float>(kPoolId)}}) {
    int32_t found = 0;
    EXPECT_EQ(ReadParameter(id, r.parameter, &found), r.value) << r.parameter;
    EXPECT_EQ(found, 1) << r.parameter;
  }

  // Refused calls report and change nothing (where a bus 8, or input 8 to
  // output 0, would have landed).
  const float at110 = ReadParameter(id, 110);
  const float at79 = ReadParameter(id, 79);
  struct Refusal {
    std::function<void()> call;
    const char* code;
  };
  const Refusal refusals[] = {
      {[&] { mwAuraExPlayback_SetBusSendLevel(id, 8, 0.5f); }, "E2013081309"},
      {[&] { mwAuraExPlayback_SetSendLevel(id, 8, 0, 0.5f); }, "E2013081307"},
      {[&] { mwAuraExPlayback_SetSendLevel(id, 0, 8, 0.5f); }, "E2013081307"},
      {[&] { mwAuraExPlayback_SetSendLevel(-1, 0, 0, 0.5f); }, "E2013081307"},
      {[&] { mwAuraExPlayback_SetChannelParameter(id, 2, 0.5f); }, "E2013081312"},
      {[&] { mwAuraExPlayback_SetChannelParameter(-1, 0, 0.5f); }, "E2013081311"},
      {[&] { mwAuraExPlayback_GetParameterFloat32(id, 0, nullptr); }, "E2011100732"},
  };
  for (const Refusal& r : refusals) {
    mwtest::ErrorCapture errors;
    r.call();
    EXPECT_TRUE(errors.Has(r.code)) << r.code << errors.Dump();
  }
  EXPECT_EQ(ReadParameter(id, 110), at110);
  EXPECT_EQ(ReadParameter(id, 79), at79);
  int32_t found = 1;

  // An id with no place in a set gives the unset word; an unknown playback
  // the default.
  {
    mwtest::ErrorCapture errors;
    float v = 0.0f;
    EXPECT_EQ(mwAuraExPlayback_GetParameterFloat32(id, 500, &v), 0);
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    EXPECT_EQ(bits, 0x7FFFFFFFu);
    EXPECT_TRUE(errors.Has("E2011100731")) << errors.Dump();
  }
  EXPECT_EQ(ReadParameter(0x7FFF0001, 0, &found), 1.0f);
  EXPECT_EQ(found, 0);

  mwAuraExPlayback_Stop(id);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetStatus(id) == 3; }));
  mwAuraExPlayer_Destroy(p);
}

TEST_F(AuraExPlayerTest, VoicePoolIdentifierReachesThePlaybackExactly) {
  // Above 2^24 a float would lose the low bit and name the neighbour.
  mwAuraEx_Lock();
  mwAuraSoundVoicePool_SetIdentity(pool_, kPoolId + 1, MW_AURA_FORMAT_BIT_RAW_PCM,
                                   mwAuraSoundSpec_Pack(kRate, MW_AURA_VOICE_OUTPUT_DEFAULT, 2, 0));
  mwAuraEx_Unlock();
  const std::vector<int16_t> pcm = Pcm(3000);
  MwAuraExPlayerHn p = MoviePlayer(pcm);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kPoolId + 1);
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0);
  mwAuraEx_Lock();
  MwAuraExParameterSetHn set =
      mwAuraExPlaybackInfo_GetParameterSet(mwAuraExPlaybackInfo_FromId(id));
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(set, MW_AURAEX_PARAM_VOICE_POOL),
            static_cast<uint32_t>(kPoolId + 1));
  mwAuraEx_Unlock();
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetStatus(id) == 2; }));
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 1);
  mwAuraExPlayer_Stop(p, 0);
  mwAuraExPlayer_Destroy(p);
}

TEST_F(AuraExPlayerTest, PausedPlaybackKeepsItsTimeAndStopsAreFinal) {
  const std::vector<int16_t> pcm = Pcm(3000);
  MwAuraExPlayerHn p = MoviePlayer(pcm);
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(StepUntil([&] { return SyncedMs(id) >= 50; }));

  mwAuraExPlayback_Pause(id, 1);
  for (int32_t i = 0; i < 3; ++i) Step();
  const int64_t paused_at = SyncedMs(id);
  for (int32_t i = 0; i < 10; ++i) Step();
  EXPECT_EQ(SyncedMs(id), paused_at);
  mwAuraExPlayback_Resume(id, 7);  // no such mode: still paused
  for (int32_t i = 0; i < 5; ++i) Step();
  EXPECT_EQ(SyncedMs(id), paused_at);
  mwAuraExPlayback_Resume(id, 0);
  ASSERT_TRUE(StepUntil([&] { return SyncedMs(id) > paused_at + 20; }));
  mwAuraExPlayback_Pause(id, 1);
  mwAuraExPlayback_Pause(id, 0);
  ASSERT_TRUE(StepUntil([&] { return SyncedMs(id) > paused_at + 60; }));

  // A player stop is at once; the old id stays removed after its record is
  // used again.
  mwAuraExPlayer_Stop(p, 0);
  EXPECT_EQ(mwAuraExPlayer_GetStatus(p), MW_AURAEX_PLAYER_STATUS_STOP);
  EXPECT_EQ(mwAuraExPlayback_GetStatus(id), MW_AURAEX_PLAYBACK_STATUS_REMOVED);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);
  const MwAuraExPlaybackId again = mwAuraExPlayer_Start(p);
  ASSERT_GE(again, 0);
  EXPECT_NE(again, id);
  EXPECT_EQ(mwAuraExPlayback_GetStatus(id), MW_AURAEX_PLAYBACK_STATUS_REMOVED);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetStatus(again) == 2; }));
  mwAuraExPlayback_StopWithoutReleaseTime(again);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayer_GetStatus(p) == 3; }));
  mwAuraExPlayer_Destroy(p);
}

TEST_F(AuraExPlayerTest, BadArgumentsAreReportedAndChangeNothing) {
  struct NullCall {
    std::function<void()> call;
    const char* code;
  };
  const NullCall nulls[] = {
      {[] { mwAuraExPlayer_Destroy(nullptr); }, "E2010021530"},
      {[] { mwAuraExPlayer_SetData(nullptr, "x", 1); }, "E2010021532"},
      {[] { mwAuraExPlayer_SetFormat(nullptr, 6); }, "E2010021538"},
      {[] { mwAuraExPlayer_SetNumChannels(nullptr, 2); }, "E2010021539"},
      {[] { mwAuraExPlayer_SetSamplingRate(nullptr, 48000); }, "E2010021540"},
      {[] { mwAuraExPlayer_SetSoundRendererType(nullptr, 2); }, "E2013041901"},
      {[] { mwAuraExPlayer_SetMxrRackId(nullptr, 1); }, "E2012061820"},
      {[] { mwAuraExPlayer_SetVoicePoolIdentifier(nullptr, 1); }, "E2010070301"},
      {[] { mwAuraExPlayer_SetSyncPlaybackId(nullptr, 1); }, "E2012080201"},
      {[] { mwAuraExPlayer_SetDataRequestCallback(nullptr, nullptr, nullptr); }, "E2011011201"},
      {[] { EXPECT_EQ(mwAuraExPlayer_Start(nullptr), -1); }, "E2010021536"},
      {[] { EXPECT_EQ(mwAuraExPlayer_GetStatus(nullptr), 4); }, "E2010021545"},
      {[] { mwAuraExPlayer_ResetScfSettings(nullptr); }, "E2018061801"},
      {[] { mwAuraExPlayer_UpdateAll(nullptr); }, "E2010022750"},
  };
  for (const NullCall& n : nulls) {
    mwtest::ErrorCapture errors;
    n.call();
    EXPECT_TRUE(errors.Has(n.code)) << n.code << errors.Dump();
  }

  // Refused values on a player: the player still plays the pool's format.
  const std::vector<int16_t> pcm = Pcm(3000);
  MwAuraExPlayerHn p = MoviePlayer(pcm);
  const NullCall refusals[] = {
      {[&] { mwAuraExPlayer_SetFormat(p, 2); }, "E2010041912"},
      {[&] { mwAuraExPlayer_SetNumChannels(p, 0); }, "E2010021539"},
      {[&] { mwAuraExPlayer_SetNumChannels(p, 128); }, "E2010021539"},
      {[&] { mwAuraExPlayer_SetSamplingRate(p, 0); }, "E2010021540"},
      {[&] { mwAuraExPlayer_SetMxrRackId(p, 128); }, "E2012061820"},
  };
  for (const NullCall& r : refusals) {
    mwtest::ErrorCapture errors;
    r.call();
    EXPECT_TRUE(errors.Has(r.code)) << r.code << errors.Dump();
  }
  // Only the low bits are kept: 66 channels are 2, a rate 2^20 above the
  // pool's is the pool's.
  mwAuraExPlayer_SetNumChannels(p, 66);
  mwAuraExPlayer_SetSamplingRate(p, kRate + (1 << 20));
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0);
  int64_t samples = 0;
  int32_t rate = 0;
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetNumPlayedSamples(id, &samples, &rate); }));
  EXPECT_EQ(rate, kRate);

  // The callback cannot be replaced while the player plays.
  {
    mwtest::ErrorCapture errors;
    mwAuraExPlayer_SetDataRequestCallback(p, PlayerFeeder::OnData, nullptr);
    EXPECT_TRUE(errors.Has("E2011021010")) << errors.Dump();
  }
  mwAuraExPlayer_Stop(p, 0);

  // A cleared source: the start warns and leaves the status alone.
  {
    mwtest::ErrorCapture errors;
    mwAuraExPlayer_SetData(p, nullptr, 4);
    EXPECT_TRUE(errors.Has("E2010021532"));
    EXPECT_EQ(mwAuraExPlayer_Start(p), -1);
    EXPECT_TRUE(errors.Has("W2010021604")) << errors.Dump();
    EXPECT_EQ(mwAuraExPlayer_GetStatus(p), MW_AURAEX_PLAYER_STATUS_STOP);
  }
  mwAuraExPlayer_Destroy(p);
}

TEST_F(AuraExPlayerTest, ReplacedCallbackKeepsTheOldOneAndAnEndedIdGetsNoMoreRequests) {
  const std::vector<int16_t> first = Pcm(3000);
  PlayerFeeder feeder;
  PlayerFeeder other;
  MwAuraExPlayerHn p = MoviePlayer(first);
  mwAuraExPlayer_SetDataRequestCallback(p, PlayerFeeder::OnData, &feeder);
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  feeder.expected.store(id);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayer_GetStatus(p) == 2; }));
  {
    mwtest::ErrorCapture errors;
    mwAuraExPlayer_SetDataRequestCallback(p, PlayerFeeder::OnData, &other);
    EXPECT_TRUE(errors.Has("E2011021010")) << errors.Dump();
  }
  // Stopped playbacks are no longer fed; a new start after the stop gets
  // the new callback.
  mwAuraExPlayer_Stop(p, 0);
  mwAuraExPlayer_SetDataRequestCallback(p, PlayerFeeder::OnData, &other);
  const std::vector<int16_t> short_block = Pcm(60);
  mwAuraExPlayer_SetData(p, short_block.data(), static_cast<int32_t>(short_block.size() * 2));
  const MwAuraExPlaybackId next = mwAuraExPlayer_Start(p);
  other.expected.store(next);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayer_GetStatus(p) == 3; }));
  EXPECT_GE(other.calls.load(), 1);
  EXPECT_EQ(other.wrong_ids.load(), 0);
  EXPECT_EQ(feeder.wrong_ids.load(), 0);
  mwAuraExPlayer_Destroy(p);
}

TEST_F(AuraExPlayerTest, ParameterBlockFeedsNewPlaybacksAndKeepsItsLimits) {
  const std::vector<int16_t> pcm = Pcm(3000);
  MwAuraExPlayerHn p = MoviePlayer(pcm);
  mwAuraExPlayer_SetParameter(p, MW_AURAEX_PARAM_VOLUME, 0.5f);
  mwAuraExPlayer_SetParameter(p, 1000, 0.25f);
  MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  int32_t found = 0;
  EXPECT_EQ(ReadParameter(id, 1000, &found), 0.25f);
  EXPECT_EQ(found, 1);
  // Default bus send: bus 0 at full level.
  EXPECT_EQ(ReadParameter(id, MW_AURAEX_PARAM_BUS_SEND, &found), 1.0f);
  EXPECT_EQ(found, 1);
  // Settings reach running playbacks only through UpdateAll.
  mwAuraExPlayer_SetParameter(p, MW_AURAEX_PARAM_VOLUME, 0.75f);
  EXPECT_EQ(ReadParameter(id, 0), 0.5f);
  mwAuraExPlayer_UpdateAll(p);
  EXPECT_EQ(ReadParameter(id, 0), 0.75f);
  mwAuraExPlayer_Stop(p, 0);

  // After an SCF reset the volume stays, the AISAC control value is gone.
  mwAuraExPlayer_ResetScfSettings(p);
  id = mwAuraExPlayer_Start(p);
  EXPECT_EQ(ReadParameter(id, 0), 0.75f);
  ReadParameter(id, 1000, &found);
  EXPECT_EQ(found, 0);
  mwAuraExPlayer_Stop(p, 0);

  mwtest::ErrorCapture errors;
  for (int32_t i = 0; i < 70; ++i) mwAuraExPlayer_SetParameter(p, 2000 + i, 0.5f);
  EXPECT_TRUE(errors.Has("E2013100924")) << errors.Dump();
  for (int32_t bus = 1; bus < 9; ++bus) mwAuraExPlayer_SetBusSendLevel(p, bus, 0.5f);
  EXPECT_TRUE(errors.Has("E2014080530")) << errors.Dump();
  mwAuraExPlayer_Destroy(p);
}

TEST_F(AuraExPlayerTest, StartWithoutAFreePlaybackRunsThePlayerStepFirst) {
  // Every record but one taken; the player's own playback ends, but no
  // player step retires it.
  std::vector<MwAuraExPlaybackInfo*> taken;
  mwAuraEx_Lock();
  for (int32_t i = 1; i < kMaxVirtualVoices; ++i)
    taken.push_back(mwAuraExPlaybackInfo_Create(nullptr));
  mwAuraEx_Unlock();
  const std::vector<int16_t> pcm = Pcm(100);
  MwAuraExPlayerHn p = MoviePlayer(pcm);
  const MwAuraExPlaybackId ended = mwAuraExPlayer_Start(p);
  ASSERT_GE(ended, 0);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetStatus(ended) == 2; }));
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_PLAYER_STEP, nullptr);
  ASSERT_TRUE(StepUntil([&] { return mwAuraExPlayback_GetStatus(ended) == 3; }));
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_PLAYER_STEP, mwAuraExPlayer_ServerStage);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumFree(), 0);

  // The start runs the step on this thread, which frees the ended record.
  {
    mwtest::ErrorCapture errors;
    const MwAuraExPlaybackId next = mwAuraExPlayer_Start(p);
    EXPECT_GE(next, 0);
    EXPECT_EQ(mwAuraExPlaybackInfo_FromId(ended), nullptr);
    EXPECT_TRUE(errors.Has("W2013051610")) << errors.Dump();
  }
  // With every record in use by others the start fails.
  mwAuraExPlayer_Stop(p, 0);
  mwAuraEx_Lock();
  taken.push_back(mwAuraExPlaybackInfo_Create(nullptr));
  mwAuraEx_Unlock();
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExPlayer_Start(p), -1);
    EXPECT_TRUE(errors.Has("W2013051610")) << errors.Dump();
  }
  mwAuraEx_Lock();
  for (MwAuraExPlaybackInfo* info : taken) mwAuraExPlaybackInfo_Destroy(info);
  mwAuraEx_Unlock();
  mwAuraExPlayer_Destroy(p);
}

// The server runs on its own thread while another thread starts, reads,
// changes, pauses and stops playbacks: the data requests run under the
// low-level library lock while API calls take the AuraEx lock and then the
// library lock, so the request path must never wait for the AuraEx lock.
TEST_F(AuraExPlayerTest, ServerThreadFeedsWhileAnotherThreadControlsThePlayback) {
  std::atomic<bool> run{true};
  std::thread server([&] {
    while (run.load()) {
      mwAuraEx_ExecuteServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  PlayerFeeder feeder;
  for (int32_t i = 0; i < 40; ++i) feeder.blocks.push_back(Pcm(10));
  const std::vector<int16_t> first = Pcm(10);
  MwAuraExPlayerHn p = MoviePlayer(first);
  mwAuraExPlayer_SetDataRequestCallback(p, PlayerFeeder::OnData, &feeder);
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  feeder.expected.store(id);
  ASSERT_GE(id, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int64_t samples = 0;
  int32_t rate = 0;
  float volume = 1.0f;
  while (feeder.next.load() < 40 && std::chrono::steady_clock::now() < end) {
    mwAuraExPlayback_GetTimeSyncedWithAudioMicro(id);
    mwAuraExPlayback_GetNumPlayedSamples(id, &samples, &rate);
    mwAuraExPlayback_SetVolume(id, volume);
    volume = volume > 0.5f ? 0.5f : 1.0f;
    mwAuraExPlayback_GetParameterFloat32(id, 0, &volume);
    mwAuraExPlayer_GetStatus(p);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_EQ(feeder.next.load(), 40);
  EXPECT_EQ(feeder.wrong_ids.load(), 0);
  // Destroyed while the server may be inside a request of its voice.
  mwAuraExPlayer_Destroy(p);
  run.store(false);
  server.join();
}

// The start-up of the game installs the modules; the platform
// initialisation brings them up and its finalisation takes them down.
TEST(AuraExStandardModulesTest, PlatformStartUpBringsThePlayerLayerUpAndDown) {
  mwAura_SetUserAllocator([](void*, size_t size) { return std::malloc(size); },
                          [](void*, void* block) { std::free(block); }, nullptr);
  mwAuraEx_InstallStandardModules();
  MwAuraExPlatformConfig config{};
  mwAuraEx_SetDefaultPlatformConfig(&config);
  config.aura_ex.thread_model = 1;
  config.aura_ex.output_kind = 1;
  {
    mwtest::ErrorCapture errors;
    ASSERT_EQ(mwAuraEx_Initialize(&config, nullptr, 0), 1);
    // The sound layer stands on the library the start-up brought up.
    EXPECT_EQ(errors.Count("W2010062701"), 0) << errors.Dump();
  }
  EXPECT_GT(mwAuraExParameter_GetNumBlocks(), 0);
  EXPECT_EQ(mwAuraSound_IsInitialized(), 1);
  EXPECT_EQ(mwAuraExPlaybackInfo_IsInitialized(), 1);
  EXPECT_EQ(mwAuraExPlayer_IsModuleInitialized(), 1);
  EXPECT_GT(mwAuraSoundPlayer_GetNumFreeSounds(), 0);
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  EXPECT_NE(p, nullptr);
  // A player left behind is destroyed with the layer.
  mwAuraEx_Finalize();
  EXPECT_EQ(mwAuraExPlayer_IsModuleInitialized(), 0);
  EXPECT_EQ(mwAuraExPlaybackInfo_IsInitialized(), 0);
  EXPECT_EQ(mwAuraSound_IsInitialized(), 0);
  EXPECT_EQ(mwAuraExParameter_GetNumBlocks(), 0);
  mwAuraEx_RemoveStandardModules();
  mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
}

}  // namespace
