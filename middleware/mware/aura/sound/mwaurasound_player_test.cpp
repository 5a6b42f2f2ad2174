#include "middleware/mware/aura/sound/mwaurasound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "middleware/mware/aura/sound/mwaurasound_testbed.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

class SoundPlayerTest : public mwtest::SoundTestbed {
 protected:
  // A playback info whose set asks for the test pool.
  MwAuraExPlaybackInfo* NewPlayback() {
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
    EXPECT_NE(info, nullptr);
    mwAuraExPlaybackInfo_SetParameter(info, MW_AURAEX_PARAM_VOICE_POOL, kPoolId);
    return info;
  }
  int32_t StartSound(MwAuraSoundPlayer* player, MwAuraExPlaybackInfo* info,
                     const std::vector<int16_t>& pcm) {
    mwAuraSoundPlayer_SetOwnerPlayback(player, info, mwAuraExPlaybackInfo_GetId(info));
    mwtest::ErrorCapture errors;
    AddPcmSlot(player, pcm);
    const int32_t id =
        mwAuraSoundPlayer_CreateSound(player, mwAuraExPlaybackInfo_GetParameterSet(info), 1, 0);
    mwAuraSoundPlayer_ReturnAllSlots(player);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    return id;
  }
};

TEST_F(SoundPlayerTest, SoundRunsThroughItsStatesToTheEndAndItsIdGoesStale) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(mwAuraSoundPlayer_GetStatus(p), MW_AURA_SOUND_STATUS_STOP);
  MwAuraExPlaybackInfo* info = NewPlayback();
  const std::vector<int16_t> pcm = Pcm(150);
  const int32_t free_sounds = mwAuraSoundPlayer_GetNumFreeSounds();
  const int32_t id = StartSound(p, info, pcm);
  ASSERT_GE(id, 0);
  EXPECT_EQ(id & 1, 1);
  EXPECT_EQ(mwAuraSoundPlayer_GetLastSoundId(p), id);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumElements(id), 1);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundStatus(p, id), MW_AURA_SOUND_STATUS_PREP);
  EXPECT_EQ(mwAuraSoundPlayer_GetStatus(p), MW_AURA_SOUND_STATUS_PREP);
  mwAuraSoundPlayer_JoinServerList(p);

  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundStatus(p, id) == 2; }));
  EXPECT_EQ(mwAuraSoundPlayer_GetStatus(p), MW_AURA_SOUND_STATUS_PLAYING);
  MwAuraPlayer* voice = mwAuraSoundPlayer_GetFirstVoice(id);
  ASSERT_NE(voice, nullptr);
  const int64_t t0 = mwAuraSoundPlayer_GetSoundTime(id);
  EXPECT_GE(t0, 0);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundTime(id) >= t0 + 40; }));

  // The data runs out: the element ends, the sound is released.
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetNumSounds(p) == 0; }));
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundStatus(p, id), MW_AURA_SOUND_STATUS_PLAYEND);
  EXPECT_EQ(mwAuraSoundPlayer_GetStatus(p), MW_AURA_SOUND_STATUS_PLAYEND);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundTime(id), -1);
  EXPECT_EQ(mwAuraSoundPlayer_GetFirstVoice(id), nullptr);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumFreeSounds(), free_sounds);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);

  // The record is reused by the next sound; the old id stays dead.
  const int32_t next = StartSound(p, info, pcm);
  ASSERT_GE(next, 0);
  EXPECT_EQ(next >> 16, id >> 16);
  EXPECT_NE(next, id);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundTime(id), -1);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundStatusById(id), MW_AURA_SOUND_STATUS_PLAYEND);
  PlayerBox fresh;
  MakePlayer(&fresh);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundStatus(fresh.player, id), MW_AURA_SOUND_STATUS_STOP);
  mwAuraSoundPlayer_Destroy(p, 2);
  EXPECT_EQ(mwAuraSoundPlayer_GetServerList(p), -1);
  mwAuraExPlaybackInfo_Destroy(info);
}

// The feeder of a sound's first voice: hands over one further block.
struct SoundFeeder {
  const std::vector<int16_t>* next = nullptr;
  std::atomic<int32_t> calls{0};
  static void OnData(void* user, MwAuraPlayer* voice) {
    auto* f = static_cast<SoundFeeder*>(user);
    if (f->calls.fetch_add(1) == 0)
      mwAuraPlayer_SetData(voice, f->next->data(),
                           static_cast<int32_t>(f->next->size() * sizeof(int16_t)));
  }
};

