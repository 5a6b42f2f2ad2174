#pragma once
// The sequencer: runs the sequences of cues whose data is a sequence. A
// sequence belongs to one playback info; it holds track sequence items
// (each a set of tracks with command streams) and block sequences (track
// sequence items used as blocks, one current at a time, switched by block
// transitions). Once per server step (MW_AURAEX_STAGE_SEQUENCER) every
// running sequence advances each item's clock, runs each track's command
// stream, starts and stops sounds, counts loops, fires timers, carries out
// block transitions and, when nothing is left, finishes and lets go of the
// playback info.
//
// Command streams: each command is a code (uint16), a payload length
// (uint8) and the payload, big-endian and read byte by byte (no alignment
// needed). Commands run while the track clock is >= 0; a wait lowers the
// clock. A command whose payload runs past the stream ends the track with
// "E2026121521:Sequence command %d is truncated.". A track reads at most
// MW_AURAEX_SEQUENCER_COMMANDS_PER_FRAME commands per step, so a loop
// without a wait holds its track for the step ("W2026121522:...") instead of
// hanging the server.
//
// Starting the sounds of a note, collecting the playbacks of an action
// target and scheduling a requested block transition are the player
// block's (the cue resolution's); it plugs them in through the hooks.
//
// Records come from pools carved from one work area at initialisation;
// items and block sequences are handed out by handle (serial in the upper
// 16 bits). Threads: server thread (or an API thread) under the AuraEx lock.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"

struct MwAuraExBlockSequence;

inline constexpr int32_t MW_AURAEX_SEQUENCER_COMMANDS_PER_FRAME = 4096;
// "\nMW AuraEx Sequencer/PCx86 Ver.1.05.10 Build:Feb 26 2019 16:49:05\n"
extern const char* const MW_AURAEX_SEQUENCER_VERSION_LINE;

// Stop reasons of this layer.
enum : int32_t {
  MW_AURAEX_SEQ_REASON_DURATION = 2,      // a note's duration ran out
  MW_AURAEX_SEQ_REASON_ACTION_STOP = 42,  // command 7101
  MW_AURAEX_SEQ_REASON_BLOCK_STOP = 43,   // the previous block stops at a transition
  MW_AURAEX_SEQ_REASON_BLOCK_FINISH = 44,
  MW_AURAEX_SEQ_REASON_BLOCK_END = 45,  // block end command, previous-block behaviour 0
  MW_AURAEX_SEQ_REASON_TRACK_END = 49,
  MW_AURAEX_SEQ_REASON_TRACK_STOP = 51,
  MW_AURAEX_SEQ_REASON_REPLACE = 52,
  MW_AURAEX_SEQ_REASON_TIMED = 67,
  MW_AURAEX_SEQ_REASON_FADE_STOP = 69,
};

// ---- Module -------------------------------------------------------------------------------

struct MwAuraExSequencerConfig {
  int32_t max_sequences;
  int32_t max_tracks;
  int32_t max_track_items;
  int32_t size_value;      // category groups of each parameter set
  uint8_t num_parameters;  // AISAC controls of each parameter set
};
int64_t mwAuraExSequencer_CalculateWorkSize(const MwAuraExSequencerConfig* config);
// 1 on success (a second initialise counts a reference).
int32_t mwAuraExSequencer_Initialize(const MwAuraExSequencerConfig* config, void* work,
                                     int64_t size);
// Reference counted; the last release stops every sequence first
// ("W2011121212:..." when one was still running).
void mwAuraExSequencer_Finalize();
// MW_AURAEX_MODULE_SEQUENCER (max_sequences, max_tracks, max_track_items,
// categories per playback, AISAC count).
const MwAuraExModuleOperations* mwAuraExSequencer_GetModuleOperations();
// One frame of every running sequence; the stage (MW_AURAEX_STAGE_SEQUENCER)
// then runs the beat-sync frame of every playback with a beat-sync state.
void mwAuraExSequencer_ExecuteAll();
void mwAuraExSequencer_ServerStage(const MwAuraExStageArgs* args);
// The sequence entries of the playback hooks (stop, status, track action).
void mwAuraExSequencer_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks);
// Command 93, 115, 119, 4051 and 4052 of the parameter commands reach the
// tracks through these entries of the command hooks.
void mwAuraExSequencer_FillCommandHooks(MwAuraExParameterCommandHooks* hooks);

