#include "middleware/mware/aura/sound/mwauraex_playback.h"

#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwaurasound_player.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr uint16_t kPbNoCategory = 0xFFFF;
constexpr int32_t kPbBeatJobStop = 2;
constexpr int32_t kPbBeatJobStart = 1;
constexpr int32_t kPbBeatJobTrackAction = 6;
constexpr int32_t kPbBeatJobTransition = 7;
constexpr int32_t kPbReasonJobTarget = 41;
constexpr int32_t kPbReasonCueLimitRefused = 47;
constexpr int32_t kPbReasonResumeRefused = 54;
constexpr uint32_t kPbPauseUncounted = 2;

struct PbPool {
  MwAuraExPlaybackInfo* infos = nullptr;
  int32_t count = 0;
  MwAuraExPlaybackInfo* free_head = nullptr;
  int32_t free_count = 0;
  MwAuraExPlaybackSound* sounds = nullptr;
  MwAuraExPlaybackSound* free_sounds = nullptr;
  int32_t free_sound_count = 0;
  int32_t categories = 0;
  int32_t parameters = 0;
  bool initialized = false;
};

PbPool g_pb_pool;
const MwAuraExPlaybackHooks* g_pb_hooks = nullptr;

const MwAuraExPlaybackHooks& PbHooks() {
  static const MwAuraExPlaybackHooks kNone{};
  return g_pb_hooks != nullptr ? *g_pb_hooks : kNone;
}

int64_t PbAlign8(int64_t v) { return (v + 7) & ~static_cast<int64_t>(7); }

MwAuraExPlaybackConfig PbNormalize(const MwAuraExPlaybackConfig* config) {
  return config != nullptr ? *config : MwAuraExPlaybackConfig{16, 16, 8};
}

int64_t PbParameterWorkSize(const MwAuraExPlaybackConfig& c) {
  const int64_t size =
      mwAuraExParameterSet_CalculateWorkSize(c.num_parameters, c.categories_per_playback);
  return size < 0 ? -1 : PbAlign8(size);
}

struct PbPoolLayout {
  int64_t infos, sounds, categories, parameters, total;
};

bool PbLayout(const MwAuraExPlaybackConfig& c, PbPoolLayout* l) {
  if (c.max_infos < 0 || c.categories_per_playback < 0 || c.num_parameters < 0) return false;
  const int64_t n = c.max_infos;
  const int64_t per_set = PbParameterWorkSize(c);
  if (per_set < 0) return false;
  l->infos = PbAlign8(n * static_cast<int64_t>(sizeof(MwAuraExPlaybackInfo)));
  l->sounds = PbAlign8(n * static_cast<int64_t>(sizeof(MwAuraExPlaybackSound)));
  l->categories = PbAlign8(n * c.categories_per_playback * static_cast<int64_t>(sizeof(uint16_t)));
  l->parameters = n * per_set;
  l->total = l->infos + l->sounds + l->categories + l->parameters + 16;
  return true;
}

// ---- Category counts -----------------------------------------------------------

void PbAdjustCategories(MwAuraExPlaybackInfo* info, int32_t linked, int32_t playing,
                        int32_t active) {
  if (PbHooks().adjust_category == nullptr) return;
  for (int32_t i = 0; i < g_pb_pool.categories; ++i) {
    const uint16_t c = info->categories[i];
    if (c != kPbNoCategory) PbHooks().adjust_category(c, linked, playing, active);
  }
}

// Lowers the playing (and active) counts once; the linked count too when
// asked.
void PbUncountCategories(MwAuraExPlaybackInfo* info, bool linked) {
  if ((info->pause_flags & kPbPauseUncounted) != 0) {
    if (linked && info->linked_count_state == 1) info->linked_count_state = 2;
    if (info->playing_count_state == 1) info->playing_count_state = 2;
    return;
  }
  const int32_t l = linked && info->linked_count_state == 1 ? -1 : 0;
  const int32_t p = info->playing_count_state == 1 ? -1 : 0;
  const int32_t a = p != 0 && info->active_counted != 0 ? -1 : 0;
  if (l != 0 || p != 0) PbAdjustCategories(info, l, p, a);
  if (l != 0) info->linked_count_state = 2;
  if (p != 0) info->playing_count_state = 2;
  if (a != 0) info->active_counted = 0;
}

