#include "middleware/mware/aura/sound/mwaurasound_player.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr int32_t kSpNoStopReason = MW_AURA_SOUND_NO_REASON;
constexpr int32_t kSpReasonNoElement = 33;

// ---- Records -------------------------------------------------------------------

struct SpSlot {
  SpSlot* self;
  SpSlot* next;
  bool taken;
  MwAuraSoundWaveform waveform;  // source, group, limit type, extra byte, spec, format
  float voice_control;
};

// One sound ("complex info"): the elements made from the slots of one start.
struct SpSound {
  SpSound* self;
  SpSound* pool_next;  // free list
  SpSound* list_next;  // in its sound player
  MwAuraSoundPlayer* owner;
  uint16_t serial;
  MwAuraSoundElementHn element_head;
  MwAuraSoundElementHn element_tail;
  int32_t element_count;
  uint8_t state;  // 1-3 preparing, 4 running, 5 finished
  uint8_t previous_pause;
  uint8_t pause;
  uint8_t time_limit_reached;
  uint8_t sample_synced;
  int64_t start_offset_ms;
  int64_t time_limit_ms;  // -1 none
  int64_t run_start_ms;
  int64_t last_server_ms;
  int64_t accumulated_ms;
  bool server_seen;  // a server step has set last_server_ms
  MwAuraExParameterSetHn parameters;
  // Audio-synced timer (µs).
  bool timer_started;
  int64_t last_clock_us;
  int64_t anchor_clock_us;
  int64_t anchor_time_us;
  int64_t current_time_us;
  int64_t last_sample_us;
  int64_t window_us;
};

struct SpServerList {
  MwAuraSoundPlayer* head;
  MwAuraSoundPlayer* tail;
  int32_t count;
};

}  // namespace

struct MwAuraSoundPlayer {
  MwAuraSoundPlayer* self;
  MwAuraSoundPlayer* list_next;
  MwAuraSoundPlayer* list_prev;
  int32_t list_index;  // -1 none
  SpSlot* slot_head;
  SpSlot* slot_tail;
  int32_t slot_count;
  SpSound* sound_head;
  SpSound* sound_tail;
  int32_t sound_count;
  // The owner block handed to elements.
  MwAuraExPlaybackInfo* playback;
  int32_t playback_id;
  uint8_t retry;
  uint8_t raw_pcm_loop;
  int32_t last_sound_id;
  uint8_t started;
  uint8_t new_pause;
  uint8_t error;
  uint8_t sample_synced;
  MwAuraPlayerDataRequestCallback data_request;
  void* data_request_user;
  MwAuraPlayerFilterCallback filter;
  void* filter_user;
  MwAuraExRngHn rng;
};

