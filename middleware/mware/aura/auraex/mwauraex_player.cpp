#include "middleware/mware/aura/auraex/mwauraex_player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/sound/mwauraex_category.h"
#include "middleware/mware/aura/sound/mwauraex_cue.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_sequencer.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/sound/mwaurasound_player.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_timer.h"

namespace {

constexpr int32_t kPlMaxParameters = 64;
constexpr int32_t kPlMaxBusSends = 8;
constexpr int32_t kPlMaxCategories = 16;
constexpr int32_t kPlMaxSelectors = 8;
constexpr int32_t kPlMaxAttachments = 8;
constexpr int32_t kPlRacks = 8;
constexpr uint32_t kPlSelectorFree = 0xFFFF0000u;
constexpr int32_t kPlMaxPathEntries = 32767;
constexpr int32_t kPlMaxParamId = 180;  // ids 0..180 have a place in a parameter set
// Stop reasons of this layer.
constexpr int32_t kPlReasonIdleError = 34;
constexpr int32_t kPlReasonDestroy = 60;
constexpr int32_t kPlReasonCallerStop = 2;
constexpr int32_t kPlReasonNoRelease = 3;
constexpr int32_t kPlReasonSheetReleased = 62;
// Pause bits of a playback: 0..15 pauses (0 paused, 1 prepared), 16 held by a transition.
constexpr uint32_t kPlPauseLow = 0xFFFFu;
constexpr uint32_t kPlPauseHeld = 0x10000u;

// One value of the player block. Integer ids keep their int32 word.
struct PlParam {
  int16_t id;
  uint32_t bits;
};
struct PlBusSend {
  int16_t bus;
  float level;
  float level2;
  uint8_t has_level;
  uint8_t has_level2;
};

// The player parameter block.
struct PlBlock {
  PlParam params[kPlMaxParameters];
  int32_t param_count;
  PlBusSend bus_sends[kPlMaxBusSends];
  int32_t bus_send_count;
  uint16_t categories[kPlMaxCategories];
  int32_t category_count;
  int16_t* aisacs;
  int32_t aisac_capacity;
  int32_t aisac_count;
  MwAuraEx3dSource* source;
  MwAuraEx3dListener* listener;
  uint32_t selectors[kPlMaxSelectors];
  void* attachments[kPlMaxAttachments];
};

bool PlIsIntegerId(int32_t id) {
  return id == 81 || (id >= 93 && id <= 95) || (id >= 98 && id <= 100) ||
         (id >= 118 && id <= 121) || (id >= 145 && id <= 150) || id == 175 || id == 179;
}

}  // namespace

struct MwAuraExPlayer {
  // Player list membership (0 stopped, 1 active), under the list lock.
  int32_t list;
  MwAuraExPlayer* next;
  MwAuraExPlayer* prev;
  // Read without a lock by status queries.
  std::atomic<int32_t> status;
  std::atomic<int32_t> time_ms;
  MwAuraExPlaybackInfo* pb_head;
  MwAuraExPlaybackInfo* pb_tail;
  int32_t pb_count;
  MwAuraSoundPlayer* sound_player;
  int32_t format_mask;
  uint32_t spec;
  int32_t limit_group;
  int16_t limit_type;
  uint8_t renderer;
  uint8_t racks[kPlRacks];
  int32_t source_kind;
  MwAuraExPlaybackSource source;
  int64_t source_size;
  MwAuraExPlaybackId sync_id;
  int64_t start_time;
  int64_t start_time_limit;  // ms, 0: none
  MwAuraExPlaybackId last_id;
  uint8_t started;
  // 1 while the player's own start walks its cue: only those sounds are
  // held for the fader, which resumes them once; sounds that sequences
  // start later play at once.
  uint8_t in_start;
  uint8_t update_time;
  uint8_t sample_synced;
  PlBlock block;
  void* fader;
  MwAuraExPlayerFaderStartFn fader_start;
  MwAuraExPlayerFaderStopFn fader_stop;
  void* fader_user;
  MwAuraExPlayerDataRequestCallback callback;
  void* callback_user;
  MwAuraExRngHn rng_server;
  MwAuraExRngHn rng_other;
  uint8_t* paths;
  int32_t path_count;
  int32_t path_entry_size;
  void* allocated;
  int32_t requested_block;
  // The cue name of source kind 2 (the player's own copy).
  char cue_name[MW_AURAEX_PLAYER_CUE_NAME_MAX + 1];
};

namespace {

// ---- Module state --------------------------------------------------------------------

// One entry per playback record: which callback a data request of that
// playback goes to. Guarded by its own leaf lock (no other lock is taken
// while it is held), because the requests arrive under the low-level
// library lock, where the AuraEx lock must not be taken.
struct PlRequestEntry {
  MwAuraExPlaybackId id;
  MwAuraExPlayerDataRequestCallback callback;
  void* user;
};

struct PlModule {
  // Read by player calls on any thread.
  std::atomic<int32_t> refs{0};
  alignas(8) uint8_t lock_work[MW_CS_WORK_SIZE]{};
  MwCs* lock = nullptr;  // the player lists
  MwAuraExPlayer* stopped_head = nullptr;
  MwAuraExPlayer* active_head = nullptr;
  int32_t stopped_count = 0;
  int32_t active_count = 0;
  bool in_server = false;
  std::atomic<int32_t (*)(void* fader)> fader_starting{nullptr};
  std::atomic<void (*)(MwAuraExPlayerHn player, void* fader)> fader_release{nullptr};
  std::mutex request_lock;
  PlRequestEntry* requests = nullptr;
  int32_t request_capacity = 0;
  // The cancel callback (program-wide; read under the AuraEx lock).
  MwAuraExPlayerCancelCallback cancel = nullptr;
  void* cancel_user = nullptr;
};
PlModule g_pl;

void PlListInsert(MwAuraExPlayer* p, int32_t list) {
  MwAuraExPlayer*& head = list == 0 ? g_pl.stopped_head : g_pl.active_head;
  p->list = list;
  p->prev = nullptr;
  p->next = head;
  if (head != nullptr) head->prev = p;
  head = p;
  ++(list == 0 ? g_pl.stopped_count : g_pl.active_count);
}

void PlListRemove(MwAuraExPlayer* p) {
  MwAuraExPlayer*& head = p->list == 0 ? g_pl.stopped_head : g_pl.active_head;
  if (p->prev != nullptr) p->prev->next = p->next;
  if (p->next != nullptr) p->next->prev = p->prev;
  if (head == p) head = p->next;
  --(p->list == 0 ? g_pl.stopped_count : g_pl.active_count);
  p->next = p->prev = nullptr;
}

void PlNotifyNull(const char* code) {
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, code, MW_RESULT_INVALID_PARAMETER);
}

// ---- Data requests -----------------------------------------------------------------------

void PlRegisterRequest(MwAuraExPlaybackId id, MwAuraExPlayerDataRequestCallback callback,
                       void* user) {
  const int32_t index = id >> 16;
  std::lock_guard<std::mutex> guard(g_pl.request_lock);
  if (index < 0 || index >= g_pl.request_capacity) return;
  g_pl.requests[index] = {id, callback, user};
}

void PlForgetRequest(MwAuraExPlaybackId id) {
  const int32_t index = id >> 16;
  std::lock_guard<std::mutex> guard(g_pl.request_lock);
  if (index < 0 || index >= g_pl.request_capacity) return;
  if (g_pl.requests[index].id == id) g_pl.requests[index] = {-1, nullptr, nullptr};
}

// Installed on the first voice of every sound a start makes; runs in the
// low-level pass under the library lock. The entry is copied under the leaf
// lock and the callback runs after it is released: the playback's voice
// cannot be taken away meanwhile, since releasing it needs the library lock
// this thread holds.
void PlTrampoline(void* user, MwAuraPlayer* voice) {
  const auto id = static_cast<MwAuraExPlaybackId>(reinterpret_cast<uintptr_t>(user));
  PlRequestEntry entry{-1, nullptr, nullptr};
  {
    std::lock_guard<std::mutex> guard(g_pl.request_lock);
    const int32_t index = id >> 16;
    if (index >= 0 && index < g_pl.request_capacity) entry = g_pl.requests[index];
  }
  if (entry.id != id || entry.callback == nullptr) return;
  entry.callback(entry.user, id, voice);
}

// ---- Parameter block -------------------------------------------------------------------------

void PlBlockClear(PlBlock* b) {
  b->param_count = 0;
  for (PlParam& e : b->params) e = {-1, MW_AURAEX_PARAMETER_UNSET};
  b->bus_send_count = 0;
  b->category_count = 0;
  std::fill(std::begin(b->categories), std::end(b->categories), uint16_t{0xFFFF});
  b->aisac_count = 0;
  for (int32_t i = 0; i < b->aisac_capacity; ++i) b->aisacs[i] = -1;
  b->source = nullptr;
  b->listener = nullptr;
  std::fill(std::begin(b->selectors), std::end(b->selectors), 0xFFFFFFFFu);
  std::fill(std::begin(b->attachments), std::end(b->attachments), nullptr);
}

void PlBlockSetBits(PlBlock* b, int32_t id, uint32_t bits) {
  for (int32_t i = 0; i < b->param_count; ++i) {
    if (b->params[i].id == id) {
      b->params[i].bits = bits;
      return;
    }
  }
  if (b->param_count >= kPlMaxParameters) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013100924:Failed to add parameter.");
    return;
  }
  b->params[b->param_count++] = {static_cast<int16_t>(id), bits};
}

