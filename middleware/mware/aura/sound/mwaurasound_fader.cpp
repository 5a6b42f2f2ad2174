#include "middleware/mware/aura/sound/mwaurasound_fader.h"

#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/lowlevel/mwaura_list.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwaura_math.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/base/mw_error.h"

// ---- Engine ------------------------------------------------------------------

namespace {

// The five times of a fade (ms).
struct FaderTimes {
  int32_t fade_out_offset;
  int32_t fade_in_offset;
  int32_t fade_out_time;
  int32_t fade_in_time;
  int32_t end_delay;
};

constexpr int32_t kFaderLargestStepMs = 67;

}  // namespace

struct MwAuraFader {
  alignas(8) uint8_t node_memory[MW_LIST_NODE_WORK_SIZE];  // registration in the engine list
  MwListNode* registration;
  void* owned;  // freed by Destroy
  MwAuraFaderInterface interface;
  uint8_t has_interface;
  uint8_t state;
  uint8_t pause;
  uint8_t stop_issued;
  FaderTimes times;    // as set
  FaderTimes running;  // copied at start
  int32_t elapsed;
  float fade_in_volume;
  float fade_out_volume;
};

namespace {

struct FaderEngines {
  alignas(8) uint8_t list_memory[MW_LIST_WORK_SIZE];
  MwList* list = nullptr;
  int64_t last_ms = 0;
  uint32_t step_ms = 0;
  int32_t references = 0;
};
FaderEngines g_fader_engines;

int64_t FaderNowMs() { return mwAuraExClock_GetTime() / 1000; }

float FaderClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// One frame of one engine, advancing a running fade by step ms.
void FaderUpdate(MwAuraFader* f, int32_t step) {
  if (f->has_interface == 0) return;
  const MwAuraFaderInterface& it = f->interface;
  const FaderTimes& t = f->running;
  // Volumes first, so a target that was (re)made since the last frame
  // hears the current level.
  if (it.fade_in_target != nullptr && it.fade_in_set_volume != nullptr)
    it.fade_in_set_volume(it.fade_in_target, t.fade_in_time <= 0 ? 1.0f : f->fade_in_volume);
  if (it.fade_out_target != nullptr && it.fade_out_set_volume != nullptr)
    it.fade_out_set_volume(it.fade_out_target, f->fade_out_volume);

  if (f->state == MW_AURA_FADER_STATE_START_REQUESTED) {
    if (it.fade_in_target != nullptr && it.fade_in_is_ready != nullptr &&
        it.fade_in_is_ready(it.fade_in_target) == 0)
      return;
    f->elapsed = 0;
    f->state = MW_AURA_FADER_STATE_FADING;
  }
  if (f->state != MW_AURA_FADER_STATE_FADING || f->pause != 0) return;

  const int32_t elapsed = f->elapsed + step;
  if (it.fade_out_target != nullptr && t.fade_out_time >= 0 && elapsed >= t.fade_out_offset) {
    float v = 0.0f;
    if (t.fade_out_time >= 1) {
      v = (1.0f -
           static_cast<float>(elapsed - t.fade_out_offset) / static_cast<float>(t.fade_out_time)) *
          it.fade_out_start_volume;
    }
    v = FaderClamp01(v);
    if (it.fade_out_set_volume != nullptr) it.fade_out_set_volume(it.fade_out_target, v);
    f->fade_out_volume = v;
  }
  if (it.fade_in_target != nullptr && elapsed >= t.fade_in_offset) {
    // The progress is clamped before it scales the target volume, so the
    // last frame of a fade towards a target below 1 does not overshoot it.
    float v = it.fade_in_target_volume;
    if (t.fade_in_time >= 1) {
      v = FaderClamp01(static_cast<float>(elapsed - t.fade_in_offset) /
                       static_cast<float>(t.fade_in_time)) *
          it.fade_in_target_volume;
    }
    v = FaderClamp01(v);
    if (it.fade_in_set_volume != nullptr) it.fade_in_set_volume(it.fade_in_target, v);
    const float before = f->fade_in_volume;
    f->fade_in_volume = v;
    if (before <= 0.0f && v > 0.0f && it.fade_in_start != nullptr)
      it.fade_in_start(it.fade_in_target);
  }
  f->elapsed = elapsed;
  if (it.fade_out_target != nullptr) {
    if (elapsed - t.fade_out_offset < t.fade_out_time + t.end_delay) return;
    if (f->stop_issued == 0) {
      f->stop_issued = 1;
      if (it.fade_out_stop != nullptr) it.fade_out_stop(it.fade_out_target);
    }
    if (it.fade_out_is_stopped != nullptr && it.fade_out_is_stopped(it.fade_out_target) == 0)
      return;
  }
  if (it.fade_in_target == nullptr || elapsed - t.fade_in_offset >= t.fade_in_time)
    f->state = MW_AURA_FADER_STATE_DONE;
}

bool FaderCheck(const MwAuraFader* f, const char* code) {
  if (f != nullptr) return true;
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, code, MW_RESULT_INVALID_PARAMETER);
  return false;
}

}  // namespace

