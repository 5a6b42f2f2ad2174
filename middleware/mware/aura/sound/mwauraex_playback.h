#pragma once
// Playback infos: one record per running instance of something an AuraEx
// player started (a waveform, a cue, a sequence). Infos form trees: the
// info of a start is the root, cue links and nested cues become children
// that share the root's parameter set. Each info lists the sounds of the
// sound player that play for it (playback sounds).
//
// Records come from one fixed array carved at initialisation; nothing is
// allocated while sound plays. A record is free (serial even) or in use
// (serial odd); its playback id carries the serial, so an id kept after the
// record was released and reused no longer resolves.
//
// Threads: every operation runs under the AuraEx lock, which the callers
// hold (server thread or API thread); nothing here locks.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"

struct MwAuraExPlaybackInfo;
struct MwAuraExPlayer;  // the owning AuraEx player (opaque here)
struct MwAuraExParameterSet;

// Record index in bits 16-31, serial in bits 0-15 (odd while in use).
using MwAuraExPlaybackId = int32_t;
inline constexpr MwAuraExPlaybackId MW_AURAEX_PLAYBACK_ID_NONE = -1;

// One sound of the sound player that plays for an info.
struct MwAuraExPlaybackSound {
  int32_t sound_id;  // -1 while fresh
  MwAuraExPlaybackSound* next;
};

// A list of infos linked through their cue link (the per-cue lists of
// playing infos, and the result list of mwAuraExPlaybackInfo_CollectByCue).
struct MwAuraExPlaybackList {
  MwAuraExPlaybackInfo* head;
  MwAuraExPlaybackInfo* tail;
  int32_t count;
};

struct MwAuraExPlaybackConfig {
  int32_t max_infos;                // records (and playback sounds)
  int32_t categories_per_playback;  // category slots per record
  int32_t num_parameters;           // AISAC capacity of each record's parameter set
};

// Work bytes for a configuration (null: 16, 16, 8); -1 for a negative count.
int64_t mwAuraExPlaybackInfo_CalculateWorkSize(const MwAuraExPlaybackConfig* config);
// 1 on success, 0 on failure (reported). Null config: the defaults.
int32_t mwAuraExPlaybackInfo_Initialize(const MwAuraExPlaybackConfig* config, void* work,
                                        int64_t size);
// Reports infos or sounds still taken ("E2010031611", "E2010031612") and
// clears both pools anyway.
void mwAuraExPlaybackInfo_Finalize();
int32_t mwAuraExPlaybackInfo_IsInitialized();
// The core module of the playback infos (sized from max_virtual_voices,
// categories_per_playback and the AISAC count of MwAuraExConfig), for
// mwAuraEx_SetModule(MW_AURAEX_MODULE_PLAYBACK_INFOS, ...).
const MwAuraExModuleOperations* mwAuraExPlaybackInfo_GetModule();

// ---- Records ----------------------------------------------------------------

// A root info. With a player, a parameter set is made in the record's own
// work and the player's parameters are copied into it (through the player
// hooks). Null (with "W2010030305:...") when no record is free.
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_Create(MwAuraExPlayer* player);
// A child sharing the parent's parameter set, player and kind; depth + 1;
// appended to the parent's children.
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_CreateChild(MwAuraExPlaybackInfo* parent);
// Returns its sounds, destroys its children, releases its category counts
// exactly once, its cue limits, hooks, fader and beat-sync state, and puts
// the record back (serial advanced).
void mwAuraExPlaybackInfo_Destroy(MwAuraExPlaybackInfo* info);
int32_t mwAuraExPlaybackInfo_GetNumFree();

MwAuraExPlaybackId mwAuraExPlaybackInfo_GetId(const MwAuraExPlaybackInfo* info);  // null: -1
// Null for -1, an even serial, an index out of range or a stale serial.
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_FromId(MwAuraExPlaybackId id);

// ---- Stopping and updating ----------------------------------------------------

// Stops an info and its children (fader fade-out, a stop job at the next
// beat when use_beat_sync and the info has beat sync, else a stop request to
// each of its sounds), then releases its playing counts, hooks and cue
// limits. Calls the stop callback first (see SetStopCallback).
void mwAuraExPlaybackInfo_Stop(MwAuraExPlaybackInfo* info, int32_t use_beat_sync, int32_t reason);
// The immediate form: each sound is stopped and released now.
void mwAuraExPlaybackInfo_StopWithoutRelease(MwAuraExPlaybackInfo* info, int32_t reason);
void mwAuraExPlaybackInfo_MarkStopping(MwAuraExPlaybackInfo* info, int32_t recursive);
// Drops finished sounds and children; returns the number of live sounds and
// children (a live child counts its own live things + 1).
int32_t mwAuraExPlaybackInfo_Update(MwAuraExPlaybackInfo* info);