TEST_F(SoundPlayerTest, FirstVoiceAsksTheTrampolineForMoreData) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  MwAuraExPlaybackInfo* info = NewPlayback();
  const std::vector<int16_t> first = Pcm(100);
  const std::vector<int16_t> second = Pcm(250);
  SoundFeeder feeder;
  feeder.next = &second;
  mwAuraSoundPlayer_SetDataRequestTrampoline(p, SoundFeeder::OnData, &feeder);
  const int32_t id = StartSound(p, info, first);
  ASSERT_GE(id, 0);
  mwAuraSoundPlayer_JoinServerList(p);
  int64_t last_time = 0;
  ASSERT_TRUE(StepUntil([&] {
    const int64_t t = mwAuraSoundPlayer_GetSoundTime(id);
    if (t >= 0) last_time = t;
    return t < 0;
  }));
  EXPECT_GE(feeder.calls.load(), 1);
  // Both blocks played: the sound ran well past the first one.
  EXPECT_GE(last_time, 280);
  mwAuraSoundPlayer_LeaveServerList(p);
  mwAuraExPlaybackInfo_Destroy(info);
}

TEST_F(SoundPlayerTest, CreationFailuresGiveMinusOneAndKeepThePools) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  MwAuraExPlaybackInfo* info = NewPlayback();
  const int32_t free_sounds = mwAuraSoundPlayer_GetNumFreeSounds();
  mwtest::ErrorCapture errors;

  // No pending slot.
  EXPECT_EQ(mwAuraSoundPlayer_CreateSound(p, mwAuraExPlaybackInfo_GetParameterSet(info), 1, 0), -1);
  // A slot whose format no pool plays: no element, the sound goes back.
  const std::vector<int16_t> pcm = Pcm(50);
  const int32_t slot = AddPcmSlot(p, pcm);
  mwAuraSoundPlayer_SetSlotFormat(slot, MW_AURA_FORMAT_BIT_HQA);
  EXPECT_EQ(mwAuraSoundPlayer_CreateSound(p, mwAuraExPlaybackInfo_GetParameterSet(info), 1, 0), -1);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumFreeSounds(), free_sounds);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 0);
  mwAuraSoundPlayer_ReturnAllSlots(p);

  // Two wave-bank locations with a null bank or a negative id add nothing.
  MwAuraSoundSourceArgs pair{};
  pair.swb_pair.swb = nullptr;
  pair.swb_pair.second_swb = nullptr;
  EXPECT_EQ(mwAuraSoundPlayer_AddSlot(p, MW_AURA_SOUND_SOURCE_SWB_PAIR, &pair), -1);
  EXPECT_TRUE(errors.Has("E2015052122")) << errors.Dump();
  EXPECT_EQ(mwAuraSoundPlayer_GetNumPendingSlots(p), 0);

  // The slot pool runs dry with a warning naming the configuration member.
  const int32_t free_slots = mwAuraSoundPlayer_GetNumFreeSlots();
  for (int32_t i = 0; i < free_slots; ++i) ASSERT_GE(AddPcmSlot(p, pcm), 0);
  MwAuraSoundSourceArgs memory{};
  memory.memory.data = pcm.data();
  memory.memory.size = 4;
  EXPECT_EQ(mwAuraSoundPlayer_AddSlot(p, MW_AURA_SOUND_SOURCE_MEMORY, &memory), -1);
  EXPECT_TRUE(errors.Has("W2009120702")) << errors.Dump();
  mwAuraSoundPlayer_ReturnAllSlots(p);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumFreeSlots(), free_slots);
  mwAuraExPlaybackInfo_Destroy(info);
}