int32_t mwAuraFader_CalculateWorkSize() { return static_cast<int32_t>(sizeof(MwAuraFader) + 8); }

MwAuraFader* mwAuraFader_Create(void* memory, int32_t size) {
  void* owned = nullptr;
  if (memory == nullptr && size == 0) {
    size = mwAuraFader_CalculateWorkSize();
    owned = memory = mwAura_Allocate(size);
    if (memory == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052201", MW_RESULT_NO_MEMORY);
      return nullptr;
    }
  }
  if (memory == nullptr || size < mwAuraFader_CalculateWorkSize()) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052202", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  const uintptr_t at = (reinterpret_cast<uintptr_t>(memory) + 7) & ~uintptr_t{7};
  auto* f = new (reinterpret_cast<void*>(at)) MwAuraFader{};
  f->owned = owned;
  f->times = FaderTimes{0, 0, 0, 0, 0};
  f->registration =
      g_fader_engines.list != nullptr
          ? mwList_Append(g_fader_engines.list, f, f->node_memory, sizeof(f->node_memory))
          : nullptr;
  if (f->registration == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010052203:Failed to register fader.");
    f->~MwAuraFader();
    mwAura_Free(owned);
    return nullptr;
  }
  // The first engine starts the frame clock afresh: the time without
  // engines is no step of any fade.
  if (mwList_GetCount(g_fader_engines.list) == 1) g_fader_engines.last_ms = FaderNowMs();
  return f;
}

void mwAuraFader_Destroy(MwAuraFader* f) {
  if (!FaderCheck(f, "E2010052204")) return;
  if (f->registration != nullptr && g_fader_engines.list != nullptr)
    mwList_Remove(g_fader_engines.list, f->registration);
  void* owned = f->owned;
  f->~MwAuraFader();
  mwAura_Free(owned);
}

void mwAuraFader_SetInterface(MwAuraFader* f, const MwAuraFaderInterface* interface) {
  if (!FaderCheck(f, "E2010052630")) return;
  if (interface == nullptr) {
    f->interface = MwAuraFaderInterface{};
    f->has_interface = 0;
    return;
  }
  f->interface = *interface;
  f->has_interface = 1;
}

void mwAuraFader_SetFadeInStartOffset(MwAuraFader* f, int32_t ms) {
  if (!FaderCheck(f, "E2010052507")) return;
  if (ms >= 0) {
    f->times.fade_in_offset = ms;
    f->times.fade_out_offset = 0;
  } else {
    f->times.fade_out_offset = ms == INT32_MIN ? INT32_MAX : -ms;
    f->times.fade_in_offset = 0;
  }
}