void PbReleaseHooks(MwAuraExPlaybackInfo* info) {
  for (void*& hook : info->release_hooks) {
    if (hook == nullptr) continue;
    if (PbHooks().release_hook != nullptr) PbHooks().release_hook(info->player, hook);
    hook = nullptr;
  }
}

void PbCallStopCallback(MwAuraExPlaybackInfo* info) {
  if (info->stop_callback == nullptr || info->callback_suppress != 0) return;
  if (PbHooks().stop_callbacks_enabled == nullptr ||
      PbHooks().stop_callbacks_enabled(info->player) == 0)
    return;
  info->stop_callback(info->stop_user, mwAuraExPlaybackInfo_GetId(info));
}

void PbResetRecord(MwAuraExPlaybackInfo* info) {
  uint16_t* categories = info->categories;
  void* work = info->parameter_work;
  const int64_t work_size = info->parameter_work_size;
  const uint16_t serial = info->serial;
  *info = MwAuraExPlaybackInfo{};
  info->categories = categories;
  info->parameter_work = work;
  info->parameter_work_size = work_size;
  info->serial = serial;
  for (int32_t i = 0; i < g_pb_pool.categories; ++i) info->categories[i] = kPbNoCategory;
}

MwAuraExPlaybackInfo* PbTakeRecord() {
  MwAuraExPlaybackInfo* info = g_pb_pool.initialized ? g_pb_pool.free_head : nullptr;
  if (info == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2010030305:Can not allocate playback info. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  g_pb_pool.free_head = info->free_next;
  --g_pb_pool.free_count;
  PbResetRecord(info);
  ++info->serial;
  return info;
}

void PbAppendChild(MwAuraExPlaybackInfo* parent, MwAuraExPlaybackInfo* child) {
  child->sibling = nullptr;
  if (parent->child_tail != nullptr) {
    parent->child_tail->sibling = child;
  } else {
    parent->child_head = child;
  }
  parent->child_tail = child;
  ++parent->child_count;
}

void PbUnlinkChild(MwAuraExPlaybackInfo* parent, MwAuraExPlaybackInfo* prev,
                   MwAuraExPlaybackInfo* child) {
  if (prev != nullptr) {
    prev->sibling = child->sibling;
  } else {
    parent->child_head = child->sibling;
  }
  if (parent->child_tail == child) parent->child_tail = prev;
  --parent->child_count;
  child->sibling = nullptr;
  child->parent = nullptr;
}

void PbDestroyRecord(MwAuraExPlaybackInfo* info);

void PbDestroyChildren(MwAuraExPlaybackInfo* info) {
  while (MwAuraExPlaybackInfo* child = info->child_head) {
    PbUnlinkChild(info, nullptr, child);
    PbDestroyRecord(child);
  }
}

void PbDestroyRecord(MwAuraExPlaybackInfo* info) {
  while (MwAuraExPlaybackSound* sound = info->sounds) {
    info->sounds = sound->next;
    mwAuraExPlaybackSound_Free(sound);
  }
  info->sound_count = 0;
  PbDestroyChildren(info);
  PbUncountCategories(info, true);
  mwAuraExPlaybackInfo_ReleaseCueLimits(info);
  mwAuraExPlaybackInfo_DropSourceList(info);
  PbReleaseHooks(info);
  mwAuraExPlaybackInfo_UnlinkCue(info);
  if (info->beat_sync != nullptr && PbHooks().release_beat_sync != nullptr)
    PbHooks().release_beat_sync(info->beat_sync);
  info->beat_sync = nullptr;
  if (info->fader != nullptr && PbHooks().release_fader != nullptr)
    PbHooks().release_fader(info->fader);
  info->fader = nullptr;
  // A child shares its root's set and never destroys it.
  if (info->depth == 0 && info->parameters != nullptr)
    mwAuraExParameterSet_Destroy(info->parameters);
  info->parameters = nullptr;
  ++info->serial;
  info->free_next = g_pb_pool.free_head;
  g_pb_pool.free_head = info;
  ++g_pb_pool.free_count;
}

// ---- Core module -----------------------------------------------------------------------

MwAuraExPlaybackConfig PbFromCore(const MwAuraExConfig* c) {
  return MwAuraExPlaybackConfig{c->max_virtual_voices, c->categories_per_playback,
                                static_cast<int32_t>(c->max_aisacs & 0xFF)};
}
int64_t PbModuleWorkSize(const MwAuraExConfig* c) {
  const MwAuraExPlaybackConfig p = PbFromCore(c);
  return mwAuraExPlaybackInfo_CalculateWorkSize(&p);
}
int32_t PbModuleInitialize(const MwAuraExConfig* c, void* work, int64_t size) {
  const MwAuraExPlaybackConfig p = PbFromCore(c);
  return mwAuraExPlaybackInfo_Initialize(&p, work, size);
}
const MwAuraExModuleOperations kPbModule{PbModuleWorkSize, PbModuleInitialize,
                                         mwAuraExPlaybackInfo_Finalize};

}  // namespace

