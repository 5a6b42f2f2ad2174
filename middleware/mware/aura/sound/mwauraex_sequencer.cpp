#include "middleware/mware/aura/sound/mwauraex_sequencer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/auraex/mwauraex_tween.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/sound/mwauraex_beatsync.h"
#include "middleware/mware/aura/sound/mwauraex_category.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/sound/mwaurasound_fader.h"
#include "middleware/mware/aura/sound/mwaurasound_player.h"
#include "middleware/mware/base/mw_error.h"

const char* const MW_AURAEX_SEQUENCER_VERSION_LINE =
    "\nMW AuraEx Sequencer/PCx86 Ver.1.05.10 Build:Feb 26 2019 16:49:05\n";

// ---- Records ------------------------------------------------------------------------------

enum : int32_t {
  kSeqEventSound = 1,
  kSeqEventLoop = 2,
  kSeqEventNested = 3,
  kSeqEventNestedBlock = 4,
  kSeqEventPeriodic = 5,
  kSeqEventRandom = 6,
  kSeqEventStopping = 7,
  kSeqEventPlaylistSound = 8,
};

// An event of a track (MwAuraExSequencePlaylistItem).
struct MwAuraExSequencePlaylistItem {
  int32_t kind;
  MwAuraExSequencePlaylistItem* next;
  int32_t sound_id;  // sounds; nested playback id for nested sequences
  int32_t id;        // loop and trigger id
  int32_t counter;   // loop count, or the trigger countdown / delay
  int32_t resume;    // loops: stream offset of the loop start
  uint16_t target;   // triggers: bound note
  uint16_t sound_number;
  uint8_t bound;
  int32_t period;
  int32_t repeat;
  int32_t random_range;
  int32_t duration;  // -1: none
  MwAuraExSequenceTrackItem* track;
  uint8_t in_use;
};

// Selector labels of a playback or an item (selector -> label).
struct SeqSelectorLabels {
  int32_t count;
  int32_t selector[MW_AURAEX_SEQUENCER_SELECTOR_LABELS];
  int32_t label[MW_AURAEX_SEQUENCER_SELECTOR_LABELS];
};

struct SeqStream {
  uint8_t* begin;
  uint8_t* end;
  int64_t pos;  // offset from begin
};

struct MwAuraExSequenceTrackItem {
  MwAuraExSequenceTrackItem* self;
  MwAuraExSequenceTrackItem* next;
  MwAuraExSequenceItem* item;
  uint16_t index;
  uint16_t time_control;
  SeqStream main;
  SeqStream second;
  int32_t clock;
  int32_t second_clock;
  uint8_t main_state;
  uint8_t second_state;
  uint8_t playlist_mode;
  uint8_t gate_mode;
  uint8_t mode;  // 4051 / 4052
  uint8_t replace;
  uint8_t stop;
  uint8_t muted;
  uint8_t warned_budget;
  MwAuraExSequencePlaylistItem* events;
  int32_t num_events;
  int32_t last_sound;
  uint8_t action_kind;
  int32_t action_index;
  const uint8_t* label_bitmap;
  int32_t label_bitmap_length;
  uint8_t selector_condition;
  int32_t selector;
  int32_t label;
  const MwAuraExSequenceCategoryAction* category_actions;
  int32_t num_category_actions;
  uint32_t beat_tempo, beat_rate, beat_end;
  // Playlist sequences (type 8): the note waiting to start (sound number
  // 0xFFFF: none) and the mark that holds the next one back while this
  // track's events still play.
  uint16_t pending_target;
  uint16_t pending_sound;
  uint8_t wait_mark;
  uint8_t in_use;
};

struct MwAuraExSequenceItem {
  MwAuraExSequenceItem* pool_next;
  MwAuraExSequenceItem* next;  // in the sequence's or the block's list
  int32_t kind;                // 0
  MwAuraExPlaybackInfo* info;
  MwAuraExSequence* sequence;
  MwAuraExBlockSequence* block;
  const MwAuraExCueSheetView* sheet;
  int64_t stamp;
  int32_t elapsed;
  uint8_t seek;
  int32_t seek_time;
  int32_t wait;       // initial wait, -1 none
  int32_t wait_left;  // the initial wait still to pass
  MwAuraExSequenceTrackItem* tracks;
  int32_t num_tracks;
  int32_t fade_state;
  uint8_t fade_done;
  MwAuraExParameterSetHn set;
  void* set_area;
  float speed;
  uint8_t pause;
  double carry;
  uint16_t block_index;
  int16_t loop_count;
  uint8_t transition_type;
  uint8_t loop;
  uint8_t sync_mode;
  uint8_t transition_timing;
  uint8_t previous_behaviour;
  int32_t block_length;
  int16_t unit_count;
  int32_t type;
  uint8_t stopping;
  uint8_t stopped;
  uint8_t finished;
  uint8_t counted;
  uint8_t warned_gone;
  int32_t skipped_notes;
  uint8_t* initial_begin;  // initial parameter commands (91, 92, 99)
  uint8_t* initial_end;
  float game_variable;
  uint32_t selector_name_index;
  SeqSelectorLabels labels;
  MwAuraExSequenceItem* parent;  // nested items: the item they run in
  MwAuraExSequenceItem* children;
  int32_t num_children;
  uint32_t serial_word;  // bit 16: in use
  uint8_t in_use;
};

struct MwAuraExBlockSequence {
  MwAuraExBlockSequence* pool_next;
  MwAuraExBlockSequence* next;  // in the sequence
  int32_t kind;                 // 1
  MwAuraExPlaybackInfo* info;
  MwAuraExSequence* sequence;
  MwAuraExSequenceItem* blocks;
  int32_t num_blocks;
  MwAuraExSequenceItem* current;
  MwAuraExSequenceItem* next_block;
  uint8_t pending;
  uint32_t serial_word;
  uint8_t in_use;
};

struct MwAuraExSequence {
  MwAuraExSequence* pool_next;
  MwAuraExSequence* next;  // in the running list
  MwAuraExPlaybackInfo* info;
  MwAuraExSequenceItem* items;
  int32_t num_items;
  MwAuraExBlockSequence* blocks;
  uint8_t running;
  int64_t time;
  SeqSelectorLabels labels;  // the playback's
  uint8_t in_use;
};

// A track mute action (7102) waiting for a beat or applied at once.
struct SeqActionItem {
  SeqActionItem* pool_next;
  int16_t track_index;
  uint16_t fade_ms;
  uint32_t depth_mask;
  uint8_t set;
  uint8_t in_use;
};

namespace {

template <typename T>
struct SeqPool {
  T* records = nullptr;
  int32_t count = 0;
  T* free_head = nullptr;
  int32_t num_free = 0;
  void Build(T* area, int32_t n) {
    records = area;
    count = n;
    free_head = nullptr;
    for (int32_t i = n - 1; i >= 0; --i) {
      T* r = new (&area[i]) T{};
      r->pool_next = free_head;
      free_head = r;
    }
    num_free = n;
  }
  T* Take() {
    T* r = free_head;
    if (r == nullptr) return nullptr;
    free_head = r->pool_next;
    --num_free;
    return r;
  }
  bool Owns(const T* r) const { return r != nullptr && r >= records && r < records + count; }
  void Give(T* r) {
    r->pool_next = free_head;
    free_head = r;
    ++num_free;
  }
};

// Tracks and events are pooled through their own `next`-free field.
struct TrackPoolRecord {
  MwAuraExSequenceTrackItem track;
  TrackPoolRecord* pool_next;
};
struct EventPoolRecord {
  MwAuraExSequencePlaylistItem event;
  EventPoolRecord* pool_next;
};

struct Sequencer {
  int32_t references = 0;
  void* owned = nullptr;
  SeqPool<MwAuraExSequence> sequences;
  SeqPool<MwAuraExSequenceItem> items;
  SeqPool<MwAuraExBlockSequence> blocks;
  SeqPool<TrackPoolRecord> tracks;
  SeqPool<EventPoolRecord> events;
  SeqPool<SeqActionItem> actions;
  int64_t set_size = 0;
  int32_t num_parameters = 0;
  int32_t size_value = 0;
  MwAuraExSequence* running = nullptr;
  int64_t frame_time = 0;
  uint8_t in_frame = 0;
  int32_t last_random = -1;  // shared by the tracks of one frame
  const MwAuraExSequencerHooks* hooks = nullptr;
  MwAuraExSequenceCallback callback = nullptr;
  void* callback_user = nullptr;
  MwAuraExSequenceEventCallback event_callback = nullptr;
  void* event_user = nullptr;
  MwAuraExSequenceBlockCallback block_callback = nullptr;
  void* block_user = nullptr;
};
Sequencer g_seq;

const MwAuraExSequencerHooks kSeqNoHooks{};
const MwAuraExSequencerHooks& SeqHooks() {
  return g_seq.hooks != nullptr ? *g_seq.hooks : kSeqNoHooks;
}

int64_t SeqAlign(int64_t v) { return (v + 7) & ~int64_t{7}; }

// ---- Events --------------------------------------------------------------------------------

MwAuraExSequencePlaylistItem* SeqNewEvent(MwAuraExSequenceTrackItem* track, int32_t kind) {
  EventPoolRecord* r = g_seq.events.Take();
  if (r == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2010031500:Can not allocate work of sequence playlist item. (Increase "
                 "max_track_items of MwAuraExConfig.)");
    return nullptr;
  }
  MwAuraExSequencePlaylistItem* e = &r->event;
  *e = MwAuraExSequencePlaylistItem{};
  e->kind = kind;
  e->sound_id = -1;
  e->duration = -1;
  e->track = track;
  e->in_use = 1;
  return e;
}

void SeqFreeEvent(MwAuraExSequencePlaylistItem* e) {
  auto* r = reinterpret_cast<EventPoolRecord*>(e);
  if (!g_seq.events.Owns(r) || e->in_use == 0) return;
  e->in_use = 0;
  g_seq.events.Give(r);
}

void SeqAppendEvent(MwAuraExSequenceTrackItem* track, MwAuraExSequencePlaylistItem* e) {
  e->track = track;
  e->next = nullptr;
  MwAuraExSequencePlaylistItem** tail = &track->events;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = e;
  ++track->num_events;
}

bool SeqIsSound(const MwAuraExSequencePlaylistItem* e) {
  return e->kind == kSeqEventSound || e->kind == kSeqEventPlaylistSound ||
         e->kind == kSeqEventStopping;
}

bool SeqSoundEnded(int32_t id) {
  const int32_t status = mwAuraSoundPlayer_GetSoundStatusById(id);
  return status != MW_AURA_SOUND_STATUS_PREP && status != MW_AURA_SOUND_STATUS_PLAYING;
}

// Stops the track's sounds; kind 1 now (each sound asked to stop), kind 2
// lets them finish (they stay as events until they end).
int32_t SeqStopEvents(MwAuraExSequenceTrackItem* track, int32_t reason, bool let_finish) {
  int32_t stopped = 0;
  MwAuraExSequencePlaylistItem** link = &track->events;
  while (*link != nullptr) {
    MwAuraExSequencePlaylistItem* e = *link;
    if (SeqIsSound(e)) {
      if (!let_finish && e->kind != kSeqEventStopping) {
        mwAuraSoundPlayer_StopSoundById(e->sound_id, reason);
        e->kind = kSeqEventStopping;
        ++stopped;
      }
      link = &e->next;
      continue;
    }
    if (e->kind == kSeqEventNested && !let_finish) {
      MwAuraExPlaybackInfo* nested = mwAuraExPlaybackInfo_FromId(e->sound_id);
      if (nested != nullptr) mwAuraExPlaybackInfo_Stop(nested, 0, reason);
    }
    *link = e->next;
    --track->num_events;
    SeqFreeEvent(e);
  }
  return stopped;
}

// ---- Tracks ---------------------------------------------------------------------------------

void SeqResetTrack(MwAuraExSequenceTrackItem* t) {
  t->main.pos = 0;
  t->second.pos = 0;
  t->clock = 0;
  t->second_clock = 0;
  t->main_state = t->main.begin != nullptr ? MW_AURAEX_STREAM_RUNNING : MW_AURAEX_STREAM_IDLE;
  t->second_state = t->second.begin != nullptr ? MW_AURAEX_STREAM_RUNNING : MW_AURAEX_STREAM_IDLE;
  t->stop = 0;
  t->last_sound = -1;
  t->pending_sound = 0xFFFF;
  t->wait_mark = 0;
}

void SeqFreeTrack(MwAuraExSequenceTrackItem* t) {
  bool active = false;
  for (const MwAuraExSequencePlaylistItem* e = t->events; e != nullptr; e = e->next)
    active = active || e->kind != kSeqEventLoop;
  if (active)
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2013061905:Free sequence track function has been called though the track is "
                 "still active.");
  SeqStopEvents(t, MW_AURAEX_SEQ_REASON_TRACK_STOP, false);
  while (t->events != nullptr) {
    MwAuraExSequencePlaylistItem* e = t->events;
    t->events = e->next;
    SeqFreeEvent(e);
  }
  t->num_events = 0;
  t->in_use = 0;
  g_seq.tracks.Give(reinterpret_cast<TrackPoolRecord*>(t));
}