void mwAuraFader_SetFadeInTime(MwAuraFader* f, int32_t ms) {
  if (f == nullptr || ms < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052503", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  f->times.fade_in_time = ms;
}

void mwAuraFader_SetFadeOutTime(MwAuraFader* f, int32_t ms) {
  if (!FaderCheck(f, "E2010052501")) return;
  f->times.fade_out_time = ms;
}

void mwAuraFader_SetFadeOutEndDelay(MwAuraFader* f, int32_t ms) {
  if (f == nullptr || ms < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052509", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  f->times.end_delay = ms;
}

void mwAuraFader_Start(MwAuraFader* f) {
  if (!FaderCheck(f, "E2010052631")) return;
  if (f->has_interface == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010052633:Needs to set the interface.");
    f->state = MW_AURA_FADER_STATE_ERROR;
    return;
  }
  f->running = f->times;
  f->fade_in_volume = 0.0f;
  f->fade_out_volume = f->interface.fade_out_start_volume;
  f->stop_issued = 0;
  f->elapsed = 0;
  f->state = MW_AURA_FADER_STATE_START_REQUESTED;
}

void mwAuraFader_Stop(MwAuraFader* f) {
  if (!FaderCheck(f, "E2010052632")) return;
  f->state = MW_AURA_FADER_STATE_IDLE;
}

int32_t mwAuraFader_GetState(const MwAuraFader* f) {
  if (!FaderCheck(f, "E2010052427")) return MW_AURA_FADER_STATE_ERROR;
  return f->state;
}

void mwAuraFader_SetPause(MwAuraFader* f, int32_t pause) {
  if (!FaderCheck(f, "E2010052426")) return;
  f->pause = pause != 0 ? 1 : 0;
}

float mwAuraFader_GetVolume(const MwAuraFader* f) {
  return f != nullptr ? f->fade_in_volume : 0.0f;
}

int32_t mwAuraFader_GetElapsed(const MwAuraFader* f) { return f != nullptr ? f->elapsed : 0; }

void mwAuraFader_ExecuteAll() {
  if (g_fader_engines.list == nullptr || mwList_GetCount(g_fader_engines.list) == 0) return;
  const int64_t now = FaderNowMs();
  uint32_t step = static_cast<uint32_t>(now - g_fader_engines.last_ms);
  if (step > static_cast<uint32_t>(kFaderLargestStepMs)) step = kFaderLargestStepMs;
  g_fader_engines.step_ms = step;
  g_fader_engines.last_ms = now;
  // The next node is taken first: an update may end in a callback that
  // destroys its own engine.
  for (MwListNode* n = g_fader_engines.list->head; n != nullptr;) {
    MwListNode* next = n->next;
    FaderUpdate(static_cast<MwAuraFader*>(n->item), static_cast<int32_t>(step));
    n = next;
  }
}

int32_t mwAuraFader_GetNumFaders() {
  return g_fader_engines.list != nullptr ? mwList_GetCount(g_fader_engines.list) : 0;
}

void mwAuraFader_Initialize() {
  if (g_fader_engines.references++ > 0) return;
  g_fader_engines.list =
      mwList_Create(g_fader_engines.list_memory, sizeof(g_fader_engines.list_memory));
  g_fader_engines.last_ms = FaderNowMs();
  g_fader_engines.step_ms = 0;
}

void mwAuraFader_Finalize() {
  if (g_fader_engines.references <= 0) return;
  if (--g_fader_engines.references > 0) return;
  // Engines still registered are the owners' to destroy; they are merely
  // forgotten here.
  if (g_fader_engines.list != nullptr) mwList_Destroy(g_fader_engines.list, nullptr, nullptr);
  g_fader_engines.list = nullptr;
}

void mwAuraFader_ServerStage(const MwAuraExStageArgs*) { mwAuraFader_ExecuteAll(); }

// ---- Player faders -------------------------------------------------------------

struct MwAuraExFader {
  MwAuraFader* engine;
  alignas(8) uint8_t engine_memory[sizeof(MwAuraFader) + 8];
  MwAuraExPlayerHn player;
  MwAuraExPlaybackId fade_in_id;
  MwAuraExPlaybackId fade_out_id;
  int32_t curve;
  int32_t start_offset;  // signed: negative delays the fade-out
  int32_t fade_out_time;
  int32_t fade_in_time;
  int32_t end_delay;
  void* owned;
  MwAuraExFader* free_next;
  uint8_t attached_by_data;  // 1 for every pool fader
  uint8_t allocated;         // a pool fader in use
  // Playback infos whose fader pointer names this fader: the two crossed
  // playbacks and, for a pool fader, the info that owns it.
  int32_t bindings;
  MwAuraExPlaybackInfo* owner;
};

namespace {

// The player-fader operations may come from any thread: they take the
// AuraEx lock (recursive) for the fader and playback state they touch.
struct ExFaderLockGuard {
  ExFaderLockGuard() { mwAuraEx_Lock(); }
  ~ExFaderLockGuard() { mwAuraEx_Unlock(); }
  ExFaderLockGuard(const ExFaderLockGuard&) = delete;
  ExFaderLockGuard& operator=(const ExFaderLockGuard&) = delete;
};

struct FaderPool {
  MwAuraExFader* records = nullptr;
  int32_t count = 0;
  MwAuraExFader* free_head = nullptr;
  int32_t free_count = 0;
};
FaderPool g_fader_pool;

void ExFaderDefaults(MwAuraExFader* f) {
  f->fade_in_id = MW_AURAEX_PLAYBACK_ID_NONE;
  f->fade_out_id = MW_AURAEX_PLAYBACK_ID_NONE;
  f->curve = 0;
  f->start_offset = 0;
  f->fade_out_time = 500;
  f->fade_in_time = 0;
  f->end_delay = 500;
  f->bindings = 0;
  f->owner = nullptr;
  f->player = nullptr;
}

// Builds a player fader (and its engine) in place. False when the engine
// cannot be registered.
bool ExFaderBuild(MwAuraExFader* f, void* owned, uint8_t by_data) {
  new (f) MwAuraExFader{};
  f->owned = owned;
  f->attached_by_data = by_data;
  ExFaderDefaults(f);
  f->engine = mwAuraFader_Create(f->engine_memory, sizeof(f->engine_memory));
  return f->engine != nullptr;
}

// A playback's info names the fader, so that a stop of the playback
// reaches the fader (and the player keeps the playback while it fades).
void ExFaderBind(MwAuraExFader* f, MwAuraExPlaybackId id) {
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr || info->fader != nullptr) return;
  info->fader = f;
  ++f->bindings;
}
void ExFaderUnbind(MwAuraExFader* f, MwAuraExPlaybackInfo* info) {
  if (info == nullptr || info->fader != f) return;
  info->fader = nullptr;
  if (f->bindings > 0) --f->bindings;
}
void ExFaderUnbindAll(MwAuraExFader* f) {
  ExFaderUnbind(f, mwAuraExPlaybackInfo_FromId(f->fade_in_id));
  ExFaderUnbind(f, mwAuraExPlaybackInfo_FromId(f->fade_out_id));
  if (f->owner != nullptr && (f->owner->serial & 1) != 0) ExFaderUnbind(f, f->owner);
  f->owner = nullptr;
}

// Stops a crossed playback at once.
void ExFaderCut(MwAuraExFader* f, MwAuraExPlaybackId id) {
  if (id < 0) return;
  ExFaderUnbind(f, mwAuraExPlaybackInfo_FromId(id));
  mwAuraExPlayback_StopWithReason(id, MW_AURAEX_FADER_REASON_CUT);
}

int32_t ExFaderStatus(MwAuraExPlaybackId id) { return id < 0 ? 3 : mwAuraExPlayback_GetStatus(id); }

void ExFaderSetVolume(MwAuraExFader* f, MwAuraExPlaybackId id, float linear) {
  if (id < 0) return;
  mwAuraExPlayback_SetParameter(id, MW_AURAEX_PARAM_FADE_VOLUME,
                                mwMath_FadeCurve(f->curve, linear));
}

// The engine's callbacks; the target is the player fader.
void ExFaderOutVolume(void* t, float v) {
  auto* f = static_cast<MwAuraExFader*>(t);
  ExFaderSetVolume(f, f->fade_out_id, v);
}
void ExFaderOutStop(void* t) {
  auto* f = static_cast<MwAuraExFader*>(t);
  ExFaderCut(f, f->fade_out_id);
}
int32_t ExFaderOutStopped(void* t) {
  return ExFaderStatus(static_cast<MwAuraExFader*>(t)->fade_out_id) != 2 ? 1 : 0;
}
void ExFaderInVolume(void* t, float v) {
  auto* f = static_cast<MwAuraExFader*>(t);
  ExFaderSetVolume(f, f->fade_in_id, v);
}
int32_t ExFaderInReady(void* t) {
  return ExFaderStatus(static_cast<MwAuraExFader*>(t)->fade_in_id) != 1 ? 1 : 0;
}
void ExFaderInStart(void* t) {
  const MwAuraExPlaybackId id = static_cast<MwAuraExFader*>(t)->fade_in_id;
  if (id >= 0) mwAuraExPlayback_Resume(id, 3);  // the hold of the start
}

void ExFaderSetInterface(MwAuraExFader* f, float fade_out_start_volume) {
  MwAuraFaderInterface it{};
  it.fade_out_target = f;
  it.fade_out_start_volume = fade_out_start_volume;
  it.fade_out_set_volume = ExFaderOutVolume;
  it.fade_out_stop = ExFaderOutStop;
  it.fade_out_is_stopped = ExFaderOutStopped;
  it.fade_in_target = f;
  it.fade_in_target_volume = 1.0f;
  it.fade_in_set_volume = ExFaderInVolume;
  it.fade_in_is_ready = ExFaderInReady;
  it.fade_in_start = ExFaderInStart;
  mwAuraFader_SetInterface(f->engine, &it);
}

// A fade still requested or running ends; what it was fading out stops now.
void ExFaderCutRunning(MwAuraExFader* f) {
  const int32_t state = mwAuraFader_GetState(f->engine);
  if (state != MW_AURA_FADER_STATE_START_REQUESTED && state != MW_AURA_FADER_STATE_FADING) return;
  mwAuraFader_Stop(f->engine);
  ExFaderCut(f, f->fade_out_id);
}

// The player's hooks.
void ExFaderOnStart(MwAuraExPlayerHn, void* user, MwAuraExPlaybackId id) {
  mwAuraExFader_CrossFadeTo(static_cast<MwAuraExFader*>(user), id);
}
void ExFaderOnStop(MwAuraExPlayerHn, void* user) {
  mwAuraExFader_FadeOut(static_cast<MwAuraExFader*>(user));
}
int32_t ExFaderStartingQuery(void* fader) {
  return mwAuraExFader_IsNotStarting(static_cast<MwAuraExFader*>(fader));
}

// A player being destroyed lets go of its fader: an application fader,
// which the player owns since Attach, is destroyed with it; a pool fader
// stays with the info it belongs to.
void ExFaderOnPlayerDestroyed(MwAuraExPlayerHn, void* fader) {
  auto* f = static_cast<MwAuraExFader*>(fader);
  if (f->attached_by_data != 0) {
    mwAuraFader_Stop(f->engine);
    f->player = nullptr;
    return;
  }
  f->player = nullptr;  // the player clears its own hooks
  mwAuraExFader_Destroy(f);
}

// The fader of a player, with the player operations' reports.
// The caller holds the lock.
MwAuraExFader* ExFaderOfPlayer(MwAuraExPlayerHn player) {
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092804", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  auto* f = static_cast<MwAuraExFader*>(mwAuraExPlayer_GetFader(player));
  if (f == nullptr)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010092805:Attach the fader before calling this function.");
  return f;
}

// Takes the fader off its player (hooks cleared) and its playbacks.
void ExFaderRelease(MwAuraExFader* f) {
  if (f->player != nullptr && mwAuraExPlayer_GetFader(f->player) == f)
    mwAuraExPlayer_SetFaderHooks(f->player, nullptr, nullptr, nullptr, nullptr);
  mwAuraFader_Stop(f->engine);
  mwAuraFader_SetInterface(f->engine, nullptr);
  ExFaderUnbindAll(f);
}

// Playback hooks.
void ExFaderPlaybackFadeOut(void* fader, MwAuraExPlaybackInfo* info) {
  auto* f = static_cast<MwAuraExFader*>(fader);
  const MwAuraExPlaybackId id = mwAuraExPlaybackInfo_GetId(info);
  if (id == f->fade_out_id) return;  // already fading out; the fader stops it
  if (id == f->fade_in_id || info == f->owner) {
    mwAuraExFader_FadeOut(f);
    return;
  }
  // A playback the fader no longer crosses: it stops now.
  ExFaderUnbind(f, info);
  mwAuraExPlaybackInfo_StopWithoutRelease(info, MW_AURAEX_FADER_REASON_CUT);
}
void ExFaderPlaybackRelease(void* fader) {
  auto* f = static_cast<MwAuraExFader*>(fader);
  if (f->bindings > 0) --f->bindings;
  if (f->attached_by_data != 0 && f->allocated != 0 && f->bindings == 0) mwAuraExFader_Free(f);
}

}  // namespace

int64_t mwAuraExFader_CalculatePoolWorkSize(int32_t count) {
  if (count < 0) return -1;
  return static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(MwAuraExFader)) + 8;
}

