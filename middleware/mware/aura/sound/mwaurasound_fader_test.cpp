#include "middleware/mware/aura/sound/mwaurasound_fader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwaurasound_testbed.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// The fade curves written out once more, for the expected levels.
float FdCurve(int32_t type, float x) {
  switch (type) {
    case 1:
      return x * x;
    case 2:
      return (2.0f - x) * x;
    case 3:
      return (3.0f - 2.0f * x) * x * x;
    case 4:
      return x <= 0.5f ? 0.5f - 2.0f * (x - 0.5f) * (x - 0.5f)
                       : 0.5f + 2.0f * (x - 0.5f) * (x - 0.5f);
    default:
      return x;
  }
}

// A linear ramp: (t - start) / length of the way from `from` to `to`,
// clamped to the two ends; length 0 jumps at start.
float FdRamp(int32_t t, int32_t start, int32_t length, float from, float to) {
  if (t < start) return from;
  if (length <= 0 || t - start >= length) return to;
  return from + (to - from) * static_cast<float>(t - start) / static_cast<float>(length);
}

// The AuraEx server of the sound test rig, with the players, the fader pool
// and the fader stage installed and the playback hooks of both layers. The
// AuraEx clock is the test's: each frame advances it by the given ms.
class FaderTest : public mwtest::SoundTestbed {
 protected:
  static inline int64_t clock_us = 0;
  static int64_t FdClock(void*) { return clock_us; }

  void SetUp() override {
    mwAuraEx_SetModule(MW_AURAEX_MODULE_FADERS, mwAuraExFader_GetModuleOperations());
    mwAuraEx_SetModule(MW_AURAEX_MODULE_PLAYERS, mwAuraExPlayer_GetModuleOperations());
    mwAuraEx_SetServerStage(MW_AURAEX_STAGE_FADERS, mwAuraFader_ServerStage);
    mwAuraEx_SetServerStage(MW_AURAEX_STAGE_PLAYER_STEP, mwAuraExPlayer_ServerStage);
    hooks_ = MwAuraExPlaybackHooks{};
    mwAuraExPlayer_FillPlaybackHooks(&hooks_);
    mwAuraExFader_FillPlaybackHooks(&hooks_);
    mwAuraExPlaybackInfo_SetHooks(&hooks_);
    clock_us = 1000000;
    mwAuraExClock_SetUserClock(FdClock, nullptr);
    SoundTestbed::SetUp();
    // The first server step takes the clock from its start value; fades
    // then count exactly the time the frames add.
    Frame(0);
  }
  void TearDown() override {
    for (MwAuraExPlayerHn p : players_) mwAuraExPlayer_Destroy(p);
    mwAuraExPlaybackInfo_SetHooks(nullptr);
    mwAuraExClock_SetUserClock(nullptr, nullptr);
    SoundTestbed::TearDown();
  }

  // One server step after the clock moved on by ms, with a little real
  // time for the voices.
  static void Frame(int32_t ms) {
    clock_us += static_cast<int64_t>(ms) * 1000;
    Step();
  }
  template <typename Done>
  static bool FrameUntil(int32_t ms, Done done, int32_t max_frames = 400) {
    for (int32_t i = 0; i < max_frames; ++i) {
      Frame(ms);
      mwAuraEx_Lock();
      const bool ok = done();
      mwAuraEx_Unlock();
      if (ok) return true;
    }
    return false;
  }

  MwAuraExPlayerHn NewPlayer(const std::vector<int16_t>& pcm) {
    MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return nullptr;
    players_.push_back(p);
    mwAuraExPlayer_SetFormat(p, MW_AURAEX_FORMAT_RAW_PCM);
    mwAuraExPlayer_SetNumChannels(p, 2);
    mwAuraExPlayer_SetSamplingRate(p, kRate);
    mwAuraExPlayer_SetVoicePoolIdentifier(p, kPoolId);
    mwAuraExPlayer_SetData(p, pcm.data(), static_cast<int32_t>(pcm.size() * sizeof(int16_t)));
    return p;
  }