bool SeqTrackFinished(const MwAuraExSequenceTrackItem* t) {
  const bool main_done = t->main_state != MW_AURAEX_STREAM_RUNNING;
  bool live = false;
  for (const MwAuraExSequencePlaylistItem* e = t->events; e != nullptr; e = e->next)
    live = live || e->kind != kSeqEventLoop;
  // A playlist entry still waiting keeps the track alive.
  return main_done && !live && t->pending_sound == 0xFFFF;
}

// ---- Items ----------------------------------------------------------------------------------

// Reads the item's initial parameter commands into the values every start
// of the item carries in its play config.
void SeqApplyInitialCommands(MwAuraExSequenceItem* item) {
  MwAuraCuePlayConfig cfg;
  mwAuraCuePlayConfig_Clear(&cfg);
  cfg.sheet = item->sheet;
  mwAuraExSequencer_ApplyInitialCommands(item->initial_begin, item->initial_end, &cfg);
  item->game_variable = cfg.game_variable;
  item->selector_name_index = cfg.selector_name_index;
}

MwAuraExSequenceItem* SeqNewItem(const MwAuraExSequenceItemDesc* desc, MwAuraExPlaybackInfo* info,
                                 MwAuraExSequence* sequence, MwAuraExBlockSequence* block) {
  MwAuraExSequenceItem* item = g_seq.items.Take();
  if (item == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012092602:Can not allocate work of sequence item. (Increase max_sequences of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  const uint32_t serial = item->serial_word + 0x10000;
  void* area = item->set_area;
  *item = MwAuraExSequenceItem{};
  item->set_area = area;
  item->serial_word = serial;
  item->set =
      mwAuraExParameterSet_Create(g_seq.num_parameters, g_seq.size_value, 0, area, g_seq.set_size);
  if (item->set == nullptr) {
    item->serial_word += 0x10000;
    g_seq.items.Give(item);
    return nullptr;
  }
  MwAuraExSequenceItemDesc d{};
  mwAuraExSequenceItem_SetDefaultDesc(&d);
  if (desc != nullptr) d = *desc;
  item->info = info;
  item->sequence = sequence;
  item->block = block;
  item->sheet = d.sheet;
  item->type = d.type;
  item->wait = d.initial_wait_ms;
  item->loop = d.loop;
  item->block_index = d.block_index;
  item->loop_count = d.loop_count;
  item->transition_type = d.transition_type;
  item->sync_mode = d.sync_mode;
  item->transition_timing = d.transition_timing;
  item->previous_behaviour = d.previous_behaviour;
  item->block_length = d.block_length_ms;
  item->unit_count = d.unit_count;
  item->speed = 1.0f;
  item->initial_begin = d.initial_begin;
  item->initial_end = d.initial_end;
  SeqApplyInitialCommands(item);
  item->in_use = 1;
  return item;
}

void SeqFreeItem(MwAuraExSequenceItem* item) {
  if (!g_seq.items.Owns(item) || item->in_use == 0) return;
  while (item->children != nullptr) {
    MwAuraExSequenceItem* c = item->children;
    item->children = c->next;
    SeqFreeItem(c);
  }
  item->num_children = 0;
  while (item->tracks != nullptr) {
    MwAuraExSequenceTrackItem* t = item->tracks;
    item->tracks = t->next;
    SeqFreeTrack(t);
  }
  if (item->set != nullptr) {
    mwAuraExTweenRecord_Clear(item->set);
    mwAuraExParameterSet_Destroy(item->set);
  }
  item->set = nullptr;
  item->in_use = 0;
  item->serial_word += 0x10000;
  g_seq.items.Give(item);
}

void SeqRewindItem(MwAuraExSequenceItem* item) {
  for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next) SeqResetTrack(t);
  item->elapsed = 0;
  item->stamp = 0;
  item->carry = 0.0;
  item->finished = 0;
  item->stopped = 0;
}

// ---- Starting notes ------------------------------------------------------------------------

struct SeqFrame {
  MwAuraCuePlayConfig* config;
  MwAuraExBlockSequence* block;
  MwAuraExSequenceItem* item;
  int32_t step;
  bool seek;
  bool transited;
  MwAuraExSequencePlaylistItem* timers;  // frame-local triggers (1989-1991)
};

bool SeqGateOpen(const MwAuraExSequenceTrackItem* t) {
  if (t->mode == 1) return false;
  if (t->mode == 2) return false;
  return true;
}

int32_t SeqFindLabel(const SeqSelectorLabels& labels, int32_t selector) {
  for (int32_t i = 0; i < labels.count; ++i)
    if (labels.selector[i] == selector) return labels.label[i];
  return -1;
}

int32_t SeqSetLabel(SeqSelectorLabels* labels, int32_t selector, int32_t label) {
  for (int32_t i = 0; i < labels->count; ++i) {
    if (labels->selector[i] != selector) continue;
    if (label >= 0) {
      labels->label[i] = label;
    } else {
      --labels->count;
      labels->selector[i] = labels->selector[labels->count];
      labels->label[i] = labels->label[labels->count];
    }
    return 1;
  }
  if (label < 0) return 1;
  if (labels->count >= MW_AURAEX_SEQUENCER_SELECTOR_LABELS) return 0;
  labels->selector[labels->count] = selector;
  labels->label[labels->count] = label;
  ++labels->count;
  return 1;
}

// The selector condition of a track's notes (sequences of type 0 and 8):
// the playback's label for the selector, else the item's, else the SCF
// selector's current global label; with none of them the note is silent.
bool SeqSelectorAllows(const MwAuraExSequenceItem* item, const MwAuraExSequenceTrackItem* track) {
  if (track->selector_condition == 0 || (item->type != 0 && item->type != 8)) return true;
  int32_t current = -1;
  if (item->sequence != nullptr) current = SeqFindLabel(item->sequence->labels, track->selector);
  if (current < 0) current = SeqFindLabel(item->labels, track->selector);
  if (current < 0) current = mwAuraExScf_GetSelectorState(track->selector);
  return current >= 0 && current == track->label;
}

void SeqStartNow(SeqFrame& f, MwAuraExSequenceTrackItem* track, uint16_t target,
                 uint16_t sound_number, int32_t offset, int32_t duration);

// A note of a track. In a playlist sequence (type 8) it becomes the track's
// pending entry, which the playlist step starts when its turn comes.
void SeqStartNote(SeqFrame& f, MwAuraExSequenceTrackItem* track, uint16_t target,
                  uint16_t sound_number, int32_t offset, int32_t duration) {
  if (!SeqSelectorAllows(f.item, track)) return;
  if (f.item->type == 8) {
    track->pending_target = target;
    track->pending_sound = sound_number;
    return;
  }
  SeqStartNow(f, track, target, sound_number, offset, duration);
}

// The first track of the first track sequence item that a playback's
// running sequence holds (null when none).
MwAuraExSequenceTrackItem* SeqFirstTrackOf(const MwAuraExPlaybackInfo* info) {
  const auto* sequence = info != nullptr ? static_cast<MwAuraExSequence*>(info->sequence) : nullptr;
  if (sequence == nullptr || sequence->in_use == 0 || sequence->items == nullptr) return nullptr;
  return sequence->items->tracks;
}

// The sounding events of a track (sounds and playlist sounds), counted
// through its nested sequences down to the hierarchy limit.
constexpr int32_t kSeqMaxDepth = 8;
int32_t SeqSoundingEvents(const MwAuraExSequenceTrackItem* track, int32_t depth) {
  int32_t n = 0;
  for (const MwAuraExSequencePlaylistItem* e = track->events; e != nullptr; e = e->next) {
    if (e->kind == kSeqEventSound || e->kind == kSeqEventPlaylistSound) {
      ++n;
    } else if (e->kind == kSeqEventNested && depth < kSeqMaxDepth) {
      const MwAuraExSequenceTrackItem* nested =
          SeqFirstTrackOf(mwAuraExPlaybackInfo_FromId(e->sound_id));
      if (nested != nullptr) n += SeqSoundingEvents(nested, depth + 1);
    }
  }
  return n;
}

// A playback's sound record: its own first sound, else the first among its
// children's (-1: none).
int32_t SeqSoundRecordOf(const MwAuraExPlaybackInfo* info) {
  const MwAuraExPlaybackSound* own = mwAuraExPlaybackInfo_GetFirstSound(info);
  if (own != nullptr && own->sound_id >= 0) return own->sound_id;
  for (const MwAuraExPlaybackInfo* c = mwAuraExPlaybackInfo_GetFirstChild(info); c != nullptr;
       c = c->sibling) {
    const MwAuraExPlaybackSound* s = mwAuraExPlaybackInfo_GetFirstSound(c);
    if (s != nullptr && s->sound_id >= 0) return s->sound_id;
  }
  return -1;
}

// The bit of a track index in a selector label bitmap (bit i is bit i % 8,
// lowest first, of byte i / 8; beyond the bitmap, clear).
bool SeqLabelBit(const MwAuraExSequenceTrackItem* track, int32_t index) {
  if (track->label_bitmap == nullptr || index < 0 || index / 8 >= track->label_bitmap_length)
    return false;
  return ((track->label_bitmap[index / 8] >> (index % 8)) & 1) != 0;
}

// Where a new playlist entry leaves the one before: nothing starts while the
// previous entry (the playback's first child) still sounds more than once;
// otherwise the previous entry's sound record becomes the new start's
// fade-out partner (parameter 120 of the play config's cue parameter set),
// unless this track's bit is set in the previous track's label bitmap.
// False when the entry must wait.
bool SeqPlaylistPartner(SeqFrame& f, MwAuraExSequenceTrackItem* track) {
  constexpr int32_t kFadeOutPartner = 120;
  const MwAuraExPlaybackInfo* previous = mwAuraExPlaybackInfo_GetFirstChild(f.item->info);
  if (previous == nullptr) return true;
  const MwAuraExSequenceTrackItem* before = SeqFirstTrackOf(previous);
  if (before != nullptr && SeqSoundingEvents(before, 0) > 1) return false;
  const int32_t record = SeqSoundRecordOf(previous);
  if (record < 0 || (before != nullptr && SeqLabelBit(before, track->index))) return true;
  MwAuraCuePlayConfig* cfg = f.config;
  if (mwAuraCueParameter_GetSet(cfg->cue_parameter) == nullptr)
    cfg->cue_parameter = mwAuraCueParameterPool_Allocate();
  MwAuraExParameterSetHn set = mwAuraCueParameter_GetSet(cfg->cue_parameter);
  if (set != nullptr) mwAuraExParameter_SetInt(set, kFadeOutPartner, record);
  return true;
}

// The playlist step of a track of a type 8 item, once per frame: the
// pending entry starts when the playback is not waiting for a beat, the
// track's previous entry has finished (while other tracks share the item),
// the selector still chooses it, the player's fader is not fading and the
// previous entry no longer sounds more than once. The track's running
// nested sequences give up their waiting block transitions first (unless
// their playback waits for one on purpose).
void SeqPlaylistStep(SeqFrame& f, MwAuraExSequenceTrackItem* track) {
  if (track->pending_sound == 0xFFFF) return;
  MwAuraExPlaybackInfo* info = f.item->info;
  if (info != nullptr && info->beat_start != 0) return;
  if (track->wait_mark != 0) {
    if (track->num_events > 0) return;
    track->wait_mark = 0;
  }
  if (!SeqSelectorAllows(f.item, track)) return;
  if (f.item->num_tracks > 1) track->wait_mark = 1;
  for (const MwAuraExSequencePlaylistItem* e = track->events; e != nullptr; e = e->next) {
    if (e->kind != kSeqEventNested) continue;
    MwAuraExPlaybackInfo* nested = mwAuraExPlaybackInfo_FromId(e->sound_id);
    if (nested != nullptr && nested->transition_wait == 0 && nested->beat_sync != nullptr)
      mwAuraExBeatSync_CancelTransitions(static_cast<MwAuraExBeatSyncInfo*>(nested->beat_sync));
  }
  MwAuraExPlayer* player = info != nullptr ? mwAuraExPlaybackInfo_GetPlayer(info) : nullptr;
  const auto* fader = player != nullptr
                          ? static_cast<const MwAuraExFader*>(mwAuraExPlayer_GetFader(player))
                          : nullptr;
  if (fader == nullptr || mwAuraExFader_IsFading(fader) != 0) return;
  if (!SeqPlaylistPartner(f, track)) return;
  const uint16_t target = track->pending_target;
  const uint16_t sound = track->pending_sound;
  track->pending_sound = 0xFFFF;
  SeqStartNow(f, track, target, sound, 0, -1);
}

void SeqStartNow(SeqFrame& f, MwAuraExSequenceTrackItem* track, uint16_t target,
                 uint16_t sound_number, int32_t offset, int32_t duration) {
  MwAuraCuePlayConfig* cfg = f.config;
  cfg->track = track;
  cfg->track_index = track->index;
  cfg->sound_number = static_cast<int16_t>(sound_number);
  cfg->start_offset_ms = offset;
  cfg->duration_ms = duration;
  cfg->start_kind = f.item->type == 8 ? 4 : 1;
  if (track->replace != 0) {
    SeqStopEvents(track, MW_AURAEX_SEQ_REASON_REPLACE, false);
    if (f.block != nullptr) {
      for (MwAuraExSequenceItem* b = f.block->blocks; b != nullptr; b = b->next) {
        if (b == f.item) continue;
        for (MwAuraExSequenceTrackItem* t = b->tracks; t != nullptr; t = t->next)
          if (t->index == track->index) SeqStopEvents(t, MW_AURAEX_SEQ_REASON_REPLACE, false);
      }
    }
  }
  if (SeqHooks().start_target == nullptr) return;
  constexpr int32_t kMaxSounds = 8;
  int32_t sounds[kMaxSounds];
  MwAuraExPlaybackId nested = MW_AURAEX_PLAYBACK_ID_NONE;
  int32_t n = SeqHooks().start_target(cfg, f.block, target, offset, sounds, kMaxSounds, &nested);
  if (n > kMaxSounds) n = kMaxSounds;
  for (int32_t i = 0; i < n; ++i) {
    MwAuraExSequencePlaylistItem* e = SeqNewEvent(track, kSeqEventSound);
    if (e == nullptr) {
      mwAuraSoundPlayer_StopSoundById(sounds[i], MW_AURAEX_SEQ_REASON_TRACK_STOP);
      continue;
    }
    e->sound_id = sounds[i];
    e->duration = duration;
    SeqAppendEvent(track, e);
    track->last_sound = sounds[i];
  }
  if (nested != MW_AURAEX_PLAYBACK_ID_NONE) {
    MwAuraExSequencePlaylistItem* e = SeqNewEvent(track, kSeqEventNested);
    if (e != nullptr) {
      e->sound_id = nested;
      SeqAppendEvent(track, e);
    }
  }
}

// ---- Events per frame -------------------------------------------------------------------

void SeqUpdateEvents(SeqFrame& f, MwAuraExSequenceTrackItem* track) {
  const int32_t step = f.step;
  MwAuraExSequencePlaylistItem** link = &track->events;
  for (int32_t guard = track->num_events; *link != nullptr && guard >= 0; --guard) {
    MwAuraExSequencePlaylistItem* e = *link;
    bool remove = false;
    switch (e->kind) {
      case kSeqEventSound:
      case kSeqEventPlaylistSound:
        if (SeqSoundEnded(e->sound_id)) {
          remove = true;
        } else if (e->duration >= 0) {
          e->duration -= step;
          if (e->duration <= 0) {
            mwAuraSoundPlayer_StopSoundById(e->sound_id, MW_AURAEX_SEQ_REASON_TIMED);
            e->kind = kSeqEventStopping;
            e->duration = -1;
          }
        }
        break;
      case kSeqEventStopping:
        remove = SeqSoundEnded(e->sound_id);
        break;
      case kSeqEventNested:
      case kSeqEventNestedBlock:
        remove = mwAuraExPlaybackInfo_FromId(e->sound_id) == nullptr;
        break;
      case kSeqEventPeriodic: {
        e->counter -= step;
        // A period below 1 ms fires once: it could not re-arm past the frame.
        for (int32_t fired = 0; e->counter <= 0 && !remove && fired < 64; ++fired) {
          const int32_t lateness = -e->counter;
          if (e->bound != 0) {
            if (e->random_range > 0) {
              MwAuraExSequencePlaylistItem* r = SeqNewEvent(track, kSeqEventRandom);
              if (r != nullptr) {
                const MwAuraExRngHn rng = mwAuraEx_GetRng();
                r->counter = rng != nullptr ? mwAuraEx_RandomRange(rng, 0, e->random_range) : 0;
                r->target = e->target;
                r->sound_number = e->sound_number;
                r->bound = 1;
                SeqAppendEvent(track, r);
              }
            } else {
              SeqStartNote(f, track, e->target, e->sound_number, lateness, -1);
            }
          }
          if (e->period > 0 && e->repeat != 0) {
            e->counter += e->period;
            if (e->repeat > 0) --e->repeat;
          } else {
            remove = true;
          }
        }
        break;
      }
      case kSeqEventRandom:
        e->counter -= step;
        if (e->counter < 0) {
          if (e->bound != 0) SeqStartNote(f, track, e->target, e->sound_number, -e->counter, -1);
          remove = true;
        }
        break;
      default:
        remove = track->main_state == MW_AURAEX_STREAM_ENDED;
        break;
    }
    if (remove) {
      *link = e->next;
      --track->num_events;
      SeqFreeEvent(e);
    } else {
      link = &e->next;
    }
  }
}

// ---- Command streams --------------------------------------------------------------------------

struct SeqCommand {
  int32_t code;
  const uint8_t* p;
  int32_t n;
  uint32_t U8(int32_t at) const { return at < n ? p[at] : 0; }
  uint32_t U16(int32_t at) const { return (U8(at) << 8) | U8(at + 1); }
  int32_t S16(int32_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(int32_t at) const { return (U16(at) << 16) | U16(at + 2); }
  int32_t S32(int32_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(int32_t at) const {
    const uint32_t bits = U32(at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

// Bytes a stream command needs.
int32_t SeqNeeded(int32_t code) {
  switch (code) {
    case 98:
      return 10;
    case 998:
      return 4;
    case 999:
    case 1251:
    case 2001:
      return 4;
    case 1200:
      return 6;
    case 1252:
      return 2;
    case 1253:
      return 6;
    case 1989:
      return 8;
    case 1990:
    case 1991:
      return 6;
    case 2000:
      return 4;
    case 2003:
      return 6;
    case 2004:
      return 8;
    case 7102:
      return 5;
    case 7103:
      return 8;
    case 7105:
      return 10;
    case 7107:
      return 12;
    case 7104:
      return 4;
    case 7106:
      return 5;
    case 7110:
    case 7111:
    case 7112:
      return 4;
    case 8003:
    case 8005:
      return 2;
    case 8004:
    case 8006:
      return 4;
    default:
      return 0;
  }
}

// Reads the command at the stream's position; false (and the stream
// ended, reported) when it does not fit.
bool SeqRead(SeqStream& s, uint8_t& state, SeqCommand* c) {
  const int64_t left = s.end - s.begin - s.pos;
  if (left < 2) {
    state = MW_AURAEX_STREAM_ENDED;
    return false;
  }
  const uint8_t* at = s.begin + s.pos;
  c->code = (at[0] << 8) | at[1];
  if (c->code == 0) {
    state = MW_AURAEX_STREAM_ENDED;
    return false;
  }
  if (left < 3 || at[2] > left - 3 || at[2] < SeqNeeded(c->code)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2026121521:Sequence command %d is truncated.",
                       static_cast<uintptr_t>(c->code));
    state = MW_AURAEX_STREAM_ENDED;
    return false;
  }
  c->n = at[2];
  c->p = at + 3;
  s.pos += 3 + c->n;
  return true;
}

MwAuraExSequencePlaylistItem* SeqFindEvent(MwAuraExSequencePlaylistItem* list, int32_t kind,
                                           int32_t id) {
  for (; list != nullptr; list = list->next)
    if (list->kind == kind && list->id == id) return list;
  return nullptr;
}

void SeqRemoveEvent(MwAuraExSequencePlaylistItem** list, int32_t* count,
                    MwAuraExSequencePlaylistItem* e) {
  for (MwAuraExSequencePlaylistItem** link = list; *link != nullptr; link = &(*link)->next) {
    if (*link == e) {
      *link = e->next;
      if (count != nullptr) --*count;
      SeqFreeEvent(e);
      return;
    }
  }
}

// Loop counters of the second stream live beside the main stream's under
// ids past the 16-bit range.
constexpr int32_t kSeqSecondLoopIds = 0x10000;

// 1201: each entry with a count whose id has no counter yet starts one that
// remembers where the loop begins.
void SeqLoopStart(MwAuraExSequenceTrackItem* track, const SeqCommand& c, const SeqStream& s,
                  int32_t id_base) {
  for (int32_t e = 0; e + 4 <= c.n; e += 4) {
    const int32_t id = id_base + static_cast<int32_t>(c.U16(e));
    const int32_t count = c.S16(e + 2);
    if (count == 0 || SeqFindEvent(track->events, kSeqEventLoop, id) != nullptr) continue;
    MwAuraExSequencePlaylistItem* counter = SeqNewEvent(track, kSeqEventLoop);
    if (counter == nullptr) continue;
    counter->id = id;
    counter->counter = count;
    counter->resume = static_cast<int32_t>(s.pos);
    SeqAppendEvent(track, counter);
  }
}

// 1200: true when the cursor went back to the loop start (-1 counts
// forever); a spent counter is removed and reading goes on.
bool SeqLoopEnd(MwAuraExSequenceTrackItem* track, const SeqCommand& c, SeqStream& s,
                int32_t id_base, bool seek) {
  const int32_t id = id_base + static_cast<int32_t>(c.U16(0));
  MwAuraExSequencePlaylistItem* counter = SeqFindEvent(track->events, kSeqEventLoop, id);
  if (counter == nullptr) return false;
  if (counter->counter != 0 && !seek) {
    s.pos = counter->resume;
    if (counter->counter > 0) --counter->counter;
    return true;
  }
  SeqRemoveEvent(&track->events, &track->num_events, counter);
  return false;
}

// 998: the random choice, written back into the stream.
int32_t SeqRandomTime(const SeqCommand& c, bool first, bool playlist) {
  const int32_t count = static_cast<int32_t>(c.U16(0));
  const int32_t previous = static_cast<int32_t>(c.U16(2));
  const int32_t values = (c.n - 4) / 4;
  const int32_t usable = count < values ? count : values;
  if (usable <= 0) return -1;
  int32_t index = 0;
  const bool has_previous = previous != 0xFFFF && previous < usable && usable > 1;
  if (playlist) {
    index = previous != 0xFFFF ? previous : 0;
  } else if (first || g_seq.last_random < 0) {
    const MwAuraExRngHn rng = mwAuraEx_GetRng();
    const int32_t high = usable - 1 - (has_previous ? 1 : 0);
    index = rng != nullptr && high > 0 ? mwAuraEx_RandomRange(rng, 0, high) : 0;
    if (has_previous && index >= previous) ++index;
    g_seq.last_random = index;
  } else {
    index = g_seq.last_random;
  }
  // The index never reads past this command's list (another track's list
  // may be longer).
  if (index >= usable) index = usable - 1;
  if (index < 0) index = 0;
  auto* field = const_cast<uint8_t*>(c.p + 2);
  field[0] = static_cast<uint8_t>(index >> 8);
  field[1] = static_cast<uint8_t>(index & 0xFF);
  return c.S32(4 + index * 4);
}

void SeqReportCallback(SeqFrame& f, MwAuraExSequenceTrackItem* track, const SeqCommand& c,
                       int32_t result) {
  if (g_seq.callback == nullptr) return;
  MwAuraExSequenceCallbackInfo info{};
  info.code = c.code;
  info.time_ms = static_cast<int64_t>(f.item->elapsed) + result - track->clock;
  info.player = f.item->info != nullptr ? f.item->info->player : nullptr;
  info.id = mwAuraExPlaybackInfo_GetId(f.item->info);
  const MwAuraExCueSheetView* sheet = f.item->sheet;
  auto label = [&](uint32_t index) -> const char* {
    return sheet != nullptr && sheet->string_at != nullptr ? sheet->string_at(sheet->sheet, index)
                                                           : nullptr;
  };
  if (c.code == 1251) info.value = c.S32(0);
  if (c.code == 1252) info.label = label(c.U16(0));
  if (c.code == 1253) {
    info.value = c.S32(0);
    info.label = label(c.U16(4));
  }
  g_seq.callback(g_seq.callback_user, &info);
}

// The playbacks of the track's action target.
int32_t SeqCollectTargets(SeqFrame& f, MwAuraExSequenceTrackItem* track, MwAuraExPlaybackId* ids,
                          int32_t max) {
  if (track->action_kind != 1 || SeqHooks().collect_targets == nullptr) return 0;
  int32_t n =
      SeqHooks().collect_targets(f.config, track->action_kind, track->action_index, ids, max);
  return n < 0 ? 0 : (n > max ? max : n);
}

// An item and its nested items, depth first.
template <typename Fn>
void SeqVisitItem(MwAuraExSequenceItem* item, Fn fn) {
  fn(item);
  for (MwAuraExSequenceItem* c = item->children; c != nullptr; c = c->next) SeqVisitItem(c, fn);
}

void SeqApplyMute(MwAuraExPlaybackInfo* info, const SeqActionItem* a) {
  if (info == nullptr || info->sequence == nullptr) return;
  auto* seq = static_cast<MwAuraExSequence*>(info->sequence);
  auto mute_item = [a](MwAuraExSequenceItem* item) {
    for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next)
      if (t->index == a->track_index) t->muted = a->set;
  };
  for (MwAuraExSequenceItem* i = seq->items; i != nullptr; i = i->next) SeqVisitItem(i, mute_item);
  for (MwAuraExBlockSequence* b = seq->blocks; b != nullptr; b = b->next)
    for (MwAuraExSequenceItem* i = b->blocks; i != nullptr; i = i->next) SeqVisitItem(i, mute_item);
}

void SeqActionApply(void* action, MwAuraExPlaybackId target) {
  SeqApplyMute(mwAuraExPlaybackInfo_FromId(target), static_cast<SeqActionItem*>(action));
}
void SeqActionRelease(void* action) {
  auto* a = static_cast<SeqActionItem*>(action);
  if (!g_seq.actions.Owns(a) || a->in_use == 0) return;
  a->in_use = 0;
  g_seq.actions.Give(a);
}

template <typename Fn>
void SeqForEachTargetItem(MwAuraExPlaybackId id, Fn fn) {
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  if (info == nullptr || info->sequence == nullptr) return;
  auto* seq = static_cast<MwAuraExSequence*>(info->sequence);
  for (MwAuraExSequenceItem* i = seq->items; i != nullptr; i = i->next) SeqVisitItem(i, fn);
  for (MwAuraExBlockSequence* b = seq->blocks; b != nullptr; b = b->next)
    for (MwAuraExSequenceItem* i = b->blocks; i != nullptr; i = i->next) SeqVisitItem(i, fn);
}

void SeqFade(MwAuraExSequenceItem* item, int32_t code, int32_t time_ms, int32_t curve,
             float factor) {
  MwAuraExTweenCurve tc{curve, factor, 0, 0};
  const float velocity = 1000.0f / static_cast<float>(time_ms < 1 ? 1 : time_ms);
  switch (code) {
    case 7108:
      mwAuraExTweenRecord_Clear(item->set);
      mwAuraExParameter_Set(item->set, MW_AURAEX_PARAM_FADE_VOLUME, 0.0f);
      break;
    case 7109:
      if (item->fade_state == 0 || item->fade_state == 1) {
        mwAuraExParameter_Set(item->set, MW_AURAEX_PARAM_FADE_VOLUME, 1.0f);
        if (item->fade_state == 1) item->fade_state = 2;
      }
      break;
    case 7110:
      if (item->fade_state != 3) {
        mwAuraExTween_StartByVelocity(item->set, MW_AURAEX_PARAM_FADE_VOLUME, 0.0f, velocity, &tc);
        item->fade_state = 3;
      }
      break;
    case 7111:
      if (item->fade_state == 1) break;
      if (item->fade_state == 3) {
        mwAuraExParameter_Set(item->set, MW_AURAEX_PARAM_FADE_VOLUME, 0.0f);
        break;
      }
      mwAuraExTween_StartByVelocity(item->set, MW_AURAEX_PARAM_FADE_VOLUME, 0.0f, velocity, &tc);
      item->fade_state = 1;
      item->fade_done = 0;
      break;
    case 7112:
      if (item->info != nullptr) mwAuraExPlaybackInfo_PauseSounds(item->info, 0);
      if (item->fade_state == 2 || item->fade_state == 3) break;
      mwAuraExTween_StartByVelocity(item->set, MW_AURAEX_PARAM_FADE_VOLUME, 1.0f, velocity, &tc);
      item->fade_state = 2;
      break;
    default:
      break;
  }
}

// The action commands 7101-7112 on the track's action target.
void SeqAction(SeqFrame& f, MwAuraExSequenceTrackItem* track, const SeqCommand& c) {
  if (track->action_kind == 2) {
    const int32_t category = track->action_index;
    switch (c.code) {
      case 7101:
        mwAuraExPlayer_StopCategory(category, MW_AURAEX_SEQ_REASON_ACTION_STOP);
        return;
      case 7108:
        mwAuraExCategory_Mute(category, 1);
        return;
      case 7109:
        mwAuraExCategory_Mute(category, 0);
        return;
      case 7110:
        mwAuraExCategory_FadeOutAndStop(category, static_cast<int32_t>(c.U16(0)),
                                        static_cast<int32_t>(c.U8(2)), c.U8(3) * 0.01f);
        return;
      case 7111:
      case 7112:
        mwAuraExCategory_Fade(category, static_cast<int32_t>(c.U16(0)),
                              static_cast<int32_t>(c.U8(2)), c.U8(3) * 0.01f, c.code == 7111);
        return;
      case 7103:
      case 7105:
      case 7107: {
        const int32_t at = c.code == 7107 ? 2 : 0;
        const int32_t id = mwAuraExParameter_FromCueParameter(static_cast<int32_t>(c.U16(at)));
        MwAuraExParameterSetHn set = mwAuraExCategory_GetParameterSet(category);
        if (id != MW_AURAEX_PARAMETER_NONE && set != nullptr)
          mwAuraExParameter_Set(set, id, c.S32(at + 2) * 0.0001f);
        return;
      }
      default:
        return;
    }
  }
  constexpr int32_t kMaxTargets = 16;
  MwAuraExPlaybackId ids[kMaxTargets];
  const int32_t n = SeqCollectTargets(f, track, ids, kMaxTargets);
  switch (c.code) {
    case 7104: {
      // The selector label (names from the cue sheet, found in the SCF) for
      // every sequence item of the target's playbacks.
      const MwAuraExCueSheetView* sheet = f.item->sheet;
      if (sheet == nullptr || sheet->string_at == nullptr) return;
      const char* selector = sheet->string_at(sheet->sheet, c.U16(0));
      const char* label = sheet->string_at(sheet->sheet, c.U16(2));
      int32_t si = -1;
      int32_t li = -1;
      if (selector == nullptr || label == nullptr ||
          mwAuraExScf_FindSelectorLabel(selector, label, &si, &li) != 1)
        return;
      for (int32_t i = 0; i < n; ++i)
        SeqForEachTargetItem(
            ids[i], [&](MwAuraExSequenceItem* item) { SeqSetLabel(&item->labels, si, li); });
      return;
    }
    case 7101:
      for (int32_t i = 0; i < n; ++i) {
        MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(ids[i]);
        if (info != nullptr) mwAuraExPlaybackInfo_Stop(info, 1, MW_AURAEX_SEQ_REASON_ACTION_STOP);
      }
      return;
    case 7102: {
      int32_t needed = 1;
      for (int32_t i = 0; i < n; ++i) {
        MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(ids[i]);
        if (info != nullptr && info->beat_sync != nullptr) ++needed;
      }
      if (needed > g_seq.actions.num_free) {
        mwErr_Notify(MW_ERR_LEVEL_WARNING,
                     "W2013122411:Can not allocate work of sequence action paramter item. "
                     "(Increase max_tracks of MwAuraExConfig.)");
        return;
      }
      for (int32_t i = 0; i < n; ++i) {
        MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(ids[i]);
        if (info == nullptr) continue;
        SeqActionItem a{};
        a.track_index = static_cast<int16_t>(c.U16(0));
        a.fade_ms = static_cast<uint16_t>(c.U16(2));
        const int32_t depth = mwAuraExPlaybackInfo_GetDepth(info);
        a.depth_mask = 1u << (depth < 0 ? 0 : (depth > 31 ? 31 : depth));
        a.set = static_cast<uint8_t>(c.U8(4));
        MwAuraExBeatSyncJob* job =
            info->beat_sync != nullptr ? mwAuraExBeatSync_AllocateJob() : nullptr;
        SeqActionItem* held = job != nullptr ? g_seq.actions.Take() : nullptr;
        if (held == nullptr) {
          if (job != nullptr) mwAuraExBeatSync_FreeJob(job);
          SeqApplyMute(info, &a);
          continue;
        }
        a.in_use = 1;
        a.pool_next = nullptr;
        *held = a;
        job->kind = MW_AURAEX_BEAT_JOB_TRACK_ACTION;
        job->target = ids[i];
        job->action = held;
        job->track_index = a.track_index;
        mwAuraExBeatSync_QueueJob(static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync), job);
      }
      return;
    }
    case 7103:
    case 7105:
    case 7107: {
      const int32_t at = c.code == 7107 ? 2 : 0;
      const int32_t id = mwAuraExParameter_FromCueParameter(static_cast<int32_t>(c.U16(at)));
      if (id == MW_AURAEX_PARAMETER_NONE) return;
      for (int32_t i = 0; i < n; ++i)
        mwAuraExPlayback_SetParameter(ids[i], id, c.S32(at + 2) * 0.0001f);
      return;
    }
    case 7106:
      for (int32_t i = 0; i < n; ++i) {
        MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(ids[i]);
        if (info == nullptr || info->player == nullptr ||
            mwAuraExPlayer_GetFader(info->player) == nullptr)
          continue;
        mwAuraExFader_SetFadeInTime(info->player, static_cast<int32_t>(c.U16(0)));
        mwAuraExFader_SetFadeOutTime(info->player, static_cast<int32_t>(c.U16(2)));
        mwAuraExFader_SetCurve(info->player, static_cast<int32_t>(c.U8(4)));
      }
      return;
    case 7108:
    case 7109:
    case 7110:
    case 7111:
    case 7112:
      for (int32_t i = 0; i < n; ++i)
        SeqForEachTargetItem(ids[i], [&](MwAuraExSequenceItem* item) {
          SeqFade(item, c.code, static_cast<int32_t>(c.U16(0)), static_cast<int32_t>(c.U8(2)),
                  c.U8(3) * 0.01f);
        });
      return;
    default:
      return;
  }
}

int32_t SeqTransitionCode(const MwAuraExSequenceItem* item) {
  if (item->loop_count > 0) return 11;
  switch (item->transition_timing) {
    case 0:
      return 10;
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    default:
      return 9;
  }
}

bool SeqRequestTransition(SeqFrame& f, int32_t position) {
  MwAuraExBlockSequence* block = f.block;
  MwAuraExSequenceItem* item = f.item;
  if (block == nullptr || SeqHooks().request_transition == nullptr) return false;
  if (f.seek) item->loop_count = 0;
  const int32_t code = SeqTransitionCode(item);
  if (item->sync_mode != 0 && code == 9) return false;
  return SeqHooks().request_transition(block, code, position) != 0 && block->pending != 0;
}

// 4050: true when the stream goes on reading.
bool SeqEndBlock(SeqFrame& f, MwAuraExSequenceTrackItem* track, bool second, bool first,
                 uint8_t& state) {
  MwAuraExBlockSequence* block = f.block;
  MwAuraExSequenceItem* item = f.item;
  if (block == nullptr) {
    state = MW_AURAEX_STREAM_ENDED;
    return false;
  }
  const bool counts = second || track->second.begin == nullptr;
  bool made = false;
  if (first) {
    if (counts && item->loop_count > 0) --item->loop_count;
    if (block->pending == 0) {
      SeqRequestTransition(f, item->elapsed);
    } else if (!second) {
      mwAuraExBlockSequence_Transit(block);
      made = f.transited = true;
    }
  }
  if (block->pending == 0 && !made && item->loop_count > 0 && counts)
    SeqRequestTransition(f, item->elapsed);
  if ((block->pending != 0 || made) && !second) {
    if (item->previous_behaviour == 0) {
      SeqStopEvents(track, MW_AURAEX_SEQ_REASON_BLOCK_END, false);
    } else if (item->previous_behaviour != 1) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2011092910:Not support type of previous behavior when block jump(%d)",
                         static_cast<uintptr_t>(item->previous_behaviour));
      return true;
    }
  }
  state = MW_AURAEX_STREAM_ENDED;
  return false;
}

void SeqSetTimeControl(SeqFrame& f, MwAuraExSequenceTrackItem* track, int32_t value) {
  if (track->time_control == 0xFFFF || f.item->info == nullptr) return;
  mwAuraExPlaybackInfo_SetParameter(f.item->info, track->time_control + 2000,
                                    static_cast<float>(value));
}

// The second stream (its own clock; runs first in the track's turn).
void SeqRunSecond(SeqFrame& f, MwAuraExSequenceTrackItem* track, bool first) {
  if (track->second_state != MW_AURAEX_STREAM_RUNNING) return;
  if (track->second_clock == 0) {
    track->second_clock = f.item->elapsed;
  } else {
    track->second_clock += f.step;
  }
  int32_t budget = MW_AURAEX_SEQUENCER_COMMANDS_PER_FRAME;
  SeqCommand c{};
  while (track->second_state == MW_AURAEX_STREAM_RUNNING && track->second_clock >= 0) {
    if (--budget < 0) break;
    if (!SeqRead(track->second, track->second_state, &c)) break;
    switch (c.code) {
      case 4000:
        track->second_state = MW_AURAEX_STREAM_ENDED;
        break;
      case 998: {
        const int32_t v = SeqRandomTime(c, first, track->playlist_mode != 0);
        if (v >= 0) track->second_clock -= v;
        break;
      }
      case 999:
        track->second_clock -= c.S32(0);
        break;
      case 2001:
        track->second_clock -= c.S32(0);
        break;
      case 1201:
        SeqLoopStart(track, c, track->second, kSeqSecondLoopIds);
        break;
      case 1200:
        SeqLoopEnd(track, c, track->second, kSeqSecondLoopIds, f.seek);
        break;
      case 2000:
      case 2003:
        if (SeqGateOpen(track)) {
          SeqStartNote(f, track, static_cast<uint16_t>(c.U16(0)), static_cast<uint16_t>(c.U16(2)),
                       track->second_clock, -1);
        } else if (track->mode == 1) {
          ++f.item->skipped_notes;
        }
        break;
      case 4050:
        SeqEndBlock(f, track, true, first, track->second_state);
        break;
      default:
        break;
    }
  }
}

// One frame of a track's streams; the item step.
// The track's category actions: an entry whose key one of the playback's
// categories holds sets its parameter on the playback.
void SeqApplyCategoryActions(const MwAuraExSequenceItem* item,
                             const MwAuraExSequenceTrackItem* track) {
  MwAuraExPlaybackInfo* info = item->info;
  if (info == nullptr || info->categories == nullptr || track->num_category_actions <= 0 ||
      mwAuraExCategory_IsInitialized() == 0)
    return;
  for (int32_t a = 0; a < track->num_category_actions; ++a) {
    const MwAuraExSequenceCategoryAction& e = track->category_actions[a];
    for (int32_t c = 0; c < g_seq.size_value; ++c) {
      const uint16_t category = info->categories[c];
      if (category == 0xFFFF || (category & 0x8000u) != 0) continue;
      if (mwAuraExCategory_HasKey(category, e.key) == 1) {
        mwAuraExPlaybackInfo_SetParameter(info, e.parameter, e.value);
        break;
      }
    }
  }
}

int32_t SeqExecuteTrack(SeqFrame& f, MwAuraExSequenceTrackItem* track, bool first) {
  MwAuraExSequenceItem* item = f.item;
  int32_t result = f.step;
  SeqRunSecond(f, track, first);
  if (track->main_state != MW_AURAEX_STREAM_RUNNING) return result;
  track->clock += f.step;
  SeqSetTimeControl(f, track, f.step + item->elapsed);
  SeqApplyCategoryActions(item, track);
  if (track->stop != 0) {
    SeqStopEvents(track, MW_AURAEX_SEQ_REASON_TRACK_STOP, false);
    track->main_state = MW_AURAEX_STREAM_ENDED;
    return result;
  }
  int32_t budget = MW_AURAEX_SEQUENCER_COMMANDS_PER_FRAME;
  SeqCommand c{};
  while (track->main_state == MW_AURAEX_STREAM_RUNNING && track->clock >= 0) {
    if (--budget < 0) {
      if (track->warned_budget == 0)
        mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                           "W2026121522:Track %d ran more commands than one frame allows; it "
                           "goes on at the next frame.",
                           static_cast<uintptr_t>(track->index));
      track->warned_budget = 1;
      break;
    }
    if (!SeqRead(track->main, track->main_state, &c)) break;
    const bool gate = SeqGateOpen(track) && track->muted == 0;
    switch (c.code) {
      case 98: {
        if (!first) break;
        MwAuraExPlaybackInfo* info = item->info;
        if (info == nullptr) break;
        MwAuraExBeatSyncRow row{};
        row.tempo = c.F32(0);
        row.beats_per_bar = static_cast<uint8_t>(c.U8(4));
        row.second = static_cast<uint8_t>(c.U8(5));
        row.sync_mask = c.U32(6);
        row.start = 0;
        row.end = 0xFFFFFFFEu;
        row.sampling_rate = 48000;
        auto* state = static_cast<MwAuraExBeatSyncInfo*>(info->beat_sync);
        if (state == nullptr) {
          state = mwAuraExBeatSync_Create();
          MwAuraExBeatSyncTransition* setting =
              state != nullptr ? mwAuraExBeatSync_AllocateSetting() : nullptr;
          if (setting == nullptr) {
            mwAuraExBeatSync_Destroy(state);
            break;
          }
          mwAuraExBeatSync_AddSetting(state, setting, &row);
          info->beat_sync = state;
        } else {
          mwAuraExBeatSync_UpdateFirstSetting(state, &row, item->elapsed + f.step - track->clock);
        }
        break;
      }
      case 998:
      case 999: {
        const int32_t v =
            c.code == 999 ? c.S32(0) : SeqRandomTime(c, first, track->playlist_mode != 0);
        if (v < 0 && c.code == 998) break;
        track->clock += v - f.step + f.config->seek_lateness_ms;
        result = v + f.config->seek_lateness_ms;
        f.seek = true;
        break;
      }
      case 1200:
        if (SeqLoopEnd(track, c, track->main, 0, f.seek)) {
          result -= c.S32(2);
          SeqSetTimeControl(f, track, result + item->elapsed);
        }
        break;
      case 1201:
        SeqLoopStart(track, c, track->main, 0);
        break;
      case 1250:
      case 1251:
      case 1252:
      case 1253:
        if (first) SeqReportCallback(f, track, c, result);
        break;
      case 1989:
      case 1990:
      case 1991: {
        const int32_t id = static_cast<int32_t>(c.U16(4));
        MwAuraExSequencePlaylistItem* e = SeqFindEvent(track->events, kSeqEventRandom, id);
        if (c.code != 1991 && e == nullptr) e = SeqFindEvent(f.timers, kSeqEventRandom, id);
        if (c.code == 1991) {
          MwAuraExSequencePlaylistItem* p = SeqFindEvent(track->events, kSeqEventPeriodic, id);
          if (p == nullptr) p = SeqFindEvent(f.timers, kSeqEventPeriodic, id);
          if (p != nullptr) {
            p->random_range = c.S32(0);
            break;
          }
          MwAuraExSequencePlaylistItem* r = SeqNewEvent(track, kSeqEventRandom);
          if (r == nullptr) break;
          const MwAuraExRngHn rng = mwAuraEx_GetRng();
          r->id = id;
          r->random_range = c.S32(0);
          r->counter = rng != nullptr && c.S32(0) > 0 ? mwAuraEx_RandomRange(rng, 0, c.S32(0)) : 0;
          r->next = f.timers;
          f.timers = r;
          break;
        }
        if (e != nullptr) {
          e->kind = kSeqEventPeriodic;
          e->period = c.S32(0);
          e->repeat = c.code == 1990 ? -1 : c.S16(6);
          break;
        }
        MwAuraExSequencePlaylistItem* p = SeqNewEvent(track, kSeqEventPeriodic);
        if (p == nullptr) break;
        p->id = id;
        p->period = c.S32(0);
        p->repeat = c.code == 1990 ? -1 : c.S16(6);
        p->next = f.timers;
        f.timers = p;
        break;
      }
      case 2000:
      case 2004: {
        if (track->playlist_mode != 0) break;
        if (!gate) {
          if (track->mode == 1) ++item->skipped_notes;
          break;
        }
        const int32_t lateness = track->clock;
        int32_t duration = c.code == 2004 ? c.S32(4) : -1;
        if (c.code == 2004 && f.seek) {
          if (duration <= lateness) break;
          duration -= lateness;
        }
        int32_t offset = f.seek ? -lateness : f.step - lateness;
        if (f.seek) f.config->seek_lateness_ms = lateness;
        if (offset < 0) offset += item->block_length;
        SeqStartNote(f, track, static_cast<uint16_t>(c.U16(0)), static_cast<uint16_t>(c.U16(2)),
                     offset, duration);
        break;
      }
      case 2001:
        track->clock -= c.S32(0);
        break;
      case 2003: {
        if (!gate) {
          if (track->mode == 1) ++item->skipped_notes;
          break;
        }
        const int32_t id = static_cast<int32_t>(c.U16(4));
        MwAuraExSequencePlaylistItem* e = f.timers;
        MwAuraExSequencePlaylistItem** link = &f.timers;
        while (e != nullptr && e->id != id) {
          link = &e->next;
          e = e->next;
        }
        if (e == nullptr) break;
        *link = e->next;
        e->target = static_cast<uint16_t>(c.U16(0));
        e->sound_number = static_cast<uint16_t>(c.U16(2));
        e->bound = 1;
        const int32_t lateness = track->clock;
        if (e->kind == kSeqEventPeriodic) {
          if (f.seek && e->period > 0) {
            if (e->repeat > 0) e->repeat = (e->period * e->repeat - lateness) / e->period;
            e->counter = e->period - lateness % e->period;
          } else {
            e->counter = 0;
          }
        }
        SeqAppendEvent(track, e);
        break;
      }
      case 3999:
        if (item->info != nullptr) mwAuraExPlaybackInfo_ReleaseCategories(item->info);
        break;
      case 4000:
        if (item->info != nullptr) {
          mwAuraExPlaybackInfo_Update(item->info);
          mwAuraExPlaybackInfo_ReleaseCategories(item->info);
        }
        SeqStopEvents(track, MW_AURAEX_SEQ_REASON_TRACK_END, false);
        track->main_state = MW_AURAEX_STREAM_ENDED;
        break;
      case 4050:
        if (SeqEndBlock(f, track, false, first, track->main_state)) break;
        break;
      case 7099:
      case 7100:
        if (!f.seek && track->action_kind != 0 && SeqHooks().action != nullptr) {
          f.config->track = track;  // the hook acts on this track's target
          SeqHooks().action(f.config, c.code == 7099 ? c.p : nullptr, c.code == 7099 ? c.n : 0);
        }
        break;
      case 7101:
      case 7102:
      case 7103:
      case 7105:
      case 7107:
      case 7106:
      case 7108:
      case 7109:
      case 7110:
      case 7111:
      case 7112:
        if (track->action_kind != 0) SeqAction(f, track, c);
        break;
      case 7104:
        if (track->action_kind == 1) SeqAction(f, track, c);
        break;
      case 8000:
        if (g_seq.event_callback != nullptr) g_seq.event_callback(g_seq.event_user);
        break;
      case 8001:
      case 8002:
        break;
      case 8003:
      case 8005:
      case 8004:
      case 8006: {
        if (f.seek) break;
        int32_t offset = 0;
        if (c.code == 8004 || c.code == 8006) {
          f.config->note_byte = static_cast<uint8_t>(c.U8(3));
          MwAuraExParameterSetHn set = mwAuraCueParameter_GetSet(f.config->cue_parameter);
          if (set == nullptr) break;
          offset = c.U8(2);
          mwAuraExParameter_Set(set, MW_AURAEX_PARAM_START_OFFSET, static_cast<float>(offset));
        }
        const MwAuraExCueSheetView* sheet = item->sheet;
        const char* name = sheet != nullptr && sheet->string_at != nullptr
                               ? sheet->string_at(sheet->sheet, c.U16(0))
                               : nullptr;
        if (name == nullptr || SeqHooks().cue_index == nullptr) break;
        const int32_t index = SeqHooks().cue_index(f.config, name);
        // A by-name start carries no sound number of its own: 0.
        if (index >= 0 && index < 0xFFFF)
          SeqStartNote(f, track, static_cast<uint16_t>(index), 0, offset, -1);
        break;
      }
      default:
        mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2010012501:Not support command(%d)",
                           static_cast<uintptr_t>(c.code));
        break;
    }
    if (f.transited) break;
  }
  // Triggers that no 2003 bound this frame are dropped.
  while (f.timers != nullptr) {
    MwAuraExSequencePlaylistItem* e = f.timers;
    f.timers = e->next;
    SeqFreeEvent(e);
  }
  return result;
}