int32_t mwAuraExFader_CreatePool(int32_t count, void* work, int64_t size) {
  g_fader_pool = FaderPool{};
  if (count <= 0) return 1;
  if (work == nullptr || size < mwAuraExFader_CalculatePoolWorkSize(count)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013121614:Failed to create fader");
    return 0;
  }
  auto* records =
      reinterpret_cast<MwAuraExFader*>((reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7});
  for (int32_t i = 0; i < count; ++i) {
    if (ExFaderBuild(&records[i], nullptr, 1)) continue;
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013121614:Failed to create fader");
    for (int32_t k = 0; k < i; ++k) mwAuraFader_Destroy(records[k].engine);
    return 0;
  }
  for (int32_t i = count; i-- > 0;) {
    records[i].free_next = g_fader_pool.free_head;
    g_fader_pool.free_head = &records[i];
  }
  g_fader_pool.records = records;
  g_fader_pool.count = g_fader_pool.free_count = count;
  return 1;
}

void mwAuraExFader_FinalizePool() {
  if (g_fader_pool.free_count != g_fader_pool.count)
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2013121605:Library gets finalized though Fader is still used.");
  for (int32_t i = 0; i < g_fader_pool.count; ++i) {
    MwAuraExFader* f = &g_fader_pool.records[i];
    if (f->allocated != 0) ExFaderRelease(f);
    mwAuraFader_Destroy(f->engine);
  }
  g_fader_pool = FaderPool{};
}