// ---- Pools ---------------------------------------------------------------------------------

int64_t mwAuraExPlaybackInfo_CalculateWorkSize(const MwAuraExPlaybackConfig* config) {
  PbPoolLayout l{};
  return PbLayout(PbNormalize(config), &l) ? l.total : -1;
}

int32_t mwAuraExPlaybackInfo_Initialize(const MwAuraExPlaybackConfig* config, void* work,
                                        int64_t size) {
  const MwAuraExPlaybackConfig c = PbNormalize(config);
  PbPoolLayout l{};
  if (!PbLayout(c, &l) || work == nullptr || size < l.total) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010031610", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  uint8_t* at = reinterpret_cast<uint8_t*>(PbAlign8(reinterpret_cast<intptr_t>(work)));
  g_pb_pool = PbPool{};
  g_pb_pool.count = c.max_infos;
  g_pb_pool.categories = c.categories_per_playback;
  g_pb_pool.parameters = c.num_parameters;
  g_pb_pool.infos = reinterpret_cast<MwAuraExPlaybackInfo*>(at);
  g_pb_pool.sounds = reinterpret_cast<MwAuraExPlaybackSound*>(at + l.infos);
  auto* categories = reinterpret_cast<uint16_t*>(at + l.infos + l.sounds);
  uint8_t* parameters = at + l.infos + l.sounds + l.categories;
  const int64_t per_set = PbParameterWorkSize(c);
  for (int32_t i = c.max_infos - 1; i >= 0; --i) {
    MwAuraExPlaybackInfo* info = new (&g_pb_pool.infos[i]) MwAuraExPlaybackInfo{};
    info->categories = categories + static_cast<int64_t>(i) * c.categories_per_playback;
    info->parameter_work = parameters + i * per_set;
    info->parameter_work_size = per_set;
    info->free_next = g_pb_pool.free_head;
    g_pb_pool.free_head = info;
    MwAuraExPlaybackSound* sound = new (&g_pb_pool.sounds[i]) MwAuraExPlaybackSound{-1, nullptr};
    sound->next = g_pb_pool.free_sounds;
    g_pb_pool.free_sounds = sound;
  }
  g_pb_pool.free_count = g_pb_pool.free_sound_count = c.max_infos;
  g_pb_pool.initialized = true;
  return 1;
}

void mwAuraExPlaybackInfo_Finalize() {
  if (!g_pb_pool.initialized) return;
  if (g_pb_pool.free_count != g_pb_pool.count)
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010031611:Library gets finalized though PlaybackInfo is still used.");
  if (g_pb_pool.free_sound_count != g_pb_pool.count)
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010031612:Library gets finalized though PlaybackSound is still used.");
  // Sets still made in the records leave the list of all sets.
  for (int32_t i = 0; i < g_pb_pool.count; ++i) {
    MwAuraExPlaybackInfo& info = g_pb_pool.infos[i];
    if ((info.serial & 1) != 0 && info.depth == 0 && info.parameters != nullptr)
      mwAuraExParameterSet_Destroy(info.parameters);
  }
  g_pb_pool = PbPool{};
}

int32_t mwAuraExPlaybackInfo_IsInitialized() { return g_pb_pool.initialized ? 1 : 0; }

const MwAuraExModuleOperations* mwAuraExPlaybackInfo_GetModule() { return &kPbModule; }

void mwAuraExPlaybackInfo_DropSourceList(MwAuraExPlaybackInfo* info) {
  if (info == nullptr) return;
  if (info->source_list != nullptr && PbHooks().release_source_list != nullptr)
    PbHooks().release_source_list(info->source_list);
  info->source_list = nullptr;
}

void mwAuraExPlaybackInfo_SetHooks(const MwAuraExPlaybackHooks* hooks) { g_pb_hooks = hooks; }

// ---- Records ---------------------------------------------------------------------------------

MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_Create(MwAuraExPlayer* player) {
  MwAuraExPlaybackInfo* info = PbTakeRecord();
  if (info == nullptr) return nullptr;
  info->player = player;
  info->parameters = mwAuraExParameterSet_Create(g_pb_pool.parameters, g_pb_pool.categories,
                                                 MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK,
                                                 info->parameter_work, info->parameter_work_size);
  if (player != nullptr && info->parameters != nullptr) {
    if (PbHooks().copy_player_parameters != nullptr)
      PbHooks().copy_player_parameters(player, info->parameters);
    if (PbHooks().acquire_source_list != nullptr) {
      info->source_list = PbHooks().acquire_source_list(info->parameters);
      if (info->source_list != nullptr && PbHooks().source_list_size != nullptr &&
          PbHooks().source_list_size(info->source_list) == 0)
        mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2017031501:This source_list (%p) is empty.",
                           reinterpret_cast<uintptr_t>(info->source_list));
    }
  }
  return info;
}

MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_CreateChild(MwAuraExPlaybackInfo* parent) {
  if (parent == nullptr) return nullptr;
  MwAuraExPlaybackInfo* child = PbTakeRecord();
  if (child == nullptr) return nullptr;
  child->parameters = parent->parameters;
  child->player = parent->player;
  child->kind = parent->kind;
  child->pause_flags = parent->pause_flags;
  child->depth = parent->depth + 1;
  child->parent = parent;
  if (child->parameters != nullptr && PbHooks().acquire_source_list != nullptr)
    child->source_list = PbHooks().acquire_source_list(child->parameters);
  PbAppendChild(parent, child);
  return child;
}

void mwAuraExPlaybackInfo_Destroy(MwAuraExPlaybackInfo* info) {
  if (info == nullptr || (info->serial & 1) == 0) return;
  if (MwAuraExPlaybackInfo* parent = info->parent) {
    MwAuraExPlaybackInfo* prev = nullptr;
    for (MwAuraExPlaybackInfo* c = parent->child_head; c != nullptr; prev = c, c = c->sibling) {
      if (c == info) {
        PbUnlinkChild(parent, prev, c);
        break;
      }
    }
  }
  PbDestroyRecord(info);
}

int32_t mwAuraExPlaybackInfo_GetNumFree() { return g_pb_pool.free_count; }

MwAuraExPlaybackId mwAuraExPlaybackInfo_GetId(const MwAuraExPlaybackInfo* info) {
  if (info == nullptr || g_pb_pool.infos == nullptr) return MW_AURAEX_PLAYBACK_ID_NONE;
  return static_cast<int32_t>((info - g_pb_pool.infos) * 65536 + info->serial);
}

MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_FromId(MwAuraExPlaybackId id) {
  if (id < 0 || (id & 1) == 0 || !g_pb_pool.initialized) return nullptr;
  const int32_t index = id >> 16;
  if (index >= g_pb_pool.count) return nullptr;
  MwAuraExPlaybackInfo* info = &g_pb_pool.infos[index];
  return info->serial == static_cast<uint16_t>(id & 0xFFFF) ? info : nullptr;
}

// ---- Stopping and updating --------------------------------------------------------------------

void mwAuraExPlaybackInfo_MarkStopping(MwAuraExPlaybackInfo* info, int32_t recursive) {
  if (info == nullptr) return;
  info->stopping = 1;
  if (recursive == 0) return;
  for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
    mwAuraExPlaybackInfo_MarkStopping(c, 1);
}