// ---- Items per frame --------------------------------------------------------------------------

void SeqFinishItem(MwAuraExSequenceItem* item);

void SeqRunItem(MwAuraExSequenceItem* item, MwAuraExBlockSequence* block) {
  if (item->finished != 0) return;
  MwAuraCuePlayConfig cfg;
  mwAuraCuePlayConfig_Clear(&cfg);
  cfg.sheet = item->sheet;
  cfg.info = item->info;
  cfg.item = item;
  cfg.game_variable = item->game_variable;
  cfg.selector_name_index = item->selector_name_index;
  cfg.item_elapsed_ms = item->elapsed;
  cfg.sequence = item->sequence;
  const int64_t now = g_seq.frame_time;
  if (item->stamp == 0) {
    item->stamp = now;
    if (item->wait != -1) {
      item->wait_left = item->wait > 0 ? item->wait : 0;
      item->wait = -1;
    }
  }
  SeqFrame f{&cfg, block, item, 0, false, false, nullptr};
  if (item->seek != 0) {
    SeqRewindItem(item);
    item->stamp = now;
    f.step = item->seek_time;
    f.seek = true;
    item->seek = 0;
  } else {
    const bool paused = (item->info != nullptr && item->info->pause_flags != 0) || item->pause != 0;
    if (!paused) {
      const double d = static_cast<double>(now - item->stamp) * item->speed * 0.001 + item->carry;
      const double whole = std::floor(d);
      f.step = static_cast<int32_t>(whole);
      item->carry = d - whole;
    }
    item->stamp = now;
    if (item->wait_left > 0) {
      const int32_t used = f.step < item->wait_left ? f.step : item->wait_left;
      item->wait_left -= used;
      f.step -= used;
    }
  }
  // Block sync: transitions wait for a unit boundary of the block.
  if (block != nullptr && block->current == item && item->stopping == 0 && item->sync_mode == 1) {
    const int32_t unit = item->unit_count < 1 ? 0
                                              : (item->block_length / item->unit_count > 0
                                                     ? item->block_length / item->unit_count
                                                     : 1);
    const int32_t before = item->elapsed;
    const int32_t after = item->elapsed + f.step;
    const bool boundary = unit == 0 || (after / unit) != (before / unit);
    const bool at_end =
        item->transition_timing != 1 && unit > 0 && after >= unit * (item->unit_count - 1);
    if (boundary) {
      if (block->pending != 0 && block->next_block != nullptr &&
          (block->next_block->transition_type == 12 || at_end)) {
        mwAuraExBlockSequence_Transit(block);
        f.transited = true;
      } else if (block->pending == 0 && SeqHooks().request_transition != nullptr) {
        SeqHooks().request_transition(block, 12, unit == 0 ? after : (after / unit) * unit);
      }
    }
  }
  if (!f.transited) {
    bool first = true;
    int32_t first_result = f.step;
    for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next) {
      const int32_t r = SeqExecuteTrack(f, t, first);
      if (first) first_result = r;
      first = false;
      if (f.transited) break;
      SeqUpdateEvents(f, t);
    }
    if (!f.transited && item->type == 8 && !f.seek)
      for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next)
        SeqPlaylistStep(f, t);
    if (!f.transited) item->elapsed += first_result;
  }
  for (int32_t i = 0; i < cfg.num_releases && i < MW_AURA_CUE_PLAY_CONFIG_RELEASES; ++i)
    mwAuraCueParameterPool_Free(cfg.releases[i]);
  if (mwAuraCueParameter_GetSet(cfg.cue_parameter) != nullptr)
    mwAuraCueParameterPool_Free(cfg.cue_parameter);
  if (f.transited) return;
  // Nested items run in this frame; the finished ones are dropped.
  for (MwAuraExSequenceItem** link = &item->children; *link != nullptr;) {
    MwAuraExSequenceItem* c = *link;
    SeqRunItem(c, nullptr);
    if (c->finished != 0) {
      *link = c->next;
      --item->num_children;
      SeqFreeItem(c);
    } else {
      link = &c->next;
    }
  }
  bool live = item->children != nullptr;
  for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next)
    live = live || !SeqTrackFinished(t);
  if (live) {
    if (item->counted == 0 && item->info != nullptr && item->parent == nullptr) {
      mwAuraExPlaybackInfo_CountCategories(item->info);
      item->counted = 1;
    }
  } else if (item->loop != 0 && item->stopping == 0) {
    SeqRewindItem(item);
    SeqApplyInitialCommands(item);
    item->stamp = now;
  } else {
    SeqFinishItem(item);
    return;
  }
  // Fades of the item's fader volume (commands 7108-7112).
  const bool tweening =
      mwAuraExTweenRecord_GetState(item->set, MW_AURAEX_PARAM_FADE_VOLUME) != MW_AURAEX_TWEEN_NONE;
  if (!tweening) {
    if (item->fade_state == 1 && item->fade_done == 0 && item->info != nullptr) {
      mwAuraExPlaybackInfo_PauseSounds(item->info, 1);
      item->fade_done = 1;
    } else if (item->fade_state == 2) {
      item->fade_state = 0;
    } else if (item->fade_state == 3 && item->info != nullptr) {
      mwAuraExPlaybackInfo_Stop(item->info, 0, MW_AURAEX_SEQ_REASON_FADE_STOP);
      item->fade_state = 0;
    }
  }
}