  // The real voice playing for a playback (null when none).
  static MwAuraPlayer* VoiceOf(MwAuraExPlaybackId id) {
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
    if (info == nullptr) return nullptr;
    MwAuraExPlaybackSound* s = mwAuraExPlaybackInfo_GetFirstSound(info);
    return s != nullptr ? mwAuraSoundPlayer_GetFirstVoice(s->sound_id) : nullptr;
  }
  static float VolumeOf(MwAuraExPlaybackId id) {
    MwAuraPlayer* v = VoiceOf(id);
    return v != nullptr ? mwAuraPlayer_GetVolume(v) : -1.0f;
  }

  MwAuraExPlaybackHooks hooks_{};
  std::vector<MwAuraExPlayerHn> players_;
  std::vector<uint8_t> pool_work_faders_;  // outlives the core
};

// ---- Engine ----------------------------------------------------------------------

// A target of the engine that records what it is told.
struct FdTarget {
  std::vector<float> volumes;
  int32_t stops = 0;
  int32_t starts = 0;
  bool stopped = true;  // the stopped test
  bool ready = true;    // the ready test
  static void SetVolume(void* t, float v) { static_cast<FdTarget*>(t)->volumes.push_back(v); }
  static void Stop(void* t) { ++static_cast<FdTarget*>(t)->stops; }
  static int32_t IsStopped(void* t) { return static_cast<FdTarget*>(t)->stopped ? 1 : 0; }
  static int32_t IsReady(void* t) { return static_cast<FdTarget*>(t)->ready ? 1 : 0; }
  static void Start(void* t) { ++static_cast<FdTarget*>(t)->starts; }
  float last() const { return volumes.empty() ? -1.0f : volumes.back(); }
};

MwAuraFaderInterface FdInterface(FdTarget* out, FdTarget* in, float out_start, float in_target) {
  MwAuraFaderInterface it{};
  it.fade_out_target = out;
  it.fade_out_start_volume = out_start;
  it.fade_out_set_volume = FdTarget::SetVolume;
  it.fade_out_stop = FdTarget::Stop;
  it.fade_out_is_stopped = FdTarget::IsStopped;
  it.fade_in_target = in;
  it.fade_in_target_volume = in_target;
  it.fade_in_set_volume = FdTarget::SetVolume;
  it.fade_in_is_ready = FdTarget::IsReady;
  it.fade_in_start = FdTarget::Start;
  return it;
}