TEST_F(SoundPlayerTest, SlotKindsSetTheStreamingBitAndSettersIgnoreBadIndexes) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  static const char kPath[] = "a.hqa";
  struct Case {
    int32_t kind;
    bool streaming;
  };
  for (const Case& c :
       {Case{MW_AURA_SOUND_SOURCE_MEMORY, false}, Case{MW_AURA_SOUND_SOURCE_FILE, true},
        Case{MW_AURA_SOUND_SOURCE_CONTENT, true}, Case{MW_AURA_SOUND_SOURCE_SAMPLES, false},
        Case{MW_AURA_SOUND_SOURCE_RAW_PCM_FLOAT, false}}) {
    MwAuraSoundSourceArgs args{};
    args.file.path = kPath;
    const int32_t slot = mwAuraSoundPlayer_AddSlot(p, c.kind, &args);
    ASSERT_GE(slot, 0) << c.kind;
    const uint32_t spec = mwAuraSoundPlayer_GetSlotSpec(slot);
    EXPECT_EQ(mwAuraSoundSpec_Streaming(spec), c.streaming ? 1 : 0) << c.kind;
    EXPECT_EQ(mwAuraSoundSpec_Rate(spec), 24000);
    EXPECT_EQ(mwAuraSoundSpec_Channels(spec), 1);
    mwAuraSoundPlayer_SetSlotChannels(slot, 6);
    mwAuraSoundPlayer_SetSlotSamplingRate(slot, 44100);
    mwAuraSoundPlayer_SetSlotSoundRenderer(slot, 2);
    const uint32_t changed = mwAuraSoundPlayer_GetSlotSpec(slot);
    EXPECT_EQ(mwAuraSoundSpec_Channels(changed), 6);
    EXPECT_EQ(mwAuraSoundSpec_Rate(changed), 44100);
    EXPECT_EQ(mwAuraSoundSpec_Renderer(changed), 2);
    EXPECT_EQ(mwAuraSoundSpec_Streaming(changed), c.streaming ? 1 : 0);
  }
  mwAuraSoundPlayer_SetSlotFormat(-1, 4);
  mwAuraSoundPlayer_SetSlotChannels(kMaxVirtualVoices, 2);
  EXPECT_EQ(mwAuraSoundPlayer_GetSlotSpec(kMaxVirtualVoices), 0u);
  mwAuraSoundPlayer_ReturnAllSlots(p);
}

TEST_F(SoundPlayerTest, StartOffsetCountsInThePlayTimeAndAVoiceErrorMarksThePlayer) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  MwAuraExPlaybackInfo* info = NewPlayback();
  mwAuraExPlaybackInfo_SetParameter(info, MW_AURA_SOUND_PARAM_START_OFFSET, 500.0f);
  const std::vector<int16_t> pcm = Pcm(3000);
  const int32_t id = StartSound(p, info, pcm);
  ASSERT_GE(id, 0);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundTime(id), 500);
  // Raw PCM cannot start from an offset: the voice fails, the element
  // reports it and the sound goes.
  mwtest::ErrorCapture errors;
  mwAuraSoundPlayer_JoinServerList(p);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetNumSounds(p) == 0; }));
  EXPECT_TRUE(errors.Has("E2010012801")) << errors.Dump();
  EXPECT_EQ(mwAuraSoundPlayer_HasError(p), 1);
  EXPECT_EQ(mwAuraSoundPlayer_GetStatus(p), MW_AURA_SOUND_STATUS_ERROR);
  mwAuraSoundPlayer_ClearError(p);
  EXPECT_EQ(mwAuraSoundPlayer_GetStatus(p), MW_AURA_SOUND_STATUS_PLAYEND);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);
  mwAuraSoundPlayer_LeaveServerList(p);
  mwAuraExPlaybackInfo_Destroy(info);
}

TEST_F(SoundPlayerTest, PausedSoundKeepsItsPlayTime) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  MwAuraExPlaybackInfo* info = NewPlayback();
  const std::vector<int16_t> pcm = Pcm(3000);
  const int32_t id = StartSound(p, info, pcm);
  ASSERT_GE(id, 0);
  mwAuraSoundPlayer_JoinServerList(p);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundTime(id) >= 20; }));

  mwAuraSoundPlayer_SetPauseBits(id, 1, 1);
  EXPECT_EQ(mwAuraSoundPlayer_GetPauseBits(id), 1);
  Step();
  const int64_t before = mwAuraSoundPlayer_GetSoundTime(id);
  // Two seconds of AuraEx clock pass (the clock takes them in steps of at
  // most its largest step).
  for (int32_t i = 0; i < 125; ++i) {
    shift_us.fetch_add(16000);
    Step();
  }
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundTime(id), before);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundStatus(p, id), MW_AURA_SOUND_STATUS_PLAYING);

  mwAuraSoundPlayer_SetPauseBits(id, 1, 0);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundTime(id) > before + 10; }));
  // Resumed time runs on from where it stood, not from the clock.
  EXPECT_LT(mwAuraSoundPlayer_GetSoundTime(id), before + 1500);

  // The held bit is set and cleared on its own.
  mwAuraSoundPlayer_SetPauseBits(id, 2, 3);
  EXPECT_EQ(mwAuraSoundPlayer_GetPauseBits(id), 2);
  mwAuraSoundPlayer_SetPauseBits(id, 3, 0);
  EXPECT_EQ(mwAuraSoundPlayer_GetPauseBits(id), 0);
  mwAuraSoundPlayer_StopAll(p, 2);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundTime(id), -1);
  mwAuraSoundPlayer_LeaveServerList(p);
  mwAuraExPlaybackInfo_Destroy(info);
}