void SeqFinishItem(MwAuraExSequenceItem* item) {
  item->finished = 1;
  if (item->info != nullptr && item->block == nullptr && item->parent == nullptr)
    mwAuraExPlaybackInfo_ReleaseCategories(item->info);
  MwAuraExBlockSequence* block = item->block;
  if (block == nullptr || block->current != item) return;
  if (block->pending != 0 && block->next_block != nullptr) {
    mwAuraExBlockSequence_Transit(block);
    return;
  }
  bool others = false;
  for (MwAuraExSequenceItem* b = block->blocks; b != nullptr; b = b->next) {
    if (b == item) continue;
    for (MwAuraExSequenceTrackItem* t = b->tracks; t != nullptr; t = t->next)
      others = others || t->num_events > 0;
  }
  if (others && item->warned_gone == 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012021700:Some sounds are still playing when current block was gone.");
    item->warned_gone = 1;
  }
  block->current = nullptr;
}

// A block item that is not current: only its letting-finish sounds run.
bool SeqRunOldBlock(MwAuraExSequenceItem* item) {
  bool live = false;
  SeqFrame f{nullptr, item->block, item, 0, false, false, nullptr};
  MwAuraCuePlayConfig cfg;
  mwAuraCuePlayConfig_Clear(&cfg);
  f.config = &cfg;
  const int64_t now = g_seq.frame_time;
  f.step = item->stamp != 0 ? static_cast<int32_t>((now - item->stamp) / 1000) : 0;
  item->stamp = now;
  for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next) {
    SeqUpdateEvents(f, t);
    live = live || t->num_events > 0;
  }
  return live;
}