namespace {

struct SpSlotPool {
  SpSlot* records = nullptr;
  int32_t count = 0;
  SpSlot* free_head = nullptr;
  int32_t free_count = 0;
  MwCs* lock = nullptr;
};
struct SpSoundPool {
  SpSound* records = nullptr;
  int32_t count = 0;
  SpSound* free_head = nullptr;
  int32_t free_count = 0;
};

SpSlotPool g_sp_slots;
SpSoundPool g_sp_sounds;
SpServerList g_sp_lists[MW_AURA_SOUND_SERVER_LISTS];

// ---- Ids --------------------------------------------------------------------------

int32_t SpSoundId(const SpSound* s) {
  return static_cast<int32_t>((s - g_sp_sounds.records) * 65536 + s->serial);
}

SpSound* SpFindSound(int32_t id) {
  if (id < 0 || (id & 1) == 0 || g_sp_sounds.records == nullptr) return nullptr;
  const int32_t index = id >> 16;
  if (index >= g_sp_sounds.count) return nullptr;
  SpSound* s = &g_sp_sounds.records[index];
  return s->serial == static_cast<uint16_t>(id & 0xFFFF) ? s : nullptr;
}

// ---- Slot pool ------------------------------------------------------------------------

SpSlot* SpTakeSlot() {
  MwCsLock guard(g_sp_slots.lock);
  SpSlot* slot = g_sp_slots.free_head;
  if (slot == nullptr) return nullptr;
  g_sp_slots.free_head = slot->next;
  --g_sp_slots.free_count;
  slot->next = nullptr;
  slot->taken = true;
  return slot;
}

void SpGiveSlot(SpSlot* slot) {
  MwCsLock guard(g_sp_slots.lock);
  slot->taken = false;
  slot->next = g_sp_slots.free_head;
  g_sp_slots.free_head = slot;
  ++g_sp_slots.free_count;
}

SpSlot* SpSlotAt(int32_t index) {
  if (g_sp_slots.records == nullptr || index < 0 || index >= g_sp_slots.count) return nullptr;
  return &g_sp_slots.records[index];
}

int32_t SpSlotIndex(const SpSlot* slot) { return static_cast<int32_t>(slot - g_sp_slots.records); }

// ---- Sounds ---------------------------------------------------------------------------

void SpReleaseSound(SpSound* s, int32_t reason) {
  MwAuraSoundElementHn e = s->element_head;
  while (e != nullptr) {
    MwAuraSoundElementHn next = mwAuraSoundElement_GetNext(e);
    mwAuraSoundElement_SetNext(e, nullptr);
    mwAuraSoundElement_Release(e, reason);
    e = next;
  }
  s->element_head = s->element_tail = nullptr;
  s->element_count = 0;
  s->state = 0;
  s->owner = nullptr;
  s->list_next = nullptr;
  ++s->serial;  // even: ids stop resolving
  s->pool_next = g_sp_sounds.free_head;
  g_sp_sounds.free_head = s;
  ++g_sp_sounds.free_count;
}

void SpAppendSound(MwAuraSoundPlayer* p, SpSound* s) {
  s->list_next = nullptr;
  if (p->sound_tail != nullptr) {
    p->sound_tail->list_next = s;
  } else {
    p->sound_head = s;
  }
  p->sound_tail = s;
  ++p->sound_count;
}

SpSound* SpPopSound(MwAuraSoundPlayer* p) {
  SpSound* s = p->sound_head;
  if (s == nullptr) return nullptr;
  p->sound_head = s->list_next;
  if (p->sound_head == nullptr) p->sound_tail = nullptr;
  --p->sound_count;
  s->list_next = nullptr;
  return s;
}

bool SpUnlinkSound(MwAuraSoundPlayer* p, SpSound* s) {
  SpSound* prev = nullptr;
  for (SpSound* it = p->sound_head; it != nullptr; prev = it, it = it->list_next) {
    if (it != s) continue;
    if (prev != nullptr) {
      prev->list_next = it->list_next;
    } else {
      p->sound_head = it->list_next;
    }
    if (p->sound_tail == it) p->sound_tail = prev;
    --p->sound_count;
    it->list_next = nullptr;
    return true;
  }
  return false;
}

MwAuraPlayer* SpFirstVoice(const SpSound* s) {
  for (MwAuraSoundElementHn e = s->element_head; e != nullptr; e = mwAuraSoundElement_GetNext(e)) {
    MwAuraPlayer* voice = mwAuraSoundElement_GetVoice(e);
    if (voice != nullptr) return voice;
  }
  return nullptr;
}

int64_t SpPlayTime(const SpSound* s) {
  return s->start_offset_ms + s->accumulated_ms + (s->last_server_ms - s->run_start_ms);
}

// Reads a whole-millisecond value from the set when it is set there.
bool SpReadSetMs(MwAuraExParameterSetHn set, int32_t id, int64_t* out) {
  if (set == nullptr) return false;
  if (mwAuraExParameter_GetStoredBits(set, id) == MW_AURAEX_PARAMETER_UNSET) return false;
  *out = mwAuraExParameter_GetInt(set, id, 0);
  return true;
}

// The audio-synced timer: runs with the clock between sample updates and
// never leaves the window of +-W around the time of the decoded samples; W
// shrinks as the samples catch up.
void SpUpdateSyncedTimer(SpSound* s, int64_t t_us) {
  MwAuraPlayer* voice = SpFirstVoice(s);
  int32_t rate = -1;
  const int64_t n = voice != nullptr ? mwAuraPlayer_GetNumPlayedSamples(voice, &rate) : 0;
  // The voice's starting sample count is not kept by the low-level player:
  // the samples count from 0.
  if (voice == nullptr || n <= 0 || rate <= 0) {
    const int64_t offset_us = s->start_offset_ms * 1000;
    s->anchor_time_us = s->current_time_us = s->last_sample_us = offset_us;
    s->last_clock_us = t_us;
    return;
  }
  const int64_t dT = t_us - s->last_clock_us;
  s->last_clock_us = t_us;
  const int64_t S = n * 1000000 / rate;
  const int64_t dS = S - s->last_sample_us;
  if (s->pause != 0 || s->previous_pause != 0) {
    s->last_sample_us = S;
    s->anchor_clock_us = t_us;
    s->current_time_us += std::min(dS, dT);
    s->anchor_time_us = s->current_time_us;
    return;
  }
  int64_t& W = s->window_us;
  if (W > 0 && s->current_time_us == s->last_sample_us + W && dS > 0) {
    W -= dS;
    s->last_sample_us = S;
    s->anchor_clock_us = t_us;
    if (S < s->anchor_time_us) return;
    s->anchor_time_us = S;
  }
  s->last_sample_us = S;
  if (s->timer_started) {
    if (2 * dS > W) W = std::min<int64_t>(2 * dS, MW_AURA_SOUND_MAX_SYNC_WINDOW_US);
  } else {
    s->timer_started = true;
    s->anchor_clock_us = t_us;
    s->anchor_time_us = S;
    W = 2 * (S - s->start_offset_ms * 1000);
  }
  const int64_t D = s->anchor_time_us + (t_us - s->anchor_clock_us);
  int64_t time;
  if (D > S + W) {
    s->anchor_time_us = S + W;
    s->anchor_clock_us = t_us;
    time = S + W;
  } else if (D < S - W) {
    s->anchor_clock_us = t_us;
    s->anchor_time_us = S;
    time = S;
  } else {
    time = D;
  }
  s->current_time_us = time;
}

int32_t SpRequestForState(uint8_t state) {
  switch (state) {
    case 1:
      return MW_AURA_SOUND_REQUEST_PREPARE;
    case 2:
      return MW_AURA_SOUND_REQUEST_START;
    case 3:
    case 4:
      return MW_AURA_SOUND_REQUEST_RESUME;
    default:
      return MW_AURA_SOUND_REQUEST_UPDATE;
  }
}

// One server step of one sound at clock t_us. Result below 2 keeps it.
int32_t SpUpdateSound(MwAuraSoundPlayer* p, SpSound* s, int64_t t_us) {
  const int64_t now_ms = t_us / 1000;
  if (!s->server_seen || now_ms - s->last_server_ms >= 1) {
    const bool paused = s->pause != 0;
    if (s->state == 4) {
      if (paused && s->previous_pause == 0)
        s->accumulated_ms += s->last_server_ms - s->run_start_ms;
      if (paused) s->run_start_ms = now_ms;
    } else {
      // Before the run starts the play time stays at the start offset.
      s->run_start_ms = now_ms;
    }
    if (s->sample_synced != 0) SpUpdateSyncedTimer(s, t_us);
    s->last_server_ms = now_ms;
    s->server_seen = true;
    if (s->time_limit_ms >= 0 && SpPlayTime(s) >= s->time_limit_ms) s->time_limit_reached = 1;
  } else if (s->state == 3 || s->state == 4) {
    return 1;
  }
  if (s->element_count == 0) return 14;
  for (;;) {
    const int32_t request = SpRequestForState(s->state);
    bool all_zero = true;
    MwAuraSoundElementHn prev = nullptr;
    MwAuraSoundElementHn e = s->element_head;
    while (e != nullptr) {
      MwAuraSoundElementHn next = mwAuraSoundElement_GetNext(e);
      int32_t error = 0;
      const int32_t answer = mwAuraSoundElement_Execute(e, request, s->time_limit_reached, s->pause,
                                                        SpPlayTime(s), 0, &error);
      if (error != 0) p->error = 1;
      if (answer < 2) {
        if (answer != 0) all_zero = false;
        prev = e;
      } else {
        // Unlink and release it.
        if (prev != nullptr) {
          mwAuraSoundElement_SetNext(prev, next);
        } else {
          s->element_head = next;
        }
        if (s->element_tail == e) s->element_tail = prev;
        --s->element_count;
        mwAuraSoundElement_SetNext(e, nullptr);
        const int32_t stop = mwAuraSoundElement_GetStopReason(e);
        mwAuraSoundElement_Release(e, stop != kSpNoStopReason ? stop : answer + 15);
      }
      e = next;
    }
    if (s->element_count == 0) return 15;
    if (!all_zero || s->state >= 4) break;
    ++s->state;
    if (s->state == 4) {
      s->run_start_ms = s->last_server_ms;
      s->anchor_clock_us = t_us;
      s->last_clock_us = t_us;
    }
  }
  s->previous_pause = s->pause;
  return 1;
}

void SpStepPlayer(MwAuraSoundPlayer* p, int64_t t_us) {
  int32_t n = p->sound_count;
  while (n-- > 0) {
    SpSound* s = SpPopSound(p);
    if (s == nullptr) break;
    const int32_t result = SpUpdateSound(p, s, t_us);
    if (result < 2) {
      SpAppendSound(p, s);
    } else {
      SpReleaseSound(s, result + 15);
    }
  }
}

// ---- Pool operations for the sound layer --------------------------------------------

int64_t SpPoolWorkSize(int32_t count) {
  const int64_t slots = mwAuraSoundPlayer_CalculateSlotPoolWorkSize(count);
  const int64_t sounds = mwAuraSoundPlayer_CalculateSoundPoolWorkSize(count);
  if (slots < 0 || sounds < 0) return -1;
  return slots + sounds;
}

int32_t SpPoolInitialize(int32_t count, void* work, int64_t size) {
  const int64_t slots = mwAuraSoundPlayer_CalculateSlotPoolWorkSize(count);
  if (slots < 0 || size < SpPoolWorkSize(count)) return 0;
  if (mwAuraSoundPlayer_InitializeSlotPool(count, work, slots) != 1) return 0;
  if (mwAuraSoundPlayer_InitializeSoundPool(count, static_cast<uint8_t*>(work) + slots,
                                            size - slots) != 1) {
    mwAuraSoundPlayer_FinalizeSlotPool();
    return 0;
  }
  mwAuraSoundPlayer_InitializeModule();
  return 1;
}

void SpPoolFinalize() {
  mwAuraSoundPlayer_FinalizeModule();
  mwAuraSoundPlayer_FinalizeSoundPool();
  mwAuraSoundPlayer_FinalizeSlotPool();
}

const MwAuraSoundPlayerPoolOperations kSpPoolOperations{SpPoolWorkSize, SpPoolInitialize,
                                                        SpPoolFinalize};

uint8_t* SpAlignTo8(void* p) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((v + 7) & ~static_cast<uintptr_t>(7));
}

}  // namespace

