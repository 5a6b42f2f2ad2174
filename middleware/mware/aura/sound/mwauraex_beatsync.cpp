#include "middleware/mware/aura/sound/mwauraex_beatsync.h"

#include <cmath>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwaurasound_fader.h"
#include "middleware/mware/base/mw_error.h"

struct MwAuraExBeatSyncTransition {
  MwAuraExBeatSyncTransition* self;
  MwAuraExBeatSyncTransition* next;
  float tempo;
  uint8_t beats_per_bar;
  uint8_t second;
  int32_t index;
  uint32_t sync_mask;
  uint32_t start;
  uint32_t end;
  uint32_t sampling_rate;
  uint8_t in_use;
};

struct MwAuraExBeatSyncInfo {
  MwAuraExBeatSyncInfo* self;
  MwAuraExBeatSyncInfo* next;
  MwAuraExBeatSyncJob* jobs;
  int32_t num_jobs;
  MwAuraExBeatSyncTransition* settings;
  int32_t num_settings;
  uint8_t offset_mode;
  int16_t offset;
  int32_t beat_bit;   // 1 << beat of the last report (beats past 31: 0)
  int64_t last_beat;  // beat index of the last report, -1 none
  int32_t anchor;
  uint32_t last_bar;
  uint32_t bar;
  uint32_t beat;
  float progress;
  float tempo;
  uint32_t range[2];
  MwAuraExBeatSyncTransition* current;
  void* block;
  uint16_t serial;
  uint8_t in_use;
};

namespace {

struct BeatJobRecord {
  MwAuraExBeatSyncJob job;  // first: a job pointer is its record's
  BeatJobRecord* free_next;
  uint8_t in_use;
};

struct BeatSyncPools {
  int32_t count = 0;
  MwAuraExBeatSyncInfo* states = nullptr;
  MwAuraExBeatSyncTransition* settings = nullptr;
  BeatJobRecord* jobs = nullptr;
  MwAuraExBeatSyncInfo* free_states = nullptr;
  MwAuraExBeatSyncTransition* free_settings = nullptr;
  BeatJobRecord* free_jobs = nullptr;
  int32_t states_taken = 0;
  MwAuraExBeatSyncCallback callback = nullptr;
  void* callback_user = nullptr;
  MwAuraExBlockTransitionCallback block_callback = nullptr;
  void* block_user = nullptr;
  void (*apply_action)(void*, MwAuraExPlaybackId) = nullptr;
  void (*release_action)(void*) = nullptr;
};
BeatSyncPools g_beat;

int64_t BeatAlign(int64_t v) { return (v + 7) & ~int64_t{7}; }

bool BeatJobValid(const MwAuraExBeatSyncJob* job) {
  const auto* r = reinterpret_cast<const BeatJobRecord*>(job);
  return job != nullptr && g_beat.jobs != nullptr && r >= g_beat.jobs &&
         r < g_beat.jobs + 2 * static_cast<int64_t>(g_beat.count) && r->in_use != 0;
}

void BeatReleaseAction(MwAuraExBeatSyncJob* job) {
  if (job->action != nullptr && g_beat.release_action != nullptr)
    g_beat.release_action(job->action);
  job->action = nullptr;
}

void BeatStopTarget(MwAuraExPlaybackId id, int32_t reason) {
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info != nullptr) mwAuraExPlaybackInfo_Stop(info, 0, reason);
}

// Releases a held start: the cross-fade begins (from the target's player
// fader, or for a transition from the source's fader) and the target resumes.
void BeatReleaseStart(MwAuraExBeatSyncInfo* state, MwAuraExBeatSyncJob* job) {
  MwAuraExPlaybackInfo* target = mwAuraExPlaybackInfo_FromId(job->target);
  if (target == nullptr) return;
  if (job->kind == MW_AURAEX_BEAT_JOB_TRANSITION) {
    MwAuraExPlaybackInfo* source = mwAuraExPlaybackInfo_FromId(job->source);
    if (source != nullptr && source->fader != nullptr) {
      mwAuraExFader_CrossFadeTo(static_cast<MwAuraExFader*>(source->fader), job->target);
      target->transition_wait = 0;
    }
  } else {
    void* fader = target->player != nullptr ? mwAuraExPlayer_GetFader(target->player) : nullptr;
    if (fader != nullptr) {
      mwAuraExFader_CrossFadeTo(static_cast<MwAuraExFader*>(fader), job->target);
      target->transition_wait = 0;
    }
  }
  mwAuraExPlayback_Resume(job->target, 2);
  if (job->kind == MW_AURAEX_BEAT_JOB_TRANSITION) {
    MwAuraExPlaybackInfo* source = mwAuraExPlaybackInfo_FromId(job->source);
    if (g_beat.block_callback != nullptr)
      g_beat.block_callback(g_beat.block_user, target->player, job->source, job->selector,
                            job->label);
    if (source != nullptr) mwAuraExPlaybackInfo_RotateChildren(source);
    if (state != nullptr) state->block = job->block;
  }
}