TEST_F(SoundPlayerTest, SyncedTimeStaysInsideItsShrinkingWindow) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  mwAuraSoundPlayer_SetSampleSynced(p, 1);
  MwAuraExPlaybackInfo* info = NewPlayback();
  const std::vector<int16_t> pcm = Pcm(3000);
  const int32_t id = StartSound(p, info, pcm);
  ASSERT_GE(id, 0);
  mwAuraSoundPlayer_JoinServerList(p);
  const int32_t list = mwAuraSoundPlayer_GetServerList(p);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundStatus(p, id) == 2; }));
  // Before samples are decoded the time is the start offset.
  int64_t previous_window = -1;
  int32_t checked = 0;
  // Clock steps of varying size, against the sample time of the voice as
  // it stands while the sound list runs.
  static const int64_t kShifts[] = {0, 3000, 40000, 1000, 0, 25000, 7000};
  for (int32_t i = 0; i < 90; ++i) {
    Step();
    shift_us.fetch_add(kShifts[i % 7]);
    mwAuraEx_Lock();
    mwAuraExClock_Update();
    mwAuraSoundPlayer_ExecuteServerList(list);
    int32_t rate = 0;
    const int64_t n = mwAuraPlayer_GetNumPlayedSamples(mwAuraSoundPlayer_GetFirstVoice(id), &rate);
    const int64_t synced = mwAuraSoundPlayer_GetSoundSyncedTime(id);
    const int64_t window = mwAuraSoundPlayer_GetSoundCorrectionWindow(id);
    mwAuraEx_Unlock();
    if (n <= 0) {
      EXPECT_EQ(synced, 0);
      continue;
    }
    const int64_t sample_us = n * 1000000 / rate;
    EXPECT_LE(std::llabs(synced - sample_us), window) << "step " << i;
    if (previous_window >= 0) {
      EXPECT_LE(window, std::max<int64_t>(previous_window, MW_AURA_SOUND_MAX_SYNC_WINDOW_US));
    }
    previous_window = window;
    ++checked;
  }
  EXPECT_GT(checked, 40);
  EXPECT_LE(previous_window, MW_AURA_SOUND_MAX_SYNC_WINDOW_US);
  mwAuraSoundPlayer_StopAll(p, 2);
  mwAuraSoundPlayer_LeaveServerList(p);
  mwAuraExPlaybackInfo_Destroy(info);
}

TEST_F(SoundPlayerTest, StopsReleaseTheSoundAndItsVoice) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  MwAuraExPlaybackInfo* info = NewPlayback();
  const std::vector<int16_t> pcm = Pcm(3000);
  mwAuraSoundPlayer_JoinServerList(p);
  // Through the player and through the id alone; another player's stop
  // does not reach the sound.
  PlayerBox other;
  MakePlayer(&other);
  for (const bool by_id : {false, true}) {
    const int32_t id = StartSound(p, info, pcm);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundStatus(p, id) == 2; }));
    EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 1);
    mwAuraSoundPlayer_StopSound(other.player, id, 2);
    EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 1);
    if (by_id) {
      mwAuraSoundPlayer_StopSoundById(id, 3);
    } else {
      mwAuraSoundPlayer_StopSound(p, id, 2);
    }
    EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 0);
    EXPECT_EQ(mwAuraSoundPlayer_GetSoundTime(id), -1);
    EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);
  }
  // Stop requests mark the elements; the sounds end with their data and
  // the started flag is cleared.
  const std::vector<int16_t> short_pcm = Pcm(60);
  const int32_t a = StartSound(p, info, short_pcm);
  const int32_t b = StartSound(p, info, short_pcm);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 2);
  mwAuraSoundPlayer_RequestStopAll(p, 2);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetNumSounds(p) == 0; }));
  EXPECT_EQ(mwAuraSoundPlayer_GetStatus(p), MW_AURA_SOUND_STATUS_STOP);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);
  mwAuraSoundPlayer_LeaveServerList(p);
  mwAuraExPlaybackInfo_Destroy(info);
}

