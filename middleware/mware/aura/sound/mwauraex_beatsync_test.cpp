#include "middleware/mware/aura/sound/mwauraex_beatsync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_seqtestbed.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

constexpr uint32_t kBeatRate = 48000;

struct BeatReports {
  static inline std::vector<MwAuraExBeatSyncCallbackInfo> seen;
  static void Report(void*, const MwAuraExBeatSyncCallbackInfo* info) { seen.push_back(*info); }
};

struct BeatBlockSwitches {
  struct Seen {
    MwAuraExPlaybackId source;
    std::string selector;
    std::string label;
  };
  static inline std::vector<Seen> seen;
  static void Report(void*, MwAuraExPlayer*, MwAuraExPlaybackId source, const char* selector,
                     const char* label) {
    seen.push_back(
        {source, selector != nullptr ? selector : "(null)", label != nullptr ? label : "(null)"});
  }
};

class BeatSyncTest : public mwtest::SequencerTestbed {
 protected:
  void SetUp() override {
    SequencerTestbed::SetUp();
    BeatReports::seen.clear();
    mwAuraExBeatSync_SetCallback(BeatReports::Report, nullptr);
  }
  // A state with settings (tempo, beats per bar, mask, start, end).
  MwAuraExBeatSyncInfo* MakeState(std::initializer_list<MwAuraExBeatSyncRow> rows) {
    MwAuraExBeatSyncInfo* state = mwAuraExBeatSync_Create();
    EXPECT_NE(state, nullptr);
    for (const MwAuraExBeatSyncRow& row : rows)
      mwAuraExBeatSync_AddSetting(state, mwAuraExBeatSync_AllocateSetting(), &row);
    return state;
  }
  static MwAuraExBeatSyncRow Row(float tempo, uint8_t beats, uint32_t mask, uint32_t start = 0,
                                 uint32_t end = 0xFFFFFFFE, uint32_t rate = kBeatRate) {
    return MwAuraExBeatSyncRow{tempo, beats, 0, mask, start, end, rate};
  }
  static uint32_t Samples(double seconds) {
    return static_cast<uint32_t>(std::lround(seconds * kBeatRate));
  }
  // A playback with one real sound, held paused as a start waiting for its
  // beat is; its id.
  MwAuraExPlaybackId HeldPlayback() {
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
    EXPECT_NE(info, nullptr);
    mwAuraExPlaybackInfo_SetPauseFlags(info, 2);
    EXPECT_GE(StartSound(info, 1), 0);
    return mwAuraExPlaybackInfo_GetId(info);
  }
  MwAuraExPlaybackId PlayingPlayback() {
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
    EXPECT_GE(StartSound(info), 0);
    return mwAuraExPlaybackInfo_GetId(info);
  }
  static int32_t SoundPauseBits(MwAuraExPlaybackId id) {
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
    return info != nullptr && info->sounds != nullptr
               ? mwAuraSoundPlayer_GetPauseBits(info->sounds->sound_id)
               : -1;
  }
  static bool WaitStatus(MwAuraExPlaybackId id, int32_t status) {
    return StepUntil([&] { return mwAuraExPlayback_GetStatus(id) == status; });
  }
  MwAuraExBeatSyncJob* Job(int32_t kind, MwAuraExPlaybackId target) {
    MwAuraExBeatSyncJob* job = mwAuraExBeatSync_AllocateJob();
    EXPECT_NE(job, nullptr);
    job->kind = kind;
    job->target = target;
    return job;
  }
};