void mwAuraExPlaybackInfo_Stop(MwAuraExPlaybackInfo* info, int32_t use_beat_sync, int32_t reason) {
  if (info == nullptr) return;
  PbCallStopCallback(info);
  if (info->fader != nullptr && PbHooks().fade_out != nullptr) {
    PbHooks().fade_out(info->fader, info);
    if (info->sequence != nullptr && PbHooks().stop_sequence != nullptr)
      PbHooks().stop_sequence(info->sequence, reason);
    for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
      mwAuraExPlaybackInfo_Stop(c, use_beat_sync, reason);
  } else if (use_beat_sync != 0 && info->beat_sync != nullptr &&
             PbHooks().queue_beat_job != nullptr) {
    PbHooks().queue_beat_job(info, kPbBeatJobStop, reason);
    return;
  } else {
    mwAuraExPlaybackInfo_MarkStopping(info, 1);
    int32_t stopped = 0;
    if (info->sequence != nullptr && PbHooks().stop_sequence != nullptr)
      stopped = PbHooks().stop_sequence(info->sequence, reason);
    // The sounds stop with the reason; the voices decide from it whether
    // their release phase plays out.
    if (stopped == 0) {
      for (MwAuraExPlaybackSound* s = info->sounds; s != nullptr; s = s->next)
        mwAuraSoundPlayer_StopSoundById(s->sound_id, reason);
    }
    for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
      mwAuraExPlaybackInfo_Stop(c, use_beat_sync, reason);
  }
  mwAuraExPlaybackInfo_ReleaseCategories(info);
  PbReleaseHooks(info);
  mwAuraExPlaybackInfo_ReleaseCueLimits(info);
  if (PbHooks().remove_beat_jobs != nullptr)
    PbHooks().remove_beat_jobs(info, (1u << kPbBeatJobStart) | (1u << kPbBeatJobTransition),
                               kPbReasonJobTarget);
}

void mwAuraExPlaybackInfo_StopWithoutRelease(MwAuraExPlaybackInfo* info, int32_t reason) {
  if (info == nullptr) return;
  PbCallStopCallback(info);
  mwAuraExPlaybackInfo_MarkStopping(info, 0);
  if (info->sequence != nullptr && PbHooks().stop_sequence != nullptr)
    PbHooks().stop_sequence(info->sequence, reason);
  for (MwAuraExPlaybackSound* s = info->sounds; s != nullptr; s = s->next)
    mwAuraSoundPlayer_StopSoundById(s->sound_id, reason);
  PbReleaseHooks(info);
  for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
    mwAuraExPlaybackInfo_StopWithoutRelease(c, reason);
}

int32_t mwAuraExPlaybackInfo_Update(MwAuraExPlaybackInfo* info) {
  if (info == nullptr) return 0;
  int32_t live = 0;
  MwAuraExPlaybackSound* prev_sound = nullptr;
  MwAuraExPlaybackSound* sound = info->sounds;
  for (int32_t left = info->sound_count; left > 0; --left) {
    if (sound == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2011011401:Some nodes are not available. Sound list might be broken.");
      break;
    }
    MwAuraExPlaybackSound* next = sound->next;
    const int32_t status = mwAuraSoundPlayer_GetSoundStatusById(sound->sound_id);
    if (status == MW_AURA_SOUND_STATUS_PREP || status == MW_AURA_SOUND_STATUS_PLAYING) {
      ++live;
      prev_sound = sound;
    } else {
      if (prev_sound != nullptr) {
        prev_sound->next = next;
      } else {
        info->sounds = next;
      }
      --info->sound_count;
      mwAuraExPlaybackSound_Free(sound);
    }
    sound = next;
  }
  MwAuraExPlaybackInfo* prev = nullptr;
  MwAuraExPlaybackInfo* child = info->child_head;
  for (int32_t left = info->child_count; left > 0; --left) {
    if (child == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2011071101:Some nodes are not available. Child info list might be broken.");
      break;
    }
    MwAuraExPlaybackInfo* next = child->sibling;
    bool running = false;
    if (child->sequence != nullptr && PbHooks().sequence_status != nullptr) {
      const int32_t status = PbHooks().sequence_status(child->sequence);
      running = status != 0 && status != 3;
    }
    const int32_t inner = mwAuraExPlaybackInfo_Update(child);
    if (running || inner > 0) {
      live += inner + 1;
      prev = child;
    } else {
      PbUnlinkChild(info, prev, child);
      PbDestroyRecord(child);
    }
    child = next;
  }
  return live;
}

// ---- Pause --------------------------------------------------------------------------------------