TEST_F(SoundPlayerTest, PlayersSpreadOverTheFourServerLists) {
  PlayerBox boxes[6];
  for (PlayerBox& b : boxes) MakePlayer(&b);
  for (PlayerBox& b : boxes) mwAuraSoundPlayer_JoinServerList(b.player);
  // Joining fills the emptiest list, the lowest index on a tie.
  EXPECT_EQ(mwAuraSoundPlayer_GetServerList(boxes[4].player), 0);
  EXPECT_EQ(mwAuraSoundPlayer_GetServerList(boxes[5].player), 1);
  const int32_t expected[4] = {2, 2, 1, 1};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(mwAuraSoundPlayer_GetServerListCount(i), expected[i]);
  mwAuraSoundPlayer_JoinServerList(boxes[0].player);  // already in one
  EXPECT_EQ(mwAuraSoundPlayer_GetServerListCount(0), 2);
  mwAuraSoundPlayer_LeaveServerList(boxes[1].player);
  mwAuraSoundPlayer_LeaveServerList(boxes[1].player);
  EXPECT_EQ(mwAuraSoundPlayer_GetServerListCount(1), 1);
  EXPECT_EQ(mwAuraSoundPlayer_GetServerList(boxes[1].player), -1);
  {
    // Finalising the module while lists have members reports it.
    mwtest::ErrorCapture errors;
    mwAuraSoundPlayer_FinalizeModule();
    EXPECT_EQ(errors.Count("E2018022299"), 4) << errors.Dump();
  }
  for (PlayerBox& b : boxes) mwAuraSoundPlayer_Destroy(b.player, 2);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(mwAuraSoundPlayer_GetServerListCount(i), 0);
}

}  // namespace

namespace {

// The movie engine's pool identifiers (0x10000000, 0x10000001, ...) lie
// above 2^24: each playback must reach the pool it names, not its
// neighbour.
TEST_F(SoundPlayerTest, NeighbouringLargePoolIdentifiersReachTheirOwnPools) {
  constexpr int32_t kNextPoolId = kPoolId + 1;
  MwAuraSoundRawPcmPoolConfig pc{};
  mwAuraSoundVoicePool_SetDefaultRawPcmConfig(&pc);
  pc.identifier = kNextPoolId;
  pc.num_voices = 1;
  pc.player.sampling_rate = kRate;
  pc.player.sound_renderer_type = MW_AURA_VOICE_OUTPUT_DEFAULT;
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraSoundVoicePool_CalculateRawPcmWorkSize(&pc)));
  MwAuraSoundVoicePoolHn next_pool =
      mwAuraSoundVoicePool_AllocateRawPcm(&pc, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(next_pool, nullptr);

  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  const std::vector<int16_t> pcm = Pcm(400);
  mwtest::ErrorCapture errors;
  int32_t sounds[2] = {};
  MwAuraExPlaybackInfo* infos[2] = {};
  const int32_t ids[2] = {kNextPoolId, kPoolId};
  for (int32_t i = 0; i < 2; ++i) {
    infos[i] = mwAuraExPlaybackInfo_Create(nullptr);
    ASSERT_NE(infos[i], nullptr);
    mwAuraExPlaybackInfo_SetParameterInt(infos[i], MW_AURAEX_PARAM_VOICE_POOL, ids[i]);
    sounds[i] = StartSound(p, infos[i], pcm);
    ASSERT_GE(sounds[i], 0);
  }
  mwAuraSoundPlayer_JoinServerList(p);
  ASSERT_TRUE(StepUntil([&] {
    return mwAuraSoundPlayer_GetSoundStatus(p, sounds[0]) == MW_AURA_SOUND_STATUS_PLAYING &&
           mwAuraSoundPlayer_GetSoundStatus(p, sounds[1]) == MW_AURA_SOUND_STATUS_PLAYING;
  })) << errors.Dump();
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraSoundPlayer_GetFirstVoice(sounds[0]),
            mwAuraSoundVoicePool_GetVoice(next_pool, 0));
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(next_pool), 1);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 1);
  mwAuraEx_Unlock();
  EXPECT_FALSE(errors.Has("W2010072211")) << errors.Dump();

  mwAuraSoundPlayer_Destroy(p, 2);
  for (MwAuraExPlaybackInfo* info : infos) mwAuraExPlaybackInfo_Destroy(info);
  mwAuraEx_Lock();
  mwAuraSoundVoicePool_DestroyRawPcm(next_pool);
  mwAuraEx_Unlock();
}

}  // namespace