int32_t SeqHookStop(void* sequence, int32_t reason);

// A sequence whose playback info was destroyed (the record now free or
// another playback's) lets go of it: its sounds stop and it runs out
// without an info.
void SeqDetachLostInfo(MwAuraExSequence* seq) {
  if (seq->info == nullptr || seq->info->sequence == seq) return;
  SeqHookStop(seq, MW_AURAEX_SEQ_REASON_TRACK_STOP);
  seq->info = nullptr;
  auto forget = [](MwAuraExSequenceItem* i) { i->info = nullptr; };
  for (MwAuraExSequenceItem* i = seq->items; i != nullptr; i = i->next) SeqVisitItem(i, forget);
  for (MwAuraExBlockSequence* b = seq->blocks; b != nullptr; b = b->next) {
    b->info = nullptr;
    for (MwAuraExSequenceItem* i = b->blocks; i != nullptr; i = i->next) SeqVisitItem(i, forget);
  }
}

// One frame of a sequence; false when nothing of it runs any more.
bool SeqRunSequence(MwAuraExSequence* seq) {
  SeqDetachLostInfo(seq);
  bool live = false;
  for (MwAuraExSequenceItem* i = seq->items; i != nullptr; i = i->next) {
    SeqRunItem(i, nullptr);
    live = live || i->finished == 0;
  }
  for (MwAuraExBlockSequence* b = seq->blocks; b != nullptr; b = b->next) {
    if (b->current != nullptr) {
      MwAuraExSequenceItem* current = b->current;
      SeqRunItem(current, b);
      live = live || b->current != nullptr;
    }
    for (MwAuraExSequenceItem* i = b->blocks; i != nullptr; i = i->next)
      if (i != b->current && SeqRunOldBlock(i)) live = true;
  }
  return live;
}

