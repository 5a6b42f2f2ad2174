#include "middleware/mware/aura/sound/mwauraex_playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwaurasound_testbed.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// Category counts kept the way the category layer keeps them.
struct PlaybackCounts {
  static inline std::map<uint16_t, int32_t> linked, playing, active;
  static inline int32_t beat_jobs = 0;
  static inline int32_t last_job_kind = 0;
  static inline int32_t fades = 0;
  static inline uint32_t removed_kinds = 0;
  static inline int32_t removed_reason = 0;
  static inline std::vector<int32_t> stopped_ids;
  static void Adjust(uint16_t c, int32_t l, int32_t p, int32_t a) {
    linked[c] += l;
    playing[c] += p;
    active[c] += a;
  }
  static void QueueBeatJob(MwAuraExPlaybackInfo*, int32_t kind, int32_t) {
    ++beat_jobs;
    last_job_kind = kind;
  }
  static void FadeOut(void*, MwAuraExPlaybackInfo*) { ++fades; }
  static void RemoveBeatJobs(MwAuraExPlaybackInfo*, uint32_t kinds, int32_t reason) {
    removed_kinds = kinds;
    removed_reason = reason;
  }
  // Cue names kept beside the infos, as the cue layer would.
  static inline std::map<const MwAuraExPlaybackInfo*, std::pair<const char*, int32_t>> cues;
  static int32_t CueOf(const MwAuraExPlaybackInfo* info, const char** name, int32_t* index) {
    const auto it = cues.find(info);
    if (it == cues.end()) return 0;
    *name = it->second.first;
    *index = it->second.second;
    return 1;
  }
  static int32_t CallbacksOn(MwAuraExPlayer*) { return 1; }
  static void OnStop(void*, MwAuraExPlaybackId id) { stopped_ids.push_back(id); }
  static void Clear() {
    linked.clear();
    playing.clear();
    active.clear();
    beat_jobs = 0;
    last_job_kind = 0;
    fades = 0;
    removed_kinds = 0;
    removed_reason = 0;
    cues.clear();
    stopped_ids.clear();
  }
};

class PlaybackInfoTest : public mwtest::SoundTestbed {
 protected:
  void SetUp() override {
    SoundTestbed::SetUp();
    PlaybackCounts::Clear();
    hooks_.adjust_category = PlaybackCounts::Adjust;
    hooks_.queue_beat_job = PlaybackCounts::QueueBeatJob;
    hooks_.stop_callbacks_enabled = PlaybackCounts::CallbacksOn;
    hooks_.fade_out = PlaybackCounts::FadeOut;
    hooks_.remove_beat_jobs = PlaybackCounts::RemoveBeatJobs;
    hooks_.cue_of = PlaybackCounts::CueOf;
    mwAuraExPlaybackInfo_SetHooks(&hooks_);
  }
  void TearDown() override {
    mwAuraExPlaybackInfo_SetHooks(nullptr);
    SoundTestbed::TearDown();
  }
  // Starts a sound of `ms` for the info, in the way the player does.
  int32_t StartSound(MwAuraSoundPlayer* player, MwAuraExPlaybackInfo* info,
                     const std::vector<int16_t>& pcm) {
    mwAuraExPlaybackInfo_SetParameter(info, MW_AURAEX_PARAM_VOICE_POOL, kPoolId);
    MwAuraExPlaybackSound* node = mwAuraExPlaybackSound_Allocate();
    EXPECT_NE(node, nullptr);
    mwAuraSoundPlayer_SetOwnerPlayback(player, info, mwAuraExPlaybackInfo_GetId(info));
    mwtest::ErrorCapture errors;
    AddPcmSlot(player, pcm);
    node->sound_id =
        mwAuraSoundPlayer_CreateSound(player, mwAuraExPlaybackInfo_GetParameterSet(info), 1, 0);
    mwAuraSoundPlayer_ReturnAllSlots(player);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    mwAuraExPlaybackInfo_AddSound(info, node);
    return node->sound_id;
  }
  MwAuraExPlaybackHooks hooks_{};
};