// ---- Hooks of the player block ----------------------------------------------------------------

struct MwAuraExSequenceCallbackInfo {
  int64_t time_ms;
  MwAuraExPlayer* player;
  MwAuraExPlaybackId id;
  const char* label;  // null: none
  int32_t value;
  int32_t code;  // 1250 .. 1253
};

struct MwAuraExSequencerHooks {
  // Starts target `target_index` of the cue sheet for a note of the config's
  // track (sound number, track index and start kind in the config). Writes
  // the sound ids of the sound player it made (up to max) and returns their
  // count; a nested playback it made instead goes to *nested.
  int32_t (*start_target)(MwAuraCuePlayConfig* config, MwAuraExBlockSequence* block,
                          int32_t target_index, int32_t start_offset_ms, int32_t* sounds,
                          int32_t max, MwAuraExPlaybackId* nested);
  // A block transition request with a timing code (1-4, 9-12) at a position
  // (ms); non-zero when accepted (the next block is then linked with
  // mwAuraExBlockSequence_SetNext).
  int32_t (*request_transition)(MwAuraExBlockSequence* block, int32_t timing, int32_t position_ms);
  // The playbacks of the track's action target (cue kind): up to max ids.
  int32_t (*collect_targets)(const MwAuraCuePlayConfig* config, int32_t kind, int32_t index,
                             MwAuraExPlaybackId* ids, int32_t max);
  // Commands 7099 / 7100 (data null for 7100).
  void (*action)(MwAuraCuePlayConfig* config, const uint8_t* data, int32_t length);
  // Commands 8003-8006: the index of the config's cue sheet's cue of that
  // name, or -1; the sequencer then starts it as a note of the track.
  int32_t (*cue_index)(const MwAuraCuePlayConfig* config, const char* name);
};
void mwAuraExSequencer_SetHooks(const MwAuraExSequencerHooks* hooks);

// Commands 1250-1253, 8000 and block switches report here (null removes).
using MwAuraExSequenceCallback = void (*)(void* user, const MwAuraExSequenceCallbackInfo* info);
void mwAuraExSequencer_SetSequenceCallback(MwAuraExSequenceCallback callback, void* user);
using MwAuraExSequenceEventCallback = void (*)(void* user);
void mwAuraExSequencer_SetEventCallback(MwAuraExSequenceEventCallback callback, void* user);
using MwAuraExSequenceBlockCallback = void (*)(void* user, MwAuraExPlayer* player,
                                               MwAuraExPlaybackId id, int32_t block_index);
void mwAuraExSequencer_SetBlockCallback(MwAuraExSequenceBlockCallback callback, void* user);

// ---- Building sequences (cue resolution) -------------------------------------------------------

// A sequence for the info (linked as the info's sequence); null when the
// pool is empty ("W2012092603:...") or the info already has one.
MwAuraExSequence* mwAuraExSequence_Create(MwAuraExPlaybackInfo* info);

struct MwAuraExSequenceItemDesc {
  const MwAuraExCueSheetView* sheet;  // strings and beat-sync rows (may be null)
  int32_t type;                       // 0 track sequence, 8 playlist
  int32_t initial_wait_ms;            // -1: none
  uint8_t loop;                       // 1: the item starts again when it ends
  // Block fields (items used as blocks).
  uint16_t block_index;
  int16_t loop_count;          // remaining loops of the block
  uint8_t transition_type;     // 9 by default; 11 keeps the sounds of equal track indices
  uint8_t sync_mode;           // 1: transitions wait for unit boundaries
  uint8_t transition_timing;   // 1: no end-of-block margin
  uint8_t previous_behaviour;  // 0 stop, 1 let finish
  int32_t block_length_ms;
  int16_t unit_count;
  // The cue's initial parameter commands (game variables 91/92, selector
  // 99); read when the item is built and again at each loop restart, then
  // handed to every start of the item through its play config. Null: none.
  uint8_t* initial_begin;
  uint8_t* initial_end;
};
void mwAuraExSequenceItem_SetDefaultDesc(MwAuraExSequenceItemDesc* desc);