void PlBlockSetFloat(PlBlock* b, int32_t id, float value) {
  uint32_t bits = 0;
  if (PlIsIntegerId(id)) {
    bits = static_cast<uint32_t>(static_cast<int32_t>(value));
  } else {
    std::memcpy(&bits, &value, sizeof(bits));
  }
  PlBlockSetBits(b, id, bits);
}

void PlBlockRemove(PlBlock* b, int32_t id) {
  for (int32_t i = 0; i < b->param_count; ++i) {
    if (b->params[i].id == id) {
      b->params[i] = b->params[--b->param_count];
      b->params[b->param_count] = {-1, MW_AURAEX_PARAMETER_UNSET};
      return;
    }
  }
}

void PlBlockSetBusSend(PlBlock* b, int32_t bus, float level) {
  for (int32_t i = 0; i < b->bus_send_count; ++i) {
    if (b->bus_sends[i].bus == bus) {
      b->bus_sends[i].level = level;
      b->bus_sends[i].has_level = 1;
      return;
    }
  }
  if (b->bus_send_count >= kPlMaxBusSends) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2014080530:Failed to add BusSendParameter. The maximum size of "
                       "BusSendParameter is %d.",
                       static_cast<uintptr_t>(kPlMaxBusSends));
    return;
  }
  b->bus_sends[b->bus_send_count++] = {static_cast<int16_t>(bus), level, 0.0f, 1, 0};
}

// The default bus ("MasterOut", or "BUS0" without it) is bus 0 until an
// SCF names buses.
void PlBlockDefaultBusSend(PlBlock* b) { PlBlockSetBusSend(b, 0, 1.0f); }

// Writes a word exactly for integer ids (a float cannot carry ids above
// 2^24), as a float otherwise.
void PlSetInSet(MwAuraExParameterSetHn set, int32_t id, uint32_t bits) {
  if (PlIsIntegerId(id)) {
    if (bits != MW_AURAEX_PARAMETER_UNSET)
      mwAuraExParameter_SetInt(set, id, static_cast<int32_t>(bits));
    return;
  }
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  mwAuraExParameter_Set(set, id, value);
}

// Copies the block into a playback's parameter set (at every start).
void PlCopyBlock(MwAuraExPlayer* player, MwAuraExParameterSet* set) {
  if (player == nullptr || set == nullptr) return;
  const PlBlock& b = player->block;
  if (b.param_count >= 1 && b.param_count <= kPlMaxParameters) {
    for (int32_t i = 0; i < b.param_count; ++i)
      if (b.params[i].bits != MW_AURAEX_PARAMETER_UNSET)
        PlSetInSet(set, b.params[i].id, b.params[i].bits);
  }
  if (b.bus_send_count >= 1 && b.bus_send_count <= kPlMaxBusSends) {
    for (int32_t i = 0; i < b.bus_send_count; ++i) {
      const PlBusSend& s = b.bus_sends[i];
      if (s.bus < 0 || s.bus >= kPlMaxBusSends) continue;
      if (s.has_level != 0) mwAuraExParameter_Set(set, MW_AURAEX_PARAM_BUS_SEND + s.bus, s.level);
      if (s.has_level2 != 0)
        mwAuraExParameter_Set(set, MW_AURAEX_PARAM_BUS_SEND_B + s.bus, s.level2);
    }
  }
  if (b.source != nullptr || b.listener != nullptr)
    mwAuraExParameterSet_Set3d(set, b.source, b.listener);
}

int32_t PlStopCallbacksEnabled(MwAuraExPlayer*) { return 1; }
int32_t PlResume(MwAuraExPlaybackInfo*) { return 1; }

// ---- Playbacks of a player ---------------------------------------------------------------

void PlLinkPlayback(MwAuraExPlayer* p, MwAuraExPlaybackInfo* info) {
  info->player_next = nullptr;
  if (p->pb_tail != nullptr) {
    p->pb_tail->player_next = info;
  } else {
    p->pb_head = info;
  }
  p->pb_tail = info;
  ++p->pb_count;
}

MwAuraExPlaybackInfo* PlTakeHead(MwAuraExPlayer* p) {
  MwAuraExPlaybackInfo* info = p->pb_head;
  if (info == nullptr) return nullptr;
  p->pb_head = info->player_next;
  if (p->pb_head == nullptr) p->pb_tail = nullptr;
  info->player_next = nullptr;
  --p->pb_count;
  return info;
}

void PlReleasePlayback(MwAuraExPlaybackInfo* info) {
  PlForgetRequest(mwAuraExPlaybackInfo_GetId(info));
  mwAuraExPlaybackInfo_Destroy(info);
}

// Largest sound time (ms) of an info's sounds; -1 without any.
int64_t PlPlaybackTime(const MwAuraExPlaybackInfo* info) {
  int64_t best = -1;
  for (MwAuraExPlaybackSound* s = info->sounds; s != nullptr; s = s->next)
    best = std::max(best, mwAuraSoundPlayer_GetSoundTime(s->sound_id));
  return best;
}

int32_t PlSoundStatusToPlayback(int32_t status) {
  if (status == MW_AURA_SOUND_STATUS_PREP) return MW_AURAEX_PLAYBACK_STATUS_PREP;
  if (status == MW_AURA_SOUND_STATUS_PLAYING) return MW_AURAEX_PLAYBACK_STATUS_PLAYING;
  return MW_AURAEX_PLAYBACK_STATUS_REMOVED;
}

int32_t PlPlaybackStatus(const MwAuraExPlaybackInfo* info) {
  const MwAuraExPlaybackSound* first = info->sounds;
  if (first == nullptr && info->child_head != nullptr) first = info->child_head->sounds;
  int32_t status =
      first != nullptr
          ? PlSoundStatusToPlayback(mwAuraSoundPlayer_GetSoundStatusById(first->sound_id))
          : MW_AURAEX_PLAYBACK_STATUS_REMOVED;
  // A running sequence plays on between its notes.
  if (status == MW_AURAEX_PLAYBACK_STATUS_REMOVED && info->sequence != nullptr &&
      mwAuraExSequencer_GetStatus(info) == 2)
    return MW_AURAEX_PLAYBACK_STATUS_PLAYING;
  if (status == MW_AURAEX_PLAYBACK_STATUS_REMOVED) {
    for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling) {
      const int32_t child = PlPlaybackStatus(c);
      if (child != MW_AURAEX_PLAYBACK_STATUS_REMOVED) return child;
    }
  }
  return status;
}

// Pause bits of an info and its children, with their sounds following:
// sound bit 0 while any of bits 0..15 is set, sound bit 1 while bit 16 is.
void PlApplyPause(MwAuraExPlaybackInfo* info, uint32_t set, uint32_t clear) {
  const uint32_t old_flags = info->pause_flags;
  const uint32_t new_flags = (old_flags | set) & ~clear;
  info->pause_flags = new_flags;
  mwAuraExPlaybackInfo_ChangePause(info, 1, old_flags, new_flags);
  const int32_t value = ((new_flags & kPlPauseLow) != 0 ? MW_AURA_SOUND_PAUSE_PAUSED : 0) |
                        ((new_flags & kPlPauseHeld) != 0 ? MW_AURA_SOUND_PAUSE_HELD : 0);
  for (MwAuraExPlaybackSound* s = info->sounds; s != nullptr; s = s->next)
    mwAuraSoundPlayer_SetPauseBits(s->sound_id, 3, value);
  for (MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
    PlApplyPause(c, set, clear);
}

// ---- Work layout -----------------------------------------------------------------------------

struct PlLayout {
  int64_t record;  // offset of the sound player's work after the record
  int64_t sound_player;
  int64_t rng;  // one generator's bytes
  int64_t aisacs;
  int64_t paths;
  int32_t path_count;
  int32_t path_entry;
  int32_t aisac_count;
  int64_t total;
};

MwAuraExPlayerConfig PlDefaults() { return {0, 1, 0, 8, 1, 0}; }

bool PlComputeLayout(const MwAuraExPlayerConfig& c, PlLayout* l) {
  const MwAuraExRandomSource* rs = mwAuraEx_GetBuiltinRandomSource();
  const int32_t r = rs->calculate_work_size();
  if ((r & 0x40000000) != 0 || r < 0) return false;
  auto align8 = [](int64_t v) { return (v + 7) & ~int64_t{7}; };
  l->record = align8(static_cast<int64_t>(sizeof(MwAuraExPlayer)));
  l->sound_player = align8(mwAuraSoundPlayer_CalculateWorkSize());
  l->rng = align8(r);
  l->aisac_count = static_cast<int32_t>(c.max_aisacs & 0xFF);
  l->aisacs = align8(static_cast<int64_t>(l->aisac_count) * 2);
  if (c.max_path_length < 1) {
    l->path_count = 0;
    l->path_entry = 0;
  } else {
    l->path_count = std::clamp(c.max_path_strings, 0, kPlMaxPathEntries);
    l->path_entry = 8 * ((c.max_path_length + 8) / 8);
  }
  l->paths = static_cast<int64_t>(l->path_count) * (l->path_entry + 4);
  l->total = 8 + l->record + l->sound_player + 2 * l->rng + l->aisacs + l->paths;
  return l->total <= 0x7FFFFFFF;
}

// ---- Server step pieces ----------------------------------------------------------------------

void PlStepActive(MwAuraExPlayer* p) {
  const int32_t status = p->status.load();
  // A stopped player still steps the playbacks its fader fades out.
  if ((status == MW_AURAEX_PLAYER_STATUS_STOP || status == MW_AURAEX_PLAYER_STATUS_PLAYEND) &&
      p->pb_count == 0)
    return;
  // 1. The time follows the last playback.
  if (p->update_time != 0 && p->last_id != MW_AURAEX_PLAYBACK_ID_NONE && p->pb_count > 0) {
    const MwAuraExPlaybackInfo* last = mwAuraExPlaybackInfo_FromId(p->last_id);
    if (last != nullptr) {
      const int64_t t = PlPlaybackTime(last);
      if (t >= 0) p->time_ms.store(static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX)));
    }
  }
  // 2. Each playback once: kept while something of it still runs.
  for (int32_t left = p->pb_count; left > 0; --left) {
    MwAuraExPlaybackInfo* info = PlTakeHead(p);
    if (info == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2011011402:Some nodes are not available. Playback list might be broken.");
      break;
    }
    if (mwAuraExPlaybackInfo_Update(info) > 0 ||
        PlPlaybackStatus(info) != MW_AURAEX_PLAYBACK_STATUS_REMOVED) {
      PlLinkPlayback(p, info);
    } else {
      PlReleasePlayback(info);
    }
  }
  // 3. An emptied list ends the play.
  int32_t next = status;
  if (p->pb_count == 0) {
    if (p->started != 0) {
      next = MW_AURAEX_PLAYER_STATUS_PLAYEND;
    } else {
      next = MW_AURAEX_PLAYER_STATUS_STOP;
      p->time_ms.store(0);
    }
  }
  // 4. The sound player decides error and playing.
  const int32_t sp = mwAuraSoundPlayer_GetStatus(p->sound_player);
  if (sp == MW_AURA_SOUND_STATUS_ERROR) {
    if (p->started != 0) {
      next = MW_AURAEX_PLAYER_STATUS_ERROR;
    } else {
      next = MW_AURAEX_PLAYER_STATUS_STOP;
      mwAuraSoundPlayer_StopAll(p->sound_player, kPlReasonIdleError);
    }
  } else if (next == MW_AURAEX_PLAYER_STATUS_PREP) {
    const MwAuraExPlaybackInfo* last = mwAuraExPlaybackInfo_FromId(p->last_id);
    if (sp == MW_AURA_SOUND_STATUS_PLAYING ||
        (last != nullptr && PlPlaybackStatus(last) == MW_AURAEX_PLAYBACK_STATUS_PLAYING))
      next = MW_AURAEX_PLAYER_STATUS_PLAYING;
  }
  p->status.store(next);
}