// ---- Module and pools ---------------------------------------------------------------------

void mwAuraSoundPlayer_InitializeModule() {
  for (SpServerList& list : g_sp_lists) list = SpServerList{};
}

void mwAuraSoundPlayer_FinalizeModule() {
  for (SpServerList& list : g_sp_lists) {
    if (list.count > 0)
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2018022299:AuraSoundPlayer is finalized though some players are still "
                   "active.");
  }
}

const MwAuraSoundPlayerPoolOperations* mwAuraSoundPlayer_GetPoolOperations() {
  return &kSpPoolOperations;
}

int64_t mwAuraSoundPlayer_CalculateSlotPoolWorkSize(int32_t count) {
  if (count < 0) return -1;
  return 8 + static_cast<int64_t>(MW_CS_WORK_SIZE) + 8 +
         static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(SpSlot));
}

int32_t mwAuraSoundPlayer_InitializeSlotPool(int32_t count, void* work, int64_t size) {
  if (count < 0 || work == nullptr || size < mwAuraSoundPlayer_CalculateSlotPoolWorkSize(count))
    return 0;
  uint8_t* at = SpAlignTo8(work);
  g_sp_slots.lock = mwCs_Create(at, MW_CS_WORK_SIZE);
  if (g_sp_slots.lock == nullptr) return 0;
  at = SpAlignTo8(at + MW_CS_WORK_SIZE);
  g_sp_slots.records = reinterpret_cast<SpSlot*>(at);
  g_sp_slots.count = count;
  g_sp_slots.free_head = nullptr;
  for (int32_t i = count - 1; i >= 0; --i) {
    SpSlot* slot = new (&g_sp_slots.records[i]) SpSlot{};
    slot->self = slot;
    slot->next = g_sp_slots.free_head;
    g_sp_slots.free_head = slot;
  }
  g_sp_slots.free_count = count;
  return 1;
}