MwAuraExFader* mwAuraExFader_Allocate() {
  const ExFaderLockGuard lock;
  MwAuraExFader* f = g_fader_pool.free_head;
  if (f == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2013121605:Can not allocate fader. (Increase max_faders of MwAuraExConfig.)");
    return nullptr;
  }
  g_fader_pool.free_head = f->free_next;
  --g_fader_pool.free_count;
  f->free_next = nullptr;
  f->allocated = 1;
  ExFaderDefaults(f);
  mwAuraFader_Stop(f->engine);
  mwAuraFader_SetPause(f->engine, 0);
  return f;
}

void mwAuraExFader_Free(MwAuraExFader* f) {
  const ExFaderLockGuard lock;
  if (f == nullptr || f->allocated == 0) return;
  ExFaderRelease(f);
  f->allocated = 0;
  f->player = nullptr;
  f->free_next = g_fader_pool.free_head;
  g_fader_pool.free_head = f;
  ++g_fader_pool.free_count;
}

int32_t mwAuraExFader_GetNumFree() { return g_fader_pool.free_count; }

namespace {
int64_t ExFaderModuleWorkSize(const MwAuraExConfig* config) {
  return mwAuraExFader_CalculatePoolWorkSize(config->max_faders);
}
int32_t ExFaderModuleInitialize(const MwAuraExConfig* config, void* work, int64_t size) {
  mwAuraFader_Initialize();
  if (mwAuraExFader_CreatePool(config->max_faders, work, size) != 0) return 1;
  mwAuraFader_Finalize();
  return 0;
}
void ExFaderModuleFinalize() {
  mwAuraExFader_FinalizePool();
  mwAuraFader_Finalize();
}
constexpr MwAuraExModuleOperations kExFaderModule = {ExFaderModuleWorkSize, ExFaderModuleInitialize,
                                                     ExFaderModuleFinalize};
}  // namespace