void PlStopLocked(MwAuraExPlayer* p, int32_t reason) {
  mwAuraSoundPlayer_ClearError(p->sound_player);
  p->started = 0;
  const bool fading = p->fader != nullptr && p->fader_stop != nullptr;
  // A fader fades its own playback out and stops it itself; everything
  // else is cut now.
  if (fading) p->fader_stop(p, p->fader_user);
  if (!fading) mwAuraSoundPlayer_StopAll(p->sound_player, reason);
  for (int32_t left = p->pb_count; left > 0; --left) {
    MwAuraExPlaybackInfo* info = PlTakeHead(p);
    if (info == nullptr) break;
    if (fading && info->fader != nullptr) {
      PlLinkPlayback(p, info);
      continue;
    }
    mwAuraExPlaybackInfo_StopWithoutRelease(info, reason);
    PlReleasePlayback(info);
  }
  p->time_ms.store(0);
  p->status.store(MW_AURAEX_PLAYER_STATUS_STOP);
}

// The player's categories join a new playback: recorded in the info and
// named in its parameter set (whose volume the categories then scale), the
// re-trigger intervals and cue limits consulted, the counts taken. False
// when the start is refused.
bool PlJoinCategories(MwAuraExPlayer* p, MwAuraExPlaybackInfo* info, MwAuraExParameterSetHn set) {
  const PlBlock& b = p->block;
  if (b.category_count == 0) return true;
  for (int32_t i = 0; i < b.category_count; ++i) {
    mwAuraExPlaybackInfo_AddCategory(info, b.categories[i]);
    const uint32_t entry = mwAuraExCategory_GetSlotEntry(b.categories[i]);
    if (entry != 0xFFFFFFFFu)
      mwAuraExCategory_SetSlot(set, static_cast<int32_t>(entry >> 16), b.categories[i]);
  }
  if (mwAuraExCategory_CheckRetrigger(b.categories, b.category_count) != 0) return false;
  info->cue_priority = mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_PRIORITY, 0);
  if (mwAuraExPlaybackInfo_RegisterCueLimits(info) == 0) return false;
  mwAuraExPlaybackInfo_CountCategories(info);
  return true;
}

// A category of the SCF on the player (under the AuraEx lock).
void PlAddCategory(MwAuraExPlayer* p, int32_t index) {
  PlBlock& b = p->block;
  const int32_t group = mwAuraExCategory_GetGroup(index);
  for (int32_t i = 0; i < b.category_count; ++i) {
    if (b.categories[i] == index) return;
    if (group >= 0 && mwAuraExCategory_GetGroup(b.categories[i]) == group) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013100922:The same category group is already set.");
      return;
    }
  }
  if (b.category_count >= kPlMaxCategories) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010110205:Too many categories are set on the player.");
    return;
  }
  b.categories[b.category_count++] = static_cast<uint16_t>(index);
}

// Scoped AuraEx lock.
struct PlExLock {
  PlExLock() { mwAuraEx_Lock(); }
  ~PlExLock() { mwAuraEx_Unlock(); }
  PlExLock(const PlExLock&) = delete;
  PlExLock& operator=(const PlExLock&) = delete;
};

// ---- Cue starts ---------------------------------------------------------------------------

// Whether the block sets a parameter, and its word.
bool PlBlockGet(const PlBlock& b, int32_t id, uint32_t* bits) {
  for (int32_t i = 0; i < b.param_count; ++i) {
    if (b.params[i].id == id && b.params[i].bits != MW_AURAEX_PARAMETER_UNSET) {
      *bits = b.params[i].bits;
      return true;
    }
  }
  return false;
}

// The waveform callback of a cue start: one slot of the player's sound
// player for a chosen waveform. The player's voice limit group, voice limit
// type and sound renderer win over the waveform's when they are set.
int32_t PlCueAddWaveform(void* user, MwAuraExPlaybackInfo* info, const MwAuraExCueWaveform* w) {
  auto* p = static_cast<MwAuraExPlayer*>(user);
  if (p == nullptr || w == nullptr) return -1;
  MwAuraSoundSourceArgs args{};
  switch (w->source_kind) {
    case MW_AURA_SOUND_SOURCE_SWB:
      args.swb.swb = w->memory_bank != nullptr ? w->memory_bank : w->stream_bank;
      args.swb.id = w->memory_bank != nullptr ? w->memory_id : w->stream_id;
      break;
    case MW_AURA_SOUND_SOURCE_SWB_PAIR:
      args.swb_pair.swb = w->memory_bank;
      args.swb_pair.id = w->memory_id;
      args.swb_pair.second_swb = w->stream_bank;
      args.swb_pair.second_id = w->stream_id;
      break;
    case MW_AURA_SOUND_SOURCE_SAMPLES:
      args.samples.block = nullptr;
      break;
    default:
      return -1;
  }
  const int32_t slot = mwAuraSoundPlayer_AddSlot(p->sound_player, w->source_kind, &args);
  if (slot < 0) return -1;
  mwAuraSoundPlayer_SetSlotFormat(slot, w->format_bit);
  mwAuraSoundPlayer_SetSlotChannels(slot, w->channels);
  mwAuraSoundPlayer_SetSlotSamplingRate(slot, w->sampling_rate);
  mwAuraSoundPlayer_SetSlotVoiceLimitGroup(
      slot, p->limit_group != -1 ? p->limit_group : w->voice_limit_group);
  mwAuraSoundPlayer_SetSlotVoiceLimitType(
      slot, p->limit_type == 0 || p->limit_type == 1 ? p->limit_type : 0);
  uint32_t renderer_bits = 0;
  int32_t renderer = w->renderer >= 0 ? w->renderer : 0;
  if (PlBlockGet(p->block, MW_AURAEX_PARAM_SOUND_RENDERER, &renderer_bits)) {
    float value = 0.0f;
    std::memcpy(&value, &renderer_bits, sizeof(value));
    renderer = static_cast<int32_t>(value);
  }
  mwAuraSoundPlayer_SetSlotSoundRenderer(slot, renderer);
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info);
  if (set != nullptr)
    mwAuraExParameter_Set(set, MW_AURAEX_PARAM_SOUND_RENDERER, static_cast<float>(renderer));
  if (w->raw_pcm_loop != 0) mwAuraSoundPlayer_SetRawPcmLoop(p->sound_player, 1);
  return slot;
}