void BeatApplyAction(MwAuraExBeatSyncJob* job) {
  if (job->action != nullptr) {
    if (g_beat.apply_action != nullptr) g_beat.apply_action(job->action, job->target);
    BeatReleaseAction(job);
    return;
  }
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(job->target);
  if (info != nullptr) mwAuraExPlaybackInfo_ApplyTrackAction(info, job->action_code, 0);
}

// Walks the jobs once and unlinks those that take(job) picks, in order; a
// list shorter than its count reports `code` and stops. The picked jobs are
// carried out only after the walk, so that what they do (a stop of a target
// removes that target's jobs) never changes a list being walked.
template <typename Take>
MwAuraExBeatSyncJob* BeatTakeJobs(MwAuraExBeatSyncInfo* state, const char* code, Take take) {
  MwAuraExBeatSyncJob* taken = nullptr;
  MwAuraExBeatSyncJob** taken_tail = &taken;
  MwAuraExBeatSyncJob** link = &state->jobs;
  for (int32_t left = state->num_jobs; left > 0; --left) {
    MwAuraExBeatSyncJob* job = *link;
    if (job == nullptr) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "%s:Invalid state of the node in the list.",
                         reinterpret_cast<uintptr_t>(code));
      break;
    }
    if (take(job)) {
      *link = job->next;
      --state->num_jobs;
      job->next = nullptr;
      *taken_tail = job;
      taken_tail = &job->next;
    } else {
      link = &job->next;
    }
  }
  return taken;
}

// Carries out act(job) for each taken job, then frees it.
template <typename Act>
void BeatRunTaken(MwAuraExBeatSyncJob* taken, Act act) {
  while (taken != nullptr) {
    MwAuraExBeatSyncJob* next = taken->next;
    act(taken);
    BeatReleaseAction(taken);
    mwAuraExBeatSync_FreeJob(taken);
    taken = next;
  }
}

void BeatCancelKind(MwAuraExBeatSyncInfo* state, int32_t kind, const char* code) {
  if (state == nullptr) return;
  MwAuraExBeatSyncJob* taken =
      BeatTakeJobs(state, code, [kind](MwAuraExBeatSyncJob* job) { return job->kind == kind; });
  BeatRunTaken(taken, [](MwAuraExBeatSyncJob* job) {
    BeatStopTarget(job->target, MW_AURAEX_BEAT_REASON_REPLACED);
  });
}

void BeatReleaseJobs(MwAuraExBeatSyncInfo* state) {
  bool waiting = false;
  bool started = false;
  MwAuraExBeatSyncJob* taken = BeatTakeJobs(state, "E2026121510", [&](MwAuraExBeatSyncJob* job) {
    if (job->kind != MW_AURAEX_BEAT_JOB_START && job->kind != MW_AURAEX_BEAT_JOB_TRANSITION)
      return false;
    const int32_t status = mwAuraExPlayback_GetStatus(job->target);
    if (status == MW_AURAEX_PLAYBACK_STATUS_PREP) {
      waiting = true;
      return false;
    }
    if (status == MW_AURAEX_PLAYBACK_STATUS_PLAYING) started = true;
    return true;
  });
  BeatRunTaken(taken, [state](MwAuraExBeatSyncJob* job) {
    if (mwAuraExPlayback_GetStatus(job->target) == MW_AURAEX_PLAYBACK_STATUS_PLAYING)
      BeatReleaseStart(state, job);
  });
  if (waiting && !started) return;
  taken = BeatTakeJobs(state, "E2026121511", [](MwAuraExBeatSyncJob* job) {
    return job->kind == MW_AURAEX_BEAT_JOB_STOP || job->kind == MW_AURAEX_BEAT_JOB_TRACK_ACTION;
  });
  BeatRunTaken(taken, [](MwAuraExBeatSyncJob* job) {
    if (job->kind == MW_AURAEX_BEAT_JOB_STOP) {
      BeatStopTarget(job->target, job->reason != 0 ? job->reason : MW_AURAEX_BEAT_REASON_STOP);
    } else {
      BeatApplyAction(job);
    }
  });
}