void mwAuraSoundPlayer_FinalizeSlotPool() {
  if (g_sp_slots.records == nullptr) return;
  if (g_sp_slots.free_count != g_sp_slots.count) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010031602:Remove all players before finalizing library.");
    return;
  }
  mwCs_Destroy(g_sp_slots.lock);
  g_sp_slots = SpSlotPool{};
}

int64_t mwAuraSoundPlayer_CalculateSoundPoolWorkSize(int32_t count) {
  if (count < 0) return -1;
  return 8 + (static_cast<int64_t>(count) + 1) * static_cast<int64_t>(sizeof(SpSound));
}

int32_t mwAuraSoundPlayer_InitializeSoundPool(int32_t count, void* work, int64_t size) {
  if (count < 0 || work == nullptr || size < mwAuraSoundPlayer_CalculateSoundPoolWorkSize(count))
    return 0;
  g_sp_sounds.records = reinterpret_cast<SpSound*>(SpAlignTo8(work));
  g_sp_sounds.count = count + 1;
  g_sp_sounds.free_head = nullptr;
  for (int32_t i = g_sp_sounds.count - 1; i >= 0; --i) {
    SpSound* s = new (&g_sp_sounds.records[i]) SpSound{};
    s->self = s;
    s->pool_next = g_sp_sounds.free_head;
    g_sp_sounds.free_head = s;
  }
  g_sp_sounds.free_count = g_sp_sounds.count;
  return 1;
}

void mwAuraSoundPlayer_FinalizeSoundPool() {
  if (g_sp_sounds.records == nullptr) return;
  if (g_sp_sounds.free_count != g_sp_sounds.count) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010031603:Remove all players before finalizing library.");
    return;
  }
  g_sp_sounds = SpSoundPool{};
}

int32_t mwAuraSoundPlayer_GetNumFreeSlots() {
  MwCsLock guard(g_sp_slots.lock);
  return g_sp_slots.free_count;
}

int32_t mwAuraSoundPlayer_GetNumFreeSounds() { return g_sp_sounds.free_count; }

// ---- Sound players ------------------------------------------------------------------------

int32_t mwAuraSoundPlayer_CalculateWorkSize() {
  return static_cast<int32_t>(sizeof(MwAuraSoundPlayer) + 8);
}

MwAuraSoundPlayer* mwAuraSoundPlayer_Create(void* work, int32_t size, MwAuraExRngHn rng,
                                            int32_t retry) {
  if (work == nullptr || size < mwAuraSoundPlayer_CalculateWorkSize()) return nullptr;
  MwAuraSoundPlayer* p = new (SpAlignTo8(work)) MwAuraSoundPlayer{};
  p->self = p;
  p->list_index = -1;
  p->playback_id = -1;
  p->retry = retry == 1 ? 1 : 0;
  p->last_sound_id = -1;
  p->rng = rng;
  return p;
}