// Makes the pending slots into one sound of the info.
int32_t PlCueCreateSound(void* user, MwAuraExPlaybackInfo* info) {
  auto* p = static_cast<MwAuraExPlayer*>(user);
  if (p == nullptr || info == nullptr) return -1;
  if (mwAuraSoundPlayer_GetNumPendingSlots(p->sound_player) == 0) return -1;
  MwAuraExPlaybackSound* node = mwAuraExPlaybackSound_Allocate();
  if (node == nullptr) {
    mwAuraSoundPlayer_ReturnAllSlots(p->sound_player);
    return -1;
  }
  mwAuraSoundPlayer_SetOwnerPlayback(p->sound_player, info, mwAuraExPlaybackInfo_GetId(info));
  const bool held = p->in_start != 0 && p->fader != nullptr && p->fader_start != nullptr;
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info);
  const int32_t sound =
      held ? mwAuraSoundPlayer_CreateSound(p->sound_player, set, 3, MW_AURA_SOUND_PAUSE_HELD)
           : mwAuraSoundPlayer_CreateSound(p->sound_player, set, 1, 0);
  mwAuraSoundPlayer_ReturnAllSlots(p->sound_player);
  mwAuraSoundPlayer_SetRawPcmLoop(p->sound_player, 0);
  if (sound < 0) {
    mwAuraExPlaybackSound_Free(node);
    return -1;
  }
  node->sound_id = sound;
  mwAuraExPlaybackInfo_AddSound(info, node);
  return sound;
}

// Whether an info or one of its children plays a cue of the sheet.
bool PlUsesSheet(const MwAuraExPlaybackInfo* info, const void* sheet) {
  if (info->source_kind >= MW_AURAEX_PLAYER_SOURCE_CUE_ID &&
      info->source_kind <= MW_AURAEX_PLAYER_SOURCE_CUE_INDEX && info->source.pointer == sheet)
    return true;
  for (const MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
    if (PlUsesSheet(c, sheet)) return true;
  return false;
}

void PlClearSource(MwAuraExPlayer* p) {
  p->source_kind = 0;
  p->source.pointer = nullptr;
  p->source_size = 0;
  p->cue_name[0] = '\0';
}

void PlSetCue(MwAuraExPlayer* p, MwAuraExScbHn sheet, int32_t kind, int32_t key, const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  const bool bad = p == nullptr || sheet == nullptr || key < 0 ||
                   (kind == MW_AURAEX_PLAYER_SOURCE_CUE_NAME &&
                    (length == 0 || length > static_cast<size_t>(MW_AURAEX_PLAYER_CUE_NAME_MAX)));
  if (bad) {
    PlNotifyNull("E2010021533");
    if (p != nullptr) {
      PlExLock ex;
      PlClearSource(p);
    }
    return;
  }
  // The name may be the player's own copy (a caller handing back what it
  // read): copy it out before the source is cleared.
  char copy[MW_AURAEX_PLAYER_CUE_NAME_MAX + 1] = {};
  if (kind == MW_AURAEX_PLAYER_SOURCE_CUE_NAME) std::memcpy(copy, name, length + 1);
  PlExLock ex;
  PlClearSource(p);
  p->source_kind = kind;
  p->source.pointer = sheet;
  p->source_size = key;
  std::memcpy(p->cue_name, copy, sizeof(copy));
}

// Destroys a player whose lists membership the caller handles.
void PlDestroyLocked(MwAuraExPlayer* p) {
  // The fader goes first: what plays is then cut, not faded.
  void (*release)(MwAuraExPlayerHn, void*) = g_pl.fader_release.load();
  if (p->fader != nullptr && release != nullptr) release(p, p->fader);
  p->fader = nullptr;
  p->fader_start = nullptr;
  p->fader_stop = nullptr;
  p->fader_user = nullptr;
  const int32_t status = p->status.load();
  if (status != MW_AURAEX_PLAYER_STATUS_STOP && status != MW_AURAEX_PLAYER_STATUS_PLAYEND)
    PlStopLocked(p, kPlReasonDestroy);
  // Ended playbacks still listed go too.
  while (MwAuraExPlaybackInfo* info = PlTakeHead(p)) {
    mwAuraExPlaybackInfo_StopWithoutRelease(info, kPlReasonDestroy);
    PlReleasePlayback(info);
  }
  p->source_kind = 0;
  mwAuraSoundPlayer_Destroy(p->sound_player, kPlReasonDestroy);
  const MwAuraExRandomSource* rs = mwAuraEx_GetBuiltinRandomSource();
  rs->destroy(p->rng_server);
  rs->destroy(p->rng_other);
  PlBlockClear(&p->block);
  void* allocated = p->allocated;
  p->~MwAuraExPlayer();
  mwAura_Free(allocated);
}

int64_t PlModuleWorkSize(const MwAuraExConfig* config) {
  const int64_t n = config != nullptr ? std::max(config->max_virtual_voices, 0) : 0;
  return n * static_cast<int64_t>(sizeof(PlRequestEntry));
}

int32_t PlModuleInitialize(const MwAuraExConfig* config, void* work, int64_t size) {
  if (mwAuraExPlayer_InitializeModule() != 1) return 0;
  const int64_t need = PlModuleWorkSize(config);
  std::lock_guard<std::mutex> guard(g_pl.request_lock);
  if (work != nullptr && size >= need && need > 0) {
    g_pl.requests = static_cast<PlRequestEntry*>(work);
    g_pl.request_capacity =
        static_cast<int32_t>(need / static_cast<int64_t>(sizeof(PlRequestEntry)));
    for (int32_t i = 0; i < g_pl.request_capacity; ++i) g_pl.requests[i] = {-1, nullptr, nullptr};
  }
  return 1;
}

void PlModuleFinalize() {
  mwAuraExPlayer_FinalizeModule();
  std::lock_guard<std::mutex> guard(g_pl.request_lock);
  g_pl.requests = nullptr;
  g_pl.request_capacity = 0;
}

constexpr MwAuraExModuleOperations kPlModuleOps = {PlModuleWorkSize, PlModuleInitialize,
                                                   PlModuleFinalize};

}  // namespace

// ---- Module ----------------------------------------------------------------------------------

int32_t mwAuraExPlayer_InitializeModule() {
  if (g_pl.refs.fetch_add(1) == 0) {
    g_pl.lock = mwCs_Create(g_pl.lock_work, sizeof(g_pl.lock_work));
    if (g_pl.lock == nullptr) {
      g_pl.refs.store(0);
      return 0;
    }
    g_pl.stopped_head = g_pl.active_head = nullptr;
    g_pl.stopped_count = g_pl.active_count = 0;
  }
  return 1;
}

void mwAuraExPlayer_FinalizeModule() {
  if (g_pl.refs.load() <= 0) return;
  if (g_pl.refs.fetch_sub(1) - 1 > 0) return;
  PlExLock ex;
  for (MwAuraExPlayer** head : {&g_pl.active_head, &g_pl.stopped_head}) {
    while (MwAuraExPlayer* p = *head) {
      {
        MwCsLock list(g_pl.lock);
        PlListRemove(p);
      }
      PlDestroyLocked(p);
    }
  }
  mwCs_Destroy(g_pl.lock);
  g_pl.lock = nullptr;
}

int32_t mwAuraExPlayer_IsModuleInitialized() { return g_pl.refs.load() > 0 ? 1 : 0; }

const MwAuraExModuleOperations* mwAuraExPlayer_GetModuleOperations() { return &kPlModuleOps; }

void mwAuraExPlayer_ServerStage(const MwAuraExStageArgs*) { mwAuraExPlayer_ExecuteServer(); }

void mwAuraExPlayer_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks) {
  if (hooks == nullptr) return;
  hooks->copy_player_parameters = PlCopyBlock;
  hooks->stop_callbacks_enabled = PlStopCallbacksEnabled;
  hooks->resume = PlResume;
}

int32_t mwAuraExPlayer_GetNumStopped() {
  if (g_pl.lock == nullptr) return 0;
  MwCsLock list(g_pl.lock);
  return g_pl.stopped_count;
}

int32_t mwAuraExPlayer_GetNumActive() {
  if (g_pl.lock == nullptr) return 0;
  MwCsLock list(g_pl.lock);
  return g_pl.active_count;
}

void mwAuraExPlayer_SetFaderStartingQuery(int32_t (*query)(void* fader)) {
  g_pl.fader_starting.store(query);
}

void mwAuraExPlayer_SetFaderReleaseHandler(void (*handler)(MwAuraExPlayerHn player, void* fader)) {
  g_pl.fader_release.store(handler);
}

// ---- Players ---------------------------------------------------------------------------------

int32_t mwAuraExPlayer_CalculateWorkSize(const MwAuraExPlayerConfig* config) {
  const MwAuraExPlayerConfig c = config != nullptr ? *config : PlDefaults();
  PlLayout l{};
  if (!PlComputeLayout(c, &l)) return -1;
  return static_cast<int32_t>(l.total);
}

