#pragma once
// Beat sync: a playback whose sequence carries tempo information gets a
// beat-sync state. Each server frame the state is given the sample position
// of the playback's reference sound; it turns the position into bar, beat
// and progress inside the beat, reports each synchronised beat to the
// application's callback and releases the jobs that wait for a beat: starts
// and block transitions (their targets were started paused and held), then
// stops and track actions.
//
// A state holds a list of settings (tempo, beats per bar, sync-beat mask
// and the sample range the setting covers); the setting whose range holds
// the position is the current one.
//
// Records come from three pools carved at initialisation (states and
// settings: max_virtual_voices each, jobs: twice that).
//
// Threads: server thread (or an API thread) under the AuraEx lock; the
// callbacks run there.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"

struct MwAuraExBeatSyncInfo;
struct MwAuraExBeatSyncTransition;

// Job kinds.
enum : int32_t {
  MW_AURAEX_BEAT_JOB_START = 1,
  MW_AURAEX_BEAT_JOB_STOP = 2,
  MW_AURAEX_BEAT_JOB_TRACK_ACTION = 6,
  MW_AURAEX_BEAT_JOB_TRANSITION = 7,
};
// Stop reasons of this layer.
inline constexpr int32_t MW_AURAEX_BEAT_REASON_STOP = 40;      // a stop job on its beat
inline constexpr int32_t MW_AURAEX_BEAT_REASON_REPLACED = 41;  // a waiting start was replaced

// A waiting job. Fill kind and what it names; the list link is the module's.
struct MwAuraExBeatSyncJob {
  int32_t kind;
  MwAuraExBeatSyncJob* next;
  MwAuraExPlaybackId target;  // -1: unset
  MwAuraExPlaybackId source;  // -1: unset (transitions: the playback switched away from)
  void* action;               // kind 6: an action of the track-action handler
  int32_t action_code;        // kind 6 without action: applied through the playback info
  int32_t track_index;        // kind 6: one waiting action per track index
  int32_t reason;             // kind 2: the stop reason (0: MW_AURAEX_BEAT_REASON_STOP)
  void* block;                // kind 7: the block the transition switches to
  // Kind 7: the selector and label names the target's cue data gives (cue
  // sheet strings, alive while the sheet is; null: none). They go to the
  // block-transition callback.
  const char* selector;
  const char* label;
};

// ---- Module ---------------------------------------------------------------------------

int64_t mwAuraExBeatSync_CalculateWorkSize(int32_t count);
// Carves count states, count settings and 2 x count jobs. 1 on success.
int32_t mwAuraExBeatSync_Initialize(int32_t count, void* work, int64_t size);
// "E2013061705:Library gets finalized though BeatSync is still used." when
// states are taken; the pools are cleared anyway.
void mwAuraExBeatSync_Finalize();
// MW_AURAEX_MODULE_BEAT_SYNC (max_virtual_voices).
const MwAuraExModuleOperations* mwAuraExBeatSync_GetModuleOperations();
// The beat-sync entries of the playback hooks (queue a stop or track action
// job, remove jobs, release a state) and of the parameter-command hooks
// (create_beat_sync).
void mwAuraExBeatSync_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks);
void mwAuraExBeatSync_FillCommandHooks(MwAuraExParameterCommandHooks* hooks);

// ---- Records --------------------------------------------------------------------------

// A cleared state, or null with "W2013061709:...".
MwAuraExBeatSyncInfo* mwAuraExBeatSync_Create();
// Carries out the waiting jobs at once (a start resumes its target, a stop
// stops it with reason 40, an action is applied; a transition is dropped),
// returns the settings and the state.
void mwAuraExBeatSync_Destroy(MwAuraExBeatSyncInfo* state);
// A cleared job (target and source -1), or null with "W2013061809:...".
MwAuraExBeatSyncJob* mwAuraExBeatSync_AllocateJob();
void mwAuraExBeatSync_FreeJob(MwAuraExBeatSyncJob* job);
// A setting, or null with "W2014111009:...".
MwAuraExBeatSyncTransition* mwAuraExBeatSync_AllocateSetting();
void mwAuraExBeatSync_FreeSetting(MwAuraExBeatSyncTransition* setting);
// Fills a setting and appends it to the state's list.
void mwAuraExBeatSync_AddSetting(MwAuraExBeatSyncInfo* state, MwAuraExBeatSyncTransition* setting,
                                 const MwAuraExBeatSyncRow* row);
