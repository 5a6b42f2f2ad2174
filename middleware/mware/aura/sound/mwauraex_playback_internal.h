#pragma once
// The playback info record, for the layers that keep their state in it
// (player block, beat sync, faders, sequencer, categories, cue resolution).
#include "middleware/mware/aura/sound/mwauraex_playback.h"

// The source a start copied into its playback (kind and what it names).
union MwAuraExPlaybackSource {
  const void* pointer;
  uintptr_t word;
};

struct MwAuraExPlaybackInfo {
  MwAuraExPlaybackInfo* free_next;
  uint8_t kind;             // 1: takes no part in cue limits
  uint8_t state[2];         // kept by the player block; 2: ask it before resuming
  uint8_t cue_limit_state;  // 0 none, 1 registered, 2 dropped during a pause
  int32_t cue_priority;
  void* release_hooks[2];  // released through the player block
  uint16_t* categories;    // categories_per_playback entries, 0xFFFF empty
  MwAuraExPlaybackInfo* parent;
  MwAuraExPlaybackInfo* sibling;  // next in the parent's child list
  uint16_t serial;                // odd while in use
  MwAuraExPlaybackSound* sounds;
  int32_t sound_count;
  MwAuraExPlaybackInfo* child_head;
  MwAuraExPlaybackInfo* child_tail;
  int32_t child_count;
  MwAuraExPlayer* player;
  void* parameter_work;
  int64_t parameter_work_size;
  MwAuraExParameterSet* parameters;  // own (root) or the parent's (child)
  void* sequence;
  uint32_t pause_flags;  // 0 running; bit 1: categories not counted
  MwAuraExPlaybackList* cue_list;
  MwAuraExPlaybackInfo* cue_prev;
  MwAuraExPlaybackInfo* cue_next;
  void* beat_sync;
  void* fader;
  int32_t depth;
  uint8_t stopping;
  uint8_t beat_start;
  uint8_t transition_wait;
  uint8_t linked_count_state;   // 0 not counted, 1 counted, 2 released
  uint8_t playing_count_state;  // 0 not counted, 1 counted, 2 released
  uint8_t active_counted;       // the active counts include this info
  uint8_t callback_suppress;
  MwAuraExPlaybackStopCallback stop_callback;
  void* stop_user;
  void* source_list;  // referenced 3-D source list
  // What the start played from (the player layer fills these).
  int32_t source_kind;
  MwAuraExPlaybackSource source;
  int64_t source_size;
  // Next playback in the owning AuraEx player's list.
  MwAuraExPlaybackInfo* player_next;
  // Order of the cue-limit registration (earlier registrations are replaced first).
  uint32_t cue_limit_order;
  // Bytes the parameter commands write for the player block: the behaviour
  // byte (command 105: 2 or 0) and the positioning byte (command 114).
  uint8_t behaviour;
  uint8_t positioning;
  // The cue's own limit (commands 73 / 79 of its lists): 1 while the info
  // counts in the limit of its cue, and the order of that registration.
  uint8_t own_cue_limited;
  uint32_t own_cue_limit_order;
};