MwAuraExPlayerHn mwAuraExPlayer_Create(const MwAuraExPlayerConfig* config, void* work,
                                       int32_t size) {
  if (g_pl.refs.load() <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012020821", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  const MwAuraExPlayerConfig c = config != nullptr ? *config : PlDefaults();
  PlLayout l{};
  if (!PlComputeLayout(c, &l)) return nullptr;
  void* allocated = nullptr;
  if (work == nullptr && size == 0) {
    allocated = mwAura_Allocate(l.total);
    if (allocated == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021522", MW_RESULT_NO_MEMORY);
      return nullptr;
    }
    work = allocated;
    size = static_cast<int32_t>(l.total);
  }
  if (work == nullptr || size < l.total) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021522", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  std::memset(work, 0, static_cast<size_t>(size));
  auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7});
  auto* p = new (base) MwAuraExPlayer();
  uint8_t* at = base + l.record;
  uint8_t* sound_work = at;
  at += l.sound_player;
  const MwAuraExRandomSource* rs = mwAuraEx_GetBuiltinRandomSource();
  p->rng_server = rs->create(at, static_cast<int32_t>(l.rng));
  at += l.rng;
  if (p->rng_server == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011020411:Failed to create MwAuraExRngHn");
    p->~MwAuraExPlayer();
    mwAura_Free(allocated);
    return nullptr;
  }
  p->rng_other = rs->create(at, static_cast<int32_t>(l.rng));
  at += l.rng;
  if (p->rng_other == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011020417:Failed to create MwAuraExRngHn");
    rs->destroy(p->rng_server);
    p->~MwAuraExPlayer();
    mwAura_Free(allocated);
    return nullptr;
  }
  MwAuraExRngHn shared = mwAuraEx_GetRng();
  for (MwAuraExRngHn rng : {p->rng_server, p->rng_other})
    rs->set_seed(rng, shared != nullptr
                          ? static_cast<uint32_t>(mwAuraEx_RandomRange(shared, 0, 2147483647))
                          : 0u);
  p->sound_player = mwAuraSoundPlayer_Create(sound_work, static_cast<int32_t>(l.sound_player),
                                             p->rng_server, c.voice_allocation == 1 ? 1 : 0);
  if (p->sound_player == nullptr) {
    rs->destroy(p->rng_server);
    rs->destroy(p->rng_other);
    p->~MwAuraExPlayer();
    mwAura_Free(allocated);
    return nullptr;
  }
  p->block.aisacs = reinterpret_cast<int16_t*>(at);
  p->block.aisac_capacity = l.aisac_count;
  at += l.aisacs;
  p->paths = l.path_count > 0 ? at : nullptr;
  p->path_count = l.path_count;
  p->path_entry_size = l.path_entry;
  PlBlockClear(&p->block);
  p->update_time = c.update_time != 0 ? 1 : 0;
  p->sample_synced = c.sample_synced != 0 ? 1 : 0;
  mwAuraSoundPlayer_SetSampleSynced(p->sound_player, p->sample_synced);
  p->format_mask = 1;
  p->spec = mwAuraSoundSpec_Pack(48000, 0, 2, 0);
  p->limit_group = -1;
  p->limit_type = 2;
  p->sync_id = MW_AURAEX_PLAYBACK_ID_NONE;
  p->last_id = MW_AURAEX_PLAYBACK_ID_NONE;
  p->time_ms.store(-1);
  p->status.store(MW_AURAEX_PLAYER_STATUS_STOP);
  std::fill(std::begin(p->racks), std::end(p->racks), uint8_t{0xFF});
  p->allocated = allocated;
  PlBlockDefaultBusSend(&p->block);
  MwCsLock list(g_pl.lock);
  PlListInsert(p, 0);
  return p;
}

void mwAuraExPlayer_Destroy(MwAuraExPlayerHn player) {
  if (g_pl.refs.load() <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012020822", MW_RESULT_NOT_INITIALIZED);
    return;
  }
  if (player == nullptr) return PlNotifyNull("E2010021530");
  PlExLock ex;
  {
    MwCsLock list(g_pl.lock);
    PlListRemove(player);
  }
  PlDestroyLocked(player);
}

void mwAuraExPlayer_SetData(MwAuraExPlayerHn player, const void* buffer, int32_t size) {
  if (player == nullptr || buffer == nullptr || size < 0) {
    PlNotifyNull("E2010021532");
    if (player != nullptr) {
      PlExLock ex;
      player->source_kind = 0;
      player->source.pointer = nullptr;
      player->source_size = 0;
    }
    return;
  }
  PlExLock ex;
  player->source_kind = MW_AURAEX_PLAYER_SOURCE_MEMORY;
  player->source.pointer = buffer;
  player->source_size = size;
}

void mwAuraExPlayer_SetCueId(MwAuraExPlayerHn player, MwAuraExScbHn sheet, int32_t id) {
  PlSetCue(player, sheet, MW_AURAEX_PLAYER_SOURCE_CUE_ID, id, nullptr);
}

void mwAuraExPlayer_SetCueName(MwAuraExPlayerHn player, MwAuraExScbHn sheet, const char* name) {
  PlSetCue(player, sheet, MW_AURAEX_PLAYER_SOURCE_CUE_NAME, 0, name);
}

void mwAuraExPlayer_SetCueIndex(MwAuraExPlayerHn player, MwAuraExScbHn sheet, int32_t index) {
  PlSetCue(player, sheet, MW_AURAEX_PLAYER_SOURCE_CUE_INDEX, index, nullptr);
}

void mwAuraExPlayer_SetRequestedBlock(MwAuraExPlayerHn player, int32_t block) {
  if (player == nullptr) return PlNotifyNull("E2012021402");
  PlExLock ex;
  player->requested_block = block < 0 ? 0 : block;
}

void mwAuraExPlayer_SetStartTime(MwAuraExPlayerHn player, int64_t start_ms, int64_t limit_ms) {
  if (player == nullptr) return PlNotifyNull("E2026121683");
  if (start_ms < 0 || limit_ms < 0) return PlNotifyNull("E2026121684");
  PlExLock ex;
  player->start_time = start_ms;
  player->start_time_limit = limit_ms;
}

void mwAuraExPlayer_ForgetCueSheet(MwAuraExScbHn sheet) {
  if (g_pl.refs.load() <= 0 || sheet == nullptr) return;
  // Under the AuraEx lock no player changes lists.
  PlExLock ex;
  for (MwAuraExPlayer* head : {g_pl.active_head, g_pl.stopped_head}) {
    for (MwAuraExPlayer* p = head; p != nullptr; p = p->next) {
      if (p->source_kind >= MW_AURAEX_PLAYER_SOURCE_CUE_ID &&
          p->source_kind <= MW_AURAEX_PLAYER_SOURCE_CUE_INDEX && p->source.pointer == sheet)
        PlClearSource(p);
      // Playbacks that play from the sheet read its tables (sequence
      // streams among them): they stop before the tables go.
      for (int32_t left = p->pb_count; left > 0; --left) {
        MwAuraExPlaybackInfo* info = PlTakeHead(p);
        if (info == nullptr) break;
        if (!PlUsesSheet(info, sheet)) {
          PlLinkPlayback(p, info);
          continue;
        }
        mwAuraExPlaybackInfo_StopWithoutRelease(info, kPlReasonSheetReleased);
        PlReleasePlayback(info);
      }
    }
  }
}

void mwAuraExPlayer_SetCancelCallback(MwAuraExPlayerCancelCallback callback, void* user) {
  mwAuraEx_Lock();
  g_pl.cancel = callback;
  g_pl.cancel_user = user;
  mwAuraEx_Unlock();
}

void mwAuraExPlayer_NotifyCancel(int32_t kind, MwAuraExPlayerHn player, MwAuraExPlaybackId id) {
  mwAuraEx_Lock();
  MwAuraExPlayerCancelCallback callback = g_pl.cancel;
  void* user = g_pl.cancel_user;
  if (callback != nullptr) callback(user, kind, player, id);
  mwAuraEx_Unlock();
}

int32_t mwAuraExPlayer_FillCueRequest(MwAuraExPlayerHn player, MwAuraExCueStartRequest* request) {
  if (player == nullptr || request == nullptr) return 0;
  *request = MwAuraExCueStartRequest{};
  request->add_waveform = PlCueAddWaveform;
  request->create_sound = PlCueCreateSound;
  request->user = player;
  request->start_time_ms = player->start_time;
  request->start_time_limit_ms = player->start_time_limit;
  request->requested_block = player->requested_block;
  request->rng = player->rng_server;
  return 1;
}

void mwAuraExPlayer_FillCommandHooks(MwAuraExParameterCommandHooks* hooks) {
  if (hooks != nullptr) hooks->cancel = mwAuraExPlayer_NotifyCancel;
}

void mwAuraExPlayer_SetFormat(MwAuraExPlayerHn player, int32_t format) {
  if (player == nullptr) return PlNotifyNull("E2010021538");
  int32_t bit = 0;
  switch (format) {
    case 1:
      bit = 1;
      break;
    case 3:
      bit = 4;
      break;
    case 4:
      bit = 8;
      break;
    case 5:
      bit = 32;
      break;
    case 6:
      bit = 64;
      break;
    case 7:
      bit = 128;
      break;
    case 8:
      bit = 256;
      break;
    case 9:
      bit = 512;
      break;
    case 10:
      bit = 1024;
      break;
    case 65537:
      bit = 0x10000;
      break;
    case 65538:
      bit = 0x20000;
      break;
    default:
      return PlNotifyNull("E2010041912");
  }
  PlExLock ex;
  player->format_mask = bit;
}

void mwAuraExPlayer_SetNumChannels(MwAuraExPlayerHn player, int32_t channels) {
  if (player == nullptr || channels < 1 || channels > 127) return PlNotifyNull("E2010021539");
  PlExLock ex;
  player->spec = (player->spec & ~(0x3Fu << 24)) | ((static_cast<uint32_t>(channels) & 0x3F) << 24);
}

void mwAuraExPlayer_SetSamplingRate(MwAuraExPlayerHn player, int32_t rate) {
  if (player == nullptr || rate <= 0) return PlNotifyNull("E2010021540");
  PlExLock ex;
  player->spec = (player->spec & ~0xFFFFFu) | (static_cast<uint32_t>(rate) & 0xFFFFF);
}

void mwAuraExPlayer_SetSoundRendererType(MwAuraExPlayerHn player, int32_t type) {
  if (player == nullptr) return PlNotifyNull("E2013041901");
  PlExLock ex;
  player->renderer = static_cast<uint8_t>(type);
  PlBlockSetFloat(&player->block, MW_AURAEX_PARAM_SOUND_RENDERER, static_cast<float>(type));
}