TEST_F(FaderTest, EngineFollowsTimesOffsetsAndEndDelayFrameByFrame) {
  struct Case {
    const char* name;
    int32_t fade_out_time, fade_in_time, start_offset, end_delay;
    float out_start, in_target;
    int32_t frame_ms;
  } cases[] = {
      {"defaults: fade-in at once", 500, 0, 0, 500, 1.0f, 1.0f, 50},
      {"both ramps", 400, 300, 0, 100, 1.0f, 1.0f, 40},
      {"delayed fade-in", 300, 600, 200, 0, 0.6f, 0.8f, 30},
      {"delayed fade-out", 400, 200, -150, 50, 1.0f, 1.0f, 25},
      {"cut out at once", 0, 100, 0, 120, 1.0f, 1.0f, 20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FdTarget out;
    FdTarget in;
    mwAuraEx_Lock();
    MwAuraFader* f = mwAuraFader_Create(nullptr, 0);
    ASSERT_NE(f, nullptr);
    const MwAuraFaderInterface it = FdInterface(&out, &in, k.out_start, k.in_target);
    mwAuraFader_SetInterface(f, &it);
    mwAuraFader_SetFadeOutTime(f, k.fade_out_time);
    mwAuraFader_SetFadeInTime(f, k.fade_in_time);
    mwAuraFader_SetFadeInStartOffset(f, k.start_offset);
    mwAuraFader_SetFadeOutEndDelay(f, k.end_delay);
    mwAuraFader_Start(f);
    EXPECT_EQ(mwAuraFader_GetState(f), MW_AURA_FADER_STATE_START_REQUESTED);
    mwAuraEx_Unlock();

    const int32_t out_from = k.start_offset < 0 ? -k.start_offset : 0;
    const int32_t in_from = k.start_offset > 0 ? k.start_offset : 0;
    const int32_t stop_at = out_from + k.fade_out_time + k.end_delay;
    const int32_t done_at = std::max(stop_at, in_from + k.fade_in_time);
    int32_t t = 0;
    while (t < done_at + 3 * k.frame_ms) {
      Frame(k.frame_ms);
      t += k.frame_ms;
      SCOPED_TRACE(t);
      // Fade-out: from its start volume to 0 once its offset has passed.
      ASSERT_NEAR(out.last(), FdRamp(t, out_from, k.fade_out_time, k.out_start, 0.0f), 1e-5f);
      // Fade-in: from 0 to its target once its offset has passed.
      const float expected_in =
          k.fade_in_time <= 0 ? k.in_target : FdRamp(t, in_from, k.fade_in_time, 0.0f, k.in_target);
      ASSERT_NEAR(in.last(), t < in_from ? 0.0f : expected_in, 1e-5f);
      EXPECT_EQ(in.starts, t >= in_from && expected_in > 0.0f ? 1 : 0);
      EXPECT_EQ(out.stops, t >= stop_at ? 1 : 0);
      mwAuraEx_Lock();
      EXPECT_EQ(mwAuraFader_GetState(f),
                t >= done_at ? MW_AURA_FADER_STATE_DONE : MW_AURA_FADER_STATE_FADING);
      mwAuraEx_Unlock();
    }
    mwAuraEx_Lock();
    mwAuraFader_Destroy(f);
    mwAuraEx_Unlock();
  }
}

TEST_F(FaderTest, EngineWaitsForReadyAndStoppedHoldsOnPauseAndCapsLongFrames) {
  FdTarget out;
  FdTarget in;
  in.ready = false;
  out.stopped = false;
  mwAuraEx_Lock();
  MwAuraFader* f = mwAuraFader_Create(nullptr, 0);
  ASSERT_NE(f, nullptr);
  const MwAuraFaderInterface it = FdInterface(&out, &in, 1.0f, 1.0f);
  mwAuraFader_SetInterface(f, &it);
  mwAuraFader_SetFadeOutTime(f, 200);
  mwAuraFader_SetFadeInTime(f, 400);
  mwAuraFader_SetFadeOutEndDelay(f, 0);
  mwAuraFader_Start(f);
  mwAuraEx_Unlock();

  // Not ready: nothing moves.
  for (int32_t i = 0; i < 3; ++i) Frame(50);
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraFader_GetState(f), MW_AURA_FADER_STATE_START_REQUESTED);
  EXPECT_EQ(mwAuraFader_GetElapsed(f), 0);
  EXPECT_EQ(out.last(), 1.0f);
  EXPECT_EQ(in.last(), 0.0f);
  in.ready = true;
  mwAuraEx_Unlock();

  // Ready: the fade begins with this frame; a 200 ms frame counts as 67.
  Frame(200);
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraFader_GetState(f), MW_AURA_FADER_STATE_FADING);
  EXPECT_EQ(mwAuraFader_GetElapsed(f), 67);
  EXPECT_NEAR(in.last(), 67.0f / 400.0f, 1e-6f);
  EXPECT_NEAR(out.last(), 1.0f - 67.0f / 200.0f, 1e-6f);
  mwAuraFader_SetPause(f, 1);
  mwAuraEx_Unlock();

  // Paused: time does not count, the levels are held.
  Frame(50);
  Frame(50);
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraFader_GetElapsed(f), 67);
  EXPECT_NEAR(in.last(), 67.0f / 400.0f, 1e-6f);
  mwAuraFader_SetPause(f, 0);
  mwAuraEx_Unlock();

  // The fade-out ends and is stopped once; the fader waits for the stop to
  // take effect even though the fade-in is long over.
  ASSERT_TRUE(FrameUntil(60, [&] { return out.stops == 1 && mwAuraFader_GetElapsed(f) > 500; }));
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraFader_GetState(f), MW_AURA_FADER_STATE_FADING);
  EXPECT_EQ(in.last(), 1.0f);
  out.stopped = true;
  mwAuraEx_Unlock();
  Frame(20);
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraFader_GetState(f), MW_AURA_FADER_STATE_DONE);
  EXPECT_EQ(out.stops, 1);
  mwAuraFader_Stop(f);
  EXPECT_EQ(mwAuraFader_GetState(f), MW_AURA_FADER_STATE_IDLE);
  mwAuraFader_Destroy(f);
  mwAuraEx_Unlock();
}