// ---- Pause ----------------------------------------------------------------------

// Keeps the category counts right across a change of the pause flags.
void mwAuraExPlaybackInfo_ChangePause(MwAuraExPlaybackInfo* info, int32_t immediate,
                                      uint32_t old_flags, uint32_t new_flags);
// Pauses (1) or resumes (0) every sound of the info (pause bit 0 of the sounds).
void mwAuraExPlaybackInfo_PauseSounds(MwAuraExPlaybackInfo* info, int32_t pause);
uint32_t mwAuraExPlaybackInfo_GetPauseFlags(const MwAuraExPlaybackInfo* info);
void mwAuraExPlaybackInfo_SetPauseFlags(MwAuraExPlaybackInfo* info, uint32_t flags);

// ---- Sounds, children, parameters -------------------------------------------------

// Takes a playback sound node (sound id -1); null with "W2010030315:..."
// when none is free.
MwAuraExPlaybackSound* mwAuraExPlaybackSound_Allocate();
void mwAuraExPlaybackSound_Free(MwAuraExPlaybackSound* sound);
// Puts a sound at the head of the info's sound list.
void mwAuraExPlaybackInfo_AddSound(MwAuraExPlaybackInfo* info, MwAuraExPlaybackSound* sound);
MwAuraExPlaybackSound* mwAuraExPlaybackInfo_GetFirstSound(const MwAuraExPlaybackInfo* info);
int32_t mwAuraExPlaybackInfo_GetNumSounds(const MwAuraExPlaybackInfo* info);

MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_GetFirstChild(const MwAuraExPlaybackInfo* info);
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_GetNextSibling(const MwAuraExPlaybackInfo* info);
int32_t mwAuraExPlaybackInfo_GetNumChildren(const MwAuraExPlaybackInfo* info);
// Moves the first child to the end of the child list.
void mwAuraExPlaybackInfo_RotateChildren(MwAuraExPlaybackInfo* info);
MwAuraExPlaybackInfo* mwAuraExPlaybackInfo_GetParent(const MwAuraExPlaybackInfo* info);
MwAuraExPlayer* mwAuraExPlaybackInfo_GetPlayer(const MwAuraExPlaybackInfo* info);
int32_t mwAuraExPlaybackInfo_GetDepth(const MwAuraExPlaybackInfo* info);
MwAuraExParameterSet* mwAuraExPlaybackInfo_GetParameterSet(const MwAuraExPlaybackInfo* info);

void mwAuraExPlaybackInfo_SetParameter(MwAuraExPlaybackInfo* info, int32_t id, float value);
// The exact integer form (identifiers such as the voice pool's, 179).
void mwAuraExPlaybackInfo_SetParameterInt(MwAuraExPlaybackInfo* info, int32_t id, int32_t value);
// Copies the player's parameters again, keeping the fader volume (144).
void mwAuraExPlaybackInfo_RefreshParameters(MwAuraExPlaybackInfo* info, MwAuraExPlayer* player);

// Called with (user data, playback id) when the info is stopped by its user,
// unless suppressed, and only when the player hooks enable stop callbacks.
using MwAuraExPlaybackStopCallback = void (*)(void* user, MwAuraExPlaybackId id);
void mwAuraExPlaybackInfo_SetStopCallback(MwAuraExPlaybackInfo* info,
                                          MwAuraExPlaybackStopCallback callback, void* user);
void mwAuraExPlaybackInfo_SuppressStopCallback(MwAuraExPlaybackInfo* info, int32_t suppress);

// ---- Categories, cue limits, sequences, track actions ---------------------------------