TEST_F(PlaybackInfoTest, IdsResolveOnlyWhileTheRecordIsTheSameUse) {
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_NE(info, nullptr);
  const MwAuraExPlaybackId id = mwAuraExPlaybackInfo_GetId(info);
  EXPECT_EQ(id & 1, 1);
  EXPECT_EQ(mwAuraExPlaybackInfo_FromId(id), info);
  mwAuraExPlaybackInfo_Destroy(info);
  EXPECT_EQ(mwAuraExPlaybackInfo_FromId(id), nullptr);
  // The freed record is taken first again, under a new serial.
  MwAuraExPlaybackInfo* again = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_EQ(again, info);
  const MwAuraExPlaybackId new_id = mwAuraExPlaybackInfo_GetId(again);
  EXPECT_EQ(new_id >> 16, id >> 16);
  EXPECT_EQ(new_id, id + 2);
  EXPECT_EQ(mwAuraExPlaybackInfo_FromId(id), nullptr);
  EXPECT_EQ(mwAuraExPlaybackInfo_FromId(new_id), again);
  for (const MwAuraExPlaybackId bad :
       {MW_AURAEX_PLAYBACK_ID_NONE, new_id - 1, new_id + 1,
        static_cast<MwAuraExPlaybackId>(kMaxVirtualVoices << 16 | 1), INT32_MIN})
    EXPECT_EQ(mwAuraExPlaybackInfo_FromId(bad), nullptr) << bad;
  EXPECT_EQ(mwAuraExPlaybackInfo_GetId(nullptr), MW_AURAEX_PLAYBACK_ID_NONE);
  mwAuraExPlaybackInfo_Destroy(again);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumFree(), kMaxVirtualVoices);
}

TEST_F(PlaybackInfoTest, TreeSharesTheRootSetAndReleasesCountsOnce) {
  MwAuraExPlaybackInfo* root = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_NE(root, nullptr);
  MwAuraExPlaybackInfo* child = mwAuraExPlaybackInfo_CreateChild(root);
  MwAuraExPlaybackInfo* grandchild = mwAuraExPlaybackInfo_CreateChild(child);
  ASSERT_NE(grandchild, nullptr);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetDepth(grandchild), 2);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetParent(grandchild), child);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetParameterSet(grandchild),
            mwAuraExPlaybackInfo_GetParameterSet(root));
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumChildren(root), 1);

  for (MwAuraExPlaybackInfo* i : {root, child, grandchild}) {
    EXPECT_EQ(mwAuraExPlaybackInfo_AddCategory(i, 3), 0);
    mwAuraExPlaybackInfo_CountCategories(i);
    mwAuraExPlaybackInfo_CountCategories(i);  // counted once
  }
  EXPECT_EQ(PlaybackCounts::linked[3], 3);
  EXPECT_EQ(PlaybackCounts::playing[3], 3);
  EXPECT_EQ(PlaybackCounts::active[3], 3);

  // A child never destroys the set it shares.
  mwAuraExPlaybackInfo_Destroy(grandchild);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumChildren(child), 0);
  MwAuraExParameterSet* set = mwAuraExPlaybackInfo_GetParameterSet(root);
  mwAuraExPlaybackInfo_SetParameter(child, MW_AURAEX_PARAM_VOLUME, 0.5f);
  float volume = 0;
  ASSERT_EQ(mwAuraExParameter_Get(set, MW_AURAEX_PARAM_VOLUME, &volume), 1);
  EXPECT_FLOAT_EQ(volume, 0.5f);

  // A stop of the root releases the playing counts of the whole tree;
  // destroying it then drops the linked counts, and nothing twice.
  mwAuraExPlaybackInfo_Stop(root, 0, 2);
  EXPECT_EQ(PlaybackCounts::playing[3], 0);
  EXPECT_EQ(PlaybackCounts::active[3], 0);
  EXPECT_EQ(PlaybackCounts::linked[3], 2);
  mwAuraExPlaybackInfo_Destroy(root);
  EXPECT_EQ(PlaybackCounts::linked[3], 0);
  EXPECT_EQ(PlaybackCounts::playing[3], 0);
  EXPECT_EQ(PlaybackCounts::active[3], 0);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumFree(), kMaxVirtualVoices);
}