TEST_F(FaderTest, EngineAndPlayerFaderRefuseBadCalls) {
  mwtest::ErrorCapture errors;
  mwAuraEx_Lock();
  MwAuraFader* f = mwAuraFader_Create(nullptr, 0);
  ASSERT_NE(f, nullptr);
  mwAuraFader_Start(f);  // no interface
  EXPECT_EQ(mwAuraFader_GetState(f), MW_AURA_FADER_STATE_ERROR);
  EXPECT_TRUE(errors.Has("E2010052633:Needs to set the interface.")) << errors.Dump();
  mwAuraFader_SetFadeInTime(f, -1);
  mwAuraFader_SetFadeOutEndDelay(f, -1);
  EXPECT_EQ(mwAuraFader_GetState(nullptr), MW_AURA_FADER_STATE_ERROR);
  mwAuraFader_SetPause(nullptr, 1);
  mwAuraFader_SetFadeInStartOffset(nullptr, 1);
  mwAuraFader_SetFadeOutTime(nullptr, 1);
  mwAuraFader_SetInterface(nullptr, nullptr);
  mwAuraFader_Start(nullptr);
  mwAuraFader_Stop(nullptr);
  for (const char* code :
       {"E2010052503", "E2010052509", "E2010052427", "E2010052426", "E2010052507", "E2010052501",
        "E2010052630", "E2010052631", "E2010052632"}) {
    EXPECT_EQ(errors.Count(std::string(code) + ":Invalid parameter."), 1) << code;
  }
  mwAuraFader_Destroy(f);

  // Player faders: memory below one record, operations without a fader.
  alignas(8) uint8_t small[16];
  EXPECT_EQ(mwAuraExFader_Create(small, sizeof(small)), nullptr);
  EXPECT_TRUE(errors.Has("E2010092703")) << errors.Dump();
  mwAuraEx_Unlock();
  const std::vector<int16_t> pcm = Pcm(100);
  MwAuraExPlayerHn p = NewPlayer(pcm);
  ASSERT_NE(p, nullptr);
  errors.Clear();
  mwAuraExFader_SetFadeOutTime(p, 100);
  mwAuraExFader_SetCurve(nullptr, 1);
  mwAuraExFader_Detach(p);
  mwAuraExFader_Detach(nullptr);
  EXPECT_EQ(errors.Count("E2010092805:Attach the fader before calling this function."), 1);
  EXPECT_EQ(errors.Count("E2010092804:Invalid parameter."), 1);
  EXPECT_EQ(errors.Count("E2010092808:No fader is attached."), 1);
  EXPECT_EQ(errors.Count("E2010092802:Invalid parameter."), 1);
  mwAuraEx_Lock();
  MwAuraExFader* own = mwAuraExFader_Create(nullptr, 0);
  ASSERT_NE(own, nullptr);
  mwAuraExFader_Attach(own, p);
  mwAuraExFader_Attach(own, p);  // a second fader would replace the first
  mwAuraExFader_SetCurve(p, 5);
  mwAuraEx_Unlock();
  EXPECT_EQ(errors.Count("E2010092803:A fader is already attached."), 1);
  EXPECT_EQ(errors.Count("E2010092809:Invalid parameter."), 1);
  mwAuraExFader_Detach(p);
  EXPECT_EQ(mwAuraExPlayer_GetFader(p), nullptr);

  // Pool faders belong to their info and cannot be detached by the caller.
  mwAuraEx_Lock();
  const int32_t free_faders = mwAuraExFader_GetNumFree();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(nullptr);
  ASSERT_NE(info, nullptr);
  MwAuraExFader* pooled = mwAuraExFader_GetOrAllocate(info);
  ASSERT_NE(pooled, nullptr);
  EXPECT_EQ(mwAuraExFader_GetOrAllocate(info), pooled);
  EXPECT_EQ(mwAuraExFader_GetNumFree(), free_faders - 1);
  mwAuraExFader_Attach(pooled, p);
  mwAuraEx_Unlock();
  mwAuraExFader_Detach(p);
  EXPECT_EQ(errors.Count("E2014051205:Can not detach fader that was attached by data."), 1);
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Destroy(info);  // the fader goes back with its info
  EXPECT_EQ(mwAuraExFader_GetNumFree(), free_faders);
  EXPECT_EQ(mwAuraExPlayer_GetFader(p), nullptr);

  // A dry pool is a warning and no fader; finalising with faders in use is
  // reported and still returns them all.
  std::vector<MwAuraExFader*> taken;
  while (MwAuraExFader* f2 = mwAuraExFader_Allocate()) taken.push_back(f2);
  EXPECT_EQ(static_cast<int32_t>(taken.size()), free_faders);
  EXPECT_EQ(errors.Count("W2013121605:Can not allocate fader. (Increase max_faders of "
                         "MwAuraExConfig.)"),
            1);
  mwAuraExFader_Free(taken.back());
  taken.pop_back();
  const int32_t engines = mwAuraFader_GetNumFaders();
  mwAuraExFader_FinalizePool();
  EXPECT_EQ(errors.Count("E2013121605:Library gets finalized though Fader is still used."), 1);
  EXPECT_EQ(mwAuraFader_GetNumFaders(), engines - free_faders);
  // A pool in the test's own work for the rest of the run.
  pool_work_faders_.assign(static_cast<size_t>(mwAuraExFader_CalculatePoolWorkSize(2)), 0);
  ASSERT_EQ(mwAuraExFader_CreatePool(2, pool_work_faders_.data(),
                                     static_cast<int64_t>(pool_work_faders_.size())),
            1);
  EXPECT_EQ(mwAuraExFader_GetNumFree(), 2);
  EXPECT_EQ(mwAuraFader_GetNumFaders(), engines - free_faders + 2);
  mwAuraEx_Unlock();
}