TEST_F(BeatSyncTest, PositionsBecomeBarBeatAndProgress) {
  struct Case {
    double seconds;
    uint32_t bar;
    uint32_t beat;
    float progress;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0.0f}, {1.5, 0, 3, 0.0f}, {2.25, 1, 0, 0.5f},
      {0.9, 0, 1, 0.8f}, {8.1, 4, 0, 0.2f},
  };
  mwAuraEx_Lock();
  MwAuraExBeatSyncInfo* state = MakeState({Row(120.0f, 4, 0xF)});
  for (const Case& c : cases) {
    mwAuraExBeatSync_Execute(state, Samples(c.seconds), 0.0f, nullptr);
    MwAuraExBeatSyncPosition p{};
    ASSERT_EQ(mwAuraExBeatSync_GetPosition(state, &p), 1);
    EXPECT_EQ(p.bar, c.bar) << c.seconds;
    EXPECT_EQ(p.beat, c.beat) << c.seconds;
    EXPECT_NEAR(p.progress, c.progress, 1e-3) << c.seconds;
    EXPECT_EQ(p.tempo, 120.0f);
  }
  // A tempo override replaces the setting's tempo.
  mwAuraExBeatSync_Execute(state, Samples(1.5), 60.0f, nullptr);
  MwAuraExBeatSyncPosition p{};
  mwAuraExBeatSync_GetPosition(state, &p);
  EXPECT_EQ(p.beat, 1u);
  EXPECT_NEAR(p.progress, 0.5f, 1e-3);
  mwAuraExBeatSync_Destroy(state);
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, OnlyBeatsInTheMaskAreReported) {
  struct Case {
    uint32_t mask;
    uint8_t beats;
    std::vector<uint32_t> reported_beats;
  };
  const Case cases[] = {
      {0b0001, 4, {0, 0}},
      {0b1010, 4, {1, 3, 1, 3}},
      {0b1111, 4, {0, 1, 2, 3, 0, 1, 2, 3}},
      {0b1, 1, {0, 0, 0, 0, 0, 0, 0, 0}},  // one beat per bar: every bar is a new beat
  };
  mwAuraEx_Lock();
  for (const Case& c : cases) {
    BeatReports::seen.clear();
    MwAuraExBeatSyncInfo* state = MakeState({Row(120.0f, c.beats, c.mask)});
    for (int32_t ms = 0; ms < 4000; ms += 10)
      mwAuraExBeatSync_Execute(state, Samples(ms / 1000.0), 0.0f, nullptr);
    std::vector<uint32_t> beats;
    for (const auto& r : BeatReports::seen) beats.push_back(r.beat);
    EXPECT_EQ(beats, c.reported_beats) << "mask " << c.mask;
    mwAuraExBeatSync_Destroy(state);
  }
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, TheSettingHoldingThePositionApplies) {
  mwAuraEx_Lock();
  MwAuraExBeatSyncInfo* state = MakeState(
      {Row(120.0f, 4, 0xF, 0, Samples(2.0) - 1), Row(60.0f, 2, 0x3, Samples(2.0), Samples(4.0))});
  mwAuraExBeatSync_Execute(state, Samples(1.5), 0.0f, nullptr);
  MwAuraExBeatSyncPosition p{};
  mwAuraExBeatSync_GetPosition(state, &p);
  EXPECT_EQ(p.beat, 3u);
  // The second range: its own start and tempo.
  mwAuraExBeatSync_Execute(state, Samples(3.5), 0.0f, nullptr);
  mwAuraExBeatSync_GetPosition(state, &p);
  EXPECT_EQ(p.tempo, 60.0f);
  EXPECT_EQ(p.bar, 0u);
  EXPECT_EQ(p.beat, 1u);
  EXPECT_NEAR(p.progress, 0.5f, 1e-3);
  const size_t reports = BeatReports::seen.size();
  // Outside every range: nothing reported, the counts stay.
  mwAuraExBeatSync_Execute(state, Samples(9.0), 0.0f, nullptr);
  mwAuraExBeatSync_Execute(state, 0xFFFFFFFF, 0.0f, nullptr);
  MwAuraExBeatSyncPosition after{};
  mwAuraExBeatSync_GetPosition(state, &after);
  EXPECT_EQ(after.beat, 1u);
  EXPECT_EQ(after.tempo, 60.0f);
  EXPECT_EQ(BeatReports::seen.size(), reports);
  mwAuraExBeatSync_Destroy(state);
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, SettingsThatCannotPlaceAPositionNeverDivide) {
  const MwAuraExBeatSyncRow rows[] = {
      Row(0.0f, 4, 0xF),
      Row(120.0f, 0, 0xF),
      Row(120.0f, 4, 0xF, 0, 0xFFFFFFFE, 0),
      Row(std::numeric_limits<float>::quiet_NaN(), 4, 0xF),
      Row(-30.0f, 4, 0xF),
      Row(120.0f, 255, 0xFFFFFFFF),  // beats past 31 are never sync points
  };
  mwAuraEx_Lock();
  for (const MwAuraExBeatSyncRow& row : rows) {
    BeatReports::seen.clear();
    MwAuraExBeatSyncInfo* state = MakeState({row});
    for (int32_t s = 0; s < 40; ++s)
      mwAuraExBeatSync_Execute(state, Samples(s * 0.5 + 16.0), 0.0f, nullptr);
    for (const auto& r : BeatReports::seen) EXPECT_LT(r.beat, 32u);
    mwAuraExBeatSync_Destroy(state);
  }
  // A setting with tempo 0 still runs under a tempo override.
  BeatReports::seen.clear();
  MwAuraExBeatSyncInfo* state = MakeState({Row(0.0f, 4, 0x1)});
  mwAuraExBeatSync_Execute(state, Samples(0.0), 120.0f, nullptr);
  EXPECT_EQ(BeatReports::seen.size(), 1u);
  mwAuraExBeatSync_Destroy(state);
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, AStartWaitsForItsBeatAndAStopWaitsForTheStart) {
  mwAuraEx_Lock();
  const MwAuraExPlaybackId target = HeldPlayback();
  const MwAuraExPlaybackId running = PlayingPlayback();
  MwAuraExBeatSyncInfo* state = MakeState({Row(120.0f, 4, 0x1)});
  mwAuraExBeatSync_QueueJob(state, Job(MW_AURAEX_BEAT_JOB_START, target));
  mwAuraExBeatSync_QueueJob(state, Job(MW_AURAEX_BEAT_JOB_STOP, running));
  // First beat: the target is still preparing, so both jobs wait.
  ASSERT_EQ(mwAuraExPlayback_GetStatus(target), MW_AURAEX_PLAYBACK_STATUS_PREP);
  mwAuraExBeatSync_Execute(state, Samples(0.0), 0.0f, nullptr);
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 2);
  mwAuraEx_Unlock();
  ASSERT_TRUE(WaitStatus(target, MW_AURAEX_PLAYBACK_STATUS_PLAYING));
  ASSERT_TRUE(WaitStatus(running, MW_AURAEX_PLAYBACK_STATUS_PLAYING));
  mwAuraEx_Lock();
  EXPECT_NE(SoundPauseBits(target) & 1, 0) << "held until its beat";
  // A beat outside the mask releases nothing.
  mwAuraExBeatSync_Execute(state, Samples(0.5), 0.0f, nullptr);
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 2);
  mwAuraExBeatSync_Execute(state, Samples(2.0), 0.0f, nullptr);
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 0);
  EXPECT_EQ(SoundPauseBits(target) & 1, 0) << "resumed on the beat";
  EXPECT_EQ(mwAuraExPlaybackInfo_GetPauseFlags(mwAuraExPlaybackInfo_FromId(target)), 0u);
  mwAuraEx_Unlock();
  EXPECT_TRUE(WaitStatus(running, MW_AURAEX_PLAYBACK_STATUS_REMOVED));
  mwAuraEx_Lock();
  mwAuraExBeatSync_Destroy(state);
  mwAuraExPlaybackInfo_Destroy(mwAuraExPlaybackInfo_FromId(target));
  mwAuraExPlaybackInfo_Destroy(mwAuraExPlaybackInfo_FromId(running));
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, ASecondStartReplacesTheFirstAndCancelStopsWaitingTargets) {
  mwAuraEx_Lock();
  const MwAuraExPlaybackId first = HeldPlayback();
  const MwAuraExPlaybackId second = HeldPlayback();
  MwAuraExBeatSyncInfo* state = MakeState({Row(120.0f, 4, 0x1)});
  mwAuraExBeatSync_QueueJob(state, Job(MW_AURAEX_BEAT_JOB_START, first));
  mwAuraExBeatSync_QueueJob(state, Job(MW_AURAEX_BEAT_JOB_START, second));
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 1);
  mwAuraEx_Unlock();
  EXPECT_TRUE(WaitStatus(first, MW_AURAEX_PLAYBACK_STATUS_REMOVED)) << "the first was stopped";
  ASSERT_TRUE(WaitStatus(second, MW_AURAEX_PLAYBACK_STATUS_PLAYING));
  mwAuraEx_Lock();
  mwAuraExBeatSync_CancelStarts(state);
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 0);
  mwAuraEx_Unlock();
  EXPECT_TRUE(WaitStatus(second, MW_AURAEX_PLAYBACK_STATUS_REMOVED));
  mwAuraEx_Lock();
  // Destroying a state carries out what still waits: the stop happens.
  const MwAuraExPlaybackId running = PlayingPlayback();
  mwAuraExBeatSync_QueueJob(state, Job(MW_AURAEX_BEAT_JOB_STOP, running));
  mwAuraExBeatSync_Destroy(state);
  mwAuraEx_Unlock();
  EXPECT_TRUE(WaitStatus(running, MW_AURAEX_PLAYBACK_STATUS_REMOVED));
  mwAuraEx_Lock();
  for (MwAuraExPlaybackId id : {first, second, running})
    mwAuraExPlaybackInfo_Destroy(mwAuraExPlaybackInfo_FromId(id));
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, PlaybackStopsOnTheBeatGoThroughTheState) {
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_GE(StartSound(info), 0);
  const MwAuraExPlaybackId id = mwAuraExPlaybackInfo_GetId(info);
  info->beat_sync = MakeState({Row(120.0f, 4, 0x1)});
  auto* state = static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync);
  mwAuraExBeatSync_Execute(state, Samples(0.1), 0.0f, info);
  mwAuraExPlaybackInfo_Stop(info, 1, 7);  // on the next beat
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 1);
  mwAuraEx_Unlock();
  ASSERT_TRUE(WaitStatus(id, MW_AURAEX_PLAYBACK_STATUS_PLAYING));
  mwAuraEx_Lock();
  mwAuraExBeatSync_Execute(state, Samples(2.0), 0.0f, info);
  ASSERT_FALSE(BeatReports::seen.empty());
  EXPECT_EQ(BeatReports::seen.back().id, id);
  EXPECT_EQ(BeatReports::seen.back().bar, 1u);
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 0);
  mwAuraEx_Unlock();
  EXPECT_TRUE(WaitStatus(id, MW_AURAEX_PLAYBACK_STATUS_REMOVED));
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Destroy(info);  // the state goes with it
  mwAuraEx_Unlock();
  mwAuraEx_Lock();
  std::vector<MwAuraExBeatSyncInfo*> states;
  while (MwAuraExBeatSyncInfo* s = mwAuraExBeatSync_Create()) states.push_back(s);
  EXPECT_EQ(static_cast<int32_t>(states.size()), kMaxVirtualVoices);
  for (MwAuraExBeatSyncInfo* s : states) mwAuraExBeatSync_Destroy(s);
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, TheServerStepFollowsThePlayingSoundAndStopsOnTheBeat) {
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_GE(StartSound(info), 0);
  const MwAuraExPlaybackId id = mwAuraExPlaybackInfo_GetId(info);
  // 600 beats per minute: a beat every 100 ms of the 200 ms sound; only the
  // second beat of a bar is a sync point.
  info->beat_sync = MakeState({Row(600.0f, 4, 0b0010)});
  mwAuraExBeatSync_QueueJob(static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync),
                            Job(MW_AURAEX_BEAT_JOB_STOP, id));
  mwAuraEx_Unlock();
  ASSERT_TRUE(StepUntil([&] { return !BeatReports::seen.empty(); }));
  EXPECT_EQ(BeatReports::seen[0].beat, 1u);
  EXPECT_EQ(BeatReports::seen[0].bar, 0u);
  EXPECT_EQ(BeatReports::seen[0].id, id);
  EXPECT_NEAR(BeatReports::seen[0].tempo, 600.0f, 1e-3);
  // The stop waited for that beat and then took the sound.
  EXPECT_TRUE(WaitStatus(id, MW_AURAEX_PLAYBACK_STATUS_REMOVED));
  EXPECT_EQ(BeatReports::seen.size(), 1u);
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Destroy(info);
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, ATransitionOnItsBeatResumesTheTargetAndNamesSelectorAndLabel) {
  BeatBlockSwitches::seen.clear();
  mwAuraExBeatSync_SetBlockTransitionCallback(BeatBlockSwitches::Report, nullptr);
  mwAuraEx_Lock();
  const MwAuraExPlaybackId target = HeldPlayback();
  mwAuraExPlaybackInfo_FromId(target)->transition_wait = 1;
  mwAuraEx_Unlock();
  ASSERT_TRUE(WaitStatus(target, MW_AURAEX_PLAYBACK_STATUS_PLAYING));
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_GE(StartSound(info), 0);
  const MwAuraExPlaybackId source = mwAuraExPlaybackInfo_GetId(info);
  // A beat every 100 ms of the 200 ms sound; the second beat is the sync point.
  info->beat_sync = MakeState({Row(600.0f, 4, 0b0010)});
  auto* state = static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync);
  int32_t next_block = 0;
  MwAuraExBeatSyncJob* job = Job(MW_AURAEX_BEAT_JOB_TRANSITION, target);
  job->source = source;
  job->block = &next_block;
  job->selector = "Intensity";
  job->label = "High";
  mwAuraExBeatSync_QueueJob(state, job);
  EXPECT_NE(SoundPauseBits(target) & 1, 0) << "held until the beat";
  mwAuraEx_Unlock();
  ASSERT_TRUE(StepUntil([&] { return !BeatBlockSwitches::seen.empty(); }));
  mwAuraEx_Lock();
  ASSERT_EQ(BeatBlockSwitches::seen.size(), 1u);
  EXPECT_EQ(BeatBlockSwitches::seen[0].source, source);
  EXPECT_EQ(BeatBlockSwitches::seen[0].selector, "Intensity");
  EXPECT_EQ(BeatBlockSwitches::seen[0].label, "High");
  EXPECT_EQ(mwAuraExBeatSync_GetBlock(state), &next_block) << "the state remembers the block";
  EXPECT_EQ(mwAuraExBeatSync_GetNumJobs(state), 0);
  EXPECT_EQ(SoundPauseBits(target) & 1, 0) << "resumed on the beat";
  mwAuraExBeatSync_SetBlockTransitionCallback(nullptr, nullptr);
  mwAuraExPlaybackInfo_Destroy(info);
  mwAuraExPlaybackInfo_Destroy(mwAuraExPlaybackInfo_FromId(target));
  mwAuraEx_Unlock();
}