TEST_F(PlaybackInfoTest, PauseChangesKeepTheActiveCountRight) {
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  mwAuraExPlaybackInfo_AddCategory(info, 1);
  mwAuraExPlaybackInfo_CountCategories(info);
  mwAuraExPlaybackInfo_ChangePause(info, 1, 0, 0);
  EXPECT_EQ(PlaybackCounts::active[1], 1);
  mwAuraExPlaybackInfo_ChangePause(info, 1, 0, 1);
  EXPECT_EQ(PlaybackCounts::active[1], 0);
  mwAuraExPlaybackInfo_ChangePause(info, 1, 1, 0);
  EXPECT_EQ(PlaybackCounts::active[1], 1);
  // Paused uncounted (bit 1): destroying does not touch the counts; leaving
  // it counts again.
  mwAuraExPlaybackInfo_SetPauseFlags(info, 2);
  mwAuraExPlaybackInfo_ChangePause(info, 0, 2, 0);
  mwAuraExPlaybackInfo_SetPauseFlags(info, 0);
  EXPECT_EQ(PlaybackCounts::linked[1], 1);
  EXPECT_EQ(PlaybackCounts::playing[1], 1);
  EXPECT_EQ(PlaybackCounts::active[1], 1);
  mwAuraExPlaybackInfo_Destroy(info);
  EXPECT_EQ(PlaybackCounts::linked[1], 0);
  EXPECT_EQ(PlaybackCounts::playing[1], 0);
  EXPECT_EQ(PlaybackCounts::active[1], 0);
}

TEST_F(PlaybackInfoTest, PlaybackIsPausedAndStoppedThroughItsId) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  mwAuraSoundPlayer_JoinServerList(p);
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  mwAuraExPlaybackInfo_SetStopCallback(info, PlaybackCounts::OnStop, nullptr);
  const MwAuraExPlaybackId id = mwAuraExPlaybackInfo_GetId(info);
  const std::vector<int16_t> pcm = Pcm(3000);
  const int32_t sound = StartSound(p, info, pcm);
  ASSERT_GE(sound, 0);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundTime(sound) >= 20; }));
  EXPECT_EQ(mwAuraExPlaybackInfo_Update(info), 1);

  mwAuraExPlaybackInfo_PauseSounds(mwAuraExPlaybackInfo_FromId(id), 1);
  EXPECT_EQ(mwAuraSoundPlayer_GetPauseBits(sound), 1);
  Step();
  const int64_t paused_at = mwAuraSoundPlayer_GetSoundTime(sound);
  for (int32_t i = 0; i < 10; ++i) Step();
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundTime(sound), paused_at);
  mwAuraExPlaybackInfo_PauseSounds(mwAuraExPlaybackInfo_FromId(id), 0);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundPlayer_GetSoundTime(sound) > paused_at; }));

  // A stop with beat sync asked for, on an info without beat sync, stops
  // at once: the sound ends and the sweep frees its node.
  mwAuraExPlaybackInfo_Stop(mwAuraExPlaybackInfo_FromId(id), 1, 2);
  EXPECT_EQ(PlaybackCounts::beat_jobs, 0);
  ASSERT_EQ(PlaybackCounts::stopped_ids.size(), 1u);
  EXPECT_EQ(PlaybackCounts::stopped_ids[0], id);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundStatusById(sound), MW_AURA_SOUND_STATUS_PLAYEND);
  EXPECT_EQ(mwAuraExPlaybackInfo_Update(info), 0);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumSounds(info), 0);
  mwAuraExPlaybackInfo_Destroy(info);
  EXPECT_EQ(mwAuraExPlaybackInfo_FromId(id), nullptr);
  mwAuraSoundPlayer_LeaveServerList(p);
}

TEST_F(PlaybackInfoTest, ImmediateStopReleasesSoundsOfTheWholeTree) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  mwAuraSoundPlayer_JoinServerList(p);
  MwAuraExPlaybackInfo* root = mwAuraExPlaybackInfo_Create(nullptr);
  MwAuraExPlaybackInfo* child = mwAuraExPlaybackInfo_CreateChild(root);
  const std::vector<int16_t> pcm = Pcm(3000);
  const int32_t a = StartSound(p, root, pcm);
  const int32_t b = StartSound(p, child, pcm);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  Step();
  // Root: its own sound plus the child (its sound + 1).
  EXPECT_EQ(mwAuraExPlaybackInfo_Update(root), 3);
  mwAuraExPlaybackInfo_StopWithoutRelease(root, 3);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 0);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 0);
  // The sweep drops the ended sounds and the emptied child.
  EXPECT_EQ(mwAuraExPlaybackInfo_Update(root), 0);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumChildren(root), 0);
  mwAuraExPlaybackInfo_Destroy(root);
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumFree(), kMaxVirtualVoices);
  mwAuraSoundPlayer_LeaveServerList(p);
}