// ---- Player faders over real voices ------------------------------------------------

// Watches one cross-fade of a player fader frame by frame: the time of the
// fade counts from the frame in which the incoming playback became ready.
struct FdWatch {
  int32_t curve;
  int32_t fade_in_time, fade_out_time, start_offset, end_delay;
  float out_from_volume;  // where the outgoing playback starts
  int32_t out_from() const { return start_offset < 0 ? -start_offset : 0; }
  int32_t in_from() const { return start_offset > 0 ? start_offset : 0; }
  int32_t stop_at() const { return out_from() + fade_out_time + end_delay; }
  float out_level(int32_t t) const {
    return FdCurve(curve, FdRamp(t, out_from(), fade_out_time, out_from_volume, 0.0f));
  }
  float in_linear(int32_t t) const {
    return fade_in_time <= 0 ? 1.0f : FdRamp(t, in_from(), fade_in_time, 0.0f, 1.0f);
  }
};

class PlayerFaderTest : public FaderTest {
 protected:
  // A player with an application fader attached and set up.
  MwAuraExPlayerHn FadingPlayer(const FdWatch& w) {
    MwAuraExPlayerHn p = NewPlayer(pcm_);
    if (p == nullptr) return nullptr;
    MwAuraExFader* f = mwAuraExFader_Create(nullptr, 0);
    EXPECT_NE(f, nullptr);
    mwAuraExFader_Attach(f, p);
    mwAuraExFader_SetCurve(p, w.curve);
    mwAuraExFader_SetFadeInTime(p, w.fade_in_time);
    mwAuraExFader_SetFadeOutTime(p, w.fade_out_time);
    mwAuraExFader_SetFadeInStartOffset(p, w.start_offset);
    mwAuraExFader_SetFadeOutEndDelay(p, w.end_delay);
    return p;
  }
  static MwAuraExFader* FaderOf(MwAuraExPlayerHn p) {
    return static_cast<MwAuraExFader*>(mwAuraExPlayer_GetFader(p));
  }
  // Frames until the fader left the start request (the fade's first frame).
  static bool UntilFadeBegins(MwAuraExPlayerHn p, int32_t frame_ms) {
    return FrameUntil(frame_ms, [&] { return mwAuraExFader_IsNotStarting(FaderOf(p)) != 0; });
  }
  // Checks the levels of the real voices frame by frame until the fade is
  // over: `in` rises (held paused until its fade-in begins), `out` falls
  // and is stopped after the fade-out time and the end delay.
  static void CheckCrossFade(MwAuraExPlayerHn p, const FdWatch& w, MwAuraExPlaybackId out,
                             MwAuraExPlaybackId in, int32_t frame_ms) {
    int32_t t = frame_ms;  // the fade's first frame has run
    for (;;) {
      SCOPED_TRACE(t);
      mwAuraEx_Lock();
      const float in_expected = FdCurve(w.curve, w.in_linear(t));
      if (in >= 0) {
        ASSERT_NEAR(VolumeOf(in), in_expected, 1e-5f);
        ASSERT_EQ(mwAuraPlayer_IsPaused(VoiceOf(in)), w.in_linear(t) > 0.0f ? 0 : 1);
      }
      if (out >= 0) {
        if (t < w.stop_at()) {
          ASSERT_EQ(mwAuraExPlayback_GetStatus(out), MW_AURAEX_PLAYBACK_STATUS_PLAYING);
          ASSERT_NEAR(VolumeOf(out), w.out_level(t), 1e-5f);
        } else {
          ASSERT_EQ(mwAuraExPlayback_GetStatus(out), MW_AURAEX_PLAYBACK_STATUS_REMOVED);
        }
      }
      const bool fading = mwAuraExFader_IsFading(FaderOf(p)) != 0;
      mwAuraEx_Unlock();
      const int32_t in_done = in >= 0 ? w.in_from() + w.fade_in_time : 0;
      if (!fading) {
        EXPECT_GE(t, std::max(w.stop_at(), in_done));
        break;
      }
      ASSERT_LT(t, std::max(w.stop_at(), in_done) + 10 * frame_ms);
      Frame(frame_ms);
      t += frame_ms;
    }
  }