void SeqFreeSequence(MwAuraExSequence* seq) {
  while (seq->items != nullptr) {
    MwAuraExSequenceItem* i = seq->items;
    seq->items = i->next;
    SeqFreeItem(i);
  }
  while (seq->blocks != nullptr) {
    MwAuraExBlockSequence* b = seq->blocks;
    seq->blocks = b->next;
    while (b->blocks != nullptr) {
      MwAuraExSequenceItem* i = b->blocks;
      b->blocks = i->next;
      SeqFreeItem(i);
    }
    b->in_use = 0;
    b->serial_word += 0x10000;
    g_seq.blocks.Give(b);
  }
  if (seq->info != nullptr && seq->info->sequence == seq) seq->info->sequence = nullptr;
  seq->info = nullptr;
  seq->in_use = 0;
  g_seq.sequences.Give(seq);
}

// ---- Playback hooks ------------------------------------------------------------------------

int32_t SeqHookStop(void* sequence, int32_t reason) {
  auto* seq = static_cast<MwAuraExSequence*>(sequence);
  if (seq == nullptr || seq->in_use == 0) return 0;
  int32_t stopped = 0;
  auto stop_item = [&](MwAuraExSequenceItem* item) {
    item->stopping = 1;
    item->loop = 0;
    for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next) {
      t->stop = 1;
      // A stopped playlist starts no further entry (a waiting one would
      // keep the track alive).
      t->pending_sound = 0xFFFF;
      stopped += SeqStopEvents(t, reason, false);
    }
  };
  for (MwAuraExSequenceItem* i = seq->items; i != nullptr; i = i->next) SeqVisitItem(i, stop_item);
  for (MwAuraExBlockSequence* b = seq->blocks; b != nullptr; b = b->next) {
    b->pending = 0;
    b->next_block = nullptr;
    for (MwAuraExSequenceItem* i = b->blocks; i != nullptr; i = i->next) SeqVisitItem(i, stop_item);
  }
  return stopped;
}

int32_t SeqHookStatus(void* sequence) {
  auto* seq = static_cast<MwAuraExSequence*>(sequence);
  return seq != nullptr && seq->in_use != 0 && seq->running != 0 ? 2 : 3;
}

// A playback track action: track index in bits 0-15, the mute byte in bit 16.
void SeqHookTrackAction(void* sequence, int32_t action) {
  auto* seq = static_cast<MwAuraExSequence*>(sequence);
  if (seq == nullptr || seq->in_use == 0) return;
  SeqActionItem a{};
  a.track_index = static_cast<int16_t>(action & 0xFFFF);
  a.set = static_cast<uint8_t>((action >> 16) & 1);
  SeqApplyMute(seq->info, &a);
}