void mwAuraSoundPlayer_Destroy(MwAuraSoundPlayer* player, int32_t reason) {
  if (player == nullptr) return;
  mwAuraSoundPlayer_StopAll(player, reason);
  mwAuraSoundPlayer_ReturnAllSlots(player);
  mwAuraSoundPlayer_LeaveServerList(player);
  player->self = nullptr;
}

void mwAuraSoundPlayer_SetOwnerPlayback(MwAuraSoundPlayer* player, MwAuraExPlaybackInfo* info,
                                        int32_t playback_id) {
  if (player == nullptr) return;
  player->playback = info;
  player->playback_id = playback_id;
}

void mwAuraSoundPlayer_SetRetry(MwAuraSoundPlayer* player, int32_t retry) {
  if (player != nullptr) player->retry = retry == 1 ? 1 : 0;
}

void mwAuraSoundPlayer_SetRawPcmLoop(MwAuraSoundPlayer* player, int32_t loop) {
  if (player != nullptr) player->raw_pcm_loop = loop != 0 ? 1 : 0;
}

void mwAuraSoundPlayer_SetSampleSynced(MwAuraSoundPlayer* player, int32_t synced) {
  if (player != nullptr) player->sample_synced = synced != 0 ? 1 : 0;
}

void mwAuraSoundPlayer_SetDataRequestTrampoline(MwAuraSoundPlayer* player,
                                                MwAuraPlayerDataRequestCallback callback,
                                                void* user) {
  if (player == nullptr) return;
  player->data_request = callback;
  player->data_request_user = user;
}

void mwAuraSoundPlayer_SetFilterTrampoline(MwAuraSoundPlayer* player,
                                           MwAuraPlayerFilterCallback callback, void* user) {
  if (player == nullptr) return;
  player->filter = callback;
  player->filter_user = user;
}

// ---- Slots ------------------------------------------------------------------------------------

int32_t mwAuraSoundPlayer_AddSlot(MwAuraSoundPlayer* player, int32_t kind,
                                  const MwAuraSoundSourceArgs* args) {
  if (player == nullptr || args == nullptr || kind < MW_AURA_SOUND_SOURCE_MEMORY ||
      kind > MW_AURA_SOUND_SOURCE_RAW_PCM_FLOAT) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015052121", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  if (kind == MW_AURA_SOUND_SOURCE_SWB_PAIR &&
      (args->swb_pair.swb == nullptr || args->swb_pair.second_swb == nullptr ||
       args->swb_pair.id < 0 || args->swb_pair.second_id < 0)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015052122", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  SpSlot* slot = SpTakeSlot();
  if (slot == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2009120702:Can not allocate slot_info. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return -1;
  }
  bool streaming = false;
  switch (kind) {
    case MW_AURA_SOUND_SOURCE_FILE:
    case MW_AURA_SOUND_SOURCE_CONTENT:
    case MW_AURA_SOUND_SOURCE_SWB_PAIR:
      streaming = true;
      break;
    case MW_AURA_SOUND_SOURCE_SWB:
      streaming = mwAuraSound_IsSwbInMemory(args->swb.swb) != 1;
      break;
    default:
      break;
  }
  MwAuraSoundWaveform& w = slot->waveform;
  w = MwAuraSoundWaveform{};
  w.group = -1;
  w.source_kind = kind;
  w.source = *args;
  w.format = 1;
  w.spec = mwAuraSoundSpec_Pack(24000, 0, 1, streaming ? 1 : 0);
  w.channel_byte = 1;
  w.parameters = nullptr;
  slot->voice_control = 0.0f;
  MwCsLock guard(g_sp_slots.lock);
  slot->next = nullptr;
  if (player->slot_tail != nullptr) {
    player->slot_tail->next = slot;
  } else {
    player->slot_head = slot;
  }
  player->slot_tail = slot;
  ++player->slot_count;
  return SpSlotIndex(slot);
}