void mwAuraExPlayer_SetMxrRackId(MwAuraExPlayerHn player, int32_t rack) {
  if (player == nullptr || rack < 0 || rack > 127) return PlNotifyNull("E2012061820");
  PlExLock ex;
  std::fill(std::begin(player->racks), std::end(player->racks), uint8_t{0xFF});
  player->racks[0] = static_cast<uint8_t>(rack);
}

void mwAuraExPlayer_SetVoicePoolIdentifier(MwAuraExPlayerHn player, int32_t identifier) {
  if (player == nullptr) return PlNotifyNull("E2010070301");
  PlExLock ex;
  PlBlockSetBits(&player->block, MW_AURAEX_PARAM_VOICE_POOL, static_cast<uint32_t>(identifier));
}

void mwAuraExPlayer_SetSyncPlaybackId(MwAuraExPlayerHn player, MwAuraExPlaybackId id) {
  if (player == nullptr) return PlNotifyNull("E2012080201");
  PlExLock ex;
  if (mwAuraExPlaybackInfo_FromId(id) != nullptr) {
    player->sync_id = id;
  } else {
    player->sync_id = MW_AURAEX_PLAYBACK_ID_NONE;
    PlBlockRemove(&player->block, 120);
    PlBlockRemove(&player->block, 121);
  }
}

void mwAuraExPlayer_SetDataRequestCallback(MwAuraExPlayerHn player,
                                           MwAuraExPlayerDataRequestCallback callback, void* user) {
  if (player == nullptr) return PlNotifyNull("E2011011201");
  PlExLock ex;
  if (player->status.load() != MW_AURAEX_PLAYER_STATUS_STOP) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011021010:Can not replace callback function while playing.");
    return;
  }
  player->callback = callback;
  player->callback_user = user;
}

void mwAuraExPlayer_SetParameter(MwAuraExPlayerHn player, int32_t id, float value) {
  if (player == nullptr) return PlNotifyNull("E2026121510");
  PlExLock ex;
  PlBlockSetFloat(&player->block, id, value);
}

void mwAuraExPlayer_SetBusSendLevel(MwAuraExPlayerHn player, int32_t bus, float level) {
  if (player == nullptr) return PlNotifyNull("E2026121511");
  PlExLock ex;
  PlBlockSetBusSend(&player->block, bus, level);
}

MwAuraExPlaybackId mwAuraExPlayer_Start(MwAuraExPlayerHn player) {
  if (player == nullptr) {
    PlNotifyNull("E2010021536");
    return MW_AURAEX_PLAYBACK_ID_NONE;
  }
  PlExLock ex;
  MwAuraExPlayer* p = player;
  p->last_id = MW_AURAEX_PLAYBACK_ID_NONE;
  p->time_ms.store(-1);
  p->started = 1;
  if (p->source_kind == 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010021604:Need to set data before starting playback.");
    return MW_AURAEX_PLAYBACK_ID_NONE;
  }
  if (p->sync_id != MW_AURAEX_PLAYBACK_ID_NONE) {
    if (mwAuraExPlaybackInfo_FromId(p->sync_id) != nullptr) {
      PlBlockSetBits(&p->block, 120, static_cast<uint32_t>(p->sync_id));
    } else {
      p->sync_id = MW_AURAEX_PLAYBACK_ID_NONE;
      PlBlockRemove(&p->block, 120);
      PlBlockRemove(&p->block, 121);
    }
  }
  if (mwAuraExPlaybackInfo_GetNumFree() == 0) {
    mwAuraExPlayer_ExecuteServer();
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2013051610:Virtual voice is lacking. Server function has been executed on the "
                 "main thread. (To avoid this warning, increase max_virtual_voices of "
                 "MwAuraExConfig.)");
  }
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(p);
  if (info == nullptr) return MW_AURAEX_PLAYBACK_ID_NONE;
  const MwAuraExPlaybackId id = mwAuraExPlaybackInfo_GetId(info);
  info->pause_flags = 0;
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info);
  if (!PlJoinCategories(p, info, set)) {
    PlReleasePlayback(info);
    return MW_AURAEX_PLAYBACK_ID_NONE;
  }
  if (p->callback != nullptr) {
    PlRegisterRequest(id, p->callback, p->callback_user);
    mwAuraSoundPlayer_SetDataRequestTrampoline(
        p->sound_player, PlTrampoline,
        reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(id))));
  } else {
    mwAuraSoundPlayer_SetDataRequestTrampoline(p->sound_player, nullptr, nullptr);
  }
  info->source_kind = p->source_kind;
  info->source = p->source;
  info->source_size = p->source_size;
  MwAuraExPlaybackId result = id;
  if (p->source_kind >= 4 && p->source_kind <= 10) {
    MwAuraExPlaybackSound* node = mwAuraExPlaybackSound_Allocate();
    if (node == nullptr) {
      PlReleasePlayback(info);
      return MW_AURAEX_PLAYBACK_ID_NONE;
    }
    if (p->racks[0] != 0xFF)
      mwAuraExParameter_Set(set, MW_AURAEX_PARAM_MXR_RACK, static_cast<float>(p->racks[0]));
    // Only memory blocks are ever set on a player; the other kinds have
    // no setter and no source layout here.
    if (p->source_kind != MW_AURAEX_PLAYER_SOURCE_MEMORY) {
      mwAuraExPlaybackSound_Free(node);
      PlReleasePlayback(info);
      return MW_AURAEX_PLAYBACK_ID_NONE;
    }
    mwAuraSoundPlayer_SetOwnerPlayback(p->sound_player, info, id);
    MwAuraSoundSourceArgs args{};
    args.memory.data = p->source.pointer;
    args.memory.size = static_cast<int32_t>(p->source_size);
    const int32_t slot =
        mwAuraSoundPlayer_AddSlot(p->sound_player, MW_AURA_SOUND_SOURCE_MEMORY, &args);
    if (slot < 0) {
      mwAuraExPlaybackSound_Free(node);
      PlReleasePlayback(info);
      return MW_AURAEX_PLAYBACK_ID_NONE;
    }
    mwAuraSoundPlayer_SetSlotFormat(slot, p->format_mask);
    mwAuraSoundPlayer_SetSlotChannels(slot, static_cast<int32_t>((p->spec >> 24) & 0x3F));
    mwAuraSoundPlayer_SetSlotSamplingRate(slot, static_cast<int32_t>(p->spec & 0xFFFFF));
    mwAuraSoundPlayer_SetSlotVoiceLimitGroup(slot, p->limit_group);
    mwAuraSoundPlayer_SetSlotVoiceLimitType(slot, p->limit_type & 1);
    mwAuraSoundPlayer_SetSlotSoundRenderer(slot, p->renderer);
    mwAuraExParameter_Set(set, MW_AURAEX_PARAM_SOUND_RENDERER, static_cast<float>(p->renderer));
    const bool held = p->fader != nullptr && p->fader_start != nullptr;
    const int32_t sound =
        held ? mwAuraSoundPlayer_CreateSound(p->sound_player, set, 3, MW_AURA_SOUND_PAUSE_HELD)
             : mwAuraSoundPlayer_CreateSound(p->sound_player, set, 1, 0);
    mwAuraSoundPlayer_ReturnAllSlots(p->sound_player);
    if (held) info->pause_flags |= kPlPauseHeld;
    node->sound_id = sound;
    if (sound >= 0) {
      mwAuraExPlaybackInfo_AddSound(info, node);
    } else {
      mwAuraExPlaybackSound_Free(node);
      result = MW_AURAEX_PLAYBACK_ID_NONE;
    }
  } else {
    if (p->racks[0] != 0xFF)
      mwAuraExParameter_Set(set, MW_AURAEX_PARAM_MXR_RACK, static_cast<float>(p->racks[0]));
    MwAuraExCueStartRequest request{};
    request.add_waveform = PlCueAddWaveform;
    request.create_sound = PlCueCreateSound;
    request.user = p;
    request.playback = info;
    request.sheet = static_cast<MwAuraExScbHn>(const_cast<void*>(p->source.pointer));
    request.key_kind = p->source_kind;
    request.key = static_cast<int32_t>(p->source_size);
    request.name = p->cue_name;
    request.start_time_ms = p->start_time;
    request.start_time_limit_ms = p->start_time_limit;
    request.requested_block = p->requested_block;
    request.rng = p->rng_other;
    p->in_start = 1;
    const int32_t sounds = mwAuraExCue_Start(&request);
    p->in_start = 0;
    mwAuraSoundPlayer_ReturnAllSlots(p->sound_player);
    mwAuraSoundPlayer_SetRawPcmLoop(p->sound_player, 0);
    if (sounds <= 0) {
      PlReleasePlayback(info);
      return MW_AURAEX_PLAYBACK_ID_NONE;
    }
    if (p->fader != nullptr && p->fader_start != nullptr) info->pause_flags |= kPlPauseHeld;
  }
  PlLinkPlayback(p, info);
  p->status.store(MW_AURAEX_PLAYER_STATUS_PREP);
  p->time_ms.store(0);
  p->last_id = result;
  if (p->fader != nullptr && p->fader_start != nullptr) p->fader_start(p, p->fader_user, id);
  return result;
}

void mwAuraExPlayer_Stop(MwAuraExPlayerHn player, int32_t reason) {
  if (player == nullptr) return PlNotifyNull("E2010021537");
  PlExLock ex;
  PlStopLocked(player, reason);
}