  const std::vector<int16_t> pcm_ = Pcm(6000);
};

TEST_F(PlayerFaderTest, EachStartCrossFadesWithThePreviousOneOnRealVoices) {
  struct Case {
    const char* name;
    FdWatch w;
    int32_t frame_ms;
  } cases[] = {
      {"defaults, linear: new one at full volume at once", {0, 0, 500, 0, 500, 1.0f}, 40},
      {"square", {1, 300, 400, 0, 100, 1.0f}, 30},
      {"inverse square, fade-in delayed", {2, 240, 360, 120, 60, 1.0f}, 30},
      {"smooth step, fade-out delayed", {3, 300, 200, -100, 100, 1.0f}, 25},
      {"S curve", {4, 400, 400, 0, 0, 1.0f}, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MwAuraExPlayerHn p = FadingPlayer(k.w);
    ASSERT_NE(p, nullptr);
    const MwAuraExPlaybackId a = mwAuraExPlayer_Start(p);
    ASSERT_GE(a, 0);
    ASSERT_TRUE(FrameUntil(k.frame_ms, [&] { return mwAuraExFader_IsFading(FaderOf(p)) == 0; }));
    mwAuraEx_Lock();
    EXPECT_EQ(VolumeOf(a), 1.0f);
    mwAuraEx_Unlock();

    const MwAuraExPlaybackId b = mwAuraExPlayer_Start(p);
    ASSERT_GE(b, 0);
    mwAuraEx_Lock();
    EXPECT_EQ(mwAuraExFader_GetFadeOutPlayback(FaderOf(p)), a);
    EXPECT_EQ(mwAuraExFader_GetFadeInPlayback(FaderOf(p)), b);
    mwAuraEx_Unlock();
    ASSERT_TRUE(UntilFadeBegins(p, k.frame_ms));
    CheckCrossFade(p, k.w, a, b, k.frame_ms);
    if (HasFatalFailure()) return;
    mwAuraEx_Lock();
    EXPECT_EQ(VolumeOf(b), 1.0f);
    EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 1);  // the old voice went back
    mwAuraEx_Unlock();

    // Detaching stops what plays and leaves the player without fader.
    mwAuraExFader_Detach(p);
    EXPECT_EQ(mwAuraExPlayer_GetFader(p), nullptr);
    ASSERT_TRUE(
        FrameUntil(k.frame_ms, [&] { return mwAuraSoundVoicePool_GetNumOwned(pool_) == 0; }));
  }
}