void mwAuraExPlaybackInfo_ChangePause(MwAuraExPlaybackInfo* info, int32_t immediate,
                                      uint32_t old_flags, uint32_t new_flags) {
  if (info == nullptr || old_flags == new_flags) return;
  if (immediate != 0 && old_flags == 0 && new_flags != 0 && (new_flags & kPbPauseUncounted) == 0 &&
      info->active_counted != 0) {
    PbAdjustCategories(info, 0, 0, -1);
    info->active_counted = 0;
  }
  if ((old_flags & kPbPauseUncounted) != 0 && (new_flags & kPbPauseUncounted) == 0) {
    if (info->cue_limit_state == 2) {
      info->cue_limit_state = 0;
      if (mwAuraExPlaybackInfo_RegisterCueLimits(info) == 0) {
        mwAuraExPlaybackInfo_StopWithoutRelease(info, kPbReasonCueLimitRefused);
        return;
      }
    }
    if ((info->state[0] == 2 || info->state[1] == 2) &&
        (PbHooks().resume == nullptr || PbHooks().resume(info) == 0)) {
      mwAuraExPlaybackInfo_StopWithoutRelease(info, kPbReasonResumeRefused);
      return;
    }
    int32_t linked = 0;
    int32_t playing = 0;
    if (info->linked_count_state != 1) {
      linked = 1;
      info->linked_count_state = 1;
    }
    if (info->playing_count_state != 1) {
      playing = 1;
      info->playing_count_state = 1;
    }
    int32_t active = 0;
    if (new_flags == 0 && info->active_counted == 0) {
      active = 1;
      info->active_counted = 1;
    }
    if (linked != 0 || playing != 0 || active != 0)
      PbAdjustCategories(info, linked, playing, active);
    return;
  }
  // Leaving a plain pause counts the info as active again.
  if (new_flags == 0 && info->playing_count_state == 1 && info->active_counted == 0) {
    PbAdjustCategories(info, 0, 0, 1);
    info->active_counted = 1;
  }
}

void mwAuraExPlaybackInfo_PauseSounds(MwAuraExPlaybackInfo* info, int32_t pause) {
  if (info == nullptr) return;
  for (MwAuraExPlaybackSound* s = info->sounds; s != nullptr; s = s->next)
    mwAuraSoundPlayer_SetPauseBits(s->sound_id, MW_AURA_SOUND_PAUSE_PAUSED,
                                   pause != 0 ? MW_AURA_SOUND_PAUSE_PAUSED : 0);
}

uint32_t mwAuraExPlaybackInfo_GetPauseFlags(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->pause_flags : 0;
}

void mwAuraExPlaybackInfo_SetPauseFlags(MwAuraExPlaybackInfo* info, uint32_t flags) {
  if (info != nullptr) info->pause_flags = flags;
}

// ---- Sounds, children, parameters -------------------------------------------------------------