int32_t mwAuraExPlayer_GetStatus(MwAuraExPlayerHn player) {
  if (player == nullptr) {
    PlNotifyNull("E2010021545");
    return MW_AURAEX_PLAYER_STATUS_ERROR;
  }
  const int32_t status = player->status.load();
  int32_t (*starting)(void*) = g_pl.fader_starting.load();
  if (status == MW_AURAEX_PLAYER_STATUS_PLAYING && starting != nullptr) {
    PlExLock ex;
    if (player->fader != nullptr && starting(player->fader) != 0)
      return MW_AURAEX_PLAYER_STATUS_PREP;
  }
  return status;
}

int32_t mwAuraExPlayer_GetTime(MwAuraExPlayerHn player) {
  return player != nullptr ? player->time_ms.load() : -1;
}

int32_t mwAuraExPlayer_GetNumPlaybacks(MwAuraExPlayerHn player) {
  if (player == nullptr) return 0;
  PlExLock ex;
  return player->pb_count;
}

void mwAuraExPlayer_UpdateAll(MwAuraExPlayerHn player) {
  if (player == nullptr) return PlNotifyNull("E2010022750");
  PlExLock ex;
  for (MwAuraExPlaybackInfo* info = player->pb_head; info != nullptr; info = info->player_next)
    mwAuraExPlaybackInfo_RefreshParameters(info, player);
}

void mwAuraExPlayer_ResetScfSettings(MwAuraExPlayerHn player) {
  if (player == nullptr) return PlNotifyNull("E2018061801");
  PlExLock ex;
  PlBlock& b = player->block;
  int32_t kept = 0;
  for (int32_t i = 0; i < b.param_count; ++i)
    if (b.params[i].id < MW_AURAEX_PARAMETER_AISAC_FIRST && b.params[i].id >= 0)
      b.params[kept++] = b.params[i];
  for (int32_t i = kept; i < b.param_count; ++i) b.params[i] = {-1, MW_AURAEX_PARAMETER_UNSET};
  b.param_count = kept;
  b.source = nullptr;
  b.category_count = 0;
  std::fill(std::begin(b.categories), std::end(b.categories), uint16_t{0xFFFF});
  b.aisac_count = 0;
  for (int32_t i = 0; i < b.aisac_capacity; ++i) b.aisacs[i] = -1;
  std::fill(std::begin(b.selectors), std::end(b.selectors), 0xFFFFFFFFu);
  PlBlockDefaultBusSend(&b);
}

void mwAuraExPlayer_ResetScfSettingsAll() {
  if (g_pl.refs.load() <= 0) return;
  PlExLock ex;
  for (MwAuraExPlayer* head : {g_pl.active_head, g_pl.stopped_head})
    for (MwAuraExPlayer* p = head; p != nullptr; p = p->next) mwAuraExPlayer_ResetScfSettings(p);
}

void mwAuraExPlayer_StopAll(int32_t reason) {
  if (g_pl.refs.load() <= 0) return;
  PlExLock ex;
  for (MwAuraExPlayer* head : {g_pl.active_head, g_pl.stopped_head})
    for (MwAuraExPlayer* p = head; p != nullptr; p = p->next) PlStopLocked(p, reason);
}

void mwAuraExPlayer_SetCategoryById(MwAuraExPlayerHn player, uint32_t id) {
  if (mwAuraExScf_IsAttached() == 0 || mwAuraExCategory_GetNumCategories() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017111607:Category control needs SCF registration.");
    return;
  }
  if (player == nullptr) return PlNotifyNull("E2010110200");
  PlExLock ex;
  const int32_t index = mwAuraExScf_GetCategoryIndexById(id);
  if (index < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2010110201:Specified category id '%d' is not found.",
                       static_cast<uintptr_t>(id));
    return;
  }
  PlAddCategory(player, index);
}

void mwAuraExPlayer_SetCategoryByName(MwAuraExPlayerHn player, const char* name) {
  if (mwAuraExScf_IsAttached() == 0 || mwAuraExCategory_GetNumCategories() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017111608:Category control needs SCF registration.");
    return;
  }
  if (player == nullptr) return PlNotifyNull("E2010110203");
  PlExLock ex;
  const int32_t index = mwAuraExScf_GetCategoryIndexByName(name);
  if (index < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2010110202:Specified category name '%s' is not found.",
                       reinterpret_cast<uintptr_t>(name != nullptr ? name : "NULL"));
    return;
  }
  PlAddCategory(player, index);
}

void mwAuraExPlayer_UnsetCategory(MwAuraExPlayerHn player) {
  if (player == nullptr) return PlNotifyNull("E2010110204");
  PlExLock ex;
  player->block.category_count = 0;
  std::fill(std::begin(player->block.categories), std::end(player->block.categories),
            uint16_t{0xFFFF});
}

void mwAuraExPlayer_SetSelectorLabel(MwAuraExPlayerHn player, const char* selector,
                                     const char* label) {
  if (player == nullptr) return PlNotifyNull("E2026121682");
  int32_t si = -1;
  int32_t li = -1;
  if (mwAuraExScf_FindSelectorLabel(selector, label, &si, &li) != 1) return;
  if (si > 0xFFFE || li > 0xFFFF) return;  // beyond what an entry can name
  const uint32_t entry = (static_cast<uint32_t>(si) << 16) | static_cast<uint32_t>(li);
  PlExLock ex;
  uint32_t* free_entry = nullptr;
  for (uint32_t& e : player->block.selectors) {
    if (e < kPlSelectorFree && (e >> 16) == static_cast<uint32_t>(si)) {
      e = entry;
      return;
    }
    if (e >= kPlSelectorFree && free_entry == nullptr) free_entry = &e;
  }
  if (free_entry == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2026121681:A player holds at most 8 selector labels.");
    return;
  }
  *free_entry = entry;
}

int32_t mwAuraExPlayer_GetSelectorLabel(MwAuraExPlayerHn player, int32_t selector) {
  if (player == nullptr || selector < 0) return -1;
  for (uint32_t e : player->block.selectors)
    if (e < kPlSelectorFree && (e >> 16) == static_cast<uint32_t>(selector))
      return static_cast<int32_t>(e & 0xFFFF);
  return -1;
}

void mwAuraExPlayer_ClearSelectorLabels(MwAuraExPlayerHn player) {
  if (player == nullptr) return;
  PlExLock ex;
  std::fill(std::begin(player->block.selectors), std::end(player->block.selectors), 0xFFFFFFFFu);
}

int32_t mwAuraExPlayer_GetNumCategories(MwAuraExPlayerHn player) {
  if (mwAuraExScf_IsAttached() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017111609:Category control needs SCF registration.");
    return 0;
  }
  if (player == nullptr) {
    PlNotifyNull("E2012092402");
    return 0;
  }
  PlExLock ex;
  return player->block.category_count;
}

void mwAuraExPlayer_RefreshCategoriesAll() {
  if (g_pl.refs.load() <= 0) return;
  PlExLock ex;
  const int32_t count = mwAuraExCategory_GetNumCategories();
  for (MwAuraExPlayer* head : {g_pl.active_head, g_pl.stopped_head}) {
    for (MwAuraExPlayer* p = head; p != nullptr; p = p->next) {
      PlBlock& b = p->block;
      int32_t kept = 0;
      for (int32_t i = 0; i < b.category_count; ++i)
        if (b.categories[i] < count) b.categories[kept++] = b.categories[i];
      for (int32_t i = kept; i < kPlMaxCategories; ++i) b.categories[i] = 0xFFFF;
      b.category_count = kept;
    }
  }
}

void mwAuraExPlayer_StopCategory(int32_t category, int32_t reason) {
  if (g_pl.refs.load() <= 0 || category < 0 || category >= 0xFFFF) return;
  PlExLock ex;
  const int32_t slots = mwAuraEx_GetCategoriesPerPlayback();
  for (MwAuraExPlayer* head : {g_pl.active_head, g_pl.stopped_head}) {
    for (MwAuraExPlayer* p = head; p != nullptr; p = p->next) {
      for (MwAuraExPlaybackInfo* info = p->pb_head; info != nullptr; info = info->player_next) {
        if (info->playing_count_state != 1 || info->stopping != 0) continue;
        for (int32_t i = 0; i < slots; ++i) {
          if (info->categories[i] != static_cast<uint16_t>(category)) continue;
          mwAuraExPlaybackInfo_Stop(info, 0, reason);
          break;
        }
      }
    }
  }
}

void mwAuraExPlayer_ExecuteServer() {
  if (g_pl.refs.load() <= 0) return;
  PlExLock ex;
  if (g_pl.in_server) return;
  g_pl.in_server = true;
  {
    MwCsLock list(g_pl.lock);
    for (MwAuraExPlayer* p = g_pl.stopped_head; p != nullptr;) {
      MwAuraExPlayer* next = p->next;
      const int32_t s = p->status.load();
      if (s == MW_AURAEX_PLAYER_STATUS_PREP || s == MW_AURAEX_PLAYER_STATUS_PLAYING ||
          p->pb_count > 0) {
        PlListRemove(p);
        PlListInsert(p, 1);
        mwAuraSoundPlayer_JoinServerList(p->sound_player);
      }
      p = next;
    }
  }
  for (MwAuraExPlayer* p = g_pl.active_head; p != nullptr; p = p->next) PlStepActive(p);
  {
    MwCsLock list(g_pl.lock);
    for (MwAuraExPlayer* p = g_pl.active_head; p != nullptr;) {
      MwAuraExPlayer* next = p->next;
      const int32_t s = p->status.load();
      // Playbacks still fading out keep the player (and its sounds) served.
      if ((s == MW_AURAEX_PLAYER_STATUS_STOP || s == MW_AURAEX_PLAYER_STATUS_PLAYEND) &&
          p->pb_count == 0) {
        PlListRemove(p);
        PlListInsert(p, 0);
        mwAuraSoundPlayer_LeaveServerList(p->sound_player);
      }
      p = next;
    }
  }
  g_pl.in_server = false;
}