const MwAuraExModuleOperations* mwAuraExFader_GetModuleOperations() { return &kExFaderModule; }

int32_t mwAuraExFader_CalculateWorkSize() {
  return static_cast<int32_t>(sizeof(MwAuraExFader) + 8);
}

MwAuraExFader* mwAuraExFader_Create(void* memory, int32_t size) {
  void* owned = nullptr;
  if (memory == nullptr && size == 0) {
    size = mwAuraExFader_CalculateWorkSize();
    owned = memory = mwAura_Allocate(size);
    if (memory == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092702", MW_RESULT_NO_MEMORY);
      return nullptr;
    }
  }
  if (memory == nullptr || size < mwAuraExFader_CalculateWorkSize()) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092703", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  auto* f =
      reinterpret_cast<MwAuraExFader*>((reinterpret_cast<uintptr_t>(memory) + 7) & ~uintptr_t{7});
  if (!ExFaderBuild(f, owned, 0)) {
    f->~MwAuraExFader();
    mwAura_Free(owned);
    return nullptr;
  }
  return f;
}

void mwAuraExFader_Destroy(MwAuraExFader* f) {
  const ExFaderLockGuard lock;
  if (f == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092704", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  ExFaderRelease(f);
  mwAuraFader_Destroy(f->engine);
  void* owned = f->owned;
  f->~MwAuraExFader();
  mwAura_Free(owned);
}

void mwAuraExFader_Attach(MwAuraExFader* f, MwAuraExPlayerHn player) {
  const ExFaderLockGuard lock;
  if (f == nullptr || player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092801", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (mwAuraExPlayer_GetFader(player) != nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010092803:A fader is already attached.");
    return;
  }
  mwAuraExPlayer_SetFaderStartingQuery(ExFaderStartingQuery);
  mwAuraExPlayer_SetFaderReleaseHandler(ExFaderOnPlayerDestroyed);
  f->player = player;
  mwAuraExPlayer_SetFaderHooks(player, f, ExFaderOnStart, ExFaderOnStop, f);
}