namespace {
// The slot's waveform when the index names a slot.
MwAuraSoundWaveform* SpSlotWaveform(int32_t index) {
  SpSlot* slot = SpSlotAt(index);
  return slot != nullptr ? &slot->waveform : nullptr;
}
void SpSetSpecField(int32_t index, uint32_t mask, int32_t shift, int32_t value) {
  MwAuraSoundWaveform* w = SpSlotWaveform(index);
  if (w == nullptr) return;
  w->spec = (w->spec & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
}
}  // namespace

void mwAuraSoundPlayer_SetSlotFormat(int32_t slot, int32_t format_mask) {
  if (MwAuraSoundWaveform* w = SpSlotWaveform(slot)) w->format = format_mask;
}
void mwAuraSoundPlayer_SetSlotChannels(int32_t slot, int32_t channels) {
  SpSetSpecField(slot, 0x3F000000u, 24, channels);
  if (MwAuraSoundWaveform* w = SpSlotWaveform(slot))
    w->channel_byte = static_cast<uint8_t>(channels & 0x3F);
}
void mwAuraSoundPlayer_SetSlotSamplingRate(int32_t slot, int32_t rate) {
  SpSetSpecField(slot, 0x000FFFFFu, 0, rate);
}
void mwAuraSoundPlayer_SetSlotSoundRenderer(int32_t slot, int32_t renderer) {
  SpSetSpecField(slot, 0x00F00000u, 20, renderer);
}
void mwAuraSoundPlayer_SetSlotVoiceLimitGroup(int32_t slot, int32_t group) {
  if (MwAuraSoundWaveform* w = SpSlotWaveform(slot)) w->group = group;
}
void mwAuraSoundPlayer_SetSlotVoiceLimitType(int32_t slot, int32_t type) {
  if (MwAuraSoundWaveform* w = SpSlotWaveform(slot)) w->limit_type = static_cast<uint8_t>(type);
}
void mwAuraSoundPlayer_SetSlotExtraByte(int32_t slot, int32_t value) {
  if (MwAuraSoundWaveform* w = SpSlotWaveform(slot)) w->extra_byte = static_cast<uint8_t>(value);
}
void mwAuraSoundPlayer_SetSlotVoiceControl(int32_t slot, float value) {
  SpSlot* s = SpSlotAt(slot);
  if (s == nullptr) return;
  s->voice_control = value;
  s->waveform.voice_control = static_cast<int32_t>(value);
}
void mwAuraSoundPlayer_SetSlotParameters(int32_t slot, MwAuraExParameterSetHn parameters) {
  if (MwAuraSoundWaveform* w = SpSlotWaveform(slot)) w->parameters = parameters;
}
uint32_t mwAuraSoundPlayer_GetSlotSpec(int32_t slot) {
  const MwAuraSoundWaveform* w = SpSlotWaveform(slot);
  return w != nullptr ? w->spec : 0;
}

void mwAuraSoundPlayer_ReturnAllSlots(MwAuraSoundPlayer* player) {
  if (player == nullptr) return;
  SpSlot* slot = player->slot_head;
  player->slot_head = player->slot_tail = nullptr;
  player->slot_count = 0;
  while (slot != nullptr) {
    SpSlot* next = slot->next;
    SpGiveSlot(slot);
    slot = next;
  }
}

int32_t mwAuraSoundPlayer_GetNumPendingSlots(const MwAuraSoundPlayer* player) {
  return player != nullptr ? player->slot_count : 0;
}

// ---- Sounds ---------------------------------------------------------------------------------

int32_t mwAuraSoundPlayer_CreateSound(MwAuraSoundPlayer* player, MwAuraExParameterSetHn parameters,
                                      int32_t flags, int32_t pause) {
  if (player == nullptr) return -1;
  player->started = 1;
  if (player->slot_count == 0) return -1;
  SpSound* s = g_sp_sounds.free_head;
  if (s == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2009120701:Can not allocate complex info. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return -1;
  }
  g_sp_sounds.free_head = s->pool_next;
  --g_sp_sounds.free_count;
  const uint16_t serial = static_cast<uint16_t>(s->serial + 1);
  *s = SpSound{};
  s->self = s;
  s->serial = serial;
  s->owner = player;
  s->time_limit_ms = -1;
  s->parameters = parameters;
  SpReadSetMs(parameters, MW_AURA_SOUND_PARAM_START_OFFSET, &s->start_offset_ms);
  int64_t limit = -1;
  if (SpReadSetMs(parameters, MW_AURA_SOUND_PARAM_TIME_LIMIT, &limit)) s->time_limit_ms = limit;

  MwAuraSoundOwner owner{};
  owner.playback_info = player->playback;
  owner.playback_id = static_cast<uint32_t>(player->playback_id);
  owner.retry = player->retry;
  owner.raw_pcm_loop = player->raw_pcm_loop;
  if (parameters != nullptr) {
    owner.has_3d_source = mwAuraExParameterSet_Get3dSource(parameters) != nullptr ? 1 : 0;
    owner.has_3d_listener = mwAuraExParameterSet_Get3dListener(parameters) != nullptr ? 1 : 0;
  }
  MwAuraSoundElementHn first = nullptr;
  for (SpSlot* slot = player->slot_head; slot != nullptr; slot = slot->next) {
    MwAuraExParameterSetHn set =
        slot->waveform.parameters != nullptr ? slot->waveform.parameters : parameters;
    MwAuraSoundElementHn e = mwAuraSoundElement_Create(&owner, &slot->waveform, set, player);
    if (e == nullptr) continue;
    mwAuraSoundElement_SetIndex(e, static_cast<int16_t>(SpSlotIndex(slot)));
    mwAuraSoundElement_SetNext(e, nullptr);
    if (s->element_tail != nullptr) {
      mwAuraSoundElement_SetNext(s->element_tail, e);
    } else {
      s->element_head = e;
    }
    s->element_tail = e;
    ++s->element_count;
    if (first == nullptr) first = e;
  }
  if (first == nullptr) {
    SpReleaseSound(s, kSpReasonNoElement);
    return -1;
  }
  s->sample_synced = player->sample_synced;
  uint8_t bits = player->new_pause;
  if ((flags & 1) != 0) bits = static_cast<uint8_t>((bits & ~1) | (pause & 1));
  if ((flags & 2) != 0) bits = static_cast<uint8_t>((bits & ~2) | (pause & 2));
  s->pause = s->previous_pause = bits;
  s->state = 1;
  SpAppendSound(player, s);
  if (player->data_request != nullptr)
    mwAuraSoundElement_SetDataRequestCallback(first, player->data_request,
                                              player->data_request_user);
  if (player->filter != nullptr)
    mwAuraSoundElement_SetFilterCallback(first, player->filter, player->filter_user);
  player->last_sound_id = SpSoundId(s);
  return player->last_sound_id;
}

namespace {
int32_t SpStatusOf(const SpSound* s) {
  switch (s->state) {
    case 0:
      return MW_AURA_SOUND_STATUS_STOP;
    case 1:
    case 2:
    case 3:
      return MW_AURA_SOUND_STATUS_PREP;
    case 4:
      return MW_AURA_SOUND_STATUS_PLAYING;
    case 5:
      return MW_AURA_SOUND_STATUS_PLAYEND;
    default:
      return MW_AURA_SOUND_STATUS_ERROR;
  }
}
}  // namespace

int32_t mwAuraSoundPlayer_GetSoundStatus(const MwAuraSoundPlayer* player, int32_t id) {
  const SpSound* s = SpFindSound(id);
  if (s == nullptr)
    return player != nullptr && player->started != 0 ? MW_AURA_SOUND_STATUS_PLAYEND
                                                     : MW_AURA_SOUND_STATUS_STOP;
  return SpStatusOf(s);
}

int32_t mwAuraSoundPlayer_GetSoundStatusById(int32_t id) {
  const SpSound* s = SpFindSound(id);
  return s != nullptr ? SpStatusOf(s) : MW_AURA_SOUND_STATUS_PLAYEND;
}

int32_t mwAuraSoundPlayer_GetStatus(const MwAuraSoundPlayer* player) {
  if (player == nullptr) return MW_AURA_SOUND_STATUS_ERROR;
  if (player->error != 0) return MW_AURA_SOUND_STATUS_ERROR;
  if (player->sound_count == 0)
    return player->started != 0 ? MW_AURA_SOUND_STATUS_PLAYEND : MW_AURA_SOUND_STATUS_STOP;
  for (const SpSound* s = player->sound_head; s != nullptr; s = s->list_next)
    if (s->state >= 1 && s->state <= 3) return MW_AURA_SOUND_STATUS_PREP;
  return MW_AURA_SOUND_STATUS_PLAYING;
}

int32_t mwAuraSoundPlayer_GetLastSoundId(const MwAuraSoundPlayer* player) {
  return player != nullptr ? player->last_sound_id : -1;
}
int32_t mwAuraSoundPlayer_GetNumSounds(const MwAuraSoundPlayer* player) {
  return player != nullptr ? player->sound_count : 0;
}
int32_t mwAuraSoundPlayer_HasError(const MwAuraSoundPlayer* player) {
  return player != nullptr ? player->error : 0;
}
void mwAuraSoundPlayer_ClearError(MwAuraSoundPlayer* player) {
  if (player != nullptr) player->error = 0;
}
void mwAuraSoundPlayer_ClearStarted(MwAuraSoundPlayer* player) {
  if (player != nullptr) player->started = 0;
}

int64_t mwAuraSoundPlayer_GetSoundTime(int32_t id) {
  const SpSound* s = SpFindSound(id);
  return s != nullptr ? SpPlayTime(s) : -1;
}
int64_t mwAuraSoundPlayer_GetSoundSyncedTime(int32_t id) {
  const SpSound* s = SpFindSound(id);
  return s != nullptr ? s->current_time_us : -1;
}
int64_t mwAuraSoundPlayer_GetSoundCorrectionWindow(int32_t id) {
  const SpSound* s = SpFindSound(id);
  return s != nullptr ? s->window_us : -1;
}
MwAuraPlayer* mwAuraSoundPlayer_GetFirstVoice(int32_t id) {
  const SpSound* s = SpFindSound(id);
  return s != nullptr ? SpFirstVoice(s) : nullptr;
}
int32_t mwAuraSoundPlayer_GetNumElements(int32_t id) {
  const SpSound* s = SpFindSound(id);
  return s != nullptr ? s->element_count : -1;
}

void mwAuraSoundPlayer_SetPauseBits(int32_t id, int32_t mask, int32_t value) {
  SpSound* s = SpFindSound(id);
  if (s == nullptr) return;
  if ((mask & 1) != 0) s->pause = static_cast<uint8_t>((s->pause & ~1) | (value & 1));
  if ((mask & 2) != 0) s->pause = static_cast<uint8_t>((s->pause & ~2) | (value & 2));
}
int32_t mwAuraSoundPlayer_GetPauseBits(int32_t id) {
  const SpSound* s = SpFindSound(id);
  return s != nullptr ? s->pause : -1;
}

void mwAuraSoundPlayer_StopElement(int32_t id, int32_t element_index, int32_t reason) {
  SpSound* s = SpFindSound(id);
  if (s == nullptr) return;
  for (MwAuraSoundElementHn e = s->element_head; e != nullptr; e = mwAuraSoundElement_GetNext(e)) {
    if (mwAuraSoundElement_GetIndex(e) == element_index) mwAuraSoundElement_RequestStop(e, reason);
  }
}

void mwAuraSoundPlayer_RequestStopSound(int32_t id, int32_t reason) {
  SpSound* s = SpFindSound(id);
  if (s == nullptr) return;
  for (MwAuraSoundElementHn e = s->element_head; e != nullptr; e = mwAuraSoundElement_GetNext(e))
    mwAuraSoundElement_RequestStop(e, reason);
}

void mwAuraSoundPlayer_StopSound(MwAuraSoundPlayer* player, int32_t id, int32_t reason) {
  SpSound* s = SpFindSound(id);
  if (player == nullptr || s == nullptr || s->owner != player) return;
  SpUnlinkSound(player, s);
  SpReleaseSound(s, reason);
}

void mwAuraSoundPlayer_StopSoundById(int32_t id, int32_t reason) {
  SpSound* s = SpFindSound(id);
  if (s == nullptr || s->owner == nullptr) return;
  mwAuraSoundPlayer_StopSound(s->owner, id, reason);
}

void mwAuraSoundPlayer_StopAll(MwAuraSoundPlayer* player, int32_t reason) {
  if (player == nullptr) return;
  while (SpSound* s = SpPopSound(player)) SpReleaseSound(s, reason);
  player->started = 0;
  player->error = 0;
}

void mwAuraSoundPlayer_RequestStopAll(MwAuraSoundPlayer* player, int32_t reason) {
  if (player == nullptr) return;
  for (SpSound* s = player->sound_head; s != nullptr; s = s->list_next)
    for (MwAuraSoundElementHn e = s->element_head; e != nullptr; e = mwAuraSoundElement_GetNext(e))
      mwAuraSoundElement_RequestStop(e, reason);
  player->started = 0;
  player->error = 0;
}

// ---- Server ---------------------------------------------------------------------------------

void mwAuraSoundPlayer_JoinServerList(MwAuraSoundPlayer* player) {
  if (player == nullptr || player->list_index >= 0) return;
  int32_t best = 0;
  for (int32_t i = 1; i < MW_AURA_SOUND_SERVER_LISTS; ++i)
    if (g_sp_lists[i].count < g_sp_lists[best].count) best = i;
  SpServerList& list = g_sp_lists[best];
  player->list_next = nullptr;
  player->list_prev = list.tail;
  if (list.tail != nullptr) {
    list.tail->list_next = player;
  } else {
    list.head = player;
  }
  list.tail = player;
  ++list.count;
  player->list_index = best;
}

void mwAuraSoundPlayer_LeaveServerList(MwAuraSoundPlayer* player) {
  if (player == nullptr || player->list_index < 0) return;
  SpServerList& list = g_sp_lists[player->list_index];
  if (player->list_prev != nullptr) {
    player->list_prev->list_next = player->list_next;
  } else {
    list.head = player->list_next;
  }
  if (player->list_next != nullptr) {
    player->list_next->list_prev = player->list_prev;
  } else {
    list.tail = player->list_prev;
  }
  --list.count;
  player->list_next = player->list_prev = nullptr;
  player->list_index = -1;
}

int32_t mwAuraSoundPlayer_GetServerList(const MwAuraSoundPlayer* player) {
  return player != nullptr ? player->list_index : -1;
}

int32_t mwAuraSoundPlayer_GetServerListCount(int32_t index) {
  if (index < 0 || index >= MW_AURA_SOUND_SERVER_LISTS) return 0;
  return g_sp_lists[index].count;
}

void mwAuraSoundPlayer_ExecuteServerList(int32_t index) {
  if (index < 0 || index >= MW_AURA_SOUND_SERVER_LISTS) return;
  const int64_t t_us = mwAuraExClock_GetTime();
  for (MwAuraSoundPlayer* p = g_sp_lists[index].head; p != nullptr; p = p->list_next)
    SpStepPlayer(p, t_us);
}

void mwAuraSoundPlayer_ServerStage(const MwAuraExStageArgs* args) {
  if (args != nullptr) mwAuraSoundPlayer_ExecuteServerList(args->round);
}