// ---- Hooks ----------------------------------------------------------------------------------

MwAuraExBeatSyncInfo* BeatStateOf(MwAuraExPlaybackInfo* info) {
  return info != nullptr ? static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync) : nullptr;
}

void BeatHookQueue(MwAuraExPlaybackInfo* info, int32_t kind, int32_t argument) {
  MwAuraExBeatSyncInfo* state = BeatStateOf(info);
  MwAuraExBeatSyncJob* job = state != nullptr ? mwAuraExBeatSync_AllocateJob() : nullptr;
  if (job == nullptr) {
    // Without a job the request is carried out now rather than lost.
    if (kind == MW_AURAEX_BEAT_JOB_STOP) mwAuraExPlaybackInfo_Stop(info, 0, argument);
    if (kind == MW_AURAEX_BEAT_JOB_TRACK_ACTION)
      mwAuraExPlaybackInfo_ApplyTrackAction(info, argument, 0);
    return;
  }
  job->kind = kind;
  job->target = mwAuraExPlaybackInfo_GetId(info);
  if (kind == MW_AURAEX_BEAT_JOB_STOP) job->reason = argument;
  if (kind == MW_AURAEX_BEAT_JOB_TRACK_ACTION) job->action_code = argument;
  mwAuraExBeatSync_QueueJob(state, job);
}

void BeatHookRemove(MwAuraExPlaybackInfo* info, uint32_t kinds, int32_t reason) {
  MwAuraExBeatSyncInfo* state = BeatStateOf(info);
  if (state == nullptr) return;
  MwAuraExBeatSyncJob* taken =
      BeatTakeJobs(state, "E2026121512", [kinds](MwAuraExBeatSyncJob* job) {
        return job->kind >= 0 && job->kind <= 31 && (kinds & (1u << job->kind)) != 0;
      });
  BeatRunTaken(taken, [reason](MwAuraExBeatSyncJob* job) {
    if (job->kind == MW_AURAEX_BEAT_JOB_START || job->kind == MW_AURAEX_BEAT_JOB_TRANSITION)
      BeatStopTarget(job->target, reason);
  });
}

void BeatHookRelease(void* state) {
  mwAuraExBeatSync_Destroy(static_cast<MwAuraExBeatSyncInfo*>(state));
}

int32_t BeatHookCreate(MwAuraExPlaybackInfo* info, const MwAuraExBeatSyncRow* rows, int32_t count) {
  if (info == nullptr || rows == nullptr || count < 1) return 1;
  MwAuraExBeatSyncInfo* state = BeatStateOf(info);
  if (state != nullptr) {
    mwAuraExBeatSync_UpdateFirstSetting(state, &rows[0], state->anchor);
    return 1;
  }
  state = mwAuraExBeatSync_Create();
  if (state == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) {
    MwAuraExBeatSyncTransition* setting = mwAuraExBeatSync_AllocateSetting();
    if (setting == nullptr) {
      mwAuraExBeatSync_Destroy(state);
      return 0;
    }
    mwAuraExBeatSync_AddSetting(state, setting, &rows[i]);
  }
  info->beat_sync = state;
  return 1;
}

int64_t BeatModuleSize(const MwAuraExConfig* config) {
  return mwAuraExBeatSync_CalculateWorkSize(config->max_virtual_voices);
}
int32_t BeatModuleInit(const MwAuraExConfig* config, void* work, int64_t size) {
  return mwAuraExBeatSync_Initialize(config->max_virtual_voices, work, size);
}
const MwAuraExModuleOperations kBeatModule{BeatModuleSize, BeatModuleInit,
                                           mwAuraExBeatSync_Finalize};

}  // namespace

// ---- Module ---------------------------------------------------------------------------------