// An entry of a track's category-action table: while one of the playback's
// categories holds the key (raised by a category action), the playback's
// parameter takes the value, at the start of every turn of the track.
struct MwAuraExSequenceCategoryAction {
  int32_t key;
  int32_t parameter;  // AuraEx parameter id
  float value;
};

struct MwAuraExSequenceTrackDesc {
  uint16_t index;
  uint16_t time_control;  // AISAC control id for the track time, 0xFFFF none
  uint8_t* main_begin;    // the main stream (written back by 998 and timers)
  uint8_t* main_end;
  uint8_t* second_begin;  // null: none
  uint8_t* second_end;
  uint8_t playlist_mode;
  uint8_t gate_mode;  // 0, 1 or 2
  // The target of the action commands (7101-7112): 1 the playbacks of a
  // cue (collected through the hooks), 2 a category; 0 none.
  uint8_t action_kind;
  int32_t action_index;
  // Selector condition of the notes (items of type 0 and 8): with the flag
  // set a note sounds only while the selector's current label is `label`.
  uint8_t selector_condition;
  uint16_t selector;  // SCF selector index
  uint16_t label;     // label index within the SCF label table
  // The track's category-action table (kept by the caller while the track
  // runs); null: none.
  const MwAuraExSequenceCategoryAction* category_actions;
  int32_t num_category_actions;
};

// An item of the sequence (with its parameter set), or null with the pool
// warning. The sequence starts running with its first item.
MwAuraExSequenceItem* mwAuraExSequence_AddItem(MwAuraExSequence* sequence,
                                               const MwAuraExSequenceItemDesc* desc);
// A nested sequence item of an item (same playback): it runs inside its
// parent's frame, after the parent's tracks, and keeps the parent alive
// until it has finished; stopping the parent stops it. Null with the pool
// warning, or when the parent is not in use.
MwAuraExSequenceItem* mwAuraExSequenceItem_AddChild(MwAuraExSequenceItem* parent,
                                                    const MwAuraExSequenceItemDesc* desc);
int32_t mwAuraExSequenceItem_GetNumChildren(const MwAuraExSequenceItem* item);
// A track of an item, or null with "W2012092600:...".
MwAuraExSequenceTrackItem* mwAuraExSequenceItem_AddTrack(MwAuraExSequenceItem* item,
                                                         const MwAuraExSequenceTrackDesc* desc);
// A block sequence of the sequence, and its blocks (items that are linked as
// blocks, the first added becomes current).
MwAuraExBlockSequence* mwAuraExSequence_AddBlockSequence(MwAuraExSequence* sequence);
MwAuraExSequenceItem* mwAuraExBlockSequence_AddBlock(MwAuraExBlockSequence* block,
                                                     const MwAuraExSequenceItemDesc* desc);
// Links the next block (pending transition byte set); the sequencer switches
// at the block's end or unit boundary.
void mwAuraExBlockSequence_SetNext(MwAuraExBlockSequence* block, MwAuraExSequenceItem* next);
MwAuraExSequenceItem* mwAuraExBlockSequence_GetCurrent(const MwAuraExBlockSequence* block);
MwAuraExSequenceItem* mwAuraExBlockSequence_FindBlock(const MwAuraExBlockSequence* block,
                                                      int32_t block_index);
// Switches to the next block now (the block-transition steps).
void mwAuraExBlockSequence_Transit(MwAuraExBlockSequence* block);