TEST_F(PlaybackInfoTest, StopGoesThroughTheFaderOrTheNextBeatWhenTheInfoHasThem) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  const std::vector<int16_t> pcm = Pcm(3000);
  int dummy_state = 0;
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  mwAuraExPlaybackInfo_AddCategory(info, 2);
  mwAuraExPlaybackInfo_CountCategories(info);
  ASSERT_GE(StartSound(p, info, pcm), 0);

  // With beat sync: one stop job for the next beat, nothing released yet.
  info->beat_sync = &dummy_state;
  mwAuraExPlaybackInfo_Stop(info, 1, 2);
  EXPECT_EQ(PlaybackCounts::beat_jobs, 1);
  EXPECT_EQ(PlaybackCounts::last_job_kind, 2);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 1);
  EXPECT_EQ(PlaybackCounts::playing[2], 1);
  info->beat_sync = nullptr;

  // With a fader: it fades the info out; the sounds play on under it, the
  // counts are released and pending start and transition jobs removed.
  info->fader = &dummy_state;
  mwAuraExPlaybackInfo_Stop(info, 1, 2);
  EXPECT_EQ(PlaybackCounts::fades, 1);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 1);
  EXPECT_EQ(PlaybackCounts::playing[2], 0);
  EXPECT_EQ(PlaybackCounts::removed_kinds, (1u << 1) | (1u << 7));
  EXPECT_EQ(PlaybackCounts::removed_reason, 41);
  info->fader = nullptr;

  // Neither: the sounds stop now.
  mwAuraExPlaybackInfo_Stop(info, 1, 2);
  EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 0);
  EXPECT_EQ(PlaybackCounts::beat_jobs, 1);
  mwAuraExPlaybackInfo_Destroy(info);
  EXPECT_EQ(PlaybackCounts::linked[2], 0);
}

TEST_F(PlaybackInfoTest, CollectByCueMovesTheMatchingInfosOfATree) {
  MwAuraExPlaybackInfo* root = mwAuraExPlaybackInfo_Create(nullptr);
  MwAuraExPlaybackInfo* a = mwAuraExPlaybackInfo_CreateChild(root);
  MwAuraExPlaybackInfo* b = mwAuraExPlaybackInfo_CreateChild(root);
  MwAuraExPlaybackInfo* c = mwAuraExPlaybackInfo_CreateChild(a);
  PlaybackCounts::cues[a] = {"bgm", 3};
  PlaybackCounts::cues[b] = {"bgm", 4};
  PlaybackCounts::cues[c] = {"bgm", 3};
  MwAuraExPlaybackList playing{};
  for (MwAuraExPlaybackInfo* i : {a, b, c}) mwAuraExPlaybackInfo_LinkCue(i, &playing);
  MwAuraExPlaybackList found{};
  mwAuraExPlaybackInfo_CollectByCue(root, &found, "bgm", 3);
  EXPECT_EQ(found.count, 2);
  EXPECT_EQ(found.head, a);
  EXPECT_EQ(found.tail, c);
  EXPECT_EQ(playing.count, 1);
  EXPECT_EQ(playing.head, b);
  MwAuraExPlaybackList all{};
  mwAuraExPlaybackInfo_CollectByCue(root, &all, nullptr, 0);
  EXPECT_EQ(all.count, 3);
  EXPECT_EQ(found.count, 0);
  EXPECT_EQ(playing.count, 0);
  // Destroying unlinks each info from the list that holds it.
  mwAuraExPlaybackInfo_Destroy(root);
  EXPECT_EQ(all.count, 0);
  EXPECT_EQ(all.head, nullptr);
}