void mwAuraExPlayer_SetFaderHooks(MwAuraExPlayerHn player, void* fader,
                                  MwAuraExPlayerFaderStartFn start, MwAuraExPlayerFaderStopFn stop,
                                  void* user) {
  if (player == nullptr) return PlNotifyNull("E2026121512");
  PlExLock ex;
  player->fader = fader;
  player->fader_start = fader != nullptr ? start : nullptr;
  player->fader_stop = fader != nullptr ? stop : nullptr;
  player->fader_user = fader != nullptr ? user : nullptr;
}

void* mwAuraExPlayer_GetFader(MwAuraExPlayerHn player) {
  if (player == nullptr) return nullptr;
  PlExLock ex;
  return player->fader;
}

// ---- Playback control ------------------------------------------------------------------------

int32_t mwAuraExPlayback_GetStatus(MwAuraExPlaybackId id) {
  PlExLock ex;
  const MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  return info != nullptr ? PlPlaybackStatus(info) : MW_AURAEX_PLAYBACK_STATUS_REMOVED;
}

namespace {

int64_t PlSyncedBase(const MwAuraExPlaybackInfo* info) {
  int64_t best = -1;
  if (info->sounds != nullptr)
    best = std::max(best, mwAuraSoundPlayer_GetSoundSyncedTime(info->sounds->sound_id));
  for (const MwAuraExPlaybackInfo* c = info->child_head; c != nullptr; c = c->sibling)
    best = std::max(best, PlSyncedBase(c));
  return best;
}

}  // namespace

int64_t mwAuraExPlayback_GetTimeSyncedWithAudioMicro(MwAuraExPlaybackId id) {
  PlExLock ex;
  const MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr) return -1;
  const int64_t b = PlSyncedBase(info);
  if (b <= 0 || info->pause_flags != 0 || info->sounds == nullptr) return b;
  const int32_t sound = info->sounds->sound_id;
  MwAuraPlayer* voice = mwAuraSoundPlayer_GetFirstVoice(sound);
  if (voice == nullptr || mwAuraPlayer_GetStateStatus(voice) != MW_AURA_PLAYER_STATUS_PLAYING)
    return b;
  int32_t rate = -1;
  const int64_t n = mwAuraPlayer_GetNumPlayedSamples(voice, &rate);
  if (rate <= 0) return b;
  const int64_t w = n * 1000000 / rate + mwAuraSoundPlayer_GetSoundCorrectionWindow(sound);
  const int64_t t = b + mwAuraExClock_GetTimeSinceUpdate();
  return std::min(t, w);
}

int64_t mwAuraExPlayback_GetTimeSyncedWithAudio(MwAuraExPlaybackId id) {
  const int64_t us = mwAuraExPlayback_GetTimeSyncedWithAudioMicro(id);
  return us > 0 ? us / 1000 : us;
}

int32_t mwAuraExPlayback_GetNumPlayedSamples(MwAuraExPlaybackId id, int64_t* samples,
                                             int32_t* sampling_rate) {
  int64_t local_samples = 0;
  int32_t local_rate = 0;
  if (samples == nullptr) samples = &local_samples;
  if (sampling_rate == nullptr) sampling_rate = &local_rate;
  *samples = -1;
  *sampling_rate = -1;
  PlExLock ex;
  const MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr || info->sounds == nullptr) return 0;
  MwAuraPlayer* voice = mwAuraSoundPlayer_GetFirstVoice(info->sounds->sound_id);
  if (voice == nullptr || mwAuraPlayer_GetStateStatus(voice) != MW_AURA_PLAYER_STATUS_PLAYING)
    return 0;
  int32_t rate = -1;
  const int64_t n = mwAuraPlayer_GetNumPlayedSamples(voice, &rate);
  if (rate <= 0) return 0;
  *samples = n;
  *sampling_rate = rate;
  return 1;
}

int32_t mwAuraExPlayback_GetParameterFloat32(MwAuraExPlaybackId id, int32_t parameter,
                                             float* value) {
  if (value == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011100732", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (parameter < MW_AURAEX_PARAMETER_AISAC_FIRST && (parameter < 0 || parameter > kPlMaxParamId)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011100731", MW_RESULT_INVALID_PARAMETER);
    const uint32_t unset = MW_AURAEX_PARAMETER_UNSET;
    std::memcpy(value, &unset, sizeof(*value));
    return 0;
  }
  PlExLock ex;
  const MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  MwAuraExParameterSetHn set =
      info != nullptr ? mwAuraExPlaybackInfo_GetParameterSet(info) : nullptr;
  if (set != nullptr) {
    if (PlIsIntegerId(parameter)) {
      const uint32_t bits = mwAuraExParameter_GetStoredBits(set, parameter);
      if (bits != MW_AURAEX_PARAMETER_UNSET) {
        *value = static_cast<float>(static_cast<int32_t>(bits));
        return 1;
      }
    } else {
      const float v = mwAuraExParameter_GetFloat(set, parameter,
                                                 std::numeric_limits<float>::quiet_NaN(), nullptr);
      if (!std::isnan(v)) {
        *value = v;
        return 1;
      }
    }
  }
  *value = mwAuraExParameter_GetDefault(parameter);
  return 0;
}

void mwAuraExPlayback_SetParameter(MwAuraExPlaybackId id, int32_t parameter, float value) {
  PlExLock ex;
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr) return;
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info);
  if (set == nullptr) return;
  if (PlIsIntegerId(parameter)) {
    PlSetInSet(set, parameter, static_cast<uint32_t>(static_cast<int32_t>(value)));
  } else {
    mwAuraExPlaybackInfo_SetParameter(info, parameter, value);
  }
}

void mwAuraExPlayback_SetVolume(MwAuraExPlaybackId id, float volume) {
  mwAuraExPlayback_SetParameter(id, MW_AURAEX_PARAM_VOLUME, volume);
}

void mwAuraExPlayback_SetPitch(MwAuraExPlaybackId id, float cents) {
  mwAuraExPlayback_SetParameter(id, MW_AURAEX_PARAM_PITCH, cents);
}

void mwAuraExPlayback_SetChannelParameter(MwAuraExPlaybackId id, int32_t channel, float value) {
  if (id == MW_AURAEX_PLAYBACK_ID_NONE) return PlNotifyNull("E2013081311");
  if (channel != 0 && channel != 1) return PlNotifyNull("E2013081312");
  mwAuraExPlayback_SetParameter(
      id, channel == 0 ? MW_AURAEX_PARAM_CHANNEL0_SEND : MW_AURAEX_PARAM_CHANNEL1_SEND, value);
}

void mwAuraExPlayback_SetBusSendLevel(MwAuraExPlaybackId id, int32_t bus, float level) {
  if (bus < 0 || bus > 7) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2013081309:Input BUS ID %d is out of range.(specified 0 - 7)",
                       static_cast<uintptr_t>(static_cast<intptr_t>(bus)));
    return;
  }
  mwAuraExPlayback_SetParameter(id, MW_AURAEX_PARAM_BUS_SEND + bus, level);
}

void mwAuraExPlayback_SetSendLevel(MwAuraExPlaybackId id, int32_t input, int32_t output,
                                   float level) {
  const int32_t parameter = MW_AURAEX_PARAM_SEND_MATRIX + input * 8 + output;
  if (id == MW_AURAEX_PLAYBACK_ID_NONE || input < 0 || output < 0 || output > 7 || parameter > 78)
    return PlNotifyNull("E2013081307");
  mwAuraExPlayback_SetParameter(id, parameter, level);
}

void mwAuraExPlayback_Pause(MwAuraExPlaybackId id, int32_t on) {
  PlExLock ex;
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr) return;
  if (on != 0) {
    PlApplyPause(info, 1, 0);
  } else {
    PlApplyPause(info, 0, kPlPauseLow);
  }
}

void mwAuraExPlayback_Resume(MwAuraExPlaybackId id, int32_t mode) {
  uint32_t clear = 0;
  switch (mode) {
    case 0:
      clear = kPlPauseLow;
      break;
    case 1:
      clear = 1;
      break;
    case 2:
      clear = 2;
      break;
    case 3:
      clear = kPlPauseHeld;
      break;
    default:
      return;
  }
  PlExLock ex;
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info != nullptr) PlApplyPause(info, 0, clear);
}

void mwAuraExPlayback_Stop(MwAuraExPlaybackId id) {
  PlExLock ex;
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr) return;
  info->stopping = 1;
  mwAuraExPlaybackInfo_Stop(info, 0, kPlReasonCallerStop);
}

void mwAuraExPlayback_StopWithoutReleaseTime(MwAuraExPlaybackId id) {
  PlExLock ex;
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr) return;
  info->stopping = 1;
  mwAuraExPlaybackInfo_StopWithoutRelease(info, kPlReasonNoRelease);
}

void mwAuraExPlayback_StopWithReason(MwAuraExPlaybackId id, int32_t reason) {
  PlExLock ex;
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info != nullptr) mwAuraExPlaybackInfo_Stop(info, 0, reason);
}