// Records a category in the first free slot (0 or -1 when all are used).
int32_t mwAuraExPlaybackInfo_AddCategory(MwAuraExPlaybackInfo* info, uint16_t category);
// Counts the info as linked and playing (and active unless paused) in each
// of its categories; each count is taken once.
void mwAuraExPlaybackInfo_CountCategories(MwAuraExPlaybackInfo* info);
// Lowers the playing (and active) counts once.
void mwAuraExPlaybackInfo_ReleaseCategories(MwAuraExPlaybackInfo* info);
// Registers the info in the cue limits of its categories (1, or 0 refused).
int32_t mwAuraExPlaybackInfo_RegisterCueLimits(MwAuraExPlaybackInfo* info);
void mwAuraExPlaybackInfo_ReleaseCueLimits(MwAuraExPlaybackInfo* info);
void mwAuraExPlaybackInfo_StopSequence(MwAuraExPlaybackInfo* info, int32_t reason,
                                       int32_t recursive);
void mwAuraExPlaybackInfo_ApplyTrackAction(MwAuraExPlaybackInfo* info, int32_t action,
                                           int32_t use_beat_sync);
// Moves every info of the tree whose cue (sheet name and index) matches into
// list (a null name matches every info that plays a cue).
void mwAuraExPlaybackInfo_CollectByCue(MwAuraExPlaybackInfo* info, MwAuraExPlaybackList* list,
                                       const char* cue_sheet_name, int32_t cue_index);
// Links an info into a per-cue list (out of the one it is in).
void mwAuraExPlaybackInfo_LinkCue(MwAuraExPlaybackInfo* info, MwAuraExPlaybackList* list);
void mwAuraExPlaybackInfo_UnlinkCue(MwAuraExPlaybackInfo* info);
// Calls fn for every record in use (the category cue limits look for their
// registered playbacks this way).
void mwAuraExPlaybackInfo_ForEachInUse(void (*fn)(MwAuraExPlaybackInfo* info, void* user),
                                       void* user);

// ---- Collaborators --------------------------------------------------------------------
// The player block, categories, cue limits, beat sync, faders, sequences and
// 3-D source lists are layers above this one; they plug in here. A missing
// hook means that layer is absent: its state pointers in the infos stay
// null and its step is skipped.
struct MwAuraExPlaybackHooks {
  // Player block.
  void (*copy_player_parameters)(MwAuraExPlayer* player, MwAuraExParameterSet* set);
  int32_t (*stop_callbacks_enabled)(MwAuraExPlayer* player);
  void (*release_hook)(MwAuraExPlayer* player, void* hook);
  // 1 when the player block lets a held info resume.
  int32_t (*resume)(MwAuraExPlaybackInfo* info);
  // Category counts (deltas of the linked, playing and active counts).
  void (*adjust_category)(uint16_t category, int32_t linked, int32_t playing, int32_t active);
  // Cue limits: 1 registered, 0 refused.
  int32_t (*register_cue_limits)(MwAuraExPlaybackInfo* info);
  void (*release_cue_limits)(MwAuraExPlaybackInfo* info);
  // Beat sync: queue a job of a kind with an argument; remove the info's
  // pending jobs of the kinds in the mask (bit = 1 << kind), stopping their
  // targets with the reason; release the state.
  void (*queue_beat_job)(MwAuraExPlaybackInfo* info, int32_t kind, int32_t argument);
  void (*remove_beat_jobs)(MwAuraExPlaybackInfo* info, uint32_t kinds, int32_t reason);
  void (*release_beat_sync)(void* beat_sync);
  // Faders.
  void (*fade_out)(void* fader, MwAuraExPlaybackInfo* info);
  void (*release_fader)(void* fader);
  // Sequences: stop (returns how many of its own sounds it stopped), status
  // (0 and 3 = no longer running), track action.
  int32_t (*stop_sequence)(void* sequence, int32_t reason);
  int32_t (*sequence_status)(void* sequence);
  void (*sequence_track_action)(void* sequence, int32_t action);
  // The cue an info plays: 1 with the sheet name and cue index, else 0.
  int32_t (*cue_of)(const MwAuraExPlaybackInfo* info, const char** sheet_name, int32_t* index);
  // 3-D source lists named by a parameter set: take a reference (null when
  // none is named), its source count, drop a reference.
  void* (*acquire_source_list)(MwAuraExParameterSet* set);
  int32_t (*source_list_size)(void* list);
  void (*release_source_list)(void* list);
};
// Drops the info's reference to the 3-D source list its parameters named
// (the positioning command of a cue does; the list then no longer places it).
void mwAuraExPlaybackInfo_DropSourceList(MwAuraExPlaybackInfo* info);
// Installs the hooks (null: none). The table must outlive its use.
void mwAuraExPlaybackInfo_SetHooks(const MwAuraExPlaybackHooks* hooks);