TEST_F(BeatSyncTest, EmptyPoolsWarnAndGiveNothing) {
  mwAuraEx_Lock();
  mwtest::ErrorCapture errors;
  std::vector<MwAuraExBeatSyncInfo*> states;
  std::vector<MwAuraExBeatSyncJob*> jobs;
  std::vector<MwAuraExBeatSyncTransition*> settings;
  while (MwAuraExBeatSyncInfo* s = mwAuraExBeatSync_Create()) states.push_back(s);
  while (MwAuraExBeatSyncJob* j = mwAuraExBeatSync_AllocateJob()) jobs.push_back(j);
  while (MwAuraExBeatSyncTransition* t = mwAuraExBeatSync_AllocateSetting()) settings.push_back(t);
  EXPECT_EQ(jobs.size(), 2 * states.size());
  EXPECT_EQ(settings.size(), states.size());
  for (const char* code : {"W2013061709", "W2013061809", "W2014111009"})
    EXPECT_EQ(errors.Count(code), 1) << code << errors.Dump();
  for (auto* s : states) mwAuraExBeatSync_Destroy(s);
  for (auto* j : jobs) mwAuraExBeatSync_FreeJob(j);
  for (auto* t : settings) mwAuraExBeatSync_FreeSetting(t);
  mwAuraEx_Unlock();
}

}  // namespace