// Handles (serial | index) and their records; null for stale handles.
uint32_t mwAuraExSequenceItem_GetHandle(const MwAuraExSequenceItem* item);
MwAuraExSequenceItem* mwAuraExSequenceItem_FromHandle(uint32_t handle);
uint32_t mwAuraExBlockSequence_GetHandle(const MwAuraExBlockSequence* block);
MwAuraExBlockSequence* mwAuraExBlockSequence_FromHandle(uint32_t handle);

// ---- Items and tracks ---------------------------------------------------------------------------

// Selector labels that the note conditions read: the playback's own (kept
// with its sequence) come first, then the item's. At most
// MW_AURAEX_SEQUENCER_SELECTOR_LABELS selectors each; a label of -1 removes
// the selector's entry. 1 when stored, 0 when full or without a sequence.
inline constexpr int32_t MW_AURAEX_SEQUENCER_SELECTOR_LABELS = 8;
int32_t mwAuraExSequencer_SetSelectorLabel(const MwAuraExPlaybackInfo* info, int32_t selector,
                                           int32_t label);
int32_t mwAuraExSequenceItem_SetSelectorLabel(MwAuraExSequenceItem* item, int32_t selector,
                                              int32_t label);

MwAuraExParameterSetHn mwAuraExSequenceItem_GetParameterSet(MwAuraExSequenceItem* item);
void mwAuraExSequenceItem_SetSpeedRatio(MwAuraExSequenceItem* item, float ratio);
void mwAuraExSequenceItem_SetPause(MwAuraExSequenceItem* item, int32_t pause);
// Jumps the item to a position (ms) at its next frame.
void mwAuraExSequenceItem_Seek(MwAuraExSequenceItem* item, int32_t position_ms);
int32_t mwAuraExSequenceItem_GetElapsed(const MwAuraExSequenceItem* item);
int32_t mwAuraExSequenceItem_GetLoopCount(const MwAuraExSequenceItem* item);
int32_t mwAuraExSequenceItem_GetFadeState(const MwAuraExSequenceItem* item);
int32_t mwAuraExSequenceItem_GetSkippedNotes(const MwAuraExSequenceItem* item);
MwAuraExSequenceTrackItem* mwAuraExSequenceItem_GetTrack(const MwAuraExSequenceItem* item,
                                                         int32_t n);
int32_t mwAuraExSequenceItem_GetNumTracks(const MwAuraExSequenceItem* item);

enum : int32_t {
  MW_AURAEX_STREAM_IDLE = 0,
  MW_AURAEX_STREAM_RUNNING = 2,
  MW_AURAEX_STREAM_ENDED = 3,
};
int32_t mwAuraExSequenceTrack_GetClock(const MwAuraExSequenceTrackItem* track);
int32_t mwAuraExSequenceTrack_GetState(const MwAuraExSequenceTrackItem* track);
// The track's action target: its kind (0 none, 1 cue, 2 category) and index.
int32_t mwAuraExSequenceTrack_GetActionTarget(const MwAuraExSequenceTrackItem* track,
                                              int32_t* index);
// Sounds (and other events) the track holds.
int32_t mwAuraExSequenceTrack_GetNumEvents(const MwAuraExSequenceTrackItem* track);
int32_t mwAuraExSequenceTrack_GetNumSounds(const MwAuraExSequenceTrackItem* track);
int32_t mwAuraExSequenceTrack_IsMuted(const MwAuraExSequenceTrackItem* track);

// ---- Playback side --------------------------------------------------------------------------

// 0 nothing running, 2 running.
int32_t mwAuraExSequencer_GetStatus(const MwAuraExPlaybackInfo* info);
// The time of the info's first item (ms); 0 when it has no sequence.
int32_t mwAuraExSequencer_GetTime(const MwAuraExPlaybackInfo* info, int64_t* time_ms);
int32_t mwAuraExSequencer_GetNumRunning();