TEST_F(PlayerFaderTest, StopFadesTheCurrentPlaybackOutFromTheLevelItReached) {
  struct Case {
    const char* name;
    FdWatch w;          // out_from_volume: the level at the stop
    int32_t frames_in;  // frames of the fade-in before the stop
    int32_t frame_ms;
    bool by_id;  // the playback is stopped by its id, not through the player
  } cases[] = {
      {"after a full fade-in", {0, 200, 300, 0, 200, 1.0f}, 20, 20, false},
      {"halfway through the fade-in", {3, 400, 500, 0, 0, 0.5f}, 5, 40, false},
      {"stopped by its id", {1, 100, 400, 0, 100, 1.0f}, 10, 20, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MwAuraExPlayerHn p = FadingPlayer(k.w);
    ASSERT_NE(p, nullptr);
    const MwAuraExPlaybackId a = mwAuraExPlayer_Start(p);
    ASSERT_GE(a, 0);
    ASSERT_TRUE(UntilFadeBegins(p, k.frame_ms));
    for (int32_t i = 1; i < k.frames_in; ++i) Frame(k.frame_ms);
    mwAuraEx_Lock();
    EXPECT_NEAR(mwAuraFader_GetVolume(mwAuraExFader_GetEngine(FaderOf(p))), k.w.out_from_volume,
                1e-6f);
    mwAuraEx_Unlock();

    if (k.by_id) {
      mwAuraExPlayback_Stop(a);
    } else {
      mwAuraExPlayer_Stop(p, 2);
    }
    mwAuraEx_Lock();
    EXPECT_EQ(mwAuraExFader_GetFadeOutPlayback(FaderOf(p)), a);
    EXPECT_EQ(mwAuraExFader_GetFadeInPlayback(FaderOf(p)), MW_AURAEX_PLAYBACK_ID_NONE);
    EXPECT_EQ(mwAuraExPlayback_GetStatus(a), MW_AURAEX_PLAYBACK_STATUS_PLAYING);
    mwAuraEx_Unlock();
    Frame(k.frame_ms);
    FdWatch out = k.w;
    out.fade_in_time = 0;
    out.start_offset = 0;
    CheckCrossFade(p, out, a, MW_AURAEX_PLAYBACK_ID_NONE, k.frame_ms);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(
        FrameUntil(k.frame_ms, [&] { return mwAuraSoundVoicePool_GetNumOwned(pool_) == 0; }));
    EXPECT_EQ(mwAuraExPlayer_GetStatus(p),
              k.by_id ? MW_AURAEX_PLAYER_STATUS_PLAYEND : MW_AURAEX_PLAYER_STATUS_STOP);
    mwAuraExFader_Detach(p);
  }
}

TEST_F(PlayerFaderTest, StartDuringACrossFadeCutsTheOldAndFadesTheNewcomerOutFromItsLevel) {
  const FdWatch w{0, 400, 400, 0, 0, 1.0f};
  constexpr int32_t kFrame = 40;
  MwAuraExPlayerHn p = FadingPlayer(w);
  ASSERT_NE(p, nullptr);
  const MwAuraExPlaybackId a = mwAuraExPlayer_Start(p);
  ASSERT_TRUE(FrameUntil(kFrame, [&] { return mwAuraExFader_IsFading(FaderOf(p)) == 0; }));
  const MwAuraExPlaybackId b = mwAuraExPlayer_Start(p);
  // While the newcomer is not ready the player reports prep.
  EXPECT_EQ(mwAuraExPlayer_GetStatus(p), MW_AURAEX_PLAYER_STATUS_PREP);
  ASSERT_TRUE(UntilFadeBegins(p, kFrame));
  for (int32_t i = 1; i < 5; ++i) Frame(kFrame);  // 200 ms: both at half
  mwAuraEx_Lock();
  EXPECT_NEAR(VolumeOf(a), 0.5f, 1e-5f);
  EXPECT_NEAR(VolumeOf(b), 0.5f, 1e-5f);
  mwAuraEx_Unlock();

  const MwAuraExPlaybackId c = mwAuraExPlayer_Start(p);
  ASSERT_GE(c, 0);
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraExPlayback_GetStatus(a), MW_AURAEX_PLAYBACK_STATUS_REMOVED);  // cut at once
  EXPECT_EQ(mwAuraExFader_GetFadeOutPlayback(FaderOf(p)), b);
  mwAuraEx_Unlock();
  ASSERT_TRUE(UntilFadeBegins(p, kFrame));
  FdWatch second = w;
  second.out_from_volume = 0.5f;
  CheckCrossFade(p, second, b, c, kFrame);
  mwAuraExFader_Detach(p);
}

TEST_F(PlayerFaderTest, DestroyingThePlayerMidFadeCutsEverythingAndTakesItsFaderAlong) {
  const FdWatch w{0, 400, 400, 0, 100, 1.0f};
  constexpr int32_t kFrame = 40;
  MwAuraExPlayerHn p = FadingPlayer(w);
  ASSERT_NE(p, nullptr);
  const int32_t engines = mwAuraFader_GetNumFaders();
  mwAuraExPlayer_Start(p);
  ASSERT_TRUE(FrameUntil(kFrame, [&] { return mwAuraExFader_IsFading(FaderOf(p)) == 0; }));
  mwAuraExPlayer_Start(p);
  ASSERT_TRUE(UntilFadeBegins(p, kFrame));
  Frame(kFrame);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool_), 2);
  mwAuraExPlayer_Destroy(p);
  players_.clear();
  EXPECT_EQ(mwAuraFader_GetNumFaders(), engines - 1);  // the application fader went too
  ASSERT_TRUE(FrameUntil(kFrame, [&] { return mwAuraSoundVoicePool_GetNumOwned(pool_) == 0; }));
}

}  // namespace