void SeqCmdReplace(MwAuraExSequenceTrackItem* track, uint8_t flag) { track->replace = flag; }
void SeqCmdBeatSync(MwAuraExSequenceTrackItem* track, uint32_t tempo, uint32_t rate, uint32_t end) {
  track->beat_tempo = tempo;
  track->beat_rate = rate;
  track->beat_end = end;
}
void SeqCmdBitmap(MwAuraExSequenceTrackItem* track, const uint8_t* bitmap, int32_t length) {
  track->label_bitmap = bitmap;
  track->label_bitmap_length = length;
}
void SeqCmdMode(MwAuraExSequenceTrackItem* track, MwAuraExSequenceItem* item, uint8_t mode) {
  if (mode == 1 && item != nullptr) item->skipped_notes = 0;
  if (track != nullptr) track->mode = mode;
}

int64_t SeqModuleSize(const MwAuraExConfig* config) {
  MwAuraExSequencerConfig c{config->max_sequences, config->max_tracks, config->max_track_items,
                            config->categories_per_playback,
                            static_cast<uint8_t>(config->max_aisacs & 0xFF)};
  return mwAuraExSequencer_CalculateWorkSize(&c);
}
int32_t SeqModuleInit(const MwAuraExConfig* config, void* work, int64_t size) {
  MwAuraExSequencerConfig c{config->max_sequences, config->max_tracks, config->max_track_items,
                            config->categories_per_playback,
                            static_cast<uint8_t>(config->max_aisacs & 0xFF)};
  return mwAuraExSequencer_Initialize(&c, work, size);
}
const MwAuraExModuleOperations kSeqModule{SeqModuleSize, SeqModuleInit, mwAuraExSequencer_Finalize};

struct SeqLayout {
  int64_t sequences, items, blocks, tracks, events, actions, sets, total;
};
bool SeqLayoutOf(const MwAuraExSequencerConfig& c, SeqLayout* l) {
  if (c.max_sequences < 0 || c.max_tracks < 0 || c.max_track_items < 0 || c.size_value < 0)
    return false;
  const int64_t set =
      SeqAlign(mwAuraExParameterSet_CalculateWorkSize(c.num_parameters, c.size_value));
  if (set < 0) return false;
  l->sequences = SeqAlign(static_cast<int64_t>(sizeof(MwAuraExSequence)) * c.max_sequences);
  l->items = SeqAlign(static_cast<int64_t>(sizeof(MwAuraExSequenceItem)) * c.max_sequences);
  l->blocks = SeqAlign(static_cast<int64_t>(sizeof(MwAuraExBlockSequence)) * c.max_sequences);
  l->tracks = SeqAlign(static_cast<int64_t>(sizeof(TrackPoolRecord)) * c.max_tracks);
  l->events = SeqAlign(static_cast<int64_t>(sizeof(EventPoolRecord)) * c.max_track_items);
  l->actions = SeqAlign(static_cast<int64_t>(sizeof(SeqActionItem)) * c.max_tracks);
  l->sets = set * c.max_sequences;
  l->total = l->sequences + l->items + l->blocks + l->tracks + l->events + l->actions + l->sets + 8;
  return true;
}

}  // namespace

// ---- Module -----------------------------------------------------------------------------------

int64_t mwAuraExSequencer_CalculateWorkSize(const MwAuraExSequencerConfig* config) {
  SeqLayout l{};
  if (config == nullptr || !SeqLayoutOf(*config, &l)) return -1;
  return l.total;
}

int32_t mwAuraExSequencer_Initialize(const MwAuraExSequencerConfig* config, void* work,
                                     int64_t size) {
  if (g_seq.references > 0) {
    ++g_seq.references;
    return 1;
  }
  SeqLayout l{};
  if (config == nullptr || !SeqLayoutOf(*config, &l)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011121200", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  void* owned = nullptr;
  if (work == nullptr && size == 0) {
    owned = work = mwAura_Allocate(l.total);
    size = l.total;
  }
  if (work == nullptr || size < l.total) {
    mwAura_Free(owned);
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011121201", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  const MwAuraExSequencerHooks* hooks = g_seq.hooks;
  const Sequencer keep = g_seq;
  g_seq = Sequencer{};
  g_seq.hooks = hooks;
  g_seq.callback = keep.callback;
  g_seq.callback_user = keep.callback_user;
  g_seq.event_callback = keep.event_callback;
  g_seq.event_user = keep.event_user;
  g_seq.block_callback = keep.block_callback;
  g_seq.block_user = keep.block_user;
  g_seq.owned = owned;
  auto at = (reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7};
  auto take = [&at](int64_t bytes) {
    void* r = reinterpret_cast<void*>(at);
    at += static_cast<uintptr_t>(bytes);
    return r;
  };
  g_seq.sequences.Build(static_cast<MwAuraExSequence*>(take(l.sequences)), config->max_sequences);
  g_seq.items.Build(static_cast<MwAuraExSequenceItem*>(take(l.items)), config->max_sequences);
  g_seq.blocks.Build(static_cast<MwAuraExBlockSequence*>(take(l.blocks)), config->max_sequences);
  g_seq.tracks.Build(static_cast<TrackPoolRecord*>(take(l.tracks)), config->max_tracks);
  g_seq.events.Build(static_cast<EventPoolRecord*>(take(l.events)), config->max_track_items);
  g_seq.actions.Build(static_cast<SeqActionItem*>(take(l.actions)), config->max_tracks);
  g_seq.num_parameters = config->num_parameters;
  g_seq.size_value = config->size_value;
  g_seq.set_size = config->max_sequences > 0 ? l.sets / config->max_sequences : 0;
  auto* sets = static_cast<uint8_t*>(take(l.sets));
  for (int32_t i = 0; i < config->max_sequences; ++i)
    g_seq.items.records[i].set_area = sets + g_seq.set_size * i;
  mwAuraExBeatSync_SetTrackActionHandlers(SeqActionApply, SeqActionRelease);
  g_seq.references = 1;
  return 1;
}

void mwAuraExSequencer_Finalize() {
  if (g_seq.references <= 0) return;
  if (--g_seq.references > 0) return;
  if (g_seq.running != nullptr)
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2011121212:MW Aura Sequencer library has been finalized before all sequences "
                 "stop.");
  while (g_seq.running != nullptr) {
    MwAuraExSequence* seq = g_seq.running;
    g_seq.running = seq->next;
    SeqHookStop(seq, MW_AURAEX_SEQ_REASON_TRACK_STOP);
    // The sounds were asked to stop; their events go without waiting.
    auto drop = [](MwAuraExSequenceItem* item) {
      for (MwAuraExSequenceTrackItem* t = item->tracks; t != nullptr; t = t->next) {
        while (t->events != nullptr) {
          MwAuraExSequencePlaylistItem* e = t->events;
          t->events = e->next;
          SeqFreeEvent(e);
        }
        t->num_events = 0;
      }
    };
    for (MwAuraExSequenceItem* i = seq->items; i != nullptr; i = i->next) SeqVisitItem(i, drop);
    for (MwAuraExBlockSequence* b = seq->blocks; b != nullptr; b = b->next)
      for (MwAuraExSequenceItem* i = b->blocks; i != nullptr; i = i->next) SeqVisitItem(i, drop);
    SeqFreeSequence(seq);
  }
  mwAuraExBeatSync_SetTrackActionHandlers(nullptr, nullptr);
  mwAura_Free(g_seq.owned);
  const Sequencer keep = g_seq;
  g_seq = Sequencer{};
  g_seq.hooks = keep.hooks;
  g_seq.callback = keep.callback;
  g_seq.callback_user = keep.callback_user;
  g_seq.event_callback = keep.event_callback;
  g_seq.event_user = keep.event_user;
  g_seq.block_callback = keep.block_callback;
  g_seq.block_user = keep.block_user;
}

const MwAuraExModuleOperations* mwAuraExSequencer_GetModuleOperations() { return &kSeqModule; }

void mwAuraExSequencer_ExecuteAll() {
  if (g_seq.references <= 0) return;
  g_seq.frame_time = mwAuraExClock_GetTime();
  if (g_seq.frame_time == 0) g_seq.frame_time = 1;  // 0 marks an item's first frame
  g_seq.in_frame = 1;
  g_seq.last_random = -1;
  MwAuraExSequence** link = &g_seq.running;
  while (*link != nullptr) {
    MwAuraExSequence* seq = *link;
    if (SeqRunSequence(seq)) {
      link = &seq->next;
      continue;
    }
    *link = seq->next;
    seq->running = 0;
    SeqFreeSequence(seq);
  }
  g_seq.in_frame = 0;
}

void mwAuraExSequencer_ServerStage(const MwAuraExStageArgs*) {
  mwAuraExSequencer_ExecuteAll();
  mwAuraExBeatSync_ExecuteAll();
}

void mwAuraExSequencer_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks) {
  if (hooks == nullptr) return;
  hooks->stop_sequence = SeqHookStop;
  hooks->sequence_status = SeqHookStatus;
  hooks->sequence_track_action = SeqHookTrackAction;
}

void mwAuraExSequencer_FillCommandHooks(MwAuraExParameterCommandHooks* hooks) {
  if (hooks == nullptr) return;
  hooks->track_replace = SeqCmdReplace;
  hooks->track_beat_sync = SeqCmdBeatSync;
  hooks->track_label_bitmap = SeqCmdBitmap;
  hooks->track_mode = SeqCmdMode;
}

void mwAuraExSequencer_SetHooks(const MwAuraExSequencerHooks* hooks) { g_seq.hooks = hooks; }

void mwAuraExSequencer_SetSequenceCallback(MwAuraExSequenceCallback callback, void* user) {
  g_seq.callback = callback;
  g_seq.callback_user = user;
}
void mwAuraExSequencer_SetEventCallback(MwAuraExSequenceEventCallback callback, void* user) {
  g_seq.event_callback = callback;
  g_seq.event_user = user;
}
void mwAuraExSequencer_SetBlockCallback(MwAuraExSequenceBlockCallback callback, void* user) {
  g_seq.block_callback = callback;
  g_seq.block_user = user;
}

// ---- Building -------------------------------------------------------------------------------