int64_t mwAuraExBeatSync_CalculateWorkSize(int32_t count) {
  if (count < 0) return -1;
  return BeatAlign(static_cast<int64_t>(sizeof(MwAuraExBeatSyncInfo)) * count) + 8 +
         BeatAlign(static_cast<int64_t>(sizeof(MwAuraExBeatSyncTransition)) * count) + 8 +
         BeatAlign(static_cast<int64_t>(sizeof(BeatJobRecord)) * 2 * count) + 8;
}

int32_t mwAuraExBeatSync_Initialize(int32_t count, void* work, int64_t size) {
  const int64_t need = mwAuraExBeatSync_CalculateWorkSize(count);
  if (need < 0 || (count > 0 && (work == nullptr || size < need))) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013061700", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  BeatSyncPools& p = g_beat;
  p.count = count;
  p.states_taken = 0;
  p.free_states = nullptr;
  p.free_settings = nullptr;
  p.free_jobs = nullptr;
  auto at = reinterpret_cast<uintptr_t>(work);
  auto carve = [&at](int64_t bytes) {
    at = (at + 7) & ~uintptr_t{7};
    const uintptr_t r = at;
    at += static_cast<uintptr_t>(bytes);
    return reinterpret_cast<void*>(r);
  };
  p.states = count > 0 ? static_cast<MwAuraExBeatSyncInfo*>(
                             carve(static_cast<int64_t>(sizeof(MwAuraExBeatSyncInfo)) * count))
                       : nullptr;
  p.settings = count > 0 ? static_cast<MwAuraExBeatSyncTransition*>(carve(
                               static_cast<int64_t>(sizeof(MwAuraExBeatSyncTransition)) * count))
                         : nullptr;
  p.jobs = count > 0 ? static_cast<BeatJobRecord*>(
                           carve(static_cast<int64_t>(sizeof(BeatJobRecord)) * 2 * count))
                     : nullptr;
  for (int32_t i = count - 1; i >= 0; --i) {
    auto* s = new (&p.states[i]) MwAuraExBeatSyncInfo{};
    s->self = s;
    s->next = p.free_states;
    p.free_states = s;
    auto* t = new (&p.settings[i]) MwAuraExBeatSyncTransition{};
    t->self = t;
    t->index = i;
    t->next = p.free_settings;
    p.free_settings = t;
  }
  for (int32_t i = 2 * count - 1; i >= 0; --i) {
    auto* j = new (&p.jobs[i]) BeatJobRecord{};
    j->free_next = p.free_jobs;
    p.free_jobs = j;
  }
  return 1;
}

void mwAuraExBeatSync_Finalize() {
  if (g_beat.states_taken > 0)
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2013061705:Library gets finalized though BeatSync is still used.");
  const BeatSyncPools keep = g_beat;
  g_beat = BeatSyncPools{};
  g_beat.callback = keep.callback;
  g_beat.callback_user = keep.callback_user;
  g_beat.block_callback = keep.block_callback;
  g_beat.block_user = keep.block_user;
  g_beat.apply_action = keep.apply_action;
  g_beat.release_action = keep.release_action;
}

const MwAuraExModuleOperations* mwAuraExBeatSync_GetModuleOperations() { return &kBeatModule; }

void mwAuraExBeatSync_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks) {
  if (hooks == nullptr) return;
  hooks->queue_beat_job = BeatHookQueue;
  hooks->remove_beat_jobs = BeatHookRemove;
  hooks->release_beat_sync = BeatHookRelease;
}

void mwAuraExBeatSync_FillCommandHooks(MwAuraExParameterCommandHooks* hooks) {
  if (hooks != nullptr) hooks->create_beat_sync = BeatHookCreate;
}

// ---- Records --------------------------------------------------------------------------------