TEST_F(PlaybackInfoTest, PoolsRunDryWithWarningsAndFinalizeReportsLeftovers) {
  mwtest::ErrorCapture errors;
  std::vector<MwAuraExPlaybackInfo*> infos;
  for (int32_t i = 0; i < kMaxVirtualVoices; ++i)
    infos.push_back(mwAuraExPlaybackInfo_Create(nullptr));
  EXPECT_EQ(mwAuraExPlaybackInfo_Create(nullptr), nullptr);
  EXPECT_EQ(mwAuraExPlaybackInfo_CreateChild(infos[0]), nullptr);
  EXPECT_EQ(errors.Count("W2010030305"), 2) << errors.Dump();
  std::vector<MwAuraExPlaybackSound*> sounds;
  for (int32_t i = 0; i < kMaxVirtualVoices; ++i)
    sounds.push_back(mwAuraExPlaybackSound_Allocate());
  EXPECT_EQ(mwAuraExPlaybackSound_Allocate(), nullptr);
  EXPECT_TRUE(errors.Has("W2010030315")) << errors.Dump();
  for (MwAuraExPlaybackSound* s : sounds) mwAuraExPlaybackSound_Free(s);
  mwAuraExPlaybackInfo_AddSound(infos[1], mwAuraExPlaybackSound_Allocate());
  // Finalising with records taken reports both pools and clears them.
  errors.Clear();
  mwAuraExPlaybackInfo_Finalize();
  EXPECT_TRUE(errors.Has("E2010031611")) << errors.Dump();
  EXPECT_TRUE(errors.Has("E2010031612")) << errors.Dump();
  EXPECT_EQ(mwAuraExPlaybackInfo_IsInitialized(), 0);
  EXPECT_EQ(mwAuraExPlaybackInfo_FromId(mwAuraExPlaybackInfo_GetId(infos[0])), nullptr);
}

TEST_F(PlaybackInfoTest, ApiThreadDrivesPlaybacksWhileTheServerRuns) {
  PlayerBox box;
  MakePlayer(&box);
  MwAuraSoundPlayer* p = box.player;
  mwAuraEx_Lock();
  mwAuraSoundPlayer_JoinServerList(p);
  mwAuraEx_Unlock();
  std::atomic<bool> run{true};
  std::thread server([&] {
    while (run.load()) {
      mwAuraEx_ExecuteServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const std::vector<int16_t> pcm = Pcm(400);
  int32_t played = 0;
  for (int32_t round = 0; round < 12; ++round) {
    mwAuraEx_Lock();
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
    ASSERT_NE(info, nullptr);
    const MwAuraExPlaybackId id = mwAuraExPlaybackInfo_GetId(info);
    const int32_t sound = StartSound(p, info, pcm);
    mwAuraEx_Unlock();
    ASSERT_GE(sound, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    mwAuraEx_Lock();
    mwAuraExPlaybackInfo_PauseSounds(mwAuraExPlaybackInfo_FromId(id), round % 2);
    if (mwAuraSoundPlayer_GetSoundStatusById(sound) == MW_AURA_SOUND_STATUS_PLAYING) ++played;
    if (round % 3 == 0) {
      mwAuraExPlaybackInfo_StopWithoutRelease(mwAuraExPlaybackInfo_FromId(id), 3);
    } else {
      mwAuraExPlaybackInfo_Stop(mwAuraExPlaybackInfo_FromId(id), 0, 2);
    }
    mwAuraEx_Unlock();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < end) {
      mwAuraEx_Lock();
      ended = mwAuraExPlaybackInfo_Update(mwAuraExPlaybackInfo_FromId(id)) == 0;
      if (ended) mwAuraExPlaybackInfo_Destroy(mwAuraExPlaybackInfo_FromId(id));
      mwAuraEx_Unlock();
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ended) << "round " << round;
    mwAuraEx_Lock();
    EXPECT_EQ(mwAuraExPlaybackInfo_FromId(id), nullptr);
    mwAuraEx_Unlock();
  }
  run.store(false);
  server.join();
  EXPECT_GT(played, 0);
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraSoundPlayer_GetNumSounds(p), 0);
  mwAuraSoundPlayer_LeaveServerList(p);
  mwAuraEx_Unlock();
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumFree(), kMaxVirtualVoices);
}

}  // namespace