MwAuraExSequence* mwAuraExSequence_Create(MwAuraExPlaybackInfo* info) {
  if (g_seq.references <= 0 || (info != nullptr && info->sequence != nullptr)) return nullptr;
  MwAuraExSequence* seq = g_seq.sequences.Take();
  if (seq == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012092603:Can not allocate work of sequence item. (Increase max_sequences of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  *seq = MwAuraExSequence{};
  seq->info = info;
  seq->in_use = 1;
  seq->running = 1;
  seq->next = g_seq.running;
  g_seq.running = seq;
  if (info != nullptr) info->sequence = seq;
  return seq;
}

void mwAuraExSequenceItem_SetDefaultDesc(MwAuraExSequenceItemDesc* desc) {
  if (desc == nullptr) return;
  *desc = MwAuraExSequenceItemDesc{};
  desc->initial_wait_ms = -1;
  desc->transition_type = 9;
}

MwAuraExSequenceItem* mwAuraExSequence_AddItem(MwAuraExSequence* sequence,
                                               const MwAuraExSequenceItemDesc* desc) {
  if (sequence == nullptr || sequence->in_use == 0) return nullptr;
  MwAuraExSequenceItem* item = SeqNewItem(desc, sequence->info, sequence, nullptr);
  if (item == nullptr) return nullptr;
  MwAuraExSequenceItem** tail = &sequence->items;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = item;
  ++sequence->num_items;
  return item;
}

MwAuraExSequenceTrackItem* mwAuraExSequenceItem_AddTrack(MwAuraExSequenceItem* item,
                                                         const MwAuraExSequenceTrackDesc* desc) {
  if (item == nullptr || item->in_use == 0 || desc == nullptr) return nullptr;
  if ((desc->main_begin == nullptr) != (desc->main_end == nullptr) ||
      desc->main_end < desc->main_begin ||
      (desc->second_begin == nullptr) != (desc->second_end == nullptr) ||
      desc->second_end < desc->second_begin) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121523", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  TrackPoolRecord* r = g_seq.tracks.Take();
  if (r == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012092600:Can not allocate work of sequence track item. (Increase max_tracks "
                 "of MwAuraExConfig.)");
    return nullptr;
  }
  MwAuraExSequenceTrackItem* t = &r->track;
  *t = MwAuraExSequenceTrackItem{};
  t->self = t;
  t->item = item;
  t->index = desc->index;
  t->time_control = desc->time_control;
  t->main = SeqStream{desc->main_begin, desc->main_end, 0};
  t->second = SeqStream{desc->second_begin, desc->second_end, 0};
  t->playlist_mode = desc->playlist_mode;
  t->gate_mode = desc->gate_mode;
  t->action_kind = desc->action_kind;
  t->action_index = desc->action_index;
  t->category_actions = desc->num_category_actions > 0 ? desc->category_actions : nullptr;
  t->num_category_actions = t->category_actions != nullptr ? desc->num_category_actions : 0;
  t->selector_condition = desc->selector_condition;
  t->selector = desc->selector;
  t->label = desc->label;
  t->in_use = 1;
  SeqResetTrack(t);
  MwAuraExSequenceTrackItem** tail = &item->tracks;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = t;
  ++item->num_tracks;
  return t;
}

MwAuraExBlockSequence* mwAuraExSequence_AddBlockSequence(MwAuraExSequence* sequence) {
  if (sequence == nullptr || sequence->in_use == 0) return nullptr;
  MwAuraExBlockSequence* b = g_seq.blocks.Take();
  if (b == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012092601:Can not allocate work of sequence item. (Increase max_sequences of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  const uint32_t serial = b->serial_word + 0x10000;
  *b = MwAuraExBlockSequence{};
  b->serial_word = serial;
  b->kind = 1;
  b->info = sequence->info;
  b->sequence = sequence;
  b->in_use = 1;
  MwAuraExBlockSequence** tail = &sequence->blocks;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = b;
  return b;
}

MwAuraExSequenceItem* mwAuraExBlockSequence_AddBlock(MwAuraExBlockSequence* block,
                                                     const MwAuraExSequenceItemDesc* desc) {
  if (block == nullptr || block->in_use == 0) return nullptr;
  MwAuraExSequenceItem* item = SeqNewItem(desc, block->info, block->sequence, block);
  if (item == nullptr) return nullptr;
  MwAuraExSequenceItem** tail = &block->blocks;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = item;
  ++block->num_blocks;
  if (block->current == nullptr) block->current = item;
  return item;
}

MwAuraExSequenceItem* mwAuraExSequenceItem_AddChild(MwAuraExSequenceItem* parent,
                                                    const MwAuraExSequenceItemDesc* desc) {
  if (parent == nullptr || !g_seq.items.Owns(parent) || parent->in_use == 0 ||
      parent->finished != 0)
    return nullptr;
  MwAuraExSequenceItem* item = SeqNewItem(desc, parent->info, parent->sequence, nullptr);
  if (item == nullptr) return nullptr;
  item->parent = parent;
  item->stopping = parent->stopping;
  MwAuraExSequenceItem** tail = &parent->children;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = item;
  ++parent->num_children;
  return item;
}

int32_t mwAuraExSequenceItem_GetNumChildren(const MwAuraExSequenceItem* item) {
  return item != nullptr ? item->num_children : 0;
}

void mwAuraExBlockSequence_SetNext(MwAuraExBlockSequence* block, MwAuraExSequenceItem* next) {
  if (block == nullptr || next == nullptr || next->block != block) return;
  block->next_block = next;
  block->pending = 1;
}

MwAuraExSequenceItem* mwAuraExBlockSequence_GetCurrent(const MwAuraExBlockSequence* block) {
  return block != nullptr ? block->current : nullptr;
}

MwAuraExSequenceItem* mwAuraExBlockSequence_FindBlock(const MwAuraExBlockSequence* block,
                                                      int32_t block_index) {
  if (block == nullptr) return nullptr;
  for (MwAuraExSequenceItem* i = block->blocks; i != nullptr; i = i->next)
    if (i->block_index == block_index) return i;
  return nullptr;
}

void mwAuraExBlockSequence_Transit(MwAuraExBlockSequence* block) {
  if (block == nullptr || block->next_block == nullptr) return;
  MwAuraExSequenceItem* next = block->next_block;
  MwAuraExSequenceItem* cur = block->current;
  next->pause = 0;
  if (cur != nullptr && cur != next) {
    if (cur->previous_behaviour != 0 && cur->previous_behaviour != 1) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2015073010:Not support type of previous behavior when block jump(%d)",
                         static_cast<uintptr_t>(cur->previous_behaviour));
      return;
    }
  }
  SeqRewindItem(next);
  if (cur != nullptr && cur != next && cur->block_index == next->block_index &&
      next->transition_type == 11) {
    next->loop_count = cur->loop_count;
    for (MwAuraExSequenceTrackItem* from = cur->tracks; from != nullptr; from = from->next) {
      MwAuraExSequenceTrackItem* to = next->tracks;
      while (to != nullptr && to->index != from->index) to = to->next;
      if (to == nullptr) continue;
      MwAuraExSequencePlaylistItem** link = &from->events;
      while (*link != nullptr) {
        MwAuraExSequencePlaylistItem* e = *link;
        if (!SeqIsSound(e)) {
          link = &e->next;
          continue;
        }
        *link = e->next;
        --from->num_events;
        SeqAppendEvent(to, e);
      }
    }
  }
  if (cur != nullptr && cur != next) {
    for (MwAuraExSequenceTrackItem* t = cur->tracks; t != nullptr; t = t->next) {
      if (cur->previous_behaviour == 0) SeqStopEvents(t, MW_AURAEX_SEQ_REASON_BLOCK_STOP, false);
      t->main_state = MW_AURAEX_STREAM_ENDED;
      t->second_state = MW_AURAEX_STREAM_ENDED;
    }
    cur->stopped = 1;
  }
  block->current = next;
  block->next_block = nullptr;
  block->pending = 0;
  if (g_seq.block_callback != nullptr)
    g_seq.block_callback(g_seq.block_user, block->info != nullptr ? block->info->player : nullptr,
                         mwAuraExPlaybackInfo_GetId(block->info), next->block_index);
}

uint32_t mwAuraExSequenceItem_GetHandle(const MwAuraExSequenceItem* item) {
  if (!g_seq.items.Owns(item)) return 0;
  return (item->serial_word & 0xFFFF0000u) | static_cast<uint32_t>(item - g_seq.items.records);
}

MwAuraExSequenceItem* mwAuraExSequenceItem_FromHandle(uint32_t handle) {
  const uint32_t index = handle & 0xFFFF;
  if ((handle & 0x10000u) == 0 || static_cast<int32_t>(index) >= g_seq.items.count) return nullptr;
  MwAuraExSequenceItem* item = &g_seq.items.records[index];
  if ((item->serial_word & 0x10000u) == 0 ||
      (item->serial_word & 0xFFFF0000u) != (handle & 0xFFFF0000u))
    return nullptr;
  return item;
}

uint32_t mwAuraExBlockSequence_GetHandle(const MwAuraExBlockSequence* block) {
  if (!g_seq.blocks.Owns(block)) return 0;
  return (block->serial_word & 0xFFFF0000u) | static_cast<uint32_t>(block - g_seq.blocks.records);
}

MwAuraExBlockSequence* mwAuraExBlockSequence_FromHandle(uint32_t handle) {
  const uint32_t index = handle & 0xFFFF;
  if ((handle & 0x10000u) == 0 || static_cast<int32_t>(index) >= g_seq.blocks.count) return nullptr;
  MwAuraExBlockSequence* b = &g_seq.blocks.records[index];
  if ((b->serial_word & 0x10000u) == 0 || (b->serial_word & 0xFFFF0000u) != (handle & 0xFFFF0000u))
    return nullptr;
  return b;
}

// ---- Items and tracks -------------------------------------------------------------------------

MwAuraExParameterSetHn mwAuraExSequenceItem_GetParameterSet(MwAuraExSequenceItem* item) {
  return item != nullptr ? item->set : nullptr;
}
int32_t mwAuraExSequencer_SetSelectorLabel(const MwAuraExPlaybackInfo* info, int32_t selector,
                                           int32_t label) {
  if (info == nullptr || info->sequence == nullptr || selector < 0) return 0;
  return SeqSetLabel(&static_cast<MwAuraExSequence*>(info->sequence)->labels, selector, label);
}
int32_t mwAuraExSequenceItem_SetSelectorLabel(MwAuraExSequenceItem* item, int32_t selector,
                                              int32_t label) {
  if (item == nullptr || selector < 0) return 0;
  return SeqSetLabel(&item->labels, selector, label);
}
void mwAuraExSequenceItem_SetSpeedRatio(MwAuraExSequenceItem* item, float ratio) {
  if (item != nullptr && ratio >= 0.0f && std::isfinite(ratio)) item->speed = ratio;
}
void mwAuraExSequenceItem_SetPause(MwAuraExSequenceItem* item, int32_t pause) {
  if (item != nullptr) item->pause = pause != 0 ? 1 : 0;
}
void mwAuraExSequenceItem_Seek(MwAuraExSequenceItem* item, int32_t position_ms) {
  if (item == nullptr || position_ms < 0) return;
  item->seek = 1;
  item->seek_time = position_ms;
}
int32_t mwAuraExSequenceItem_GetElapsed(const MwAuraExSequenceItem* item) {
  return item != nullptr ? item->elapsed : 0;
}
int32_t mwAuraExSequenceItem_GetLoopCount(const MwAuraExSequenceItem* item) {
  return item != nullptr ? item->loop_count : 0;
}
int32_t mwAuraExSequenceItem_GetFadeState(const MwAuraExSequenceItem* item) {
  return item != nullptr ? item->fade_state : 0;
}
int32_t mwAuraExSequenceItem_GetSkippedNotes(const MwAuraExSequenceItem* item) {
  return item != nullptr ? item->skipped_notes : 0;
}
MwAuraExSequenceTrackItem* mwAuraExSequenceItem_GetTrack(const MwAuraExSequenceItem* item,
                                                         int32_t n) {
  if (item == nullptr || n < 0) return nullptr;
  MwAuraExSequenceTrackItem* t = item->tracks;
  while (t != nullptr && n-- > 0) t = t->next;
  return t;
}
int32_t mwAuraExSequenceItem_GetNumTracks(const MwAuraExSequenceItem* item) {
  return item != nullptr ? item->num_tracks : 0;
}
int32_t mwAuraExSequenceTrack_GetClock(const MwAuraExSequenceTrackItem* track) {
  return track != nullptr ? track->clock : 0;
}
int32_t mwAuraExSequenceTrack_GetActionTarget(const MwAuraExSequenceTrackItem* track,
                                              int32_t* index) {
  if (index != nullptr) *index = track != nullptr ? track->action_index : -1;
  return track != nullptr ? track->action_kind : 0;
}
int32_t mwAuraExSequenceTrack_GetState(const MwAuraExSequenceTrackItem* track) {
  return track != nullptr ? track->main_state : 0;
}
int32_t mwAuraExSequenceTrack_GetNumEvents(const MwAuraExSequenceTrackItem* track) {
  return track != nullptr ? track->num_events : 0;
}
int32_t mwAuraExSequenceTrack_GetNumSounds(const MwAuraExSequenceTrackItem* track) {
  int32_t n = 0;
  if (track == nullptr) return 0;
  for (const MwAuraExSequencePlaylistItem* e = track->events; e != nullptr; e = e->next)
    n += SeqIsSound(e) ? 1 : 0;
  return n;
}
int32_t mwAuraExSequenceTrack_IsMuted(const MwAuraExSequenceTrackItem* track) {
  return track != nullptr ? track->muted : 0;
}

int32_t mwAuraExSequencer_GetStatus(const MwAuraExPlaybackInfo* info) {
  if (info == nullptr || info->sequence == nullptr) return 0;
  return SeqHookStatus(info->sequence) == 2 ? 2 : 0;
}

int32_t mwAuraExSequencer_GetTime(const MwAuraExPlaybackInfo* info, int64_t* time_ms) {
  if (info == nullptr || info->sequence == nullptr || time_ms == nullptr) return 0;
  auto* seq = static_cast<MwAuraExSequence*>(info->sequence);
  const MwAuraExSequenceItem* item = seq->items;
  if (item == nullptr && seq->blocks != nullptr) item = seq->blocks->current;
  *time_ms = item != nullptr ? item->elapsed : 0;
  return 1;
}

int32_t mwAuraExSequencer_GetNumRunning() {
  int32_t n = 0;
  for (MwAuraExSequence* s = g_seq.running; s != nullptr; s = s->next) ++n;
  return n;
}