void mwAuraExFader_Detach(MwAuraExPlayerHn player) {
  const ExFaderLockGuard lock;
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092802", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  auto* f = static_cast<MwAuraExFader*>(mwAuraExPlayer_GetFader(player));
  if (f == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010092808:No fader is attached.");
    return;
  }
  if (f->attached_by_data != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014051205:Can not detach fader that was attached by data.");
    return;
  }
  ExFaderRelease(f);
  mwAuraExPlayer_Stop(player, MW_AURAEX_FADER_REASON_DETACH);
  mwAuraExFader_Destroy(f);
}

void mwAuraExFader_SetFadeOutTime(MwAuraExPlayerHn player, int32_t ms) {
  const ExFaderLockGuard lock;
  if (MwAuraExFader* f = ExFaderOfPlayer(player)) f->fade_out_time = ms;
}
void mwAuraExFader_SetFadeInTime(MwAuraExPlayerHn player, int32_t ms) {
  const ExFaderLockGuard lock;
  if (MwAuraExFader* f = ExFaderOfPlayer(player)) f->fade_in_time = ms < 0 ? 0 : ms;
}
void mwAuraExFader_SetFadeInStartOffset(MwAuraExPlayerHn player, int32_t ms) {
  const ExFaderLockGuard lock;
  if (MwAuraExFader* f = ExFaderOfPlayer(player)) f->start_offset = ms;
}
void mwAuraExFader_SetFadeOutEndDelay(MwAuraExPlayerHn player, int32_t ms) {
  const ExFaderLockGuard lock;
  if (MwAuraExFader* f = ExFaderOfPlayer(player)) f->end_delay = ms < 0 ? 0 : ms;
}
void mwAuraExFader_SetCurve(MwAuraExPlayerHn player, int32_t curve) {
  const ExFaderLockGuard lock;
  MwAuraExFader* f = ExFaderOfPlayer(player);
  if (f == nullptr) return;
  // An unknown curve would be reported again on every frame of a fade.
  if (curve < 0 || curve > 4) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092809", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  f->curve = curve;
}