MwAuraExPlaybackSound* mwAuraExPlaybackSound_Allocate() {
  MwAuraExPlaybackSound* sound = g_pb_pool.initialized ? g_pb_pool.free_sounds : nullptr;
  if (sound == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2010030315:Can not allocate playback sound. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  g_pb_pool.free_sounds = sound->next;
  --g_pb_pool.free_sound_count;
  sound->next = nullptr;
  sound->sound_id = -1;
  return sound;
}

void mwAuraExPlaybackSound_Free(MwAuraExPlaybackSound* sound) {
  if (sound == nullptr || !g_pb_pool.initialized) return;
  sound->sound_id = -1;
  sound->next = g_pb_pool.free_sounds;
  g_pb_pool.free_sounds = sound;
  ++g_pb_pool.free_sound_count;
}

void mwAuraExPlaybackInfo_AddSound(MwAuraExPlaybackInfo* info, MwAuraExPlaybackSound* sound) {
  if (info == nullptr || sound == nullptr) return;
  sound->next = info->sounds;
  info->sounds = sound;
  ++info->sound_count;
}

MwAuraExPlaybackSound* mwAuraExPlaybackInfo_GetFirstSound(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->sounds : nullptr;
}
int32_t mwAuraExPlaybackInfo_GetNumSounds(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->sound_count : 0;
}
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_GetFirstChild(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->child_head : nullptr;
}
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_GetNextSibling(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->sibling : nullptr;
}
int32_t mwAuraExPlaybackInfo_GetNumChildren(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->child_count : 0;
}
void mwAuraExPlaybackInfo_RotateChildren(MwAuraExPlaybackInfo* info) {
  if (info == nullptr || info->child_count < 2) return;
  MwAuraExPlaybackInfo* first = info->child_head;
  info->child_head = first->sibling;
  first->sibling = nullptr;
  info->child_tail->sibling = first;
  info->child_tail = first;
}
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_GetParent(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->parent : nullptr;
}
MwAuraExPlayer* mwAuraExPlaybackInfo_GetPlayer(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->player : nullptr;
}
int32_t mwAuraExPlaybackInfo_GetDepth(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->depth : -1;
}
MwAuraExParameterSet* mwAuraExPlaybackInfo_GetParameterSet(const MwAuraExPlaybackInfo* info) {
  return info != nullptr ? info->parameters : nullptr;
}

void mwAuraExPlaybackInfo_SetParameter(MwAuraExPlaybackInfo* info, int32_t id, float value) {
  if (info != nullptr && info->parameters != nullptr)
    mwAuraExParameter_Set(info->parameters, id, value);
}

void mwAuraExPlaybackInfo_SetParameterInt(MwAuraExPlaybackInfo* info, int32_t id, int32_t value) {
  if (info != nullptr && info->parameters != nullptr)
    mwAuraExParameter_SetInt(info->parameters, id, value);
}

void mwAuraExPlaybackInfo_RefreshParameters(MwAuraExPlaybackInfo* info, MwAuraExPlayer* player) {
  if (info == nullptr || info->parameters == nullptr || player == nullptr) return;
  const uint32_t fade =
      mwAuraExParameter_GetStoredBits(info->parameters, MW_AURAEX_PARAM_FADE_VOLUME);
  float fade_value = 0.0f;
  if (fade != MW_AURAEX_PARAMETER_UNSET)
    mwAuraExParameter_Get(info->parameters, MW_AURAEX_PARAM_FADE_VOLUME, &fade_value);
  const uint32_t offset =
      mwAuraExParameter_GetStoredBits(info->parameters, MW_AURAEX_PARAM_START_OFFSET);
  float offset_value = 0.0f;
  if (offset != MW_AURAEX_PARAMETER_UNSET)
    mwAuraExParameter_Get(info->parameters, MW_AURAEX_PARAM_START_OFFSET, &offset_value);
  mwAuraExParameterSet_Reset(info->parameters);
  if (PbHooks().copy_player_parameters != nullptr)
    PbHooks().copy_player_parameters(player, info->parameters);
  if (fade != MW_AURAEX_PARAMETER_UNSET)
    mwAuraExParameter_Set(info->parameters, MW_AURAEX_PARAM_FADE_VOLUME, fade_value);
  if (offset != MW_AURAEX_PARAMETER_UNSET)
    mwAuraExParameter_Set(info->parameters, MW_AURAEX_PARAM_START_OFFSET, offset_value);
}

void mwAuraExPlaybackInfo_SetStopCallback(MwAuraExPlaybackInfo* info,
                                          MwAuraExPlaybackStopCallback callback, void* user) {
  if (info == nullptr) return;
  info->stop_callback = callback;
  info->stop_user = user;
}

void mwAuraExPlaybackInfo_SuppressStopCallback(MwAuraExPlaybackInfo* info, int32_t suppress) {
  if (info != nullptr) info->callback_suppress = suppress != 0 ? 1 : 0;
}

// ---- Categories, cue limits, sequences, track actions ------------------------------------------

int32_t mwAuraExPlaybackInfo_AddCategory(MwAuraExPlaybackInfo* info, uint16_t category) {
  if (info == nullptr || category == kPbNoCategory) return -1;
  for (int32_t i = 0; i < g_pb_pool.categories; ++i) {
    if (info->categories[i] == category) return 0;
    if (info->categories[i] == kPbNoCategory) {
      info->categories[i] = category;
      return 0;
    }
  }
  return -1;
}

void mwAuraExPlaybackInfo_CountCategories(MwAuraExPlaybackInfo* info) {
  if (info == nullptr || (info->pause_flags & kPbPauseUncounted) != 0) return;
  const int32_t linked = info->linked_count_state == 0 ? 1 : 0;
  const int32_t playing = info->playing_count_state == 0 ? 1 : 0;
  const int32_t active = playing != 0 && info->pause_flags == 0 ? 1 : 0;
  if (linked == 0 && playing == 0) return;
  PbAdjustCategories(info, linked, playing, active);
  if (linked != 0) info->linked_count_state = 1;
  if (playing != 0) info->playing_count_state = 1;
  if (active != 0) info->active_counted = 1;
}

void mwAuraExPlaybackInfo_ReleaseCategories(MwAuraExPlaybackInfo* info) {
  if (info != nullptr) PbUncountCategories(info, false);
}

int32_t mwAuraExPlaybackInfo_RegisterCueLimits(MwAuraExPlaybackInfo* info) {
  if (info == nullptr) return 0;
  if (info->kind == 1 || info->cue_limit_state == 1) return 1;
  if (PbHooks().register_cue_limits == nullptr) return 1;
  if (PbHooks().register_cue_limits(info) == 0) return 0;
  info->cue_limit_state = 1;
  return 1;
}

void mwAuraExPlaybackInfo_ReleaseCueLimits(MwAuraExPlaybackInfo* info) {
  if (info == nullptr) return;
  if (info->cue_limit_state == 1 && PbHooks().release_cue_limits != nullptr)
    PbHooks().release_cue_limits(info);
  info->cue_limit_state = 0;
}

void mwAuraExPlaybackInfo_StopSequence(MwAuraExPlaybackInfo* info, int32_t reason,
                                       int32_t recursive) {
  if (info == nullptr) return;
  if (info->sequence != nullptr && PbHooks().stop_sequence != nullptr)
    PbHooks().stop_sequence(info->sequence, reason);
  if (recursive == 0) return;
  for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
    mwAuraExPlaybackInfo_StopSequence(c, reason, 1);
}

void mwAuraExPlaybackInfo_ApplyTrackAction(MwAuraExPlaybackInfo* info, int32_t action,
                                           int32_t use_beat_sync) {
  if (info == nullptr) return;
  if (use_beat_sync != 0 && info->beat_sync != nullptr && PbHooks().queue_beat_job != nullptr) {
    PbHooks().queue_beat_job(info, kPbBeatJobTrackAction, action);
    return;
  }
  if (info->sequence != nullptr && PbHooks().sequence_track_action != nullptr)
    PbHooks().sequence_track_action(info->sequence, action);
  for (int32_t left = info->child_count; left > 0; --left) {
    MwAuraExPlaybackInfo* child = info->child_head;
    if (child == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2013062412:Some nodes are not available. Child info list might be broken.");
      return;
    }
    mwAuraExPlaybackInfo_RotateChildren(info);
    mwAuraExPlaybackInfo_ApplyTrackAction(child, action, use_beat_sync);
  }
}

void mwAuraExPlaybackInfo_LinkCue(MwAuraExPlaybackInfo* info, MwAuraExPlaybackList* list) {
  if (info == nullptr || list == nullptr) return;
  mwAuraExPlaybackInfo_UnlinkCue(info);
  info->cue_list = list;
  info->cue_next = nullptr;
  info->cue_prev = list->tail;
  if (list->tail != nullptr) {
    list->tail->cue_next = info;
  } else {
    list->head = info;
  }
  list->tail = info;
  ++list->count;
}

void mwAuraExPlaybackInfo_UnlinkCue(MwAuraExPlaybackInfo* info) {
  if (info == nullptr || info->cue_list == nullptr) return;
  MwAuraExPlaybackList* list = info->cue_list;
  if (info->cue_prev != nullptr) {
    info->cue_prev->cue_next = info->cue_next;
  } else {
    list->head = info->cue_next;
  }
  if (info->cue_next != nullptr) {
    info->cue_next->cue_prev = info->cue_prev;
  } else {
    list->tail = info->cue_prev;
  }
  --list->count;
  info->cue_list = nullptr;
  info->cue_prev = info->cue_next = nullptr;
}

void mwAuraExPlaybackInfo_CollectByCue(MwAuraExPlaybackInfo* info, MwAuraExPlaybackList* list,
                                       const char* cue_sheet_name, int32_t cue_index) {
  if (info == nullptr || list == nullptr) return;
  const char* name = nullptr;
  int32_t index = -1;
  if (PbHooks().cue_of != nullptr && PbHooks().cue_of(info, &name, &index) != 0) {
    const bool match =
        cue_sheet_name == nullptr ||
        (name != nullptr && std::strcmp(name, cue_sheet_name) == 0 && index == cue_index);
    if (match) mwAuraExPlaybackInfo_LinkCue(info, list);
  }
  for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
    mwAuraExPlaybackInfo_CollectByCue(c, list, cue_sheet_name, cue_index);
}

void mwAuraExPlaybackInfo_ForEachInUse(void (*fn)(MwAuraExPlaybackInfo* info, void* user),
                                       void* user) {
  if (fn == nullptr || !g_pb_pool.initialized) return;
  for (int32_t i = 0; i < g_pb_pool.count; ++i) {
    MwAuraExPlaybackInfo* info = &g_pb_pool.infos[i];
    if ((info->serial & 1) != 0) fn(info, user);
  }
}