// The first setting's values (tempo changes from the sequence streams): a
// tempo change on a running state clears the last beat and anchors the
// count at anchor_ms. 0 when the state has no setting.
int32_t mwAuraExBeatSync_UpdateFirstSetting(MwAuraExBeatSyncInfo* state,
                                            const MwAuraExBeatSyncRow* row, int32_t anchor_ms);
int32_t mwAuraExBeatSync_GetNumSettings(const MwAuraExBeatSyncInfo* state);

// Queues a job: a waiting start (or transition) is replaced, its target
// stopped with reason 41; a waiting action of the same track index is
// dropped; then the job is appended.
void mwAuraExBeatSync_QueueJob(MwAuraExBeatSyncInfo* state, MwAuraExBeatSyncJob* job);
int32_t mwAuraExBeatSync_GetNumJobs(const MwAuraExBeatSyncInfo* state);
void mwAuraExBeatSync_CancelStarts(MwAuraExBeatSyncInfo* state);
void mwAuraExBeatSync_CancelTransitions(MwAuraExBeatSyncInfo* state);

// One server frame at a position in samples (0xFFFFFFFF: none); a tempo
// override of 0 uses the setting's tempo. info: the playback the state
// belongs to (for the callback).
void mwAuraExBeatSync_Execute(MwAuraExBeatSyncInfo* state, uint32_t position, float tempo_override,
                              MwAuraExPlaybackInfo* info);
// One frame from the reference sound: samples played at `rate`, wrapped
// into the reference range (when one is set) and converted to the rate of
// the state's settings.
void mwAuraExBeatSync_ExecuteSamples(MwAuraExBeatSyncInfo* state, int64_t samples, int32_t rate,
                                     float tempo_override, MwAuraExPlaybackInfo* info);
// The server frame of every playback that has a state: its reference is its
// first sound (the sequencer stage runs this after the sequences).
void mwAuraExBeatSync_ExecuteAll();
// The two values of the reference (loop start and end) from the cue data.
void mwAuraExBeatSync_SetReferenceRange(MwAuraExBeatSyncInfo* state, const uint32_t range[2]);
// The offset (ms) subtracted from the position when mode is 1.
void mwAuraExBeatSync_SetOffset(MwAuraExBeatSyncInfo* state, uint8_t mode, int16_t offset_ms);

struct MwAuraExBeatSyncPosition {
  uint32_t bar;
  uint32_t beat;
  float progress;  // [0, 1)
  float tempo;
};
// The counts of the last computation; 0 for null.
int32_t mwAuraExBeatSync_GetPosition(const MwAuraExBeatSyncInfo* state,
                                     MwAuraExBeatSyncPosition* out);
// The block the last transition switched to.
void* mwAuraExBeatSync_GetBlock(const MwAuraExBeatSyncInfo* state);

// ---- Callbacks ----------------------------------------------------------------------------

struct MwAuraExBeatSyncCallbackInfo {
  MwAuraExPlayer* player;
  MwAuraExPlaybackId id;
  uint32_t bar;
  uint32_t beat;
  float progress;
  float tempo;
};
using MwAuraExBeatSyncCallback = void (*)(void* user, const MwAuraExBeatSyncCallbackInfo* info);
// Called on every synchronised beat (null removes it).
void mwAuraExBeatSync_SetCallback(MwAuraExBeatSyncCallback callback, void* user);
// Called when a transition job switches blocks: player, the playback switched
// away from, and the selector and label names of the job (null when none).
using MwAuraExBlockTransitionCallback = void (*)(void* user, MwAuraExPlayer* player,
                                                 MwAuraExPlaybackId source, const char* selector,
                                                 const char* label);
void mwAuraExBeatSync_SetBlockTransitionCallback(MwAuraExBlockTransitionCallback callback,
                                                 void* user);
// How a kind-6 job's action is carried out and released (the sequencer's
// track actions); without them an action is only released.
void mwAuraExBeatSync_SetTrackActionHandlers(void (*apply)(void* action, MwAuraExPlaybackId target),
                                             void (*release)(void* action));