MwAuraExBeatSyncInfo* mwAuraExBeatSync_Create() {
  MwAuraExBeatSyncInfo* s = g_beat.free_states;
  if (s == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2013061709:Can not allocate beat-sync info. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  g_beat.free_states = s->next;
  const uint16_t serial = s->serial;
  *s = MwAuraExBeatSyncInfo{};
  s->self = s;
  s->serial = static_cast<uint16_t>(serial + 1);
  s->last_beat = -1;
  s->range[0] = s->range[1] = 0xFFFFFFFF;
  s->in_use = 1;
  ++g_beat.states_taken;
  return s;
}

void mwAuraExBeatSync_Destroy(MwAuraExBeatSyncInfo* state) {
  if (state == nullptr || state->in_use == 0 || g_beat.states == nullptr || state < g_beat.states ||
      state >= g_beat.states + g_beat.count)
    return;
  MwAuraExBeatSyncJob* taken =
      BeatTakeJobs(state, "E2026121513", [](MwAuraExBeatSyncJob*) { return true; });
  BeatRunTaken(taken, [state](MwAuraExBeatSyncJob* job) {
    switch (job->kind) {
      case MW_AURAEX_BEAT_JOB_START:
        if (mwAuraExPlayback_GetStatus(job->target) != MW_AURAEX_PLAYBACK_STATUS_REMOVED)
          BeatReleaseStart(state, job);
        break;
      case MW_AURAEX_BEAT_JOB_STOP:
        BeatStopTarget(job->target, MW_AURAEX_BEAT_REASON_STOP);
        break;
      case MW_AURAEX_BEAT_JOB_TRACK_ACTION:
        BeatApplyAction(job);
        break;
      default:
        break;
    }
  });
  for (int32_t left = state->num_settings; left > 0 && state->settings != nullptr; --left) {
    MwAuraExBeatSyncTransition* t = state->settings;
    state->settings = t->next;
    mwAuraExBeatSync_FreeSetting(t);
  }
  state->settings = nullptr;
  state->num_settings = 0;
  state->jobs = nullptr;
  state->num_jobs = 0;
  ++state->serial;
  state->in_use = 0;
  state->next = g_beat.free_states;
  g_beat.free_states = state;
  --g_beat.states_taken;
}

MwAuraExBeatSyncJob* mwAuraExBeatSync_AllocateJob() {
  BeatJobRecord* r = g_beat.free_jobs;
  if (r == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2013061809:Can not allocate beat-sync job. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  g_beat.free_jobs = r->free_next;
  r->in_use = 1;
  r->job = MwAuraExBeatSyncJob{};
  r->job.target = MW_AURAEX_PLAYBACK_ID_NONE;
  r->job.source = MW_AURAEX_PLAYBACK_ID_NONE;
  return &r->job;
}

void mwAuraExBeatSync_FreeJob(MwAuraExBeatSyncJob* job) {
  if (!BeatJobValid(job)) return;
  auto* r = reinterpret_cast<BeatJobRecord*>(job);
  r->in_use = 0;
  r->free_next = g_beat.free_jobs;
  g_beat.free_jobs = r;
}

MwAuraExBeatSyncTransition* mwAuraExBeatSync_AllocateSetting() {
  MwAuraExBeatSyncTransition* t = g_beat.free_settings;
  if (t == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2014111009:Can not allocate beat-sync transition setting info. (Increase "
                 "max_virtual_voices of MwAuraExConfig.)");
    return nullptr;
  }
  g_beat.free_settings = t->next;
  t->next = nullptr;
  t->in_use = 1;
  return t;
}

void mwAuraExBeatSync_FreeSetting(MwAuraExBeatSyncTransition* setting) {
  if (setting == nullptr || setting->in_use == 0 || g_beat.settings == nullptr ||
      setting < g_beat.settings || setting >= g_beat.settings + g_beat.count)
    return;
  setting->in_use = 0;
  setting->next = g_beat.free_settings;
  g_beat.free_settings = setting;
}

void mwAuraExBeatSync_AddSetting(MwAuraExBeatSyncInfo* state, MwAuraExBeatSyncTransition* setting,
                                 const MwAuraExBeatSyncRow* row) {
  if (state == nullptr || setting == nullptr || row == nullptr) return;
  setting->tempo = row->tempo;
  setting->beats_per_bar = row->beats_per_bar;
  setting->second = row->second;
  setting->sync_mask = row->sync_mask;
  setting->start = row->start;
  setting->end = row->end;
  setting->sampling_rate = row->sampling_rate;
  setting->next = nullptr;
  MwAuraExBeatSyncTransition** tail = &state->settings;
  for (int32_t i = 0; i < state->num_settings && *tail != nullptr; ++i) tail = &(*tail)->next;
  *tail = setting;
  ++state->num_settings;
}

int32_t mwAuraExBeatSync_UpdateFirstSetting(MwAuraExBeatSyncInfo* state,
                                            const MwAuraExBeatSyncRow* row, int32_t anchor_ms) {
  if (state == nullptr || row == nullptr || state->settings == nullptr) return 0;
  MwAuraExBeatSyncTransition* t = state->settings;
  if (t->tempo != row->tempo) {
    state->beat_bit = 0;
    state->last_beat = -1;
    state->anchor = anchor_ms;
  }
  t->tempo = row->tempo;
  t->beats_per_bar = row->beats_per_bar;
  t->second = row->second;
  t->sync_mask = row->sync_mask;
  return 1;
}

int32_t mwAuraExBeatSync_GetNumSettings(const MwAuraExBeatSyncInfo* state) {
  return state != nullptr ? state->num_settings : 0;
}

void mwAuraExBeatSync_QueueJob(MwAuraExBeatSyncInfo* state, MwAuraExBeatSyncJob* job) {
  if (state == nullptr || !BeatJobValid(job)) return;
  MwAuraExBeatSyncJob* taken =
      BeatTakeJobs(state, "E2016011809", [job](MwAuraExBeatSyncJob* waiting) {
        if (waiting->kind != job->kind) return false;
        if (job->kind == MW_AURAEX_BEAT_JOB_START || job->kind == MW_AURAEX_BEAT_JOB_TRANSITION)
          return true;
        return job->kind == MW_AURAEX_BEAT_JOB_TRACK_ACTION &&
               waiting->track_index == job->track_index;
      });
  BeatRunTaken(taken, [](MwAuraExBeatSyncJob* waiting) {
    if (waiting->kind != MW_AURAEX_BEAT_JOB_TRACK_ACTION)
      BeatStopTarget(waiting->target, MW_AURAEX_BEAT_REASON_REPLACED);
  });
  job->next = nullptr;
  MwAuraExBeatSyncJob** tail = &state->jobs;
  for (int32_t i = 0; i < state->num_jobs && *tail != nullptr; ++i) tail = &(*tail)->next;
  *tail = job;
  ++state->num_jobs;
}

int32_t mwAuraExBeatSync_GetNumJobs(const MwAuraExBeatSyncInfo* state) {
  return state != nullptr ? state->num_jobs : 0;
}

void mwAuraExBeatSync_CancelStarts(MwAuraExBeatSyncInfo* state) {
  BeatCancelKind(state, MW_AURAEX_BEAT_JOB_START, "E2015091710");
}

void mwAuraExBeatSync_CancelTransitions(MwAuraExBeatSyncInfo* state) {
  BeatCancelKind(state, MW_AURAEX_BEAT_JOB_TRANSITION, "E2015091709");
}

void mwAuraExBeatSync_Execute(MwAuraExBeatSyncInfo* state, uint32_t position, float tempo_override,
                              MwAuraExPlaybackInfo* info) {
  if (state == nullptr || position == 0xFFFFFFFF) return;
  // The setting whose range holds the position moves to the head.
  MwAuraExBeatSyncTransition* match = nullptr;
  for (int32_t i = 0; i < state->num_settings && state->settings != nullptr; ++i) {
    MwAuraExBeatSyncTransition* t = state->settings;
    if (t->start <= position && position <= t->end) {
      match = t;
      break;
    }
    if (t->next == nullptr) break;  // one setting: nothing to rotate
    state->settings = t->next;
    MwAuraExBeatSyncTransition* tail = state->settings;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = t;
    t->next = nullptr;
  }
  if (match == nullptr) return;
  state->current = match;
  // A rate, tempo or bar length of 0 (or a tempo that is no number) cannot
  // place the position: nothing happens.
  const float tempo = tempo_override != 0.0f ? tempo_override : match->tempo;
  if (match->sampling_rate == 0 || match->beats_per_bar == 0 || !(tempo > 0.0f) ||
      !std::isfinite(tempo))
    return;
  double t =
      std::trunc(static_cast<double>(position - match->start) / match->sampling_rate * 1000.0);
  if (state->offset_mode == 1) t -= state->offset;
  t -= state->anchor;
  if (t < 0) return;
  const double beat_ms = 60.0 / tempo * 1000.0;
  const double bar_ms = match->beats_per_bar * beat_ms;
  const double bar = std::floor(t / bar_ms);
  const double beat_position = std::fmod(t, bar_ms) / beat_ms;
  const double beat = std::floor(beat_position);
  if (bar > 4294967295.0) return;
  state->bar = static_cast<uint32_t>(bar);
  state->beat = static_cast<uint32_t>(beat);
  state->progress = static_cast<float>(beat_position - beat);
  state->tempo = tempo;
  // A later bar is a new beat even on the same beat index: a frame that
  // skipped whole bars (a stall, a seek) still reaches its beat.
  const bool new_beat =
      static_cast<int64_t>(state->beat) != state->last_beat || state->bar != state->last_bar;
  if (!new_beat) return;
  state->last_beat = state->beat;
  state->beat_bit = state->beat < 32 ? static_cast<int32_t>(1u << state->beat) : 0;
  state->last_bar = state->bar;
  if (state->beat >= 32 || (match->sync_mask & (1u << state->beat)) == 0) return;
  if (g_beat.callback != nullptr) {
    MwAuraExBeatSyncCallbackInfo report{};
    report.player = info != nullptr ? info->player : nullptr;
    report.id = mwAuraExPlaybackInfo_GetId(info);
    report.bar = state->bar;
    report.beat = state->beat;
    report.progress = state->progress;
    report.tempo = tempo;
    g_beat.callback(g_beat.callback_user, &report);
  }
  BeatReleaseJobs(state);
}

void mwAuraExBeatSync_ExecuteSamples(MwAuraExBeatSyncInfo* state, int64_t samples, int32_t rate,
                                     float tempo_override, MwAuraExPlaybackInfo* info) {
  if (state == nullptr || samples < 0 || rate <= 0 || state->settings == nullptr) return;
  // A looping reference plays its loop range again and again: the position
  // is taken inside the range.
  const int64_t start = state->range[0];
  const int64_t end = state->range[1];
  if (state->range[0] != 0xFFFFFFFF && end > start && samples > end)
    samples = start + (samples - start) % (end - start + 1);
  const uint32_t unit = state->settings->sampling_rate;
  const int64_t position = unit != 0 ? samples * unit / rate : samples;
  if (position >= 0xFFFFFFFFll) return;
  mwAuraExBeatSync_Execute(state, static_cast<uint32_t>(position), tempo_override, info);
}

void mwAuraExBeatSync_ExecuteAll() {
  if (g_beat.states_taken <= 0) return;
  mwAuraExPlaybackInfo_ForEachInUse(
      [](MwAuraExPlaybackInfo* info, void*) {
        if (info->beat_sync == nullptr) return;
        int64_t samples = -1;
        int32_t rate = 0;
        if (mwAuraExPlayback_GetNumPlayedSamples(mwAuraExPlaybackInfo_GetId(info), &samples,
                                                 &rate) == 0)
          return;
        mwAuraExBeatSync_ExecuteSamples(static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync),
                                        samples, rate, 0.0f, info);
      },
      nullptr);
}

void mwAuraExBeatSync_SetReferenceRange(MwAuraExBeatSyncInfo* state, const uint32_t range[2]) {
  if (state == nullptr || range == nullptr) return;
  state->range[0] = range[0];
  state->range[1] = range[1];
}

void mwAuraExBeatSync_SetOffset(MwAuraExBeatSyncInfo* state, uint8_t mode, int16_t offset_ms) {
  if (state == nullptr) return;
  state->offset_mode = mode;
  state->offset = offset_ms;
}

int32_t mwAuraExBeatSync_GetPosition(const MwAuraExBeatSyncInfo* state,
                                     MwAuraExBeatSyncPosition* out) {
  if (state == nullptr || out == nullptr) return 0;
  out->bar = state->bar;
  out->beat = state->beat;
  out->progress = state->progress;
  out->tempo = state->tempo;
  return 1;
}

void* mwAuraExBeatSync_GetBlock(const MwAuraExBeatSyncInfo* state) {
  return state != nullptr ? state->block : nullptr;
}

void mwAuraExBeatSync_SetCallback(MwAuraExBeatSyncCallback callback, void* user) {
  g_beat.callback = callback;
  g_beat.callback_user = user;
}

void mwAuraExBeatSync_SetBlockTransitionCallback(MwAuraExBlockTransitionCallback callback,
                                                 void* user) {
  g_beat.block_callback = callback;
  g_beat.block_user = user;
}

void mwAuraExBeatSync_SetTrackActionHandlers(void (*apply)(void* action, MwAuraExPlaybackId target),
                                             void (*release)(void* action)) {
  g_beat.apply_action = apply;
  g_beat.release_action = release;
}