void mwAuraExFader_CrossFadeTo(MwAuraExFader* f, MwAuraExPlaybackId id) {
  const ExFaderLockGuard lock;
  if (f == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092806", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  ExFaderCutRunning(f);
  // How far the previous fade-in got: the level the old playback leaves from.
  const float v = mwAuraFader_GetVolume(f->engine);
  f->fade_out_id = f->fade_in_id;
  f->fade_in_id = id;
  ExFaderBind(f, id);
  ExFaderSetInterface(f, v);
  mwAuraFader_SetFadeInTime(f->engine, f->fade_in_time);
  mwAuraFader_SetFadeOutTime(f->engine, f->fade_out_time);
  mwAuraFader_SetFadeInStartOffset(f->engine, f->start_offset);
  mwAuraFader_SetFadeOutEndDelay(f->engine, f->end_delay);
  ExFaderSetVolume(f, f->fade_in_id, f->fade_in_time <= 0 ? 1.0f : 0.0f);
  ExFaderSetVolume(f, f->fade_out_id, v);
  mwAuraFader_Start(f->engine);
}

void mwAuraExFader_FadeOut(MwAuraExFader* f) {
  const ExFaderLockGuard lock;
  if (f == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092807", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  mwAuraFader_SetPause(f->engine, 0);
  ExFaderCutRunning(f);
  if (ExFaderStatus(f->fade_in_id) == 3) return;
  const float v = mwAuraFader_GetVolume(f->engine);
  if (v <= 0.0f) {
    // Never audible: nothing to fade.
    ExFaderCut(f, f->fade_in_id);
    return;
  }
  f->fade_out_id = f->fade_in_id;
  f->fade_in_id = MW_AURAEX_PLAYBACK_ID_NONE;
  ExFaderSetInterface(f, v);
  mwAuraFader_SetFadeInTime(f->engine, 0);
  mwAuraFader_SetFadeInStartOffset(f->engine, 0);
  mwAuraFader_SetFadeOutTime(f->engine, f->fade_out_time);
  mwAuraFader_SetFadeOutEndDelay(f->engine, f->end_delay);
  mwAuraFader_Start(f->engine);
}

int32_t mwAuraExFader_IsFading(const MwAuraExFader* f) {
  if (f == nullptr) return 0;
  const int32_t state = mwAuraFader_GetState(f->engine);
  return state == MW_AURA_FADER_STATE_START_REQUESTED || state == MW_AURA_FADER_STATE_FADING ? 1
                                                                                             : 0;
}

int32_t mwAuraExFader_IsNotStarting(const MwAuraExFader* f) {
  if (f == nullptr) return 1;
  return mwAuraFader_GetState(f->engine) != MW_AURA_FADER_STATE_START_REQUESTED ? 1 : 0;
}

void mwAuraExFader_SetPause(MwAuraExFader* f, int32_t pause) {
  const ExFaderLockGuard lock;
  if (f != nullptr) mwAuraFader_SetPause(f->engine, pause);
}

MwAuraFader* mwAuraExFader_GetEngine(const MwAuraExFader* f) {
  return f != nullptr ? f->engine : nullptr;
}
MwAuraExPlaybackId mwAuraExFader_GetFadeInPlayback(const MwAuraExFader* f) {
  return f != nullptr ? f->fade_in_id : MW_AURAEX_PLAYBACK_ID_NONE;
}
MwAuraExPlaybackId mwAuraExFader_GetFadeOutPlayback(const MwAuraExFader* f) {
  return f != nullptr ? f->fade_out_id : MW_AURAEX_PLAYBACK_ID_NONE;
}

MwAuraExFader* mwAuraExFader_GetOrAllocate(MwAuraExPlaybackInfo* info) {
  const ExFaderLockGuard lock;
  if (info == nullptr) return nullptr;
  if (info->fader != nullptr) return static_cast<MwAuraExFader*>(info->fader);
  MwAuraExFader* f = mwAuraExFader_Allocate();
  if (f == nullptr) return nullptr;
  f->player = nullptr;
  f->owner = info;
  info->fader = f;
  f->bindings = 1;
  return f;
}

void mwAuraExFader_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks) {
  if (hooks == nullptr) return;
  hooks->fade_out = ExFaderPlaybackFadeOut;
  hooks->release_fader = ExFaderPlaybackRelease;
}
